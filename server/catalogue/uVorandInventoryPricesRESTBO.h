#pragma once
// TInventoryPricesRESTBO: the inventory prices resource ("prices", BO type
// 201), read only. Reads Invn_Sbs_Price (alias iprc) with the season lookup.
// Its answers are framed with the names of the quantities resource
// ("InventoryQuantities" / "InventoryQuantity"), as clients expect.
//
// The attribute table is constant data in the .cpp. An object serves one
// request on one thread.

#include <cstddef>
#include <cstdint>

#include "server/catalogue/uCatalogueRESTBO.h"

inline constexpr std::size_t kPriceRowCount = 14;

extern const vorand::catalogue::TCatalogueTable kPriceTable;

class TInventoryPricesRESTBO : public TCatalogueRESTBO {
 public:
  static constexpr std::int32_t kBOType = 201;

  static constexpr TResourceNames kNames{"Item Sid", "InventoryQuantities", "InventoryQuantity"};

  TInventoryPricesRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
      : TCatalogueRESTBO(boType, environment, kNames, kPriceTable) {}
  // Reads: the SELECT from Invn_Sbs_Price iprc with its join and filters;
  // sorts are ignored.
};
