#pragma once
// TInventoryRESTBO: the inventory resource ("inventory", BO type 27), read
// only. Reads Inventory (alias invn) with the per-subsidiary record invn_sbs
// (isbs) and the lookups its attributes and filters need; one row per item
// and subsidiary (and store, once a quantity is read or filtered).
//
// The attribute table is constant data in uVorandInventoryRESTBO.cpp; its
// name index is built once and only read afterwards. An object serves one
// request on one thread.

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

inline constexpr std::size_t kInventoryRowCount = 338;
inline constexpr std::size_t kInventoryExtraNameCount = 5;

std::span<const TAttributeRow> InventoryAttributes();
std::span<const std::string_view> InventoryExtraNames();
const vorand::catalogue::TNameIndex& InventoryNameIndex();
// Checks the table's shape and builds the name index; raises EKwException.
void CheckInventoryTable();

class TInventoryRESTBO : public TCatalogueRESTBO {
 public:
  static constexpr std::int32_t kBOType = 27;

  static constexpr TResourceNames kNames{"Item Sid", "InventoryItems", "InventoryItem"};

  TInventoryRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
      : TCatalogueRESTBO(boType, environment, kNames) {}

 protected:
  // The SELECT from Inventory invn with its joins and filters; sorts are
  // ignored. Never raises: a failed build gives an empty statement.
  std::string BuildReadSQL(std::vector<std::string>& outputNames) const override;
};
