#pragma once
// TInventoryRESTBO: the inventory resource ("inventory", BO type 27), read
// only. Reads Inventory (alias invn) with the per-subsidiary record invn_sbs
// (isbs) and the lookups its attributes and filters need; one row per item
// and subsidiary (and store, once a quantity is read or filtered).
//
// The attribute table is constant data in uVorandInventoryRESTBO.cpp. An object serves one
// request on one thread.

#include "server/catalogue/uCatalogueRESTBO.h"

extern const vorand::catalogue::TCatalogueTable kInventoryTable;

class TInventoryRESTBO : public TCatalogueResource<kInventoryTable> {
 public:
  using TCatalogueResource::TCatalogueResource;
  // Reads: the SELECT from Inventory invn with its joins (after all
  // attributes and filters have been seen) and filters; sorts are ignored.
};
