// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import_command.h"

#include <cstdio>
#include <memory>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "imports/import_flow.h"
#include "imports/import_log.h"
#include "imports/import_preview.h"
#include "imports/import_session.h"
#include "imports/import_writer.h"
#include "imports/statement_choice.h"
#include "ui/platform.h"

namespace fin::app {
namespace {

bool fail(const std::string& why) {
  std::fprintf(stderr, "No se importó nada: %s\n", why.c_str());
  return false;
}

bool settleOfx(imports::StatementChoice& choice, const std::string& account) {
  auto ofx = std::make_shared<statements::OfxStatement>(choice.file);
  if (!ofx->failure().empty()) return fail(ofx->failure());
  const auto& accounts = ofx->accounts();
  std::optional<size_t> named;
  for (size_t i = 0; i < accounts.size(); ++i)
    if (imports::registerAccountNamed(accounts[i].number, {account})) named = named ? std::nullopt : std::optional(i);
  if (!named && accounts.size() == 1) named = 0;
  if (!named) {
    std::string numbers;
    for (const statements::OfxAccount& a : accounts) numbers += (numbers.empty() ? "" : ", ") + a.number;
    return fail("el archivo tiene las cuentas " + numbers + " y ninguna es la " + account +
                "; impórtelo desde el programa para elegir una");
  }
  choice.ofxAccount = *named;
  choice.ofx = std::move(ofx);
  return true;
}

bool settleQif(imports::StatementChoice& choice, const std::string& account) {
  statements::QifSurvey survey(choice.file);
  survey.finish();
  if (!survey.failure().empty()) return fail(survey.failure());
  if (survey.accounts().size() > 1) {
    std::string names;
    for (const statements::QifAccount& a : survey.accounts()) {
      if (a.name == account) choice.qif.account = a.name;
      names += (names.empty() ? "" : ", ") + a.name;
    }
    if (!choice.qif.account)
      return fail("el archivo tiene las cuentas " + names + " y ninguna se llama " + account +
                  "; impórtelo desde el programa para elegir una");
  }
  if (survey.dateOrder().ambiguous)
    return fail("todas sus fechas pueden leerse como día/mes y como mes/día; impórtelo desde el programa para elegir");
  if (const auto order = survey.dateOrder().order) choice.qif.dateOrder = *order;
  if (const auto mark = survey.decimals().mark) choice.qif.decimals = *mark;
  return true;
}

bool settleCsv(imports::StatementChoice& choice, const std::filesystem::path& dataDir, const std::string& account) {
  const statements::CsvSample sample = statements::sampleCsv(choice.file);
  if (!sample.failure.empty()) return fail(sample.failure);
  const std::optional<statements::CsvLayout> remembered = imports::rememberedLayout(dataDir, account);
  const bool fits = remembered && remembered->columns == sample.layout.columns &&
                    remembered->separator == sample.layout.separator;
  statements::CsvLayout layout = fits ? *remembered : sample.layout;
  statements::CsvSurvey survey(choice.file, layout);
  survey.finish();
  if (!survey.failure().empty()) return fail(survey.failure());
  const statements::CsvConventions found = survey.conventionsFor(layout);
  if (found.dateOrder.ambiguous && !fits)
    return fail("todas sus fechas pueden leerse como día/mes y como mes/día; impórtelo desde el programa para elegir");
  if (!found.dateOrder.ambiguous && found.dateOrder.order) layout.dateOrder = *found.dateOrder.order;
  if (found.decimals.mark) layout.decimals = *found.decimals.mark;
  if (const std::string problem = layout.problem(); !problem.empty())
    return fail(problem + " Impórtelo desde el programa para indicar sus columnas");
  choice.csv = layout;
  return true;
}

// The refused transactions, one line each.
void listRefused(Context& context, int64_t importId) {
  int64_t after = 0;
  for (;;) {
    const int64_t before = after;
    (void)imports::visitRows(context, importId, after, 1000, [](const Record& row, int64_t) {
      if (row.text(mim::ESTADO) == imports::row::kRefused)
        std::fprintf(stderr, "  movimiento %lld: %s\n", static_cast<long long>(row.integer(mim::FILA)),
                     row.text(mim::MOTIVO).c_str());
      return Status::ok();
    });
    if (after == before) return;
  }
}

}  // namespace

int importOnTerminal(const std::filesystem::path& dataDir, Messages& messages, const std::filesystem::path& file,
                     const std::string& account) {
  const statements::SniffResult sniffed = statements::sniffStatement(file.string());
  if (!sniffed.file) {
    (void)fail(sniffed.refusal);
    return 1;
  }
  Context context(dataDir, messages);
  const std::vector<std::string> accounts = imports::registerAccounts(context);
  if (std::find(accounts.begin(), accounts.end(), account) == accounts.end()) {
    std::string known;
    for (const std::string& a : accounts) known += (known.empty() ? "" : ", ") + a;
    (void)fail("la cuenta «" + account + "» no está en el registro" +
               (known.empty() ? std::string(" (no tiene cuentas bancarias)") : "; sus cuentas son " + known));
    return 1;
  }
  imports::StatementChoice choice;
  choice.file = *sniffed.file;
  const bool settled = choice.file.format == statements::Format::Ofx   ? settleOfx(choice, account)
                       : choice.file.format == statements::Format::Qif ? settleQif(choice, account)
                                                                      : settleCsv(choice, dataDir, account);
  if (!settled) return 1;

  imports::ImportSession session(context,
                                 {.file = file, .format = choice.file.format, .account = account, .day = ui::today()});
  std::unique_ptr<statements::TransactionReader> reader = imports::openTransactions(choice);
  imports::PreviewBuilder preview(session, *reader);
  if (runToEnd(preview).state != Step::State::Done) return 1;  // why has been said
  imports::ImportWriter writer(session);
  if (runToEnd(writer).state != Step::State::Done) {
    (void)fail("el registro quedó como estaba");
    return 1;
  }
  const imports::ImportCounts& c = session.counts();
  std::printf("Se importaron %lld operaciones de %s a la cuenta %s (%lld duplicadas, %lld rechazadas).\n",
              static_cast<long long>(c.written), file.filename().c_str(), account.c_str(),
              static_cast<long long>(c.duplicates), static_cast<long long>(c.refused));
  if (c.refused > 0) listRefused(context, session.importId());
  return 0;
}

}  // namespace fin::app
