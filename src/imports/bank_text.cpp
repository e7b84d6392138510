// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/bank_text.h"

#include <array>
#include <optional>
#include <vector>

#include "data/codecs/cp1252.h"
#include "data/rules/criterion.h"
#include "data/schema/tables.h"
#include "data/store/text_probe.h"

namespace fin::imports {
namespace {

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The record numbers of the texts whose operation number is above `highest`.
Status textsBeyond(Context& context, int64_t highest, std::vector<int64_t>& recnos) {
  Record from(TableId::TextosBanco);
  from.clear();
  FIN_RETURN_IF_ERROR(from.setInteger(txb::OPERACION, highest + 1));
  Record scratch(TableId::TextosBanco);
  const std::array<uint16_t, 1> fields{txb::OPERACION.index};
  return context.file(TableId::TextosBanco)
      .reader()
      .scanFromValues(txb::KEYOPERACION, Direction::Forward, from, scratch,
                      [&](const Record& r, int64_t recno) {
                        if (r.integer(txb::OPERACION) > highest) recnos.push_back(recno);
                        return true;
                      },
                      fields);
}

// The record numbers of operation `id`'s texts.
Status textsOf(Context& context, int64_t id, std::vector<int64_t>& recnos, std::string* text = nullptr) {
  Record from(TableId::TextosBanco);
  from.clear();
  FIN_RETURN_IF_ERROR(from.setInteger(txb::OPERACION, id));
  Record scratch(TableId::TextosBanco);
  return context.file(TableId::TextosBanco)
      .reader()
      .scanFromValues(txb::KEYOPERACION, Direction::Forward, from, scratch, [&](const Record& r, int64_t recno) {
        if (r.integer(txb::OPERACION) != id) return false;
        recnos.push_back(recno);
        if (text) *text = r.text(txb::TEXTO);  // the newest, should an old one have been left
        return true;
      });
}

Status removeRecords(Context& context, const std::vector<int64_t>& recnos) {
  FileAccess& texts = context.file(TableId::TextosBanco);
  for (int64_t recno : recnos) {
    FIN_RETURN_IF_ERROR(texts.fetchRecno(recno));
    FIN_RETURN_IF_ERROR(context.relation(TableId::TextosBanco).remove());
  }
  return Status::ok();
}

}  // namespace

std::string bankTextOf(const statements::Transaction& t) {
  const std::string_view memo = trimmed(t.conceptText);
  const std::string_view payee = trimmed(t.payee);
  if (memo.empty()) return std::string(payee);
  if (payee.empty() || memo.find(payee) != std::string_view::npos) return std::string(memo);
  return std::string(payee) + " — " + std::string(memo);
}

Status bankTextOfOperation(Context& context, int64_t id, std::string& utf8) {
  utf8.clear();
  if (id == 0) return Status::ok();
  TablesInUse open(context, {TableId::TextosBanco});
  std::vector<int64_t> recnos;
  return textsOf(context, id, recnos, &utf8);
}

Status keepBankText(Context& context, int64_t id, int64_t importId, std::string_view utf8) {
  FileAccess& texts = context.file(TableId::TextosBanco);
  Record& r = texts.buffer();
  r.clear();
  FIN_RETURN_IF_ERROR(r.setInteger(txb::OPERACION, id));
  FIN_RETURN_IF_ERROR(r.setInteger(txb::IMPORTACION, importId));
  std::string text = cp1252::fromUtf8Marked(utf8, kBankTextWidth);
  text.erase(text.find_last_not_of(' ') + 1);
  FIN_RETURN_IF_ERROR(r.setRawText(txb::TEXTO, text));
  return texts.insert();
}

Status forgetBankTextsBeyond(Context& context, int64_t highest) {
  std::vector<int64_t> recnos;
  FIN_RETURN_IF_ERROR(textsBeyond(context, highest, recnos));
  return removeRecords(context, recnos);
}

Status forgetBankTexts(Context& context, std::span<const int64_t> ids) {
  if (ids.empty()) return Status::ok();
  TablesInUse open(context, {TableId::TextosBanco});
  std::vector<int64_t> recnos;
  for (int64_t id : ids) FIN_RETURN_IF_ERROR(textsOf(context, id, recnos));
  if (recnos.empty()) return Status::ok();
  FileAccess& texts = context.file(TableId::TextosBanco);
  FIN_RETURN_IF_ERROR(texts.beginBatch());
  Status s = removeRecords(context, recnos);
  if (s) return texts.commitBatch();
  texts.rollbackBatch();
  return s;
}

Status operationsWhoseBankTextMatches(Context& context, std::string_view pattern, std::unordered_set<int64_t>& ids) {
  TablesInUse open(context, {TableId::TextosBanco});
  const std::optional<TextProbe> probe = textProbeFor(txb::TEXTO.index, pattern);
  Record scratch(TableId::TextosBanco);
  const std::array<uint16_t, 2> fields{txb::OPERACION.index, txb::TEXTO.index};
  return context.file(TableId::TextosBanco)
      .reader()
      .scan(txb::KEYOPERACION, Direction::Forward, nullptr, false, scratch,
            [&](const Record& r, int64_t) {
              if (wildcardMatch(r.rawText(txb::TEXTO), pattern)) ids.insert(r.integer(txb::OPERACION));
              return true;
            },
            fields, probe ? &*probe : nullptr);
}

}  // namespace fin::imports
