// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/column_fit.h"

#include <algorithm>
#include <cmath>

namespace fin::reports {
namespace {

using ItemKind = ReportPlan::ItemKind;

// What an item covers across a line of its band, in thousandths of an inch.
struct Mark {
  double left = 0;
  double right = 0;
  int top = 0;
  int bottom = 0;
  bool text = false;
  std::string what;  // how a sentence names it
};

char widestDigit(int size, const TextWidth& measure) {
  char widest = '0';
  for (char d = '1'; d <= '9'; ++d)
    if (measure(std::string_view(&d, 1), size) > measure(std::string_view(&widest, 1), size)) widest = d;
  return widest;
}

std::string withDigit(std::string text, char digit) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = digit;
  return text;
}

std::string position(double x) { return std::to_string(static_cast<int>(std::lround(x))); }

// A rule or a box's side at `x`, from `top` to `bottom`.
Mark upright(int x, int top, int bottom, const std::string& what) {
  return {.left = static_cast<double>(x), .right = static_cast<double>(x), .top = top, .bottom = bottom,
          .what = what + " at " + position(x)};
}

// The marks of one item: a text's ink (or a free text's box), a vertical
// rule, a box's two sides. A cut text whose widest text is wider than its
// box adds a sentence to `faults`.
std::vector<Mark> marksOf(const ReportPlan::PlannedItem& item, int size, const TextWidth& measure,
                          std::vector<std::string>& faults) {
  const Extent& e = item.extent;
  if (item.kind == ItemKind::Box)
    return {upright(e.x, e.y, e.y + e.height, "the box's side"),
            upright(e.x + e.width, e.y, e.y + e.height, "the box's side")};
  if (item.kind == ItemKind::Line) {
    if (e.height == 0) return {};  // a horizontal rule runs under or over the texts
    return {upright(e.x, e.y, e.y + e.height, "the rule")};
  }
  // A text's characters stand on a line as high as the face, centred in its box.
  const int top = e.y + (e.height - size) / 2;
  const std::optional<std::string> widest = widestText(item, size, measure);
  if (!widest)
    return {{.left = static_cast<double>(e.x), .right = static_cast<double>(e.x + e.width), .top = top,
             .bottom = top + size, .text = true, .what = "the free text at " + position(e.x)}};
  const double width = measure(*widest, size);
  if (item.cut && width > e.width)
    faults.push_back("\"" + *widest + "\" is " + position(width) + " wide, more than the " + std::to_string(e.width) +
                     " of its column at " + std::to_string(e.x));
  double left = e.x;
  if (item.align == Align::Right) left = e.x + e.width - width;
  if (item.align == Align::Center) left = e.x + (e.width - width) / 2;
  return {{.left = left, .right = left + width, .top = top, .bottom = top + size, .text = true,
           .what = "\"" + *widest + "\""}};
}

bool onOneLine(const Mark& a, const Mark& b) { return a.top < b.bottom && b.top < a.bottom; }

bool apart(const Mark& a, const Mark& b) { return a.right + kColumnGap <= b.left || b.right + kColumnGap <= a.left; }

}  // namespace

std::optional<std::string> widestText(const ReportPlan::PlannedItem& item, int size, const TextWidth& measure) {
  if (item.kind == ItemKind::Text) return std::string(item.text);
  if (item.kind != ItemKind::Field) return std::nullopt;
  const ui::Picture& picture = item.picture;
  switch (picture.kind()) {
    case ui::Picture::Kind::Text: {
      if (item.values.empty()) return std::nullopt;
      const auto widest = std::max_element(item.values.begin(), item.values.end(), [&](auto a, auto b) {
        return measure(a, size) < measure(b, size);
      });
      return std::string(*widest);
    }
    case ui::Picture::Kind::Date:
      return withDigit(picture.formatDate(*Date::fromYmd(2000, 12, 28)), widestDigit(size, measure));
    case ui::Picture::Kind::Number:
    case ui::Picture::Kind::Pattern:
      return withDigit((picture.isSigned() ? "-" : "") + picture.largestNumber(), widestDigit(size, measure));
  }
  return std::nullopt;
}

std::vector<std::string> clashes(const ReportPlan& plan, int size, const TextWidth& measure) {
  std::vector<std::string> out;
  for (BandKind kind : kBandKinds) {
    const ReportPlan::PlannedBand* band = plan.band(kind);
    if (!band) continue;
    std::vector<std::string> faults;
    std::vector<Mark> marks;
    for (const ReportPlan::PlannedItem& item : band->items)
      for (Mark& m : marksOf(item, size, measure, faults)) marks.push_back(std::move(m));
    for (size_t i = 0; i < marks.size(); ++i)
      for (size_t j = i + 1; j < marks.size(); ++j) {
        const Mark& a = marks[i];
        const Mark& b = marks[j];
        if ((a.text || b.text) && onOneLine(a, b) && !apart(a, b))
          faults.push_back(a.what + " (" + position(a.left) + " to " + position(a.right) + ") and " + b.what + " (" +
                           position(b.left) + " to " + position(b.right) + ") are less than " +
                           std::to_string(kColumnGap) + " apart");
      }
    for (const std::string& f : faults)
      out.push_back(std::string(plan.decl().procedure) + ", " + std::string(bandName(kind)) + ": " + f);
  }
  return out;
}

int fittedFontSize(const ReportPlan& plan, const TextWidth& measure) {
  for (int size = kFontSize; size > kSmallestFontSize; --size)
    if (clashes(plan, size, measure).empty()) return size;
  return kSmallestFontSize;
}

}  // namespace fin::reports
