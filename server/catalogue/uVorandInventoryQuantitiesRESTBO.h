#pragma once
// TInventoryQuantitiesRESTBO: the per-store inventory quantities resource
// ("quantities", BO type 200), read only. Reads Invn_Sbs_Qty (alias iqty)
// with the store and subsidiary lookups, the pending-voucher figure of the
// item's subsidiary and the committed-in/out sums.
//
// The attribute table is constant data in the .cpp; its name index is built
// once and only read afterwards. An object serves one request on one thread.

#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/uCatalogueRESTBO.h"

// What a quantities row is read as.
using TQuantityItem = TAttributeItem;

// The select items of the computed rows, and the name the sub-select is
// always given in the result.
inline constexpr std::string_view kPendingVoucherName = "Pend_Vou_Rcvd_Qty";
extern const std::string_view kPendingVoucherSelect;
extern const std::string_view kCommittedInSelect;
extern const std::string_view kCommittedOutSelect;

extern const vorand::catalogue::TCatalogueTable kQuantityTable;

class TInventoryQuantitiesRESTBO : public TCatalogueResource<kQuantityTable> {
 public:
  using TCatalogueResource::TCatalogueResource;
  // Reads (ReadRule of its table):
  // the SELECT from Invn_Sbs_Qty iqty with its joins and filters; sorts are
  // ignored. When a committed sum stands next to other items, the statement
  // groups by those items (and by item and subsidiary, which the
  // pending-voucher sub-select refers to). Never raises.
};
