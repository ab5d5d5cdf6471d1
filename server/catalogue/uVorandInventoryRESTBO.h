#pragma once
// TInventoryRESTBO: the inventory resource ("inventory", BO type 27), read
// only. Reads Inventory (alias invn) with the per-subsidiary record invn_sbs
// (isbs) and the lookups its attributes and filters need; one row per item
// and subsidiary (and store, once a quantity is read or filtered).
//
// The attribute table is constant data in uVorandInventoryRESTBO.cpp. An object serves one
// request on one thread.

#include <cstddef>
#include <cstdint>

#include "server/catalogue/uCatalogueRESTBO.h"

inline constexpr std::size_t kInventoryRowCount = 338;
inline constexpr std::size_t kInventoryExtraNameCount = 5;

extern const vorand::catalogue::TCatalogueTable kInventoryTable;

class TInventoryRESTBO : public TCatalogueRESTBO {
 public:
  static constexpr std::int32_t kBOType = 27;

  static constexpr TResourceNames kNames{"Item Sid", "InventoryItems", "InventoryItem"};

  TInventoryRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
      : TCatalogueRESTBO(boType, environment, kNames, kInventoryTable) {}
  // Reads: the SELECT from Inventory invn with its joins (after all
  // attributes and filters have been seen) and filters; sorts are ignored.
};
