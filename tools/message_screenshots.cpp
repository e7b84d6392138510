// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every box of the damage and backup paths into PNG files
// ("mensaje-NN.png"), each raised by its fault staged for real on a small
// demonstration register — a page overwritten, a file another connection
// holds, a file nothing of which can be read, a data file that is a link, a
// backup folder that cannot be made — so that each is read once as the user
// sees it:
//   build/finanzas_message_screenshots DIRECTORY
// (runs offscreen; `make message-screenshots` writes docs/images).
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "app/daily_backup.h"
#include "data/access/context.h"
#include "data/access/repair_service.h"
#include "data/recovery/backup.h"
#include "data/rules/demo_register.h"
#include "data/schema/tables.h"
#include "ui/message_box_presenter.h"

using namespace fin;
namespace fs = std::filesystem;

namespace {

QString outDir;
std::set<uint16_t> shot;

// The program's own boxes, each saved as it shows (the first of each
// number), then answered: with "No" where a question would change the
// data, with the default button otherwise.
class ShootingPresenter : public ui::MessageBoxPresenter {
 public:
  Button present(const MessageBoxSpec& box) override {
    std::fprintf(stderr, "mensaje %u: %s\n", box.number, box.text.c_str());
    QTimer::singleShot(150, [number = box.number] {
      auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (shot.insert(number).second) dialog->grab().save(outDir + QString("/mensaje-%1.png").arg(number));
      QAbstractButton* answer = dialog->button(QMessageBox::No);
      if (!answer) answer = dialog->defaultButton();
      if (answer) answer->click();
      else dialog->accept();
    });
    return MessageBoxPresenter::present(box);
  }
  void endProgram() override {}
};

// The page number of the `nth` leaf page of `tree`, read with the dbstat table.
int64_t leafPage(const fs::path& file, const char* tree, int nth) {
  sqlite3* db = nullptr;
  int64_t page = 0;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET ?2";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, tree, -1, SQLITE_STATIC);
      sqlite3_bind_int(st, 2, nth);
      if (sqlite3_step(st) == SQLITE_ROW) page = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return page;
}

// A damaged disk: the page's bytes replaced by garbage.
void overwritePage(const fs::path& file, int64_t page) {
  constexpr int64_t kPageSize = 4096;
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((page - 1) * kPageSize);
  const std::string garbage(kPageSize, '\xA5');
  f.write(garbage.data(), kPageSize);
}

// A fresh copy of the register, in a directory of its own.
fs::path stage(const fs::path& root, const fs::path& original, const char* name) {
  const fs::path dir = root / name;
  fs::copy(original, dir, fs::copy_options::recursive);
  return dir;
}

// Runs the event loop until `done` holds (the repairs' tasks, the boxes).
void runUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void post(std::chrono::milliseconds delay, std::function<void()> task) {
  QMetaObject::invokeMethod(
      qApp, [delay, task = std::move(task)] { QTimer::singleShot(delay, qApp, task); }, Qt::QueuedConnection);
}

// Reads Operacio to its end, as a report's walk does.
void walk(Context& ctx) {
  FileAccess& f = ctx.file(TableId::Operacio);
  if (!f.set(ope::KEYID)) return;
  while (f.next()) {
  }
}

// 64 while it is repaired, 45 once a damaged leaf of the register was salvaged.
void repairedInTheBackground(const fs::path& dir, Messages& messages) {
  overwritePage(dir / "kovar07.tps", leafPage(dir / "kovar07.tps", "Operacio", 10));
  RepairService service(dir, messages, post);
  service.activate();
  Context ctx(dir, messages);
  TablesInUse open(ctx, {TableId::Operacio});
  walk(ctx);
  runUntil([&] { return !service.busy(); });
}

// 46: another copy of the program holds the file, so it is read as it is.
void heldByAnother(const fs::path& dir, Messages& messages) {
  overwritePage(dir / "kovar07.tps", leafPage(dir / "kovar07.tps", "Operacio", 10));
  sqlite3* other = nullptr;
  sqlite3_open_v2((dir / "kovar07.tps").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  {
    RepairService service(dir, messages, post);
    service.activate();
    Context ctx(dir, messages);
    TablesInUse open(ctx, {TableId::Operacio});
    walk(ctx);
    runUntil([&] { return service.readAsItIs(TableId::Operacio); });
  }
  sqlite3_close(other);
}

// 44: the kept sums' page damaged, rebuilt from the records at the open.
void keysRebuilt(const fs::path& dir, Messages& messages) {
  overwritePage(dir / "kovar07.tps", leafPage(dir / "kovar07.tps", "Operacio_sumas", 0));
  Context ctx(dir, messages);
  TablesInUse open(ctx, {TableId::Operacio});
  int64_t n = 0;
  (void)ctx.file(TableId::Operacio).reader().countAll(n);
}

// 65, answered "No", then 68: not one record of the banks can be read.
void nothingReadable(const fs::path& dir, Messages& messages) {
  backup::Outcome made;
  (void)backup::backUpDaily(dir, *Date::fromYmd(2026, 12, 10), made);
  std::ofstream(dir / "BANCOS", std::ios::trunc) << std::string(16384, 'x');
  Context ctx(dir, messages);
  TablesInUse open(ctx, {TableId::Bancos});
  int64_t n = 0;
  (void)ctx.file(TableId::Bancos).reader().countAll(n);
}

// 67: the banks' file is a link to a place outside the data directory.
void linkedFile(const fs::path& dir, Messages& messages) {
  fs::remove(dir / "BANCOS");
  fs::create_symlink("/media/memoria/BANCOS", dir / "BANCOS");
  Context ctx(dir, messages);
  TablesInUse open(ctx, {TableId::Bancos});
  int64_t n = 0;
  (void)ctx.file(TableId::Bancos).reader().countAll(n);
}

// 55 and 56: the day's backup, with no repair service (the commands
// without windows), meets a damaged file and a backup dated ahead.
void dailyBackupMeetsDamage(const fs::path& dir, Messages& messages) {
  overwritePage(dir / "kovar07.tps", leafPage(dir / "kovar07.tps", "Operacio", 10));
  fs::create_directories(dir / backup::kFolder / "2099-01-01");
  std::ofstream(dir / backup::kFolder / "2099-01-01" / backup::kMark) << "respaldo\n";
  app::DailyBackup daily(dir, messages);
  daily.start();
  daily.wait();
}

// 47: the backup folder cannot be made (a file has its name).
void backupFails(const fs::path& dir, Messages& messages) {
  std::ofstream(dir / backup::kFolder) << "no es una carpeta";
  app::DailyBackup daily(dir, messages);
  daily.start();
  daily.wait();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  outDir = argc > 1 ? argv[1] : "mensajes";
  const fs::path root = fs::temp_directory_path() / "finanzas-mensajes";
  fs::remove_all(root);
  fs::create_directories(root / "original");
  ShootingPresenter presenter;
  presenter.setSpanishCaptions(true);  // as from the main window's opening
  Messages messages(presenter);
  {
    Context ctx(root / "original", messages);
    DemoSize size;
    size.operations = 3000;
    if (!generateDemoRegister(ctx, size)) return 1;
  }
  const fs::path original = root / "original";
  repairedInTheBackground(stage(root, original, "fondo"), messages);
  heldByAnother(stage(root, original, "ocupado"), messages);
  keysRebuilt(stage(root, original, "sumas"), messages);
  nothingReadable(stage(root, original, "ilegible"), messages);
  linkedFile(stage(root, original, "enlace"), messages);
  FileAccess::readOnlyBooks(root / "original", messages);  // 66: no room left on the disk
  dailyBackupMeetsDamage(stage(root, original, "respaldo"), messages);
  backupFails(stage(root, original, "sin-respaldo"), messages);
  fs::remove_all(root);
  for (uint16_t n : {44, 45, 46, 47, 55, 56, 64, 65, 66, 67, 68})
    if (!shot.contains(n)) std::fprintf(stderr, "falta el mensaje %u\n", n);
  return shot.size() >= 11 ? 0 : 1;
}
