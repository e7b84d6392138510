// SPDX-License-Identifier: GPL-3.0-or-later
// Folder ui/: the window machinery every window shares (the frame, lists,
// forms, pictures, searches, the runner of long work and its progress
// window, the export of rows to CSV files) and the process-wide values. It
// may include data/ only. Its Qt-free parts are libraries of their own: the
// codecs (pictures, a field's text, list formats, the CSV writer) and,
// above them, the export engine (the rows, the job writing them).
//
// The window frame: what every window of the program shares, written once.
//
//   - the open-window rule under the procedure's name (a second call brings
//     the open window to the front and returns cancelled);
//   - the tables the window opens for its life;
//   - modality to the window that called it (the main window blocks none);
//   - the focus marker, the Enter-key rule and the status line;
//   - resizing, with the opening size (or the declared one) as minimum;
//   - the menus, on the menu bar or popped up by an entry or a button;
//   - run(Request) -> Response, like a procedure call.
//
// A window is built from its declaration (ui/window_decl.h): the frame makes
// each part, binds each field to its value and checks the declaration first,
// so that one that cannot work fails where it is written. List windows and
// record forms (ui/list_window.h, ui/record_form.h) are windows with
// behaviour of their own on this frame; most windows are declarations only.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "data/access/context.h"
#include "ui/field_control.h"
#include "ui/window_decl.h"
#include "ui/window_registry.h"

class QBoxLayout;
class QFormLayout;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace fin::ui {

class BrowsePart;
class EnterKey;
class JobRunner;

class Window : public QDialog {
  Q_OBJECT
 public:
  // The window is modal to `parent`, by default the window that calls it.
  // Ends the program when `decl` cannot work (ui/decl_check.h).
  Window(Context& context, WindowDecl decl, QWidget* parent = callerWindow());
  ~Window() override;

  // Opens the window, waits until it closes and returns its response;
  // Response::Cancelled at once when it was already open.
  Response run(Request request = Request::None);
  // Registers the window, opens its tables, builds it and shows its values
  // without waiting for the user (run() calls it); false when it was already open.
  bool open(Request request);
  // Closes its tables and leaves the registry (run() and the destructor call it).
  void release();
  // Shows a window without waiting, with a data context of its own, and
  // deletes both when it closes. False (nothing shown) when it was already
  // open: that window was brought to the front.
  static bool startOnItsOwn(std::unique_ptr<Context> context,
                            const std::function<std::unique_ptr<Window>(Context&)>& make);

  // --- for the actions a window declares ---
  Context& context() { return context_; }
  Messages& messages() { return context_.messages(); }
  Request request() const { return request_; }
  const WindowDecl& decl() const { return decl_; }
  // The window's own values (LOC:).
  Record& locals() { return locals_; }
  // One of them by its declared name ("NOMBRE"), so that swapping two
  // declarations cannot make one value be read as another. Asserts that
  // the name was declared.
  class Local {
   public:
    Local(Record& values, uint16_t index) : values_(values), index_(index) {}
    std::string text() const { return values_.text(index_); }
    Date date() const { return values_.date(index_); }
    int64_t number() const { return values_.number(index_); }
    Status setNumber(int64_t value) { return values_.setNumber(index_, value); }
    Status setText(std::string_view utf8) { return values_.setText(index_, utf8); }
    void setDate(Date value) { values_.setDate(index_, value); }

   private:
    Record& values_;
    uint16_t index_;
  };
  Local local(std::string_view name);
  // A value, as the window's fields bind it.
  std::unique_ptr<ValueBinding> bind(const ValueRef& value);
  // The control named `name` (asserting that there is one).
  template <typename T = QWidget>
  T* control(const QString& name) const {
    T* found = findChild<T*>(name);
    Q_ASSERT_X(found, "Window::control", qPrintable(name));
    return found;
  }
  FieldControl* field(const QString& control) const;
  const std::vector<std::unique_ptr<FieldControl>>& fields() const { return fields_; }
  BrowsePart* browse(const QString& control) const;
  // The menu declared as `control` (asserting that there is one).
  QMenu* menu(const QString& control) const;
  // Opens the pop-up menu `control` at the pointer, without waiting.
  void popUpMenu(const QString& control);
  // Every field reads its control into its value, without its checks
  // (what the controls hold becomes the values).
  void storeValues();
  // Every field shows its value again.
  void showValues();
  void enableControl(const QString& control, bool enabled);
  // The runner of the window's long work (ui/job_runner.h), made at first use;
  // a job still running when the window closes is cancelled.
  JobRunner& runner();
  // Closes the window with `response`.
  void finish(Response response);
  // The close box and Esc: the declared action, by default closing cancelled.
  void reject() override;

 protected:
  // Builds the window's parts; windows with behaviour of their own extend it.
  virtual void build();
  // Called once the window shows its values, before the user works.
  virtual void opened();
  // Called before a button acts or the window closes, so that an edit in
  // progress can end; false when it cannot, and then nothing else happens.
  virtual bool endEditing() { return true; }
  // Called when the open-window rule refused the window.
  virtual void refused() {}
  // Called once the window's tables are open, before it is built; false
  // ends the opening (nothing is shown, run() returns cancelled).
  virtual bool mayOpen() { return true; }
  // Called after the user accepted a new value in `field`.
  virtual void fieldAccepted(FieldControl& field);
  // The control that takes the focus when the window opens.
  virtual void focusFirst();

  // Registers the window and opens its tables, without building it; false when refused.
  bool admit(Request request);
  QHBoxLayout* outerLayout() const { return outer_; }
  QVBoxLayout* columnLayout() const { return column_; }
  EnterKey* enterKey() const { return enterKey_; }
  Response response() const { return response_; }
  void setResponse(Response response) { response_ = response; }

 private:
  void addParts(QBoxLayout* layout, QWidget* parent, const std::vector<Part>& parts);
  void addPart(QBoxLayout* layout, QWidget* parent, const Part& part);
  void addField(QBoxLayout* layout, QWidget* parent, const FieldDecl& decl, QFormLayout*& form);
  QWidget* makeButton(QWidget* parent, const ButtonDecl& decl);
  void addMenus();
  // What a button or an entry does when pressed: its action, or opening its menu.
  std::function<void()> command(const Action& action, const QString& menu);
  void addCalendar(FieldControl& field, QWidget* parent, QHBoxLayout* row);

  std::unique_ptr<Context> ownContext_;  // first, so that it goes last: a window started on its own
  Context& context_;
  WindowDecl decl_;
  std::unique_ptr<TableDef> localsDef_;
  Record locals_;
  Request request_ = Request::None;
  Response response_ = Response::Cancelled;
  std::unique_ptr<RegisteredWindow> registered_;
  std::optional<TablesInUse> tables_;
  std::vector<std::unique_ptr<FieldControl>> fields_;
  std::vector<BrowsePart*> browses_;
  QHBoxLayout* outer_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  EnterKey* enterKey_ = nullptr;
  std::unique_ptr<JobRunner> runner_;
};

}  // namespace fin::ui
