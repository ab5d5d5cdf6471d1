#pragma once
// The log file and the record buffer it is written from: the queue (see
// uLogQueue.h) keeps lines as records, the writer thread hands them to
// TLogOutput, which writes each behind its write time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/uKwLogging.h"

// The queue holds lines as records in one byte buffer: the line's length as a
// native 32-bit number, then its bytes. One buffer instead of one string per
// line spares callers an allocation and the writer a free per line.
inline constexpr std::size_t kLogRecordHeader = sizeof(std::uint32_t);

// Appends one record for line to records (lines beyond 4 GiB are cut).
void AppendLogRecord(std::string& records, std::string_view line);

// How far a write through a record buffer got: bytes of whole records
// consumed from the front, and the number of those records.
struct TLogWriteResult {
  std::size_t Bytes = 0;
  std::size_t Lines = 0;
};

// "<module>_yyyymmdd_hhnnsszzz.log" of startTime in local time; without
// "_hhnnsszzz" when includeTime is false.
std::string LogFileName(std::string_view moduleName, bool includeTime, TLogTime startTime);

// The log file: named from its start time, opened for appending once per
// batch and closed again, so that other programs can read it between batches.
// Used by the writer thread only.
class TLogOutput {
 public:
  TLogOutput(std::string moduleName, bool includeTime, std::string logDir, TLogTime startTime);
  ~TLogOutput();
  TLogOutput(const TLogOutput&) = delete;
  TLogOutput& operator=(const TLogOutput&) = delete;

  // Starts a new file when now is on another local date than the start time,
  // then opens (or creates) the current file for appending. False on failure.
  bool OpenLog(TLogTime now) noexcept;
  // Opens the file, writes the line of each record (see AppendLogRecord)
  // behind its write time and " | " with CR LF, and closes it. Returns the
  // records (from the front) wholly written; less than all of them means the
  // disk failed. The write time is taken once per chunk of lines handed to
  // the system together. Raises only std::bad_alloc.
  TLogWriteResult WriteRecords(std::string_view records, TLogClock clock);
  void CloseLog() noexcept;

  const std::string& ModuleName() const noexcept { return FModuleName; }
  const std::string& LogDir() const noexcept { return FLogDir; }

 private:
  bool WriteAll(const std::string& data, std::size_t& written) noexcept;

  // Constant after construction
  const std::string FModuleName;
  const bool FIncludeTime;
  const std::string FLogDir;

  // Writer thread only
  int ofd = -1;
  TLogTime FStartTime;
  std::string FBuffer;                   // one chunk of lines being written
  std::vector<std::size_t> FLineEnds;    // end offset of each line in FBuffer
  std::vector<std::size_t> FRecordEnds;  // end offset of each line's record
};
