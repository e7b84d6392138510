// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/report_decl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "reports/band_plan.h"

namespace fin::reports {
namespace {

using ui::Picture;

// The checks of one band, collecting sentences that name the report and the band.
class BandChecker {
 public:
  BandChecker(const ReportDecl& decl, BandKind band, std::vector<std::string>& out)
      : decl_(decl), band_(band), out_(out) {}

  void check(const Band& b) {
    if (b.height <= 0) fail("has no height");
    for (const Item& item : b.items) {
      if (const auto* field = std::get_if<FieldItem>(&item)) checkField(*field);
      const Extent e = extentOf(item);
      if (e.x < 0 || e.y < 0 || e.x + e.width > kBandReach || e.y + e.height > b.height)
        fail("has an item at (" + std::to_string(e.x) + ", " + std::to_string(e.y) + ") of " +
             std::to_string(e.width) + " x " + std::to_string(e.height) + " outside the band");
    }
    if (band_ == BandKind::Detail || band_ == BandKind::GroupHeader)
      for (const FieldItem* exported : exportedFields(b))
        if (exported->heading.empty()) fail("exports a field without a heading to title its column");
  }

 private:
  void fail(const std::string& what) {
    out_.push_back(std::string(decl_.procedure) + ", " + std::string(bandName(band_)) + ": " + what);
  }

  // The kind of value a field, a local or a global holds.
  static Picture::Kind kindOf(const FieldDef& f) {
    if (f.isText()) return Picture::Kind::Text;
    return f.type == FieldType::Date ? Picture::Kind::Date : Picture::Kind::Number;
  }

  // The kind of value a record value holds; nullopt when it is not one of the table's.
  std::optional<Picture::Kind> kindOf(const RecordValue& v) const {
    if (v.field.table != decl_.table) return std::nullopt;
    if (!v.minus) return kindOf(fieldDef(v.field));
    const bool numbers = kindOf(fieldDef(v.field)) == Picture::Kind::Number &&
                         kindOf(fieldDef(*v.minus)) == Picture::Kind::Number;
    if (v.minus->table != decl_.table || !numbers) return std::nullopt;
    return Picture::Kind::Number;
  }

  // What the value holds, or nullopt (after failing) when it cannot be shown here.
  std::optional<Picture::Kind> valueKind(const Value& value) {
    if (const auto* v = std::get_if<RecordValue>(&value)) {
      if (band_ != BandKind::Detail) return refuse("shows a record value outside the detail band");
      const auto kind = kindOf(*v);
      if (!kind) return refuse("shows a value that is not a field or a difference of numbers of the table");
      return kind;
    }
    if (const auto* v = std::get_if<LookupValue>(&value)) {
      if (band_ != BandKind::GroupHeader || !decl_.group || v->field.table != decl_.group->lookupKey.table)
        return refuse("shows a looked-up field outside a group header or of another table");
      return kindOf(fieldDef(v->field));
    }
    if (const auto* v = std::get_if<GlobalValue>(&value))
      return v->which == Global::Nombre ? Picture::Kind::Text : Picture::Kind::Date;
    if (std::holds_alternative<PageNumber>(value)) return Picture::Kind::Number;
    const auto& sum = std::get<RunningSum>(value);
    const bool inFooter = band_ == BandKind::GroupFooter;
    if (!(sum.scope == SumScope::Group ? inFooter : inFooter || band_ == BandKind::Totals))
      return refuse("shows a running sum outside a totals line or group footer");
    if (kindOf(sum.of) != Picture::Kind::Number)
      return refuse("sums a value that is not a number of the table");
    return Picture::Kind::Number;
  }

  std::nullopt_t refuse(const std::string& what) {
    fail(what);
    return std::nullopt;
  }

  void checkField(const FieldItem& f) {
    const auto picture = Picture::parse(f.picture);
    if (!picture) {
      fail("has the unreadable picture \"" + std::string(f.picture) + "\"");
      return;
    }
    const auto kind = valueKind(f.value);
    if (!kind) return;
    const bool fits = *kind == Picture::Kind::Number ? showsNumber(*picture) : picture->kind() == *kind;
    if (!fits) fail("shows a value through the picture \"" + std::string(f.picture) + "\", made for another kind");
    for (std::string_view v : f.values)
      if (!picture->isText() || !picture->acceptsText(v))
        fail("lists the value \"" + std::string(v) + "\", which the picture \"" + std::string(f.picture) +
             "\" cannot hold");
  }

  const ReportDecl& decl_;
  BandKind band_;
  std::vector<std::string>& out_;
};

// Whether two values are one: the same field, difference or looked-up field.
bool sameValue(const Value& a, const Value& b) {
  const auto* ra = std::get_if<RecordValue>(&a);
  const auto* rb = std::get_if<RecordValue>(&b);
  if (ra && rb) return ra->field == rb->field && ra->minus == rb->minus;
  const auto* la = std::get_if<LookupValue>(&a);
  const auto* lb = std::get_if<LookupValue>(&b);
  return la && lb && la->field == lb->field;
}

}  // namespace

std::vector<const FieldItem*> exportedFields(const Band& band) {
  std::vector<const FieldItem*> out;
  for (const Item& item : band.items) {
    const auto* field = std::get_if<FieldItem>(&item);
    if (!field) continue;
    const bool repeats = std::any_of(out.begin(), out.end(), [&](const FieldItem* earlier) {
      return sameValue(earlier->value, field->value) && earlier->picture == field->picture;
    });
    if (!repeats) out.push_back(field);
  }
  return out;
}

namespace {

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The record fields a value reads: none for the values taken elsewhere
// (the looked-up record, the globals, the page number).
void addFieldsOf(const Value& value, std::vector<uint16_t>& out) {
  auto addRecord = [&out](const RecordValue& v) {
    out.push_back(v.field.index);
    if (v.minus) out.push_back(v.minus->index);
  };
  std::visit(Overloaded{addRecord, [&](const RunningSum& sum) { addRecord(sum.of); }, [](const LookupValue&) {},
                        [](const GlobalValue&) {}, [](const PageNumber&) {}},
             value);
}

}  // namespace

std::vector<uint16_t> fieldsRead(const ReportDecl& decl) {
  std::vector<uint16_t> out;
  for (const KeyComponent& c : keyDef(decl.key).components) out.push_back(c.field);
  if (decl.prints.dateInRange) out.push_back(decl.prints.dateInRange->index);
  if (decl.prints.nonZero) out.push_back(decl.prints.nonZero->index);
  if (decl.prints.leavesOut) out.push_back(decl.prints.leavesOut->field);
  if (decl.group) out.push_back(decl.group->by.index);
  for (BandKind kind : kBandKinds)
    if (const Band* band = bandOf(decl, kind))
      for (const Item& item : band->items)
        if (const auto* field = std::get_if<FieldItem>(&item)) addFieldsOf(field->value, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> problems(const ReportDecl& decl) {
  std::vector<std::string> out;
  const std::string name(decl.procedure);
  const TableDef& def = tableDef(decl.table);
  if (decl.key.table != decl.table) out.push_back(name + ": walks a key of another table");
  if (decl.prints.dateInRange &&
      (decl.prints.dateInRange->table != decl.table || fieldDef(*decl.prints.dateInRange).type != FieldType::Date))
    out.push_back(name + ": the range applies to a field that is not a date of the table");
  if (decl.prints.nonZero && (decl.prints.nonZero->table != decl.table || fieldDef(*decl.prints.nonZero).isText() ||
                              fieldDef(*decl.prints.nonZero).type == FieldType::Date))
    out.push_back(name + ": the non-zero rule applies to a field that is not a number of the table");
  if (decl.group) {
    if (decl.group->by.table != decl.table || !def.field(decl.group->by.index).isText())
      out.push_back(name + ": groups by a field that is not a text of the table");
    const KeyDef& lookup = keyDef(decl.group->lookupKey);
    if (lookup.components.empty() || !tableDef(decl.group->lookupKey.table).field(lookup.components[0].field).isText())
      out.push_back(name + ": looks its groups up by a key that does not start with a text");
  }
  for (BandKind kind : kBandKinds)
    if (const Band* band = bandOf(decl, kind)) BandChecker(decl, kind, out).check(*band);
  return out;
}

ReportDecl requireSound(ReportDecl decl) {
  const std::vector<std::string> faults = problems(decl);
  if (faults.empty()) return decl;
  for (const std::string& f : faults) std::fprintf(stderr, "report declaration: %s\n", f.c_str());
  std::abort();
}

}  // namespace fin::reports
