// SPDX-License-Identifier: GPL-3.0-or-later
// The debtor or creditor an invoice goes to. Looked up by the RFC kept
// beside the parties (RfcTerceros), else by the invoice's name, else made
// from that name (and the RFC kept beside it).
//
// A document names its party by the first 30 characters of the name (what
// CXC:DEUDOR and CXP:ACREEDOR hold), so a new party is named by the
// invoice's name cut to 30 characters, and only parties whose names fit
// them are found: a longer name could never be matched by the documents. A
// name already taken by a party of another RFC gets the RFC after its first
// 16 characters ("COMERCIALIZADOR CDN0101011A2"). The generic RFCs (público
// en general, extranjero) are shared by many: such a party is looked up by
// name alone and its RFC is not kept.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "data/access/context.h"
#include "data/status.h"
#include "einvoices/invoice_log.h"

namespace fin::einvoices {

inline constexpr size_t kPartyNameChars = 30;

struct PartyChoice {
  std::string name;            // UTF-8, as the documents name the party
  bool exists = false;         // in the books already (or made earlier in this batch)
  bool byRfc = false;          // found by its RFC
  bool keepsRfc = false;       // its RFC is to be kept beside it (a new party, or one found by name)
  std::string refusal;         // the invoice's name cannot be kept; the rest is then empty
};

// Whether `rfc` is one of the SAT's generic RFCs.
[[nodiscard]] bool isGenericRfc(std::string_view rfc);

class PartyFinder {
 public:
  explicit PartyFinder(Context& context) : context_(context) {}

  // The party of `books` for an invoice's `rfc` and `name` (its Nombre; the
  // RFC stands in when it has none). REQUIRES: the party table, its
  // documents' table and RfcTerceros are open.
  [[nodiscard]] Status find(const Books& books, std::string_view rfc, std::string_view name, PartyChoice& out);

  // From now on the party chosen is in the books with its RFC (it was made,
  // or will be, by this batch), so a later invoice of it finds it.
  void made(const Books& books, std::string_view rfc, std::string_view name, const PartyChoice& choice);

 private:
  static std::string cacheKey(const Books& books, std::string_view rfc, std::string_view name);
  Status partyExists(const Books& books, std::string_view name, bool& exists);
  Status otherRfcOf(const Books& books, std::string_view name, std::string_view rfc, bool& taken);

  Context& context_;
  std::unordered_map<std::string, PartyChoice> cache_;
};

// Adds the party and, when `choice.keepsRfc`, its RFC row, inside the
// caller's batches of the party table and RfcTerceros.
[[nodiscard]] Status addParty(Context& context, const Books& books, std::string_view rfc, const PartyChoice& choice);

}  // namespace fin::einvoices
