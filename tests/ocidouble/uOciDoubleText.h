#pragma once
// Texts as the double's "server" sees and writes them: what kind of
// statement a text is, its placeholders, the session settings of
// "alter session set", and values as Oracle writes them for a session's
// settings (dates by NLS_DATE_FORMAT, numbers with its decimal character).
// Pure functions, safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/oci/uOciApi.h"
#include "db/uDbDates.h"

namespace ocidouble {

enum class TStatementClass { Query, Dml, Ddl, AlterSession, SetTransaction, PlSql, Other };

struct TStatementKind {
  TStatementClass Class = TStatementClass::Other;
  oci::ub2 Type = 0;  // OCI_ATTR_STMT_TYPE
};

TStatementKind ClassifyStatement(std::string_view sql);

// The distinct ":name" placeholders outside literals, quoted names and
// comments, lower case without the colon, in order of first appearance.
std::vector<std::string> ScanPlaceholders(std::string_view sql);

struct TSessionSetting {
  std::string Name;   // upper case
  std::string Value;  // a quoted literal's text without its quotes
};
// The settings of "alter session set NAME = value [NAME = value ...]";
// none when the text is not of that form.
std::optional<std::vector<TSessionSetting>> ParseAlterSession(std::string_view sql);

// "set transaction read only" (1), "set transaction read write" (0), or
// none for other texts.
std::optional<bool> ParseSetTransaction(std::string_view sql);

// A date by an Oracle format (YYYY, RRRR, YY, RR, MM, MON, MONTH, DD, HH24,
// HH, HH12, MI, SS, AM/PM, "quoted text", separators).
std::string FormatDate(const TDbDateParts& date, std::string_view format);
// Whether the format is one FormatDate understands entirely.
bool IsSupportedDateFormat(std::string_view format);

// A number as Oracle writes it by default: integral values without a
// fraction, no leading zero before the decimal character (".25"), at most
// 15 significant digits.
std::string FormatNumber(double value, char decimalChar);
// The same into buffer (at least 64 bytes); returns the length.
int FormatNumberTo(double value, char decimalChar, char* buffer);

// Characters of UTF-8 text (bytes that do not continue a character).
std::size_t Utf8Length(std::string_view text);

// Describe of a column declared with type declared (SQLite's declared type
// text; empty for an expression).
struct TDeclaredType {
  oci::ub2 DataType = oci::SQLT_CHR;
  bool HasSize = false;
  int Size = 0;                // VARCHAR2(n) / CHAR(n): n
  bool ByteSemantics = false;  // "(n BYTE)": n bytes; otherwise n characters
  int Precision = 0, Scale = 0;
};
TDeclaredType ReadDeclaredType(std::string_view declared);

// The describe widths of a text column declared (n), in an AL32UTF8
// database with character length semantics.
struct TTextWidth {
  oci::ub2 Bytes = 1;       // OCI_ATTR_DATA_SIZE
  oci::ub2 Characters = 1;  // OCI_ATTR_CHAR_SIZE
};
TTextWidth DeclaredTextWidth(const TDeclaredType& type);

// The text with every empty literal ('') written as NULL: Oracle takes a
// text of length zero for NULL. Literals with text, quoted names and
// comments stay as they are.
std::string EmptyLiteralsAsNull(std::string_view sql);

// Removes a select's closing "for update [...]" clause from sql; returns
// whether there was one.
bool StripForUpdate(std::string& sql);

// The columns an insert or update writes and the expression written into
// each: "insert into T ( c, ... ) values ( e, ... )" and "update T [alias]
// set c = e, ... [where ...]". Table and columns in upper case.
struct TWrittenColumn {
  std::string Column;
  size_t Offset = 0, Length = 0;  // the expression in the text
};
struct TWrite {
  std::string Table;
  std::vector<TWrittenColumn> Columns;
};
std::optional<TWrite> ParseWrite(std::string_view sql);

// Text read as a date by an NLS_DATE_FORMAT (the elements FormatDate
// writes; MON and MONTH take English month names, RR and RRRR are read as
// YY and YYYY). The parts, or Oracle's error: ORA-01861, 01843, 01847,
// 01858, 01850-01852.
TDbDateParseResult ParseDateText(std::string_view text, std::string_view format);

// The column references "q.c" that the text compares with a number literal
// ("q.c = 5", "q.c >= -1.5", "q.c in ( 1, 2 )", "q.c not in ( 3 )"), with the
// table each qualifier names in a from or join ("from customer cust").
// Upper case; Table empty when the qualifier names no table (a subquery).
struct TNumberComparison {
  std::string Table, Column;
  size_t Offset = 0, Length = 0;  // "q.c" in the text
};
std::vector<TNumberComparison> FindNumberComparisons(std::string_view sql);

// Whether the text is a select with nothing between "select" and "from".
bool HasEmptySelectList(std::string_view sql);
}  // namespace ocidouble
