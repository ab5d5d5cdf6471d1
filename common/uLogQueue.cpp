#include "common/uLogQueue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "common/uLogLineFormat.h"
#include "common/uLogPurge.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kKeptBufferBytes = 4u << 20;
constexpr auto kFirstBackoff = 100ms;
constexpr auto kMaxBackoff = 2000ms;
constexpr auto kPurgeInterval = 1min;
constexpr int kStopAttempts = 3;
constexpr auto kStopPause = 50ms;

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
