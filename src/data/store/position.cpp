// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/position.h"

namespace fin {

Position positionOf(const KeyDef& key, const Record& record, int64_t recno) {
  Position p;
  p.recno = recno;
  for (const KeyComponent& c : key.components) {
    KeyValue v;
    v.isText = record.def().field(c.field).isText();
    if (v.isText)
      v.text = record.text(c.field);
    else
      v.number = record.number(c.field);
    p.values.push_back(std::move(v));
  }
  return p;
}

}  // namespace fin
