#include "app/backup_on_close.h"

#include <QDate>

#include "data/backup.h"

namespace fin::app {
namespace {

// What the user does about a damaged file the backup met.
std::string whatToDo(const backup::DamagedFile& d, const std::filesystem::path& dataDir) {
  const std::string repair = "Ábralo en el programa (su lista) para repararlo";
  if (d.standIn.empty()) return repair + "; no hay una copia sana anterior en " + (dataDir / backup::kFolder).string() + ".";
  return repair + ", o restáurelo desde " + d.standIn.string() + ", cuya copia guarda también el respaldo de hoy.";
}

// The damaged files and the folders a clock once ahead dated in the future.
void tellWhatTheBackupMet(const backup::Outcome& outcome, const std::filesystem::path& dataDir, Messages& messages) {
  for (const backup::DamagedFile& d : outcome.damaged) {
    MessageArgs args;
    args.file = d.file;
    args.errorText = d.why;
    args.message = whatToDo(d, dataDir);
    (void)messages.raise(msg::DamagedInBackup, args);
  }
  if (outcome.futureDated.empty()) return;
  MessageArgs args;
  for (const auto& folder : outcome.futureDated) args.message += (args.message.empty() ? "" : ", ") + folder.string();
  (void)messages.raise(msg::FutureBackups, args);
}

}  // namespace

void backUpOnClose(const std::filesystem::path& dataDir, Messages& messages) {
  const QDate today = QDate::currentDate();
  backup::Outcome outcome;
  const Status s = backup::backUpDaily(dataDir, *Date::fromYmd(today.year(), today.month(), today.day()), outcome);
  if (s) return tellWhatTheBackupMet(outcome, dataDir, messages);
  MessageArgs args;
  args.message = outcome.folder.string();
  args.errorText = s.errorText();
  (void)messages.raise(msg::BackupFailed, args);  // information: nothing to answer
}

}  // namespace fin::app
