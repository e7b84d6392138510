// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import_command.h"

#include "app/invoice_import_command.h"
#include "invoices/invoice_source.h"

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

// The questions of an import, answered by the command line's rules: the
// file's account is the one that names the account given (or the only
// one), and whatever only the user could tell refuses the file.
class TerminalQuestions : public imports::ImportQuestions {
 public:
  explicit TerminalQuestions(std::string account) : account_(std::move(account)) {}

  void refuse(const std::string& why) override { (void)fail(why); }

  void tell(const std::vector<std::string>& warnings) override {
    for (const std::string& w : warnings) std::fprintf(stderr, "aviso: %s\n", w.c_str());
  }

  bool survey(LongJob& job) override { return runToEnd(job).state == Step::State::Done; }

  std::optional<size_t> fileAccount(const std::vector<imports::FileAccount>& accounts) override {
    std::vector<size_t> named;
    std::string ids;
    for (size_t i = 0; i < accounts.size(); ++i) {
      const imports::FileAccount& a = accounts[i];
      const bool names = a.isNumber ? imports::registerAccountNamed(a.id, {account_}).has_value() : a.id == account_;
      if (names) named.push_back(i);
      ids += (ids.empty() ? "" : ", ") + a.id;
    }
    if (named.size() == 1) return named.front();
    if (named.size() > 1) {
      std::string labels;
      for (size_t i : named) labels += (labels.empty() ? "" : "; ") + accounts[i].label;
      refuse("el archivo tiene varias cuentas que son la " + account_ + " (" + labels +
             "); impórtelo desde el programa para elegir una");
      return std::nullopt;
    }
    const bool byNumber = !accounts.empty() && accounts.front().isNumber;
    refuse("el archivo tiene las cuentas " + ids + (byNumber ? " y ninguna es la " : " y ninguna se llama ") +
           account_ + "; impórtelo desde el programa para elegir una");
    return std::nullopt;
  }

  std::optional<size_t> registerAccount(const std::vector<std::string>& accounts, std::optional<size_t>) override {
    const auto at = std::find(accounts.begin(), accounts.end(), account_);
    if (at == accounts.end()) return std::nullopt;  // checked before the import began
    return static_cast<size_t>(at - accounts.begin());
  }

  std::optional<statements::DateOrder> dateOrder() override {
    refuse("todas sus fechas pueden leerse como día/mes y como mes/día; impórtelo desde el programa para elegir");
    return std::nullopt;
  }

  // The proposal, with the order of the dates and the decimal mark the
  // survey found; a layout that cannot read the file refuses it.
  std::optional<statements::CsvLayout> csvColumns(const statements::CsvSample& sample,
                                                  const statements::CsvSurvey& survey,
                                                  const statements::CsvLayout& proposed, bool remembered) override {
    // Columns are taken from the header's names or the account's
    // remembered layout, never guessed from what the cells hold.
    if (!remembered && !statements::headerGivesCompleteLayout(sample)) {
      refuse("su cabecera no nombra la fecha y el importe (o el cargo y el abono). "
             "Impórtelo desde el programa para indicar sus columnas");
      return std::nullopt;
    }
    statements::CsvLayout layout = proposed;
    const statements::CsvConventions found = survey.conventionsFor(layout);
    if (found.dateOrder.ambiguous && !remembered) {
      (void)dateOrder();  // refuses: only the user can tell
      return std::nullopt;
    }
    if (!found.dateOrder.ambiguous && found.dateOrder.order) layout.dateOrder = *found.dateOrder.order;
    if (found.decimals.mark) layout.decimals = *found.decimals.mark;
    if (const std::string problem = layout.problem(); !problem.empty()) {
      refuse(problem + " Impórtelo desde el programa para indicar sus columnas");
      return std::nullopt;
    }
    return layout;
  }

 private:
  std::string account_;
};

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
                     const std::string& account, const std::string& rfc) {
  // Electronic invoices (CFDI), told by their content, go to the books, not to a bank account.
  if (invoices::looksLikeInvoices(file.string())) {
    if (!account.empty()) return fail("las facturas electrónicas no van a una cuenta; quite --cuenta"), 1;
    return importInvoicesOnTerminal(dataDir, messages, file, rfc);
  }
  if (account.empty()) {
    std::fprintf(stderr, "--importar y --cuenta van juntas para un extracto bancario: --importar ARCHIVO --cuenta NÚMERO\n");
    return 2;
  }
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
  TerminalQuestions questions(account);
  const imports::LayoutMemory memory = [&](const std::string& number, statements::Format format) {
    return imports::rememberedLayout(dataDir, number, format);
  };
  const std::optional<imports::SettledStatement> settled =
      imports::settleStatement(*sniffed.file, accounts, memory, questions);
  if (!settled) return 1;
  const imports::StatementChoice& choice = settled->choice;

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
