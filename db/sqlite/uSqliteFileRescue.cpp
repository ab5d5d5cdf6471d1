#include "db/sqlite/uSqliteFileRescue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeleted = " (deleted)";

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &utc);
  return text.data();
}

bool SameFile(const struct stat& info, TSqliteFileId id) {
  return info.st_dev == id.Device && info.st_ino == id.Inode;
}

// A name this process opened the file id through, as the kernel shows it
// now ("" when none); links counts the file's names (0: removed).
std::string OpenedAs(TSqliteFileId id, nlink_t& links) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || !SameFile(info, id)) continue;
    links = info.st_nlink;
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink(entry.path().c_str(), target.data(), target.size() - 1);
    return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string();
  }
  return {};
}

// Whether this process holds the file at path open.
bool HeldOpenHere(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  nlink_t links = 0;
  return !OpenedAs({info.st_dev, info.st_ino}, links).empty();
}

struct TOldFile {
  std::string Path;  // where it is now, "" when unknown
  bool Removed = false;
};

// Where the file old is now: beside the path (renamed or linked there), or
// wherever the name this process opened it through went.
TOldFile FindOldFile(const std::string& path, TSqliteFileId old) {
  std::error_code error;
  const fs::path folder = fs::path(path).parent_path();
  for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && SameFile(info, old)) {
      return {entry.path().string(), false};
    }
  }
  nlink_t links = 1;
  std::string name = OpenedAs(old, links);
  if (links == 0) return {"", true};
  if (name.size() >= kDeleted.size() &&
      name.compare(name.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    name.clear();  // its name went, another one it has is not known here
  }
  return {name, false};
}

// A copy of the file db has open into copy (which must not exist).
bool CopyDatabase(sqlite3* db, const std::string& copy) {
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  sqlite3* target = nullptr;
  bool copied = false;
  if (sqlite3_open_v2(copy.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db, "main");
    if (backup != nullptr) {
      copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
      copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
  }
  sqlite3_close(target);
  if (!copied) ::unlink(copy.c_str());
  return copied;
}

}  // namespace

TSqliteRescueOutcome RescueLostFile(sqlite3* db, const std::string& path, TSqliteFileId old) {
  TSqliteRescueOutcome outcome;
  // Every committed frame into the old file: waits (in the busy handler) for
  // a writer still committing and for readers of older snapshots.
  int logFrames = 0;
  int doneFrames = 0;
  const int rc =
      sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_FULL, &logFrames, &doneFrames);
  if (rc != SQLITE_OK || (logFrames >= 0 && doneFrames != logFrames)) return outcome;

  const std::string stamp = UtcStamp();
  const TOldFile oldFile = FindOldFile(path, old);
  if (!oldFile.Path.empty()) {
    outcome.Where = "The old file, which holds every change the server acknowledged, is now " +
                    oldFile.Path + ".";
  } else if (oldFile.Removed) {
    const std::string copy = path + ".replaced-" + stamp;
    outcome.Where = CopyDatabase(db, copy)
                        ? "The old file was removed; a copy of it with every change the server "
                          "acknowledged is " +
                              copy + "."
                        : "The old file was removed, and no copy of it could be made at " + copy +
                              ": the changes it held are lost once the server stops.";
  } else {
    outcome.Where =
        "The old file, which holds every change the server acknowledged, is still on disk, but "
        "no longer under the name the server opened it by.";
  }

  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = path + suffix;
    if (::access(side.c_str(), F_OK) != 0) continue;
    if (!HeldOpenHere(side)) {
      outcome.Where += " " + side + " was left as it is: it is not the old file's.";
      continue;
    }
    const std::string aside = side + ".replaced-" + stamp;
    if (::rename(side.c_str(), aside.c_str()) == 0) {
      outcome.Where +=
          std::string(suffix) == "-wal"
              ? " Its write-ahead log, never to be applied to another file, is now " + aside + "."
              : " Its shared-memory index is now " + aside + ".";
    } else {
      outcome.Where += " " + side + " could not be moved to " + aside + " (" +
                       std::strerror(errno) +
                       "): move it away before anything opens the database at " + path + ".";
    }
  }
  outcome.Done = true;
  return outcome;
}
