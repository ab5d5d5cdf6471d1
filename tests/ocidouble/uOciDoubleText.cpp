#include "uOciDoubleText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "db/sqlite/uSqliteFunctions.h"
#include "db/uDbSqlScan.h"
#include "uOciDoubleWorld.h"

namespace ocidouble {

namespace {

// Words, binds, literals ('...' and "...") and punctuation of the shared
// scan; blanks and comments are dropped.
std::vector<TSqlToken> Tokens(std::string_view sql) {
  std::vector<TSqlToken> tokens = TokenizeSql(sql);
  std::erase_if(tokens, [](const TSqlToken& t) { return t.Kind == TSqlTokenKind::Space; });
  return tokens;
}

std::string Unquote(std::string_view literal) {
  if (literal.size() < 2) return std::string(literal);
  const char quote = literal.front();
  std::string out;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    out += literal[i];
    if (literal[i] == quote && i + 2 < literal.size() && literal[i + 1] == quote) ++i;
  }
  return out;
}

constexpr std::array<const char*, 12> kMonths = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                 "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                 "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

// The letter case of a name element follows the format's: "MON" JAN,
// "Mon" Jan, "mon" jan.
std::string InCaseOf(std::string_view element, std::string name) {
  const bool firstLower = std::islower(static_cast<unsigned char>(element[0])) != 0;
  const bool secondLower =
      element.size() > 1 && std::islower(static_cast<unsigned char>(element[1])) != 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (firstLower || (i > 0 && secondLower)) {
      name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
  }
  return name;
}

std::string Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(text[at + k])) != word[k]) return false;
  }
  return true;
}

// Walks a date format; for each element calls emit(elementText, value) or
// for literal text emit("", text). Returns false at an unknown element.
template <class TEmit>
bool WalkFormat(std::string_view format, const TDbDateParts& d, TEmit emit) {
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '"') {
      const size_t end = format.find('"', i + 1);
      const size_t stop = end == std::string_view::npos ? format.size() : end;
      emit(std::string(format.substr(i + 1, stop - i - 1)));
      i = stop + 1;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      emit(std::string(1, c));
      ++i;
      continue;
    }
    const std::string_view rest = format.substr(i);
    const int hour12 = d.Hour % 12 == 0 ? 12 : d.Hour % 12;
    struct TElement {
      std::string_view Name;
      std::string Text;
    };
    const TElement elements[] = {
        {"YYYY", Digits(d.Year, 4)},
        {"RRRR", Digits(d.Year, 4)},
        {"MONTH", InCaseOf(rest, kMonths[static_cast<size_t>(d.Month - 1)])},
        {"MON", InCaseOf(rest, std::string(kMonths[static_cast<size_t>(d.Month - 1)], 3))},
        {"HH24", Digits(d.Hour, 2)},
        {"HH12", Digits(hour12, 2)},
        {"YY", Digits(d.Year % 100, 2)},
        {"RR", Digits(d.Year % 100, 2)},
        {"MM", Digits(d.Month, 2)},
        {"DD", Digits(d.Day, 2)},
        {"HH", Digits(hour12, 2)},
        {"MI", Digits(d.Minute, 2)},
        {"SS", Digits(d.Second, 2)},
        {"AM", InCaseOf(rest, d.Hour < 12 ? "AM" : "PM")},
        {"PM", InCaseOf(rest, d.Hour < 12 ? "AM" : "PM")},
    };
    bool matched = false;
    for (const TElement& element : elements) {
      if (StartsNoCase(format, i, element.Name)) {
        std::string text = element.Text;
        // MONTH is padded to the longest month name, as Oracle does.
        if (element.Name == "MONTH") text.resize(9, ' ');
        emit(std::move(text));
        i += element.Name.size();
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

}  // namespace

TStatementKind ClassifyStatement(std::string_view sql) {
  const std::vector<TSqlToken> tokens = Tokens(sql);
  size_t i = 0;
  while (i < tokens.size() && tokens[i].Text == "(") ++i;
  if (i >= tokens.size() || tokens[i].Kind != TSqlTokenKind::Word) return {};
  const std::string first = UpperAscii(tokens[i].Text);
  const std::string second = i + 1 < tokens.size() ? UpperAscii(tokens[i + 1].Text) : std::string();
  if (first == "SELECT" || first == "WITH") return {TStatementClass::Query, oci::OCI_STMT_SELECT};
  if (first == "INSERT") return {TStatementClass::Dml, oci::OCI_STMT_INSERT};
  if (first == "UPDATE") return {TStatementClass::Dml, oci::OCI_STMT_UPDATE};
  if (first == "DELETE") return {TStatementClass::Dml, oci::OCI_STMT_DELETE};
  if (first == "CREATE") return {TStatementClass::Ddl, oci::OCI_STMT_CREATE};
  if (first == "DROP") return {TStatementClass::Ddl, oci::OCI_STMT_DROP};
  if (first == "ALTER") {
    if (second == "SESSION") return {TStatementClass::AlterSession, oci::OCI_STMT_ALTER};
    return {TStatementClass::Ddl, oci::OCI_STMT_ALTER};
  }
  if (first == "TRUNCATE" || first == "COMMENT" || first == "RENAME") {
    return {TStatementClass::Ddl, 0};
  }
  if (first == "BEGIN") return {TStatementClass::PlSql, oci::OCI_STMT_BEGIN};
  if (first == "DECLARE") return {TStatementClass::PlSql, oci::OCI_STMT_DECLARE};
  if (first == "CALL") return {TStatementClass::PlSql, oci::OCI_STMT_CALL};
  if (first == "SET" && second == "TRANSACTION") return {TStatementClass::SetTransaction, 0};
  return {};
}

std::vector<std::string> ScanPlaceholders(std::string_view sql) {
  std::vector<std::string> names;
  for (const TSqlToken& token : Tokens(sql)) {
    if (token.Kind != TSqlTokenKind::Bind) continue;
    std::string name = SqlLower(token.Text.substr(1));
    bool seen = false;
    for (const std::string& known : names) seen = seen || known == name;
    if (!seen) names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::vector<TSessionSetting>> ParseAlterSession(std::string_view sql) {
  const std::vector<TSqlToken> tokens = Tokens(sql);
  if (tokens.size() < 3 || UpperAscii(tokens[0].Text) != "ALTER" ||
      UpperAscii(tokens[1].Text) != "SESSION" || UpperAscii(tokens[2].Text) != "SET") {
    return std::nullopt;
  }
  std::vector<TSessionSetting> settings;
  size_t i = 3;
  while (i < tokens.size()) {
    if (tokens[i].Kind != TSqlTokenKind::Word || i + 2 >= tokens.size() ||
        tokens[i + 1].Text != "=") {
      return std::nullopt;
    }
    const TSqlToken& value = tokens[i + 2];
    if (value.Kind != TSqlTokenKind::Literal && value.Kind != TSqlTokenKind::Word)
      return std::nullopt;
    settings.push_back({UpperAscii(tokens[i].Text), value.Kind == TSqlTokenKind::Literal
                                                        ? Unquote(value.Text)
                                                        : std::string(value.Text)});
    i += 3;
  }
  if (settings.empty()) return std::nullopt;
  return settings;
}

std::optional<bool> ParseSetTransaction(std::string_view sql) {
  const std::vector<TSqlToken> tokens = Tokens(sql);
  if (tokens.size() != 4 || UpperAscii(tokens[0].Text) != "SET" ||
      UpperAscii(tokens[1].Text) != "TRANSACTION" || UpperAscii(tokens[2].Text) != "READ") {
    return std::nullopt;
  }
  const std::string mode = UpperAscii(tokens[3].Text);
  if (mode == "ONLY") return true;
  if (mode == "WRITE") return false;
  return std::nullopt;
}

std::string FormatDate(const TDbDateParts& date, std::string_view format) {
  std::string out;
  WalkFormat(format, date, [&](std::string text) { out += text; });
  return out;
}

bool IsSupportedDateFormat(std::string_view format) {
  TDbDateParts sample{2000, 1, 1, 0, 0, 0};
  return !format.empty() && WalkFormat(format, sample, [](std::string) {});
}

int FormatNumberTo(double value, char decimalChar, char* buffer) {
  int length = FormatOracleNumber(value, buffer);
  // Oracle writes no zero before the decimal character: ".25", "-.25".
  const int zeroAt = buffer[0] == '-' ? 1 : 0;
  if (length > zeroAt + 1 && buffer[zeroAt] == '0' && buffer[zeroAt + 1] == '.') {
    std::memmove(buffer + zeroAt, buffer + zeroAt + 1, static_cast<size_t>(length - zeroAt));
    --length;
  }
  for (int i = 0; i < length; ++i) {
    if (buffer[i] == '.') buffer[i] = decimalChar;
  }
  return length;
}

std::string FormatNumber(double value, char decimalChar) {
  char buffer[64];
  return std::string(buffer, static_cast<size_t>(FormatNumberTo(value, decimalChar, buffer)));
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

TDeclaredType ReadDeclaredType(std::string_view declared) {
  TDeclaredType type;
  const std::string upper = UpperAscii(declared);
  auto starts = [&](std::string_view word) { return upper.rfind(word, 0) == 0; };
  if (starts("NUMBER") || starts("INT") || starts("SMALLINT") || starts("BIGINT") ||
      starts("DECIMAL") || starts("NUMERIC") || starts("REAL") || starts("FLOAT") ||
      starts("DOUBLE")) {
    type.DataType = oci::SQLT_NUM;
  } else if (starts("DATE")) {
    type.DataType = oci::SQLT_DAT;
  } else if (starts("TIMESTAMP")) {
    type.DataType = upper.find("LOCAL") != std::string::npos  ? oci::SQLT_TIMESTAMP_LTZ
                    : upper.find("ZONE") != std::string::npos ? oci::SQLT_TIMESTAMP_TZ
                                                              : oci::SQLT_TIMESTAMP;
  } else if (starts("CLOB") || starts("NCLOB")) {
    type.DataType = oci::SQLT_CLOB;
  } else if (starts("BLOB")) {
    type.DataType = oci::SQLT_BLOB;
  } else if (starts("RAW")) {
    type.DataType = oci::SQLT_BIN;
  } else if (starts("BINARY_DOUBLE")) {
    type.DataType = oci::SQLT_IBDOUBLE;
  } else if ((starts("CHAR") && !starts("CHARACTER VARYING")) || starts("NCHAR")) {
    type.DataType = oci::SQLT_AFC;
  } else {
    type.DataType = oci::SQLT_CHR;
  }
  const size_t open = upper.find('(');
  if (open != std::string::npos) {
    int first = 0, second = 0;
    const int read = std::sscanf(upper.c_str() + open, "(%d , %d", &first, &second);
    if (read >= 1 && first > 0) {
      if (type.DataType == oci::SQLT_NUM) {
        type.Precision = first;
        type.Scale = read == 2 ? second : 0;
      } else {
        type.HasSize = true;
        type.Size = first;
        type.ByteSemantics = upper.find(" BYTE") != std::string::npos;
      }
    }
  }
  return type;
}

TTextWidth DeclaredTextWidth(const TDeclaredType& type) {
  // Oracle Database Globalization Support Guide, "Length Semantics": a
  // column of n characters holds up to 4 bytes per character in AL32UTF8;
  // OCI_ATTR_DATA_SIZE gives the column's largest size in bytes and
  // OCI_ATTR_CHAR_SIZE its length in characters (OCI Programmer's Guide,
  // "Describing Select-List Items"), the byte size capped by the type's
  // limit (4000 bytes for VARCHAR2, 2000 for CHAR).
  const int limit = type.DataType == oci::SQLT_AFC ? 2000 : 4000;
  TTextWidth width;
  const int n = std::max(1, type.Size);
  width.Characters = static_cast<oci::ub2>(std::min(n, limit));
  width.Bytes =
      static_cast<oci::ub2>(type.ByteSemantics ? std::min(n, limit) : std::min(4 * n, limit));
  return width;
}

namespace {

// The end (the index after the closing quote) of the literal that starts
// with the quote at start; "''" inside it is a quote.
size_t LiteralEnd(std::string_view sql, size_t start) {
  size_t j = start + 1;
  while (j < sql.size()) {
    if (sql[j] == '\'' && j + 1 < sql.size() && sql[j + 1] == '\'') {
      j += 2;
    } else if (sql[j] == '\'') {
      return j + 1;
    } else {
      ++j;
    }
  }
  return sql.size();
}

}  // namespace

std::string EmptyLiteralsAsNull(std::string_view sql) {
  // Oracle SQL Language Reference, "Nulls": "Oracle Database currently
  // treats a character value with a length of zero as null."
  std::string out;
  out.reserve(sql.size());
  for (const TSqlToken& token : TokenizeSql(sql)) {
    if (token.Kind == TSqlTokenKind::Literal && token.Text == "''") {
      out += "NULL";
    } else {
      out.append(token.Text);
    }
  }
  return out;
}

namespace {

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
         c == '.' || c == '"';
}

// The end of the expression starting at i: the first top-level "," or ")"
// (or the end), outside literals and parentheses.
size_t ExpressionEnd(std::string_view sql, size_t i, bool stopAtWhere) {
  int depth = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'') {
      i = LiteralEnd(sql, i);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) return i;
      --depth;
    }
    if (c == ',' && depth == 0) return i;
    if (stopAtWhere && depth == 0 && (i == 0 || !IsNameChar(sql[i - 1])) && sql.size() - i >= 5 &&
        UpperAscii(sql.substr(i, 5)) == "WHERE" &&
        (i + 5 == sql.size() || !IsNameChar(sql[i + 5]))) {
      return i;
    }
    ++i;
  }
  return i;
}

void SkipBlanks(std::string_view sql, size_t& i) {
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
}

std::string ReadName(std::string_view sql, size_t& i) {
  SkipBlanks(sql, i);
  const size_t start = i;
  while (i < sql.size() && IsNameChar(sql[i])) ++i;
  std::string name = UpperAscii(sql.substr(start, i - start));
  name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool ReadWord(std::string_view sql, size_t& i, std::string_view word) {
  SkipBlanks(sql, i);
  if (sql.size() - i < word.size() || UpperAscii(sql.substr(i, word.size())) != word) return false;
  if (i + word.size() < sql.size() && IsNameChar(sql[i + word.size()])) return false;
  i += word.size();
  return true;
}

}  // namespace

std::optional<TWrite> ParseWrite(std::string_view sql) {
  TWrite write;
  size_t i = 0;
  if (ReadWord(sql, i, "INSERT")) {
    if (!ReadWord(sql, i, "INTO")) return std::nullopt;
    write.Table = ReadName(sql, i);
    SkipBlanks(sql, i);
    if (i >= sql.size() || sql[i] != '(') return std::nullopt;
    std::vector<std::string> columns;
    for (++i;;) {
      columns.push_back(ReadName(sql, i));
      SkipBlanks(sql, i);
      if (i >= sql.size()) return std::nullopt;
      if (sql[i] == ')') break;
      if (sql[i] != ',') return std::nullopt;
      ++i;
    }
    ++i;
    if (!ReadWord(sql, i, "VALUES")) return std::nullopt;
    SkipBlanks(sql, i);
    if (i >= sql.size() || sql[i] != '(') return std::nullopt;
    ++i;
    for (const std::string& column : columns) {
      SkipBlanks(sql, i);
      const size_t end = ExpressionEnd(sql, i, false);
      size_t last = end;
      while (last > i && std::isspace(static_cast<unsigned char>(sql[last - 1]))) --last;
      write.Columns.push_back({column, i, last - i});
      if (end >= sql.size()) return std::nullopt;
      i = end + 1;
    }
    return write;
  }
  if (ReadWord(sql, i, "UPDATE")) {
    write.Table = ReadName(sql, i);
    size_t probe = i;
    if (!ReadWord(sql, probe, "SET")) {
      ReadName(sql, i);  // the alias
      if (!ReadWord(sql, i, "SET")) return std::nullopt;
    } else {
      i = probe;
    }
    for (;;) {
      const std::string column = ReadName(sql, i);
      SkipBlanks(sql, i);
      if (column.empty() || i >= sql.size() || sql[i] != '=') return std::nullopt;
      ++i;
      SkipBlanks(sql, i);
      const size_t end = ExpressionEnd(sql, i, true);
      size_t last = end;
      while (last > i && std::isspace(static_cast<unsigned char>(sql[last - 1]))) --last;
      write.Columns.push_back({column, i, last - i});
      if (end >= sql.size() || sql[end] != ',') return write;
      i = end + 1;
    }
  }
  return std::nullopt;
}

TDbDateParseResult ParseDateText(std::string_view text, std::string_view format) {
  // Oracle SQL Language Reference, "Datetime Format Models": text becomes a
  // DATE through the session's NLS_DATE_FORMAT (implicit conversion); the
  // quoted parts of the format stand for themselves.
  static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string plainFormat;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '"') {
      const size_t end = format.find('"', i + 1);
      const size_t stop = end == std::string_view::npos ? format.size() : end;
      plainFormat += std::string(stop - i - 1, '/');  // each a separator
      i = stop;
    } else {
      plainFormat += format[i];
    }
  }
  std::string upper = UpperAscii(plainFormat);
  std::string input(text);
  auto replaceAll = [](std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
  };
  if (upper.find("MON") != std::string::npos) {
    // The month's name in the text becomes its number.
    const std::string upperInput = UpperAscii(input);
    bool named = false;
    for (size_t m = 0; m < 12 && !named; ++m) {
      const size_t at = upperInput.find(kMonths[m]);
      if (at == std::string::npos) continue;
      size_t end = at + 3;
      while (end < upperInput.size() && std::isalpha(static_cast<unsigned char>(upperInput[end])))
        ++end;
      input.replace(at, end - at, (m + 1 < 10 ? "0" : "") + std::to_string(m + 1));
      named = true;
    }
    if (!named) return {std::nullopt, 1843, "not a valid month"};
    replaceAll(upper, "MONTH", "MM");
    replaceAll(upper, "MON", "MM");
  }
  replaceAll(upper, "RRRR", "YYYY");
  replaceAll(upper, "RR", "YY");
  TDbDateParseResult result = ParseOracleDate(input, upper);
  if (result.ErrorCode == 1861 && std::any_of(input.begin(), input.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
      })) {
    // Letters where the format has numbers only.
    result.ErrorCode = 1858;
    result.ErrorText = "a non-numeric character was found where a numeric was expected";
  }
  return result;
}

namespace {

struct TComparisonToken {
  enum class TKind { Word, Number, Text, Symbol } Kind;
  size_t Offset, Length;
};

// Words (names with dots), numbers, quoted texts and symbols; comments and
// blanks skipped.
std::vector<TComparisonToken> SqlTokens(std::string_view sql) {
  std::vector<TComparisonToken> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'') {
      const size_t stop = LiteralEnd(sql, i);
      tokens.push_back({TComparisonToken::TKind::Text, i, stop - i});
      i = stop;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < sql.size() &&
                std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      size_t j = i;
      while (j < sql.size() && (std::isdigit(static_cast<unsigned char>(sql[j])) || sql[j] == '.'))
        ++j;
      tokens.push_back({TComparisonToken::TKind::Number, i, j - i});
      i = j;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '"' || c == ':') {
      size_t j = i + 1;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' ||
                                sql[j] == '$' || sql[j] == '#' || sql[j] == '.' || sql[j] == '"')) {
        ++j;
      }
      tokens.push_back({TComparisonToken::TKind::Word, i, j - i});
      i = j;
    } else {
      size_t length = 1;
      if ((c == '<' || c == '>' || c == '!') && i + 1 < sql.size() &&
          (sql[i + 1] == '=' || sql[i + 1] == '>')) {
        length = 2;
      }
      tokens.push_back({TComparisonToken::TKind::Symbol, i, length});
      i += length;
    }
  }
  return tokens;
}

}  // namespace

std::vector<TNumberComparison> FindNumberComparisons(std::string_view sql) {
  const std::vector<TComparisonToken> tokens = SqlTokens(sql);
  auto text = [&](size_t k) { return UpperAscii(sql.substr(tokens[k].Offset, tokens[k].Length)); };
  auto isSymbol = [&](size_t k, std::string_view symbol) {
    return k < tokens.size() && tokens[k].Kind == TComparisonToken::TKind::Symbol &&
           sql.substr(tokens[k].Offset, tokens[k].Length) == symbol;
  };
  // A number literal at k, with its sign: the index after it, or 0.
  auto number = [&](size_t k) -> size_t {
    if (isSymbol(k, "-") || isSymbol(k, "+")) ++k;
    return k < tokens.size() && tokens[k].Kind == TComparisonToken::TKind::Number ? k + 1 : 0;
  };
  // The tables of "from t q", "join t q" and ", t q" by their qualifier.
  std::vector<std::pair<std::string, std::string>> tables;  // qualifier, table
  for (size_t k = 0; k + 1 < tokens.size(); ++k) {
    const bool opens = (tokens[k].Kind == TComparisonToken::TKind::Word &&
                        (text(k) == "FROM" || text(k) == "JOIN" || text(k) == "UPDATE")) ||
                       isSymbol(k, ",");
    if (!opens || tokens[k + 1].Kind != TComparisonToken::TKind::Word) continue;
    tables.emplace_back(text(k + 1), text(k + 1));  // the table's own name
    if (k + 2 >= tokens.size() || tokens[k + 2].Kind != TComparisonToken::TKind::Word) continue;
    std::string qualifier = text(k + 2);
    if (qualifier == "AS" && k + 3 < tokens.size()) qualifier = text(k + 3);
    tables.emplace_back(qualifier, text(k + 1));
  }
  static constexpr std::string_view kOperators[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
  std::vector<TNumberComparison> found;
  for (size_t k = 0; k + 2 < tokens.size(); ++k) {
    if (tokens[k].Kind != TComparisonToken::TKind::Word) continue;
    const std::string name = text(k);
    const size_t dot = name.find('.');
    if (dot == std::string::npos || name[0] == ':') continue;
    bool compared = false;
    size_t next = k + 1;
    for (std::string_view op : kOperators) compared = compared || isSymbol(next, op);
    if (compared) {
      compared = number(next + 1) != 0;
    } else {
      if (next < tokens.size() && tokens[next].Kind == TComparisonToken::TKind::Word &&
          text(next) == "NOT")
        ++next;
      if (next < tokens.size() && tokens[next].Kind == TComparisonToken::TKind::Word &&
          text(next) == "IN" && isSymbol(next + 1, "(")) {
        size_t item = next + 2;
        bool numbers = true;
        for (;;) {
          const size_t after = number(item);
          if (after == 0) {
            numbers = false;
            break;
          }
          if (isSymbol(after, ")")) break;
          if (!isSymbol(after, ",")) {
            numbers = false;
            break;
          }
          item = after + 1;
        }
        compared = numbers;
      }
    }
    if (!compared) continue;
    TNumberComparison comparison;
    const std::string qualifier = name.substr(0, dot);
    for (const auto& [q, table] : tables) {
      if (q == qualifier) comparison.Table = table;
    }
    comparison.Column = name.substr(dot + 1);
    comparison.Offset = tokens[k].Offset;
    comparison.Length = tokens[k].Length;
    found.push_back(comparison);
  }
  return found;
}

bool StripForUpdate(std::string& sql) {
  std::string lower = sql;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.rfind("for update");
  if (at == std::string::npos || at == 0 ||
      !std::isspace(static_cast<unsigned char>(lower[at - 1]))) {
    return false;
  }
  const size_t after = at + std::string_view("for update").size();
  if (after < lower.size() && !std::isspace(static_cast<unsigned char>(lower[after]))) {
    return false;
  }
  // Outside a literal: an even number of quotes before it.
  if (std::count(lower.begin(), lower.begin() + static_cast<std::ptrdiff_t>(at), '\'') % 2 != 0) {
    return false;
  }
  sql.erase(at);
  return true;
}

bool HasEmptySelectList(std::string_view sql) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  };
  auto word = [&](std::string_view expected) {
    if (sql.size() - i < expected.size()) return false;
    for (size_t k = 0; k < expected.size(); ++k) {
      if (std::tolower(static_cast<unsigned char>(sql[i + k])) != expected[k]) return false;
    }
    const size_t after = i + expected.size();
    if (after < sql.size() &&
        (std::isalnum(static_cast<unsigned char>(sql[after])) || sql[after] == '_')) {
      return false;
    }
    i = after;
    return true;
  };
  skipBlanks();
  if (!word("select")) return false;
  skipBlanks();
  return word("from");
}

}  // namespace ocidouble
