#include "common/uLogFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "common/uLogLineFormat.h"
#include "common/uLogTimeText.h"

using namespace logtime;

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;

}  // namespace

void AppendLogRecord(std::string& records, std::string_view line) {
  const std::uint32_t length =
      static_cast<std::uint32_t>(std::min<std::size_t>(line.size(), UINT32_MAX));
  const std::size_t at = records.size();
  records.resize(at + kLogRecordHeader + length);
  std::memcpy(records.data() + at, &length, kLogRecordHeader);
  if (length > 0) std::memcpy(records.data() + at + kLogRecordHeader, line.data(), length);
}

std::string LogFileName(std::string_view moduleName, bool includeTime, TLogTime startTime) {
  const TSplitTime split = Split(startTime);
  const std::tm lt = LocalTm(split.Seconds);
  char stamp[19];
  stamp[0] = '_';
  PutDate8(stamp + 1, lt);
  std::size_t len = 9;
  if (includeTime) {
    stamp[9] = '_';
    Put2(stamp + 10, lt.tm_hour);
    Put2(stamp + 12, lt.tm_min);
    Put2(stamp + 14, lt.tm_sec);
    Put3(stamp + 16, split.Millis);
    len = 19;
  }
  std::string name(moduleName);
  name.append(stamp, len);
  name.append(".log");
  return name;
}

TLogOutput::TLogOutput(std::string moduleName, bool includeTime, std::string logDir,
                       TLogTime startTime)
    : FModuleName(std::move(moduleName)),
      FIncludeTime(includeTime),
      FLogDir(std::move(logDir)),
      FStartTime(startTime) {}

TLogOutput::~TLogOutput() { CloseLog(); }

bool TLogOutput::OpenLog(TLogTime now) noexcept {
  try {
    CloseLog();
    // The first write on a new day starts a new file.
    if (!SameLocalDate(FStartTime, now)) FStartTime = now;
    std::string path = FLogDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += LogFileName(FModuleName, FIncludeTime, FStartTime);
    // Level 9 carries customer data and SQL: owner and group only.
    ofd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    return ofd >= 0;
  } catch (...) {
    return false;
  }
}

void TLogOutput::CloseLog() noexcept {
  if (ofd >= 0) {
    ::close(ofd);
    ofd = -1;
  }
}

bool TLogOutput::WriteAll(const std::string& data, std::size_t& written) noexcept {
  written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(ofd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

TLogWriteResult TLogOutput::WriteRecords(std::string_view records, TLogClock clock) {
  TLogWriteResult done;
  if (records.empty()) return done;
  if (!OpenLog(LogNow(clock))) return done;
  std::size_t next = 0;
  char stamp[kLogTimestampLength];
  while (next < records.size()) {
    // Write in chunks, remembering where each line ends, so that after a
    // failed write exactly the lines not wholly on disk stay queued.
    FBuffer.clear();
    FLineEnds.clear();
    FRecordEnds.clear();
    // One system call writes the whole chunk: one write time for all of it.
    FormatLogTimestamp(LogNow(clock), stamp);
    while (next + kLogRecordHeader <= records.size() && FBuffer.size() < kChunkBytes) {
      std::uint32_t length = 0;
      std::memcpy(&length, records.data() + next, kLogRecordHeader);
      const std::string_view line = records.substr(next + kLogRecordHeader, length);
      next += kLogRecordHeader + line.size();
      FBuffer.append(stamp, kLogTimestampLength);
      FBuffer.append(" | ");
      FBuffer.append(line);
      FBuffer.append("\r\n");
      FLineEnds.push_back(FBuffer.size());
      FRecordEnds.push_back(next);
    }
    if (FLineEnds.empty()) break;  // a torn record at the end: nothing whole left
    std::size_t written = 0;
    if (!WriteAll(FBuffer, written)) {
      const std::size_t whole = static_cast<std::size_t>(
          std::upper_bound(FLineEnds.begin(), FLineEnds.end(), written) - FLineEnds.begin());
      if (whole > 0) done = {FRecordEnds[whole - 1], done.Lines + whole};
      CloseLog();
      return done;
    }
    done = {next, done.Lines + FLineEnds.size()};
  }
  if (FBuffer.capacity() > 4 * kChunkBytes) std::string().swap(FBuffer);  // one huge line
  CloseLog();
  return done;
}
