// SPDX-License-Identifier: GPL-3.0-or-later
// A search reads only the fields its criterion looks at; what it finds, in
// what order, and the totals over what it finds must be exactly what the
// whole-record reading gives.
#include <gtest/gtest.h>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "data/access/view.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"
#include "ui/search_binding.h"

namespace fin::ui {
namespace {

class NarrowSearch : public ::testing::Test {
 protected:
  NarrowSearch() : ctx(dir.path()) {}

  void addOperation(int i, std::string_view concepto) {
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.prime());
    Record& r = f.buffer();
    if (i % 7 != 0) r.setDate(ope::FECHA, *Date::fromYmd(2025 + i % 2, 1 + i % 12, 1 + i % 28));  // some undated
    ASSERT_TRUE(r.setText(ope::CONCEPTO, concepto));
    ASSERT_TRUE(r.setDecimal(ope::INGRESO, i % 3 ? 0 : 100 * i + 55));
    ASSERT_TRUE(r.setDecimal(ope::EGRESO, i % 3 ? 1234567 + i : 0));
    ASSERT_TRUE(f.insert());
  }

  void addAccount(int i) {
    FileAccess& f = ctx.file(TableId::CuenBanc);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(cba::NUMERO, "C" + std::to_string(1000 + i)));
    ASSERT_TRUE(f.buffer().setDecimal(cba::DEBE, 10 * i));
    ASSERT_TRUE(f.buffer().setDecimal(cba::HABER, 37 * i % 400));
    ASSERT_TRUE(f.insert());
  }

  // The records a view holds, in its order, and its sums.
  struct Seen {
    std::vector<int64_t> recnos;
    std::vector<int64_t> sums;
    bool operator==(const Seen&) const = default;
  };

  Seen viewOf(TableId table, KeyId key, const View::Filter& filter, std::vector<uint16_t> reads,
              std::optional<uint16_t> sortField, std::vector<SumTerm> sums,
              std::optional<TextProbe> probe = std::nullopt) {
    View v(ctx.file(table), key);
    if (sortField) v.sortByField(*sortField, true);
    v.setSums(std::move(sums));
    v.setFilter(filter, std::move(reads), std::move(probe));
    EXPECT_TRUE(v.reload());
    Seen seen{{}, v.sums()};
    std::vector<ViewRow> rows;
    EXPECT_TRUE(v.page(0, static_cast<int>(v.count()), rows));
    for (const ViewRow& r : rows) seen.recnos.push_back(r.recno);
    return seen;
  }

  test::TempDir dir;
  test::RecordedContext ctx;
  test::RecordingPresenter& presenter = ctx.presenter;
  Messages& messages = ctx.messages();
};

TEST_F(NarrowSearch, FindsWhatTheWholeRecordFindsInTheSameOrderWithTheSameTotals) {
  TablesInUse open(ctx, {TableId::Operacio, TableId::CuenBanc});
  const char* words[] = {"Súper mercado", "SUPER ahorro", "pago de luz", "Pago O'Brien", "café  ", "CAFÉ de olla",
                         "ñandú", "Ñandú gris", "renta*", "¿qué?", "", "x"};
  for (int i = 0; i < 360; ++i) addOperation(i, std::string(words[i % 12]) + (i % 5 ? "" : " " + std::to_string(i)));
  for (int i = 0; i < 60; ++i) addAccount(i);

  const std::string operations =
      "Fecha|@d6|ope:Fecha|Concepto|@s40|ope:Concepto|Ingreso|@n-14.2|ope:Ingreso|Egreso|@n-14.2|ope:Egreso|";
  const std::string accounts = "Número|@s15|cba:Numero|Saldo|@n-14.2|loc:saldo|";
  const std::vector<NamedValue> saldo{{"loc:saldo", ValueSource::difference(cba::DEBE, cba::HABER)}};
  const std::vector<SumTerm> totals{{{{ope::INGRESO.index, 1}}}, {{{ope::EGRESO.index, 1}}},
                                    {{{ope::INGRESO.index, 1}, {ope::EGRESO.index, -1}}}};
  struct Case {
    const char* criterion;
    bool onAccounts;
    bool sorted;
  } cases[] = {
      {"MATCH(ope:Concepto,'*súper*',17)", false, false},
      {"MATCH(ope:Concepto,'*super*',17)", false, true},
      {"MATCH(ope:Concepto,'pago o''brien*',17)", false, false},
      {"MATCH(ope:Concepto,'café',17)", false, false},
      {"MATCH(ope:Concepto,'ñandú*',17)", false, true},
      {"MATCH(ope:Concepto,'renta?',17)", false, false},
      {"MATCH(ope:Concepto,'?',17)", false, false},
      {"MATCH(ope:Concepto,'',17)", false, false},
      {"MATCH(ope:Ingreso,'*.55',17)", false, false},
      {"MATCH(ope:Egreso,'12,345*',17)", false, true},
      {"MATCH(ope:Fecha,'*/03/2025',17)", false, false},
      {"MATCH(ope:Fecha,'0?/*',17)", false, true},
      {"MATCH(loc:saldo,'-*',17)", true, false},
      {"MATCH(loc:saldo,'*0.00',17)", true, true},
  };
  for (const Case& c : cases) {
    const TableId table = c.onAccounts ? TableId::CuenBanc : TableId::Operacio;
    const KeyId key = c.onAccounts ? cba::KEYNUMERO : ope::KEYFECHA;
    const auto compiled = compileCriterion(c.criterion, ctx.file(table).def(), c.onAccounts ? saldo : std::vector<NamedValue>{},
                                           parseSearchColumns(c.onAccounts ? accounts : operations));
    ASSERT_TRUE(compiled) << c.criterion;
    EXPECT_FALSE(compiled->reads.empty()) << c.criterion;
    const std::optional<uint16_t> sort = c.sorted ? std::optional<uint16_t>(c.onAccounts ? cba::DEBE.index
                                                                                          : ope::CONCEPTO.index)
                                                  : std::nullopt;
    const std::vector<SumTerm> sums = c.onAccounts ? std::vector<SumTerm>{{{{cba::DEBE.index, 1}}}} : totals;
    const Seen whole = viewOf(table, key, compiled->filter, {}, sort, sums);
    const Seen narrow = viewOf(table, key, compiled->filter, compiled->reads, sort, sums);
    EXPECT_EQ(narrow, whole) << c.criterion;
    EXPECT_FALSE(whole.recnos.empty()) << c.criterion << ": a case that finds nothing shows nothing";
  }
}

// Ctrl+F and F3: the first match from a place in the view, read narrowly.
TEST_F(NarrowSearch, FindFromAPlaceAgreesWithTheWholeRecord) {
  TablesInUse open(ctx, {TableId::Operacio});
  for (int i = 0; i < 200; ++i) addOperation(i, i % 9 == 4 ? "Pago de renta" : "Otra cosa");
  const auto compiled = compileCriterion("MATCH(ope:Concepto,'*renta',17)", ctx.file(TableId::Operacio).def(), {},
                                         parseSearchColumns("Concepto|@s40|ope:Concepto|"));
  ASSERT_TRUE(compiled);
  View v(ctx.file(TableId::Operacio), ope::KEYFECHA);
  ASSERT_TRUE(v.reload());
  int matches = 0;
  for (int64_t from = 0; from < v.count(); from += 13) {
    int64_t whole = -2, narrow = -3;
    ASSERT_TRUE(v.find(from, compiled->filter, whole));
    ASSERT_TRUE(v.find(from, compiled->filter, narrow, compiled->reads));
    EXPECT_EQ(narrow, whole) << from;
    matches += whole >= 0;
  }
  EXPECT_GT(matches, 0);
}

// A criterion with a run of three literal characters reads the text
// index's candidates instead of the whole table; what it finds, in what
// order, with what totals, and where Ctrl+F and F3 stop, is what the scan
// gives, over the crafted values and patterns of the searches above.
TEST_F(NarrowSearch, TheTextIndexFindsWhatTheScanFinds) {
  TablesInUse open(ctx, {TableId::Operacio});
  const char* words[] = {"Súper mercado", "SUPER ahorro", "pago de luz", "Pago O'Brien", "café  ", "CAFÉ de olla",
                         "ñandú", "Ñandú gris", "renta*", "¿qué?", "", "x", "Banco del Sur", "Computer",
                         "Compiler", "mississippi", "a*b", "aXXbYYb", "(sur)", "cfe 2024 enero", "CFE 2023",
                         "Àrbol", "àrbol", "supéR"};
  const int kinds = static_cast<int>(std::size(words));
  for (int i = 0; i < 20 * kinds; ++i)
    addOperation(i, std::string(words[i % kinds]) + (i % 5 ? "" : " " + std::to_string(i)));
  const std::vector<SumTerm> totals{{{{ope::INGRESO.index, 1}}}, {{{ope::EGRESO.index, 1}}}};
  const char* patterns[] = {"*súper*", "*super*", "super*", "pago o''brien*", "café", "ñandú*", "*ÑANDÚ*",
                            "renta?", "*cfe 2024*", "*sur*", "*SUR", "Co??uter", "*sis*ip*", "*ssi*ppi",
                            "a*b", "(*)", "*àrbol*", "*ÀRBOL*", "*upé*", "*qué?*", "*zzz*", "x", "*", ""};
  const auto& def = ctx.file(TableId::Operacio).def();
  int narrowed = 0;
  for (const char* pattern : patterns) {
    const std::string criterion = std::string("MATCH(ope:Concepto,'") + pattern + "',17)";
    const auto compiled = compileCriterion(criterion, def, {}, parseSearchColumns("Concepto|@s40|ope:Concepto|"));
    ASSERT_TRUE(compiled) << criterion;
    if (!compiled->probe) continue;
    EXPECT_TRUE(ctx.file(TableId::Operacio).reader().narrows(compiled->probeOrNull())) << criterion;
    ++narrowed;
    for (const std::optional<uint16_t> sort : {std::optional<uint16_t>(), std::optional<uint16_t>(ope::CONCEPTO.index)}) {
      const Seen scanned = viewOf(TableId::Operacio, ope::KEYFECHA, compiled->filter, compiled->reads, sort, totals);
      const Seen indexed =
          viewOf(TableId::Operacio, ope::KEYFECHA, compiled->filter, compiled->reads, sort, totals, compiled->probe);
      EXPECT_EQ(indexed, scanned) << criterion << (sort ? " sorted" : "");
    }
    // Ctrl+F and F3 in the key's order and in a list sorted by a column.
    View byKey(ctx.file(TableId::Operacio), ope::KEYFECHA);
    View sorted(ctx.file(TableId::Operacio), ope::KEYFECHA);
    sorted.sortByField(ope::CONCEPTO.index, false);
    for (View* v : {&byKey, &sorted}) {
      ASSERT_TRUE(v->reload());
      for (int64_t from = 0; from < v->count(); from += 37) {
        int64_t scanned = -2, indexed = -3;
        ASSERT_TRUE(v->find(from, compiled->filter, scanned, compiled->reads));
        ASSERT_TRUE(v->find(from, compiled->filter, indexed, compiled->reads, compiled->probeOrNull()));
        EXPECT_EQ(indexed, scanned) << criterion << " from " << from << (v == &sorted ? " sorted" : "");
      }
    }
  }
  EXPECT_GE(narrowed, 15) << "most patterns above go through the index";
}

}  // namespace
}  // namespace fin::ui
