// SPDX-License-Identifier: GPL-3.0-or-later
// Damage repaired where it is found, staged for real on copies of a
// generated register: a read that meets a damaged page hands the file to the
// repair service, which repairs it in the background while the rest stays
// usable and tells the user once; a file another connection holds is read
// as it is until it can be repaired; a repair stopped or killed half-way is
// finished at the next start; the first page, the text index's pages and the
// kept sums' page are every one repaired; a file no record of which can be
// read is restored from the newest backup at the user's word.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "data/access/context.h"
#include "data/access/repair_service.h"
#include "data/kept/daily_check.h"
#include "data/recovery/backup.h"
#include "data/recovery/repair_marks.h"
#include "data/recovery/repair_run.h"
#include "data/rules/demo_register.h"
#include "data/schema/tables.h"
#include "data/store/text_probe.h"
#include "support/raw_db.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using test::RawDb;
using namespace std::chrono_literals;

constexpr int64_t kOperations = 12000;

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A file's pages as they are, but for the two counters in its header that
// every transaction moves on (taking the file alone passes through one).
std::string pagesButTheCounters(const std::filesystem::path& file) {
  std::string bytes = contents(file);
  for (size_t offset : {24u, 92u})
    if (bytes.size() >= offset + 4) bytes.replace(offset, 4, 4, '\0');
  return bytes;
}

// The owning thread's queue of the service's tasks: what the program's
// event loop does, run here by the test.
class Tasks {
 public:
  RepairService::Post post() {
    return [this](std::chrono::milliseconds delay, std::function<void()> task) {
      std::lock_guard lock(guard_);
      due_.push_back({std::chrono::steady_clock::now() + delay, std::move(task)});
    };
  }
  // Runs the tasks as they fall due until `done` holds (true) or `limit` passes (false).
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::function<void()> task;
      {
        std::lock_guard lock(guard_);
        for (auto it = due_.begin(); it != due_.end(); ++it) {
          if (it->first > std::chrono::steady_clock::now()) continue;
          task = std::move(it->second);
          due_.erase(it);
          break;
        }
      }
      if (task) task();
      else std::this_thread::sleep_for(2ms);
    }
    return true;
  }

 private:
  std::mutex guard_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> due_;
};

// Walks a key to its end and counts what it reads; false at a failure.
bool walk(FileAccess& f, KeyId key, int64_t& n) {
  n = 0;
  if (!f.set(key)) return false;
  for (;;) {
    const Status s = f.next();
    if (s.code() == Code::NotFound) return true;
    if (!s) return false;
    ++n;
  }
}

// A new operation through the access object, as "Nuevo" and "Aceptar" store it.
Status addOperation(FileAccess& f, const std::string& text) {
  FIN_RETURN_IF_ERROR(f.prime());
  f.buffer().setDate(ope::FECHA, *Date::fromYmd(2026, 12, 11));
  FIN_RETURN_IF_ERROR(f.buffer().setText(ope::CONCEPTO, text));
  FIN_RETURN_IF_ERROR(f.buffer().setDecimal(ope::INGRESO, 12345));
  return f.insert();
}

// What a sound file of Operacio is: its pages, its keys, its text index and its sums.
void expectSound(const std::filesystem::path& file) {
  RawDb raw(file);
  EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(raw.exec("INSERT INTO Operacio_texto(Operacio_texto, rank) VALUES('integrity-check', 1)"), SQLITE_OK);
  EXPECT_EQ(raw.text("SELECT CUENTA || ' ' || INGRESO || ' ' || EGRESO FROM Operacio_sumas WHERE CONJUNTO = ''"),
            raw.text("SELECT count(*) || ' ' || sum(INGRESO) || ' ' || sum(EGRESO) FROM Operacio"));
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), 7);
}

// A message in the user's words: none of the store's own.
void expectPlainWords(const MessageBoxSpec& box) {
  for (const char* internal : {"***", "btree", "(11)", "(26)", "SQLITE", "database"})
    EXPECT_EQ(box.text.find(internal), std::string::npos) << internal << " in: " << box.text;
}

class RepairServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    original_ = std::make_unique<test::TempDir>();
    test::RecordingPresenter p;
    Messages m(p);
    Context ctx(original_->path(), m);
    DemoSize size;
    size.operations = kOperations;
    ASSERT_TRUE(generateDemoRegister(ctx, size));
  }
  static void TearDownTestSuite() { original_.reset(); }

  RepairServiceTest() : messages(presenter) {
    std::filesystem::copy(original_->path(), dir.path(), std::filesystem::copy_options::recursive);
  }

  std::filesystem::path operacio() const { return dir / "kovar07.tps"; }
  std::filesystem::path originalOperacio() const { return original_->path() / "kovar07.tps"; }

  static std::unique_ptr<test::TempDir> original_;
  test::TempDir dir;
  test::RecordingPresenter presenter;
  Messages messages;
  Tasks tasks;
};

std::unique_ptr<test::TempDir> RepairServiceTest::original_;

// A walk meets a damaged leaf: the file is handed to the service and let go
// of, a use meanwhile says once that it is being repaired, the repair is
// told once when done, and the list shows the records of every intact page.
TEST_F(RepairServiceTest, AReadThatMeetsDamageHasItRepairedInTheBackground) {
  const test::LeafPage leaf = test::leafPage(operacio(), "Operacio", 100);
  ASSERT_GT(leaf.cells, 0);
  test::overwritePage(operacio(), leaf.page);
  RepairService service(dir.path(), messages, tasks.post());
  service.activate();
  std::vector<TableId> repaired;
  service.onRepaired([&](TableId t) { repaired.push_back(t); });
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio, TableId::Bancos});
  FileAccess& f = ctx.file(TableId::Operacio);

  int64_t n = 0;
  EXPECT_FALSE(walk(f, ope::KEYID, n)) << "the walk meets the damage";
  EXPECT_TRUE(repair_marks::pending(operacio())) << "marked at once";
  EXPECT_TRUE(service.underRepair(TableId::Operacio));
  EXPECT_FALSE(f.reader().countAll(n)) << "not to be opened while it is repaired";
  int64_t banks = 0;
  EXPECT_TRUE(ctx.file(TableId::Bancos).reader().countAll(banks)) << "the rest stays usable";
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::RepairUnderWay})) << "said once";

  ASSERT_TRUE(tasks.runUntil([&] { return !service.busy(); }));
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::RepairUnderWay, msg::Salvaged}));
  const MessageBoxSpec& told = presenter.boxes[1];
  expectPlainWords(told);
  EXPECT_NE(told.text.find("El archivo del registro de operaciones (kovar07.tps) tenía páginas dañadas"), std::string::npos) << told.text;
  EXPECT_NE(told.text.find("se perdieron " + std::to_string(leaf.cells)), std::string::npos) << told.text;
  EXPECT_NE(told.text.find("kovar07.tps.antes-de-reparar-"), std::string::npos) << "where the copy is: " << told.text;
  EXPECT_EQ(repaired, std::vector<TableId>{TableId::Operacio}) << "its lists are shown again";
  EXPECT_FALSE(repair_marks::pending(operacio()));

  ASSERT_TRUE(walk(f, ope::KEYID, n));
  EXPECT_EQ(n, kOperations - leaf.cells);
  ASSERT_TRUE(addOperation(f, "Después de la reparación"));
  EXPECT_EQ(presenter.boxes.size(), 2u) << "nothing more to tell";
  expectSound(operacio());
}

// Another connection holds the file: no repair can be made under it, so it
// is read as it is (told once why, in the user's words) and tried again
// until the other lets go.
TEST_F(RepairServiceTest, AFileAnotherHoldsIsReadAsItIsAndRepairedOnceItIsLetGo) {
  test::overwritePage(operacio(), test::leafPage(operacio(), "Operacio", 100).page);
  auto other = std::make_unique<RawDb>(operacio());
  ASSERT_GT(other->scalar("SELECT count(*) FROM sqlite_master"), 0);
  RepairService service(dir.path(), messages, tasks.post());
  service.setRetryDelay(50ms);
  service.activate();
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  int64_t n = 0;
  EXPECT_FALSE(walk(f, ope::KEYID, n));
  ASSERT_TRUE(tasks.runUntil([&] { return service.readAsItIs(TableId::Operacio); }));
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::RepairUnderWay, msg::OpenedReadOnly}));
  EXPECT_NE(presenter.boxes[1].text.find("otra copia del programa"), std::string::npos) << presenter.boxes[1].text;
  expectPlainWords(presenter.boxes[1]);
  EXPECT_FALSE(walk(f, ope::KEYID, n));
  EXPECT_GT(n, 0) << "what can be read is read";
  EXPECT_TRUE(f.isReadOnly());
  EXPECT_TRUE(repair_marks::pending(operacio()));

  other.reset();
  ASSERT_TRUE(tasks.runUntil([&] { return presenter.numbers().back() == msg::Salvaged && !service.busy(); }));
  ASSERT_TRUE(walk(f, ope::KEYID, n));
  EXPECT_FALSE(f.isReadOnly()) << "the repaired file, open for writing again";
  expectSound(operacio());
}

// "Salir" in the middle of a repair, and a kill: the file is as it was, its
// mark stays, and the next start finishes the repair before any window.
TEST_F(RepairServiceTest, ARepairStoppedOrKilledHalfWayIsFinishedAtTheNextStart) {
  const test::LeafPage leaf = test::leafPage(operacio(), "Operacio", 100);
  test::overwritePage(operacio(), leaf.page);
  const std::string damaged = pagesButTheCounters(operacio());
  int asked = 0;
  const RepairOutcome stopped = repairTableFile(tableDef(TableId::Operacio), operacio(), "prueba",
                                                [&] { return ++asked > 200; });
  EXPECT_EQ(stopped.result, RepairOutcome::Result::Stopped) << stopped.status.errorText();
  EXPECT_TRUE(pagesButTheCounters(operacio()) == damaged) << "the file as it was";
  EXPECT_TRUE(repair_marks::pending(operacio()));
  EXPECT_FALSE(std::filesystem::exists(dir / "kovar07.tps.reparando"));

  const pid_t killed = fork();
  if (killed == 0) {
    int seen = 0;
    (void)repairTableFile(tableDef(TableId::Operacio), operacio(), "prueba", [&] {
      if (++seen > 2000) raise(SIGKILL);
      return false;
    });
    _exit(0);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed in the middle of the repair";
  EXPECT_TRUE(repair_marks::pending(operacio()));
  EXPECT_TRUE(std::filesystem::exists(dir / "kovar07.tps.reparando")) << "what it was writing";

  repairPendingFiles(dir.path(), messages);
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::Salvaged}));
  EXPECT_FALSE(repair_marks::pending(operacio()));
  EXPECT_FALSE(std::filesystem::exists(dir / "kovar07.tps.reparando"));
  expectSound(operacio());
  EXPECT_EQ(RawDb(operacio()).scalar("SELECT count(*) FROM Operacio"), kOperations - leaf.cells);
}

// The first page holds the file's header and the start of its schema:
// without it SQLite reads nothing, yet every record lies on other pages. It
// is salvaged whole, read with the program's own page size, and no record
// deleted before comes back from the pages it freed.
TEST_F(RepairServiceTest, ADamagedFirstPageIsSalvagedWithoutBringingBackDeletedRecords) {
  {
    RawDb raw(operacio());
    ASSERT_EQ(raw.exec("DELETE FROM Operacio WHERE RECNO BETWEEN 2001 AND 4000"), SQLITE_OK);
    ASSERT_GT(raw.scalar("PRAGMA freelist_count"), 10) << "their pages freed, their bytes still there";
  }
  const int64_t kept = RawDb(operacio()).scalar("SELECT count(*) FROM Operacio");
  test::overwritePage(operacio(), 1);
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    int64_t n = 0;
    ASSERT_TRUE(walk(f, ope::KEYID, n));
    EXPECT_EQ(n, kept) << "every record, and none of those deleted";
    ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::Salvaged}));
    expectPlainWords(presenter.boxes[0]);
    ASSERT_TRUE(addOperation(f, "Tras la primera página"));
    EXPECT_GT(f.currentRecno(), kOperations) << "no number given again";
  }
  expectSound(operacio());

  // The terminal's salvage reads such a file too.
  test::overwritePage(operacio(), 1);
  TableRepair::Salvage result;
  ASSERT_TRUE(salvageIntoNewFile(operacio(), dir / "salvado.tps", result));
  EXPECT_EQ(result.saved, kept + 1);
}

// The pages of the structures kept beside the table are pages of the file:
// damaged, they are rebuilt from the table, nothing is lost, and "Nuevo"
// works afterwards (a damaged page of the sums made every insert fail).
TEST_F(RepairServiceTest, DamagedPagesOfTheTextIndexAndOfTheKeptSumsAreRebuilt) {
  struct Case {
    const char* tree;
    int nth;
  } cases[] = {{"Operacio_texto_data", 20}, {"Operacio_sumas", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    std::filesystem::remove_all(dir.path());
    std::filesystem::copy(original_->path(), dir.path());
    presenter.clear();
    test::overwritePage(operacio(), test::leafPage(operacio(), c.tree, c.nth).page);
    // The day's check finds it: the copy of the file fails its check.
    backup::Outcome outcome;
    ASSERT_TRUE(backup::backUpDaily(dir.path(), *Date::fromYmd(2026, 12, 11), outcome));
    ASSERT_EQ(outcome.damaged.size(), 1u);
    EXPECT_EQ(outcome.damaged[0].file, "kovar07.tps");

    RepairService service(dir.path(), messages, tasks.post());
    service.activate();
    service.damaged(TableId::Operacio, outcome.damaged[0].why);
    ASSERT_TRUE(tasks.runUntil([&] { return !service.busy(); }));
    ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::KeysRepaired})) << "nothing lost";
    expectPlainWords(presenter.boxes[0]);
    expectSound(operacio());
    EXPECT_EQ(RawDb(operacio()).scalar("SELECT count(*) FROM Operacio"), kOperations);

    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(addOperation(f, "Nuevo tras reparar"));
    EXPECT_EQ(presenter.boxes.size(), 1u);
    // The day's backup now holds the repaired file, not the older copy.
    EXPECT_FALSE(std::filesystem::exists(outcome.folder / backup::kDamagedNote));
    RawDb copy(outcome.folder / "kovar07.tps");
    EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM Operacio"), kOperations);
  }
}

// The damaged sums' page met when the file is opened: repaired at once
// where no service runs (at the start, before the main window).
TEST_F(RepairServiceTest, ADamagedPageOfTheSumsMetAtTheOpenIsRepairedThere) {
  test::overwritePage(operacio(), test::leafPage(operacio(), "Operacio_sumas", 0).page);
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  ASSERT_TRUE(addOperation(f, "Nuevo"));
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::KeysRepaired}));
  ASSERT_TRUE(f.cancelPrimed());
  int64_t n = 0;
  ASSERT_TRUE(f.reader().countAll(n));
  EXPECT_EQ(n, kOperations + 1);
  expectSound(operacio());
}

// Another tool inserts a record under the number of one deleted before:
// beyond no number the structures cover, yet they take it into account
// while the program has the file open (another connection wrote), and at
// the next start's look for those that came while it was closed.
TEST_F(RepairServiceTest, ARecordAToolInsertsUnderAnOldNumberIsIndexedAndSummed) {
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  const std::string insert =
      "INSERT INTO Operacio (RECNO, ID, FECHA, TIPO, CONCEPTO, INGRESO) SELECT 17, 900017, FECHA, 'INGRESO', "
      "'Herramienta externa', 5000 FROM Operacio WHERE RECNO = 18";
  int64_t before = 0;
  ASSERT_TRUE(f.reader().countAll(before));
  {
    RawDb raw(operacio());
    ASSERT_EQ(raw.exec("DELETE FROM Operacio WHERE RECNO = 17"), SQLITE_OK);
    ASSERT_EQ(raw.exec(insert), SQLITE_OK);
  }
  auto found = [&] {
    const std::optional<TextProbe> probe = textProbeFor(ope::CONCEPTO.index, "*herramienta externa*");
    int64_t hits = 0;
    Record scratch(TableId::Operacio);
    EXPECT_TRUE(f.reader().narrows(&*probe));
    EXPECT_TRUE(f.reader().scan(ope::KEYID, Direction::Forward, nullptr, false, scratch,
                                [&](const Record&, int64_t recno) {
                                  hits += recno == 17;
                                  return true;
                                }, {}, &*probe));
    return hits;
  };
  EXPECT_EQ(found(), 1) << "the search finds it";
  int64_t now = 0;
  ASSERT_TRUE(f.reader().countAll(now));
  EXPECT_EQ(now, before);
  expectSound(operacio());

  // While the program was closed: the next start's look takes it into account.
  {
    RawDb raw(operacio());
    ASSERT_EQ(raw.exec("DELETE FROM Operacio WHERE RECNO = 17"), SQLITE_OK);
  }
  f.releaseUse();
  f.addUse();
  {
    RawDb raw(operacio());
    ASSERT_EQ(raw.exec(insert), SQLITE_OK);
  }
  kept::CheckReport report;
  ASSERT_TRUE(kept::coverFiles(dir.path(), {}, report)) << report.error;
  EXPECT_EQ(report.mended, std::vector<std::string>{"kovar07.tps"});
  expectSound(operacio());
  EXPECT_EQ(found(), 1);
}

// A data file that is a link (to a missing place, here) is refused, said
// so, and nothing is created where it leads.
TEST_F(RepairServiceTest, ADataFileThatIsALinkIsRefused) {
  const auto elsewhere = dir / "fuera" / "registro.tps";
  std::filesystem::remove(dir / "BANCOS");
  std::filesystem::create_directory_symlink(elsewhere, dir / "BANCOS");
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Bancos});
  int64_t n = 0;
  EXPECT_FALSE(ctx.file(TableId::Bancos).reader().countAll(n));
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::LinkedDataFile}));
  EXPECT_NE(presenter.boxes[0].text.find("El archivo de la lista de bancos (BANCOS) no se abrió"), std::string::npos) << presenter.boxes[0].text;
  EXPECT_NE(presenter.boxes[0].text.find(elsewhere.string()), std::string::npos) << presenter.boxes[0].text;
  EXPECT_FALSE(std::filesystem::exists(elsewhere.parent_path()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "BANCOS")) << "left as it is";
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), *Date::fromYmd(2026, 12, 11), outcome));
  EXPECT_FALSE(std::filesystem::exists(outcome.folder / "BANCOS")) << "never followed by the backup either";
}

// Not one record of it can be read: the newest backup's sound copy is
// offered, and at the user's word takes its place, the damaged one kept aside.
TEST_F(RepairServiceTest, AFileNothingOfWhichCanBeReadIsRestoredFromTheBackupAtTheUsersWord) {
  backup::Outcome made;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), *Date::fromYmd(2026, 12, 10), made));
  const int64_t banks = RawDb(dir / "BANCOS").scalar("SELECT count(*) FROM Bancos");
  { std::ofstream(dir / "BANCOS", std::ios::trunc) << std::string(16384, 'x'); }
  presenter.answer({kYes});
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Bancos});
  int64_t n = 0;
  ASSERT_TRUE(ctx.file(TableId::Bancos).reader().countAll(n));
  EXPECT_EQ(n, banks);
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::RestoreFromBackup}));
  EXPECT_NE(presenter.boxes[0].text.find(made.folder.string()), std::string::npos) << presenter.boxes[0].text;
  bool aside = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    aside = aside || e.path().filename().string().starts_with("BANCOS.antes-de-restaurar-");
  EXPECT_TRUE(aside) << "the damaged file kept";
  EXPECT_FALSE(repair_marks::pending(dir / "BANCOS"));
}

// The disk has no room for SQLite's index of its log: the books are read as
// they lie on the disk, the user told why, and nothing is written.
TEST_F(RepairServiceTest, AFullDiskOpensTheBooksForReadingAndSaysWhy) {
  const int64_t operations = RawDb(operacio()).scalar("SELECT count(*) FROM Operacio");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // writes beyond the limit fail, as on a full disk
    struct rlimit none {0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    test::RecordingPresenter p;
    Messages m(p);
    Context ctx(dir.path(), m);
    TablesInUse open(ctx, {TableId::Operacio, TableId::Bancos});
    int64_t n = 0;
    const bool read = ctx.file(TableId::Operacio).reader().countAll(n).isOk() && n == operations;
    int64_t b = 0;
    const bool again = ctx.file(TableId::Bancos).reader().countAll(b).isOk();
    const bool refused = !ctx.file(TableId::Operacio).prime();
    _exit(read && again && refused && p.numbers() == std::vector<uint16_t>{msg::DiskFull} ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "read, told once (66), nothing written";
}

}  // namespace
}  // namespace fin
