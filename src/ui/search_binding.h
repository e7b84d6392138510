// SPDX-License-Identifier: GPL-3.0-or-later
// Binds search criteria to a list's records. A list names its searchable
// columns in a column list ("Nombre|@s40|ban:Nombre|": header, picture and
// field name of each column, each followed by "|"); a criterion built by the
// search window is turned here into a filter over the table's records.
//
// A text field is matched as stored; any other value (an amount, a date, a
// computed balance) is matched as its column shows it, through the column's
// picture, without the blanks that align it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/access/view.h"
#include "ui/field_text.h"

namespace fin::ui {

struct SearchColumn {
  std::string header;
  std::string picture;
  std::string name;  // "ban:Nombre", "loc:saldo"
};

// The columns of a column list (items beyond the last full triple are ignored).
std::vector<SearchColumn> parseSearchColumns(std::string_view list);

// A value known to the evaluator by name besides the table's fields.
struct NamedValue {
  std::string name;  // "loc:saldo"
  ValueSource source;
};

// A criterion made ready to run: the filter, the fields it reads of each
// record, so that a search decodes only those, and, for a pattern on a text
// with a run of literal characters, what the table's text index can look for.
struct CompiledCriterion {
  View::Filter filter;
  std::vector<uint16_t> reads;
  std::optional<TextProbe> probe{};

  const TextProbe* probeOrNull() const { return probe ? &*probe : nullptr; }
};

// Records a search of a text passes besides those whose text matches it:
// what is kept beside the table says they match (an operation's bank text).
// `reads`: the fields the filter looks at.
struct AlsoPassed {
  View::Filter filter;
  std::vector<uint16_t> reads;
};
// Given the text's field and the pattern (Windows-1252); nullopt: no other record.
using TextAlso = std::function<std::optional<AlsoPassed>(uint16_t field, std::string_view pattern)>;

// The filter that evaluates `criterion` on records of `def`; nullopt when
// the criterion is malformed or names no field or value it knows. With
// `also`, a pattern on a text passes the records it names as well (and the
// table's text index, which knows nothing of them, is then not used).
std::optional<CompiledCriterion> compileCriterion(std::string_view criterion, const TableDef& def,
                                             const std::vector<NamedValue>& named,
                                             const std::vector<SearchColumn>& columns,
                                             const TextAlso& also = {});

}  // namespace fin::ui
