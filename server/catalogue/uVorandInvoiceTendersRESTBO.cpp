#include "server/catalogue/uVorandInvoiceTendersRESTBO.h"

#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"

using vorand::catalogue::TNameIndex;

namespace {

// Row, name, column, read item.
// clang-format off
constexpr std::array<TTenderAttribute, kTenderRowCount> kTenderAttributes{{
    {0, "Taken", "taken", "tend.taken"},
    {1, "Given", "given", "tend.given"},
    {2, "Amount", "amt", "tend.amt"},
    {3, "Doc_No", "doc_no", "tend.doc_no"},
    {4, "Auth", "auth", "tend.auth"},
    {5, "Tender_Name", "", ""},
    {6, "Exp Month", "crd_exp_month", "tend.crd_exp_month"},
    {7, "Exp Year", "crd_exp_year", "tend.crd_exp_year"},
    {8, "Card Type", "crd_type", "tend.crd_type"},
    {9, "NetDays", "charge_net_days", "tend.charge_net_days"},
    {10, "DiscDays", "charge_disc_days", "tend.charge_disc_days"},
    {11, "DiscPercent", "charge_disc_perc", "tend.charge_disc_perc"},
    {12, "Card Present", "crd_present", "tend.crd_present"},
    {13, "Gift Balance", "gft_crd_balance", "tend.gft_crd_balance"},
    {14, "PPS ID", "transaction_id", "tend.transaction_id"},
    {15, "Cash Back", "gft_crd_balance", "tend.gft_crd_balance"},
    {16, "AVS Result Code", "avs_code", "tend.avs_code"},
    {17, "Signature Map", "signature_map", "tend.signature_map"},
    {18, "EFT Data 0", "eftdata0", "tend.eftdata0"},
    {19, "EFT Data 1", "eftdata1", "tend.eftdata1"},
    {20, "EFT Data 2", "eftdata2", "tend.eftdata2"},
    {21, "EFT Data 3", "eftdata3", "tend.eftdata3"},
    {22, "EFT Data 4", "eftdata4", "tend.eftdata4"},
    {23, "EFT Data 5", "eftdata5", "tend.eftdata5"},
    {24, "EFT Data 6", "eftdata6", "tend.eftdata6"},
    {25, "EFT Data 7", "eftdata7", "tend.eftdata7"},
    {26, "EFT Data 8", "eftdata8", "tend.eftdata8"},
    {27, "EFT Data 9", "eftdata9", "tend.eftdata9"},
    {28, "Cardholder Name", "cardholder_name", "tend.cardholder_name"},
    {29, "Base_Given", "base_given", "tend.base_given"},
    {30, "Base_Taken", "base_taken", "tend.base_taken"},
    {31, "Give_Rate", "give_rate", "tend.give_rate"},
    {32, "Take_Rate", "take_rate", "tend.take_rate"},
    {33, "FC Type", "currency_name", "tend.currency_name"},
    {34, "Print Signature Line", "", ""},
    {35, "Balance_Remaining", "balance_remaining", "tend.balance_remaining"},
    {36, "SO SID", "invc_sid", ""},
}};
// clang-format on
static_assert(kTenderAttributes.size() == 37);
static_assert(kTenderAttributes[36].Row == 36);

// Known names without a row (they stand between "Balance_Remaining" and
// "SO SID" in the name list).
constexpr std::array<std::string_view, kTenderExtraNameCount> kTenderExtraNames{
    {"TENDER_NO", "TENDER_SHORT_LABEL", "TENDER_COUNT", "TRANSACTION_ID"}};

constexpr std::string_view kSoSid = "SO SID";

std::vector<std::string_view> RowNames() {
  std::vector<std::string_view> names;
  for (const auto& row : kTenderAttributes) names.push_back(row.Name);
  return names;
}

}  // namespace

std::span<const TTenderAttribute> TenderAttributes() { return kTenderAttributes; }

std::span<const std::string_view> TenderExtraNames() { return kTenderExtraNames; }

const TNameIndex& TenderNameIndex() {
  static const TNameIndex index(RowNames(), kTenderExtraNames);
  return index;
}

void CheckTenderTable() {
  for (std::size_t i = 0; i < kTenderAttributes.size(); ++i) {
    const auto& row = kTenderAttributes[i];
    if (row.Row != static_cast<int>(i) || row.Name.empty() ||
        (!row.ReadAs.empty() && row.Column.empty())) {
      throw EKwException("Tender attribute table, row " + std::to_string(i) + " is malformed");
    }
  }
  if (TenderNameIndex().NameCount() != kTenderRowCount + kTenderExtraNameCount) {
    throw EKwException("Tender name list has the wrong size");
  }
}

std::string TSOTendersRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  try {
    return BuildReadSQL(outputNames);
  } catch (const std::exception& e) {
    Logger().exc(e, "TSOTendersRESTBO.ConstructReadSQL");
    return {};
  }
}

std::string TSOTendersRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  const TNameIndex& index = TenderNameIndex();
  outputNames.clear();
  std::string select;
  for (const auto& name : FAttributes) {
    const int r = index.Find(name);
    if (r < 0) continue;
    const auto& row = kTenderAttributes[static_cast<std::size_t>(r)];
    if (row.Column.empty() || row.ReadAs.empty() || row.Name == kSoSid) continue;
    if (!select.empty()) select += ", ";
    select += row.ReadAs;
    outputNames.push_back(name);
  }
  std::string sql = "select " + select + " from invc_tender tend ";

  // Tender filter values are quoted as they are (not cleaned).
  std::string where;
  for (const auto& filter : FFilters) {
    // An operator without a comparison (or a list operator) would leave the
    // column standing alone in the condition: such filters are skipped, here
    // as for every other attribute.
    if (!IsSingleValueReadOp(filter.Op)) continue;
    if (SameText(filter.AttributeName, "INVOICE SID")) {
      if (!where.empty()) where += "and ";
      where += "tend.invc_sid";
      where += OperatorText(filter.Op);
      if (!IsNullTest(filter.Op)) AppendSQLQuoted(where, filter.Value);
      continue;
    }
    const int r = index.Find(filter.AttributeName);
    if (r < 0) continue;
    const auto& row = kTenderAttributes[static_cast<std::size_t>(r)];
    if (row.Column.empty()) continue;
    if (!where.empty()) where += "and ";
    where += "( tend.";
    where += row.Column;
    where += OperatorText(filter.Op);
    if (!IsNullTest(filter.Op)) {
      AppendSQLQuoted(where, filter.Op == TFilterOp::LK ? filter.Value + "%" : filter.Value);
    }
    where += " ) ";
  }
  if (!where.empty()) sql += "where " + where;
  return sql;
}
