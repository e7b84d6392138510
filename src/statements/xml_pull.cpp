// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/xml_pull.h"

#include <expat.h>

#include <cstring>

namespace fin::statements {
namespace {

constexpr char kNamespaceSeparator = '\x01';
constexpr size_t kBlock = 64 * 1024;

}  // namespace

std::optional<std::string_view> XmlEvent::attribute(std::string_view attributeName) const {
  for (size_t i = 0; attributes && i + 1 < attributeCount * 2; i += 2) {
    std::string_view name = (*attributes)[i];
    if (const size_t mark = name.find(kNamespaceSeparator); mark != std::string_view::npos) name.remove_prefix(mark + 1);
    if (name == attributeName) return std::string_view((*attributes)[i + 1]);
  }
  return std::nullopt;
}

struct XmlPull::Parser {
  XML_Parser expat = nullptr;
  ~Parser() {
    if (expat) XML_ParserFree(expat);
  }
};

XmlPull::XmlPull(ByteSource& source, std::string what, XmlLimits limits)
    : source_(source), what_(std::move(what)), limits_(limits), parser_(std::make_unique<Parser>()), block_(kBlock) {
  parser_->expat = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
  XML_SetUserData(parser_->expat, this);
  XML_SetElementHandler(parser_->expat, &XmlPull::onStart, &XmlPull::onEnd);
  XML_SetCharacterDataHandler(parser_->expat, &XmlPull::onText);
  XML_SetStartDoctypeDeclHandler(parser_->expat, &XmlPull::onDoctype);
}

XmlPull::~XmlPull() = default;

XmlPull::Stored& XmlPull::push() {
  if (queued_ == queue_.size()) queue_.emplace_back();
  Stored& s = queue_[queued_++];
  s.depth = depth_;
  s.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser_->expat));
  return s;
}

void XmlPull::stop(std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
  XML_StopParser(parser_->expat, XML_FALSE);
}

// Splits "uri\x01local" into its parts.
static void splitName(const char* full, std::string& ns, std::string& name) {
  const char* mark = std::strchr(full, kNamespaceSeparator);
  if (mark) {
    ns.assign(full, mark);
    name.assign(mark + 1);
  } else {
    ns.clear();
    name.assign(full);
  }
}

void XmlPull::onStart(void* self, const char* name, const char** attributes) {
  auto& x = *static_cast<XmlPull*>(self);
  if (!x.failure_.empty()) return;
  if (++x.depth_ > x.limits_.maxDepth) {
    x.stop(x.what_ + " anida más de " + std::to_string(x.limits_.maxDepth) + " elementos (línea " +
           std::to_string(XML_GetCurrentLineNumber(x.parser_->expat)) + "): se rechaza.");
    return;
  }
  Stored& s = x.push();
  s.kind = XmlEvent::Kind::Start;
  splitName(name, s.ns, s.name);
  s.text.clear();
  s.attributeCount = 0;
  for (const char** a = attributes; a[0] && a[1]; a += 2) {
    if (s.attributes.size() < (s.attributeCount + 1) * 2) s.attributes.resize((s.attributeCount + 1) * 2);
    s.attributes[s.attributeCount * 2] = a[0];
    s.attributes[s.attributeCount * 2 + 1] = a[1];
    ++s.attributeCount;
  }
  x.text_.clear();
}

void XmlPull::onEnd(void* self, const char* name) {
  auto& x = *static_cast<XmlPull*>(self);
  if (!x.failure_.empty()) return;
  Stored& s = x.push();
  s.kind = XmlEvent::Kind::End;
  splitName(name, s.ns, s.name);
  s.text.swap(x.text_);
  s.attributeCount = 0;
  x.text_.clear();
  --x.depth_;
}

void XmlPull::onText(void* self, const char* text, int length) {
  auto& x = *static_cast<XmlPull*>(self);
  if (!x.failure_.empty()) return;
  if (x.text_.size() + static_cast<size_t>(length) > x.limits_.maxText) {
    x.stop(x.what_ + " tiene un texto de más de " + std::to_string(x.limits_.maxText / 1024) + " KiB (línea " +
           std::to_string(XML_GetCurrentLineNumber(x.parser_->expat)) + "): se rechaza.");
    return;
  }
  x.text_.append(text, static_cast<size_t>(length));
}

void XmlPull::onDoctype(void* self, const char*, const char*, const char*, int) {
  auto& x = *static_cast<XmlPull*>(self);
  x.stop(x.what_ + " declara un tipo de documento (<!DOCTYPE>, línea " +
         std::to_string(XML_GetCurrentLineNumber(x.parser_->expat)) +
         "), que puede declarar entidades: no se lee un documento así.");
}

// Parses the next block into the queue; false when nothing more will come.
bool XmlPull::parseBlock() {
  if (finished_) return false;
  queued_ = position_ = 0;
  const int64_t got = source_.read(block_.data(), block_.size());
  if (got < 0) {
    failure_ = source_.failure();
    finished_ = true;
    return false;
  }
  const bool last = got == 0;
  consumed_ += got;
  if (XML_Parse(parser_->expat, block_.data(), static_cast<int>(got), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
    finished_ = true;  // the events before the fault are still given
    if (!failure_.empty()) return queued_ > 0;
    const XML_Error error = XML_GetErrorCode(parser_->expat);
    const std::string line = std::to_string(XML_GetCurrentLineNumber(parser_->expat));
    if (last && (error == XML_ERROR_NO_ELEMENTS || error == XML_ERROR_UNCLOSED_TOKEN || error == XML_ERROR_PARTIAL_CHAR))
      failure_ = what_ + " termina antes de tiempo (línea " + line + "): puede estar cortado.";
    else
      failure_ = what_ + " no es XML bien formado (línea " + line + "): " + XML_ErrorString(error) + ".";
    return queued_ > 0;
  }
  if (last) finished_ = true;
  return true;
}

bool XmlPull::next(XmlEvent& event) {
  while (position_ == queued_) {
    if (!parseBlock()) return false;
  }
  const Stored& s = queue_[position_++];
  event.kind = s.kind;
  event.ns = s.ns;
  event.name = s.name;
  event.text = s.text;
  event.depth = s.depth;
  event.line = s.line;
  event.attributes = &s.attributes;
  event.attributeCount = s.attributeCount;
  return true;
}

}  // namespace fin::statements
