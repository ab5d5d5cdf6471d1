#include "server/catalogue/uVorandInvoiceRESTBO.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/uKwCommon.h"
#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "common/uKwWinUtils.h"

using vorand::catalogue::TNameIndex;

namespace {

// Row, name, column, readable, date filter. Rows 0..309: the readable rows
// keep their numbers; the other rows with a column follow in the free
// numbers, then the names without a column.
// clang-format off
constexpr std::array<TInvoiceAttribute, kInvoiceRowCount> kInvoiceAttributes{{
    {0, "Invoice SID", "invc_sid", true, false},
    {1, "Genuine Receipt", "genuine_rcpt", false, false},
    {2, "Comment1No", "comment1no", false, false},
    {3, "Transaction Time DB", "elapsed_time", true, true},
    {4, "Comment2No", "comment2no", false, false},
    {5, "Cancelled", "iscancelled", false, false},
    {6, "Held", "held", true, false},
    {7, "Reversed", "isreversed", false, false},
    {8, "Reversal", "isreversal", false, false},
    {9, "Invc Total", "invc_tot", false, false},
    {10, "Subsidiary Number", "sbs_no", true, false},
    {11, "Store No", "store_no", true, false},
    {12, "Invoice Station", "station", true, false},
    {13, "Invoice Workstion", "workstation", true, false},
    {14, "Orig Store No", "orig_store_no", true, false},
    {15, "Orig Station", "orig_station", true, false},
    {16, "Tender Type", "tender_type", false, false},
    {17, "Invoice Number", "invc_no", true, false},
    {18, "Invoice Type", "invc_type", true, false},
    {19, "High Security Type", "hisec_type", true, false},
    {20, "Tender Count", "tender_count", false, false},
    {21, "Cashier", "empl_name", false, false},
    {22, "BT Customer Lookup", "bt_custome_lookup", false, false},
    {23, "BTC Phone1", "btc_phone1", false, false},
    {24, "STC Phone1", "stc_phone1", false, false},
    {25, "Status", "status", true, false},
    {26, "Process Status", "proc_status", true, false},
    {27, "Cashier Id", "cashier_id", true, false},
    {28, "Item Count", "item_count", false, false},
    {29, "SO Number", "so_no", true, false},
    {30, "SO Sid", "so_sid", true, false},
    {31, "Cust PO Num", "cust_po_no", true, false},
    {32, "Discount Percent", "disc_perc", true, false},
    {33, "Discount Amount", "disc_amt", true, false},
    {34, "Tax Area ID", "tax_area_id", true, false},
    {35, "Tax Rebate Percent", "tax_reb_perc", true, false},
    {36, "Tax Rebate Amount", "tax_reb_amt", true, false},
    {37, "Created Date", "created_date", true, true},
    {38, "Modified Date", "modified_date", true, true},
    {39, "Posted Date", "post_date", true, true},
    {40, "Subtotal w/o tax", "tot_invc_prc", false, false},
    {41, "Bill To Cust SID", "cust_sid", true, false},
    {42, "Tax %", "tax_perc", false, false},
    {43, "Subtotal Tax1$", "tot_invc_tax_amt", false, false},
    {44, "Ship To Cust SID", "shipto_cust_sid", true, false},
    {45, "ST Customer Lookup", "st_customer_lookup", true, false},
    {46, "Fee Amt", "fee_amt", false, false},
    {47, "Fee Name", "fee_name", false, false},
    {48, "Shipping % Visible", "shipping_perc", false, false},
    {49, "Tracking Number", "tracking_no", true, false},
    {50, "Shp Amt NT", "shpamtnt", false, false},
    {51, "Shp Amt WT", "shpamtwt", false, false},
    {52, "Comment1", "comments", false, false},
    {53, "Comment2", "comment2", false, false},
    {54, "Tax Area Name", "tax_area_name", false, false},
    {55, "SO Type", "so_type", false, false},
    {56, "Store Code", "store_code", false, false},
    {57, "Orig Store Code", "store_code", false, false},
    {58, "Store Station", "store_statn", false, false},
    {59, "Store Station Wks Date", "store_statn_wks_date", false, false},
    {60, "Quantity Modifier", "qty_modifier", false, false},
    {61, "GL", "issent_gl", false, false},
    {62, "AR1", "issent_ar1", false, false},
    {63, "Bill To Cust Addr No", "addr_no", true, false},
    {64, "Ship To Cust Addr No", "shipto_addr_no", true, false},
    {65, "UseVAT", "use_vat", true, false},
    {66, "VAT Opts", "vat_options", true, false},
    {67, "Reference SID", "ref_invc_sid", true, false},
    {68, "Audited", "audited", true, false},
    {69, "Corp Post Date", "cms_post_date", true, true},
    {70, "Ws Seq No", "ws_seq_no", true, false},
    {71, "Custom Field", "cust_fld", true, false},
    {72, "Ref Post Date", "post_date", true, true},
    {73, "AR2", "issent_ar2", false, false},
    {74, "Override Tax %", "over_tax_perc", true, false},
    {75, "PR", "issent_pr", false, false},
    {76, "Recorded", "isrecorded", false, false},
    {77, "Bridge Exported", "isbridge_exported", false, false},
    {78, "Store Credit Updated", "issc_updated", false, false},
    {79, "Consolidated", "isconsolidated", false, false},
    {80, "Orig Store Station", "orig_store_statn", false, false},
    {81, "Fee Type", "fee_type", false, false},
    {82, "Supplement Count", "suppl_count", false, false},
    {83, "Use ICM", "use_icm", false, false},
    {84, "Tot Qty", "tot_qty", false, false},
    {85, "Tot Cost", "tot_cost", false, false},
    {86, "Tot Orig Prc", "tot_orig_price", false, false},
    {87, "Tot Orig T$", "tot_orig_tax_amt", false, false},
    {88, "Tot Orig P$", "tot_orig_prc", false, false},
    {89, "Tot Orig P$T$", "tot_orig_pwt", false, false},
    {90, "Tot Rcpt Prc Db", "tot_invc_price", false, false},
    {91, "Subtotal w/tax", "tot_invc_pwt", false, false},
    {92, "Subtotal Tax2$", "tot_inv_tax_amt2", false, false},
    {93, "Subtotal T1T2$", "tot_inv_tax_tot", false, false},
    {94, "Total SPIF", "tot_spif", false, false},
    {95, "Total Comm Amt", "tot_comm_amt", false, false},
    {96, "Tot Comm Ext Spif", "tot_comm_ext_spif", false, false},
    {97, "Comm %", "ext_comm_per", false, false},
    {98, "Total Disc $", "tot_disc_amtnt", false, false},
    {99, "Total Disc WT$", "tot_disc_amtwt", false, false},
    {100, "Ext Disc %", "ext_disc_per", false, false},
    {101, "Ins Invc Sid", "ins_invc_sid", false, false},
    {102, "Tot Mrg $", "tot_mrg_amtnt", false, false},
    {103, "Tot Mrg WT$", "tot_mrg_amtwt", false, false},
    {104, "Tot Prc Db Wgd", "tot_invc_price_wgd", false, false},
    {105, "Tot P$ Wgd", "tot_invc_prc_wgd", false, false},
    {106, "Tot P$T$ Wgd", "tot_invc_pwt_wgd", false, false},
    {107, "Tot Mrg$ Wgd", "tot_mrg_amtwgdnt", false, false},
    {108, "Tot Mrg WT$ Wgd", "tot_mrg_amtwgdwt", false, false},
    {109, "Ext Mrg Perc NT", "ext_mrg_pernt", false, false},
    {110, "Ext Mrg Per WT", "ext_mrg_perwt", false, false},
    {111, "Subtotal Tax$ Wgd", "tot_tax_amtwgd", false, false},
    {112, "Ext Tax Per", "ext_tax_per", false, false},
    {113, "Business / Consumer", "busconsum", false, false},
    {114, "Tender Amount", "tender_amt", false, false},
    {115, "Fee Amt WT", "feeamtwt", false, false},
    {116, "Fee Tax Amt", "feetaxamt", false, false},
    {117, "Shipping Tax Amt", "shptaxamt", false, false},
    {118, "Tax Total", "tax_tot", false, false},
    {119, "Invc Total Rnd", "invc_totrnd", false, false},
    {120, "Mn No", "mn_no", false, false},
    {121, "Fc1 Total", "fc1_totrnd", false, false},
    {122, "Charge Due Date", "chrg_due_date", false, false},
    {123, "Line Count", "line_count", false, false},
    {124, "BTC Title", "btc_title", false, false},
    {125, "BTC First Name", "btc_first_name", false, false},
    {126, "BTC Last Name", "btc_last_name", false, false},
    {127, "STC Title", "stc_title", false, false},
    {128, "STC First Name", "stc_first_name", false, false},
    {129, "STC Last Name", "stc_last_name", false, false},
    {130, "Bill To Address", "addr_name", false, false},
    {131, "Ship To Address", "addr_name", false, false},
    {132, "Subtotal", "subtotal", false, false},
    {133, "UDF 1 Val Id", "udf_val_id", false, false},
    {134, "UDF 2 Val Id", "udf_val_id", false, false},
    {135, "UDF 3 Val Id", "udf_val_id", false, false},
    {136, "Shipping % DB", "ship_perc", true, false},
    {137, "UDF 1 Id", "udf_id", false, false},
    {138, "UDF 2 Id", "udf_id", false, false},
    {139, "UDF 3 Id", "udf_id", false, false},
    {140, "UDF 1 Value", "udf_value", false, false},
    {141, "UDF 2 Value", "udf_value", false, false},
    {142, "UDF 3 Value", "udf_value", false, false},
    {143, "Can Apply Promo", "canapplypromo", false, false},
    {144, "Can Reverse Promo", "canreversepromo", false, false},
    {145, "Fee Tax %", "feetaxperc", false, false},
    {146, "Override Word", "override_word", false, false},
    {147, "Tax 2 %", "tax_perc2", false, false},
    {148, "Calc Tax Area2 ID", "calc_tax_area2_id", false, false},
    {149, "Tax Area2", "tax_area_name", false, false},
    {150, "BTC Cust #", "btc_cust_id", false, false},
    {151, "STC Cust #", "stc_cust_id", false, false},
    {152, "Accept Checks", "bt_do_checks", false, false},
    {153, "Back Order Message", "backordermsg", false, false},
    {154, "Fee Tax Included", "fee_tax_incl", false, false},
    {155, "Fee Amt DB", "fee_amt_db", false, false},
    {156, "Ref Doc No", "invc_no", true, false},
    {157, "Use Tax On Shipping Perc", "use_tax_on_shipping_perc", false, false},
    {158, "Shipping Tax %", "shp_tax_prc", false, false},
    {159, "Shipping Tax Included", "ship_tax_incl", false, false},
    {160, "Rounding Offset for Display", "rounding_offset", true, false},
    {161, "Shipping Amt DB", "shipping_amt_dt", false, false},
    {162, "BTC Company", "btc_company", false, false},
    {163, "STC Company", "stc_company", false, false},
    {164, "Override Tax 2 %", "over_tax_perc2", true, false},
    {165, "BTC Info1", "btc_info1", false, false},
    {166, "BTC Info2", "btc_info2", false, false},
    {167, "STC Info1", "stc_info1", false, false},
    {168, "STC Info2", "stc_info2", false, false},
    {169, "BTC Phone2", "btc_phone2", false, false},
    {170, "STC Phone2", "stc_phone2", false, false},
    {171, "Modified By", "empl_name", false, false},
    {172, "Last Item Image", "last_item_image", false, false},
    {173, "Disbur Reason ID", "disb_reason_id", false, false},
    {174, "Disbur Reason Name", "disbur_reason_name", false, false},
    {175, "Cust Image", "image", false, false},
    {176, "Returned Qty", "returned_qty", false, false},
    {177, "Item Image1", "item_image1", false, false},
    {178, "Item Image2", "item_image2", false, false},
    {179, "Item Image3", "item_image3", false, false},
    {180, "Item Image4", "item_image4", false, false},
    {181, "Item Image5", "item_image5", false, false},
    {182, "Item Image6", "item_image6", false, false},
    {183, "Item Image7", "item_image7", false, false},
    {184, "Item Image8", "item_image8", false, false},
    {185, "Item Image9", "item_image9", false, false},
    {186, "Item Image10", "item_image10", false, false},
    {187, "Style Image", "style_image", false, false},
    {188, "Controller", "controller", true, false},
    {189, "Orig Controller", "orig_controller", true, false},
    {190, "Created By ID", "createdby_id", true, false},
    {191, "Modified By ID", "modifiedby_id", true, false},
    {192, "Tenders Taken DB", "tender_taken", false, false},
    {193, "Tenders Given", "tender_given", false, false},
    {194, "Local Modified Date", "local_modified_date", false, false},
    {195, "Drawer #", "drawer_no", true, false},
    {196, "Till Name", "till_name", true, false},
    {197, "Associate Id 1", "clerk_id", true, false},
    {198, "Associate Id 2", "clerk_id2", true, false},
    {199, "Associate Id 3", "clerk_id3", true, false},
    {200, "Associate Id 4", "clerk_id4", true, false},
    {201, "Associate Id 5", "clerk_id5", true, false},
    {202, "Clerk1 Act %", "activity_perc", true, false},
    {203, "Clerk2 Act %", "activity_perc2", true, false},
    {204, "Clerk3 Act %", "activity_perc3", true, false},
    {205, "Clerk4 Act %", "activity_perc4", true, false},
    {206, "Clerk5 Act %", "activity_perc5", true, false},
    {207, "Associate", "associate", true, false},
    {208, "Associate 2", "associate2", true, false},
    {209, "Associate 3", "associate3", true, false},
    {210, "Associate 4", "associate4", true, false},
    {211, "Associate 5", "associate5", true, false},
    {212, "Modified Date Time Zone", "modified_date_time_zone", false, false},
    {213, "Created By", "empl_name", false, false},
    {214, "FC1 decimals", "fc1_decs", false, false},
    {215, "FC1 rounding", "fc1_rnd", false, false},
    {216, "Reason Code", "doc_reason_code", false, false},
    {217, "Disc Reason", "local_disc_reason_name", false, false},
    {218, "Transaction Time", "", false, false},
    {219, "Visible Invc#", "", false, false},
    {220, "Invoice Total", "", false, false},
    {221, "Amount Due", "", false, false},
    {222, "BTC Full Name", "", false, false},
    {223, "STC Full Name", "", false, false},
    {224, "Items", "", false, false},
    {225, "Tenders", "", false, false},
    {226, "Printable Tenders", "", false, false},
    {227, "Store Station Cashier", "", false, false},
    {228, "Bill To Cust", "", false, false},
    {229, "Ship To Cust", "", false, false},
    {230, "Supplemental", "", false, false},
    {231, "Detax", "detax", true, false},
    {232, "Cash Vcl", "", false, false},
    {233, "Over Tendered", "", false, false},
    {234, "SO Backordered Items", "", false, false},
    {235, "Multiplier Vcl", "", false, false},
    {236, "Tax Code Statistics", "", false, false},
    {237, "SO Instructions", "", false, false},
    {238, "It's a deposit for SO Sid", "", false, false},
    {239, "Last Item Info", "", false, false},
    {240, "Last Item UPC", "", false, false},
    {241, "Last Item ALU", "", false, false},
    {242, "Last Item Price", "", false, false},
    {243, "Last Item Disc Perc", "", false, false},
    {244, "Last Item Orig Price", "", false, false},
    {245, "Last Item Desc 1", "", false, false},
    {246, "Last Item Desc 2", "", false, false},
    {247, "Last Item Size", "", false, false},
    {248, "Last Item Attr", "", false, false},
    {249, "Real Tax Area 2 ID", "tax_area2_id", true, false},
    {250, "AL POST DATE", "al_post_date", true, true},
    {251, "AL EXTRACT DATE", "al_extract_date", true, true},
    {252, "Last Item DCS", "", false, false},
    {253, "Last Item Vend Code", "", false, false},
    {254, "SO", "", false, false},
    {255, "Item Note", "", false, false},
    {256, "Credit Invoice", "", false, false},
    {257, "Cust(Company priority)", "", false, false},
    {258, "Cust(Name priority)", "", false, false},
    {259, "Receipt text", "", false, false},
    {260, "Total+Round", "", false, false},
    {261, "Proposed Rounding Offset", "", false, false},
    {262, "Proposed Total+Round", "", false, false},
    {263, "Spread Disc%", "disc_perc_spread", true, false},
    {264, "Tenders Taken", "", false, false},
    {265, "Fiscal Doc ID", "fiscal_doc_id", true, false},
    {266, "Tenders Taken Virtual", "", false, false},
    {267, "Tenders Given Virtual", "", false, false},
    {268, "Tenders Given DB", "", false, false},
    {269, "Modified Date + Time Zone", "", false, false},
    {270, "Tax Plugin Flag", "", false, false},
    {271, "Printable Given Tenders", "", false, false},
    {272, "Subloc_Id", "sobloc_id", true, false},
    {273, "Subloc Code", "subloc_code", true, false},
    {274, "Printable Taken Tenders", "", false, false},
    {275, "Doc Reason ID", "doc_reason_id", true, false},
    {276, "Extra", "", false, false},
    {277, "Disc Reason ID", "disc_reason_id", true, false},
    {278, "Coupons", "", false, false},
    {279, "Lty Total Based Redeem Pgm Sid", "", false, false},
    {280, "Lty Total Based Redeem PgmName", "", false, false},
    {281, "Lty Available", "", false, false},
    {282, "Lty Earned", "", false, false},
    {283, "Lty Earned Positive Visible", "", false, false},
    {284, "Lty Earned Positive", "", false, false},
    {285, "Lty Earned Negative", "", false, false},
    {286, "Lty Earned Negative Visible", "", false, false},
    {287, "Lty Remaining", "", false, false},
    {288, "Lty Savings", "", false, false},
    {289, "Lty Redeemed Amt", "", false, false},
    {290, "Lty Perc Reward Disc Amt", "", false, false},
    {291, "Lty Used", "", false, false},
    {292, "Lty Used Positive Visible", "", false, false},
    {293, "Lty Used Positive", "", false, false},
    {294, "Lty Used Negative", "", false, false},
    {295, "Lty Used Negative Visible", "", false, false},
    {296, "Lty Gift Amt", "", false, false},
    {297, "Lty Total Based Disc Amt", "", false, false},
    {298, "Transaction Discount", "trans_disc_amt", true, false},
    {299, "Lty Lvl Sid", "", false, false},
    {300, "Manual Transaction Disc", "", false, false},
    {301, "Lty Perc Reward Pgm Sid", "", false, false},
    {302, "Lty Perc Reward Disc Perc", "", false, false},
    {303, "Lty Perc Reward Pgm Name", "", false, false},
    {304, "Central Comm Status", "", false, false},
    {305, "Lty Total Based Earn Pgm Sid", "", false, false},
    {306, "Lty Total Based Earn Pgm Name", "", false, false},
    {307, "Lty Earned Visible", "", false, false},
    {308, "Lty Used Visible", "", false, false},
    {309, "Loyalty New Balance", "", false, false},
}};
// clang-format on
static_assert(kInvoiceAttributes.size() == 310);
static_assert(kInvoiceAttributes[309].Row == 309);

// The name list holds "Buttons" twice more, without a row.
constexpr std::array<std::string_view, kInvoiceExtraNameCount> kInvoiceExtraNames{
    {"Buttons", "Buttons"}};

std::vector<std::string_view> RowNames() {
  std::vector<std::string_view> names;
  names.reserve(kInvoiceAttributes.size());
  for (const auto& row : kInvoiceAttributes) names.push_back(row.Name);
  return names;
}

}  // namespace

std::span<const TInvoiceAttribute> InvoiceAttributes() { return kInvoiceAttributes; }

std::span<const std::string_view> InvoiceExtraNames() { return kInvoiceExtraNames; }

const TNameIndex& InvoiceNameIndex() {
  static const TNameIndex index(RowNames(), kInvoiceExtraNames);
  return index;
}

void CheckInvoiceTable() {
  std::size_t readable = 0;
  for (std::size_t i = 0; i < kInvoiceAttributes.size(); ++i) {
    const auto& row = kInvoiceAttributes[i];
    if (row.Row != static_cast<int>(i) || row.Name.empty() ||
        (row.Readable && row.Column.empty())) {
      throw EKwException("Invoice attribute table, row " + std::to_string(i) + " is malformed");
    }
    if (row.Readable) ++readable;
  }
  if (readable != 77 ||
      InvoiceNameIndex().NameCount() != kInvoiceRowCount + kInvoiceExtraNameCount) {
    throw EKwException("Invoice attribute table has the wrong shape");
  }
}

std::string TInvoiceRESTBO::CachedInvoiceFile() {
  const TFilterDescription* filter =
      FindFilter("Invoice SID");  // exact name, as the cache is keyed
  if (filter == nullptr) return {};
  const std::string& folder = CacheDir();
  if (folder.empty()) return {};
  std::string path = JoinPath({folder, CacheFilename("invoice", filter->Value)});
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::string{};
}

void TInvoiceRESTBO::ReadRows(THttpAnswer& response) {
  // The cached copy can only be read by a script processor. Without one (the
  // server configures none) the database holds the same invoice, so the read
  // goes there instead of failing.
  if (Decorator() != nullptr && !CachedInvoiceFile().empty()) {
    RunReadScript(response);
    return;
  }
  TOracleRESTBO::ReadRows(response);
}

std::string TInvoiceRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  try {
    return BuildReadSQL(outputNames);
  } catch (const std::exception& e) {
    Logger().exc(e, "TInvoiceRESTBO.ConstructReadSQL");
    return {};
  }
}

std::string TInvoiceRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  const TNameIndex& index = InvoiceNameIndex();
  outputNames.clear();
  std::string select;
  for (const auto& name : FAttributes) {
    const int r = index.Find(name);
    if (r < 0) continue;
    const auto& row = kInvoiceAttributes[static_cast<std::size_t>(r)];
    if (!row.Readable) continue;
    if (!select.empty()) select += ", ";
    select += "invc.";
    select += row.Column;
    outputNames.push_back(name);
  }
  std::string sql = "select " + select + " from Invoice invc ";

  std::string where;
  for (const auto& filter : FFilters) {
    const int r = index.Find(filter.AttributeName);
    if (r < 0 || !IsSingleValueReadOp(filter.Op)) continue;
    const auto& row = kInvoiceAttributes[static_cast<std::size_t>(r)];
    if (row.Column.empty()) continue;
    if (!where.empty()) where += "and ";
    where += "( invc.";
    where += row.Column;
    where += OperatorText(filter.Op);
    AppendSingleValuePart(where, filter.Op, filter.Value, row.IsDate);
    where += " ) ";
  }
  if (!where.empty()) sql += "where " + where;
  return sql;
}
