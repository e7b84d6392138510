// SPDX-License-Identifier: GPL-3.0-or-later
// The status line at the foot of a window: it shows the status message of
// the control under the mouse or, failing that, of the control that has the
// focus. A notice (why an entry refused what was typed) stays on it for a
// few seconds, whatever the mouse and the focus do meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QStatusBar>

namespace fin::ui {

class StatusLine : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* window);

  // Shows `text` as a notice on the status line of `control`'s window; does
  // nothing when that window has none.
  static void notify(QWidget* control, const QString& text);
  // Beeps and tells why `control` refused a key or a text, named by its
  // prompt without "&" and ":" (or its tooltip): "Importe: máximo 9,999,999.99".
  static void refuse(QWidget* control, const QString& why);
  void showNotice(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool noticeShown() const;
  QWidget* window_;
  QElapsedTimer notice_;
};

}  // namespace fin::ui
