// SPDX-License-Identifier: GPL-3.0-or-later
// An entry that shows and takes its value through a display picture.
//
// Typing is held to what the picture can hold (no 41st character in an @s40
// entry, no letters in an amount, no character outside Windows-1252). When
// the entry is accepted (it loses the focus, or its form accepts every field)
// the text is read through the picture: what the picture refuses makes a
// beep, the last accepted text is shown again and the focus stays. A key
// beyond the picture's room (the 41st character of an @s40 entry, an eighth
// integer digit) is refused and the entry keeps what it holds: leaving it
// takes those characters and lets the focus go. A minus refused by an
// unsigned amount taints the text instead: it is refused whole when it is
// accepted, unless the user corrected it since, so that an amount is never
// taken with its sign turned. Every refusal, of a key, a paste or a whole
// text, also tells the window's status line what the entry expects
// ("Importe: máximo 9,999,999.99"); a password entry says the first time
// that only its first characters count.
#pragma once

#include <QLineEdit>
#include <string>

#include "ui/picture.h"

namespace fin::ui {

class PictureValidator;

class PictureEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit PictureEdit(const Picture& picture, QWidget* parent = nullptr);

  const Picture& picture() const { return picture_; }
  void setPicture(const Picture& picture);
  // A password: only its first width() characters count, which the entry says once.
  void setPassword(bool password) { password_ = password; }

  // Shows a value that came from the record (it becomes the last accepted text).
  void showValue(const QString& text);
  // Reads the text through the picture; on refusal beeps, shows the last
  // accepted text again and returns false.
  bool acceptInput();
  // The last accepted text, formatted by the picture (UTF-8).
  std::string acceptedText() const { return accepted_.toStdString(); }

  // A widget that may take the focus without this entry being accepted first
  // (a "Cancelar" button) carries this property set to true.
  static constexpr const char* kSkipsAcceptance = "finSkipsAcceptance";

 signals:
  // The user's text was accepted (it may differ from before).
  void valueAccepted();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  PictureValidator* pictureValidator() const;
  void refuse(const std::string& why);
  void refuseIfValidatorDid();

  Picture picture_;
  QString accepted_;
  std::string refusedSign_;  // why a minus of the text being typed was refused
  bool password_ = false;
  bool toldPasswordLimit_ = false;
};

}  // namespace fin::ui
