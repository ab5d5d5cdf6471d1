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
const std::string_view kCommittedInSelect =
    "sum( nvl( iqty.asn_in_transit_qty, 0 ) + nvl( iqty.pend_vou_rcvd_qty, 0 ) + ( nvl( "
    "iqty.po_ord_qty, 0 ) "
    "- nvl( iqty.po_rcvd_qty, 0 ) ) + ( nvl( iqty.to_in_ord_qty, 0 ) - nvl( iqty.to_in_sent_qty, 0 "
    ") ) ) as "
    "CommittedIn";
const std::string_view kCommittedOutSelect =
    "sum( (    ( -( nvl( iqty.to_out_ord_qty, 0 ) ) ) - ( -( nvl( iqty.to_out_sent_qty, 0 ) ) ) ) "
    "+ (    ( -( "
    "nvl( iqty.so_ord_qty, 0 ) ) ) - ( -( nvl( iqty.so_sent_qty, 0 ) ) ) ) ) as CommittedOut";

namespace {

constexpr auto kNotRead = TQuantityItem::NotRead;
constexpr auto kPlain = TQuantityItem::Plain;
constexpr auto kPendingVoucher = TQuantityItem::PendingVoucher;
constexpr auto kCommittedIn = TQuantityItem::CommittedIn;
constexpr auto kCommittedOut = TQuantityItem::CommittedOut;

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
    Quantity(0, "ITEM_SID", "item_sid", kPlain, "to_char(iqty.item_sid)", "iqty", "iqty", false),
    Quantity(1, "STORE_NAME", "store_name", kPlain, "sto.store_name", "sto", "sto", false),
    Quantity(2, "SBS_NO", "sbs_no", kPlain, "iqty.sbs_no", "iqty", "iqty", false),
    Quantity(3, "MIN_QTY", "min_qty", kPlain, "iqty.min_qty", "iqty", "iqty", false),
    Quantity(4, "MAX_QTY", "max_qty", kPlain, "iqty.max_qty", "iqty", "iqty", false),
    Quantity(5, "TRANSFER_IN_QTY", "transfer_in_qty", kPlain, "iqty.transfer_in_qty", "iqty", "iqty", false),
    Quantity(6, "TRANSFER_OUT_QTY", "transfer_out_qty", kPlain, "iqty.transfer_out_qty", "iqty", "iqty", false),
    Quantity(7, "QTY", "qty", kPlain, "iqty.qty", "iqty", "iqty", false),
    Quantity(8, "Store Code", "store_code", kPlain, "sto.store_code", "sto", "sto", false),
    Quantity(9, "Sold_Quantity", "sold_qty", kPlain, "iqty.sold_qty", "iqty", "iqty", false),
    Quantity(10, "Rcvd_qty", "rcvd_qty", kPlain, "iqty.rcvd_qty", "iqty", "iqty", false),
    Quantity(11, "Onorder_qty", "onorder_qty", kPlain, "iqty.onorder_qty", "iqty", "iqty", false),
    Quantity(12, "ActiveStore", "", kNotRead, "", "", "", false),
    Quantity(13, "ASN_IN", "asn_in_transit_qty", kPlain, "iqty.asn_in_transit_qty", "iqty", "iqty", false),
    Quantity(14, "Pend_Vou_Rcvd_Qty", "pend_vou_rcvd_in", kPendingVoucher, "", "", "iqty", false),
    Quantity(15, "Store No", "store_no", kPlain, "iqty.store_no", "iqty", "iqty", false),
    Quantity(16, "Item Sid Val", "", kNotRead, "", "", "", false),
    Quantity(17, "Serial Numbers", "", kNotRead, "", "", "", false),
    Quantity(18, "Subsidiary Name", "sbs_name", kPlain, "sbs.sbs_name", "sbs", "sbs", false),
    Quantity(19, "Committed IN", "to_in_sent_qty", kCommittedIn, "", "", "", true),
    Quantity(20, "Committed OUT", "to_out_sent_qty", kCommittedOut, "", "", "", true),
}};
// clang-format on
static_assert(kQuantityAttributes.size() == 21);
static_assert(kQuantityAttributes[20].Row == 20);

constexpr std::array<std::string_view, kQuantityExtraNameCount> kQuantityExtraNames{
    {"QtyLastUpdated"}};

constexpr std::array<vorand::catalogue::TJoin, 2> kQuantityJoins{{
    {"sto", "left join store sto on sto.store_no = iqty.store_no and sto.sbs_no=iqty.sbs_no ", ""},
    {"sbs", "left join subsidiary sbs on sbs.sbs_no = iqty.sbs_no ", ""},
}};
// What the pending-voucher sub-select refers to: grouped rows must keep it.
constexpr std::string_view kPendingVoucherKeys = "iqty.item_sid, iqty.sbs_no";

bool QuantityRowOk(const TAttributeRow& row) {
  const bool served = row.Item != TQuantityItem::NotRead;
  return served != row.Column.empty() && (row.Item == TQuantityItem::Plain) != row.ReadAs.empty();
}

}  // namespace

const vorand::catalogue::TCatalogueTable kQuantityTable{{
    .Name = "Quantities",
    .Rows = kQuantityAttributes,
    .ExtraNames = kQuantityExtraNames,
    .NameCount = kQuantityRowCount + kQuantityExtraNameCount,
    .From = "Invn_Sbs_Qty iqty ",
    .OwnAlias = "iqty",
    .Joins = kQuantityJoins,
    .RowOk = &QuantityRowOk,
}};

std::string TInventoryQuantitiesRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  TReadBuilder builder(Table().ReadTable(), outputNames);
  bool pendingVoucher = false, sums = false;
  std::vector<std::string_view> groupKeys;  // the plain items, for a grouped read

  auto appendPendingVoucher = [&] {
    if (pendingVoucher) return;  // at most once
    pendingVoucher = true;
    builder.Select(kPendingVoucherSelect, kPendingVoucherName);
  };

  for (const auto& name : FAttributes) {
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
  builder.AddFilters(FFilters);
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
