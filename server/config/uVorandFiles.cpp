#include "server/config/uVorandFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/uKwCommon.h"

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

// ---- Data directory ------------------------------------------------------------

std::string DataDirFromProgramData(const char* programData) {
  std::string_view root = programData != nullptr ? TrimBlanks(programData) : std::string_view{};
  // Linux has no PROGRAMDATA; /var/lib is where services keep their state.
  if (root.empty()) root = "/var/lib";
  return JoinPath({root, "QuorvelSoftware", "Vorand"});
}

std::string VorandDataDir() { return DataDirFromProgramData(std::getenv("PROGRAMDATA")); }

std::string VorandLogDir() { return JoinPath({VorandDataDir(), kLogFolderName}); }

std::string ConfigFilePath(std::string_view subFolder) {
  return JoinPath({VorandDataDir(), subFolder, kConfigFileName});
}

// ---- Writing ----------------------------------------------------------------------

void WriteFileAtomically(const std::string& path, std::string_view text, unsigned mode,
                         bool overwrite) {
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && !overwrite) throw EVorandConfigError("File \"" + path + "\" exists already");
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0)
    throw EVorandConfigError("Cannot create a file next to \"" + path + "\": " + ErrnoText(errno));
  auto fail = [&](const std::string& what) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    throw EVorandConfigError("Cannot write \"" + path + "\" (" + what + "): " + ErrnoText(err));
  };
  if (::fchmod(fd, exists ? (old.st_mode & 07777) : mode) != 0) fail("setting its mode");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("writing");
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("flushing");
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw EVorandConfigError("Cannot write \"" + path + "\" (closing): " + ErrnoText(err));
  }
  // link() refuses an existing target, so a file created meanwhile is never
  // replaced when overwrite is false.
  const int placed =
      overwrite ? ::rename(tmp.c_str(), path.c_str()) : ::link(tmp.c_str(), path.c_str());
  const int err = errno;
  if (!overwrite || placed != 0) ::unlink(tmp.c_str());
  if (placed != 0)
    throw EVorandConfigError("Cannot write \"" + path + "\" (placing it): " + ErrnoText(err));
}
