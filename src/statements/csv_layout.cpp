// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/csv_layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>

#include "statements/text_encoding.h"

namespace fin::statements {
namespace {

// ---- Header names ----

// The name folded: lower case, accents off, punctuation as spaces, a
// currency in parentheses or at the end dropped, spaces single.
std::string folded(std::string_view name) {
  const std::string latin = foldedLatin(name);
  std::string out;
  int depth = 0;
  for (char c : latin) {
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth > 0) {
      continue;
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != ' ') {
      out.push_back(' ');
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  for (std::string_view currency : {" eur", " euros", " euro", " usd", " gbp", " chf", " mxn", " ars", " cop", " clp",
                                    " pen", " brl"}) {
    if (out.size() > currency.size() && out.compare(out.size() - currency.size(), currency.size(), currency) == 0) {
      out.erase(out.size() - currency.size());
      break;
    }
  }
  return out;
}

using Role = CsvColumnRole;

// The names banks give their columns, folded. Role::None marks a name that
// begins with a role's word and means something else.
const std::map<std::string, Role, std::less<>>& headerNames() {
  static const std::map<std::string, Role, std::less<>> kNames = [] {
    std::map<std::string, Role, std::less<>> names;
    auto add = [&](Role role, std::initializer_list<const char*> list) {
      for (const char* n : list) names.emplace(n, role);
    };
    add(Role::Date,
        {// Spanish
         "fecha", "fecha operacion", "fecha de operacion", "fecha de la operacion", "f operacion", "f oper",
         "fecha oper", "fecha contable", "fecha movimiento", "fecha del movimiento", "fecha de movimiento",
         "fecha mov", "fecha transaccion", "fecha de transaccion", "fecha contabilizacion",
         "fecha de contabilizacion", "f contable",
         // Catalan and Portuguese
         "data", "data operacio", "data de l operacio", "data d operacio", "data moviment", "data comptable",
         "data operacao", "data de operacao", "data movimento", "data do movimento", "data mov", "data lancamento",
         "data de lancamento", "data contabilistica", "data transacao",
         // English
         "date", "transaction date", "posting date", "posted date", "booking date", "trans date",
         // French
         "date operation", "date d operation", "date de l operation", "date de operation", "date comptable",
         "date de comptabilisation",
         // German
         "datum", "buchungstag", "buchungsdatum", "umsatzdatum", "transaktionsdatum", "buchung"});
    add(Role::ValueDate, {"fecha valor", "fecha de valor", "f valor", "data valor", "data de valor", "data valuta",
                          "value date", "date de valeur", "date valeur", "valeur", "valuta", "valutadatum",
                          "wertstellung", "wertstellungsdatum", "wertstellungstag"});
    add(Role::Concept,
        {"concepto", "concepto comun", "concepto del movimiento", "descripcion", "descripcion del movimiento",
         "detalle", "detalles", "movimiento", "observaciones", "texto", "concepte", "descripcio", "detall",
         "moviment", "observacions", "descricao", "descricao do movimento", "descritivo", "movimento", "observacoes",
         "description", "transaction description", "details", "memo", "narrative", "libelle", "libelle operation",
         "libelle de l operation", "detail", "intitule", "verwendungszweck", "buchungstext", "beschreibung",
         "vorgang", "text", "umsatztext"});
    add(Role::Amount, {"importe", "importe movimiento", "importe del movimiento", "cantidad", "monto", "valor",
                       "import", "quantitat", "montante", "quantia", "valor do movimento", "amount",
                       "transaction amount", "montant", "montant de l operation", "betrag", "umsatz"});
    add(Role::Income, {"abono", "abonos", "haber", "ingreso", "ingresos", "entrada", "entradas", "deposito",
                       "depositos", "credito", "creditos", "abonament", "abonaments", "ingres", "ingressos",
                       "credit", "credits", "credit amount", "deposit", "deposits", "money in", "paid in", "recette",
                       "recettes", "haben", "eingang", "eingange", "eingaenge", "gutschrift", "habenbetrag"});
    add(Role::Expense, {"cargo", "cargos", "debe", "gasto", "gastos", "salida", "salidas", "retiro", "retiros",
                        "debito", "debitos", "egreso", "egresos", "carrec", "carrecs", "sortida", "sortides",
                        "despesa", "despeses", "despesas", "saida", "saidas", "debit", "debits", "debit amount",
                        "withdrawal", "withdrawals", "money out", "paid out", "depense", "depenses", "soll",
                        "ausgang", "ausgange", "ausgaenge", "lastschrift", "sollbetrag"});
    add(Role::Reference,
        {"referencia", "ref", "reference", "numero", "num", "n documento", "num documento", "documento", "cheque",
         "numero de cheque", "n cheque", "num cheque", "check", "check number", "cheque number", "referenz",
         "kundenreferenz", "numero de reference", "documento n"});
    add(Role::Payee,
        {"beneficiario", "ordenante", "beneficiario ordenante", "ordenante beneficiario", "destinatario", "comercio",
         "nombre", "contraparte", "beneficiari", "ordenant", "beneficiari ordenant", "nom", "payee", "name",
         "merchant", "counterparty", "beneficiaire", "tiers", "contrepartie", "empfanger", "empfaenger",
         "zahlungsempfanger", "zahlungsempfaenger", "auftraggeber", "auftraggeber empfanger",
         "auftraggeber empfaenger", "empfanger auftraggeber", "empfaenger auftraggeber", "begunstigter",
         "beguenstigter", "begunstigter zahlungspflichtiger", "beguenstigter zahlungspflichtiger",
         "zahlungspflichtiger", "favorecido"});
    add(Role::Balance, {"saldo", "saldo disponible", "saldo contable", "saldo final", "saldo actual",
                        "saldo contabilistico", "saldo disponivel", "saldo apos movimento", "balance",
                        "running balance", "available balance", "solde", "kontostand", "saldo nach buchung"});
    add(Role::Sign, {"soll haben", "s h", "d h", "debe haber", "cargo abono", "debit credit", "credit debit",
                     "dr cr", "cr dr", "soll haben kennzeichen", "d c", "signo"});
    add(Role::None, {"importe comision", "importe comisiones", "saldo anterior", "saldo inicial", "numero de cuenta",
                     "num cuenta", "numero cuenta", "fecha de nacimiento", "fecha nacimiento", "data naixement",
                     "valor anterior"});
    return names;
  }();
  return kNames;
}

// The role a name says and whether its whole name says it (or only its first word).
struct NamedRole {
  Role role = Role::None;
  bool whole = false;
};

NamedRole namedRoleOf(std::string_view name) {
  const std::string key = folded(name);
  const auto& names = headerNames();
  if (auto it = names.find(key); it != names.end()) return {it->second, true};
  const std::string_view firstWord = std::string_view(key).substr(0, key.find(' '));
  if (auto it = names.find(firstWord); it != names.end() && firstWord.size() < key.size()) return {it->second, false};
  return {};
}

// ---- Text form ----

constexpr std::string_view kVersion = "csv2";
constexpr std::string_view kFirstVersion = "csv1";  // before the value date, balance and sign

struct ColumnKey {
  std::string_view key;
  int CsvLayout::*column;
};
constexpr std::array<ColumnKey, 10> kColumnKeys = {{{"date", &CsvLayout::dateColumn},
                                                    {"concept", &CsvLayout::conceptColumn},
                                                    {"amount", &CsvLayout::amountColumn},
                                                    {"income", &CsvLayout::incomeColumn},
                                                    {"expense", &CsvLayout::expenseColumn},
                                                    {"reference", &CsvLayout::referenceColumn},
                                                    {"payee", &CsvLayout::payeeColumn},
                                                    {"valuedate", &CsvLayout::valueDateColumn},
                                                    {"balance", &CsvLayout::balanceColumn},
                                                    {"sign", &CsvLayout::signColumn}}};
constexpr size_t kFirstVersionColumns = 7;  // the keys a "csv1" line has

struct Word {
  std::string_view word;
  int value;
};
constexpr std::array<Word, 3> kSeparators = {{{"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}}};
constexpr std::array<Word, 3> kOrders = {{{"dmy", static_cast<int>(DateOrder::DayMonthYear)},
                                          {"mdy", static_cast<int>(DateOrder::MonthDayYear)},
                                          {"ymd", static_cast<int>(DateOrder::YearMonthDay)}}};
constexpr std::array<Word, 2> kMarks = {{{"comma", static_cast<int>(DecimalMark::Comma)},
                                         {"point", static_cast<int>(DecimalMark::Point)}}};
constexpr std::array<Word, 2> kYesNo = {{{"no", 0}, {"yes", 1}}};

template <size_t N>
std::string_view wordOf(const std::array<Word, N>& words, int value) {
  for (const Word& w : words) {
    if (w.value == value) return w.word;
  }
  return "?";
}

template <size_t N>
std::optional<int> valueOf(const std::array<Word, N>& words, std::string_view word) {
  for (const Word& w : words) {
    if (w.word == word) return w.value;
  }
  return std::nullopt;
}

std::optional<int> numberOf(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 9999) return std::nullopt;
  return value;
}

std::string columnText(int column) { return column == CsvLayout::kNone ? "-" : std::to_string(column + 1); }

std::optional<int> columnOf(std::string_view text) {
  if (text == "-") return CsvLayout::kNone;
  auto n = numberOf(text);
  if (!n || *n < 1) return std::nullopt;
  return *n - 1;
}

const char* roleName(int CsvLayout::*column) {
  if (column == &CsvLayout::dateColumn) return "la fecha";
  if (column == &CsvLayout::amountColumn) return "el importe";
  if (column == &CsvLayout::incomeColumn) return "los abonos";
  if (column == &CsvLayout::expenseColumn) return "los cargos";
  if (column == &CsvLayout::balanceColumn) return "el saldo";
  return "el signo";
}

}  // namespace

CsvColumnRole roleOfHeader(std::string_view name) { return namedRoleOf(name).role; }

void columnsFromHeader(const std::vector<std::string>& names, CsvLayout& layout) {
  // For each role, the first column whose whole name says it, else the first whose first word does.
  std::map<Role, int> whole, byWord;
  for (size_t i = 0; i < names.size(); ++i) {
    const NamedRole named = namedRoleOf(names[i]);
    if (named.role != Role::None) (named.whole ? whole : byWord).try_emplace(named.role, static_cast<int>(i));
  }
  auto column = [&](Role role) {
    if (auto it = whole.find(role); it != whole.end()) return it->second;
    if (auto it = byWord.find(role); it != byWord.end()) return it->second;
    return CsvLayout::kNone;
  };
  layout.dateColumn = column(Role::Date);
  layout.valueDateColumn = column(Role::ValueDate);
  if (layout.dateColumn == CsvLayout::kNone) std::swap(layout.dateColumn, layout.valueDateColumn);
  layout.conceptColumn = column(Role::Concept);
  layout.referenceColumn = column(Role::Reference);
  layout.payeeColumn = column(Role::Payee);
  layout.balanceColumn = column(Role::Balance);
  layout.amountColumn = column(Role::Amount);
  layout.incomeColumn = layout.expenseColumn = layout.signColumn = CsvLayout::kNone;
  if (layout.amountColumn != CsvLayout::kNone) {
    layout.signColumn = column(Role::Sign);
  } else {
    layout.incomeColumn = column(Role::Income);
    layout.expenseColumn = column(Role::Expense);
  }
}

std::optional<CsvDirection> directionOf(std::string_view cell) {
  std::string key = folded(cell);
  if (key.empty()) {  // "-" and "+" fold to nothing
    const std::string_view mark = trimmed(cell);
    if (mark == "-") return CsvDirection::Out;
    if (mark == "+") return CsvDirection::In;
    return std::nullopt;
  }
  static constexpr std::string_view kOut[] = {"s", "soll", "d", "debe", "cargo", "debit", "debito", "dr", "db", "deb"};
  static constexpr std::string_view kIn[] = {"h", "haben", "haber", "abono", "credit", "credito", "cr", "cred"};
  if (std::find(std::begin(kOut), std::end(kOut), key) != std::end(kOut)) return CsvDirection::Out;
  if (std::find(std::begin(kIn), std::end(kIn), key) != std::end(kIn)) return CsvDirection::In;
  return std::nullopt;
}

std::string CsvLayout::problem() const {
  if (separator != ',' && separator != ';' && separator != '\t')
    return "El separador de columnas debe ser la coma, el punto y coma o el tabulador.";
  if (columns < 1) return "El archivo no tiene columnas.";
  for (const ColumnKey& k : kColumnKeys) {
    const int column = this->*k.column;
    if (column != kNone && (column < 0 || column >= columns))
      return "La columna " + std::to_string(column + 1) + " no existe: el archivo tiene " + std::to_string(columns) + ".";
  }
  if (dateColumn == kNone) return "Falta la columna de la fecha.";
  if (amountColumn == kNone && incomeColumn == kNone && expenseColumn == kNone)
    return "Falta la columna del importe (o las de abonos y cargos).";
  if (amountColumn != kNone && (incomeColumn != kNone || expenseColumn != kNone))
    return "Elija un importe con signo o columnas de abonos y cargos, no ambas cosas.";
  if (signColumn != kNone && amountColumn == kNone)
    return "La columna que dice si es cargo o abono acompaña a una columna de importe: elíjala.";
  constexpr std::array<int CsvLayout::*, 6> kValues = {&CsvLayout::dateColumn,    &CsvLayout::amountColumn,
                                                       &CsvLayout::incomeColumn,  &CsvLayout::expenseColumn,
                                                       &CsvLayout::balanceColumn, &CsvLayout::signColumn};
  for (size_t i = 0; i < kValues.size(); ++i) {
    for (size_t j = i + 1; j < kValues.size(); ++j) {
      if (this->*kValues[i] != kNone && this->*kValues[i] == this->*kValues[j])
        return "La columna " + std::to_string(this->*kValues[i] + 1) + " no puede ser a la vez " + roleName(kValues[i]) +
               " y " + roleName(kValues[j]) + ".";
    }
  }
  if (skip < 0) return "El número de filas antes de los datos no puede ser negativo.";
  return {};
}

std::string CsvLayout::toText() const {
  std::string text(kVersion);
  text += " sep:" + std::string(wordOf(kSeparators, separator));
  text += " skip:" + std::to_string(skip);
  text += " header:" + std::string(wordOf(kYesNo, header ? 1 : 0));
  text += " columns:" + std::to_string(columns);
  for (const ColumnKey& k : kColumnKeys) text += " " + std::string(k.key) + ":" + columnText(this->*k.column);
  text += " order:" + std::string(wordOf(kOrders, static_cast<int>(dateOrder)));
  text += " decimals:" + std::string(wordOf(kMarks, static_cast<int>(decimals)));
  return text;
}

std::optional<CsvLayout> CsvLayout::fromText(std::string_view text) {
  std::map<std::string_view, std::string_view, std::less<>> values;
  bool versionSeen = false;
  bool firstVersion = false;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view token = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (token.empty()) continue;
    if (!versionSeen) {
      if (token != kVersion && token != kFirstVersion) return std::nullopt;
      firstVersion = token == kFirstVersion;
      versionSeen = true;
      continue;
    }
    const size_t colon = token.find(':');
    if (colon == std::string_view::npos || !values.emplace(token.substr(0, colon), token.substr(colon + 1)).second)
      return std::nullopt;
  }
  const size_t columnKeys = firstVersion ? kFirstVersionColumns : kColumnKeys.size();
  if (values.size() != 6 + columnKeys) return std::nullopt;
  CsvLayout layout;
  auto separator = valueOf(kSeparators, values["sep"]);
  auto header = valueOf(kYesNo, values["header"]);
  auto order = valueOf(kOrders, values["order"]);
  auto mark = valueOf(kMarks, values["decimals"]);
  auto skip = numberOf(values["skip"]);
  auto columns = numberOf(values["columns"]);
  if (!separator || !header || !order || !mark || !skip || !columns) return std::nullopt;
  layout.separator = static_cast<char>(*separator);
  layout.header = *header == 1;
  layout.dateOrder = static_cast<DateOrder>(*order);
  layout.decimals = static_cast<DecimalMark>(*mark);
  layout.skip = *skip;
  layout.columns = *columns;
  for (size_t i = 0; i < columnKeys; ++i) {
    const auto value = values.find(kColumnKeys[i].key);
    auto column = value == values.end() ? std::nullopt : columnOf(value->second);
    if (!column) return std::nullopt;
    layout.*kColumnKeys[i].column = *column;
  }
  return layout;
}

}  // namespace fin::statements
