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
  layout.dateOrder = DateOrder::MonthDayYear;
  layout.decimals = DecimalMark::Point;
  const std::string text = layout.toText();
  EXPECT_EQ(text,
            "csv1 sep:tab skip:3 header:no columns:7 date:1 concept:3 amount:- income:5 expense:6 reference:- payee:7 "
            "order:mdy decimals:point");
  EXPECT_EQ(text.find_first_of(",;=\"#"), std::string::npos);  // an INI value as it is
  EXPECT_EQ(CsvLayout::fromText(text), layout);

  CsvLayout other;
  other.columns = 3;
  other.dateColumn = 0;
  other.amountColumn = 2;
  EXPECT_EQ(CsvLayout::fromText(other.toText()), other);

  for (const char* bad : {"", "csv2 sep:tab", "sep:tab skip:3", "csv1 sep:pipe skip:0 header:yes columns:3 date:1 "
                          "concept:- amount:3 income:- expense:- reference:- payee:- order:dmy decimals:comma",
                          "csv1 sep:tab skip:0 header:yes columns:3 date:0 concept:- amount:3 income:- expense:- "
                          "reference:- payee:- order:dmy decimals:comma",
                          "csv1 sep:tab skip:0 header:yes columns:3 date:1 date:2 amount:3 income:- expense:- "
                          "reference:- payee:- order:dmy decimals:comma"}) {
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
}

TEST(CsvLayout, TakesTheRoleOfBankHeaderNames) {
  using R = CsvColumnRole;
  struct Case {
    const char* name;
    R role;
  } cases[] = {
      {"Fecha", R::Date},           {"FECHA OPERACIÓN", R::Date},   {"F. Operación", R::Date},
      {"F. valor", R::ValueDate},   {"Fecha valor", R::ValueDate},  {"Concepto", R::Concept},
      {"Descripción", R::Concept},  {"Importe", R::Amount},         {"Importe (EUR)", R::Amount},
      {"Importe EUR", R::Amount},   {"Cargo", R::Expense},          {"Cargos", R::Expense},
      {"Abono", R::Income},         {"Debe", R::Expense},           {"Haber", R::Income},
      {"Saldo", R::Balance},        {"Saldo (EUR)", R::Balance},    {"Referencia", R::Reference},
      {"Beneficiario", R::Payee},   {"Beneficiario/Ordenante", R::Payee},
      {"Date", R::Date},            {"Transaction Date", R::Date},  {"Description", R::Concept},
      {"Amount", R::Amount},        {"Debit", R::Expense},          {"Credit", R::Income},
      {"Balance", R::Balance},      {"Payee", R::Payee},            {"Money Out", R::Expense},
      {"Saldo final", R::Balance},  {"Oficina", R::None},           {"", R::None},
  };
  for (const Case& c : cases) EXPECT_EQ(roleOfHeader(c.name), c.role) << c.name;

  CsvLayout layout;
  guessColumnsFromHeader({"F. valor", "Fecha", "Concepto", "Saldo", "Importe"}, layout);
  EXPECT_EQ(layout.dateColumn, 1);  // the operation's date before the value date
  EXPECT_EQ(layout.amountColumn, 4);  // never the balance
  EXPECT_EQ(layout.conceptColumn, 2);

  CsvLayout twoColumns;
  guessColumnsFromHeader({"F. valor", "Descripción", "Debe", "Haber", "Saldo"}, twoColumns);
  EXPECT_EQ(twoColumns.dateColumn, 0);
  EXPECT_EQ(twoColumns.expenseColumn, 2);
  EXPECT_EQ(twoColumns.incomeColumn, 3);
  EXPECT_EQ(twoColumns.amountColumn, CsvLayout::kNone);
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
  EXPECT_EQ(l.dateOrder, DateOrder::DayMonthYear);
  EXPECT_EQ(l.decimals, DecimalMark::Comma);
  EXPECT_EQ(sample.columnNames,
            (std::vector<std::string>{"Fecha", "F. valor", "Concepto", "Importe (EUR)", "Saldo", "Referencia"}));
  ASSERT_EQ(sample.rows.size(), 4u);
  EXPECT_EQ(sample.rows[1][2], "Nómina diciembre");
  EXPECT_EQ(sample.rows[2][2], "Compra; tienda \"El Sol\"");

  std::vector<Transaction> t = readAll(*openCsvReader(file, l));
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].ordinal, 1);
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

TEST(CsvSample, GuessesColumnsFromValuesWithoutAHeader) {
  fin::test::TempDir dir;
  const StatementFile file = sniffed(writeCsv(dir,
                                              "ES12 3456;03/01/2026;Alquiler de enero;-650,00;1.350,00\n"
                                              "ES12 3456;05/01/2026;Supermercado;-80,25;1.269,75\n"
                                              "ES12 3456;20/01/2026;Devolución;12,00;1.281,75\n"));
  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.failure, "");
  EXPECT_FALSE(sample.layout.header);
  EXPECT_EQ(sample.layout.skip, 0);
  EXPECT_EQ(sample.layout.dateColumn, 1);
  EXPECT_EQ(sample.layout.amountColumn, 3);  // the first column of amounts
  EXPECT_EQ(sample.layout.conceptColumn, 2);
  EXPECT_EQ(sample.columnNames[4], "Columna 5");
  EXPECT_EQ(sample.rows.size(), 3u);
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

}  // namespace
}  // namespace fin::statements
