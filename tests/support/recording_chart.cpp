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

int RecordingChart::record(std::string text) {
  calls_.push_back(std::move(text));
  return result_;
}

int RecordingChart::createChart(QWidget* window, int chart, int x, int y, int width, int height, int backColor,
                                int style, int options, std::string_view backImage, std::string_view fontName) {
  windows_.push_back(window);
  return record(call("createChart", {static_cast<const QWidget*>(window), chart, x, y, width, height, backColor, style, options,
                                     backImage, fontName}));
}

int RecordingChart::addRegion(int chart, int left, int top, int width, int height, std::string_view caption,
                              int border) {
  return record(call("addRegion", {chart, left, top, width, height, caption, border}));
}

int RecordingChart::addGrid(int chart, int region, int backColor, int lineColor, int left, int top, int width,
                            int height) {
  return record(call("addGrid", {chart, region, backColor, lineColor, left, top, width, height}));
}

int RecordingChart::addGridlessSeries(int chart, int region, std::span<const double> values, int count, int palette,
                                      int style, int kind, int alignment, int explode, int valueLabels,
                                      int labelPosition, int hatch) {
  return record(call("addGridlessSeries", {chart, region, values, count, palette, style, kind, alignment, explode,
                                           valueLabels, labelPosition, hatch}));
}

int RecordingChart::addLegend(int chart, int region, std::string_view labels, int alignment, int backColor,
                              int style, int textColor, int fontSize, int bold) {
  return record(call("addLegend", {chart, region, labels, alignment, backColor, style, textColor, fontSize, bold}));
}

int RecordingChart::addLabelAxis(int chart, int region, std::string_view labels, int position, int tickCount,
                                 int alignment, int fontSize, int textColor, int lineColor, int lineStyle,
                                 int options, std::string_view axisText) {
  return record(call("addLabelAxis", {chart, region, labels, position, tickCount, alignment, fontSize, textColor,
                                      lineColor, lineStyle, options, axisText}));
}

int RecordingChart::addDataAxis(int chart, int region, int position, double minimum, double maximum,
                                int tickCount, int fontSize, int textColor, int lineColor, int lineStyle,
                                int decimals, std::string_view unit, std::string_view axisText) {
  return record(call("addDataAxis", {chart, region, position, minimum, maximum, tickCount, fontSize, textColor,
                                     lineColor, lineStyle, decimals, unit, axisText}));
}

int RecordingChart::addBarSeries(int chart, int region, std::span<const double> values, int count, int kind,
                                 int style, int lucent, int color, int horizontal, int hatch, int valueLabels,
                                 int labelPosition, int options) {
  return record(call("addBarSeries", {chart, region, values, count, kind, style, lucent, color, horizontal, hatch,
                                      valueLabels, labelPosition, options}));
}

int RecordingChart::draw(int chart) { return record(call("draw", {chart})); }

int RecordingChart::deleteChart(int chart) { return record(call("deleteChart", {chart})); }

}  // namespace fin::test
