#pragma once
// The text of log lines: the timestamp and one queued line with its escapes.
// Used by TKwLogger (uKwLogging.h), the file writer and their tests.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/uKwLogging.h"

inline constexpr std::size_t kLogTimestampLength = 23;

// The clock's time, or the system clock's when clock is nullptr.
inline TLogTime LogNow(TLogClock clock) noexcept {
  return clock ? clock() : std::chrono::system_clock::now();
}

// Writes "yyyy-mm-dd hh:nn:ss.zzz" of t in local time to out (exactly
// kLogTimestampLength characters, no terminator). Any thread; no locks: the
// formatted second is cached per thread.
void FormatLogTimestamp(TLogTime t, char* out) noexcept;

// One line as queued: log time, " | ", type, "|", area cut to kLogAreaWidth
// characters (UTF-8 code points, never split) and padded with spaces, "| ",
// msg. Without the write time and the line end, which the writer adds.
// Control characters in area and msg are escaped: CR, LF and TAB as "\r",
// "\n", "\t", the others (below 0x20, and 0x7F) as "\xNN"; every other byte
// stands as it is.
// FormatLogLineTo replaces the contents of out, reusing its capacity.
// Raise only std::bad_alloc.
void FormatLogLineTo(std::string& out, TLogTime logTime, std::string_view type,
                     std::string_view area, std::string_view msg);
std::string FormatLogLine(TLogTime logTime, std::string_view type, std::string_view area,
                          std::string_view msg);
