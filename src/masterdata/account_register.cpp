// SPDX-License-Identifier: GPL-3.0-or-later
#include "masterdata/account_register.h"

#include <memory>

#include "data/rules/account_naming.h"
#include "data/codecs/cp1252.h"
#include "data/schema/tables.h"

namespace fin::masterdata {

using namespace fin::ui;

namespace {

// The account's operations are found through the keys of the two fields
// that name it, never by walking the whole register.
std::vector<ScopeSeek> seeksOf(const AccountNaming& naming) {
  std::vector<ScopeSeek> seeks{{ope::KEYINGRESOCUENTA, cp1252::toUtf8(naming.number())}};
  if (!naming.prefixShared()) seeks.push_back({ope::KEYCUENTAEGRESOS, cp1252::toUtf8(naming.prefix())});
  return seeks;
}

}  // namespace

ListDecl accountRegisterList(const std::string& number, const std::vector<std::string>& allNumbers) {
  auto naming = std::make_shared<const AccountNaming>(number, allNumbers);
  const std::vector<uint16_t> reads{ope::INGRESOCUENTA.index, ope::CUENTABANCARIAEGRESOS.index, ope::INGRESO.index,
                                    ope::EGRESO.index};
  const SumTerm in{{}, [naming](const Record& r) { return naming->moneyIn(r); }, reads, "loc:entrada"};
  const SumTerm out{{}, [naming](const Record& r) { return naming->moneyOut(r); }, reads, "loc:salida"};
  const SumTerm movement{
      {}, [naming](const Record& r) { return naming->moneyIn(r) - naming->moneyOut(r); }, reads, "loc:saldo"};
  const ValueSource entrada = ValueSource::computedBy(in);
  const ValueSource salida = ValueSource::computedBy(out);
  const QString shown = QString::fromStdString(cp1252::toUtf8(number)).trimmed();
  return {
      .procedure = "BrowseMovimientosCuenta",
      .title = "Movimientos de la cuenta " + shown,
      .tables = {TableId::Operacio},
      .browse = {.tip = "Movimientos de la cuenta " + shown,
                 .table = TableId::Operacio,
                 .tabs = {{"Por fecha", ope::KEYFECHA}},
                 .showTabs = false,
                 .format = "46R(1)|M*~Fecha~@d6@36L(2)|M*~Forma~@s8@173L(2)|M*~Concepto~@s40@"
                           "62R(1)|M*~Entrada~@n-14.2b@62R(1)|M*~Salida~@n-14.2b@66R(1)|M*~Saldo~@n-14.2@",
                 .columns = {ValueSource::of(ope::FECHA), ValueSource::of(ope::FORMA), ValueSource::of(ope::CONCEPTO),
                             entrada, salida, ValueSource::runningSum("loc:saldo")},
                 .searchColumns = "Fecha|@d6|OPE:Fecha|Forma|@s8|OPE:Forma|Concepto|@s40|OPE:Concepto|"
                                  "Entrada|@n-14.2|loc:entrada|Salida|@n-14.2|loc:salida|",
                 .named = {{"loc:entrada", entrada}, {"loc:salida", salida}},
                 .totals = {{"?LOC:ENTRADAS", "", "Suma de entradas", in},
                            {"?LOC:SALIDAS", "", "Suma de salidas", out},
                            {"?LOC:SALDO", "", "Saldo de la cuenta", movement}},
                 .buttons = {},
                 .visibleRows = 18,
                 .scope = [naming](const Record& r) { return naming->namesIncome(r) || naming->namesExpense(r); },
                 .scopeReads = {ope::INGRESOCUENTA.index, ope::CUENTABANCARIAEGRESOS.index},
                 .scopeSeeks = seeksOf(*naming),
                 .running = movement,
                 // The halves of transfers and the opening balance, which the balance counts, drawn apart.
                 .rowColour = [](const Record& r) -> std::optional<QColor> {
                   const std::string forma = r.text(ope::FORMA);
                   if (forma == ope::kTransferForm || forma == ope::kOpeningForm) return QColor(0, 0, 160);
                   return std::nullopt;
                 }},
      .hint = {QStringLiteral("?STRING1"),
               naming->prefixShared() ? QString::fromUtf8("Control-F: Buscar. Sin egresos: otra cuenta empieza con "
                                                          "los mismos 10 caracteres")
                                      : QStringLiteral("Control-F: Buscar")},
  };
}

Response BrowseMovimientosCuenta(Context& context, const std::string& number) {
  const std::optional<std::string> stored = cp1252::fromUtf8(number);
  if (!stored) return Response::Cancelled;  // a number the register could not hold names no account
  return ListWindow(context, accountRegisterList(*stored, accountNumbers(context))).run(Request::None);
}

}  // namespace fin::masterdata
