#pragma once
// Helpers of the logger tests: a temporary log folder, a settable clock, and
// reading back what the writer put on disk.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uKwLogging.h"

namespace logtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its files.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "vl_logger_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const fs::path& Path() const { return FPath; }
  std::string Str() const { return FPath.string(); }

 private:
  fs::path FPath;
};

// The local time of the given parts as a clock value.
inline TLogTime LocalTime(int year, int month, int day, int hour, int minute, int second,
                          int millis) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts)) +
         std::chrono::milliseconds(millis);
}

// A clock the test sets; the logger reads it from any thread.
inline std::atomic<std::int64_t> gFakeMillis{0};
inline TLogTime FakeClock() { return TLogTime(std::chrono::milliseconds(gFakeMillis.load())); }
inline void SetFakeClock(TLogTime t) {
  gFakeMillis = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Sets the last-write time of a file.
inline bool SetMTime(const fs::path& file, TLogTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  const timespec times[2] = {{secs, 0}, {secs, 0}};
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

// The names of the files in dir, sorted.
inline std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of every .log file in dir (files in name order), split at CR LF.
// Text after the last CR LF (none when the file is sound) is a line too.
inline std::vector<std::string> LogLines(const fs::path& dir) {
  std::vector<std::string> lines;
  for (const std::string& name : FileNames(dir)) {
    if (!name.ends_with(".log")) continue;
    const std::string text = ReadFile(dir / name);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start) + "<no CR LF>");
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
  }
  return lines;
}

// The parts of a written line, by their fixed columns.
struct TLine {
  std::string WriteTime, LogTime, Tag, Area, Message;
};
inline constexpr std::size_t kMessageColumn = 23 + 3 + 23 + 3 + 9 + 1 + kLogAreaWidth + 2;

inline TLine Parse(const std::string& line) {
  if (line.size() < kMessageColumn) return {};
  return {line.substr(0, 23), line.substr(26, 23), line.substr(52, 9), line.substr(62, 50),
          line.substr(kMessageColumn)};
}

// The messages of the lines in dir (header included).
inline std::vector<std::string> Messages(const fs::path& dir) {
  std::vector<std::string> messages;
  for (const std::string& line : LogLines(dir)) messages.push_back(Parse(line).Message);
  return messages;
}

inline bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace logtest
