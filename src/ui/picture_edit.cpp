// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picture_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QContextMenuEvent>
#include <QTimer>
#include <QValidator>

#include "data/codecs/cp1252.h"
#include "ui/status_line.h"

namespace fin::ui {

// Holds typing to what the picture can hold; the full check is acceptInput().
// It remembers why it last refused a text, for the status line.
class PictureValidator : public QValidator {
 public:
  PictureValidator(const Picture& picture, QObject* parent) : QValidator(parent), picture_(picture) {}

  State validate(QString& input, int&) const override {
    const std::string text = input.toStdString();
    refusal_ = picture_.explainRefusal(text, false);
    if (refusal_.empty()) return picture_.isText() ? Acceptable : Intermediate;
    // A minus the picture cannot hold: what is left would be the opposite amount.
    reversesSign_ = !picture_.isText() && picture_.kind() != Picture::Kind::Date &&
                    picture_.checkNumber(text, false) == Picture::Refusal::Sign;
    return Invalid;
  }

  // Why the last text was refused; empty when it was taken.
  const std::string& refusal() const { return refusal_; }
  // The last refused text carried a sign that the entry could not take.
  bool reversesSign() const { return reversesSign_; }
  void forget() {
    refusal_.clear();
    reversesSign_ = false;
  }

 private:
  Picture picture_;
  mutable std::string refusal_;
  mutable bool reversesSign_ = false;
};

PictureEdit::PictureEdit(const Picture& picture, QWidget* parent) : QLineEdit(parent), picture_(picture) {
  setPicture(picture);
}

void PictureEdit::setPicture(const Picture& picture) {
  picture_ = picture;
  delete validator();
  setValidator(new PictureValidator(picture_, this));
  if (picture_.isText()) setMaxLength(picture_.width() > 0 ? picture_.width() * 4 : 32767);  // bytes of UTF-8 at most
}

void PictureEdit::showValue(const QString& text) {
  accepted_ = text;
  refusedSign_.clear();
  setText(text);
  setCursorPosition(0);
}

PictureValidator* PictureEdit::pictureValidator() const {
  return static_cast<PictureValidator*>(const_cast<QValidator*>(validator()));
}

void PictureEdit::refuse(const std::string& why) { StatusLine::refuse(this, QString::fromStdString(why)); }

bool PictureEdit::acceptInput() {
  const std::string typed = text().toStdString();
  std::string shown;
  bool ok = true;
  switch (picture_.kind()) {
    case Picture::Kind::Text:
      ok = picture_.acceptsText(typed);
      shown = typed;
      break;
    case Picture::Kind::Date: {
      auto d = picture_.parseDate(typed);
      ok = d.has_value();
      if (ok) shown = picture_.formatDate(*d);
      break;
    }
    case Picture::Kind::Number:
    case Picture::Kind::Pattern: {
      auto v = picture_.parseNumber(typed, picture_.decimals());
      ok = v.has_value();
      if (ok) shown = picture_.formatNumber(*v, picture_.decimals());
      break;
    }
  }
  // An amount whose minus was refused is not what the user meant: it is refused whole.
  if (ok && !refusedSign_.empty()) ok = false;
  if (!ok) {
    const std::string why = picture_.explainRefusal(typed, true);
    refuse(why.empty() ? refusedSign_ : why);
    refusedSign_.clear();
    setText(accepted_);
    return false;
  }
  const QString formatted = picture_.isText() ? text() : QString::fromStdString(shown).trimmed();
  const bool changed = formatted != accepted_;
  accepted_ = formatted;
  if (text() != formatted) setText(formatted);
  if (changed) emit valueAccepted();
  return true;
}

void PictureEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (isReadOnly()) return;
  QWidget* next = QApplication::focusWidget();
  if (next && next->property(kSkipsAcceptance).toBool()) return;
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
  if (!acceptInput()) QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void PictureEdit::keyPressEvent(QKeyEvent* event) {
  pictureValidator()->forget();
  // Taking characters away is a correction: the text is the user's again.
  const bool erases = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                      event->matches(QKeySequence::Cut) || event->matches(QKeySequence::DeleteStartOfWord) ||
                      event->matches(QKeySequence::DeleteEndOfWord);
  QLineEdit::keyPressEvent(event);
  if (erases) refusedSign_.clear();
  refuseIfValidatorDid();
}

// A key or a paste that the picture did not let in: the text is as it was,
// and stays the user's (one key too many leaves the first ones, which are
// kept when the entry is left). Only a refused minus taints the text.
void PictureEdit::refuseIfValidatorDid() {
  PictureValidator* validator = pictureValidator();
  if (isReadOnly() || validator->refusal().empty()) return;
  if (validator->reversesSign()) refusedSign_ = validator->refusal();
  std::string why = validator->refusal();
  if (password_ && !toldPasswordLimit_) {  // short enough for the narrow password windows
    why = "solo cuentan " + std::to_string(picture_.width()) + " caracteres";
    toldPasswordLimit_ = true;
  }
  refuse(why);
  validator->forget();
}

void PictureEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // A pasted text that does not fit is refused whole, and said so.
  if (auto* pasteAction = menu->findChild<QAction*>("edit-paste")) {
    disconnect(pasteAction, &QAction::triggered, nullptr, nullptr);
    connect(pasteAction, &QAction::triggered, this, [this] {
      pictureValidator()->forget();
      paste();
      refuseIfValidatorDid();
    });
  }
  menu->popup(event->globalPos());
}

}  // namespace fin::ui
