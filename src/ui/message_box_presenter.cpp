// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/message_box_presenter.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdlib>
#include <map>

namespace fin::ui {
namespace {

struct ButtonInfo {
  Button button;
  QMessageBox::StandardButton standard;
  const char* spanish;
};

constexpr ButtonInfo kButtons[] = {
    {kOk, QMessageBox::Ok, "Aceptar"},          {kYes, QMessageBox::Yes, "&Sí"},
    {kNo, QMessageBox::No, "&No"},              {kAbort, QMessageBox::Abort, "&Abortar"},
    {kRetry, QMessageBox::Retry, "&Reintentar"}, {kIgnore, QMessageBox::Ignore, "&Ignorar"},
    {kCancel, QMessageBox::Cancel, "Cancelar"}, {kHelp, QMessageBox::Help, "&Ayuda"},
};

QMessageBox::Icon iconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// A window manager cuts a title wider than its box ("¿Cancelar la…"): a
// spacer under the box's contents keeps it at least as wide as its title
// (drawn bold, as title bars usually are) and the title bar's buttons.
void keepTitleWhole(QMessageBox& dialog) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  QFont titleFont = dialog.font();
  titleFont.setBold(true);
  const int buttons = 4 * QFontMetrics(titleFont).height() * 2;  // close, maximise, minimise, the icon
  const int width = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) + buttons;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

}  // namespace

QString buttonCaption(Button b, bool spanish) {
  for (const ButtonInfo& info : kButtons) {
    if (info.button != b) continue;
    if (spanish) return QString::fromUtf8(info.spanish);
    QMessageBox probe;
    return probe.addButton(info.standard)->text();
  }
  return {};
}

MessageBoxPresenter::MessageBoxPresenter(std::function<void()> endProgram) : endProgram_(std::move(endProgram)) {}

Button MessageBoxPresenter::present(const MessageBoxSpec& box) {
  if (QThread::currentThread() == qApp->thread()) return presentHere(box);
  Button pressed = box.defaultButton;
  QMetaObject::invokeMethod(
      qApp, [&] { pressed = presentHere(box); }, Qt::BlockingQueuedConnection);
  return pressed;
}

Button MessageBoxPresenter::presentHere(const MessageBoxSpec& box) {
  QMessageBox dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("message%1").arg(box.number));
  dialog.setWindowTitle(QString::fromStdString(box.title));
  dialog.setText(QString::fromStdString(box.text));
  dialog.setIcon(iconOf(box.icon));
  std::map<QAbstractButton*, Button> pressedOf;
  for (const ButtonInfo& info : kButtons) {
    if (!(box.buttons & info.button)) continue;
    QPushButton* b = dialog.addButton(info.standard);
    if (spanish_) b->setText(QString::fromUtf8(info.spanish));
    pressedOf[b] = info.button;
    if (info.button == box.defaultButton) dialog.setDefaultButton(b);
  }
  keepTitleWhole(dialog);
  dialog.exec();
  auto it = pressedOf.find(dialog.clickedButton());
  if (it != pressedOf.end()) return it->second;
  // Closed without a button (Esc or the close box): the box's "no" answer.
  if (box.buttons & kCancel) return kCancel;
  if (box.buttons & kNo) return kNo;
  return kOk;
}

void MessageBoxPresenter::endProgram() {
  if (endProgram_) {
    endProgram_();
    return;
  }
  std::exit(1);  // committed records are safe on disk; an open transaction is rolled back by the store
}

}  // namespace fin::ui
