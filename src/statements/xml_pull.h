// SPDX-License-Identifier: GPL-3.0-or-later
// An XML document read as a stream of element starts and ends, through
// expat, a block at a time: only the block being parsed and the events it
// gave are held. The camt.053 reader and the xlsx sheets share it, so both
// meet hostile XML alike:
// - a document type declaration (<!DOCTYPE ...>, where entities are
//   declared) is refused before anything in it is read;
// - elements nested deeper than a limit, and a text longer than a limit,
//   are refused;
// - a document cut short is refused as such ("termina antes de tiempo").
// Texts come as UTF-8 whatever the document's declared encoding was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fin::statements {

// Where the bytes of a document come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `capacity` bytes: the count read, 0 at the end, -1 on failure.
  virtual int64_t read(char* into, size_t capacity) = 0;
  // Why read() failed, in Spanish.
  virtual std::string failure() const = 0;
};

struct XmlLimits {
  int maxDepth = 64;              // elements within elements
  size_t maxText = 1024 * 1024;   // bytes of one element's text
};

// One element's start or end; its views are valid until the next call.
struct XmlEvent {
  enum class Kind : uint8_t { Start, End };
  Kind kind = Kind::Start;
  std::string_view ns;    // the element's namespace URI; empty when it has none
  std::string_view name;  // its local name
  std::string_view text;  // End: the text just before the end (a leaf's whole text)
  int depth = 0;          // the document element is 1
  int64_t line = 0;       // where the event is in the document
  // Start: the value of an attribute by its local name ("id" finds "r:id"), or nullopt.
  std::optional<std::string_view> attribute(std::string_view attributeName) const;

  const std::vector<std::string>* attributes = nullptr;  // name, value, name, value...
  size_t attributeCount = 0;
};

class XmlPull {
 public:
  // `what` names the document in reasons: "El archivo XML", "La hoja «xl/worksheets/sheet1.xml»".
  XmlPull(ByteSource& source, std::string what, XmlLimits limits = {});
  ~XmlPull();
  XmlPull(const XmlPull&) = delete;
  XmlPull& operator=(const XmlPull&) = delete;

  // The next event; false at the end of the document and on failure
  // (failure() tells which).
  [[nodiscard]] bool next(XmlEvent& event);
  // Why the document could not be read to its end, in Spanish, naming the line.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // Bytes handed to the parser so far.
  [[nodiscard]] int64_t bytesRead() const { return consumed_; }

 private:
  struct Stored {
    XmlEvent::Kind kind = XmlEvent::Kind::Start;
    std::string ns, name, text;
    std::vector<std::string> attributes;
    size_t attributeCount = 0;
    int depth = 0;
    int64_t line = 0;
  };
  struct Parser;

  bool parseBlock();
  Stored& push();
  void stop(std::string why);
  static void onStart(void* self, const char* name, const char** attributes);
  static void onEnd(void* self, const char* name);
  static void onText(void* self, const char* text, int length);
  static void onDoctype(void* self, const char*, const char*, const char*, int);

  ByteSource& source_;
  std::string what_;
  XmlLimits limits_;
  std::unique_ptr<Parser> parser_;
  std::vector<char> block_;
  std::vector<Stored> queue_;
  size_t queued_ = 0, position_ = 0;
  std::string text_;
  int depth_ = 0;
  bool finished_ = false;
  int64_t consumed_ = 0;
  std::string failure_;
};

}  // namespace fin::statements
