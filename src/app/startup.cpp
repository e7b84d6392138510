// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

#include "app/close_on_signals.h"
#include "app/daily_backup.h"
#include "app/data_directory.h"
#include "app/drag_setting.h"
#include "app/export_command.h"
#include "app/import_command.h"
#include "app/salvage_command.h"
#include "app/settings_check.h"
#include "data/recovery/backup.h"
#include "data/access/context.h"
#include "data/access/repair_service.h"
#include "data/event_log.h"
#include "data/rules/demo_register.h"
#include "data/recovery/table_repair.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
#include "ledger/browse_operacio.h"
#include "ui/browse_part.h"
#include "ui/icons.h"
#include "ui/message_box_presenter.h"
#include "ui/number_convention.h"
#include "ui/picture.h"
#include "ui/platform.h"
#include "scheduled/schedule_windows.h"

namespace fin::app {
namespace {

constexpr const char* kUsage =
    "Uso: finanzas [--data-dir DIRECTORIO] [--generate-demo N] [--reparar ARCHIVO]\n"
    "              [--exportar TABLA ARCHIVO] [--importar ARCHIVO --cuenta NÚMERO]\n"
    "              [--importar ARCHIVO|CARPETA|ZIP [--rfc RFC]]\n"
    "              [--programadas] [--version] [--help]\n"
    "  --data-dir DIRECTORIO   guarda y lee los datos en DIRECTORIO\n"
    "                          (si no se indica: ~/.local/share/finanzas)\n"
    "  --generate-demo N       agrega un registro de demostración de N operaciones y termina\n"
    "                          (sin --data-dir, solo en un registro vacío)\n"
    "  --reparar ARCHIVO       recupera los registros legibles de un archivo dañado en\n"
    "                          ARCHIVO.recuperado, sin cambiar ARCHIVO, y termina\n"
    "  --exportar TABLA ARCHIVO escribe la tabla TABLA (Operacio, OPE, Deudores...) entera\n"
    "                          en el archivo CSV ARCHIVO, un campo por columna, y termina\n"
    "  --importar ARCHIVO --cuenta NÚMERO\n"
    "                          importa los movimientos nuevos del extracto ARCHIVO (OFX,\n"
    "                          QIF, CSV, Norma 43, camt.053 o Excel) a la cuenta\n"
    "                          bancaria NÚMERO, y termina\n"
    "  --importar ARCHIVO|CARPETA|ZIP [--rfc RFC]\n"
    "                          importa las facturas electrónicas (CFDI) nuevas del archivo\n"
    "                          XML, de la carpeta o del ZIP del SAT a cuentas por cobrar y\n"
    "                          por pagar, con sus pagos, y termina; --rfc da el RFC de la\n"
    "                          empresa cuando los libros aún no lo tienen\n"
    "  --programadas           registra las operaciones programadas que vencieron y se\n"
    "                          registran solas (para un temporizador diario), y termina\n"
    "  --version               muestra la versión y termina\n"
    "  -h, --help              muestra este uso y termina\n";

int generateDemo(Context& ctx, int64_t operations) {
  DemoSize size;
  size.operations = operations;
  size.receivables = std::max<int64_t>(10, operations / 10);
  size.payables = std::max<int64_t>(5, operations / 20);
  size.years = 5;
  std::printf("Generando %lld operaciones en %s\n", static_cast<long long>(operations), ctx.dataDir().c_str());
  Status s = generateDemoRegister(ctx, size, [](int64_t done) {
    std::printf("  %lld operaciones\n", static_cast<long long>(done));
    std::fflush(stdout);
  });
  if (!s) {
    std::fprintf(stderr, "No se pudo generar el registro: %s\n", s.errorText().c_str());
    return 1;
  }
  std::printf("Listo.\n");
  return 0;
}

// Posts what is due today and posts by itself; lists on stdout what waits
// for the user (asked, estimated, or with something in the way).
int postScheduledOnTerminal(const std::filesystem::path& dir, Messages& messages) {
  Context context(dir, messages);
  scheduled::PostingRun run;
  if (!scheduled::postDueNow(context, ui::today(), run)) return 1;  // said on the terminal
  std::printf("Operaciones programadas registradas: %d\n", run.posted);
  for (const scheduled::DueItem& item : run.waiting)
    std::printf("Pendiente: %s del %s%s%s\n", item.description.c_str(),
                ui::Picture::parse("@d6")->formatDate(item.occurrence.date).c_str(),
                item.problem.empty() ? "" : ": ", item.problem.c_str());
  return 0;
}

}  // namespace

const char* programVersion() { return FINANZAS_VERSION; }

Arguments parseArguments(const QStringList& list) {
  Arguments a;
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption dataDir("data-dir", "", "DIRECTORIO");
  const QCommandLineOption demo("generate-demo", "", "N");
  const QCommandLineOption salvage("reparar", "", "ARCHIVO");
  const QCommandLineOption exporting("exportar", "", "TABLA");  // its ARCHIVO is the one positional argument
  const QCommandLineOption importing("importar", "", "ARCHIVO");
  const QCommandLineOption account("cuenta", "", "NÚMERO");
  const QCommandLineOption rfc("rfc", "", "RFC");
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version("version");
  const QCommandLineOption scheduledOption("programadas");
  parser.addOptions({dataDir, demo, salvage, exporting, importing, account, rfc, help, version, scheduledOption});
  if (!parser.parse(list)) {
    const QStringList unknown = parser.unknownOptionNames();
    a.error = unknown.isEmpty() ? "Falta el valor de una opción (" + parser.errorText().toStdString() + ")"
                                : "Opción desconocida: " + unknown.front().toStdString();
    return a;
  }
  QStringList positional = parser.positionalArguments();
  if (parser.isSet(exporting)) {
    if (positional.isEmpty()) {
      a.error = "--exportar espera la tabla y el archivo: --exportar TABLA ARCHIVO";
      return a;
    }
    a.exportTable = ExportRequest{parser.value(exporting).toStdString(), positional.takeFirst().toStdString()};
  }
  // --cuenta (a bank statement) and --rfc (invoices) only go with --importar; which one the file needs is
  // told by its content (import_command.h).
  if (!parser.isSet(importing) && (parser.isSet(account) || parser.isSet(rfc))) {
    a.error = "--importar y --cuenta van juntas: --importar ARCHIVO --cuenta NÚMERO (o --importar ARCHIVO --rfc RFC)";
    return a;
  }
  if (parser.isSet(importing))
    a.importFile = ImportRequest{parser.value(importing).toStdString(), parser.value(account).toStdString(),
                                 parser.value(rfc).toStdString()};
  if (!positional.isEmpty()) {
    a.error = "Argumento desconocido: " + positional.front().toStdString();
    return a;
  }
  if (parser.isSet(dataDir)) a.dataDir = parser.value(dataDir).toStdString();
  if (parser.isSet(demo)) {
    bool ok = false;
    const qlonglong n = parser.value(demo).toLongLong(&ok);
    if (!ok || n <= 0 || n > 100000000) a.error = "--generate-demo espera un número de operaciones";
    else a.demoOperations = n;
  }
  if (parser.isSet(salvage)) a.salvage = parser.value(salvage).toStdString();
  a.help = parser.isSet(help);
  a.version = parser.isSet(version);
  a.postScheduled = parser.isSet(scheduledOption);
  return a;
}

void configureApplication() {
  QCoreApplication::setApplicationName("finanzas");
  QCoreApplication::setApplicationVersion(programVersion());
  QGuiApplication::setDesktopFileName("org.finanzaspersonales.Finanzas");
  (void)installSpanishTranslations();  // without Qt's translation files its texts stay English
}

bool installSpanishTranslations() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

bool runsWithoutWindows(const Arguments& a) {
  return a.help || a.version || !a.error.empty() || a.demoOperations || a.salvage || a.exportTable || a.importFile ||
         a.postScheduled;
}

// A presenter for work on the terminal: messages are printed, not shown.
class TerminalPresenter : public MessagePresenter {
 public:
  Button present(const MessageBoxSpec& box) override {
    std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
    return box.defaultButton;
  }
  void endProgram() override {}
};

namespace {

// The day's backup begins this long after the main window is shown, once
// its first page is read and drawn.
constexpr std::chrono::seconds kBackupAfterStart{1};

// Runs a task of the repair service on the windows' thread, after `delay`.
void postToTheWindows(std::chrono::milliseconds delay, std::function<void()> task) {
  QMetaObject::invokeMethod(
      qApp, [delay, task = std::move(task)] { QTimer::singleShot(delay, qApp, task); }, Qt::QueuedConnection);
}

// Calls `act` once the main window shows (after the access window or the wizard).
class WhenTheMainWindowShows : public QObject {
 public:
  explicit WhenTheMainWindowShows(std::function<void()> act) : act_(std::move(act)) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (act_ && event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && watched->objectName() == "BrowseOperacio") {
      qApp->removeEventFilter(this);
      std::exchange(act_, nullptr)();
    }
    return false;
  }

 private:
  std::function<void()> act_;
};

// Every list of a repaired table shows it again: counts, order and totals.
void showAgain(TableId table) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (ui::BrowsePart* list : top->findChildren<ui::BrowsePart*>())
      if (list->decl().table == table) list->reload();
}

// The first data file in `dir` whose pages are damaged, if any: demonstration
// data are never appended to a damaged table (the user repairs it first).
std::optional<std::string> damagedFile(const std::filesystem::path& dir) {
  for (const TableDef& t : allTables()) {
    const std::filesystem::path file = dir / std::string(t.diskName);
    StoreFile store(t);
    const StoreFile::OpenOutcome opened = store.open(file.string(), {.readOnly = true});
    if (opened == StoreFile::OpenOutcome::Damaged ||
        (opened == StoreFile::OpenOutcome::Opened && !checkIntegrity(store.connection(), keptStructuresFor(t), false)))
      return file.filename().string();
  }
  return std::nullopt;
}

}  // namespace

int runWithoutWindows(const Arguments& arguments) {
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "%s\n%s", arguments.error.c_str(), kUsage);
    return 2;
  }
  if (arguments.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments.version) {
    std::printf("finanzas %s\n", programVersion());
    return 0;
  }
  TerminalPresenter presenter;
  Messages messages(presenter);
  const std::filesystem::path dir = arguments.dataDir.value_or(defaultDataDirectory());
  // An export reads the data as they are: it prepares no directory.
  if (arguments.exportTable)
    return exportOnTerminal(dir, messages, arguments.exportTable->table, arguments.exportTable->file);
  if (auto reason = prepareDataDirectory(dir)) {
    std::fprintf(stderr, "No se puede usar el directorio %s: %s\n", dir.c_str(), reason->c_str());
    return 1;
  }
  event_log::useDirectory(dir);
  if (arguments.salvage) return salvageOnTerminal(dir, *arguments.salvage);
  if (arguments.importFile)
    return importOnTerminal(dir, messages, arguments.importFile->file, arguments.importFile->account,
                            arguments.importFile->rfc);
  if (arguments.postScheduled) return postScheduledOnTerminal(dir, messages);
  Context context(dir, messages);
  // Demonstration data never lands in a user's real books unasked.
  if (!arguments.dataDir) {
    TablesInUse open(context, {TableId::Operacio});
    int64_t operations = 0;
    if (!context.file(TableId::Operacio).reader().countAll(operations)) return 1;  // reported on the terminal
    if (operations > 0) {
      std::fprintf(stderr,
                   "El registro de %s ya tiene %lld operaciones: no se agregan datos de demostración.\n"
                   "Indique un directorio de prueba con --data-dir DIRECTORIO.\n",
                   dir.c_str(), static_cast<long long>(operations));
      return 1;
    }
  }
  if (auto damaged = damagedFile(dir)) {
    std::fprintf(stderr,
                 "El archivo %s de %s está dañado: no se agregan datos de demostración.\n"
                 "Ábralo en el programa (su lista) para repararlo, o restáurelo desde %s/.\n",
                 damaged->c_str(), dir.c_str(), (dir / backup::kFolder).c_str());
    return 1;
  }
  return generateDemo(context, *arguments.demoOperations);
}

int runProgram(const Arguments& arguments) {
  // 1. The message service (the open-window registry lives from its first use).
  ui::MessageBoxPresenter presenter;
  Messages messages(presenter);

  const std::filesystem::path dir = arguments.dataDir.value_or(defaultDataDirectory());
  bool diskFull = false;
  if (auto reason = prepareDataDirectory(dir, &diskFull)) {
    MessageArgs args;
    args.file = dir.string();
    args.errorText = *reason;
    (void)messages.raise(msg::CreateError, args);  // fatal: it ends the program
    return 1;
  }
  event_log::useDirectory(dir);
  // No room left: the books are opened for reading only, and the user told why.
  if (diskFull) FileAccess::readOnlyBooks(dir, messages);
  // Files an earlier version left readable by others become the owner's alone.
  if (auto reason = makeExistingFilesPrivate(dir))
    messages.tell("Permisos de los datos",
                  "No se pudo dejar legible solo para usted: " + *reason +
                      ". Cambie sus permisos (chmod 600 para los archivos, 700 para las carpetas).",
                  MessageIcon::Exclamation);
  // Repairs that a kill or "Salir" cut short are finished before any window.
  if (!diskFull) repairPendingFiles(dir, messages);
  // Settings that cannot be read are restored from a backup, or the program ends saying how to get back in.
  if (!settingsUsable(dir, messages)) return 1;
  // 2. The settings file beside the data files.
  QSettings settings(QString::fromStdString((dir / "kovar.INI").string()), QSettings::IniFormat);
  // Amounts are written and typed with the user's separators from here on.
  ui::useNumberConvention(settings);
  // 3. The main thread's tables; no file is opened yet.
  Context context(dir, messages);
  // 4. The default icon of every window.
  QApplication::setWindowIcon(ui::icon(ui::Icon::Program));
  // 5. The desktop drag setting, switched off while the program runs.
  std::unique_ptr<DragSetting> drag = platformDragSetting();
  DragSettingGuard dragGuard(*drag);
  // 6. The main window, for as long as the program lasts; meanwhile a
  // termination signal closes it as "Salir" does, the day's backup is made
  // once the window is up, and a file found damaged is repaired in the
  // background, its lists shown again once it is.
  RepairService repairs(dir, messages, postToTheWindows);
  repairs.onRepaired(showAgain);
  WhenTheMainWindowShows activate([&repairs] { repairs.activate(); });
  DailyBackup dailyBackup(dir, messages);
  if (!diskFull) QTimer::singleShot(kBackupAfterStart, &dailyBackup, &DailyBackup::start);
  {
    CloseOnSignals closeOnSignals;
    ledger::BrowseOperacio(context);
  }
  dailyBackup.stop();  // a backup still running is made again at the next start
  repairs.stop();      // a repair still running is finished at the next start
  // The lists started on their own close with it, releasing their tables while
  // the message service they report to is still there.
  for (QWidget* w : QApplication::topLevelWidgets()) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // 7 and 8: the guard restores the setting; the context, settings and messages go in reverse.
  return 0;
}

}  // namespace fin::app
