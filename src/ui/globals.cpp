// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/globals.h"

#include "data/schema/tables.h"

namespace fin::ui {

Globals& globals() {
  static Globals g;
  return g;
}

namespace glo {
namespace {

enum : uint16_t { kNombre, kFecha, kAcceso };

const TableDef& globalsDef() {
  static const ValueDecl values[] = {
      {"NOMBRE", FieldType::Text, 60}, {"FECHA", FieldType::Date}, {"ACCESO", FieldType::Byte}};
  static const TableDef def = *valueSetDef("GLO", values);
  return def;
}

// The globals copied into a record of their value set, and back.
void load(Record& r) {
  (void)r.setText(kNombre, globals().nombre);  // it came from a 60-character field
  r.setDate(kFecha, globals().fecha);
  (void)r.setNumber(kAcceso, globals().acceso);
}

void store(const Record& r) {
  globals().nombre = r.text(kNombre);
  globals().fecha = r.date(kFecha);
  globals().acceso = static_cast<uint8_t>(r.number(kAcceso));
}

SharedValue value(const char* name, uint16_t field) {
  return {name, [field] { return std::make_unique<CopyBinding>(globalsDef(), field, load, store); }};
}

}  // namespace

SharedValue NOMBRE() { return value("GLO:NOMBRE", kNombre); }
SharedValue FECHA() { return value("GLO:FECHA", kFecha); }
SharedValue ACCESO() { return value("GLO:ACCESO", kAcceso); }

}  // namespace glo
}  // namespace fin::ui
