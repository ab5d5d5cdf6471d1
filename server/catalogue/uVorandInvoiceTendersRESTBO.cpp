#include "server/catalogue/uVorandInvoiceTendersRESTBO.h"

#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "server/catalogue/uReadBuilder.h"

namespace {

constexpr std::size_t kTenderRowCount = 37;
constexpr std::size_t kTenderExtraNameCount = 4;

// Every served column is compared on the tender row.
constexpr TAttributeRow Tender(int row, std::string_view name, std::string_view column,
                               std::string_view readAs) {
  // Here the read item decides what can be selected, and the column what can be filtered. Row 2
  // has both, row 36 has only the column invc_sid, and rows 5 and 34 have neither.
  return ReadRow(row, name, column, readAs, {}, "tend");
}

// Row, name, column, read item.
// clang-format off
constexpr std::array<TAttributeRow, kTenderRowCount> kTenderAttributes{{
    Tender(0, "Taken", "taken", "tend.taken"),
    Tender(1, "Given", "given", "tend.given"),
    Tender(2, "Amount", "amt", "tend.amt"),
    Tender(3, "Doc_No", "doc_no", "tend.doc_no"),
    Tender(4, "Auth", "auth", "tend.auth"),
    Tender(5, "Tender_Name", "", ""),
    Tender(6, "Exp Month", "crd_exp_month", "tend.crd_exp_month"),
    Tender(7, "Exp Year", "crd_exp_year", "tend.crd_exp_year"),
    Tender(8, "Card Type", "crd_type", "tend.crd_type"),
    Tender(9, "NetDays", "charge_net_days", "tend.charge_net_days"),
    Tender(10, "DiscDays", "charge_disc_days", "tend.charge_disc_days"),
    Tender(11, "DiscPercent", "charge_disc_perc", "tend.charge_disc_perc"),
    Tender(12, "Card Present", "crd_present", "tend.crd_present"),
    Tender(13, "Gift Balance", "gft_crd_balance", "tend.gft_crd_balance"),
    Tender(14, "PPS ID", "transaction_id", "tend.transaction_id"),
    Tender(15, "Cash Back", "gft_crd_balance", "tend.gft_crd_balance"),
    Tender(16, "AVS Result Code", "avs_code", "tend.avs_code"),
    Tender(17, "Signature Map", "signature_map", "tend.signature_map"),
    Tender(18, "EFT Data 0", "eftdata0", "tend.eftdata0"),
    Tender(19, "EFT Data 1", "eftdata1", "tend.eftdata1"),
    Tender(20, "EFT Data 2", "eftdata2", "tend.eftdata2"),
    Tender(21, "EFT Data 3", "eftdata3", "tend.eftdata3"),
    Tender(22, "EFT Data 4", "eftdata4", "tend.eftdata4"),
    Tender(23, "EFT Data 5", "eftdata5", "tend.eftdata5"),
    Tender(24, "EFT Data 6", "eftdata6", "tend.eftdata6"),
    Tender(25, "EFT Data 7", "eftdata7", "tend.eftdata7"),
    Tender(26, "EFT Data 8", "eftdata8", "tend.eftdata8"),
    Tender(27, "EFT Data 9", "eftdata9", "tend.eftdata9"),
    Tender(28, "Cardholder Name", "cardholder_name", "tend.cardholder_name"),
    Tender(29, "Base_Given", "base_given", "tend.base_given"),
    Tender(30, "Base_Taken", "base_taken", "tend.base_taken"),
    Tender(31, "Give_Rate", "give_rate", "tend.give_rate"),
    Tender(32, "Take_Rate", "take_rate", "tend.take_rate"),
    Tender(33, "FC Type", "currency_name", "tend.currency_name"),
    Tender(34, "Print Signature Line", "", ""),
    Tender(35, "Balance_Remaining", "balance_remaining", "tend.balance_remaining"),
    Tender(36, "SO SID", "invc_sid", ""),
}};
// clang-format on
static_assert(kTenderAttributes.size() == 37);
// A row left out would not change the array's size but would leave a default row at the end, and
// this comparison fails on it.
static_assert(kTenderAttributes[36].Row == 36);

// Known names without a row (they stand between "Balance_Remaining" and
// "SO SID" in the name list).
constexpr std::array<std::string_view, kTenderExtraNameCount> kTenderExtraNames{
    {"TENDER_NO", "TENDER_SHORT_LABEL", "TENDER_COUNT", "TRANSACTION_ID"}};

// "SO SID" is filter only: its row has no read item.
bool TenderRowOk(const TAttributeRow& row) { return row.ReadAs.empty() || !row.Column.empty(); }

// The tenders' read: the invoice filter on the tender row's own column.
std::string ReadTenders(const vorand::catalogue::TCatalogueTable& table,
                        const TAbstractRESTBO& request, std::vector<std::string>& outputNames) {
  using namespace vorand::catalogue;
  TReadBuilder builder(table.ReadTable(), outputNames);
  builder.SelectRows(request.Attributes());
  for (const auto& filter : request.Filters()) {
    // An operator without a comparison (or a list operator) would leave the
    // column standing alone in the condition: such filters are skipped, here
    // as for every other attribute.
    if (!IsSingleValueReadOp(filter.Op)) continue;
    if (SameText(filter.AttributeName, "INVOICE SID")) {
      std::string& where = builder.NextCondition();
      where += "tend.invc_sid";
      where += OperatorText(filter.Op);
      if (!IsNullTest(filter.Op)) AppendSQLQuoted(where, filter.Value);
      continue;
    }
    builder.AddFilter(filter);
  }
  return builder.Statement();
}

// Tenders have no key of their own (the empty text).
constexpr TResourceNames kTenderNames{{}, "Tenders", "Tender"};

}  // namespace

// Name, names answered with, rows, extra names, from, own alias (no joins), row rule; tender filter
// values are quoted as they are (not cleaned).
const vorand::catalogue::TCatalogueTable kTenderTable{
    {"Tender", kTenderNames, kTenderAttributes, kTenderExtraNames, "invc_tender tend ", "tend",
     vorand::catalogue::kNoJoins, &TenderRowOk, &ReadTenders,
     vorand::catalogue::TFilterValues::AsSent}};
