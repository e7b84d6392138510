// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_chart.h"

#include <charconv>
#include <initializer_list>

namespace fin::test {
namespace {

// One argument as written in a call.
struct Arg {
  Arg(int v) : text(std::to_string(v)) {}
  Arg(double v) : text(number(v)) {}
  Arg(const QWidget* window) : text(window ? "window" : "null") {}
  Arg(std::string_view v) : text("\"" + std::string(v) + "\"") {}
  Arg(std::span<const double> values) : text(RecordingChart::valuesText(values)) {}
  // The shortest form that reads back exactly, with a point so that it reads as a double: 1500.0, 12.34.
  static std::string number(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string text = ec == std::errc() ? std::string(buf, end) : "?";
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
  }
  std::string text;
};

std::string call(std::string_view name, std::initializer_list<Arg> args) {
  std::string text(name);
  text += "(";
  bool first = true;
  for (const Arg& a : args) {
    text += (first ? "" : ", ") + a.text;
    first = false;
  }
  return text + ")";
}

}  // namespace

std::string RecordingChart::valuesText(std::span<const double> values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + Arg::number(values[i]);
  return text + "]";
}

Status RecordingChart::record(std::string text) {
  calls_.push_back(std::move(text));
  return result_;
}

Status RecordingChart::createChart(const charts::ChartFrame& f) {
  windows_.push_back(f.window);
  return record(call("createChart", {static_cast<const QWidget*>(f.window), f.chart, f.x, f.y, f.width, f.height,
                                     f.backColor, f.style, f.options, f.backImage, f.fontName}));
}

Status RecordingChart::addRegion(const charts::ChartRegion& r) {
  return record(call("addRegion", {r.chart, r.left, r.top, r.width, r.height, r.caption, r.border}));
}

Status RecordingChart::addGrid(const charts::ChartGrid& g) {
  return record(call("addGrid", {g.chart, g.region, g.backColor, g.lineColor, g.left, g.top, g.width, g.height}));
}

Status RecordingChart::addGridlessSeries(const charts::GridlessSeries& s) {
  return record(call("addGridlessSeries", {s.chart, s.region, s.values, s.counted(), s.palette, s.style, s.kind,
                                           s.alignment, s.explode, s.valueLabels, s.labelPosition, s.hatch}));
}

Status RecordingChart::addLegend(const charts::ChartLegend& l) {
  return record(call("addLegend", {l.chart, l.region, l.labels, l.alignment, l.backColor, l.style, l.textColor,
                                   l.fontSize, l.bold}));
}

Status RecordingChart::addLabelAxis(const charts::LabelAxis& a) {
  return record(call("addLabelAxis", {a.chart, a.region, a.labels, a.position, a.tickCount, a.alignment, a.fontSize,
                                      a.textColor, a.lineColor, a.lineStyle, a.options, a.axisText}));
}

Status RecordingChart::addDataAxis(const charts::DataAxis& a) {
  return record(call("addDataAxis", {a.chart, a.region, a.position, a.minimum, a.maximum, a.tickCount, a.fontSize,
                                     a.textColor, a.lineColor, a.lineStyle, a.decimals, a.unit, a.axisText}));
}

Status RecordingChart::addBarSeries(const charts::BarSeries& s) {
  return record(call("addBarSeries", {s.chart, s.region, s.values, s.counted(), s.kind, s.style, s.lucent, s.color,
                                      s.horizontal, s.hatch, s.valueLabels, s.labelPosition, s.options}));
}

Status RecordingChart::addLineSeries(const charts::LineSeries& s) {
  return record(call("addLineSeries", {s.chart, s.region, s.values, s.counted(), s.color, s.width, s.name}));
}

Status RecordingChart::draw(int chart) { return record(call("draw", {chart})); }

Status RecordingChart::deleteChart(int chart) { return record(call("deleteChart", {chart})); }

}  // namespace fin::test
