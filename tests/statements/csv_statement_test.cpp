// SPDX-License-Identifier: GPL-3.0-or-later
// CSV: the layout and its one-line text, the guess from a bank's header,
// the sample, the survey of the whole file, and each row as a transaction
// or a refusal.
#include "statements/csv_statement.h"

#include <gtest/gtest.h>

#include <fstream>

#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

using test::fixture;
using test::readAll;
using test::sniffed;
using test::ymd;

TEST(CsvLayout, KeepsItselfInOneLineOfText) {
  CsvLayout layout;
  layout.separator = '\t';
  layout.skip = 3;
  layout.header = false;
  layout.columns = 7;
  layout.dateColumn = 0;
  layout.conceptColumn = 2;
  layout.incomeColumn = 4;
  layout.expenseColumn = 5;
  layout.payeeColumn = 6;
  layout.balanceColumn = 1;
  layout.dateOrder = DateOrder::MonthDayYear;
  layout.decimals = DecimalMark::Point;
  const std::string text = layout.toText();
  EXPECT_EQ(text,
            "csv2 sep:tab skip:3 header:no columns:7 date:1 concept:3 amount:- income:5 expense:6 reference:- payee:7 "
            "valuedate:- balance:2 sign:- order:mdy decimals:point");
  EXPECT_EQ(text.find_first_of(",;=\"#"), std::string::npos);  // an INI value as it is
  EXPECT_EQ(CsvLayout::fromText(text), layout);

  CsvLayout other;
  other.columns = 4;
  other.dateColumn = 0;
  other.amountColumn = 2;
  other.signColumn = 3;
  other.valueDateColumn = 1;
  EXPECT_EQ(CsvLayout::fromText(other.toText()), other);

  // A line kept before the value date, balance and sign columns existed reads with none of them.
  CsvLayout kept;
  kept.columns = 3;
  kept.dateColumn = 0;
  kept.amountColumn = 2;
  EXPECT_EQ(CsvLayout::fromText("csv1 sep:semicolon skip:0 header:yes columns:3 date:1 concept:- amount:3 income:- "
                                "expense:- reference:- payee:- order:dmy decimals:comma"),
            kept);

  for (const char* bad : {"", "csv2 sep:tab", "sep:tab skip:3", "csv1 sep:pipe skip:0 header:yes columns:3 date:1 "
                          "concept:- amount:3 income:- expense:- reference:- payee:- order:dmy decimals:comma",
                          "csv1 sep:tab skip:0 header:yes columns:3 date:0 concept:- amount:3 income:- expense:- "
                          "reference:- payee:- order:dmy decimals:comma",
                          "csv1 sep:tab skip:0 header:yes columns:3 date:1 date:2 amount:3 income:- expense:- "
                          "reference:- payee:- order:dmy decimals:comma",
                          "csv2 sep:tab skip:0 header:yes columns:3 date:1 concept:- amount:3 income:- expense:- "
                          "reference:- payee:- order:dmy decimals:comma",  // csv2 without its three columns
                          "csv1 sep:tab skip:0 header:yes columns:3 date:1 concept:- amount:3 income:- expense:- "
                          "reference:- balance:2 order:dmy decimals:comma"}) {
    EXPECT_FALSE(CsvLayout::fromText(bad)) << bad;
  }
}

TEST(CsvLayout, SaysWhatMakesItUnusable) {
  CsvLayout l;
  l.columns = 4;
  EXPECT_EQ(l.problem(), "Falta la columna de la fecha.");
  l.dateColumn = 0;
  EXPECT_EQ(l.problem(), "Falta la columna del importe (o las de abonos y cargos).");
  l.amountColumn = 0;
  EXPECT_EQ(l.problem(), "La columna 1 no puede ser a la vez la fecha y el importe.");
  l.amountColumn = 3;
  EXPECT_EQ(l.problem(), "");
  l.expenseColumn = 2;
  EXPECT_EQ(l.problem(), "Elija un importe con signo o columnas de abonos y cargos, no ambas cosas.");
  l.amountColumn = CsvLayout::kNone;
  EXPECT_EQ(l.problem(), "");  // a file of charges only
  l.payeeColumn = 4;
  EXPECT_EQ(l.problem(), "La columna 5 no existe: el archivo tiene 4.");
  l.payeeColumn = CsvLayout::kNone;
  l.signColumn = 1;
  EXPECT_EQ(l.problem(), "La columna que dice si es cargo o abono acompaña a una columna de importe: elíjala.");
  l.expenseColumn = CsvLayout::kNone;
  l.amountColumn = 3;
  EXPECT_EQ(l.problem(), "");
  l.balanceColumn = 3;
  EXPECT_EQ(l.problem(), "La columna 4 no puede ser a la vez el importe y el saldo.");
}

TEST(CsvLayout, TakesTheRoleOfBankHeaderNames) {
  using R = CsvColumnRole;
  struct Case {
    const char* name;
    R role;
  } cases[] = {
      // Spanish
      {"Fecha", R::Date},           {"FECHA OPERACIÓN", R::Date},   {"F. Operación", R::Date},
      {"F. valor", R::ValueDate},   {"Fecha valor", R::ValueDate},  {"Concepto", R::Concept},
      {"Descripción", R::Concept},  {"Importe", R::Amount},         {"Importe (EUR)", R::Amount},
      {"Importe EUR", R::Amount},   {"Cantidad", R::Amount},        {"Cargo", R::Expense},
      {"Cargos", R::Expense},       {"Abono", R::Income},           {"Debe", R::Expense},
      {"Haber", R::Income},         {"Saldo", R::Balance},          {"Saldo (EUR)", R::Balance},
      {"Referencia", R::Reference}, {"Beneficiario", R::Payee},     {"Beneficiario/Ordenante", R::Payee},
      {"Saldo final", R::Balance},  {"Débito", R::Expense},         {"Crédito", R::Income},
      {"D/H", R::Sign},
      // Catalan
      {"Data", R::Date},            {"Data operació", R::Date},     {"Data valor", R::ValueDate},
      {"Concepte", R::Concept},     {"Import", R::Amount},          {"Càrrec", R::Expense},
      {"Abonament", R::Income},
      // English
      {"Date", R::Date},            {"Transaction Date", R::Date},  {"Description", R::Concept},
      {"Amount", R::Amount},        {"Debit", R::Expense},          {"Credit", R::Income},
      {"Balance", R::Balance},      {"Payee", R::Payee},            {"Money Out", R::Expense},
      // French
      {"Date opération", R::Date},  {"Date de valeur", R::ValueDate}, {"Libellé", R::Concept},
      {"Montant", R::Amount},       {"Débit", R::Expense},          {"Crédit", R::Income},
      {"Solde", R::Balance},        {"Bénéficiaire", R::Payee},
      // German
      {"Datum", R::Date},           {"Buchungstag", R::Date},       {"Wertstellung", R::ValueDate},
      {"Valuta", R::ValueDate},     {"Betrag", R::Amount},          {"Betrag (EUR)", R::Amount},
      {"Umsatz", R::Amount},        {"Soll", R::Expense},           {"Haben", R::Income},
      {"Ausgang", R::Expense},      {"Eingang", R::Income},         {"Verwendungszweck", R::Concept},
      {"Buchungstext", R::Concept}, {"Kontostand", R::Balance},     {"Empfänger", R::Payee},
      {"Auftraggeber", R::Payee},   {"Auftraggeber/Empfänger", R::Payee}, {"Soll/Haben", R::Sign},
      // Portuguese
      {"Data movimento", R::Date},  {"Descrição", R::Concept},      {"Valor", R::Amount},
      {"Débito", R::Expense},       {"Crédito", R::Income},         {"Saldo", R::Balance},
      // Names that are none of these, or begin like one and mean another thing
      {"Oficina", R::None},         {"", R::None},                  {"Nº", R::None},
      {"Importe comisión", R::None}, {"Saldo anterior", R::None},   {"Número de cuenta", R::None},
      {"Kontonummer", R::None},     {"IBAN", R::None},
  };
  for (const Case& c : cases) EXPECT_EQ(roleOfHeader(c.name), c.role) << c.name;

  CsvLayout layout;
  columnsFromHeader({"F. valor", "Fecha", "Concepto", "Saldo", "Importe"}, layout);
  EXPECT_EQ(layout.dateColumn, 1);  // the operation's date before the value date
  EXPECT_EQ(layout.valueDateColumn, 0);
  EXPECT_EQ(layout.amountColumn, 4);  // never the balance
  EXPECT_EQ(layout.balanceColumn, 3);
  EXPECT_EQ(layout.conceptColumn, 2);

  CsvLayout twoColumns;
  columnsFromHeader({"F. valor", "Descripción", "Debe", "Haber", "Saldo"}, twoColumns);
  EXPECT_EQ(twoColumns.dateColumn, 0);  // the value date when there is no other
  EXPECT_EQ(twoColumns.valueDateColumn, CsvLayout::kNone);
  EXPECT_EQ(twoColumns.expenseColumn, 2);
  EXPECT_EQ(twoColumns.incomeColumn, 3);
  EXPECT_EQ(twoColumns.amountColumn, CsvLayout::kNone);

  // A whole name wins over a first word.
  CsvLayout words;
  columnsFromHeader({"Fecha", "Saldo tras el movimiento", "Importe total", "Saldo", "Importe"}, words);
  EXPECT_EQ(words.amountColumn, 4);
  EXPECT_EQ(words.balanceColumn, 3);

  CsvLayout german;
  columnsFromHeader({"Buchungstag", "Valuta", "Auftraggeber/Empfänger", "Verwendungszweck", "Umsatz", "Soll/Haben"},
                    german);
  EXPECT_EQ(german.dateColumn, 0);
  EXPECT_EQ(german.valueDateColumn, 1);
  EXPECT_EQ(german.payeeColumn, 2);
  EXPECT_EQ(german.conceptColumn, 3);
  EXPECT_EQ(german.amountColumn, 4);
  EXPECT_EQ(german.signColumn, 5);

  CsvLayout nothing;
  columnsFromHeader({"Col A", "Col B", "Col C"}, nothing);
  EXPECT_EQ(nothing, CsvLayout());
}

TEST(CsvLayout, TellsWhichWayASignColumnSays) {
  for (const char* out : {"S", "s", "Soll", "D", "Debe", "Cargo", "Debit", "DÉBITO", "DR", "-"})
    EXPECT_EQ(directionOf(out), CsvDirection::Out) << out;
  for (const char* in : {"H", "Haben", "Haber", "Abono", "Credit", "Crédito", "CR", "+"})
    EXPECT_EQ(directionOf(in), CsvDirection::In) << in;
  for (const char* neither : {"", "C", "X", "Cargo/Abono", "12,00"}) EXPECT_FALSE(directionOf(neither)) << neither;
}

TEST(CsvSample, GuessesASpanishBankExportWithItsPreamble) {
  const StatementFile file = sniffed(fixture("csv_semicolon_1252.csv"));
  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.failure, "");
  const CsvLayout& l = sample.layout;
  EXPECT_EQ(l.separator, ';');
  EXPECT_EQ(l.skip, 3);
  EXPECT_TRUE(l.header);
  EXPECT_EQ(l.columns, 6);
  EXPECT_EQ(l.dateColumn, 0);
  EXPECT_EQ(l.conceptColumn, 2);
  EXPECT_EQ(l.amountColumn, 3);
  EXPECT_EQ(l.referenceColumn, 5);
  EXPECT_EQ(l.valueDateColumn, 1);
  EXPECT_EQ(l.balanceColumn, 4);
  EXPECT_TRUE(headerGivesCompleteLayout(sample));
  EXPECT_EQ(l.dateOrder, DateOrder::DayMonthYear);
  EXPECT_EQ(l.decimals, DecimalMark::Comma);
  EXPECT_EQ(sample.columnNames,
            (std::vector<std::string>{"Fecha", "F. valor", "Concepto", "Importe (EUR)", "Saldo", "Referencia"}));
  ASSERT_EQ(sample.rows.size(), 4u);
  EXPECT_EQ(sample.rows[1][2], "Nómina diciembre");
  EXPECT_EQ(sample.rows[2][2], "Compra; tienda \"El Sol\"");

  auto reader = openCsvReader(file, l);
  std::vector<Transaction> t = readAll(*reader);
  ASSERT_EQ(t.size(), 4u);
  // The file goes from the latest day back: its first row's balance is the one it closes with.
  ASSERT_TRUE(reader->closingBalance());
  EXPECT_EQ(reader->closingBalance()->date, ymd(2026, 12, 31));
  EXPECT_EQ(reader->closingBalance()->cents, 195490);
  EXPECT_EQ(t[0].ordinal, 1);
  EXPECT_EQ(t[0].valueDate, ymd(2026, 12, 31));
  EXPECT_EQ(t[0].line, 5);
  EXPECT_EQ(t[0].date, ymd(2026, 12, 31));
  EXPECT_EQ(t[0].cents, -4510);
  EXPECT_EQ(t[0].conceptText, "Recibo luz Iberdrola");
  EXPECT_EQ(t[0].reference, "REC-001");
  EXPECT_EQ(t[2].cents, -123456);
  EXPECT_EQ(t[3].conceptText, "Devolución €");
  EXPECT_EQ(t[3].cents, 1250);
  for (const Transaction& x : t) EXPECT_EQ(x.refusal, "") << x.ordinal;
}

TEST(CsvSample, GuessesAnEnglishExportWithDebitAndCreditColumns) {
  const StatementFile file = sniffed(fixture("csv_comma_bom.csv"));
  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.failure, "");
  const CsvLayout& l = sample.layout;
  EXPECT_EQ(l.separator, ',');
  EXPECT_EQ(l.skip, 0);
  EXPECT_TRUE(l.header);
  EXPECT_EQ(l.columns, 6);
  EXPECT_EQ(l.expenseColumn, 3);
  EXPECT_EQ(l.incomeColumn, 4);
  EXPECT_EQ(l.payeeColumn, 2);
  EXPECT_EQ(l.dateOrder, DateOrder::MonthDayYear);
  EXPECT_EQ(l.decimals, DecimalMark::Point);
  EXPECT_EQ(sample.columnNames[0], "Date");  // the byte order mark is not part of it

  std::vector<Transaction> t = readAll(*openCsvReader(file, l));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].cents, -4510);
  EXPECT_EQ(t[0].payee, "Power Co");
  EXPECT_EQ(t[1].cents, 200000);
  EXPECT_EQ(t[2].cents, -123456);
  EXPECT_EQ(t[2].conceptText, "Store, downtown");
}

TEST(CsvSample, GuessesATabSeparatedFileWithIsoDates) {
  const StatementFile file = sniffed(fixture("csv_tab_ymd.csv"));
  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.failure, "");
  EXPECT_EQ(sample.layout.separator, '\t');
  EXPECT_EQ(sample.layout.dateOrder, DateOrder::YearMonthDay);
  EXPECT_EQ(sample.layout.decimals, DecimalMark::Point);
  std::vector<Transaction> t = readAll(*openCsvReader(file, sample.layout));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].date, ymd(2026, 12, 31));
  EXPECT_EQ(t[0].cents, -350);
  EXPECT_EQ(t[0].conceptText, "Café");
}

std::string writeCsv(const fin::test::TempDir& dir, const std::string& text) {
  const std::string path = (dir / "s.csv").string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CsvSample, TakesNoColumnFromWhatTheCellsHold) {
  fin::test::TempDir dir;
  struct Case {
    const char* what;
    const char* text;
    bool header;
  } cases[] = {
      {"no header", "ES12 3456;03/01/2026;Alquiler de enero;-650,00;1.350,00\n"
                    "ES12 3456;05/01/2026;Supermercado;-80,25;1.269,75\n",
       false},
      // A statement's number would read as an amount; a German bank's withdrawals, written without a
      // sign in an unnamed column, would read as incomes.
      {"a header of unknown names", "Nr;Tag;Text;Wert\n1;03.01.2026;Miete;650,00\n2;05.01.2026;Markt;80,25\n", true},
      {"a header naming the date only", "Fecha;Movimiento;Nº\n03/01/2026;Alquiler;7\n", true},
  };
  for (const Case& c : cases) {
    const StatementFile file = sniffed(writeCsv(dir, c.text));
    CsvSample sample = sampleCsv(file);
    ASSERT_EQ(sample.failure, "") << c.what;
    EXPECT_EQ(sample.layout.header, c.header) << c.what;
    EXPECT_EQ(sample.layout.amountColumn, CsvLayout::kNone) << c.what;
    EXPECT_EQ(sample.layout.incomeColumn, CsvLayout::kNone) << c.what;
    EXPECT_EQ(sample.layout.expenseColumn, CsvLayout::kNone) << c.what;
    EXPECT_FALSE(headerGivesCompleteLayout(sample)) << c.what;
    EXPECT_NE(sample.layout.problem(), "") << c.what;
    EXPECT_EQ(sample.rows.size(), 2u - (std::string(c.what) == "a header naming the date only")) << c.what;
  }

  // Income without expense, or the other way, is no complete layout: the user confirms it.
  CsvSample charges = sampleCsv(sniffed(writeCsv(dir, "Fecha;Concepto;Cargo\n03/01/2026;Luz;45,10\n")));
  EXPECT_EQ(charges.layout.expenseColumn, 2);
  EXPECT_EQ(charges.layout.problem(), "");
  EXPECT_FALSE(headerGivesCompleteLayout(charges));
}

TEST(CsvSample, RefusesAFileOfOneColumn) {
  fin::test::TempDir dir;
  CsvSample sample = sampleCsv(sniffed(writeCsv(dir, "Querido cliente\nle escribimos\n")));
  EXPECT_EQ(sample.failure,
            "El archivo no tiene columnas separadas por comas, puntos y comas ni tabuladores: no parece un extracto en "
            "CSV.");
}

TEST(CsvSurvey, DecidesFromTheWholeFileAndSaysWhenItCannot) {
  fin::test::TempDir dir;
  // The first rows could be read either way; only row 300 tells the order.
  std::string text = "Fecha;Concepto;Importe\n";
  for (int i = 0; i < 300; ++i) text += "0" + std::to_string(1 + i % 9) + "/02/2026;Pago;-1.000\n";
  text += "25/02/2026;Pago;-12,50\n";
  const StatementFile file = sniffed(writeCsv(dir, text));
  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.failure, "");
  CsvSurvey survey(file, sample.layout);
  survey.finish();
  EXPECT_EQ(survey.failure(), "");
  EXPECT_EQ(survey.dataRows(), 301);
  CsvConventions found = survey.conventionsFor(sample.layout);
  EXPECT_EQ(found.dateOrder.order, DateOrder::DayMonthYear);
  EXPECT_FALSE(found.dateOrder.ambiguous);
  EXPECT_EQ(found.decimals.mark, DecimalMark::Comma);

  // Another column, under the same framing, without reading again: not dates at all.
  CsvLayout other = sample.layout;
  other.dateColumn = 1;
  EXPECT_FALSE(survey.conventionsFor(other).dateOrder.order);
  EXPECT_FALSE(survey.conventionsFor(other).dateOrder.ambiguous);

  const StatementFile early = sniffed(writeCsv(dir, "Fecha;Importe\n01/02/2026;1,00\n12/12/2026;2,00\n"));
  CsvSurvey ambiguous(early, sampleCsv(early).layout);
  ambiguous.finish();
  EXPECT_TRUE(ambiguous.conventionsFor(sampleCsv(early).layout).dateOrder.ambiguous);
}

TEST(CsvReader, RefusesTheRowsItCannotReadAndGoesOn) {
  const StatementFile file = sniffed(fixture("csv_uneven.csv"));
  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.failure, "");
  auto reader = openCsvReader(file, sample.layout);
  std::vector<Transaction> t = readAll(*reader);
  EXPECT_EQ(reader->failure(), "");
  ASSERT_EQ(t.size(), 9u);
  struct Expected {
    int64_t line;
    const char* refusal;
  } expected[] = {
      {2, ""},
      {3, "La fila tiene 4 columnas y el archivo 3"},
      {4, "La fila está vacía"},
      {5, "La fecha «31/02/2026» no existe"},
      {6, "El importe «12a» no es un número"},
      {7, "El importe «1,234» tiene más de dos decimales"},
      {8, "El importe «12.000.000,00» supera 9.999.999,99"},
      {9, ""},  // an empty cell past the last column does not count
      {10, "Falta el importe"},
  };
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].line, expected[i].line) << i;
    EXPECT_EQ(t[i].refusal, expected[i].refusal) << i;
    EXPECT_EQ(t[i].ordinal, static_cast<int64_t>(i + 1));
  }
  EXPECT_EQ(t[1].conceptText, "02/12/2026;Columna de más;-2,00;extra");  // the row as it was, to show it
  EXPECT_EQ(t[7].cents, -700);
}

TEST(CsvReader, ReadsIncomeAndExpenseColumns) {
  fin::test::TempDir dir;
  const StatementFile file = sniffed(writeCsv(dir,
                                              "Fecha;Concepto;Debe;Haber\n"
                                              "01/03/2026;Recibo;45,10;\n"
                                              "02/03/2026;Nómina;;2.000,00\n"
                                              "03/03/2026;Cargo negativo;-5,00;0,00\n"
                                              "04/03/2026;Los dos;1,00;2,00\n"
                                              "05/03/2026;Ninguno;;\n"
                                              "06/03/2026;Letras;x;\n"));
  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.layout.expenseColumn, 2);
  ASSERT_EQ(sample.layout.incomeColumn, 3);
  std::vector<Transaction> t = readAll(*openCsvReader(file, sample.layout));
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].cents, -4510);
  EXPECT_EQ(t[1].cents, 200000);
  EXPECT_EQ(t[2].cents, -500);  // the column says which way the money went
  EXPECT_EQ(t[3].refusal, "La fila tiene importe de abono («2,00») y de cargo («1,00»)");
  EXPECT_EQ(t[4].refusal, "Falta el importe");
  EXPECT_EQ(t[5].refusal, "El importe «x» no es un número");
}

TEST(CsvReader, FailsOnQuotesLeftOpenNamingTheLine) {
  const StatementFile file = sniffed(fixture("csv_open_quote.csv"));
  CsvLayout layout;
  layout.columns = 3;
  layout.dateColumn = 0;
  layout.conceptColumn = 1;
  layout.amountColumn = 2;
  auto reader = openCsvReader(file, layout);
  std::vector<Transaction> t = readAll(*reader);
  ASSERT_EQ(t.size(), 1u);  // the row before the quote
  EXPECT_EQ(reader->failure(), "Hay unas comillas sin cerrar desde la línea 3.");

  CsvSurvey survey(file, layout);
  survey.finish();
  EXPECT_EQ(survey.failure(), "Hay unas comillas sin cerrar desde la línea 3.");
}

TEST(CsvReader, NamesTheLinesOfQuotesThatCloseTooLate) {
  fin::test::TempDir dir;
  const StatementFile file = sniffed(writeCsv(dir,
                                              "Fecha;Concepto;Importe\n"
                                              "01/12/2026;\"Uno;-1,00\n"
                                              "02/12/2026;\"Dos\";-2,00\n"
                                              "03/12/2026;\"Tres\nen dos líneas\";-3,00\n"
                                              "04/12/2026;\"Cuatro;-4,00\n"
                                              "05/12/2026;Cinco\";-5,00;x\n"
                                              "06/12/2026;Seis;-6,00\n"));
  CsvLayout layout = sampleCsv(file).layout;
  std::vector<Transaction> t = readAll(*openCsvReader(file, layout));
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].refusal, "La fila engloba otras: unas comillas abiertas en la línea 2 no se cierran hasta la línea 3");
  EXPECT_EQ(t[1].refusal, "");  // a concept on two lines, as RFC 4180 allows
  EXPECT_EQ(t[1].conceptText, "Tres\nen dos líneas");
  EXPECT_EQ(t[1].line, 4);
  EXPECT_EQ(t[2].refusal,
            "La fila tiene 4 columnas y el archivo 3: unas comillas abiertas en la línea 6 no se cierran hasta la línea 7");
  EXPECT_EQ(t[3].refusal, "");
  EXPECT_EQ(t[3].line, 8);
}

// What the whole import sees of a file: its sample, its survey and every row read.
struct CsvRead {
  CsvSample sample;
  std::vector<Transaction> rows;
  std::optional<StatedBalance> closing;
  int64_t surveyed = 0;
};

CsvRead readCsv(const fin::test::TempDir& dir, const std::string& text) {
  const StatementFile file = sniffed(writeCsv(dir, text));
  CsvRead read;
  read.sample = sampleCsv(file);
  EXPECT_EQ(read.sample.failure, "");
  CsvSurvey survey(file, read.sample.layout);
  survey.finish();
  read.surveyed = survey.dataRows();
  CsvLayout layout = read.sample.layout;
  const CsvConventions found = survey.conventionsFor(layout);
  if (found.dateOrder.order) layout.dateOrder = *found.dateOrder.order;
  if (found.decimals.mark) layout.decimals = *found.decimals.mark;
  auto reader = openCsvReader(file, layout);
  read.rows = readAll(*reader);
  EXPECT_EQ(reader->failure(), "");
  read.closing = reader->closingBalance();
  return read;
}

// A first data row whose date cannot be read is a data row: given refused,
// with its reason, and counted, never taken for a preamble.
TEST(CsvReader, GivesAFirstRowWithAnUnreadableDateRefused) {
  fin::test::TempDir dir;
  struct Case {
    const char* date;
    const char* refusal;
  } cases[] = {
      {"31/02/2026", "La fecha «31/02/2026» no existe"},
      {"32/01/2026", "La fecha «32/01/2026» no existe"},
      {"29/02/2023", "La fecha «29/02/2023» no existe"},
      {"01/01/1752", "La fecha «01/01/1752» no está entre los años 1900 y 2199"},
      {"31-feb-2026", "La fecha «31-feb-2026» no existe"},
      {"ayer", "«ayer» no es una fecha"},
      {"", "Falta la fecha"},
  };
  for (const Case& c : cases) {
    const CsvRead read = readCsv(dir, std::string("Cuenta;ES12\n\nFecha;Concepto;Importe\n") + c.date +
                                          ";Primera;-1,00\n15/01/2026;Segunda;-2,00\n16/01/2026;Tercera;3,00\n");
    EXPECT_TRUE(read.sample.layout.header) << c.date;
    EXPECT_EQ(read.sample.layout.skip, 1) << c.date;  // libcsv passes over the blank line
    EXPECT_EQ(read.surveyed, 3) << c.date;
    ASSERT_EQ(read.rows.size(), 3u) << c.date;
    EXPECT_EQ(read.rows[0].refusal, c.refusal) << c.date;
    EXPECT_EQ(read.rows[0].line, 4) << c.date;
    EXPECT_EQ(read.rows[0].conceptText, "Primera") << c.date;
    EXPECT_EQ(read.rows[1].date, ymd(2026, 1, 15)) << c.date;
    EXPECT_EQ(read.rows[2].cents, 300) << c.date;
    EXPECT_EQ(read.rows[2].refusal, "") << c.date;
    const auto refused = std::count_if(read.rows.begin(), read.rows.end(), [](const Transaction& t) { return !t.refusal.empty(); });
    EXPECT_EQ(refused, 1) << c.date;
  }
}

TEST(CsvReader, ReadsDatesWithTheMonthsName) {
  fin::test::TempDir dir;
  const CsvRead read = readCsv(dir,
                               "Date,Description,Amount\n"
                               "04 Nov 2009,Shop,-12.50\n"
                               "15-Jan-24,Salary,1500.00\n"
                               "30-Sept-2024,Rent,-700.00\n");
  ASSERT_EQ(read.rows.size(), 3u);
  EXPECT_EQ(read.rows[0].date, ymd(2009, 11, 4));
  EXPECT_EQ(read.rows[1].date, ymd(2024, 1, 15));
  EXPECT_EQ(read.rows[2].date, ymd(2024, 9, 30));
  for (const Transaction& t : read.rows) EXPECT_EQ(t.refusal, "") << t.line;

  const CsvRead spanish = readCsv(dir, "Fecha;Concepto;Importe\n4-ene-2024;Luz;-45,10\n04/nov./2024;Agua;-12,00\n"
                                       "1 set. 2024;Gas;-30,00\n2 de enero de 2024;Nómina;1.500,00\n");
  ASSERT_EQ(spanish.rows.size(), 4u);
  EXPECT_EQ(spanish.rows[0].date, ymd(2024, 1, 4));
  EXPECT_EQ(spanish.rows[1].date, ymd(2024, 11, 4));
  EXPECT_EQ(spanish.rows[2].date, ymd(2024, 9, 1));
  EXPECT_EQ(spanish.rows[3].date, ymd(2024, 1, 2));
  EXPECT_EQ(spanish.rows[3].cents, 150000);
}

// Columns named in the bank's language, and a sign given by its own column.
TEST(CsvReader, ReadsTheColumnsEachLanguageNames) {
  fin::test::TempDir dir;
  struct Case {
    const char* what;
    const char* text;
    std::vector<int64_t> cents;
  } cases[] = {
      {"German, Soll/Haben beside the amount",
       "Buchungstag;Valuta;Auftraggeber/Empfänger;Verwendungszweck;Umsatz;Soll/Haben\n"
       "02.01.2026;02.01.2026;Stadtwerke;Strom;45,10;S\n"
       "03.01.2026;03.01.2026;Arbeitgeber GmbH;Gehalt;2.000,00;H\n",
       {-4510, 200000}},
      {"German, Soll and Haben columns",
       "Buchungstag;Verwendungszweck;Soll;Haben;Kontostand\n02.01.2026;Strom;45,10;;954,90\n03.01.2026;Gehalt;;2.000,00;2.954,90\n",
       {-4510, 200000}},
      {"French", "Date opération;Libellé;Débit;Crédit;Solde\n02/01/2026;Électricité;45,10;;954,90\n03/01/2026;Salaire;;2 000,00;2 954,90\n",
       {-4510, 200000}},
      {"Portuguese", "Data movimento;Descrição;Valor;Saldo\n02-01-2026;Luz;-45,10;954,90\n03-01-2026;Salário;2.000,00;2.954,90\n",
       {-4510, 200000}},
      {"Catalan", "Data;Concepte;Import;Saldo\n02/01/2026;Llum;-45,10;954,90\n03/01/2026;Nòmina;2.000,00;2.954,90\n",
       {-4510, 200000}},
      {"Spanish, Debe/Haber beside the amount", "Fecha;Concepto;Importe;D/H\n02/01/2026;Luz;45,10;D\n03/01/2026;Nómina;2.000,00;H\n",
       {-4510, 200000}},
  };
  for (const Case& c : cases) {
    const CsvRead read = readCsv(dir, c.text);
    EXPECT_TRUE(headerGivesCompleteLayout(read.sample)) << c.what;
    ASSERT_EQ(read.rows.size(), c.cents.size()) << c.what;
    for (size_t i = 0; i < c.cents.size(); ++i) {
      EXPECT_EQ(read.rows[i].refusal, "") << c.what << " " << i;
      EXPECT_EQ(read.rows[i].cents, c.cents[i]) << c.what << " " << i;
      EXPECT_EQ(read.rows[i].date, ymd(2026, 1, static_cast<int>(2 + i))) << c.what;
      EXPECT_EQ(read.rows[i].kind, PaymentKind::Unstated) << c.what;  // no column says how it was paid
    }
  }

  const CsvRead signs = readCsv(dir, "Fecha;Concepto;Importe;D/H\n02/01/2026;Sin signo;1,00;\n02/01/2026;C;1,00;C\n"
                                     "02/01/2026;Negativo abono;-1,00;H\n02/01/2026;Negativo cargo;-1,00;D\n");
  ASSERT_EQ(signs.rows.size(), 4u);
  EXPECT_EQ(signs.rows[0].refusal, "Falta si el importe es cargo o abono");
  EXPECT_EQ(signs.rows[1].refusal, "«C» no dice si el importe es cargo o abono");
  EXPECT_EQ(signs.rows[2].refusal, "El importe «-1,00» es negativo y la fila dice que es un abono («H»)");
  EXPECT_EQ(signs.rows[3].refusal, "");
  EXPECT_EQ(signs.rows[3].cents, -100);
}

TEST(CsvReader, ClosesWithTheBalanceOfTheLatestRow) {
  fin::test::TempDir dir;
  struct Case {
    const char* what;
    const char* rows;
    std::optional<int64_t> closing;  // nullopt: the file states none
    int day;
  } cases[] = {
      {"ascending", "01/03/2026;a;-10,00;90,00\n02/03/2026;b;5,00;95,00\n03/03/2026;c;-1,00;94,00\n", 9400, 3},
      {"descending", "03/03/2026;c;-1,00;94,00\n02/03/2026;b;5,00;95,00\n01/03/2026;a;-10,00;90,00\n", 9400, 3},
      {"one day, ascending by its sums", "02/03/2026;a;-10,00;90,00\n02/03/2026;b;5,00;95,00\n", 9500, 2},
      {"one day, descending by its sums", "02/03/2026;b;5,00;95,00\n02/03/2026;a;-10,00;90,00\n", 9500, 2},
      {"one day, sums that tell nothing", "02/03/2026;a;-10,00;1,00\n02/03/2026;b;5,00;2,00\n", std::nullopt, 0},
      {"the last balance unreadable", "01/03/2026;a;-10,00;90,00\n02/03/2026;b;5,00;x\n", 9000, 1},
      {"empty balances at the end", "01/03/2026;a;-10,00;90,00\n02/03/2026;b;5,00;\n03/03/2026;c;1,00;\n", 9000, 1},
  };
  for (const Case& c : cases) {
    const CsvRead read = readCsv(dir, std::string("Fecha;Concepto;Importe;Saldo\n") + c.rows);
    EXPECT_EQ(read.sample.layout.balanceColumn, 3) << c.what;
    ASSERT_EQ(read.closing.has_value(), c.closing.has_value()) << c.what;
    if (c.closing) {
      EXPECT_EQ(read.closing->cents, *c.closing) << c.what;
      EXPECT_EQ(read.closing->date, ymd(2026, 3, c.day)) << c.what;
    }
  }
  EXPECT_FALSE(readCsv(dir, "Fecha;Concepto;Importe\n01/03/2026;a;-10,00\n").closing);  // no balance column
}

}  // namespace
}  // namespace fin::statements
