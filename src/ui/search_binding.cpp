// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/search_binding.h"

#include "data/codecs/cp1252.h"
#include "data/rules/criterion.h"

namespace fin::ui {

std::vector<SearchColumn> parseSearchColumns(std::string_view list) {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != '|') continue;
    items.emplace_back(list.substr(start, i - start));
    start = i + 1;
  }
  if (start < list.size()) items.emplace_back(list.substr(start));
  std::vector<SearchColumn> columns;
  for (size_t i = 0; i + 2 < items.size(); i += 3) columns.push_back({items[i], items[i + 1], items[i + 2]});
  return columns;
}

namespace {

std::vector<uint16_t> fieldsOf(const ValueSource& source) {
  if (source.field) return {*source.field};
  std::vector<uint16_t> fields;
  for (auto [field, sign] : source.computed.fields) fields.push_back(field);
  fields.insert(fields.end(), source.computed.reads.begin(), source.computed.reads.end());
  return fields;
}

}  // namespace

std::optional<CompiledCriterion> compileCriterion(std::string_view text, const TableDef& def,
                                                  const std::vector<NamedValue>& named,
                                                  const std::vector<SearchColumn>& columns,
                                                  const TextAlso& also) {
  auto criterion = Criterion::parse(text);
  if (!criterion) return std::nullopt;
  std::optional<ValueSource> source;
  const int field = def.findField(criterion->name());
  if (field >= 0) source = ValueSource{static_cast<uint16_t>(field), {}, def.field(field).places};
  for (const NamedValue& n : named)
    if (namesEqual(n.name, criterion->name())) source = n.source;

  auto pattern = cp1252::fromUtf8(criterion->pattern());
  if (!pattern)  // no stored text can match it
    return CompiledCriterion{[](const Record&) { return false; }, source ? fieldsOf(*source) : std::vector<uint16_t>{}};
  if (!source) return std::nullopt;
  const std::vector<uint16_t> reads = fieldsOf(*source);

  if (source->isText(def)) {
    const uint16_t f = *source->field;
    View::Filter matches = [f, p = *pattern](const Record& r) { return wildcardMatch(r.rawText(f), p); };
    std::optional<AlsoPassed> more = also ? also(f, *pattern) : std::nullopt;
    if (!more) return CompiledCriterion{std::move(matches), reads, textProbeFor(f, *pattern)};
    std::vector<uint16_t> both = reads;
    both.insert(both.end(), more->reads.begin(), more->reads.end());
    return CompiledCriterion{[matches = std::move(matches), other = std::move(more->filter)](const Record& r) {
                               return matches(r) || other(r);
                             },
                             std::move(both)};
  }
  std::optional<Picture> picture;
  for (const SearchColumn& c : columns)
    if (namesEqual(c.name, criterion->name())) picture = Picture::parse(c.picture);
  if (!picture) {
    const bool isDate = source->field && def.field(*source->field).type == FieldType::Date;
    picture = Picture::parse(isDate ? "@d6" : "@n-15." + std::to_string(source->places));
  }
  return CompiledCriterion{[src = *source, pic = *picture, p = *pattern](const Record& r) {
                             std::string shown = formatValue(r, src, pic);
                             const size_t first = shown.find_first_not_of(' ');
                             shown = first == std::string::npos ? std::string() : shown.substr(first);
                             // A value shown through a picture is digits, signs, separators and the
                             // picture's own characters, all of Windows-1252: the empty text stands in
                             // only for a value no pattern could match anyway.
                             return wildcardMatch(cp1252::fromUtf8(shown).value_or(std::string()), p);
                           },
                           reads};
}

}  // namespace fin::ui
