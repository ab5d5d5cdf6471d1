#include "server/catalogue/uVorandInvoiceRESTBO.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/uKwCommon.h"
#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "common/uKwWinUtils.h"
#include "server/catalogue/uReadBuilder.h"

using vorand::catalogue::TNameIndex;

namespace {

// Every served column is read and compared on the invoice row.
constexpr TAttributeRow Invoice(int row, std::string_view name, std::string_view column,
                                bool readable, bool isDate) {
  TAttributeRow result = ReadRow(row, name, column, {}, {}, "invc");
  result.IsDate = isDate;
  result.Readable = readable;
  return result;
}

// Row, name, column, readable, date filter. Rows 0..309: the readable rows
// keep their numbers; the other rows with a column follow in the free
// numbers, then the names without a column.
// clang-format off
constexpr std::array<TAttributeRow, kInvoiceRowCount> kInvoiceAttributes{{
    Invoice(0, "Invoice SID", "invc_sid", true, false),
    Invoice(1, "Genuine Receipt", "genuine_rcpt", false, false),
    Invoice(2, "Comment1No", "comment1no", false, false),
    Invoice(3, "Transaction Time DB", "elapsed_time", true, true),
    Invoice(4, "Comment2No", "comment2no", false, false),
    Invoice(5, "Cancelled", "iscancelled", false, false),
    Invoice(6, "Held", "held", true, false),
    Invoice(7, "Reversed", "isreversed", false, false),
    Invoice(8, "Reversal", "isreversal", false, false),
    Invoice(9, "Invc Total", "invc_tot", false, false),
    Invoice(10, "Subsidiary Number", "sbs_no", true, false),
    Invoice(11, "Store No", "store_no", true, false),
    Invoice(12, "Invoice Station", "station", true, false),
    Invoice(13, "Invoice Workstion", "workstation", true, false),
    Invoice(14, "Orig Store No", "orig_store_no", true, false),
    Invoice(15, "Orig Station", "orig_station", true, false),
    Invoice(16, "Tender Type", "tender_type", false, false),
    Invoice(17, "Invoice Number", "invc_no", true, false),
    Invoice(18, "Invoice Type", "invc_type", true, false),
    Invoice(19, "High Security Type", "hisec_type", true, false),
    Invoice(20, "Tender Count", "tender_count", false, false),
    Invoice(21, "Cashier", "empl_name", false, false),
    Invoice(22, "BT Customer Lookup", "bt_custome_lookup", false, false),
    Invoice(23, "BTC Phone1", "btc_phone1", false, false),
    Invoice(24, "STC Phone1", "stc_phone1", false, false),
    Invoice(25, "Status", "status", true, false),
    Invoice(26, "Process Status", "proc_status", true, false),
    Invoice(27, "Cashier Id", "cashier_id", true, false),
    Invoice(28, "Item Count", "item_count", false, false),
    Invoice(29, "SO Number", "so_no", true, false),
    Invoice(30, "SO Sid", "so_sid", true, false),
    Invoice(31, "Cust PO Num", "cust_po_no", true, false),
    Invoice(32, "Discount Percent", "disc_perc", true, false),
    Invoice(33, "Discount Amount", "disc_amt", true, false),
    Invoice(34, "Tax Area ID", "tax_area_id", true, false),
    Invoice(35, "Tax Rebate Percent", "tax_reb_perc", true, false),
    Invoice(36, "Tax Rebate Amount", "tax_reb_amt", true, false),
    Invoice(37, "Created Date", "created_date", true, true),
    Invoice(38, "Modified Date", "modified_date", true, true),
    Invoice(39, "Posted Date", "post_date", true, true),
    Invoice(40, "Subtotal w/o tax", "tot_invc_prc", false, false),
    Invoice(41, "Bill To Cust SID", "cust_sid", true, false),
    Invoice(42, "Tax %", "tax_perc", false, false),
    Invoice(43, "Subtotal Tax1$", "tot_invc_tax_amt", false, false),
    Invoice(44, "Ship To Cust SID", "shipto_cust_sid", true, false),
    Invoice(45, "ST Customer Lookup", "st_customer_lookup", true, false),
    Invoice(46, "Fee Amt", "fee_amt", false, false),
    Invoice(47, "Fee Name", "fee_name", false, false),
    Invoice(48, "Shipping % Visible", "shipping_perc", false, false),
    Invoice(49, "Tracking Number", "tracking_no", true, false),
    Invoice(50, "Shp Amt NT", "shpamtnt", false, false),
    Invoice(51, "Shp Amt WT", "shpamtwt", false, false),
    Invoice(52, "Comment1", "comments", false, false),
    Invoice(53, "Comment2", "comment2", false, false),
    Invoice(54, "Tax Area Name", "tax_area_name", false, false),
    Invoice(55, "SO Type", "so_type", false, false),
    Invoice(56, "Store Code", "store_code", false, false),
    Invoice(57, "Orig Store Code", "store_code", false, false),
    Invoice(58, "Store Station", "store_statn", false, false),
    Invoice(59, "Store Station Wks Date", "store_statn_wks_date", false, false),
    Invoice(60, "Quantity Modifier", "qty_modifier", false, false),
    Invoice(61, "GL", "issent_gl", false, false),
    Invoice(62, "AR1", "issent_ar1", false, false),
    Invoice(63, "Bill To Cust Addr No", "addr_no", true, false),
    Invoice(64, "Ship To Cust Addr No", "shipto_addr_no", true, false),
    Invoice(65, "UseVAT", "use_vat", true, false),
    Invoice(66, "VAT Opts", "vat_options", true, false),
    Invoice(67, "Reference SID", "ref_invc_sid", true, false),
    Invoice(68, "Audited", "audited", true, false),
    Invoice(69, "Corp Post Date", "cms_post_date", true, true),
    Invoice(70, "Ws Seq No", "ws_seq_no", true, false),
    Invoice(71, "Custom Field", "cust_fld", true, false),
    Invoice(72, "Ref Post Date", "post_date", true, true),
    Invoice(73, "AR2", "issent_ar2", false, false),
    Invoice(74, "Override Tax %", "over_tax_perc", true, false),
    Invoice(75, "PR", "issent_pr", false, false),
    Invoice(76, "Recorded", "isrecorded", false, false),
    Invoice(77, "Bridge Exported", "isbridge_exported", false, false),
    Invoice(78, "Store Credit Updated", "issc_updated", false, false),
    Invoice(79, "Consolidated", "isconsolidated", false, false),
    Invoice(80, "Orig Store Station", "orig_store_statn", false, false),
    Invoice(81, "Fee Type", "fee_type", false, false),
    Invoice(82, "Supplement Count", "suppl_count", false, false),
    Invoice(83, "Use ICM", "use_icm", false, false),
    Invoice(84, "Tot Qty", "tot_qty", false, false),
    Invoice(85, "Tot Cost", "tot_cost", false, false),
    Invoice(86, "Tot Orig Prc", "tot_orig_price", false, false),
    Invoice(87, "Tot Orig T$", "tot_orig_tax_amt", false, false),
    Invoice(88, "Tot Orig P$", "tot_orig_prc", false, false),
    Invoice(89, "Tot Orig P$T$", "tot_orig_pwt", false, false),
    Invoice(90, "Tot Rcpt Prc Db", "tot_invc_price", false, false),
    Invoice(91, "Subtotal w/tax", "tot_invc_pwt", false, false),
    Invoice(92, "Subtotal Tax2$", "tot_inv_tax_amt2", false, false),
    Invoice(93, "Subtotal T1T2$", "tot_inv_tax_tot", false, false),
    Invoice(94, "Total SPIF", "tot_spif", false, false),
    Invoice(95, "Total Comm Amt", "tot_comm_amt", false, false),
    Invoice(96, "Tot Comm Ext Spif", "tot_comm_ext_spif", false, false),
    Invoice(97, "Comm %", "ext_comm_per", false, false),
    Invoice(98, "Total Disc $", "tot_disc_amtnt", false, false),
    Invoice(99, "Total Disc WT$", "tot_disc_amtwt", false, false),
    Invoice(100, "Ext Disc %", "ext_disc_per", false, false),
    Invoice(101, "Ins Invc Sid", "ins_invc_sid", false, false),
    Invoice(102, "Tot Mrg $", "tot_mrg_amtnt", false, false),
    Invoice(103, "Tot Mrg WT$", "tot_mrg_amtwt", false, false),
    Invoice(104, "Tot Prc Db Wgd", "tot_invc_price_wgd", false, false),
    Invoice(105, "Tot P$ Wgd", "tot_invc_prc_wgd", false, false),
    Invoice(106, "Tot P$T$ Wgd", "tot_invc_pwt_wgd", false, false),
    Invoice(107, "Tot Mrg$ Wgd", "tot_mrg_amtwgdnt", false, false),
    Invoice(108, "Tot Mrg WT$ Wgd", "tot_mrg_amtwgdwt", false, false),
    Invoice(109, "Ext Mrg Perc NT", "ext_mrg_pernt", false, false),
    Invoice(110, "Ext Mrg Per WT", "ext_mrg_perwt", false, false),
    Invoice(111, "Subtotal Tax$ Wgd", "tot_tax_amtwgd", false, false),
    Invoice(112, "Ext Tax Per", "ext_tax_per", false, false),
    Invoice(113, "Business / Consumer", "busconsum", false, false),
    Invoice(114, "Tender Amount", "tender_amt", false, false),
    Invoice(115, "Fee Amt WT", "feeamtwt", false, false),
    Invoice(116, "Fee Tax Amt", "feetaxamt", false, false),
    Invoice(117, "Shipping Tax Amt", "shptaxamt", false, false),
    Invoice(118, "Tax Total", "tax_tot", false, false),
    Invoice(119, "Invc Total Rnd", "invc_totrnd", false, false),
    Invoice(120, "Mn No", "mn_no", false, false),
    Invoice(121, "Fc1 Total", "fc1_totrnd", false, false),
    Invoice(122, "Charge Due Date", "chrg_due_date", false, false),
    Invoice(123, "Line Count", "line_count", false, false),
    Invoice(124, "BTC Title", "btc_title", false, false),
    Invoice(125, "BTC First Name", "btc_first_name", false, false),
    Invoice(126, "BTC Last Name", "btc_last_name", false, false),
    Invoice(127, "STC Title", "stc_title", false, false),
    Invoice(128, "STC First Name", "stc_first_name", false, false),
    Invoice(129, "STC Last Name", "stc_last_name", false, false),
    Invoice(130, "Bill To Address", "addr_name", false, false),
    Invoice(131, "Ship To Address", "addr_name", false, false),
    Invoice(132, "Subtotal", "subtotal", false, false),
    Invoice(133, "UDF 1 Val Id", "udf_val_id", false, false),
    Invoice(134, "UDF 2 Val Id", "udf_val_id", false, false),
    Invoice(135, "UDF 3 Val Id", "udf_val_id", false, false),
    Invoice(136, "Shipping % DB", "ship_perc", true, false),
    Invoice(137, "UDF 1 Id", "udf_id", false, false),
    Invoice(138, "UDF 2 Id", "udf_id", false, false),
    Invoice(139, "UDF 3 Id", "udf_id", false, false),
    Invoice(140, "UDF 1 Value", "udf_value", false, false),
    Invoice(141, "UDF 2 Value", "udf_value", false, false),
    Invoice(142, "UDF 3 Value", "udf_value", false, false),
    Invoice(143, "Can Apply Promo", "canapplypromo", false, false),
    Invoice(144, "Can Reverse Promo", "canreversepromo", false, false),
    Invoice(145, "Fee Tax %", "feetaxperc", false, false),
    Invoice(146, "Override Word", "override_word", false, false),
    Invoice(147, "Tax 2 %", "tax_perc2", false, false),
    Invoice(148, "Calc Tax Area2 ID", "calc_tax_area2_id", false, false),
    Invoice(149, "Tax Area2", "tax_area_name", false, false),
    Invoice(150, "BTC Cust #", "btc_cust_id", false, false),
    Invoice(151, "STC Cust #", "stc_cust_id", false, false),
    Invoice(152, "Accept Checks", "bt_do_checks", false, false),
    Invoice(153, "Back Order Message", "backordermsg", false, false),
    Invoice(154, "Fee Tax Included", "fee_tax_incl", false, false),
    Invoice(155, "Fee Amt DB", "fee_amt_db", false, false),
    Invoice(156, "Ref Doc No", "invc_no", true, false),
    Invoice(157, "Use Tax On Shipping Perc", "use_tax_on_shipping_perc", false, false),
    Invoice(158, "Shipping Tax %", "shp_tax_prc", false, false),
    Invoice(159, "Shipping Tax Included", "ship_tax_incl", false, false),
    Invoice(160, "Rounding Offset for Display", "rounding_offset", true, false),
    Invoice(161, "Shipping Amt DB", "shipping_amt_dt", false, false),
    Invoice(162, "BTC Company", "btc_company", false, false),
    Invoice(163, "STC Company", "stc_company", false, false),
    Invoice(164, "Override Tax 2 %", "over_tax_perc2", true, false),
    Invoice(165, "BTC Info1", "btc_info1", false, false),
    Invoice(166, "BTC Info2", "btc_info2", false, false),
    Invoice(167, "STC Info1", "stc_info1", false, false),
    Invoice(168, "STC Info2", "stc_info2", false, false),
    Invoice(169, "BTC Phone2", "btc_phone2", false, false),
    Invoice(170, "STC Phone2", "stc_phone2", false, false),
    Invoice(171, "Modified By", "empl_name", false, false),
    Invoice(172, "Last Item Image", "last_item_image", false, false),
    Invoice(173, "Disbur Reason ID", "disb_reason_id", false, false),
    Invoice(174, "Disbur Reason Name", "disbur_reason_name", false, false),
    Invoice(175, "Cust Image", "image", false, false),
    Invoice(176, "Returned Qty", "returned_qty", false, false),
    Invoice(177, "Item Image1", "item_image1", false, false),
    Invoice(178, "Item Image2", "item_image2", false, false),
    Invoice(179, "Item Image3", "item_image3", false, false),
    Invoice(180, "Item Image4", "item_image4", false, false),
    Invoice(181, "Item Image5", "item_image5", false, false),
    Invoice(182, "Item Image6", "item_image6", false, false),
    Invoice(183, "Item Image7", "item_image7", false, false),
    Invoice(184, "Item Image8", "item_image8", false, false),
    Invoice(185, "Item Image9", "item_image9", false, false),
    Invoice(186, "Item Image10", "item_image10", false, false),
    Invoice(187, "Style Image", "style_image", false, false),
    Invoice(188, "Controller", "controller", true, false),
    Invoice(189, "Orig Controller", "orig_controller", true, false),
    Invoice(190, "Created By ID", "createdby_id", true, false),
    Invoice(191, "Modified By ID", "modifiedby_id", true, false),
    Invoice(192, "Tenders Taken DB", "tender_taken", false, false),
    Invoice(193, "Tenders Given", "tender_given", false, false),
    Invoice(194, "Local Modified Date", "local_modified_date", false, false),
    Invoice(195, "Drawer #", "drawer_no", true, false),
    Invoice(196, "Till Name", "till_name", true, false),
    Invoice(197, "Associate Id 1", "clerk_id", true, false),
    Invoice(198, "Associate Id 2", "clerk_id2", true, false),
    Invoice(199, "Associate Id 3", "clerk_id3", true, false),
    Invoice(200, "Associate Id 4", "clerk_id4", true, false),
    Invoice(201, "Associate Id 5", "clerk_id5", true, false),
    Invoice(202, "Clerk1 Act %", "activity_perc", true, false),
    Invoice(203, "Clerk2 Act %", "activity_perc2", true, false),
    Invoice(204, "Clerk3 Act %", "activity_perc3", true, false),
    Invoice(205, "Clerk4 Act %", "activity_perc4", true, false),
    Invoice(206, "Clerk5 Act %", "activity_perc5", true, false),
    Invoice(207, "Associate", "associate", true, false),
    Invoice(208, "Associate 2", "associate2", true, false),
    Invoice(209, "Associate 3", "associate3", true, false),
    Invoice(210, "Associate 4", "associate4", true, false),
    Invoice(211, "Associate 5", "associate5", true, false),
    Invoice(212, "Modified Date Time Zone", "modified_date_time_zone", false, false),
    Invoice(213, "Created By", "empl_name", false, false),
    Invoice(214, "FC1 decimals", "fc1_decs", false, false),
    Invoice(215, "FC1 rounding", "fc1_rnd", false, false),
    Invoice(216, "Reason Code", "doc_reason_code", false, false),
    Invoice(217, "Disc Reason", "local_disc_reason_name", false, false),
    Invoice(218, "Transaction Time", "", false, false),
    Invoice(219, "Visible Invc#", "", false, false),
    Invoice(220, "Invoice Total", "", false, false),
    Invoice(221, "Amount Due", "", false, false),
    Invoice(222, "BTC Full Name", "", false, false),
    Invoice(223, "STC Full Name", "", false, false),
    Invoice(224, "Items", "", false, false),
    Invoice(225, "Tenders", "", false, false),
    Invoice(226, "Printable Tenders", "", false, false),
    Invoice(227, "Store Station Cashier", "", false, false),
    Invoice(228, "Bill To Cust", "", false, false),
    Invoice(229, "Ship To Cust", "", false, false),
    Invoice(230, "Supplemental", "", false, false),
    Invoice(231, "Detax", "detax", true, false),
    Invoice(232, "Cash Vcl", "", false, false),
    Invoice(233, "Over Tendered", "", false, false),
    Invoice(234, "SO Backordered Items", "", false, false),
    Invoice(235, "Multiplier Vcl", "", false, false),
    Invoice(236, "Tax Code Statistics", "", false, false),
    Invoice(237, "SO Instructions", "", false, false),
    Invoice(238, "It's a deposit for SO Sid", "", false, false),
    Invoice(239, "Last Item Info", "", false, false),
    Invoice(240, "Last Item UPC", "", false, false),
    Invoice(241, "Last Item ALU", "", false, false),
    Invoice(242, "Last Item Price", "", false, false),
    Invoice(243, "Last Item Disc Perc", "", false, false),
    Invoice(244, "Last Item Orig Price", "", false, false),
    Invoice(245, "Last Item Desc 1", "", false, false),
    Invoice(246, "Last Item Desc 2", "", false, false),
    Invoice(247, "Last Item Size", "", false, false),
    Invoice(248, "Last Item Attr", "", false, false),
    Invoice(249, "Real Tax Area 2 ID", "tax_area2_id", true, false),
    Invoice(250, "AL POST DATE", "al_post_date", true, true),
    Invoice(251, "AL EXTRACT DATE", "al_extract_date", true, true),
    Invoice(252, "Last Item DCS", "", false, false),
    Invoice(253, "Last Item Vend Code", "", false, false),
    Invoice(254, "SO", "", false, false),
    Invoice(255, "Item Note", "", false, false),
    Invoice(256, "Credit Invoice", "", false, false),
    Invoice(257, "Cust(Company priority)", "", false, false),
    Invoice(258, "Cust(Name priority)", "", false, false),
    Invoice(259, "Receipt text", "", false, false),
    Invoice(260, "Total+Round", "", false, false),
    Invoice(261, "Proposed Rounding Offset", "", false, false),
    Invoice(262, "Proposed Total+Round", "", false, false),
    Invoice(263, "Spread Disc%", "disc_perc_spread", true, false),
    Invoice(264, "Tenders Taken", "", false, false),
    Invoice(265, "Fiscal Doc ID", "fiscal_doc_id", true, false),
    Invoice(266, "Tenders Taken Virtual", "", false, false),
    Invoice(267, "Tenders Given Virtual", "", false, false),
    Invoice(268, "Tenders Given DB", "", false, false),
    Invoice(269, "Modified Date + Time Zone", "", false, false),
    Invoice(270, "Tax Plugin Flag", "", false, false),
    Invoice(271, "Printable Given Tenders", "", false, false),
    Invoice(272, "Subloc_Id", "sobloc_id", true, false),
    Invoice(273, "Subloc Code", "subloc_code", true, false),
    Invoice(274, "Printable Taken Tenders", "", false, false),
    Invoice(275, "Doc Reason ID", "doc_reason_id", true, false),
    Invoice(276, "Extra", "", false, false),
    Invoice(277, "Disc Reason ID", "disc_reason_id", true, false),
    Invoice(278, "Coupons", "", false, false),
    Invoice(279, "Lty Total Based Redeem Pgm Sid", "", false, false),
    Invoice(280, "Lty Total Based Redeem PgmName", "", false, false),
    Invoice(281, "Lty Available", "", false, false),
    Invoice(282, "Lty Earned", "", false, false),
    Invoice(283, "Lty Earned Positive Visible", "", false, false),
    Invoice(284, "Lty Earned Positive", "", false, false),
    Invoice(285, "Lty Earned Negative", "", false, false),
    Invoice(286, "Lty Earned Negative Visible", "", false, false),
    Invoice(287, "Lty Remaining", "", false, false),
    Invoice(288, "Lty Savings", "", false, false),
    Invoice(289, "Lty Redeemed Amt", "", false, false),
    Invoice(290, "Lty Perc Reward Disc Amt", "", false, false),
    Invoice(291, "Lty Used", "", false, false),
    Invoice(292, "Lty Used Positive Visible", "", false, false),
    Invoice(293, "Lty Used Positive", "", false, false),
    Invoice(294, "Lty Used Negative", "", false, false),
    Invoice(295, "Lty Used Negative Visible", "", false, false),
    Invoice(296, "Lty Gift Amt", "", false, false),
    Invoice(297, "Lty Total Based Disc Amt", "", false, false),
    Invoice(298, "Transaction Discount", "trans_disc_amt", true, false),
    Invoice(299, "Lty Lvl Sid", "", false, false),
    Invoice(300, "Manual Transaction Disc", "", false, false),
    Invoice(301, "Lty Perc Reward Pgm Sid", "", false, false),
    Invoice(302, "Lty Perc Reward Disc Perc", "", false, false),
    Invoice(303, "Lty Perc Reward Pgm Name", "", false, false),
    Invoice(304, "Central Comm Status", "", false, false),
    Invoice(305, "Lty Total Based Earn Pgm Sid", "", false, false),
    Invoice(306, "Lty Total Based Earn Pgm Name", "", false, false),
    Invoice(307, "Lty Earned Visible", "", false, false),
    Invoice(308, "Lty Used Visible", "", false, false),
    Invoice(309, "Loyalty New Balance", "", false, false),
}};
// clang-format on
static_assert(kInvoiceAttributes.size() == 310);
static_assert(kInvoiceAttributes[309].Row == 309);

// The name list holds "Buttons" twice more, without a row.
constexpr std::array<std::string_view, kInvoiceExtraNameCount> kInvoiceExtraNames{
    {"Buttons", "Buttons"}};

bool InvoiceRowOk(const TAttributeRow& row) { return !(row.Readable && row.Column.empty()); }

}  // namespace

std::span<const TAttributeRow> InvoiceAttributes() { return kInvoiceAttributes; }

std::span<const std::string_view> InvoiceExtraNames() { return kInvoiceExtraNames; }

const TNameIndex& InvoiceNameIndex() {
  static const TNameIndex index(kInvoiceAttributes, kInvoiceExtraNames);
  return index;
}

void CheckInvoiceTable() {
  vorand::catalogue::CheckAttributeTable("Invoice", kInvoiceAttributes, InvoiceNameIndex(),
                                         kInvoiceRowCount + kInvoiceExtraNameCount, &InvoiceRowOk);
  std::size_t readable = 0;
  for (const auto& row : kInvoiceAttributes) readable += row.Readable;
  if (readable != 77) throw EKwException("Invoice attribute table has the wrong shape");
}

std::string TInvoiceRESTBO::CachedInvoiceFile() {
  const TFilterDescription* filter =
      FindFilter("Invoice SID");  // exact name, as the cache is keyed
  if (filter == nullptr) return {};
  const std::string& folder = Environment().CacheDir;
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

std::string TInvoiceRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  static const TReadTable kTable{
      kInvoiceAttributes, InvoiceNameIndex(), "Invoice invc ", "invc", {}};
  TReadBuilder builder(kTable, outputNames);
  builder.SelectRows(FAttributes);
  builder.AddFilters(FFilters);
  return builder.Statement();
}
