#pragma once
// Small text, path and command-line helpers shared by every part of the
// server and the test client. All functions are pure apart from the
// process-wide command line, which main sets once before any other thread
// exists; all are safe to call from any thread.
//
// Texts are UTF-8. "Without regard to letter case" means ASCII letters.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Paths ---------------------------------------------------------------

// Starts with the first part; for each further part drops one leading "/"
// from it, adds "/" unless the text so far already ends with "/", then adds
// the part. JoinPath({"/data/", "/Logs"}) and JoinPath({"/data", "Logs"}) both
// give "/data/Logs"; no trailing "/" is added.
std::string JoinPath(std::initializer_list<std::string_view> parts);
std::string JoinPath(std::span<const std::string> parts);

// Adds "/" unless the text is empty or already ends with "/". (The name is
// kept from the Windows original, where the separator was a backslash.)
std::string WithTrailingBackslash(std::string_view path);

// ---- Text ----------------------------------------------------------------

// The first count characters of a fixed-size character field as text. Stops
// early at a terminating zero so that padding never reaches a log line. A null
// buffer gives an empty text.
std::string TextFromChars(const char* buffer, std::size_t count);

// Whether a and b are the same text without regard to letter case.
bool SameText(std::string_view a, std::string_view b);

// Whether text starts (ends) with prefix (suffix) without regard to letter case.
bool StartsWithText(std::string_view text, std::string_view prefix);
bool EndsWithText(std::string_view text, std::string_view suffix);

// The text without blanks and control characters (every character up to the
// space) at either end.
std::string_view TrimBlanks(std::string_view text);

// The whole text as a decimal 32-bit integer with an optional "+" or "-"
// sign; none for an empty text, other characters, a second sign or a value
// out of range.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// "TRUE" or "FALSE".
constexpr std::string_view BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

// a when the condition holds, else b.
inline std::string IfThenText(bool condition, std::string_view a, std::string_view b) {
  return std::string(condition ? a : b);
}

// The first position of c in the zero-terminated text, before the zero; none
// when absent or when text is null.
std::optional<std::size_t> FindChar(const char* text, char c);

// Every occurrence of from replaced by to, comparing without regard to letter
// case. An empty from leaves the text unchanged.
std::string ReplaceTextAll(std::string_view text, std::string_view from, std::string_view to);

// The text without any double-quote character.
std::string RemoveDoubleQuotes(std::string_view text);

// Every backslash-apostrophe pair replaced by an apostrophe, then every
// backslash-double-quote pair by a double quote.
std::string UnescapeQuotes(std::string_view text);

// text followed by two upper-case hexadecimal digits per byte of the buffer,
// high nibble first: HexOfBuffer({1, 171}) gives "01AB".
std::string HexOfBuffer(const void* buffer, std::size_t length, std::string text = {});
inline std::string HexOfBuffer(std::span<const std::uint8_t> bytes, std::string text = {}) {
  return HexOfBuffer(bytes.data(), bytes.size(), std::move(text));
}

// The drive type name of a drive type code: 2 "Floppy", 3 "Fixed",
// 4 "Network", 5 "CDROM", 6 "RAM"; anything else "Unknown".
std::string_view DriveTypeName(int driveType);

// The environment variable's value (at most 254 characters), blanks and
// control characters trimmed at both ends; empty when unset.
std::string EnvValue(const std::string& name);

// ---- Command-line switches ---------------------------------------------------

// The program's parameters, argv[1..argc-1] (a null entry gives an empty
// text). main reads them once and hands them down.
std::vector<std::string> CommandLineParams(int argc, const char* const* argv);

// The value of the first switch with the given name among args (the
// parameters, without the program name). A switch starts with one of
// switchChars; its name runs to the earlier of the first ":" and the first "="
// after the first character (to the last character when there is neither);
// the value is the text after that separator. -loglevel=9, /LogLevel:9 and
// -LOGLEVEL=9 all give "9" for "loglevel" with ignoreCase. No match, or a
// switch with nothing after the separator, gives an empty text.
std::string FindSwitchValue(std::span<const std::string> args, std::string_view name,
                            std::string_view switchChars = "-/", bool ignoreCase = true);

// True when param is a switch of that name in FindSwitchValue's sense.
bool IsValueSwitch(const std::string& param, std::string_view name,
                   std::string_view switchChars = "-/", bool ignoreCase = true);
