/*
 * Compares a path's owner and group with those of its parent folder, aligns them when run as root,
 * and reports the receiving account.
 */
#include "common/uKwFileOwner.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

std::string HandToFolderOwner(const std::string& path) {
  if (::geteuid() != 0) return {};
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // The parent is taken from the text alone: "/data/x.db" gives "/data", while a bare "x.db" gives
  // an empty path, which stat would reject.
  if (folder.empty()) folder = ".";
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0)
    throw EKwFileOwnerError("Cannot read the owner of \"" + folder.string() +
                            "\": " + std::strerror(errno));
  if (dir.st_uid == 0) return {};
  struct stat file {};
  if (::lstat(path.c_str(), &file) != 0)
    throw EKwFileOwnerError("Cannot read \"" + path + "\": " + std::strerror(errno));
  // A path that already matches skips the change, yet the account is still returned.
  if ((file.st_uid != dir.st_uid || file.st_gid != dir.st_gid) &&
      ::lchown(path.c_str(), dir.st_uid, dir.st_gid) != 0)
    throw EKwFileOwnerError("Cannot give \"" + path + "\" to the owner of \"" + folder.string() +
                            "\": " + std::strerror(errno));
  // getpwuid_r: the tools are single-threaded, but the library may not be.
  char buffer[1024];
  passwd entry{};
  passwd* found = nullptr;
  // A failed lookup raises nothing, as ownership is settled by now; pw_name points into buffer, so
  // it must be copied before returning.
  if (::getpwuid_r(dir.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(dir.st_uid);
}
