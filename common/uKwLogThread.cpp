#include "common/uKwLogThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kKeptBufferBytes = 4u << 20;
constexpr auto kFirstBackoff = 100ms;
constexpr auto kMaxBackoff = 2000ms;
constexpr auto kPurgeInterval = 1min;
constexpr int kStopAttempts = 3;
constexpr auto kStopPause = 50ms;

void Put2(char* p, int v) noexcept {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

void Put3(char* p, int v) noexcept {
  p[0] = static_cast<char>('0' + v / 100 % 10);
  Put2(p + 1, v % 100);
}

void Put4(char* p, int v) noexcept {
  Put2(p, v / 100 % 100);
  Put2(p + 2, v % 100);
}

struct TSplitTime {
  std::int64_t Seconds;  // since the epoch, rounded down
  int Millis;
};

TSplitTime Split(TLogTime t) noexcept {
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::int64_t sec = ms / 1000;
  int rest = static_cast<int>(ms % 1000);
  if (rest < 0) {  // times before 1970 round towards the past
    --sec;
    rest += 1000;
  }
  return {sec, rest};
}

std::tm LocalTm(std::int64_t seconds) noexcept {
  const std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return lt;
}

bool SameLocalDate(TLogTime a, TLogTime b) noexcept {
  const std::tm ta = LocalTm(Split(a).Seconds);
  const std::tm tb = LocalTm(Split(b).Seconds);
  return ta.tm_year == tb.tm_year && ta.tm_yday == tb.tm_yday;
}

// "yyyymmdd" of a local broken-down time.
void PutDate8(char* p, const std::tm& lt) noexcept {
  Put4(p, lt.tm_year + 1900);
  Put2(p + 4, lt.tm_mon + 1);
  Put2(p + 6, lt.tm_mday);
}

// Removes whole records from the front of records until at least bytes are
// gone (or all of them); returns what was removed.
TLogWriteResult DropOldest(std::string& records, std::size_t bytes) {
  TLogWriteResult cut;
  while (cut.Bytes < bytes && cut.Bytes + kLogRecordHeader <= records.size()) {
    std::uint32_t length = 0;
    std::memcpy(&length, records.data() + cut.Bytes, kLogRecordHeader);
    cut.Bytes = std::min(records.size(), cut.Bytes + kLogRecordHeader + length);
    ++cut.Lines;
  }
  if (cut.Bytes + kLogRecordHeader > records.size()) cut.Bytes = records.size();
  records.erase(0, cut.Bytes);
  return cut;
}

std::size_t CountRecords(const std::string& records) {
  std::size_t count = 0;
  for (std::size_t at = 0; at + kLogRecordHeader <= records.size(); ++count) {
    std::uint32_t length = 0;
    std::memcpy(&length, records.data() + at, kLogRecordHeader);
    at += kLogRecordHeader + length;
  }
  return count;
}

bool FolderExists(const std::string& path) noexcept {
  struct stat st {};
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void FormatLogTimestamp(TLogTime t, char* out) noexcept {
  // localtime_r costs far more than the rest of a log call; lines come in
  // bursts within one second, so each thread keeps its last second formatted.
  struct TCache {
    std::int64_t Seconds = INT64_MIN;
    char Text[19];
  };
  thread_local TCache cache;
  const TSplitTime split = Split(t);
  if (split.Seconds != cache.Seconds) {
    const std::tm lt = LocalTm(split.Seconds);
    char* p = cache.Text;
    Put4(p, lt.tm_year + 1900);
    p[4] = '-';
    Put2(p + 5, lt.tm_mon + 1);
    p[7] = '-';
    Put2(p + 8, lt.tm_mday);
    p[10] = ' ';
    Put2(p + 11, lt.tm_hour);
    p[13] = ':';
    Put2(p + 14, lt.tm_min);
    p[16] = ':';
    Put2(p + 17, lt.tm_sec);
    cache.Seconds = split.Seconds;
  }
  std::memcpy(out, cache.Text, sizeof cache.Text);
  out[19] = '.';
  Put3(out + 20, split.Millis);
}

namespace {

bool IsLogControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The UTF-8 bytes at text[i] of a character that a reader splitting on
// Unicode line ends would also take for one, or any other C1 control
// (U+0080 to U+009F, U+0085 among them; U+2028 and U+2029): its length, 0
// for anything else. Escaped as "\uNNNN".
std::size_t UnicodeBreakAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    return next >= 0x80 && next <= 0x9F ? 2 : 0;
  }
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[i + 2]);
    return last == 0xA8 || last == 0xA9 ? 3 : 0;
  }
  return 0;
}

constexpr std::size_t kUnicodeEscapeLength = 6;  // "\uNNNN"

// Bytes the escaped text takes: CR, LF and TAB become two characters ("\r",
// "\n", "\t"), every other control character four ("\xNN"), C1 controls and
// the Unicode line and paragraph separators six ("\u0085", "\u2028").
std::size_t EscapedLength(std::string_view text) {
  std::size_t length = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xC2) {
      if (const std::size_t n = UnicodeBreakAt(text, i); n != 0) {
        length += kUnicodeEscapeLength - n;
        i += n - 1;
      }
      continue;
    }
    if (!IsLogControl(c)) continue;
    length += (c == '\r' || c == '\n' || c == '\t') ? 1 : 3;
  }
  return length;
}

// Writes text escaped (see EscapedLength) to p; returns the end.
char* PutEscaped(char* p, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0xC2) {
      if (const std::size_t n = UnicodeBreakAt(text, i); n != 0) {
        const unsigned code = n == 2 ? static_cast<unsigned char>(text[i + 1])
                                     : 0x2000u + static_cast<unsigned char>(text[i + 2]) - 0x80u;
        *p++ = '\\';
        *p++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(code >> shift) & 0x0f];
        i += n - 1;
        continue;
      }
    }
    if (!IsLogControl(c)) {
      *p++ = ch;
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '\r':
        *p++ = 'r';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        *p++ = 'x';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0x0f];
    }
  }
  return p;
}

}  // namespace

void FormatLogLineTo(std::string& line, TLogTime logTime, std::string_view type,
                     std::string_view area, std::string_view msg) {
  std::string escapedArea;
  if (EscapedLength(area) != area.size()) {
    escapedArea.resize(EscapedLength(area));
    PutEscaped(escapedArea.data(), area);
    area = escapedArea;
  }
  // Cut the area after kLogAreaWidth characters, counting UTF-8 code points so
  // that a multi-byte character is never split and the columns line up.
  std::size_t areaBytes = 0;
  std::size_t areaChars = 0;
  while (areaBytes < area.size() && areaChars < kLogAreaWidth) {
    ++areaChars;
    ++areaBytes;
    while (areaBytes < area.size() && (static_cast<unsigned char>(area[areaBytes]) & 0xC0) == 0x80)
      ++areaBytes;
  }
  const std::size_t pad = kLogAreaWidth - areaChars;

  const std::size_t msgBytes = EscapedLength(msg);
  line.resize(kLogTimestampLength + 3 + type.size() + 1 + areaBytes + pad + 2 + msgBytes);
  char* p = line.data();
  FormatLogTimestamp(logTime, p);
  p += kLogTimestampLength;
  std::memcpy(p, " | ", 3);
  p += 3;
  if (!type.empty()) std::memcpy(p, type.data(), type.size());  // data() may be null
  p += type.size();
  *p++ = '|';
  if (areaBytes > 0) std::memcpy(p, area.data(), areaBytes);
  p += areaBytes;
  std::memset(p, ' ', pad);
  p += pad;
  *p++ = '|';
  *p++ = ' ';
  // Control characters in the message are escaped, whoever the caller: only
  // the writer's own CR LF ends a line, so no text can forge one.
  if (msgBytes == msg.size()) {
    if (!msg.empty()) std::memcpy(p, msg.data(), msg.size());
  } else {
    PutEscaped(p, msg);
  }
}

std::string FormatLogLine(TLogTime logTime, std::string_view type, std::string_view area,
                          std::string_view msg) {
  std::string line;
  FormatLogLineTo(line, logTime, type, area, msg);
  return line;
}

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

// ---------------------------------------------------------------------------
// TLogOutput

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

// ---------------------------------------------------------------------------
// TLogThread

TLogThread::TLogThread(std::shared_ptr<TLogOutput> output, TLogClock clock, int keepCount)
    : FLogOutput(std::move(output)), FClock(clock), FKeepCount(keepCount) {
  FThread = std::thread([this] { Execute(); });
}

TLogThread::~TLogThread() { Stop(); }

void TLogThread::Enqueue(std::string_view line) noexcept {
  bool wasEmpty = false;
  try {
    TMutexLock lock(FCS);
    wasEmpty = FQueue.empty();
    AppendLogRecord(FQueue, line);
    ++FQueuedCount;
  } catch (...) {
    FDroppedTotal.fetch_add(1, std::memory_order_relaxed);
    return;  // out of memory: the line is lost, the caller goes on
  }
  // Only the first line of a batch needs a signal: the writer checks the queue
  // under FCS before it sleeps, and takes everything queued when it wakes.
  if (wasEmpty) FWake.Signal();
}

bool TLogThread::Flush(std::chrono::milliseconds timeout) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TMutexLock lock(FCS);
  const std::uint64_t target = FQueuedCount;
  const std::uint64_t firstPass = FPassCount;
  while (FHandledCount < target && !FWriterDone) {
    // A folder that is not there will not appear by waiting (the writer
    // creates one level only): a failed start must not hang its exit. The
    // second pass after this call has taken up every line queued before it.
    if (FFolderMissing && FPassCount >= firstPass + 2 && !FolderExists(FLogOutput->LogDir())) break;
    if (!FHandled.WaitUntil(FCS, deadline)) break;
  }
  return FHandledCount >= target;
}

TLogQueueStats TLogThread::QueueStats() const noexcept {
  TLogQueueStats stats;
  {
    TMutexLock lock(FCS);
    stats.Depth = FQueuedCount - FHandledCount;
  }
  stats.Dropped = FDroppedTotal.load(std::memory_order_relaxed);
  return stats;
}

void TLogThread::EnablePurge() noexcept {
  {
    TMutexLock lock(FCS);
    if (FPurgeEnabled) return;
    FPurgeEnabled = true;
    FPurgeRequested = true;
  }
  FWake.SignalAll();
}

void TLogThread::Stop() noexcept {
  TMutexLock join(FJoinLock);
  {
    TMutexLock lock(FCS);
    FStopping = true;
  }
  FWake.SignalAll();
  if (FThread.joinable()) FThread.join();
}

void TLogThread::Execute() noexcept {
  std::string held;      // records taken from the queue, not yet on disk
  std::string incoming;  // the queue as swapped out, before it joins held
  std::string note;
  std::chrono::milliseconds backoff{0};
  int attemptsAfterStop = 0;
  for (;;) {
    bool stopping = false;
    bool purgeEnabled = false;
    {
      TMutexLock lock(FCS);
      if (backoff.count() == 0) {
        while (FQueue.empty() && !FStopping && !FPurgeRequested) FWake.Wait(FCS);
      } else {
        // The disk failed: pause before the next attempt instead of spinning,
        // whatever is queued meanwhile; only a stop cuts the pause short.
        const auto deadline = std::chrono::steady_clock::now() + backoff;
        while (!FStopping && FWake.WaitUntil(FCS, deadline)) {
        }
      }
      stopping = FStopping;
      purgeEnabled = FPurgeEnabled;
      // A purge asked for just before a stop still runs in this pass.
      const bool purgeAsked = FPurgeRequested;
      FPurgeRequested = false;
      // Swap the buffers: both keep their capacity, so after the first few
      // batches neither side allocates.
      incoming.swap(FQueue);
      if (held.empty() && incoming.empty() && stopping && !purgeAsked) {
        FWriterDone = true;
        break;
      }
    }
    std::size_t handled = 0;  // written or dropped in this pass
    if (held.empty()) {
      held.swap(incoming);
    } else {
      // Lines held after a failed write go first; copied outside the lock.
      try {
        held.append(incoming);
      } catch (...) {
        // Out of memory: these lines are lost; the held ones stay.
        const std::size_t lost = CountRecords(incoming);
        FDroppedLines += lost;
        FDroppedTotal.fetch_add(lost, std::memory_order_relaxed);
        handled += lost;
      }
      incoming.clear();
    }

    try {
      if (FDroppedLines > 0 && !held.empty()) {
        note.clear();
        AppendLogRecord(note, FormatLogLine(LogNow(FClock), kLogError, {},
                                            std::to_string(FDroppedLines) +
                                                " log lines were dropped while the log file "
                                                "could not be written"));
        if (FLogOutput->WriteRecords(note, FClock).Lines == 1) FDroppedLines = 0;
      }
      const TLogWriteResult written = FLogOutput->WriteRecords(held, FClock);
      if (written.Bytes == held.size()) {
        held.clear();
        // After a burst, give the memory back instead of keeping it forever.
        if (held.capacity() > kKeptBufferBytes) std::string().swap(held);
      } else {
        held.erase(0, written.Bytes);
      }
      handled += written.Lines;
    } catch (...) {
      // Out of memory while building a chunk: the lines stay held.
    }

    if (held.empty()) {
      backoff = std::chrono::milliseconds(0);
    } else {
      backoff = backoff.count() == 0 ? kFirstBackoff : std::min(backoff * 2, kMaxBackoff);
      if (held.size() > kMaxHeldBytes) {
        // A disk failing for long must not eat the memory: keep the newest.
        const TLogWriteResult cut = DropOldest(held, held.size() - kMaxHeldBytes);
        FDroppedLines += cut.Lines;
        FDroppedTotal.fetch_add(cut.Lines, std::memory_order_relaxed);
        handled += cut.Lines;
      }
      if (stopping && ++attemptsAfterStop >= kStopAttempts) {
        // Shutting down on a failing disk: give up rather than hang the exit.
        const std::size_t lost = DropOldest(held, held.size()).Lines;
        FDroppedTotal.fetch_add(lost, std::memory_order_relaxed);
        handled += lost;
      } else if (stopping) {
        std::this_thread::sleep_for(kStopPause);
      }
    }
    // Only a failed write looks at the folder; Flush gives up on a missing one.
    const bool folderMissing = !held.empty() && !FolderExists(FLogOutput->LogDir());
    {
      TMutexLock lock(FCS);
      FHandledCount += handled;
      FFolderMissing = folderMissing;
      ++FPassCount;
    }
    FHandled.SignalAll();
    PurgeIfDue(purgeEnabled);
  }
  FHandled.SignalAll();
}

void TLogThread::PurgeIfDue(bool enabled) noexcept {
  // Until the program says its start has succeeded, nothing is purged: a
  // service failing to start again and again (each start with a file of its
  // own) must not push the logs of the days before out of the folder.
  if (!enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (FPurged && now - FLastPurge < kPurgeInterval) return;
  FPurged = true;
  FLastPurge = now;
  // Runs without FCS: only this thread touches the files, and callers must
  // never wait for a directory scan.
  PurgeOldLogs(FLogOutput->LogDir(), FLogOutput->ModuleName(), FKeepCount);
}
