#include "db/sqlite/uSqliteDialect.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "db/uDbSqlScan.h"

namespace {

// Whether parentheses balance and never close more than they opened.
bool Balanced(const std::vector<TSqlToken>& tokens) {
  int depth = 0;
  for (const TSqlToken& t : tokens) {
    if (t.Kind != TSqlTokenKind::Punct) continue;
    if (t.Text == "(") ++depth;
    if (t.Text == ")" && --depth < 0) return false;
    if (t.Text == ";") return false;
  }
  return depth == 0;
}

// The general rewrites over a token list; returns the text and fills the
// output names of a "returning ... into" clause.
std::string Rewrite(const std::vector<TSqlToken>& tokens, std::vector<std::string>& outputs) {
  // "returning <expressions> into :a, :b" at the top level: SQLite 3.35+ has
  // RETURNING (its result comes back as a row), but no "into". The "into"
  // and the variables after it are dropped; the names are remembered.
  size_t intoAt = tokens.size();
  TSqlReturningInto returning;
  if (FindReturningInto(tokens, returning)) {
    intoAt = returning.IntoToken;
    outputs = std::move(returning.Names);
  }

  std::string out;
  out.reserve(256);
  for (size_t i = 0; i < tokens.size() && i < intoAt; ++i) {
    const TSqlToken& t = tokens[i];
    if (t.Kind == TSqlTokenKind::Word) {
      const bool qualified = i > 0 && tokens[i - 1].Text == ".";
      // Oracle's "rownum" numbers the rows its query block delivers, in their
      // order; over an ordered inline view that is the view's order. SQLite's
      // row_number() with an empty window numbers rows in the order the
      // sub-query delivers them, which is the same.
      if (!qualified && SqlEqualsNoCase(t.Text, "rownum")) {
        out += "row_number() over ()";
        continue;
      }
      // "cms_common.GetSid()" calls a function of an Oracle package; SQLite
      // has no packages, so the dotted name becomes one registered function.
      if (SqlEqualsNoCase(t.Text, "cms_common") && i + 2 < tokens.size() &&
          tokens[i + 1].Text == "." && SqlEqualsNoCase(tokens[i + 2].Text, "getsid")) {
        out += "cms_common_getsid";
        i += 2;
        continue;
      }
    }
    out += t.Text;
  }
  // The blank that stood before the dropped "into" list goes with it.
  if (intoAt < tokens.size()) {
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  }
  return out;
}

std::optional<long long> ReadCount(std::string_view text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The paging wrapper that the resource base writes around its query:
//   select s.* from ( select t.*, rownum r from ( Q ) t ) s where C
// with C one of "( s.r > A)", "( s.r < B)", "( s.r > A) AND ( s.r < B)".
// Numbering every row of Q and then filtering reads all of Q; this gives the
// same rows (Q's rows A+1 to B-1 in Q's order) but stops after the page:
// OFFSET A, LIMIT B-A-1. The number r (A+1, A+2, ...) is left to the driver
// (TAdaptedSql::RowNumberBase = A): numbering in SQL with row_number() over ()
// copies each row of the page into a temporary table first, which cost as
// much as reading the rows.
std::optional<TAdaptedSql> RewritePaging(std::string_view sql) {
  static constexpr std::string_view kHead = "select s.* from ( select t.*, rownum r from ( ";
  if (sql.size() < kHead.size() || !SqlEqualsNoCase(sql.substr(0, kHead.size()), kHead)) {
    return std::nullopt;
  }
  // The tail is tokenised from the last " ) t ) s where " on.
  std::string lower = SqlLower(sql);
  static constexpr std::string_view kTail = " ) t ) s where ";
  const size_t tailAt = lower.rfind(kTail);
  if (tailAt == std::string::npos || tailAt < kHead.size()) return std::nullopt;
  const std::string_view inner = sql.substr(kHead.size(), tailAt - kHead.size());
  std::vector<TSqlToken> tail;
  for (const TSqlToken& t : TokenizeSql(sql.substr(tailAt + kTail.size()))) {
    if (t.Kind != TSqlTokenKind::Space) tail.push_back(t);
  }
  long long above = 0;             // rows with r > above
  std::optional<long long> below;  // rows with r < below
  size_t i = 0;
  auto condition = [&](std::string_view op) -> std::optional<long long> {
    if (i + 6 <= tail.size() && tail[i].Text == "(" && SqlEqualsNoCase(tail[i + 1].Text, "s") &&
        tail[i + 2].Text == "." && SqlEqualsNoCase(tail[i + 3].Text, "r") &&
        tail[i + 4].Text == op && i + 6 < tail.size() + 1) {
      auto value = ReadCount(tail[i + 5].Text);
      if (value && i + 6 < tail.size() && tail[i + 6].Text == ")") {
        i += 7;
        return value;
      }
    }
    return std::nullopt;
  };
  if (auto a = condition(">")) {
    above = *a;
    if (i < tail.size()) {
      if (!SqlEqualsNoCase(tail[i].Text, "and")) return std::nullopt;
      ++i;
      below = condition("<");
      if (!below) return std::nullopt;
    }
  } else {
    below = condition("<");
    if (!below) return std::nullopt;
  }
  if (i != tail.size() || above < 0) return std::nullopt;
  const std::vector<TSqlToken> innerTokens = TokenizeSql(inner);
  if (!Balanced(innerTokens)) return std::nullopt;
  std::vector<std::string> ignored;
  const std::string query = Rewrite(innerTokens, ignored);
  const long long limit = below ? std::max(0LL, *below - above - 1) : -1;  // -1: no limit
  TAdaptedSql paged;
  paged.Text = "select * from ( " + query + " ) limit " + std::to_string(limit) + " offset " +
               std::to_string(above);
  paged.RowNumberBase = above;
  return paged;
}

}  // namespace

TAdaptedSql AdaptOracleSql(std::string_view sql) {
  TAdaptedSql result;
  if (auto paged = RewritePaging(sql)) return std::move(*paged);
  result.Text = Rewrite(TokenizeSql(sql), result.OutputNames);
  return result;
}
