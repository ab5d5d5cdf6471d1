#pragma once
// Upper case of UTF-8 text as Oracle's upper() writes it: every character is
// replaced by its simple (one-to-one) Unicode upper-case mapping, the same in
// every locale. A character without a single upper-case counterpart stays
// as it is ("ß" stays "ß", "ŉ" stays "ŉ"; Oracle expands those only in
// NLS_UPPER with a linguistic sort). Examples: "josé" -> "JOSÉ", "ı"
// (dotless i) -> "I", "ς" (final sigma) -> "Σ", "ά" -> "Ά".
//
// The filter builder upper-cases a request's value with this, and the
// embedded backend's SQL function upper() is this, so that a value and a
// column upper-cased on either side agree byte for byte.
//
// Bytes that are not well-formed UTF-8 are copied unchanged (they never
// raise). Text that is pure ASCII never reaches the Unicode tables.
//
// Pure functions, safe from any thread.

#include <string>
#include <string_view>

// The upper case of text (see above).
std::string UnicodeUpper(std::string_view text);

// Appends the upper case of text to out.
void AppendUnicodeUpper(std::string& out, std::string_view text);

// Whether every byte of text is below 0x80.
bool IsAsciiText(std::string_view text) noexcept;

// Whether text is well-formed UTF-8: no stray or missing continuation byte,
// no overlong form, no UTF-16 surrogate (U+D800..U+DFFF), nothing above
// U+10FFFF.
bool IsValidUtf8(std::string_view text) noexcept;

// The Unicode version of the case mapping, as major * 100 + minor (1500 for
// Unicode 15.0). An index built on upper() must be rebuilt when it changes.
int UnicodeCaseVersion() noexcept;
