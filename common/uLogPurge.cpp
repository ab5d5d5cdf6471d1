#include "common/uLogPurge.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/uLogTimeText.h"

using namespace logtime;

int PurgeOldLogs(const std::string& logDir, std::string_view moduleName, int keepCount) noexcept {
  try {
    const std::string dirPath = logDir.empty() ? std::string(".") : logDir;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return 0;
    const std::string prefix = std::string(moduleName) + "_";
    constexpr std::string_view suffix = ".log";
    std::vector<std::string> keys;  // "yyyymmdd=<file name>"
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
          !name.ends_with(suffix))
        continue;
      struct stat st {};
      const std::string path = dirPath + "/" + std::string(name);
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      char date[9];
      PutDate8(date, LocalTm(st.st_mtime));
      keys.push_back(std::string(date, 8) + "=" + std::string(name));
    }
    ::closedir(dir);

    const std::size_t count = keys.size();
    if (keepCount < 0 || count <= static_cast<std::size_t>(keepCount) + 2) return 0;
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    const std::size_t toDelete = count - static_cast<std::size_t>(keepCount) + 1;
    int deleted = 0;
    for (std::size_t i = 0; i < toDelete; ++i) {
      const std::string path = dirPath + "/" + keys[i].substr(9);
      if (::unlink(path.c_str()) == 0) ++deleted;
    }
    return deleted;
  } catch (...) {
    // Purging is housekeeping: an allocation failure must not stop the writer.
    return 0;
  }
}
