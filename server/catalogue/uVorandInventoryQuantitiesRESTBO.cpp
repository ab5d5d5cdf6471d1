#include "server/catalogue/uVorandInventoryQuantitiesRESTBO.h"

#include <algorithm>
#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "server/catalogue/uReadBuilder.h"

// The pending vouchers of the item in its subsidiary, outside the stores -2
// and 250. The sub-select refers to the row being read (iqty), so that every
// row carries the figure of its own item and subsidiary.
const std::string_view kPendingVoucherSelect =
    "( select sum(q.pend_vou_in) pend_vou_in from invn_sbs_qty q where q.item_sid= iqty.item_sid "
    "and "
    "q.sbs_no= iqty.sbs_no and q.store_no not in (-2, 250) ) Pend_Vou_Rcvd_Qty";
// Adds up what is still to arrive. With 2 in transit, 1 pending, 10 ordered and 4 received on
// purchase orders, and 5 ordered and 3 sent on transfers in, a row gives 2 + 1 + 6 + 2 = 11.
// Without nvl, one null column would make the whole row's figure null and sum would skip the row.
const std::string_view kCommittedInSelect =
    "sum( nvl( iqty.asn_in_transit_qty, 0 ) + nvl( iqty.pend_vou_rcvd_qty, 0 ) + ( nvl( "
    "iqty.po_ord_qty, 0 ) "
    "- nvl( iqty.po_rcvd_qty, 0 ) ) + ( nvl( iqty.to_in_ord_qty, 0 ) - nvl( iqty.to_in_sent_qty, 0 "
    ") ) ) as "
    "CommittedIn";
// The result is negative while goods are still owed: 5 ordered and 2 sent on transfers out give
// -3, 4 ordered and 1 sent on sales orders give -3, together -6.
const std::string_view kCommittedOutSelect =
    "sum( (    ( -( nvl( iqty.to_out_ord_qty, 0 ) ) ) - ( -( nvl( iqty.to_out_sent_qty, 0 ) ) ) ) "
    "+ (    ( -( "
    "nvl( iqty.so_ord_qty, 0 ) ) ) - ( -( nvl( iqty.so_sent_qty, 0 ) ) ) ) ) as CommittedOut";

namespace {

constexpr std::size_t kQuantityRowCount = 21;
constexpr std::size_t kQuantityExtraNameCount = 1;

using enum TAttributeItem;  // the item of each row below

// Extends the plain read row with the two fields this table also uses; being constexpr, it keeps
// the table constant data.
constexpr TAttributeRow Quantity(int row, std::string_view name, std::string_view column,
                                 TAttributeItem item, std::string_view readAs,
                                 std::string_view readAlias, std::string_view filterAlias,
                                 bool bareFilter) {
  TAttributeRow result = ReadRow(row, name, column, readAs, readAlias, filterAlias);
  result.Item = item;
  result.BareFilter = bareFilter;
  return result;
}

// Row, name, column, item kind, read item, its alias, filter alias, bare filter.
// clang-format off
constexpr std::array<TAttributeRow, kQuantityRowCount> kQuantityAttributes{{
    Quantity(0, "ITEM_SID", "item_sid", Plain, "to_char(iqty.item_sid)", "iqty", "iqty", false),
    Quantity(1, "STORE_NAME", "store_name", Plain, "sto.store_name", "sto", "sto", false),
    Quantity(2, "SBS_NO", "sbs_no", Plain, "iqty.sbs_no", "iqty", "iqty", false),
    Quantity(3, "MIN_QTY", "min_qty", Plain, "iqty.min_qty", "iqty", "iqty", false),
    Quantity(4, "MAX_QTY", "max_qty", Plain, "iqty.max_qty", "iqty", "iqty", false),
    Quantity(5, "TRANSFER_IN_QTY", "transfer_in_qty", Plain, "iqty.transfer_in_qty", "iqty", "iqty", false),
    Quantity(6, "TRANSFER_OUT_QTY", "transfer_out_qty", Plain, "iqty.transfer_out_qty", "iqty", "iqty", false),
    Quantity(7, "QTY", "qty", Plain, "iqty.qty", "iqty", "iqty", false),
    Quantity(8, "Store Code", "store_code", Plain, "sto.store_code", "sto", "sto", false),
    Quantity(9, "Sold_Quantity", "sold_qty", Plain, "iqty.sold_qty", "iqty", "iqty", false),
    Quantity(10, "Rcvd_qty", "rcvd_qty", Plain, "iqty.rcvd_qty", "iqty", "iqty", false),
    Quantity(11, "Onorder_qty", "onorder_qty", Plain, "iqty.onorder_qty", "iqty", "iqty", false),
    Quantity(12, "ActiveStore", "", NotRead, "", "", "", false),
    Quantity(13, "ASN_IN", "asn_in_transit_qty", Plain, "iqty.asn_in_transit_qty", "iqty", "iqty", false),
    Quantity(14, "Pend_Vou_Rcvd_Qty", "pend_vou_rcvd_in", PendingVoucher, "", "", "iqty", false),
    Quantity(15, "Store No", "store_no", Plain, "iqty.store_no", "iqty", "iqty", false),
    Quantity(16, "Item Sid Val", "", NotRead, "", "", "", false),
    Quantity(17, "Serial Numbers", "", NotRead, "", "", "", false),
    Quantity(18, "Subsidiary Name", "sbs_name", Plain, "sbs.sbs_name", "sbs", "sbs", false),
    Quantity(19, "Committed IN", "to_in_sent_qty", CommittedIn, "", "", "", true),
    Quantity(20, "Committed OUT", "to_out_sent_qty", CommittedOut, "", "", "", true),
}};
// clang-format on
static_assert(kQuantityAttributes.size() == 21);
// Together with the size check this ties the last row to its index, so a missing row stops the
// build.
static_assert(kQuantityAttributes[20].Row == 20);

constexpr std::array<std::string_view, kQuantityExtraNameCount> kQuantityExtraNames{
    {"QtyLastUpdated"}};

// The store is matched on its number and its subsidiary; on the number alone, a number used in two
// subsidiaries would return the quantity row twice.
constexpr std::array<vorand::catalogue::TJoin, 2> kQuantityJoins{{
    {"sto", "left join store sto on sto.store_no = iqty.store_no and sto.sbs_no=iqty.sbs_no ", ""},
    {"sbs", "left join subsidiary sbs on sbs.sbs_no = iqty.sbs_no ", ""},
}};
// What the pending-voucher sub-select refers to: grouped rows must keep it.
constexpr std::string_view kPendingVoucherKeys = "iqty.item_sid, iqty.sbs_no";

// Both tests are exclusive-ors. A row has a column exactly when it is served, and a read item
// exactly when it is plain. "Committed IN" therefore has a column but no read item, and
// "ActiveStore" has neither.
bool QuantityRowOk(const TAttributeRow& row) {
  const bool served = row.Item != TQuantityItem::NotRead;
  return served != row.Column.empty() && (row.Item == TQuantityItem::Plain) != row.ReadAs.empty();
}

// The quantities' read: computed items, and the grouping the sums need.
std::string ReadQuantities(const vorand::catalogue::TCatalogueTable& table,
                           const TAbstractRESTBO& request, std::vector<std::string>& outputNames) {
  using namespace vorand::catalogue;
  TReadBuilder builder(table.ReadTable(), outputNames);
  bool pendingVoucher = false, sums = false;
  std::vector<std::string_view> groupKeys;  // the plain items, for a grouped read

  auto appendPendingVoucher = [&] {
    if (pendingVoucher) return;  // at most once
    pendingVoucher = true;
    builder.Select(kPendingVoucherSelect, kPendingVoucherName);
  };

  for (const auto& name : request.Attributes()) {
    const TAttributeRow* row = builder.Find(name);
    if (row == nullptr) continue;
    switch (row->Item) {
      case TQuantityItem::NotRead:
        break;
      case TQuantityItem::Plain:
        builder.Select(row->ReadAs, name);
        builder.AddJoin(row->ReadAlias);
        if (std::find(groupKeys.begin(), groupKeys.end(), row->ReadAs) == groupKeys.end()) {
          groupKeys.push_back(row->ReadAs);
        }
        break;
      case TQuantityItem::PendingVoucher:
        appendPendingVoucher();
        break;
      case TQuantityItem::CommittedIn:
        builder.Select(kCommittedInSelect, name);
        sums = true;
        break;
      case TQuantityItem::CommittedOut:
        appendPendingVoucher();
        builder.Select(kCommittedOutSelect, name);
        sums = true;
        break;
    }
  }
  builder.AddFilters(request.Filters());
  std::string sql = builder.Statement();

  // The sums add up the rows that share the other items' values; without a
  // grouping the database would refuse (or pick an arbitrary row for) them.
  if (sums && (pendingVoucher || !groupKeys.empty())) {
    std::string group;
    for (auto key : groupKeys) {
      if (!group.empty()) group += ", ";
      group += key;
    }
    if (pendingVoucher) {
      if (!group.empty()) group += ", ";
      group += kPendingVoucherKeys;
    }
    sql += " group by " + group;
  }
  return sql;
}

constexpr TResourceNames kQuantityNames{"Item Sid", "InventoryQuantities", "InventoryQuantity"};

}  // namespace

// Name, names answered with, rows, extra names, from, own alias, joins, row rule.
const vorand::catalogue::TCatalogueTable kQuantityTable{
    {"Quantities", kQuantityNames, kQuantityAttributes, kQuantityExtraNames, "Invn_Sbs_Qty iqty ",
     "iqty", kQuantityJoins, &QuantityRowOk, &ReadQuantities}};
