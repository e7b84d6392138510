// SPDX-License-Identifier: GPL-3.0-or-later
// The category proposed for an imported transaction, learned from the register.
#include <gtest/gtest.h>

#include "data/codecs/cp1252.h"
#include "imports/category_guess.h"

namespace fin::imports {
namespace {

std::string cp(const char* utf8) { return *cp1252::fromUtf8(utf8); }

TEST(CategoryGuess, FirstWordsAreWordsOfLettersFoldedAsTheKeysFoldThem) {
  struct Case {
    const char* description;
    int n;
    const char* words;
  } const cases[] = {
      {"COMPRA TARJ 1234 MERCADONA", 3, "COMPRA TARJ MERCADONA"},
      {"Pago  de   luz", 2, "PAGO DE"},
      {"12/03 RECIBO-AGUA Municipal", 2, "RECIBO AGUA"},
      {"Nómina", 1, "NÓMINA"},
      {"Nómina", 2, ""},
      {"ÁRBOL Ñandú", 2, "ÁRBOL ÑANDÚ"},
      {"REF4711 transferencia", 1, "TRANSFERENCIA"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp1252::toUtf8(firstWords(cp(c.description), c.n)), c.words) << c.description;
}

TEST(CategoryGuess, PayeeFirstThenTheLongestRunOfWordsAndTiesAlphabetically) {
  CategoryGuess g;
  g.learn(false, cp("SUPER SOL"), cp("compra semanal"), cp("Alimentos"));
  g.learn(false, cp("Super Sol"), cp("compra semanal"), cp("Alimentos"));
  g.learn(false, cp("SUPER SOL"), cp("regalo"), cp("Regalos"));
  g.learn(false, cp(""), cp("Recibo luz diciembre"), cp("Luz"));
  g.learn(false, cp(""), cp("Recibo agua diciembre"), cp("Agua"));
  g.learn(false, cp(""), cp("Recibo agua enero"), cp("Agua"));
  g.learn(false, cp(""), cp("Cuota gimnasio"), cp("Salud"));
  g.learn(false, cp(""), cp("Cuota gimnasio"), cp("Deporte"));
  g.learn(true, cp("SUPER SOL"), cp("devolución"), cp("Reembolsos"));
  struct Case {
    bool income;
    const char *payee, *description, *proposed;
  } const cases[] = {
      {false, "super sol", "cualquier cosa", "Alimentos"},  // the payee, most often, in any case
      {true, "SUPER SOL", "x", "Reembolsos"},               // incomes and expenses apart
      {false, "", "RECIBO AGUA diciembre", "Agua"},         // three words
      {false, "", "Recibo luz noviembre", "Luz"},           // two words when three match nothing
      {false, "", "Recibo gas", ""},                        // "recibo" alone is not enough
      {false, "", "Cuota gimnasio", "Deporte"},             // a tie: the first in alphabetical order
      {false, "Otro", "Nada parecido", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp1252::toUtf8(g.propose(c.income, cp(c.payee), cp(c.description))), c.proposed) << c.description;
}

}  // namespace
}  // namespace fin::imports
