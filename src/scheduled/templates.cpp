// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduled/templates.h"

#include <array>
#include <cstdio>
#include <map>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "data/rules/account_naming.h"
#include "data/schema/tables.h"

namespace fin::scheduled {
namespace {

// Wraps a reason as a Code::Invalid status, the kind templateOf returns for a row value this
// program does not know.
Status refused(std::string why) { return Status::error(Code::Invalid, std::move(why)); }

// Matches exactly, so lowercase, padded or empty text gives nullopt and templateOf refuses the
// row.
std::optional<Kind> kindOf(std::string_view text) {
  if (text == text::kOperation) return Kind::Operation;
  if (text == text::kTransfer) return Kind::Transfer;
  if (text == text::kReceivable) return Kind::Receivable;
  if (text == text::kPayable) return Kind::Payable;
  return std::nullopt;
}

// Whether `name` (UTF-8) is one of `names` (Windows-1252), as the keys compare.
bool named(const std::string& name, const std::vector<std::string>& names) {
  // The stored names are Windows-1252, so the UTF-8 name is converted before comparing; a name
  // that does not convert cannot be in the table and counts as absent.
  const std::optional<std::string> stored = cp1252::fromUtf8(name);
  if (!stored) return false;
  for (const std::string& n : names)
    if (collation::compareCp1252(n, *stored) == 0) return true;
  return false;
}

// Appends, in file order, the raw stored text of one field of every row, loading only that field;
// `out` is not cleared here, so the caller resets it.
Status readNames(Context& context, TableId table, FieldId field, std::vector<std::string>& out) {
  TablesInUse open(context, {table});
  Record scratch(table);
  const std::array<uint16_t, 1> fields{field.index};
  return context.file(table).reader().scanInFileOrder(std::nullopt, 0, fields, scratch,
                                                      [&](const Record& r, int64_t) {
                                                        out.emplace_back(r.rawText(field));
                                                        return true;
                                                      });
}

// Any country other than Spain gives "MX".
std::string_view countryCode(schedule::Country country) {
  return country == schedule::Country::Spain ? "ES" : "MX";
}

}  // namespace

// `t` is reset first; on a refusal it keeps only the fields read before the offending value.
Status templateOf(const Record& row, int64_t recno, Template& t) {
  t = Template{};
  t.recno = recno;
  t.id = row.integer(prg::ID);
  t.description = row.text(prg::DESCRIPCION);
  const std::optional<Kind> kind = kindOf(row.text(prg::CLASE));
  if (!kind) return refused("La clase «" + row.text(prg::CLASE) + "» no es una de las que el programa registra.");
  t.kind = *kind;
  // Any TIPO other than exactly "INGRESO" is taken as an expense.
  t.income = row.text(prg::TIPO) == "INGRESO";
  t.forma = row.text(prg::FORMA);
  t.amount = row.decimal(prg::IMPORTE);
  t.estimated = row.integer(prg::ESTIMADO) != 0;
  t.category = row.text(prg::CATEGORIA);
  t.account = row.text(prg::CUENTA);
  t.toAccount = row.text(prg::CUENTADESTINO);
  t.document = row.text(prg::DOCUMENTO);
  t.party = row.text(prg::PERSONA);
  t.termDays = static_cast<int>(row.integer(prg::PLAZO));
  t.rule = row.text(prg::REGLA);
  t.start = row.date(prg::INICIO);
  const std::string shift = row.text(prg::DESPLAZAR);
  // An empty DESPLAZAR leaves Shift::None, and any other unknown text is refused.
  if (shift == text::kBefore) t.shift = schedule::Shift::Before;
  else if (shift == text::kAfter) t.shift = schedule::Shift::After;
  else if (!shift.empty()) return refused("El desplazamiento «" + shift + "» no es «ANTES» ni «DESPUES».");
  // Unlike DESPLAZAR, MODO has no empty default, so an empty MODO is refused.
  const std::string mode = row.text(prg::MODO);
  if (mode != text::kAutomatic && mode != text::kAsk)
    return refused("El modo «" + mode + "» no es «AUTOMATICO» ni «PREGUNTAR».");
  t.asks = mode == text::kAsk;
  t.noticeDays = static_cast<int>(row.integer(prg::AVISO));
  // The range is 0 to kMaxNoticeDays (366); 400 or -1 is refused.
  if (t.noticeDays < 0 || t.noticeDays > kMaxNoticeDays)
    return refused("Los días de aviso deben estar entre 0 y " + std::to_string(kMaxNoticeDays) + ".");
  t.last = row.date(prg::ULTIMA);
  t.next = row.date(prg::PROXIMA);
  t.dueFrom = row.date(prg::VENCE);
  t.lastPosted = row.integer(prg::PUBLICADA);
  t.state = row.text(prg::ESTADO);
  t.pending = row.date(prg::PENDIENTE);
  t.pendingOperation = row.integer(prg::OPERACION);
  t.pendingPrint = row.text(prg::HUELLA);
  return Status::ok();
}

schedule::RecurrenceReading recurrenceOf(const Template& t) {
  // A null start is refused before the rule is read, since expansion needs an anchor date.
  if (t.start.isNull()) return {.refusal = "Falta la fecha inicial"};
  return schedule::Recurrence::read(t.rule, t.start);
}

Status readCatalogues(Context& context, Catalogues& out) {
  // Reset because readNames appends; after a failed read, `out` holds only the catalogues read so
  // far.
  out = Catalogues{};
  FIN_RETURN_IF_ERROR(readNames(context, TableId::CuenBanc, cba::NUMERO, out.accounts));
  FIN_RETURN_IF_ERROR(readNames(context, TableId::CateIngr, cin::DESCRIPCION, out.incomeCategories));
  FIN_RETURN_IF_ERROR(readNames(context, TableId::CateEgre, ceg::DESCRIPCION, out.expenseCategories));
  FIN_RETURN_IF_ERROR(readNames(context, TableId::Deudores, deu::NOMBRE, out.debtors));
  return readNames(context, TableId::Acree, acr::NOMBRE, out.creditors);
}

std::string problemOf(const Template& t, const Catalogues& c) {
  // An estimated template may keep 0, because its real amount is asked when it is posted.
  if (t.amount <= 0 && !t.estimated) return "El importe debe ser mayor que cero.";
  auto missingAccount = [&](const std::string& account, const char* which) -> std::string {
    // `which` is spliced into the message: " de origen" gives "Falta la cuenta de origen.".
    if (account.empty()) return std::string("Falta la cuenta") + which + ".";
    if (!named(account, c.accounts)) return "La cuenta " + account + " ya no existe.";
    return {};
  };
  switch (t.kind) {
    case Kind::Operation: {
      if (std::string why = missingAccount(t.account, ""); !why.empty()) return why;
      // Checked only for expenses. Dereferencing the conversion cannot fail here, because
      // missingAccount already found the account through named, which returns false when the
      // conversion fails.
      if (!t.income && AccountNaming(*cp1252::fromUtf8(t.account), c.accounts).prefixShared())
        return "Otra cuenta empieza con los mismos 10 caracteres que la cuenta " + t.account +
               ": el egreso no la distinguiría.";
      const auto& categories = t.income ? c.incomeCategories : c.expenseCategories;
      if (!t.category.empty() && !named(t.category, categories))
        return "La categoría «" + t.category + "» ya no existe.";
      return {};
    }
    case Kind::Transfer: {
      if (std::string why = missingAccount(t.account, " de origen"); !why.empty()) return why;
      if (std::string why = missingAccount(t.toAccount, " de destino"); !why.empty()) return why;
      // Compares as the keys do, so "1234" and "1234 " count as the same account.
      if (collation::compareUtf8(t.account, t.toAccount) == 0) return "El traspaso es a la misma cuenta.";
      if (AccountNaming(*cp1252::fromUtf8(t.account), c.accounts).prefixShared())
        return "Otra cuenta empieza con los mismos 10 caracteres que la cuenta de origen " + t.account +
               ": el egreso no la distinguiría.";
      return {};
    }
    case Kind::Receivable:
    case Kind::Payable: {
      const bool receivable = t.kind == Kind::Receivable;
      if (t.document.empty()) return "Falta la referencia del documento.";
      // Each occurrence appends "-AAAAMMDD" (9 characters), so 11 + 9 fills the 20 of a reference:
      // "RENTA" becomes "RENTA-20260301".
      if (t.document.size() > kDocumentStemLength)
        return "La referencia del documento admite " + std::to_string(kDocumentStemLength) +
               " caracteres: cada uno le agrega su fecha.";
      // Receivables look the party up among debtors, payables among creditors.
      if (t.party.empty()) return receivable ? "Falta el deudor." : "Falta el acreedor.";
      if (!named(t.party, receivable ? c.debtors : c.creditors))
        return (receivable ? "El deudor «" : "El acreedor «") + t.party + "» ya no existe.";
      return {};
    }
  }
  // Reached only when `kind` holds a value outside the enum.
  return {};
}

std::string documentReference(const Template& t, Date nominal) {
  char day[16];
  // Zero-padded, so 2026-03-01 gives "-20260301"; the buffer fits any four-digit year.
  std::snprintf(day, sizeof day, "-%04d%02d%02d", nominal.year(), nominal.month(), nominal.day());
  return t.document + day;
}

Status readHolidays(Context& context, schedule::HolidayCalendar& out) {
  TablesInUse open(context, {TableId::Festivos});
  std::vector<Date> days;
  Record scratch(TableId::Festivos);
  const std::array<uint16_t, 1> fields{fes::FECHA.index};
  // Only FECHA is loaded, and every row's date is taken, whatever its country.
  FIN_RETURN_IF_ERROR(context.file(TableId::Festivos)
                          .reader()
                          .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t) {
                            days.push_back(r.date(fes::FECHA));
                            return true;
                          }));
  // `out` is replaced only after the scan succeeds; on failure it is left as it was.
  out = schedule::HolidayCalendar(days);
  return Status::ok();
}

namespace {

// The years each country's national holidays cover in the table.
Status yearsHeld(Context& context, std::map<std::string, std::pair<int, int>>& span,
                 std::map<std::string, std::vector<int>>& years) {
  Record scratch(TableId::Festivos);
  const std::array<uint16_t, 2> fields{fes::FECHA.index, fes::PAIS.index};
  return context.file(TableId::Festivos)
      .reader()
      .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t) {
        const std::string country = r.text(fes::PAIS);
        // Rows with no country, or with no date, are skipped, so they never mark a year as held.
        if (country.empty() || r.date(fes::FECHA).isNull()) return true;
        const int year = r.date(fes::FECHA).year();
        // `span` keeps each country's lowest and highest year. `years` keeps one entry per row,
        // duplicates included, so a lookup only needs to find the year once.
        auto [at, fresh] = span.try_emplace(country, year, year);
        if (!fresh) at->second = {std::min(at->second.first, year), std::max(at->second.second, year)};
        years[country].push_back(year);
        return true;
      });
}

}  // namespace

Status addNationalHolidays(Context& context, schedule::Country country, int from, int to, int& added) {
  added = 0;
  TablesInUse open(context, {TableId::Festivos});
  FileAccess& file = context.file(TableId::Festivos);
  std::map<std::string, std::pair<int, int>> span;
  std::map<std::string, std::vector<int>> years;
  FIN_RETURN_IF_ERROR(yearsHeld(context, span, years));
  // operator[] yields an empty list for a country the table lacks, so every year from `from` to
  // `to` is added for it.
  const std::vector<int>& held = years[std::string(countryCode(country))];
  // One batch for all years, so either every day is written or none is.
  FIN_RETURN_IF_ERROR(file.beginBatch());
  Status s;
  // `s` stops the outer loop after the first failed write.
  for (int year = from; s && year <= to; ++year) {
    // A year with any holiday of this country is skipped whole. If the user deleted some of that
    // year's days, they are not restored.
    if (std::find(held.begin(), held.end(), year) != held.end()) continue;
    for (const schedule::Holiday& h : schedule::nationalHolidays(country, year)) {
      Record& r = file.buffer();
      r.clear();
      r.setDate(fes::FECHA, h.date);
      s = r.setText(fes::NOMBRE, h.name);
      if (s) s = r.setText(fes::PAIS, countryCode(country));
      if (s) s = file.insert();
      if (!s) break;
      ++added;
    }
  }
  // On failure the batch is rolled back and `added` returns to 0, since nothing stays written.
  if (s) return file.commitBatch();
  file.rollbackBatch();
  added = 0;
  return s;
}

Status extendHolidays(Context& context, int year) {
  TablesInUse open(context, {TableId::Festivos});
  std::map<std::string, std::pair<int, int>> span;
  std::map<std::string, std::vector<int>> years;
  FIN_RETURN_IF_ERROR(yearsHeld(context, span, years));
  for (const auto& [code, held] : span) {
    // Only countries whose last held year is before `year` are extended. For example, ES held up
    // to 2025 with `year` 2027 adds 2026 and 2027; years before the last held one are never
    // filled.
    if (held.second >= year) continue;
    const schedule::Country country = code == "ES" ? schedule::Country::Spain : schedule::Country::Mexico;
    // Codes other than "ES" and "MX" are skipped, even though the line above maps them to Mexico.
    if (code != "ES" && code != "MX") continue;
    int added = 0;
    // Each country gets its own transaction. A failure returns at once, while the countries
    // already extended stay committed.
    FIN_RETURN_IF_ERROR(addNationalHolidays(context, country, held.second + 1, year, added));
  }
  return Status::ok();
}

}  // namespace fin::scheduled
