#pragma once
// The fixed-width history line of a request, and the escaping of request
// text for log and history lines. Pure functions; any thread.

#include <ctime>
#include <string>
#include <string_view>

inline constexpr std::size_t kHistoryLineWidth = 255;

// A history line of exactly 255 characters: 255 blanks, overwritten in order
// by the local time "yyyy-mm-dd hh:nn:ss | " at column 0, the verb at column
// 21, the remote address at column 43 and the message at column 65, each cut
// at the end of the line. Columns count from 0. Control characters in the
// fields are escaped (see EscapeLogText) before they are placed.
std::string FormatHistoryLine(std::time_t when, std::string_view verb,
                              std::string_view remoteAddress, std::string_view message);

// Text from a request (or an exception about it) made safe for one log line:
// a backslash becomes "\\", CR, LF and TAB become "\r", "\n", "\t", and every
// other control character (below 0x20, and 0x7F) "\xNN". No request can so
// forge a line or a column.
std::string EscapeLogText(std::string_view text);

// A reason phrase: one line, control characters removed.
std::string OneLineText(std::string_view text);
