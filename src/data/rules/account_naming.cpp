// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/rules/account_naming.h"

#include "data/codecs/collation.h"
#include "data/schema/tables.h"

namespace fin {

std::vector<std::string> accountNumbers(Context& context) {
  std::vector<std::string> numbers;
  TablesInUse open(context, {TableId::CuenBanc});
  Record scratch(TableId::CuenBanc);
  const uint16_t fields[] = {cba::NUMERO.index};
  (void)context.file(TableId::CuenBanc)  // a failure was told; the accounts read so far are the answer
      .reader()
      .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t) {
        numbers.emplace_back(r.rawText(cba::NUMERO));
        return true;
      });
  return numbers;
}

std::string accountPrefix(std::string_view number) {
  std::string_view prefix = number.substr(0, fieldDef(ope::CUENTABANCARIAEGRESOS).size);
  while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);
  return std::string(prefix);
}

AccountNaming::AccountNaming(std::string_view number, const std::vector<std::string>& allNumbers)
    : number_(number), prefix_(accountPrefix(number)) {
  for (const std::string& other : allNumbers) {
    if (collation::compareCp1252(other, number_) == 0) continue;  // itself
    if (collation::compareCp1252(accountPrefix(other), prefix_) == 0) prefixShared_ = true;
  }
}

bool AccountNaming::namesIncome(const Record& operation) const {
  return collation::compareCp1252(operation.rawText(ope::INGRESOCUENTA), number_) == 0;
}

bool AccountNaming::namesExpense(const Record& operation) const {
  return !prefixShared_ && collation::compareCp1252(operation.rawText(ope::CUENTABANCARIAEGRESOS), prefix_) == 0;
}

int64_t AccountNaming::moneyIn(const Record& operation) const {
  return namesIncome(operation) ? operation.decimal(ope::INGRESO) : 0;
}

int64_t AccountNaming::moneyOut(const Record& operation) const {
  return namesExpense(operation) ? operation.decimal(ope::EGRESO) : 0;
}

}  // namespace fin
