// SPDX-License-Identifier: GPL-3.0-or-later
// Folder reports/: the report engine and the printed reports: declarations,
// pagination, the document and its rows for export (no Qt), drawing and
// preview. It may include data/ and ui/.
//
// How a printed report is declared: its bands (page header, detail, totals
// and, for a grouped report, a group header and footer), each with a height
// and items — literal texts, fields shown through a display picture, boxes
// and lines — at positions in thousandths of an inch, x from the band's left
// edge and y from its top.
//
// A declaration is plain data written with designated initializers. It is
// checked where it is written: `requireSound` ends the program, naming every
// fault, when a picture cannot be read, a value cannot be shown through its
// picture, a text is summed, a value appears in a band that cannot supply it
// or an item leaves its band. `problems` lists the same faults for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/schema/schema.h"
#include "ui/field_text.h"

namespace fin::reports {

// --- geometry of the page, in thousandths of an inch ---
// The layouts are drawn on a page 8.5 inches wide, as tall as the paper;
// narrower paper takes the page scaled down (paper.h).
inline constexpr int kPageWidth = 8500;
inline constexpr int kPageMargin = 250;    // the page header starts 250 from the top and left edges
inline constexpr int kBandWidth = 8000;
// How far right an item may reach, and a text without a width of its own
// run: the band's width and the 21 that some rules of the listings run past
// it (x 104, 7917 long), which leaves a margin of 229 on the right.
inline constexpr int kBandReach = kBandWidth + 21;
// Height of the box a text is drawn in (an 8-point face with its leading).
inline constexpr int kTextHeight = 167;
// Nominal width of one character (a digit) of the 8-point face: a number
// without a width of its own is as wide as its picture's characters.
inline constexpr int kCharWidth = 62;
// The face's size, in thousandths of an inch: 8 points, unless a report's
// columns need a smaller one to hold their widest texts (never below 6 points).
inline constexpr int kFontSize = 8 * 1000 / 72;
inline constexpr int kSmallestFontSize = 6 * 1000 / 72;
// The least room between a text and the next column's text or rule: a
// space and a half of the face, so that two columns never read as one phrase.
inline constexpr int kColumnGap = 46;

enum class Align : uint8_t { Left, Right, Center };

// --- where a field's value comes from ---

// The record being printed: one of its fields, or a local computed as the
// difference of two (LOC:SALDO is ACR:DEBE minus ACR:HABER). Detail band only.
struct RecordValue {
  FieldId field;
  std::optional<FieldId> minus{};
  // The value in the terms the display code reads records by.
  ui::ValueSource source() const {
    return minus ? ui::ValueSource::difference(field, *minus) : ui::ValueSource::of(field);
  }
};
// The record the group header looked up (CEG:DESCRIPCION). Group header only.
struct LookupValue {
  FieldId field;
};
enum class Global : uint8_t { Nombre, Fecha };  // GLO:NOMBRE, GLO:FECHA
struct GlobalValue {
  Global which;
};
// The number of the page being printed.
struct PageNumber {};
// The sum, over the detail bands printed so far, of the value a column held
// when each band printed. A group sum restarts at every group header.
enum class SumScope : uint8_t { Report, Group };
struct RunningSum {
  RecordValue of;
  SumScope scope = SumScope::Report;
};
using Value = std::variant<RecordValue, LookupValue, GlobalValue, PageNumber, RunningSum>;

// --- items of a band ---

// A literal text; its width is nominal (characters times kCharWidth), it is never cut.
struct TextItem {
  std::string_view text;
  int x = 0;
  int y = 0;
};
// A value through a display picture ("@n-14.2"). Without a width a number,
// a date or a page number is as wide as its picture's characters and a text
// reaches to the next item on its line, kColumnGap short of it (or to the
// page's edge). Without an alignment numbers and page numbers are
// right-aligned in that width and everything else left-aligned. A text
// longer than its width is elided there; a number is never cut.
//
// `values` lists every value a text field can hold when they are few and
// known (an operation's type): the report's face is then sized so that the
// widest of them fits, as it is for numbers and dates. Other texts are free
// and elided at their width.
//
// `heading` is the title of the field's column when the report's rows are
// exported to a spreadsheet (exportedFields()): every field a detail band
// or a group header exports has one.
struct FieldItem {
  Value value{};
  std::string_view picture;
  int x = 0;
  int y = 0;
  int width = 0;
  std::optional<Align> align{};
  std::span<const std::string_view> values{};
  std::string_view heading{};
};
struct BoxItem {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// A horizontal line (height 0) or a vertical one (width 0).
struct LineItem {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
using Item = std::variant<TextItem, FieldItem, BoxItem, LineItem>;

struct Band {
  int height = 0;
  std::vector<Item> items{};
};

// Groups of consecutive records with the same value of `by` (compared under
// the keys' case rule). The header shows the record of `lookupKey` whose
// first key field equals the group's value; when there is none, a record
// holding just that value in that field stands in, so the header shows the
// value as the records name it.
struct GroupDecl {
  FieldId by;
  KeyId lookupKey;
  Band header;
  Band footer;
};

// Which of the records read print a detail band.
struct DetailRule {
  // Only records whose date lies in the report's range, both ends included.
  // When it is the first field of the walked key, the walk starts at the
  // initial date and ends after the final one.
  std::optional<FieldId> dateInRange{};
  // Only records whose amount here is not zero.
  std::optional<FieldId> nonZero{};
  // Records of this kept subset of the table print nothing (the transfers
  // and opening balances, which are neither income nor expense).
  const KeptSubset* leavesOut = nullptr;
};

struct ReportDecl {
  std::string_view procedure;  // "ReporteCXC"
  std::string_view title{};    // "Cuentas por cobrar", as its page header prints it
  TableId table;
  KeyId key;  // the walk's order; the progress follows its first field
  Band pageHeader;
  Band detail;
  std::optional<Band> totals{};  // printed once, directly after the last detail
  std::optional<GroupDecl> group{};
  DetailRule prints{};
};

// The fields of `band` that the report's rows export, in the band's order:
// each field item once, leaving out one that shows an earlier item's value
// through the same picture (ReporteCXC prints the date twice).
std::vector<const FieldItem*> exportedFields(const Band& band);

// The fields of the report's table its walk reads, each once, in field
// order: those its bands show or sum (both fields of a difference), its
// detail rule tests, it groups by, and its key's (the walk's order and
// progress). Nothing else of a record is read, so every value kind a record
// can supply is listed here: a kind added to Value without being listed does
// not compile.
std::vector<uint16_t> fieldsRead(const ReportDecl& decl);

// Every fault of the declaration, one sentence each; empty when it is sound.
std::vector<std::string> problems(const ReportDecl& decl);

// Returns `decl` when it is sound; otherwise prints its problems and aborts
// (in every build type: a declaration that cannot work is a program error).
ReportDecl requireSound(ReportDecl decl);

// Shorthands for the values declarations use most.
inline Value recordField(FieldId f) { return RecordValue{.field = f}; }
inline Value recordDifference(FieldId a, FieldId b) { return RecordValue{.field = a, .minus = b}; }
inline Value sumOf(FieldId f, SumScope scope = SumScope::Report) {
  return RunningSum{.of = {.field = f}, .scope = scope};
}

}  // namespace fin::reports
