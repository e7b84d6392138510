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

// The questions of an import, asked of the user.
class WindowQuestions : public ImportQuestions {
 public:
  WindowQuestions(Context& context, std::filesystem::path file) : context_(context), file_(std::move(file)) {}

  void refuse(const std::string& why) override { imports::refuse(context_, file_, why); }

  void tell(const std::vector<std::string>& warnings) override {
    MessageArgs args;
    args.file = file_.filename().string();
    for (const std::string& w : warnings) args.message += (args.message.empty() ? "" : "|") + w;
    (void)context_.messages().raise(msg::StatementWarnings, args);
  }

  bool survey(LongJob& job) override {
    // The job lives on the engine's stack for as long as the window runs it.
    return runWithProgress(context_, QString::fromUtf8(kTitle), QString::fromUtf8("Leyendo el archivo..."),
                           std::shared_ptr<LongJob>(&job, [](LongJob*) {}));
  }

  std::optional<size_t> fileAccount(const std::vector<FileAccount>& accounts) override {
    QStringList items;
    for (const FileAccount& a : accounts) items << QString::fromStdString(a.label);
    const std::optional<int> picked =
        choose(QString::fromUtf8("El archivo tiene varias cuentas. ¿Cuál importa?"), items, 0);
    if (!picked) return std::nullopt;
    return static_cast<size_t>(*picked);
  }

  std::optional<size_t> registerAccount(const std::vector<std::string>& accounts,
                                        std::optional<size_t> proposed) override {
    QStringList items;
    for (const std::string& a : accounts) items << QString::fromStdString(a);
    // With no account named by the file, the list opens at its first.
    const int current = proposed ? static_cast<int>(*proposed) : 0;
    const std::optional<int> picked =
        choose(QString::fromUtf8("Cuenta bancaria a la que se importan los movimientos:"), items, current);
    if (!picked) return std::nullopt;
    return static_cast<size_t>(*picked);
  }

  std::optional<statements::DateOrder> dateOrder() override {
    const std::optional<int> picked =
        choose(QString::fromUtf8("Todas las fechas del archivo pueden leerse de las dos maneras.\n"
                                 "¿En qué orden están escritas?"),
               {QString::fromUtf8("día/mes/año"), QString::fromUtf8("mes/día/año")}, 0);
    if (!picked) return std::nullopt;
    return *picked == 0 ? statements::DateOrder::DayMonthYear : statements::DateOrder::MonthDayYear;
  }

  std::optional<statements::CsvLayout> csvColumns(const statements::CsvSample& sample,
                                                  const statements::CsvSurvey& survey,
                                                  const statements::CsvLayout& proposed, bool remembered) override {
    return ColumnasCsv(context_, sample, survey, proposed, remembered);
  }

 private:
  Context& context_;
  std::filesystem::path file_;
};

}  // namespace

namespace {

QString layoutKey(const std::string& account, statements::Format format) {
  const char* section = format == statements::Format::Spreadsheet ? "ImportarExcel/" : "ImportarCSV/";
  return QString::fromUtf8(section) + QString::fromStdString(account);
}

}  // namespace

std::optional<statements::CsvLayout> rememberedLayout(const std::filesystem::path& dataDir, const std::string& account,
                                                      statements::Format format) {
  QSettings ini = iniOf(dataDir);
  const QString text = ini.value(layoutKey(account, format)).toString();
  return statements::CsvLayout::fromText(text.toStdString());
}

void rememberLayout(const std::filesystem::path& dataDir, const std::string& account, statements::Format format,
                    const statements::CsvLayout& layout) {
  QSettings ini = iniOf(dataDir);
  ini.setValue(layoutKey(account, format), QString::fromStdString(layout.toText()));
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
  WindowQuestions questions(context, file);
  const LayoutMemory memory = [&](const std::string& account, statements::Format format) {
    return rememberedLayout(context.dataDir(), account, format);
  };
  const std::optional<SettledStatement> settled = settleStatement(*sniffed.file, accounts, memory, questions);
  if (!settled) return Response::Cancelled;
  const statements::Format format = settled->choice.file.format;
  if (format == statements::Format::Csv || format == statements::Format::Spreadsheet)
    rememberLayout(context.dataDir(), settled->account, format, settled->choice.csv);
  const StatementChoice& choice = settled->choice;
  const std::string& number = settled->account;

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
      QString::fromUtf8("Extractos bancarios (*.ofx *.qfx *.qbo *.qif *.csv *.txt *.n43 *.c43 *.aeb *.q43 *.xml "
                        "*.xlsx *.xls *.OFX *.QFX *.QBO *.QIF *.CSV *.TXT *.N43 *.C43 *.AEB *.Q43 *.XML *.XLSX *.XLS);;"
                        "Todos los archivos (*)"));
  if (!path) return Response::Cancelled;
  return importFile(context, path->toStdString());
}

}  // namespace fin::imports
