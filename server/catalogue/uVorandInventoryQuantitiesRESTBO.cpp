#include "server/catalogue/uVorandInventoryQuantitiesRESTBO.h"

#include <algorithm>
#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"

using vorand::catalogue::TJoinList;
using vorand::catalogue::TNameIndex;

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

// Row, name, column, item kind, read item, its alias, filter alias, bare filter.
// clang-format off
constexpr std::array<TQuantityAttribute, kQuantityRowCount> kQuantityAttributes{{
    {0, "ITEM_SID", "item_sid", kPlain, "to_char(iqty.item_sid)", "iqty", "iqty", false},
    {1, "STORE_NAME", "store_name", kPlain, "sto.store_name", "sto", "sto", false},
    {2, "SBS_NO", "sbs_no", kPlain, "iqty.sbs_no", "iqty", "iqty", false},
    {3, "MIN_QTY", "min_qty", kPlain, "iqty.min_qty", "iqty", "iqty", false},
    {4, "MAX_QTY", "max_qty", kPlain, "iqty.max_qty", "iqty", "iqty", false},
    {5, "TRANSFER_IN_QTY", "transfer_in_qty", kPlain, "iqty.transfer_in_qty", "iqty", "iqty", false},
    {6, "TRANSFER_OUT_QTY", "transfer_out_qty", kPlain, "iqty.transfer_out_qty", "iqty", "iqty", false},
    {7, "QTY", "qty", kPlain, "iqty.qty", "iqty", "iqty", false},
    {8, "Store Code", "store_code", kPlain, "sto.store_code", "sto", "sto", false},
    {9, "Sold_Quantity", "sold_qty", kPlain, "iqty.sold_qty", "iqty", "iqty", false},
    {10, "Rcvd_qty", "rcvd_qty", kPlain, "iqty.rcvd_qty", "iqty", "iqty", false},
    {11, "Onorder_qty", "onorder_qty", kPlain, "iqty.onorder_qty", "iqty", "iqty", false},
    {12, "ActiveStore", "", kNotRead, "", "", "", false},
    {13, "ASN_IN", "asn_in_transit_qty", kPlain, "iqty.asn_in_transit_qty", "iqty", "iqty", false},
    {14, "Pend_Vou_Rcvd_Qty", "pend_vou_rcvd_in", kPendingVoucher, "", "", "iqty", false},
    {15, "Store No", "store_no", kPlain, "iqty.store_no", "iqty", "iqty", false},
    {16, "Item Sid Val", "", kNotRead, "", "", "", false},
    {17, "Serial Numbers", "", kNotRead, "", "", "", false},
    {18, "Subsidiary Name", "sbs_name", kPlain, "sbs.sbs_name", "sbs", "sbs", false},
    {19, "Committed IN", "to_in_sent_qty", kCommittedIn, "", "", "", true},
    {20, "Committed OUT", "to_out_sent_qty", kCommittedOut, "", "", "", true},
}};
// clang-format on
static_assert(kQuantityAttributes.size() == 21);
static_assert(kQuantityAttributes[20].Row == 20);

constexpr std::array<std::string_view, kQuantityExtraNameCount> kQuantityExtraNames{
    {"QtyLastUpdated"}};

constexpr std::string_view kJoinStore =
    "left join store sto on sto.store_no = iqty.store_no and sto.sbs_no=iqty.sbs_no ";
constexpr std::string_view kJoinSubsidiary =
    "left join subsidiary sbs on sbs.sbs_no = iqty.sbs_no ";
// What the pending-voucher sub-select refers to: grouped rows must keep it.
constexpr std::string_view kPendingVoucherKeys = "iqty.item_sid, iqty.sbs_no";

void AddJoinFor(TJoinList& joins, std::string_view alias) {
  if (alias == "sto") joins.Add(kJoinStore);
  if (alias == "sbs") joins.Add(kJoinSubsidiary);
}

std::vector<std::string_view> RowNames() {
  std::vector<std::string_view> names;
  for (const auto& row : kQuantityAttributes) names.push_back(row.Name);
  return names;
}

}  // namespace

std::span<const TQuantityAttribute> QuantityAttributes() { return kQuantityAttributes; }

std::span<const std::string_view> QuantityExtraNames() { return kQuantityExtraNames; }

const TNameIndex& QuantityNameIndex() {
  static const TNameIndex index(RowNames(), kQuantityExtraNames);
  return index;
}

void CheckQuantityTable() {
  for (std::size_t i = 0; i < kQuantityAttributes.size(); ++i) {
    const auto& row = kQuantityAttributes[i];
    const bool served = row.Item != TQuantityItem::NotRead;
    if (row.Row != static_cast<int>(i) || row.Name.empty() || served == row.Column.empty() ||
        (row.Item == TQuantityItem::Plain) == row.ReadAs.empty()) {
      throw EKwException("Quantities attribute table, row " + std::to_string(i) + " is malformed");
    }
  }
  if (QuantityNameIndex().NameCount() != kQuantityRowCount + kQuantityExtraNameCount) {
    throw EKwException("Quantities name list has the wrong size");
  }
}

std::string TInventoryQuantitiesRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  try {
    return BuildReadSQL(outputNames);
  } catch (const std::exception& e) {
    Logger().exc(e, "TInventoryQuantitiesRESTBO.ConstructReadSQL");
    return {};
  }
}

std::string TInventoryQuantitiesRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  const TNameIndex& index = QuantityNameIndex();
  outputNames.clear();
  TJoinList joins;
  std::string select;
  bool pendingVoucher = false, sums = false;
  std::vector<std::string_view> groupKeys;  // the plain items, for a grouped read

  auto append = [&](std::string_view item, std::string_view name) {
    if (!select.empty()) select += ", ";
    select += item;
    outputNames.emplace_back(name);
  };
  auto appendPendingVoucher = [&] {
    if (pendingVoucher) return;  // at most once
    pendingVoucher = true;
    append(kPendingVoucherSelect, kPendingVoucherName);
  };

  for (const auto& name : FAttributes) {
    const int r = index.Find(name);
    if (r < 0) continue;
    const auto& row = kQuantityAttributes[static_cast<std::size_t>(r)];
    switch (row.Item) {
      case TQuantityItem::NotRead:
        break;
      case TQuantityItem::Plain:
        append(row.ReadAs, name);
        AddJoinFor(joins, row.ReadAlias);
        if (std::find(groupKeys.begin(), groupKeys.end(), row.ReadAs) == groupKeys.end()) {
          groupKeys.push_back(row.ReadAs);
        }
        break;
      case TQuantityItem::PendingVoucher:
        appendPendingVoucher();
        break;
      case TQuantityItem::CommittedIn:
        append(kCommittedInSelect, name);
        sums = true;
        break;
      case TQuantityItem::CommittedOut:
        appendPendingVoucher();
        append(kCommittedOutSelect, name);
        sums = true;
        break;
    }
  }

  std::string where;
  for (const auto& filter : FFilters) {
    const int r = index.Find(filter.AttributeName);
    if (r < 0 || !IsSingleValueReadOp(filter.Op)) continue;
    const auto& row = kQuantityAttributes[static_cast<std::size_t>(r)];
    if (row.Column.empty()) continue;
    if (!where.empty()) where += "and ";
    if (row.BareFilter) {
      where += " ( ";
    } else {
      AddJoinFor(joins, row.FilterAlias);
      where += "( ";
      where += row.FilterAlias;
      where += '.';
    }
    where += row.Column;
    where += OperatorText(filter.Op);
    AppendSingleValuePart(where, filter.Op, filter.Value, false);
    where += " ) ";
  }

  std::string sql = "select " + select + " from Invn_Sbs_Qty iqty ";
  joins.AppendTo(sql);
  if (!where.empty()) sql += "where " + where;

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
