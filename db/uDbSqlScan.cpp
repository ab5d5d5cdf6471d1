/*
 * Splits SQL text into tokens and finds its named variables without parsing the grammar.
 * ScanSqlParameters tokenizes the text, asks FindReturningInto where the output clause starts, and
 * collects inputs before that point and outputs from it. Because quoted texts and comments are
 * tokens of their own, a colon inside them is never taken for a variable.
 */
#include "db/uDbSqlScan.h"

#include <algorithm>
#include <cctype>

namespace {

// Bytes from 0x80 up count as word characters, so a UTF-8 letter is never split. Digits count too,
// so a number such as 12 is a Word.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

bool SqlEqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string SqlLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Tokens are views into sql, which must outlive them. They cover every character in order, so
// joining their texts gives the SQL back.
std::vector<TSqlToken> TokenizeSql(std::string_view sql) {
  std::vector<TSqlToken> tokens;
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    const size_t start = i;
    const char c = sql[i];
    TSqlTokenKind kind = TSqlTokenKind::Punct;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      kind = TSqlTokenKind::Space;
    } else if (c == '\'' || c == '"') {
      ++i;
      while (i < n) {
        if (sql[i] == c) {
          // A doubled quote is part of the text: 'it''s' is one Literal. Without a closing quote
          // the token runs to the end.
          if (i + 1 < n && sql[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      kind = TSqlTokenKind::Literal;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      kind = TSqlTokenKind::Space;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      // An unclosed comment takes the rest of the text.
      i = end == std::string_view::npos ? n : end + 2;
      kind = TSqlTokenKind::Space;
    } else if (c == ':' && i + 1 < n && IsWordChar(sql[i + 1])) {
      // A colon counts only with a word character right after it, so ":=" stays punctuation.
      ++i;
      while (i < n && IsWordChar(sql[i])) ++i;
      kind = TSqlTokenKind::Bind;
    } else if (IsWordChar(c)) {
      while (i < n && IsWordChar(sql[i])) ++i;
      kind = TSqlTokenKind::Word;
    } else {
      // "!=" and other two-character operators stay as two Punct tokens; only
      // their text is copied, so splitting them changes nothing.
      ++i;
    }
    tokens.push_back({kind, sql.substr(start, i - start)});
  }
  return tokens;
}

// found is written only on success; on false it keeps what the caller put in.
bool FindReturningInto(const std::vector<TSqlToken>& tokens, TSqlReturningInto& found) {
  int depth = 0;
  bool returning = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TSqlToken& t = tokens[i];
    if (t.Kind == TSqlTokenKind::Punct) {
      // Words inside parentheses are ignored, so a subquery cannot supply the clause.
      if (t.Text == "(") ++depth;
      if (t.Text == ")") --depth;
    } else if (t.Kind == TSqlTokenKind::Word && depth == 0) {
      if (SqlEqualsNoCase(t.Text, "returning")) returning = true;
      // In "insert into t values (:a) returning id into :b" the first "into" is passed over, as
      // "returning" has not been seen yet.
      if (returning && SqlEqualsNoCase(t.Text, "into")) {
        std::vector<std::string> names;
        for (size_t j = i + 1; j < tokens.size(); ++j) {
          const TSqlToken& u = tokens[j];
          if (u.Kind == TSqlTokenKind::Bind) {
            names.push_back(SqlLower(u.Text.substr(1)));
          } else if (u.Kind != TSqlTokenKind::Space &&
                     !(u.Kind == TSqlTokenKind::Punct && (u.Text == "," || u.Text == ";"))) {
            // Anything but variables, commas and semicolons after "into" means this is not a
            // closing output clause.
            return false;
          }
        }
        if (names.empty()) return false;
        found.IntoToken = i;
        found.Names = std::move(names);
        return true;
      }
    }
  }
  return false;
}

std::vector<TSqlParameter> ScanSqlParameters(std::string_view sql) {
  const std::vector<TSqlToken> tokens = TokenizeSql(sql);
  TSqlReturningInto returning;
  const bool hasOutputs = FindReturningInto(tokens, returning);
  // Stopping at "into" keeps the output names from being listed as inputs.
  const size_t end = hasOutputs ? returning.IntoToken : tokens.size();
  std::vector<TSqlParameter> parameters;
  auto known = [&](const std::string& name) {
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const TSqlParameter& p) { return p.Name == name; });
  };
  for (size_t i = 0; i < end; ++i) {
    if (tokens[i].Kind != TSqlTokenKind::Bind) continue;
    std::string name = SqlLower(tokens[i].Text.substr(1));
    // A repeated variable is listed once, at its first place; ":Id" and ":ID" are the same name
    // after lower-casing.
    if (!known(name)) parameters.push_back({std::move(name), false});
  }
  // Outputs follow all inputs. Names is empty when no clause was found, so the loop then adds
  // nothing.
  for (std::string& name : returning.Names) {
    if (!known(name)) parameters.push_back({std::move(name), true});
  }
  return parameters;
}
