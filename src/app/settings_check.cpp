// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_check.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "access/configuration.h"
#include "data/recovery/backup.h"
#include "data/access/context.h"
#include "data/recovery/durable_file.h"
#include "data/schema/tables.h"

namespace fin::app {
namespace {

const std::string kFile(tableDef(TableId::configur).diskName);

// Says nothing: a probe's opening of a damaged copy must not speak to the user.
class SilentPresenter : public MessagePresenter {
 public:
  Button present(const MessageBoxSpec& box) override { return box.defaultButton; }
  void endProgram() override {}
};

// A folder of its own in the temporary directory, removed with this object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "finanzas-config-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

enum class Settings { Readable, NotMade, Unreadable };

// Reads the settings of the configur file in `folder` from a copy of it made
// at one consistent moment (another running copy of the program may be
// writing it), so that neither the file nor its backup is touched.
Settings probe(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::exists(folder / kFile, ec)) return Settings::NotMade;
  ScratchDir scratch;
  if (scratch.path().empty()) return Settings::Readable;  // cannot look: the store's own opening will tell
  bool damaged = false;
  if (!backup::copyDatabase(folder / kFile, scratch.path() / kFile, &damaged)) {
    if (!damaged) return Settings::Readable;  // locked, say: the store's own opening will tell
    // Damaged: the file as it is, which the store then repairs if it can (damaged keys only, say).
    for (const char* suffix : {"", "-wal"}) {
      const std::filesystem::path from = folder / (kFile + suffix);
      if (std::filesystem::exists(from, ec) && !durable::copyFile(from, scratch.path() / (kFile + suffix)))
        return Settings::Unreadable;
    }
  }
  SilentPresenter silent;
  Messages messages(silent);
  Context context(scratch.path(), messages);
  TablesInUse open(context, {TableId::configur});
  access::Configuration config(context);
  const Status read = config.read();
  if (context.file(TableId::configur).isReadOnly()) return Settings::Unreadable;  // damaged, not repaired
  if (read) return Settings::Readable;
  return read.code() == Code::NotFound ? Settings::NotMade : Settings::Unreadable;
}

// The newest backup by its dated name whose settings read.
std::filesystem::path newestReadableBackup(const std::filesystem::path& dataDir) {
  std::error_code ec;
  std::vector<std::filesystem::path> folders;
  for (const auto& e : std::filesystem::directory_iterator(dataDir / backup::kFolder, ec))
    if (e.is_directory(ec) && !e.path().filename().string().starts_with(".")) folders.push_back(e.path());
  std::sort(folders.rbegin(), folders.rend());
  for (const auto& f : folders)
    if (probe(f) == Settings::Readable) return f;
  return {};
}

// The damaged file moves aside (kept, never removed) and the backup's copy takes its place.
Status restoreFrom(const std::filesystem::path& backupFolder, const std::filesystem::path& dataDir) {
  const std::filesystem::path file = dataDir / kFile;
  std::error_code ec;
  const std::string aside = kFile + ".antes-de-restaurar-" + durable::timestamp();
  std::filesystem::rename(file, dataDir / aside, ec);
  if (ec) return Status::error(Code::Failed, ec.message());
  // Its log goes with it: it belongs to the damaged file, never to the restored one.
  for (const char* suffix : {"-wal", "-shm"})
    if (std::filesystem::exists(dataDir / (kFile + suffix), ec))
      std::filesystem::rename(dataDir / (kFile + suffix), dataDir / (aside + suffix), ec);
  return durable::copyFile(backupFolder / kFile, file);
}

}  // namespace

bool settingsUsable(const std::filesystem::path& dataDir, Messages& messages) {
  if (probe(dataDir) != Settings::Unreadable) return true;
  MessageArgs args;
  args.file = (dataDir / kFile).string();
  const std::filesystem::path backup = newestReadableBackup(dataDir);
  if (!backup.empty()) {
    args.message = backup.string();
    if (!messages.raise(msg::RestoreSettings, args)) {
      args.message = "Para abrir sus libros, restaure " + kFile + " desde " + backup.string() +
                     ", o bórrelo: el asistente pedirá entonces una contraseña nueva. Sus operaciones no se tocan.";
      (void)messages.raise(msg::SettingsUnreadable, args);
      return false;
    }
    const Status restored = restoreFrom(backup, dataDir);
    if (restored) return true;
    args.errorText = restored.errorText();
  }
  args.message = "No hay un respaldo con una copia legible. Para abrir sus libros, cierre el programa y borre " +
                 args.file + ": el asistente pedirá una contraseña nueva. Sus operaciones no se tocan.";
  if (!args.errorText.empty()) args.message = "No se pudo restaurar (" + args.errorText + "). " + args.message;
  (void)messages.raise(msg::SettingsUnreadable, args);
  return false;
}

}  // namespace fin::app
