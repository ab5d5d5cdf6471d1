#pragma once
// TInventoryPricesRESTBO: the inventory prices resource ("prices", BO type
// 201), read only. Reads Invn_Sbs_Price (alias iprc) with the season lookup.
// Its answers are framed with the names of the quantities resource
// ("InventoryQuantities" / "InventoryQuantity"), as clients expect.
//
// The attribute table is constant data in the .cpp; its name index is built
// once and only read afterwards. An object serves one request on one thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/uAttributeRow.h"
#include "server/catalogue/uCatalogueRESTBO.h"
#include "server/catalogue/uCatalogueSql.h"
#include "server/resources/uVorandOracleBO.h"

inline constexpr std::size_t kPriceRowCount = 14;

std::span<const TAttributeRow> PriceAttributes();
const vorand::catalogue::TNameIndex& PriceNameIndex();
// Checks the table's shape and builds the name index; raises EKwException.
void CheckPriceTable();

class TInventoryPricesRESTBO : public TCatalogueRESTBO {
 public:
  static constexpr std::int32_t kBOType = 201;

  static constexpr TResourceNames kNames{"Item Sid", "InventoryQuantities", "InventoryQuantity"};

  TInventoryPricesRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
      : TCatalogueRESTBO(boType, environment, kNames) {}

 protected:
  // The SELECT from Invn_Sbs_Price iprc with its join and filters; sorts are
  // ignored. Never raises.
  std::string BuildReadSQL(std::vector<std::string>& outputNames) const override;
};
