// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/parties.h"

#include "data/codecs/cp1252.h"
#include "data/schema/tables.h"
#include "invoices/rfc.h"

namespace fin::einvoices {

namespace {

// When a name collides with a party that keeps another RFC, the name is cut to this many
// characters and the RFC is appended after a space.
constexpr size_t kNameBeforeRfc = 16;

// `utf8` as the register keeps it, cut to `width` characters, trailing blanks
// dropped; nullopt when Windows-1252 cannot hold it.
std::optional<std::string> keptName(std::string_view utf8, size_t width) {
  std::optional<std::string> bytes = cp1252::fromUtf8(utf8);
  if (!bytes) return std::nullopt;
  // The cut is taken on the Windows-1252 bytes. Blanks are then trimmed from both ends, so "  ACME
  // " gives "ACME", and a name made only of blanks gives an empty string.
  std::string text = bytes->substr(0, width);
  text.erase(text.find_last_not_of(' ') + 1);
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : cp1252::toUtf8(text.substr(first));
}

}  // namespace

bool isGenericRfc(std::string_view rfc) {
  return rfc == invoices::kRfcGeneralPublic || rfc == invoices::kRfcForeigner;
}

// The generic RFCs are shared by many parties, so the name is added to their key. Every other RFC
// is keyed by the books' code and the RFC alone.
std::string PartyFinder::cacheKey(const Books& books, std::string_view rfc, std::string_view name) {
  std::string key = std::string(books.code) + "|" + std::string(rfc);
  if (isGenericRfc(rfc)) key += "|" + std::string(name);
  return key;
}

Status PartyFinder::partyExists(const Books& books, std::string_view name, bool& exists) {
  Rows found;
  FIN_RETURN_IF_ERROR(recordsWhere(context_, books.partyKey, books.partyName, name, found));
  exists = !found.empty();
  return Status::ok();
}

// Whether a party of this name keeps an RFC other than `rfc`.
Status PartyFinder::otherRfcOf(const Books& books, std::string_view name, std::string_view rfc, bool& taken) {
  taken = false;
  Rows kept;
  FIN_RETURN_IF_ERROR(recordsWhere(context_, rft::KEYNOMBRE, rft::NOMBRE, name, kept));
  for (const auto& [r, recno] : kept)
    if (r.text(rft::PARTE) == books.partyKind && r.text(rft::RFC) != rfc) taken = true;
  return Status::ok();
}

Status PartyFinder::find(const Books& books, std::string_view rfc, std::string_view name, PartyChoice& out) {
  out = {};
  const std::string key = cacheKey(books, rfc, name);
  // A cached choice is returned as it is. made() updates the cache once a party has been added.
  if (auto cached = cache_.find(key); cached != cache_.end()) {
    out = cached->second;
    return Status::ok();
  }
  const bool generic = isGenericRfc(rfc);
  if (!generic) {  // by the RFC kept beside the parties
    Rows kept;
    FIN_RETURN_IF_ERROR(recordsWhere(context_, rft::KEYRFC, rft::RFC, rfc, kept));
    for (const auto& [r, recno] : kept) {
      const std::string keptAs = r.text(rft::NOMBRE);
      if (r.text(rft::PARTE) != books.partyKind || keptAs.empty()) continue;
      // A kept name that cannot be encoded is replaced by a string one character too long, so it
      // is skipped in the same way as a name over kPartyNameChars.
      if (cp1252::fromUtf8(keptAs).value_or(std::string(kPartyNameChars + 1, ' ')).size() > kPartyNameChars)
        continue;
      bool exists = false;
      FIN_RETURN_IF_ERROR(partyExists(books, keptAs, exists));
      if (!exists) continue;
      out = {.name = keptAs, .exists = true, .byRfc = true, .keepsRfc = false, .refusal = {}};
      cache_[key] = out;
      return Status::ok();
    }
  }
  // A blank name falls back to the RFC.
  const std::string_view given = name.find_first_not_of(' ') == std::string_view::npos ? rfc : name;
  std::optional<std::string> cut = keptName(given, kPartyNameChars);
  if (!cut) {
    out.refusal = "el nombre «" + std::string(given) + "» tiene un carácter que el registro no guarda";
    return Status::ok();
  }
  // A name that trims down to nothing falls back to the RFC as well.
  if (cut->empty()) cut = std::string(rfc);
  bool taken = false;
  if (!generic) FIN_RETURN_IF_ERROR(otherRfcOf(books, *cut, rfc, taken));
  // The name clashes with a party that keeps another RFC, so it becomes the first 16 characters, a
  // space and this RFC.
  if (taken) cut = *keptName(*cut, kNameBeforeRfc) + " " + std::string(rfc);
  bool exists = false;
  FIN_RETURN_IF_ERROR(partyExists(books, *cut, exists));
  // Only a specific RFC is kept beside the party. A generic RFC is never stored.
  out = {.name = *cut, .exists = exists, .byRfc = false, .keepsRfc = !generic, .refusal = {}};
  cache_[key] = out;
  return Status::ok();
}

void PartyFinder::made(const Books& books, std::string_view rfc, std::string_view name, const PartyChoice& choice) {
  PartyChoice now = choice;
  // After addParty, later invoices from the same party find it existing with its RFC kept, so
  // neither is inserted again.
  now.exists = true;
  now.keepsRfc = false;
  cache_[cacheKey(books, rfc, name)] = now;
}

Status addParty(Context& context, const Books& books, std::string_view rfc, const PartyChoice& choice) {
  if (!choice.exists) {
    FileAccess& parties = context.file(books.parties);
    Record& r = parties.buffer();
    r.clear();
    r.applyInitialValues();
    FIN_RETURN_IF_ERROR(r.setText(books.partyName, choice.name));
    FIN_RETURN_IF_ERROR(parties.insert());
  }
  // A party found by its RFC, or one with a generic RFC, needs no RfcTerceros row.
  if (!choice.keepsRfc) return Status::ok();
  FileAccess& kept = context.file(TableId::RfcTerceros);
  Record& r = kept.buffer();
  r.clear();
  FIN_RETURN_IF_ERROR(r.setText(rft::PARTE, books.partyKind));
  FIN_RETURN_IF_ERROR(r.setText(rft::NOMBRE, choice.name));
  FIN_RETURN_IF_ERROR(r.setText(rft::RFC, rfc));
  return kept.insert();
}

}  // namespace fin::einvoices
