#include "server/catalogue/uCatalogueSql.h"

#include <algorithm>

namespace vorand::catalogue {

// ---- Name index ----------------------------------------------------------------

TNameIndex::TNameIndex(std::span<const std::string_view> rowNames,
                       std::span<const std::string_view> extraNames) {
  FRows.reserve(rowNames.size() + extraNames.size());
  for (std::size_t i = 0; i < rowNames.size(); ++i) {
    FRows.emplace(UpperCaseText(rowNames[i]), static_cast<int>(i));  // emplace keeps the first
  }
  for (auto name : extraNames) FRows.emplace(UpperCaseText(name), kNoRow);
  FNameCount = rowNames.size() + extraNames.size();
}

int TNameIndex::Find(std::string_view name) const {
  auto it = FRows.find(UpperCaseText(name));
  return it == FRows.end() ? kUnknown : it->second;
}

// ---- Conditions --------------------------------------------------------------------

void AppendDateLiteral(std::string& sql, std::string_view value) {
  sql += "to_date(";
  AppendFilterValueLiteral(sql, value);
  sql +=
      value.find(':') != std::string_view::npos ? ", 'mm/dd/yyyy HH24:MI:SS')" : ", 'mm/dd/yyyy')";
}

void AppendSingleValuePart(std::string& sql, TFilterOp op, std::string_view value, bool isDate,
                           bool upper) {
  if (IsNullTest(op)) return;
  if (isDate) {
    AppendDateLiteral(sql, value);
  } else {
    AppendFilterValueLiteral(sql, value, upper, op == TFilterOp::LK);
  }
}

// ---- Joins -------------------------------------------------------------------------

bool TJoinList::Add(std::string_view joinText) {
  if (Has(joinText)) return false;
  FJoins.push_back(joinText);
  return true;
}

bool TJoinList::Has(std::string_view joinText) const {
  return std::find(FJoins.begin(), FJoins.end(), joinText) != FJoins.end();
}

void TJoinList::AppendTo(std::string& sql) const {
  for (auto j : FJoins) sql += j;
}

}  // namespace vorand::catalogue
