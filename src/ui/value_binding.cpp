// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/value_binding.h"

#include "data/schema/tables.h"

namespace fin::ui {

std::string ValueRef::describe() const {
  if (const FieldId* f = tableField()) return tableDef(f->table).qualifiedName(f->index);
  if (const LocalName* l = localName()) return "LOC:" + l->name;
  if (const SharedValue* s = shared()) return s->name;
  return "(ningún valor)";
}

}  // namespace fin::ui
