// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_line.h"

#include <QApplication>
#include <QLabel>
#include <QStatusTipEvent>

namespace fin::ui {
namespace {
constexpr int kNoticeMs = 5000;
}

StatusLine::StatusLine(QWidget* window) : QStatusBar(window), window_(window) {
  setObjectName("statusLine");
  setSizeGripEnabled(false);
  window->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now->window() == window_ && !noticeShown()) showMessage(now->statusTip());
  });
}

void StatusLine::notify(QWidget* control, const QString& text) {
  for (StatusLine* line : control->window()->findChildren<StatusLine*>()) {
    if (line->window_ != control->window()) continue;
    line->showNotice(text);
    return;
  }
}

namespace {

// The control's name for the user: its prompt without "&" and ":", else its tooltip.
QString subjectOf(const QWidget* control) {
  for (QLabel* label : control->window()->findChildren<QLabel*>()) {
    if (label->buddy() != control) continue;
    QString text = label->text().remove('&').trimmed();
    while (text.endsWith(':')) text.chop(1);
    return text;
  }
  return control->toolTip();
}

}  // namespace

void StatusLine::refuse(QWidget* control, const QString& why) {
  QApplication::beep();
  const QString subject = subjectOf(control);
  notify(control, subject.isEmpty() ? why : subject + ": " + why);
}

void StatusLine::showNotice(const QString& text) {
  showMessage(text);
  notice_.start();
}

bool StatusLine::noticeShown() const { return notice_.isValid() && notice_.elapsed() < kNoticeMs; }

bool StatusLine::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::StatusTip) {
    if (noticeShown()) return true;
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    QWidget* focus = QApplication::focusWidget();
    showMessage(!tip.isEmpty() || !focus || focus->window() != window_ ? tip : focus->statusTip());
    return true;
  }
  return QStatusBar::eventFilter(watched, event);
}

}  // namespace fin::ui
