// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/csv_layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>

namespace fin::statements {
namespace {

// ---- Header names ----

// The name folded: lower case, accents off, punctuation as spaces, a
// currency in parentheses or at the end dropped, spaces single.
std::string folded(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, char>, 14> kAccents = {{
      {"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}, {"ü", 'u'}, {"ñ", 'n'},
      {"Á", 'a'}, {"É", 'e'}, {"Í", 'i'}, {"Ó", 'o'}, {"Ú", 'u'}, {"Ü", 'u'}, {"Ñ", 'n'},
  }};
  std::string out;
  int depth = 0;
  for (size_t pos = 0; pos < name.size();) {
    const char c = name[pos];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) {
      --depth;
      ++pos;
      continue;
    }
    if (depth > 0) {
      ++pos;
      continue;
    }
    auto accent = std::find_if(kAccents.begin(), kAccents.end(),
                               [&](const auto& a) { return name.substr(pos, a.first.size()) == a.first; });
    if (accent != kAccents.end()) {
      out.push_back(accent->second);
      pos += accent->first.size();
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      ++pos;
    } else {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
      ++pos;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  for (std::string_view currency : {" eur", " euros", " usd", " mxn", " ars", " cop", " clp", " pen"}) {
    if (out.size() > currency.size() && out.compare(out.size() - currency.size(), currency.size(), currency) == 0) {
      out.erase(out.size() - currency.size());
      break;
    }
  }
  return out;
}

const std::map<std::string, CsvColumnRole, std::less<>>& headerNames() {
  using R = CsvColumnRole;
  static const std::map<std::string, CsvColumnRole, std::less<>> kNames = [] {
    std::map<std::string, CsvColumnRole, std::less<>> names;
    auto add = [&](R role, std::initializer_list<const char*> list) {
      for (const char* n : list) names.emplace(n, role);
    };
    add(R::Date, {"fecha", "fecha operacion", "fecha de operacion", "f operacion", "f oper", "fecha contable",
                  "fecha movimiento", "fecha del movimiento", "fecha transaccion", "fecha mov", "date",
                  "transaction date", "posting date", "posted date", "booking date"});
    add(R::ValueDate, {"fecha valor", "fecha de valor", "f valor", "value date"});
    add(R::Concept, {"concepto", "concepto comun", "concepto del movimiento", "descripcion", "descripcion del movimiento",
                     "detalle", "detalles", "movimiento", "observaciones", "texto", "description",
                     "transaction description", "details", "memo", "narrative"});
    add(R::Amount, {"importe", "importe movimiento", "cantidad", "monto", "valor", "amount", "transaction amount"});
    add(R::Income, {"abono", "abonos", "haber", "ingreso", "ingresos", "entrada", "entradas", "deposito", "depositos",
                    "credito", "creditos", "credit", "credits", "credit amount", "deposit", "deposits", "money in",
                    "paid in"});
    add(R::Expense, {"cargo", "cargos", "debe", "gasto", "gastos", "salida", "salidas", "retiro", "retiros", "debito",
                     "debitos", "egreso", "egresos", "debit", "debits", "debit amount", "withdrawal", "withdrawals",
                     "money out", "paid out"});
    add(R::Reference, {"referencia", "ref", "reference", "numero", "num", "n documento", "num documento", "documento",
                       "cheque", "numero de cheque", "check", "check number", "cheque number"});
    add(R::Payee, {"beneficiario", "ordenante", "beneficiario ordenante", "ordenante beneficiario", "destinatario",
                   "comercio", "nombre", "contraparte", "payee", "name", "merchant", "counterparty"});
    add(R::Balance, {"saldo", "saldo disponible", "saldo contable", "balance", "running balance", "available balance"});
    return names;
  }();
  return kNames;
}

// ---- Text form ----

constexpr std::string_view kVersion = "csv1";

struct ColumnKey {
  std::string_view key;
  int CsvLayout::*column;
};
constexpr std::array<ColumnKey, 7> kColumnKeys = {{{"date", &CsvLayout::dateColumn},
                                                   {"concept", &CsvLayout::conceptColumn},
                                                   {"amount", &CsvLayout::amountColumn},
                                                   {"income", &CsvLayout::incomeColumn},
                                                   {"expense", &CsvLayout::expenseColumn},
                                                   {"reference", &CsvLayout::referenceColumn},
                                                   {"payee", &CsvLayout::payeeColumn}}};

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
  return "los cargos";
}

}  // namespace

CsvColumnRole roleOfHeader(std::string_view name) {
  const std::string key = folded(name);
  const auto& names = headerNames();
  if (auto it = names.find(key); it != names.end()) return it->second;
  const std::string_view firstWord = std::string_view(key).substr(0, key.find(' '));
  if (auto it = names.find(firstWord); it != names.end() && firstWord.size() < key.size()) return it->second;
  return CsvColumnRole::None;
}

void guessColumnsFromHeader(const std::vector<std::string>& names, CsvLayout& layout) {
  std::map<CsvColumnRole, int> first;
  for (size_t i = 0; i < names.size(); ++i) first.try_emplace(roleOfHeader(names[i]), static_cast<int>(i));
  auto found = [&](CsvColumnRole role) { return first.count(role) ? first[role] : CsvLayout::kNone; };
  auto take = [](int& column, int value) {
    if (value != CsvLayout::kNone) column = value;
  };
  take(layout.dateColumn, found(CsvColumnRole::Date) != CsvLayout::kNone ? found(CsvColumnRole::Date) : found(CsvColumnRole::ValueDate));
  take(layout.conceptColumn, found(CsvColumnRole::Concept));
  take(layout.referenceColumn, found(CsvColumnRole::Reference));
  take(layout.payeeColumn, found(CsvColumnRole::Payee));
  if (found(CsvColumnRole::Amount) != CsvLayout::kNone) {
    layout.amountColumn = found(CsvColumnRole::Amount);
    layout.incomeColumn = layout.expenseColumn = CsvLayout::kNone;
  } else if (found(CsvColumnRole::Income) != CsvLayout::kNone || found(CsvColumnRole::Expense) != CsvLayout::kNone) {
    layout.amountColumn = CsvLayout::kNone;
    layout.incomeColumn = found(CsvColumnRole::Income);
    layout.expenseColumn = found(CsvColumnRole::Expense);
  }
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
  constexpr std::array<int CsvLayout::*, 4> kValues = {&CsvLayout::dateColumn, &CsvLayout::amountColumn, &CsvLayout::incomeColumn,
                                                       &CsvLayout::expenseColumn};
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
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view token = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (token.empty()) continue;
    if (!versionSeen) {
      if (token != kVersion) return std::nullopt;
      versionSeen = true;
      continue;
    }
    const size_t colon = token.find(':');
    if (colon == std::string_view::npos || !values.emplace(token.substr(0, colon), token.substr(colon + 1)).second)
      return std::nullopt;
  }
  if (values.size() != 6 + kColumnKeys.size()) return std::nullopt;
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
  for (const ColumnKey& k : kColumnKeys) {
    auto column = columnOf(values[k.key]);
    if (!column) return std::nullopt;
    layout.*k.column = *column;
  }
  return layout;
}

}  // namespace fin::statements
