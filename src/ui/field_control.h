// SPDX-License-Identifier: GPL-3.0-or-later
// The control of a field part: an entry, a notes box, a lookup drop-down, an
// option box or a spin box, bound to its value (ui/value_binding.h). Each
// kind is one small class; the window and the forms see them alike: show the
// value, read the control back into it, tell whether a typed text is still
// waiting to be accepted, lock the control for viewing.
#pragma once

#include <functional>
#include <memory>

#include "data/access/context.h"
#include "ui/window_decl.h"

class QLabel;
class QToolButton;
class QWidget;

namespace fin::ui {

class FieldControl {
 public:
  FieldControl(const FieldDecl& decl, std::unique_ptr<ValueBinding> value)
      : decl_(decl), value_(std::move(value)) {}
  virtual ~FieldControl() = default;
  FieldControl(const FieldControl&) = delete;
  FieldControl& operator=(const FieldControl&) = delete;

  const FieldDecl& decl() const { return decl_; }
  ValueBinding& value() { return *value_; }
  // The control the user works in (for options, the group box of the radios).
  virtual QWidget* widget() const = 0;
  QLabel* prompt() const { return prompt_; }
  QToolButton* calendar() const { return calendar_; }

  // Reads what the control needs of the store (a drop-down's list).
  virtual void prepare() {}
  // Shows the value as the control shows it.
  virtual void show() = 0;
  // Reads the control into `into` at `index`. `check`: through the control's
  // own checks first (a refused text beeps and shows the last one again).
  // False when the text is refused; `into` is then as it was.
  virtual bool read(Record& into, uint16_t index, bool check) = 0;
  // Reads the control into its value.
  bool store(bool check);
  // A typed text that must still be accepted (a drop-down's unmatched name).
  virtual bool pendingInput() const { return false; }
  // Accepts it (a drop-down may open its table's form); false when refused.
  virtual bool acceptPending() { return true; }
  // Nothing typed here is stored: entries become read-only, the rest disabled.
  virtual void lockForViewing();
  // An entry locked for viewing takes no history either.
  virtual bool readOnly() const { return false; }
  virtual void focus();
  bool isEmpty() { return value().record().isEmpty(value().index()); }
  void setEnabled(bool enabled);

  // Called after the user accepted a new value in the control.
  std::function<void()> onAccepted;

  void setPrompt(QLabel* prompt) { prompt_ = prompt; }
  void setCalendar(QToolButton* calendar) { calendar_ = calendar; }

 protected:
  void accepted() {
    if (onAccepted) onAccepted();
  }

 private:
  const FieldDecl& decl_;
  std::unique_ptr<ValueBinding> value_;
  QLabel* prompt_ = nullptr;
  QToolButton* calendar_ = nullptr;
};

// The control for `decl` (its kind), bound to `value`, with widgets under `parent`.
std::unique_ptr<FieldControl> makeFieldControl(Context& context, const FieldDecl& decl,
                                               std::unique_ptr<ValueBinding> value, QWidget* parent);

}  // namespace fin::ui
