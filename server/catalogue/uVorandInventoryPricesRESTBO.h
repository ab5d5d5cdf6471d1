#pragma once
// TInventoryPricesRESTBO: the inventory prices resource ("prices", BO type
// 201), read only. Reads Invn_Sbs_Price (alias iprc) with the season lookup.
// Its answers are framed with the names of the quantities resource
// ("InventoryQuantities" / "InventoryQuantity"), as clients expect.
//
// The attribute table is constant data in the .cpp. An object serves one
// request on one thread.

#include "server/catalogue/uCatalogueRESTBO.h"

extern const vorand::catalogue::TCatalogueTable kPriceTable;

class TInventoryPricesRESTBO : public TCatalogueResource<kPriceTable> {
 public:
  using TCatalogueResource::TCatalogueResource;
  // Reads: the SELECT from Invn_Sbs_Price iprc with its join and filters;
  // sorts are ignored.
};
