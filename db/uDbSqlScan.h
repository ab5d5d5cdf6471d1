#pragma once
// A scan of Oracle SQL text that knows string literals, quoted identifiers
// and comments, shared by both backends: the embedded backend adapts the
// text from its tokens (db/sqlite/uSqliteDialect.h); the Oracle backend takes
// the statement's variable names and its "returning ... into" outputs from
// it (db/oci/).
//
// Text inside string literals ('...' with '' inside), quoted identifiers
// ("...") and comments (-- and /* */) is one token each, so that no variable
// is ever found inside them. An unterminated one runs to the end of the text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class TSqlTokenKind { Word, Bind, Literal, Space, Punct };

struct TSqlToken {
  TSqlTokenKind Kind;
  std::string_view Text;  // a view into the scanned text
};

// Splits the text into tokens (a comment is a Space token; a bind variable
// ":name" is one Bind token with its colon).
std::vector<TSqlToken> TokenizeSql(std::string_view sql);

// A top-level "returning <expressions> into :a, :b" clause: the position of
// its "into" token and the names after it (lower case, without the colon).
// Found only when "into" is followed by nothing but variables, commas, blanks
// and a last ";".
struct TSqlReturningInto {
  std::size_t IntoToken = 0;
  std::vector<std::string> Names;
};
bool FindReturningInto(const std::vector<TSqlToken>& tokens, TSqlReturningInto& found);

// The distinct variables of a statement text, as the database layer numbers
// them: the inputs in order of first appearance, then the outputs of a
// "returning ... into" clause. Names are lower case without the colon;
// names that differ only in letter case are one variable (Oracle's rule).
struct TSqlParameter {
  std::string Name;
  bool Output = false;
};
std::vector<TSqlParameter> ScanSqlParameters(std::string_view sql);

// ASCII letter case helpers of the scan.
bool SqlEqualsNoCase(std::string_view a, std::string_view b);
std::string SqlLower(std::string_view text);
