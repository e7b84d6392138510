// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of a statement file into UTF-8. A file is read in the encoding its
// first blocks showed (statement_file.h); these functions turn one field's
// bytes into the UTF-8 text every reader gives, whatever the file used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fin::statements {

// What a statement file's texts are written in.
enum class Encoding : uint8_t {
  Utf8,         // UTF-8, with or without a byte order mark (plain ASCII is UTF-8)
  Windows1252,  // Windows-1252: its bytes 0x80-0x9F (€, quotes, dashes...) were seen
  Latin1,       // ISO-8859-1 or Windows-1252: only bytes 0xA0-0xFF were seen, where both agree
};

// The encoding's name as the windows show it: "UTF-8", "Windows-1252", "ISO-8859-1".
const char* encodingName(Encoding encoding);

// True when `bytes` are well-formed UTF-8. When `mayBeCut`, a sequence cut
// short by the end of `bytes` is accepted (a block read from a longer file).
bool isUtf8(std::string_view bytes, bool mayBeCut = false);

// One field's bytes as UTF-8. A file read as UTF-8 keeps its valid fields as
// they are; a field that is not valid UTF-8 (a file that changes encoding
// after the blocks that were looked at) is read as Windows-1252, as is every
// field of a Windows-1252 or ISO-8859-1 file: the two agree on every
// printable ISO-8859-1 character, and a byte 0x80-0x9F met further on is a
// Windows-1252 character (€, ‘, ”...) far more often than a control code.
std::string toUtf8(std::string_view bytes, Encoding encoding);
// The same into `out`, keeping its storage.
void assignUtf8(std::string& out, std::string_view bytes, Encoding encoding);

// A name folded for comparing: ASCII letters in lower case, the Latin
// letters U+00C0-U+00FF without their accents ("Débito" is "debito", "März"
// "marz", "ß" "s"), read as UTF-8 where the bytes are UTF-8 and as
// Windows-1252 where they are not (a raw cell of a file in that encoding);
// any other character becomes "?".
std::string foldedLatin(std::string_view text);

// `text` without the spaces, tabs and line ends at either side.
std::string_view trimmed(std::string_view text);

}  // namespace fin::statements
