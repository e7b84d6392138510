// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/field_control.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include "data/codecs/cp1252.h"
#include "ui/lookup_combo.h"
#include "ui/picture_edit.h"
#include "ui/status_line.h"

namespace fin::ui {

bool FieldControl::store(bool check) {
  ValueBinding& v = value();
  if (!read(v.record(), v.index(), check)) return false;
  v.commit();
  return true;
}

void FieldControl::lockForViewing() { setEnabled(false); }

void FieldControl::focus() { widget()->setFocus(Qt::OtherFocusReason); }

void FieldControl::setEnabled(bool enabled) {
  widget()->setEnabled(enabled);
  if (calendar_) calendar_->setEnabled(enabled);
}

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

Picture pictureOf(const FieldDecl& decl, ValueBinding& value) {
  const Picture picture = Picture::parse(decl.picture).value_or(Picture::text(value.def().capacity()));
  return decl.takesSign ? picture.withSign() : picture;
}

// An entry that shows and takes its value through the field's picture.
class EntryControl : public FieldControl {
 public:
  EntryControl(const FieldDecl& decl, std::unique_ptr<ValueBinding> value, QWidget* parent)
      : FieldControl(decl, std::move(value)), edit_(new PictureEdit(pictureOf(decl, this->value()), parent)) {
    const Picture& picture = edit_->picture();
    if (picture.kind() == Picture::Kind::Number) edit_->setAlignment(Qt::AlignRight);
    if (decl.masked) edit_->setEchoMode(QLineEdit::Password);
    edit_->setPassword(decl.password);
    const int chars = std::min(std::max(picture.width(), 6), 60);
    edit_->setMinimumWidth(edit_->fontMetrics().averageCharWidth() * (chars + 2));
    QObject::connect(edit_, &PictureEdit::valueAccepted, edit_, [this] { accepted(); });
  }
  QWidget* widget() const override { return edit_; }
  void show() override {
    ValueBinding& v = value();
    edit_->showValue(qs(formatField(v.record(), v.index(), edit_->picture())).trimmed());
  }
  bool read(Record& into, uint16_t index, bool check) override {
    if (check && !edit_->isReadOnly() && !edit_->acceptInput()) return false;
    const std::string text = check ? edit_->acceptedText() : edit_->text().toStdString();
    return parseIntoField(into, index, edit_->picture(), text);
  }
  void lockForViewing() override {
    edit_->setReadOnly(true);
    if (calendar()) calendar()->setEnabled(false);
  }
  bool readOnly() const override { return edit_->isReadOnly(); }

 private:
  PictureEdit* edit_;
};

// A notes box that holds what a memo can: 255 Windows-1252 characters.
class NotesEdit : public QPlainTextEdit {
 public:
  explicit NotesEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      auto bytes = cp1252::fromUtf8(toPlainText().toStdString());
      if (bytes && bytes->size() <= 255) {
        last_ = toPlainText();
        return;
      }
      QApplication::beep();
      QSignalBlocker block(this);
      setPlainText(last_);
      moveCursor(QTextCursor::End);
    });
  }
  void showText(const QString& text) {
    last_ = text;
    QSignalBlocker block(this);
    setPlainText(text);
  }

 private:
  QString last_;
};

class NotesControl : public FieldControl {
 public:
  NotesControl(const FieldDecl& decl, std::unique_ptr<ValueBinding> value, QWidget* parent)
      : FieldControl(decl, std::move(value)), notes_(new NotesEdit(parent)) {
    notes_->setMinimumHeight(notes_->fontMetrics().height() * 4);
    notes_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QObject::connect(notes_, &QPlainTextEdit::textChanged, notes_, [this] { accepted(); });
  }
  QWidget* widget() const override { return notes_; }
  void show() override { notes_->showText(qs(value().record().text(value().index()))); }
  bool read(Record& into, uint16_t index, bool) override {
    return into.setText(index, notes_->toPlainText().toStdString()).isOk();
  }
  // Shown only: still read whole (selected, copied, scrolled), never edited.
  void lockForViewing() override { notes_->setReadOnly(true); }
  bool readOnly() const override { return notes_->isReadOnly(); }

 private:
  NotesEdit* notes_;
};

class LookupControl : public FieldControl {
 public:
  LookupControl(Context& context, const FieldDecl& decl, std::unique_ptr<ValueBinding> value, QWidget* parent)
      : FieldControl(decl, std::move(value)) {
    const int capacity = this->value().def().capacity();
    combo_ = new LookupCombo(context, *decl.lookup, capacity, pictureOf(decl, this->value()).width(), parent);
    QObject::connect(combo_, &LookupCombo::valueAccepted, combo_, [this] { accepted(); });
  }
  QWidget* widget() const override { return combo_; }
  void prepare() override { combo_->fill(); }
  void show() override { combo_->showStored(qs(value().record().text(value().index()))); }
  bool read(Record& into, uint16_t index, bool) override {
    return into.setText(index, combo_->value().toStdString()).isOk();
  }
  bool pendingInput() const override { return combo_->needsAcceptance(); }
  bool acceptPending() override { return combo_->acceptInput(); }

 private:
  LookupCombo* combo_;
};

// Radios whose texts are the values the field stores.
class OptionsControl : public FieldControl {
 public:
  OptionsControl(const FieldDecl& decl, std::unique_ptr<ValueBinding> value, QWidget* parent)
      : FieldControl(decl, std::move(value)), box_(new QGroupBox(decl.prompt, parent)) {
    auto* layout = new QHBoxLayout(box_);
    auto* group = new QButtonGroup(box_);
    for (int i = 0; i < decl.options.size(); ++i) {
      auto* radio = new QRadioButton(decl.options[i], box_);
      radio->setObjectName(decl.control + ":" + QString::number(i + 1));
      radio->setToolTip(decl.tip);
      radio->setStatusTip(decl.tip);
      group->addButton(radio, i);
      layout->addWidget(radio);
    }
    QObject::connect(group, &QButtonGroup::idClicked, box_, [this](int) { accepted(); });
  }
  QWidget* widget() const override { return box_; }
  void show() override {
    const QString stored = qs(value().record().text(value().index()));
    for (auto* radio : box_->findChildren<QRadioButton*>()) {
      QSignalBlocker block(radio);
      radio->setAutoExclusive(false);
      radio->setChecked(radio->text() == stored);
      radio->setAutoExclusive(true);
    }
  }
  bool read(Record& into, uint16_t index, bool) override {
    for (auto* radio : box_->findChildren<QRadioButton*>())
      if (radio->isChecked()) return into.setText(index, radio->text().toStdString()).isOk();
    return true;
  }
  void focus() override {
    auto radios = box_->findChildren<QRadioButton*>();
    if (!radios.isEmpty()) radios.front()->setFocus(Qt::OtherFocusReason);
  }

 private:
  QGroupBox* box_;
};

// A whole number with arrows, as wide as its picture ("@n_4": up to 9999);
// a typed number counts when it is accepted (Enter or leaving), not on each key.
class SpinControl : public FieldControl {
 public:
  SpinControl(const FieldDecl& decl, std::unique_ptr<ValueBinding> value, QWidget* parent)
      : FieldControl(decl, std::move(value)), spin_(new QSpinBox(parent)) {
    const Picture picture = pictureOf(decl, this->value());
    int largest = 1;
    for (int i = 0; i < picture.integerDigits() && i < 9; ++i) largest *= 10;
    spin_->setRange(0, largest - 1);
    spin_->setKeyboardTracking(false);
    spin_->setAlignment(Qt::AlignRight);
    QObject::connect(spin_, &QSpinBox::valueChanged, spin_, [this](int) {
      if (!showing_) accepted();
    });
    // A key beyond the largest number is refused, and said, as entries do.
    QObject::connect(spin_->findChild<QLineEdit*>(), &QLineEdit::inputRejected, spin_, [this] {
      StatusLine::refuse(spin_, "máximo " + QString::number(spin_->maximum()));
    });
  }
  QWidget* widget() const override { return spin_; }
  void show() override {
    showing_ = true;
    spin_->setValue(static_cast<int>(value().record().number(value().index())));
    showing_ = false;
  }
  bool read(Record& into, uint16_t index, bool check) override {
    if (check) spin_->interpretText();
    return into.setNumber(index, spin_->value()).isOk();
  }

 private:
  QSpinBox* spin_;
  bool showing_ = false;
};

}  // namespace

std::unique_ptr<FieldControl> makeFieldControl(Context& context, const FieldDecl& decl,
                                               std::unique_ptr<ValueBinding> value, QWidget* parent) {
  switch (decl.kind) {
    case FieldKind::Entry: return std::make_unique<EntryControl>(decl, std::move(value), parent);
    case FieldKind::Notes: return std::make_unique<NotesControl>(decl, std::move(value), parent);
    case FieldKind::Lookup: return std::make_unique<LookupControl>(context, decl, std::move(value), parent);
    case FieldKind::Options: return std::make_unique<OptionsControl>(decl, std::move(value), parent);
    case FieldKind::Spin: return std::make_unique<SpinControl>(decl, std::move(value), parent);
  }
  return nullptr;
}

}  // namespace fin::ui
