#include "server/catalogue/uVorandInventoryPricesRESTBO.h"

#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "server/catalogue/uReadBuilder.h"

using vorand::catalogue::TNameIndex;

namespace {

constexpr TAttributeRow Price(int row, std::string_view name, std::string_view column,
                              std::string_view readAs, std::string_view readAlias,
                              std::string_view filterAlias) {
  return {.Row = row,
          .Name = name,
          .Column = column,
          .ReadAs = readAs,
          .ReadAlias = readAlias,
          .FilterAlias = filterAlias};
}

// Row, name, column, read item, its alias, filter alias.
// clang-format off
constexpr std::array<TAttributeRow, kPriceRowCount> kPriceAttributes{{
    Price(0, "ITEM_SID", "ITEM_SID", "to_char(iprc.ITEM_SID)", "iprc", "iprc"),
    Price(1, "SBS_NO", "SBS_NO", "iprc.SBS_NO", "iprc", "iprc"),
    Price(2, "SEASON_ID", "SEASON_ID", "iprc.SEASON_ID", "iprc", "iprc"),
    Price(3, "PRICE_LVL", "PRICE_LVL", "iprc.PRICE_LVL", "iprc", "iprc"),
    Price(4, "StoredPrice", "PRICE", "iprc.PRICE", "iprc", "iprc"),
    Price(5, "Qty Req", "QTY_REQ", "iprc.QTY_REQ", "iprc", "iprc"),
    Price(6, "Price Level", "Price_Lvl_Name", "", "", ""),
    Price(7, "Season", "season_name", "sea.season_name", "sea", "sea"),
    Price(8, "Tax Perc", "TAX_PERC", "", "", ""),
    Price(9, "Price", "PRICE", "iprc.PRICE", "iprc", ""),
    Price(10, "PriceWT", "PRICEWT", "", "", ""),
    Price(11, "Tax Code", "TAX_CODE", "", "", ""),
    Price(12, "StoreParameter", "", "", "", ""),
    Price(13, "Secured", "Secured", "", "", ""),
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

}  // namespace

std::span<const TAttributeRow> PriceAttributes() { return kPriceAttributes; }

const TNameIndex& PriceNameIndex() {
  static const TNameIndex index(kPriceAttributes, {});
  return index;
}

void CheckPriceTable() {
  vorand::catalogue::CheckAttributeTable("Prices", kPriceAttributes, PriceNameIndex(),
                                         kPriceRowCount, &PriceRowOk);
}

std::string TInventoryPricesRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  static const TReadTable kTable{kPriceAttributes, PriceNameIndex(), "Invn_Sbs_Price iprc ", "iprc",
                                 kPriceJoins};
  TReadBuilder builder(kTable, outputNames);
  builder.SelectRows(FAttributes);
  builder.AddFilters(FFilters);
  return builder.Statement();
}
