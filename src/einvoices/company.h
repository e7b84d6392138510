// SPDX-License-Identifier: GPL-3.0-or-later
// The business whose books these are: its RFC (Registro Federal de
// Contribuyentes) and its name, kept in the first record of Empresa. An
// invoice belongs to the books when the business issued it (a sale) or
// received it (a purchase); any other is refused.
#pragma once

#include <string>
#include <string_view>

#include "data/access/context.h"
#include "data/status.h"

namespace fin::einvoices {

struct Company {
  std::string rfc;   // as the SAT writes it, upper case; empty: not set yet
  std::string name;  // razón social; may be empty
};

// The RFC as typed, without surrounding blanks and in upper case, so that
// "  mie150301k2a " reads as the SAT writes it.
[[nodiscard]] std::string typedRfc(std::string_view typed);

// Why `rfc` (as typedRfc() gives it) cannot be the business's RFC, in
// Spanish; empty when it can. The generic RFCs (público en general,
// extranjero) are no one's books.
[[nodiscard]] std::string companyRfcProblem(std::string_view rfc);

// Reads the business's data; a books without any gives an empty Company.
// A read failure has been told to the user.
[[nodiscard]] Status readCompany(Context& context, Company& out);

// Stores the business's data over the first record (made when there is
// none), in a transaction of its own. Code::Invalid with the reason when
// companyRfcProblem() finds one; nothing is then stored.
[[nodiscard]] Status storeCompany(Context& context, const Company& company);

}  // namespace fin::einvoices
