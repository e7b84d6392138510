// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/rules/budget.h"

#include <algorithm>
#include <map>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "data/codecs/decimal.h"
#include "data/rules/account_naming.h"
#include "data/schema/tables.h"

namespace fin::budget {
namespace {

constexpr FieldId kMonthFields[12] = {pre::MES01, pre::MES02, pre::MES03, pre::MES04, pre::MES05, pre::MES06,
                                      pre::MES07, pre::MES08, pre::MES09, pre::MES10, pre::MES11, pre::MES12};

int32_t monthKey(int year, int month) { return year * 256 + month; }

std::string money(int64_t hundredths) { return decimal::toPlainText(hundredths, 2); }

// Letter case and trailing spaces aside, as the keys compare.
bool sameName(std::string_view utf8a, std::string_view utf8b) { return collation::compareUtf8(utf8a, utf8b) == 0; }

TableId categoryTable(Kind kind) { return kind == Kind::Income ? TableId::CateIngr : TableId::CateEgre; }
FieldId categoryName(Kind kind) { return kind == Kind::Income ? cin::DESCRIPCION : ceg::DESCRIPCION; }

}  // namespace

Status categoriesOf(Context& context, Kind kind, std::map<int64_t, std::string>& out) {
  const TableId table = categoryTable(kind);
  TablesInUse open(context, {table});
  Record scratch(table);
  const uint16_t fields[] = {categoryName(kind).index};
  return context.file(table).reader().scanInFileOrder(std::nullopt, 0, fields, scratch,
                                                       [&](const Record& r, int64_t recno) {
                                                         out[recno] = r.text(categoryName(kind));
                                                         return true;
                                                       });
}

namespace {

std::optional<Kind> kindOf(std::string_view text) {
  if (text == "INGRESO") return Kind::Income;
  if (text == "EGRESO") return Kind::Expense;
  return std::nullopt;
}

std::optional<Period> periodOf(std::string_view text) {
  for (Period p : {Period::Monthly, Period::PerMonth, Period::Yearly})
    if (text == periodText(p)) return p;
  return std::nullopt;
}

Status fromRecord(const Record& r, CategoryBudget& b) {
  const std::optional<Kind> kind = kindOf(r.text(pre::TIPO));
  const std::optional<Period> period = periodOf(r.text(pre::PERIODO));
  if (!kind || !period)
    return Status::error(Code::Failed, "El presupuesto de «" + r.text(pre::CATEGORIA) + "» guarda un tipo («" +
                                           r.text(pre::TIPO) + "») o un periodo («" + r.text(pre::PERIODO) +
                                           "») que el programa no conoce");
  b.kind = *kind;
  b.period = *period;
  b.categoryId = r.integer(pre::IDCATEGORIA);
  b.category = r.text(pre::CATEGORIA);
  b.amount = r.decimal(pre::IMPORTE);
  for (int m = 0; m < 12; ++m) b.months[m] = r.decimal(kMonthFields[m]);
  b.carryOver = r.integer(pre::REMANENTE) != 0;
  return validate(b);
}

Status toRecord(int year, const CategoryBudget& b, Record& r) {
  r.clear();
  FIN_RETURN_IF_ERROR(r.setInteger(pre::ANIO, year));
  FIN_RETURN_IF_ERROR(r.setText(pre::TIPO, kindText(b.kind)));
  FIN_RETURN_IF_ERROR(r.setText(pre::CATEGORIA, b.category));
  FIN_RETURN_IF_ERROR(r.setInteger(pre::IDCATEGORIA, b.categoryId));
  FIN_RETURN_IF_ERROR(r.setText(pre::PERIODO, periodText(b.period)));
  FIN_RETURN_IF_ERROR(r.setDecimal(pre::IMPORTE, b.period == Period::PerMonth ? 0 : b.amount));
  for (int m = 0; m < 12; ++m)
    FIN_RETURN_IF_ERROR(r.setDecimal(kMonthFields[m], b.period == Period::PerMonth ? b.months[m] : 0));
  return r.setInteger(pre::REMANENTE, b.carryOver ? 1 : 0);
}

// A Windows-1252 text as the keys compare it: folded, trailing spaces aside.
std::string foldedCp1252(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(collation::foldByte(static_cast<uint8_t>(c)));
  return out;
}

// The same of a UTF-8 text; one outside Windows-1252 (no account's) as it is.
std::string folded(std::string_view utf8) {
  const std::optional<std::string> text = cp1252::fromUtf8(utf8);
  return text ? foldedCp1252(*text) : "\x01" + std::string(utf8);
}

Status refuse(const std::string& why) { return Status::error(Code::Failed, why); }

// What the register says of a kind's categories, month by month, keyed by
// the category as the first row named it.
struct Actuals {
  std::vector<std::string> names;                   // UTF-8
  std::vector<std::map<int32_t, int64_t>> byMonth;  // [name][month] amount
  size_t find(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (sameName(names[i], name)) return i;
    return names.size();
  }
};

Actuals actuals(const std::vector<MonthSums>& rows, Kind kind) {
  Actuals a;
  const size_t amount = kind == Kind::Income ? 0 : 1;  // INGRESO, EGRESO
  for (const MonthSums& row : rows) {
    if (row.sums.size() < 2 || row.sums[amount] == 0) continue;
    size_t i = a.find(row.value);
    if (i == a.names.size()) {
      a.names.push_back(row.value);
      a.byMonth.emplace_back();
    }
    a.byMonth[i][row.month] += row.sums[amount];
  }
  return a;
}

int64_t actualOf(const Actuals& a, size_t i, int32_t month) {
  if (i >= a.names.size()) return 0;
  const auto at = a.byMonth[i].find(month);
  return at == a.byMonth[i].end() ? 0 : at->second;
}

// The budget of `range` with what earlier months of the year carried into it.
int64_t budgetOf(const CategoryBudget& b, const Actuals& a, size_t i, const MonthRange& range) {
  int64_t carry = 0;
  if (b.carryOver)
    for (int m = 1; m < range.first; ++m) carry += b.planOf(m) - actualOf(a, i, monthKey(range.year, m));
  int64_t plan = 0;
  for (int m = range.first; m <= range.last; ++m) plan += b.planOf(m);
  return carry + plan;
}

int64_t actualOfRange(const Actuals& a, size_t i, const MonthRange& range) {
  int64_t sum = 0;
  for (int m = range.first; m <= range.last; ++m) sum += actualOf(a, i, monthKey(range.year, m));
  return sum;
}

void addLines(Kind kind, const std::vector<CategoryBudget>& budgets, const Actuals& a, const MonthRange& range,
              Comparison& out) {
  std::vector<Line> lines;
  std::vector<bool> taken(a.names.size(), false);
  for (const CategoryBudget& b : budgets) {
    if (b.kind != kind) continue;
    const size_t i = a.find(b.category);
    if (i < taken.size()) taken[i] = true;
    lines.push_back({.kind = kind,
                     .category = b.category,
                     .categoryDeleted = b.categoryDeleted,
                     .budget = budgetOf(b, a, i, range),
                     .actual = actualOfRange(a, i, range)});
  }
  for (size_t i = 0; i < a.names.size(); ++i) {
    const int64_t actual = actualOfRange(a, i, range);
    if (taken[i] || actual == 0) continue;
    lines.push_back({.kind = kind, .category = a.names[i], .budget = std::nullopt, .actual = actual});
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& x, const Line& y) { return collation::compareUtf8(x.category, y.category) < 0; });
  Totals& totals = kind == Kind::Income ? out.income : out.expense;
  for (const Line& l : lines) {
    totals.budget += l.budget.value_or(0);
    totals.actual += l.actual;
  }
  out.lines.insert(out.lines.end(), lines.begin(), lines.end());
}

std::string rangeText(const MonthRange& r) {
  if (r.first == 1 && r.last == 12) return "el año " + std::to_string(r.year);
  if (r.first == r.last) return std::string(monthName(r.first)) + " de " + std::to_string(r.year);
  return std::string(monthName(r.first)) + " a " + std::string(monthName(r.last)) + " de " + std::to_string(r.year);
}

}  // namespace

std::string_view kindText(Kind kind) { return kind == Kind::Income ? "INGRESO" : "EGRESO"; }

std::string_view periodText(Period period) {
  switch (period) {
    case Period::Monthly: return "MENSUAL";
    case Period::PerMonth: return "POR MES";
    case Period::Yearly: return "ANUAL";
  }
  return "";
}

std::string_view monthName(int month) {
  static constexpr std::string_view kNames[12] = {"enero",   "febrero",    "marzo",   "abril",
                                                  "mayo",    "junio",      "julio",   "agosto",
                                                  "septiembre", "octubre", "noviembre", "diciembre"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

int64_t CategoryBudget::planOf(int month) const {
  switch (period) {
    case Period::Monthly: return amount;
    case Period::PerMonth: return months[month - 1];
    case Period::Yearly: return amount / 12 + (month <= amount % 12 ? 1 : 0);
  }
  return 0;
}

int64_t CategoryBudget::planOfYear() const {
  int64_t sum = 0;
  for (int m = 1; m <= 12; ++m) sum += planOf(m);
  return sum;
}

Status validate(const CategoryBudget& b) {
  const std::string who = "El presupuesto de «" + b.category + "»";
  if (b.categoryId <= 0 || b.category.empty()) return refuse("Un presupuesto debe nombrar su categoría");
  auto check = [&](int64_t amount, const std::string& of) -> Status {
    if (amount < 0)
      return refuse(who + " no puede ser negativo" + of + ": " + money(amount) +
                    ". Un presupuesto es lo que se planea gastar o recibir");
    if (amount > kMaxAmount)
      return refuse(who + of + " (" + money(amount) + ") excede los 9 dígitos que admite: como mucho " +
                    money(kMaxAmount));
    return Status::ok();
  };
  if (b.period != Period::PerMonth) return check(b.amount, "");
  for (int m = 1; m <= 12; ++m) FIN_RETURN_IF_ERROR(check(b.months[m - 1], " en " + std::string(monthName(m))));
  return Status::ok();
}

Status loadYear(Context& context, int year, std::vector<CategoryBudget>& out) {
  out.clear();
  std::map<int64_t, std::string> names[2];
  FIN_RETURN_IF_ERROR(categoriesOf(context, Kind::Income, names[0]));
  FIN_RETURN_IF_ERROR(categoriesOf(context, Kind::Expense, names[1]));
  TablesInUse open(context, {TableId::Presupuestos});
  Record from(TableId::Presupuestos), scratch(TableId::Presupuestos);
  FIN_RETURN_IF_ERROR(from.setInteger(pre::ANIO, year));
  Status bad;
  FIN_RETURN_IF_ERROR(context.file(TableId::Presupuestos)
                          .reader()
                          .scanFromValues(pre::KEYANIO, Direction::Forward, from, scratch,
                                          [&](const Record& r, int64_t) {
                                            if (r.integer(pre::ANIO) != year) return false;
                                            CategoryBudget b;
                                            bad = fromRecord(r, b);
                                            if (!bad) return false;
                                            const auto& known = names[b.kind == Kind::Income ? 0 : 1];
                                            const auto at = known.find(b.categoryId);
                                            b.categoryDeleted = at == known.end();
                                            if (!b.categoryDeleted) b.category = at->second;
                                            out.push_back(std::move(b));
                                            return true;
                                          }));
  if (!bad) out.clear();
  return bad;
}

Status saveYear(Context& context, int year, const std::vector<CategoryBudget>& budgets) {
  if (year < kFirstYear || year > kLastYear)
    return refuse("El año " + std::to_string(year) + " está fuera de los que admite un presupuesto (" +
                  std::to_string(kFirstYear) + " a " + std::to_string(kLastYear) + ")");
  for (size_t i = 0; i < budgets.size(); ++i) {
    FIN_RETURN_IF_ERROR(validate(budgets[i]));
    for (size_t j = 0; j < i; ++j)
      if (budgets[j].kind == budgets[i].kind && budgets[j].categoryId == budgets[i].categoryId)
        return refuse("La categoría «" + budgets[i].category + "» tiene dos presupuestos en " + std::to_string(year));
  }
  TablesInUse open(context, {TableId::Presupuestos});
  FileAccess& file = context.file(TableId::Presupuestos);
  std::vector<int64_t> before;
  Record from(TableId::Presupuestos), scratch(TableId::Presupuestos);
  FIN_RETURN_IF_ERROR(from.setInteger(pre::ANIO, year));
  FIN_RETURN_IF_ERROR(file.beginBatch());
  Status s = file.reader().scanFromValues(pre::KEYANIO, Direction::Forward, from, scratch,
                                          [&](const Record& r, int64_t recno) {
                                            if (r.integer(pre::ANIO) != year) return false;
                                            before.push_back(recno);
                                            return true;
                                          });
  for (size_t i = 0; s && i < before.size(); ++i) {
    s = file.fetchRecno(before[i]);
    if (s) s = context.relation(TableId::Presupuestos).remove();
  }
  for (size_t i = 0; s && i < budgets.size(); ++i) {
    s = file.prime();
    if (s) s = toRecord(year, budgets[i], file.buffer());
    if (s) s = context.relation(TableId::Presupuestos).insert();
  }
  if (s) s = file.commitBatch();
  if (!s) file.rollbackBatch();
  return s;
}

Status fromActual(Context& context, int year, std::vector<CategoryBudget>& out) {
  out.clear();
  for (Kind kind : {Kind::Income, Kind::Expense}) {
    std::map<int64_t, std::string> names;
    FIN_RETURN_IF_ERROR(categoriesOf(context, kind, names));
    std::vector<MonthSums> rows;
    {
      TablesInUse open(context, {TableId::Operacio});
      FIN_RETURN_IF_ERROR(context.file(TableId::Operacio)
                              .reader()
                              .sumsByMonth(kind == Kind::Income ? ope::CATING : ope::CATEGR, monthKey(year, 1),
                                           monthKey(year, 12), rows));
    }
    const Actuals a = actuals(rows, kind);
    for (const auto& [recno, name] : names) {
      const size_t i = a.find(name);
      if (i == a.names.size()) continue;
      CategoryBudget b{.kind = kind, .categoryId = recno, .category = name, .period = Period::PerMonth};
      for (int m = 1; m <= 12; ++m) {
        const int64_t actual = actualOf(a, i, monthKey(year, m));
        const int64_t units = (actual >= 0 ? actual + 50 : actual - 50) / 100;
        b.months[m - 1] = std::clamp<int64_t>(units * 100, 0, kMaxAmount / 100 * 100);
      }
      out.push_back(std::move(b));
    }
  }
  return Status::ok();
}

std::optional<int64_t> Line::difference() const {
  if (!budget) return std::nullopt;
  return kind == Kind::Expense ? *budget - actual : actual - *budget;
}

std::optional<int64_t> Line::percentUsed() const {
  // A budget a carry made zero or less has no share to speak of.
  if (!budget || *budget <= 0) return std::nullopt;
  const int64_t scaled = actual * 100;
  return scaled >= 0 ? (scaled + *budget / 2) / *budget : -((-scaled + *budget / 2) / *budget);
}

bool Line::offBudget() const {
  if (!budget) return false;
  return kind == Kind::Expense ? actual > *budget : actual < *budget;
}

Comparison compare(const std::vector<CategoryBudget>& budgets, const std::vector<MonthSums>& incomes,
                   const std::vector<MonthSums>& expenses, MonthRange range) {
  Comparison out;
  out.range = range;
  out.hasBudget = !budgets.empty();
  addLines(Kind::Income, budgets, actuals(incomes, Kind::Income), range, out);
  addLines(Kind::Expense, budgets, actuals(expenses, Kind::Expense), range, out);
  const auto inRange = [&](const MonthSums& m) {
    return m.month >= monthKey(range.year, range.first) && m.month <= monthKey(range.year, range.last) &&
           m.count > 0;
  };
  out.registerHasMonths = std::any_of(incomes.begin(), incomes.end(), inRange) ||
                          std::any_of(expenses.begin(), expenses.end(), inRange);
  if (!out.hasBudget && !out.registerHasMonths)
    out.notice = "No hay presupuesto ni operaciones para " + rangeText(range) + ".";
  else if (!out.hasBudget)
    out.notice = "No hay presupuesto para " + rangeText(range) + ": se muestran solo las operaciones.";
  return out;
}

Status compare(Context& context, MonthRange range, Comparison& out) {
  std::vector<CategoryBudget> budgets;
  FIN_RETURN_IF_ERROR(loadYear(context, range.year, budgets));
  TablesInUse open(context, {TableId::Operacio});
  TableReader reader = context.file(TableId::Operacio).reader();
  std::vector<MonthSums> incomes, expenses;
  FIN_RETURN_IF_ERROR(reader.sumsByMonth(ope::CATING, monthKey(range.year, 1), monthKey(range.year, range.last), incomes));
  FIN_RETURN_IF_ERROR(
      reader.sumsByMonth(ope::CATEGR, monthKey(range.year, 1), monthKey(range.year, range.last), expenses));
  out = compare(budgets, incomes, expenses, range);
  return Status::ok();
}

Status balances(Context& context, int32_t first, int32_t last, Balances& out) {
  out = {};
  for (int32_t m = first; m <= last; m = (m & 255) == 12 ? (m >> 8) * 256 + 256 + 1 : m + 1) out.months.push_back(m);
  const std::vector<std::string> numbers = accountNumbers(context);
  TablesInUse open(context, {TableId::Operacio});
  TableReader reader = context.file(TableId::Operacio).reader();
  std::vector<MonthSums> in, outRows;
  FIN_RETURN_IF_ERROR(reader.sumsByMonth(ope::INGRESOCUENTA, 0, last, in));
  FIN_RETURN_IF_ERROR(reader.sumsByMonth(ope::CUENTABANCARIAEGRESOS, 0, last, outRows));
  // Each value's moves by month, under its folded form: an account finds its
  // own in one look-up, whatever the number of accounts.
  std::map<std::string, std::map<int32_t, int64_t>> incomes, expenses;
  for (const MonthSums& row : in) incomes[folded(row.value)][row.month] += row.sums[0];
  for (const MonthSums& row : outRows) expenses[folded(row.value)][row.month] += row.sums[1];
  out.total.assign(out.months.size(), 0);
  for (const std::string& number : numbers) {
    const AccountNaming naming(number, numbers);
    std::map<int32_t, int64_t> moved;
    if (const auto at = incomes.find(foldedCp1252(naming.number())); at != incomes.end()) moved = at->second;
    if (const auto at = expenses.find(foldedCp1252(naming.prefix())); !naming.prefixShared() && at != expenses.end())
      for (const auto& [month, amount] : at->second) moved[month] -= amount;
    // Summed month after month from the register's first.
    std::vector<int64_t> line;
    int64_t running = 0;
    auto next = moved.begin();
    for (int32_t month : out.months) {
      for (; next != moved.end() && next->first <= month; ++next) running += next->second;
      line.push_back(running);
    }
    for (size_t i = 0; i < line.size(); ++i) out.total[i] += line[i];
    out.accounts.push_back(cp1252::toUtf8(number));
    out.balance.push_back(std::move(line));
  }
  return Status::ok();
}

}  // namespace fin::budget
