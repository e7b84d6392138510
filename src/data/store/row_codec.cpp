// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/row_codec.h"

#include <sqlite3.h>

#include <charconv>

#include "data/codecs/cp1252.h"

namespace fin {

RowCodec::RowCodec(const TableDef& def) : def_(def) {
  if (!def_.ownerPassword.empty()) sealer_.emplace(def_.ownerPassword, def_.diskName);
}

Status RowCodec::decodeRow(sqlite3_stmt* st, Record& out, int64_t& recno, std::span<const uint16_t> fields) {
  recno = sqlite3_column_int64(st, 0);
  const size_t count = fields.empty() ? def_.fields.size() : fields.size();
  for (size_t i = 0; i < count; ++i) {
    const int col = static_cast<int>(i + 1);
    const auto field = fields.empty() ? static_cast<uint16_t>(i) : fields[i];
    Status s;
    // Made in place, not assigned: this runs for every field of every row read.
    if (!sealer_ && !def_.fields[field].isText()) {
      s = out.setNumber(field, sqlite3_column_int64(st, col));
    } else {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      const std::string_view value(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, col)));
      s = sealer_ ? openSealed(value, out, field) : out.setText(field, value);
    }
    if (!s)
      return Status::error(Code::Invalid, "Valor inválido en el registro " + std::to_string(recno) + ": " + s.errorText());
  }
  return Status::ok();
}

Status RowCodec::decodeStored(const StoredValue& value, Record& out, uint16_t field) {
  const bool text = sealer_ || def_.fields[field].isText();
  if (value.isText != text)
    return Status::error(Code::Invalid, "tipo de valor equivocado en " + std::string(def_.fields[field].name));
  Status s = sealer_ ? openSealed(value.text, out, field)
             : text  ? out.setText(field, value.text)
                     : out.setNumber(field, value.number);
  return s ? s : Status::error(Code::Invalid, s.errorText());
}

// A protected table's value, opened: its text, or its number written in digits.
Status RowCodec::openSealed(std::string_view sealed, Record& out, uint16_t field) {
  std::optional<std::string> plain = sealer_->open(sealed);
  if (!plain) return Status::error(Code::Failed, "el valor no se puede descifrar");
  if (def_.fields[field].isText()) return out.setRawText(field, *plain);
  int64_t number = 0;
  const auto [end, ec] = std::from_chars(plain->data(), plain->data() + plain->size(), number);
  if (ec != std::errc() || end != plain->data() + plain->size()) return Status::error(Code::Failed, "número ilegible");
  return out.setNumber(field, number);
}

void RowCodec::bindField(sqlite3_stmt* st, int param, const Record& record, uint16_t field) {
  // The texts stay in bindTexts_ until the statement has run, so SQLite need not copy them.
  if (sealer_) {
    bindTexts_.resize(def_.fields.size());
    bindTexts_[field] = sealer_->seal(def_.fields[field].isText() ? std::string(record.rawText(field))
                                                                  : std::to_string(record.number(field)));
    sqlite3_bind_text(st, param, bindTexts_[field].data(), static_cast<int>(bindTexts_[field].size()), SQLITE_STATIC);
    return;
  }
  if (def_.fields[field].isText()) {
    bindTexts_.resize(def_.fields.size());
    std::string& utf8 = bindTexts_[field];
    utf8.clear();
    cp1252::appendUtf8(record.rawText(field), utf8);
    sqlite3_bind_text(st, param, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_int64(st, param, record.number(field));
  }
}

void RowCodec::bindRecord(sqlite3_stmt* st, const Record& record, int firstParam) {
  for (size_t i = 0; i < def_.fields.size(); ++i)
    bindField(st, firstParam + static_cast<int>(i), record, static_cast<uint16_t>(i));
}

void RowCodec::bindKeyValues(sqlite3_stmt* st, const KeyDef& key, const Position& from, int firstParam,
                             bool withRecno) {
  for (size_t i = 0; i < key.components.size() && i < from.values.size(); ++i) {
    const KeyValue& v = from.values[i];
    const int param = firstParam + static_cast<int>(i);
    if (v.isText)
      sqlite3_bind_text(st, param, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_int64(st, param, v.number);
  }
  if (withRecno) sqlite3_bind_int64(st, firstParam + static_cast<int>(key.components.size()), from.recno);
}

}  // namespace fin
