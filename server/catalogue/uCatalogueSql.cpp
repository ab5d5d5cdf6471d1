#include "server/catalogue/uCatalogueSql.h"

#include <algorithm>

namespace vorand::catalogue {

namespace {

std::vector<std::string_view> NamesOf(std::span<const TAttributeRow> rows) {
  std::vector<std::string_view> names;
  names.reserve(rows.size());
  for (const auto& row : rows) names.push_back(row.Name);
  return names;
}

}  // namespace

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

TNameIndex::TNameIndex(std::span<const TAttributeRow> rows,
                       std::span<const std::string_view> extraNames)
    : TNameIndex(NamesOf(rows), extraNames) {}

int TNameIndex::Find(std::string_view name) const {
  auto it = FRows.find(UpperCaseText(name));
  return it == FRows.end() ? kUnknown : it->second;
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
