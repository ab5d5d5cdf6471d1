#include "server/catalogue/uVorandInventoryPricesRESTBO.h"

#include <array>

namespace {

constexpr std::size_t kPriceRowCount = 14;

// Row, name, column, read item, its alias, filter alias.
// clang-format off
constexpr std::array<TAttributeRow, kPriceRowCount> kPriceAttributes{{
    ReadRow(0, "ITEM_SID", "ITEM_SID", "to_char(iprc.ITEM_SID)", "iprc", "iprc"),
    ReadRow(1, "SBS_NO", "SBS_NO", "iprc.SBS_NO", "iprc", "iprc"),
    ReadRow(2, "SEASON_ID", "SEASON_ID", "iprc.SEASON_ID", "iprc", "iprc"),
    ReadRow(3, "PRICE_LVL", "PRICE_LVL", "iprc.PRICE_LVL", "iprc", "iprc"),
    ReadRow(4, "StoredPrice", "PRICE", "iprc.PRICE", "iprc", "iprc"),
    ReadRow(5, "Qty Req", "QTY_REQ", "iprc.QTY_REQ", "iprc", "iprc"),
    ReadRow(6, "Price Level", "Price_Lvl_Name", "", "", ""),
    ReadRow(7, "Season", "season_name", "sea.season_name", "sea", "sea"),
    ReadRow(8, "Tax Perc", "TAX_PERC", "", "", ""),
    ReadRow(9, "Price", "PRICE", "iprc.PRICE", "iprc", ""),
    ReadRow(10, "PriceWT", "PRICEWT", "", "", ""),
    ReadRow(11, "Tax Code", "TAX_CODE", "", "", ""),
    ReadRow(12, "StoreParameter", "", "", "", ""),
    ReadRow(13, "Secured", "Secured", "", "", ""),
}};
// clang-format on
static_assert(kPriceAttributes.size() == 14);
static_assert(kPriceAttributes[13].Row == 13);

constexpr std::array<vorand::catalogue::TJoin, 1> kPriceJoins{{
    {"sea", "left join season sea on sea.season_id = iprc.season_id ", ""},
}};

bool PriceRowOk(const TAttributeRow& row) {
  const bool aliasKnown =
      row.ReadAlias.empty() || row.ReadAlias == "iprc" || row.ReadAlias == "sea";
  return aliasKnown && !(row.Column.empty() && !row.ReadAs.empty());
}

constexpr TResourceNames kPriceNames{"Item Sid", "InventoryQuantities", "InventoryQuantity"};

}  // namespace

// Name, names answered with, rows, extra names, from, own alias, joins, row rule.
const vorand::catalogue::TCatalogueTable kPriceTable{
    {"Prices", kPriceNames, kPriceAttributes, vorand::catalogue::kNoExtraNames,
     "Invn_Sbs_Price iprc ", "iprc", kPriceJoins, &PriceRowOk}};
