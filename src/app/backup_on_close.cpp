#include "app/backup_on_close.h"

#include <QDate>

#include "data/backup.h"

namespace fin::app {
namespace {


}  // namespace

void backUpOnClose(const std::filesystem::path& dataDir, Messages& messages) {
  const QDate today = QDate::currentDate();
  backup::Outcome outcome;
  const Status s = backup::backUpDaily(dataDir, *Date::fromYmd(today.year(), today.month(), today.day()), outcome);
  if (s) return;
  MessageArgs args;
  args.message = outcome.folder.string();
  args.errorText = s.errorText();
  (void)messages.raise(msg::BackupFailed, args);  // information: nothing to answer
}

}  // namespace fin::app
