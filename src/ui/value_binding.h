// SPDX-License-Identifier: GPL-3.0-or-later
// What a window's field shows and edits: a field of a table's record buffer
// (`cba::NUMERO`), a value of the window's own (`local("ANTERIOR")`, its LOC:
// values), or a process-wide value (GLO:FECHA). Each kind is one small
// binding class; the controls see them alike, as a value in a record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "data/codecs/record.h"
#include "data/schema/schema.h"

namespace fin::ui {

// A value of the window's own, by its name in the window's locals.
struct LocalName {
  std::string name;  // "ANTERIOR"
};
inline LocalName local(std::string name) { return LocalName{std::move(name)}; }

// Where a field's value lives, once the window has bound it. The controls
// read and write the value in record() at index(), then commit().
class ValueBinding {
 public:
  virtual ~ValueBinding() = default;
  // The record that holds the value (for a global, a copy made now).
  virtual Record& record() = 0;
  virtual uint16_t index() const = 0;
  // Makes a change written into record() the value's (no-op for a record field).
  virtual void commit() {}
  // Whether the value lives in the record buffer of a table (then it has
  // field history and counts for "the record was changed").
  virtual bool isTableField() const { return false; }

  const FieldDef& def() { return record().def().field(index()); }
};

// A value in a record that outlives the binding: a table's buffer or the window's locals.
class RecordBinding : public ValueBinding {
 public:
  RecordBinding(Record& record, uint16_t index, bool tableField)
      : record_(record), index_(index), tableField_(tableField) {}
  Record& record() override { return record_; }
  uint16_t index() const override { return index_; }
  bool isTableField() const override { return tableField_; }

 private:
  Record& record_;
  uint16_t index_;
  bool tableField_;
};

// A value that lives elsewhere (a process-wide value), copied into a record
// of its value set to be shown and copied back on commit.
class CopyBinding : public ValueBinding {
 public:
  using Load = std::function<void(Record&)>;
  using Store = std::function<void(const Record&)>;
  CopyBinding(const TableDef& def, uint16_t index, Load load, Store store)
      : copy_(def), index_(index), load_(std::move(load)), store_(std::move(store)) {}
  Record& record() override {
    load_(copy_);
    return copy_;
  }
  uint16_t index() const override { return index_; }
  void commit() override { store_(copy_); }

 private:
  Record copy_;
  uint16_t index_;
  Load load_;
  Store store_;
};

// A value kept outside any record, made known to windows by a factory of
// its binding (ui/globals.h declares GLO:NOMBRE, GLO:FECHA, GLO:ACCESO so).
struct SharedValue {
  std::string name;  // "GLO:FECHA", for the declaration checks
  std::function<std::unique_ptr<ValueBinding>()> bind;
};

// What a field declaration names as its value. Converts from a table field
// (`.field = ban::NOMBRE`), a local (`.field = local("ANTERIOR")`) or a
// shared value (`.field = glo::FECHA()`).
class ValueRef {
 public:
  ValueRef() = default;
  ValueRef(FieldId field) : target_(field) {}
  ValueRef(LocalName local) : target_(std::move(local)) {}
  ValueRef(SharedValue shared) : target_(std::move(shared)) {}

  bool empty() const { return std::holds_alternative<std::monostate>(target_); }
  const FieldId* tableField() const { return std::get_if<FieldId>(&target_); }
  const LocalName* localName() const { return std::get_if<LocalName>(&target_); }
  const SharedValue* shared() const { return std::get_if<SharedValue>(&target_); }
  // The name a declaration check reports ("CBA:NUMERO", "LOC:ANTERIOR", "GLO:FECHA").
  std::string describe() const;
  // Whether both name the same value.
  bool sameAs(const ValueRef& other) const { return describe() == other.describe(); }

 private:
  std::variant<std::monostate, FieldId, LocalName, SharedValue> target_;
};

}  // namespace fin::ui
