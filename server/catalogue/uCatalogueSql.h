#pragma once
// Pieces shared by the read and write builders of the resource catalogue:
// the case-insensitive name index over an attribute table, the ordered join
// list and the condition helpers over the operator table of
// server/resources/uFilterOperators.h.
//
// Request text reaches a statement only through the literal helpers (quotes
// doubled inside single quotes) or as a bind variable; column names and join
// texts come only from the constant attribute tables.
//
// Everything here is pure and safe to call from any thread.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/uKwCommon.h"
#include "server/resources/uFilterOperators.h"

namespace vorand::catalogue {

// ---- Name index ----------------------------------------------------------------

// Maps the upper-cased public names of one resource to their table rows.
// Built once from the table's names (row order) and the names the resource
// knows without a row; read-only afterwards, so any number of request
// threads may use it at once.
class TNameIndex {
 public:
  static constexpr int kUnknown = -2;  // not in the name list
  static constexpr int kNoRow = -1;    // in the name list, without a row

  // rowNames[i] is the name of row i; of two equal names the first wins.
  TNameIndex(std::span<const std::string_view> rowNames,
             std::span<const std::string_view> extraNames);

  // The row of the name (compared without regard to letter case, never
  // trimmed), kNoRow or kUnknown.
  int Find(std::string_view name) const;
  bool Known(std::string_view name) const { return Find(name) != kUnknown; }
  // How many names the list holds (duplicates counted).
  std::size_t NameCount() const { return FNameCount; }

 private:
  std::unordered_map<std::string, int> FRows;
  std::size_t FNameCount = 0;
};

// ---- Conditions --------------------------------------------------------------------

// The SQL text of an operator: " = ", " != ", " < ", " > ", " <= ", " >= ",
// " IS NULL ", " IS NOT NULL ", " LIKE ", and " IN " for IN and OS; empty for
// every other operator (such a filter contributes nothing).
inline std::string_view OperatorText(TFilterOp op) { return FilterOpSQL(op); }
// NL and NN compare with no value.
inline bool IsNullTest(TFilterOp op) { return op == TFilterOp::NL || op == TFilterOp::NN; }
// IN and OS take a list of values.
inline bool IsListOp(TFilterOp op) { return op == TFilterOp::IN || op == TFilterOp::OS; }
// The operators of a single-value read (inventory, invoice, quantities,
// prices, tenders): those with an operator text, except IN and OS.
inline bool IsSingleValueReadOp(TFilterOp op) { return !OperatorText(op).empty() && !IsListOp(op); }

// Appends "to_date(" + the value as a cleaned, quoted literal + ", 'mm/dd/yyyy')",
// or ", 'mm/dd/yyyy HH24:MI:SS')" when the value holds ":".
void AppendDateLiteral(std::string& sql, std::string_view value);

// Appends the value part of a single-value read condition: nothing for NL
// and NN; the date literal for date rows; else the cleaned literal, upper-cased
// when upper, with "%" inside the quotes for LK.
void AppendSingleValuePart(std::string& sql, TFilterOp op, std::string_view value, bool isDate,
                           bool upper = false);

// ---- Joins -------------------------------------------------------------------------

// Join texts in the order they were first added; each at most once. The texts
// are constants of the resource units (views, not copies).
class TJoinList {
 public:
  // Adds the text unless it is already present; true when it was added.
  bool Add(std::string_view joinText);
  bool Has(std::string_view joinText) const;
  void AppendTo(std::string& sql) const;

 private:
  std::vector<std::string_view> FJoins;
};

}  // namespace vorand::catalogue
