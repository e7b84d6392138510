// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_flow.h"

#include <QSettings>
#include <memory>

#include "data/codecs/cp1252.h"
#include "imports/csv_mapping_window.h"
#include "imports/import_preview.h"
#include "imports/import_preview_window.h"
#include "imports/import_session.h"
#include "imports/statement_choice.h"
#include "imports/survey_job.h"
#include "masterdata/account_register.h"
#include "ui/platform.h"
#include "ui/progress_window.h"
#include "ui/window_registry.h"

namespace fin::imports {

using namespace fin::ui;

namespace {

const char* const kTitle = "Importar movimientos";

QSettings iniOf(const std::filesystem::path& dataDir) {
  return QSettings(QString::fromStdString((dataDir / "kovar.INI").string()), QSettings::IniFormat);
}

void refuse(Context& context, const std::filesystem::path& file, const std::string& why) {
  MessageArgs args;
  args.file = file.filename().string();
  args.message = why;
  (void)context.messages().raise(msg::NotImported, args);
}

std::optional<int> choose(const QString& label, const QStringList& items, int current) {
  return platform().itemChooser->chooseItem(callerWindow(), QString::fromUtf8(kTitle), label, items, current);
}

// OFX: the file parsed, and which of its accounts to read.
bool settleOfx(Context& context, StatementChoice& choice, std::optional<size_t>& proposed,
               const std::vector<std::string>& accounts) {
  auto ofx = std::make_shared<statements::OfxStatement>(choice.file);
  if (!ofx->failure().empty()) {
    refuse(context, choice.file.path, ofx->failure());
    return false;
  }
  if (ofx->accounts().size() > 1) {
    QStringList items;
    for (const statements::OfxAccount& a : ofx->accounts())
      items << QString::fromStdString(a.number) + " (" + QString::fromUtf8(statements::accountTypeName(a.type)) +
                   ", " + QString::number(a.count) + " movimientos)";
    const std::optional<int> picked =
        choose(QString::fromUtf8("El archivo tiene varias cuentas. ¿Cuál importa?"), items, 0);
    if (!picked) return false;
    choice.ofxAccount = static_cast<size_t>(*picked);
  }
  proposed = registerAccountNamed(ofx->accounts()[choice.ofxAccount].number, accounts);
  choice.ofx = std::move(ofx);
  return true;
}

// QIF: the whole file surveyed, and the order of its dates asked when they cannot tell.
bool settleQif(Context& context, StatementChoice& choice) {
  statements::QifSurvey survey(choice.file);
  if (!runWithProgress(context, QString::fromUtf8(kTitle), QString::fromUtf8("Leyendo el archivo..."),
                       std::make_shared<SurveyJob<statements::QifSurvey>>(survey)))
    return false;
  if (!survey.failure().empty()) {
    refuse(context, choice.file.path, survey.failure());
    return false;
  }
  if (survey.accounts().size() > 1) {
    QStringList items;
    for (const statements::QifAccount& a : survey.accounts())
      items << QString::fromStdString(a.name.empty() ? "(sin nombre)" : a.name) + " (" + QString::fromStdString(a.type) +
                   ", " + QString::number(a.count) + " movimientos)";
    const std::optional<int> picked =
        choose(QString::fromUtf8("El archivo tiene varias cuentas. ¿Cuál importa?"), items, 0);
    if (!picked) return false;
    choice.qif.account = survey.accounts()[static_cast<size_t>(*picked)].name;
  }
  const statements::DateOrderFinding dates = survey.dateOrder();
  if (dates.order) choice.qif.dateOrder = *dates.order;
  if (dates.ambiguous) {
    const std::optional<int> picked =
        choose(QString::fromUtf8("Todas las fechas del archivo pueden leerse de las dos maneras.\n"
                                 "¿En qué orden están escritas?"),
               {QString::fromUtf8("día/mes/año"), QString::fromUtf8("mes/día/año")}, 0);
    if (!picked) return false;
    choice.qif.dateOrder = *picked == 0 ? statements::DateOrder::DayMonthYear : statements::DateOrder::MonthDayYear;
  }
  if (const auto mark = survey.decimals().mark) choice.qif.decimals = *mark;
  return true;
}

// CSV: the columns, confirmed by the user and remembered for the account.
bool settleCsv(Context& context, StatementChoice& choice, const std::string& account) {
  const statements::CsvSample sample = statements::sampleCsv(choice.file);
  if (!sample.failure.empty()) {
    refuse(context, choice.file.path, sample.failure);
    return false;
  }
  std::optional<statements::CsvLayout> remembered = rememberedLayout(context.dataDir(), account);
  const bool fits = remembered && remembered->columns == sample.layout.columns &&
                    remembered->separator == sample.layout.separator;
  const statements::CsvLayout proposed = fits ? *remembered : sample.layout;
  statements::CsvSurvey survey(choice.file, proposed);
  if (!runWithProgress(context, QString::fromUtf8(kTitle), QString::fromUtf8("Leyendo el archivo..."),
                       std::make_shared<SurveyJob<statements::CsvSurvey>>(survey)))
    return false;
  if (!survey.failure().empty()) {
    refuse(context, choice.file.path, survey.failure());
    return false;
  }
  std::optional<statements::CsvLayout> chosen = ColumnasCsv(context, sample, survey, proposed, fits);
  if (!chosen) return false;
  choice.csv = *chosen;
  rememberLayout(context.dataDir(), account, *chosen);
  return true;
}

}  // namespace

std::vector<std::string> registerAccounts(Context& context) {
  std::vector<std::string> numbers;
  for (const std::string& raw : masterdata::accountNumbers(context)) {
    std::string number = cp1252::toUtf8(raw);
    number.erase(number.find_last_not_of(' ') + 1);
    numbers.push_back(number);
  }
  return numbers;
}

std::optional<statements::CsvLayout> rememberedLayout(const std::filesystem::path& dataDir, const std::string& account) {
  QSettings ini = iniOf(dataDir);
  const QString text = ini.value("ImportarCSV/" + QString::fromStdString(account)).toString();
  return statements::CsvLayout::fromText(text.toStdString());
}

void rememberLayout(const std::filesystem::path& dataDir, const std::string& account,
                    const statements::CsvLayout& layout) {
  QSettings ini = iniOf(dataDir);
  ini.setValue("ImportarCSV/" + QString::fromStdString(account), QString::fromStdString(layout.toText()));
}

Response importFile(Context& context, const std::filesystem::path& file) {
  const statements::SniffResult sniffed = statements::sniffStatement(file.string());
  if (!sniffed.file) {
    refuse(context, file, sniffed.refusal);
    return Response::Cancelled;
  }
  const std::vector<std::string> accounts = registerAccounts(context);
  if (accounts.empty()) {
    refuse(context, file, "el registro no tiene cuentas bancarias; agregue la cuenta en «Cuentas bancarias»");
    return Response::Cancelled;
  }
  StatementChoice choice;
  choice.file = *sniffed.file;
  std::optional<size_t> proposed;
  if (choice.file.format == statements::Format::Ofx && !settleOfx(context, choice, proposed, accounts))
    return Response::Cancelled;
  QStringList items;
  for (const std::string& a : accounts) items << QString::fromStdString(a);
  const std::optional<int> account =
      choose(QString::fromUtf8("Cuenta bancaria a la que se importan los movimientos:"), items,
             static_cast<int>(proposed.value_or(0)));
  if (!account) return Response::Cancelled;
  const std::string number = accounts[static_cast<size_t>(*account)];
  if (choice.file.format == statements::Format::Qif && !settleQif(context, choice)) return Response::Cancelled;
  if (choice.file.format == statements::Format::Csv && !settleCsv(context, choice, number))
    return Response::Cancelled;

  ImportSession session(context, {.file = file, .format = choice.file.format, .account = number, .day = today()});
  std::unique_ptr<statements::TransactionReader> reader = openTransactions(choice);
  auto builder = std::make_shared<PreviewBuilder>(session, *reader);
  if (!runWithProgress(context, QString::fromUtf8(kTitle), QString::fromUtf8("Leyendo los movimientos..."), builder))
    return Response::Cancelled;
  return VistaPreviaImportacion(context, session);
}

Response ImportarMovimientos(Context& context, Request) {
  const std::optional<QString> path = platform().openChooser->chooseOpenPath(
      callerWindow(), QString::fromUtf8(kTitle),
      QString::fromUtf8("Extractos bancarios (*.ofx *.qfx *.qif *.csv *.txt *.OFX *.QFX *.QIF *.CSV *.TXT);;"
                        "Todos los archivos (*)"));
  if (!path) return Response::Cancelled;
  return importFile(context, path->toStdString());
}

}  // namespace fin::imports
