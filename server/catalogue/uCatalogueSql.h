#pragma once
// Pieces shared by the read and write builders of the resource catalogue:
// the case-insensitive name index over an attribute table and the ordered
// join list. The literals and conditions they write are in
// server/resources/uSqlLiterals.h.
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
#include "server/catalogue/uAttributeRow.h"
#include "server/resources/uSqlLiterals.h"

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
  // The same over the names of an attribute table's rows.
  TNameIndex(std::span<const TAttributeRow> rows, std::span<const std::string_view> extraNames);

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
