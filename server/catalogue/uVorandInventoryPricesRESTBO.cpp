#include "server/catalogue/uVorandInventoryPricesRESTBO.h"

#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"

using vorand::catalogue::TJoinList;
using vorand::catalogue::TNameIndex;

namespace {

// Row, name, column, read item, its alias, filter alias.
// clang-format off
constexpr std::array<TPriceAttribute, kPriceRowCount> kPriceAttributes{{
    {0, "ITEM_SID", "ITEM_SID", "to_char(iprc.ITEM_SID)", "iprc", "iprc"},
    {1, "SBS_NO", "SBS_NO", "iprc.SBS_NO", "iprc", "iprc"},
    {2, "SEASON_ID", "SEASON_ID", "iprc.SEASON_ID", "iprc", "iprc"},
    {3, "PRICE_LVL", "PRICE_LVL", "iprc.PRICE_LVL", "iprc", "iprc"},
    {4, "StoredPrice", "PRICE", "iprc.PRICE", "iprc", "iprc"},
    {5, "Qty Req", "QTY_REQ", "iprc.QTY_REQ", "iprc", "iprc"},
    {6, "Price Level", "Price_Lvl_Name", "", "", ""},
    {7, "Season", "season_name", "sea.season_name", "sea", "sea"},
    {8, "Tax Perc", "TAX_PERC", "", "", ""},
    {9, "Price", "PRICE", "iprc.PRICE", "iprc", ""},
    {10, "PriceWT", "PRICEWT", "", "", ""},
    {11, "Tax Code", "TAX_CODE", "", "", ""},
    {12, "StoreParameter", "", "", "", ""},
    {13, "Secured", "Secured", "", "", ""},
}};
// clang-format on
static_assert(kPriceAttributes.size() == 14);
static_assert(kPriceAttributes[13].Row == 13);

constexpr std::string_view kJoinSeason = "left join season sea on sea.season_id = iprc.season_id ";

void AddJoinFor(TJoinList& joins, std::string_view alias) {
  if (alias == "sea") joins.Add(kJoinSeason);
}

std::vector<std::string_view> RowNames() {
  std::vector<std::string_view> names;
  for (const auto& row : kPriceAttributes) names.push_back(row.Name);
  return names;
}

}  // namespace

std::span<const TPriceAttribute> PriceAttributes() { return kPriceAttributes; }

const TNameIndex& PriceNameIndex() {
  static const TNameIndex index(RowNames(), {});
  return index;
}

void CheckPriceTable() {
  for (std::size_t i = 0; i < kPriceAttributes.size(); ++i) {
    const auto& row = kPriceAttributes[i];
    const bool aliasKnown =
        row.ReadAlias.empty() || row.ReadAlias == "iprc" || row.ReadAlias == "sea";
    if (row.Row != static_cast<int>(i) || row.Name.empty() || !aliasKnown ||
        (row.Column.empty() && !row.ReadAs.empty())) {
      throw EKwException("Prices attribute table, row " + std::to_string(i) + " is malformed");
    }
  }
  if (PriceNameIndex().NameCount() != kPriceRowCount)
    throw EKwException("Prices name list has the wrong size");
}

std::string TInventoryPricesRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  try {
    return BuildReadSQL(outputNames);
  } catch (const std::exception& e) {
    Logger().exc(e, "TInventoryPricesRESTBO.ConstructReadSQL");
    return {};
  }
}

std::string TInventoryPricesRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  const TNameIndex& index = PriceNameIndex();
  outputNames.clear();
  TJoinList joins;
  std::string select;
  for (const auto& name : FAttributes) {
    const int r = index.Find(name);
    if (r < 0) continue;
    const auto& row = kPriceAttributes[static_cast<std::size_t>(r)];
    if (row.Column.empty() || row.ReadAs.empty()) continue;
    if (!select.empty()) select += ", ";
    select += row.ReadAs;
    outputNames.push_back(name);
    AddJoinFor(joins, row.ReadAlias);
  }

  std::string where;
  for (const auto& filter : FFilters) {
    const int r = index.Find(filter.AttributeName);
    if (r < 0 || !IsSingleValueReadOp(filter.Op)) continue;
    const auto& row = kPriceAttributes[static_cast<std::size_t>(r)];
    // Rows without a filter alias name no table for their column: skipped.
    if (row.Column.empty() || row.FilterAlias.empty()) continue;
    AddJoinFor(joins, row.FilterAlias);
    if (!where.empty()) where += "and ";
    where += "( ";
    where += row.FilterAlias;
    where += '.';
    where += row.Column;
    where += OperatorText(filter.Op);
    AppendSingleValuePart(where, filter.Op, filter.Value, false);
    where += " ) ";
  }

  std::string sql = "select " + select + " from Invn_Sbs_Price iprc ";
  joins.AppendTo(sql);
  if (!where.empty()) sql += "where " + where;
  return sql;
}
