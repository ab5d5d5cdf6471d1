// vorand-backup: the administrator's command for backing up an embedded
// database file and putting a backup back.
//
//   vorand-backup FILE backup COPY     a consistent copy, while the server runs
//   vorand-backup FILE restore BACKUP  FILE replaced by BACKUP, the server stopped
//
// The backup goes through SQLite's online backup: it holds every transaction
// committed before it began, the server goes on serving, and COPY is checked,
// synced and only then moved into place; an existing COPY is never
// overwritten. The restore refuses while a server serves FILE (it holds
// FILE-lock) or any process has FILE open, and while FILE-wal holds frames
// (changes that may be in no file yet: it is never removed); otherwise it
// checks BACKUP, removes FILE's old -wal, -shm and -journal, and moves a
// checked copy of BACKUP over FILE, keeping FILE's owner and mode.
// Run as root, what the command writes in a folder of another account is
// handed to that folder's owner (the service account, in the data directory).
// Exit status: 0 done, 1 failed, 2 wrong usage, 3 restore refused (in use, or
// FILE-wal holds frames).

#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/uKwFileOwner.h"
#include "common/uProgramSwitches.h"
#include "db/sqlite/uSqliteBackup.h"
#include "db/sqlite/uSqliteFileLock.h"
#include "db/uDbError.h"

namespace {

constexpr const char* kUsage =
    "usage: vorand-backup FILE backup COPY\n"
    "       vorand-backup FILE restore BACKUP\n"
    "       vorand-backup --help | --version\n"
    "backup:  writes a consistent copy of the database FILE to COPY while the\n"
    "         server runs (COPY must not exist).\n"
    "restore: replaces FILE by BACKUP; refused (exit 3) while the server or any\n"
    "         other process has FILE open, and while FILE-wal holds changes.\n"
    "         Stop the server first, start it after.\n"
    "Example: vorand-backup VorandDemo.db backup VorandDemo-monday.db\n";

// How long the backup waits for a writer's lock before it gives up.
constexpr int kBusyTimeoutMs = 30000;

// Run as root: the files written go to the owner of the folder that holds
// them, so that the service can still open them.
void HandOver(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    HandToFolderOwner(path);
  }
}

int Run(const std::vector<std::string>& args) {
  if (const std::optional<int> answered =
          AnswerHelpOrVersion(args, "vorand-backup", kUsage, std::cout))
    return *answered;
  for (const std::string& arg : args)
    if (arg.size() > 1 && arg[0] == '-') return RefuseSwitch("vorand-backup", arg, std::cerr);
  if (args.size() != 3 || (args[1] != "backup" && args[1] != "restore")) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& file = args[0];
  const std::string& other = args[2];
  if (args[1] == "backup") {
    BackupSqliteFile(file, other, kBusyTimeoutMs);
    // The read-only connection may have made FILE's -wal and -shm.
    HandOver({other, file + "-wal", file + "-shm"});
    std::cout << "Backed up " << file << " to " << other << "\n";
    return 0;
  }
  const bool existed = ::access(file.c_str(), F_OK) == 0;
  try {
    RestoreSqliteFile(file, other);
  } catch (const ESqliteRestoreRefused& e) {
    std::cerr << "vorand-backup: refused: " << e.Message() << "\n";
    return 3;
  }
  // A lock file made here by root, and a new file (an existing one kept its
  // owner).
  HandOver({TSqliteFileLock::LockPathOf(file)});
  if (!existed) HandOver({file});
  std::cout << "Restored " << file << " from " << other << "; start the server now\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Exception& e) {
    std::cerr << "vorand-backup: " << e.Message() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vorand-backup: " << e.what() << "\n";
  }
  return 1;
}
