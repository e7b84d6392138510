// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/company.h"

#include <cctype>

#include "data/schema/tables.h"
#include "invoices/rfc.h"

namespace fin::einvoices {

namespace {

// The first record of Empresa in file order: its number, 0 when there is none.
Status firstRecord(Context& context, Record& out, int64_t& recno) {
  recno = 0;
  return context.file(TableId::Empresa).reader().scanRecords(out, [&](const Record&, int64_t at) {
    recno = at;
    return false;
  });
}

}  // namespace

std::string typedRfc(std::string_view typed) {
  const size_t first = typed.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  std::string out;
  for (size_t i = 0; i < typed.size(); ++i) {
    // "ñ" in UTF-8 (C3 B1) becomes "Ñ" (C3 91); ASCII letters their capitals.
    if (static_cast<unsigned char>(typed[i]) == 0xC3 && i + 1 < typed.size() &&
        static_cast<unsigned char>(typed[i + 1]) == 0xB1) {
      out += "\xC3\x91";
      ++i;
      continue;
    }
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(typed[i])));
  }
  return out;
}

std::string companyRfcProblem(std::string_view rfc) {
  if (rfc.empty()) return "falta el RFC de la empresa";
  const invoices::RfcCheck check = invoices::checkRfc(rfc);
  if (!check.ok()) return check.refusal;
  if (*check.kind == invoices::RfcKind::GeneralPublic || *check.kind == invoices::RfcKind::Foreigner)
    return "el RFC " + std::string(rfc) + " es el genérico de " +
           std::string(invoices::rfcKindName(*check.kind)) + ", no el de una empresa";
  return {};
}

Status readCompany(Context& context, Company& out) {
  out = {};
  TablesInUse open(context, {TableId::Empresa});
  Record record(TableId::Empresa);
  int64_t recno = 0;
  FIN_RETURN_IF_ERROR(firstRecord(context, record, recno));
  if (recno == 0) return Status::ok();
  out.rfc = record.text(emp::RFC);
  out.name = record.text(emp::NOMBRE);
  return Status::ok();
}

Status storeCompany(Context& context, const Company& company) {
  if (std::string problem = companyRfcProblem(company.rfc); !problem.empty())
    return Status::error(Code::Invalid, problem);
  TablesInUse open(context, {TableId::Empresa});
  FileAccess& file = context.file(TableId::Empresa);
  Record values(TableId::Empresa);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(emp::RFC, company.rfc));
  FIN_RETURN_IF_ERROR(values.setText(emp::NOMBRE, company.name));
  FIN_RETURN_IF_ERROR(file.beginBatch());
  Record first(TableId::Empresa);
  int64_t recno = 0;
  Status s = firstRecord(context, first, recno);
  if (s && recno == 0) {
    file.buffer() = values;
    s = file.insert();
  } else if (s) {
    const std::array<uint16_t, 2> fields{emp::RFC.index, emp::NOMBRE.index};
    s = file.writeFields(recno, fields, values);
  }
  if (s) return file.commitBatch();
  file.rollbackBatch();
  return s;
}

}  // namespace fin::einvoices
