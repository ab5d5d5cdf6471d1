/*
 * Holds the fixed tables from which the test client's resource pages take their content: attribute
 * captions with a mark for the "Some" set, sample filter lines and filter labels for the Delete
 * pages. Everything is constexpr data with static lifetime, tied together by kPages, where an
 * entry joins a resource name to the caption, filter and label arrays for its page. Several pages
 * share one array, so an edit to an array shows up on each page whose entry names it. Callers
 * reach the data through ResourcePages, which hands out a read-only view and copies nothing. There
 * is no setup step and no mutable state.
 */
#include "testclient/uAttributeCaptions.h"

#include <array>

namespace vorandtest {
namespace {

// The pages of the database-backed resources offer the first rows of the server's attribute
// tables in table order (customer: rows 0 to 152; inventory: rows 0 to 122), every served
// name (quantities, prices), the readable invoice attributes followed by ten filter-only
// ones, and the tender vocabulary followed by the invoice names tenders are looked at with.
// The second member marks the page's "Some" set.

constexpr auto kCustomerReadCaptions = std::to_array<TAttributeCaption>({
    {"Cust Sid", true}, {"Sbs No", true}, {"Cust Id", false}, {"Cust Class", false},
    {"Store No", true}, {"Station", false}, {"Active", true}, {"First Name", true},
    {"Last Name", true}, {"EMail", true}, {"Country Id", false}, {"Accept Checks", false},
    {"Charge Balance", false}, {"Charge Limit", false}, {"Company Id", false},
    {"Discount Perc", false}, {"Created Date", true}, {"Created By Id", true},
    {"Modified By Id", false}, {"Modified Date", false}, {"Notes", true}, {"Tax Area Id 2", false},
    {"Region Id", false}, {"Sector Id", false}, {"Info1", false}, {"Info2", false},
    {"Tax Area Id", false}, {"Full_Name_Search", false}, {"Begin Date (stat)", false},
    {"End Date (stat)", false}, {"Mark1", false}, {"Mark2", false}, {"Exported to AR", false},
    {"UDF1 Date", false}, {"UDF2 Date", false}, {"Allow Email", true}, {"Allow Post", true},
    {"Allow Phone", true}, {"Household Code", false}, {"Cust Type", true},
    {"Orig Controller", false}, {"Controller", false}, {"Check Limit", false},
    {"Primary Clerk", false}, {"Security Level", false}, {"Max Discount Perc", true},
    {"Priority", false}, {"Status", false}, {"Archived", false}, {"Term type", false},
    {"Subsidiary", false}, {"Address1", true}, {"Address2", true}, {"Address3", true},
    {"Address4", false}, {"Address5", false}, {"Address6", false}, {"ZIP", true}, {"Phone1", true},
    {"Phone2", false}, {"Default Addr No", false}, {"Addr Type Id", false}, {"Company", false},
    {"Store Code", false}, {"Cust Class Id", false}, {"Price Level", false}, {"Tax Area", false},
    {"Tax Area 2", false}, {"Region", false}, {"Sector", false}, {"Created By", false},
    {"Modified By", true}, {"Primary Associate", false}, {"Cust Sec Lvl", false},
    {"Country", false}, {"Country Code", false}, {"Aux 1 Val Id", false}, {"Aux 1 Value", false},
    {"Aux 2 Val Id", false}, {"Aux 2 Value", false}, {"Aux 3 Val Id", false},
    {"Aux 3 Value", false}, {"Aux 4 Val Id", false}, {"Aux 4 Value", false},
    {"Aux 5 Val Ud", false}, {"Aux 5 Value", false}, {"Aux 6 Val Id", false},
    {"Aux 6 Value", false}, {"Aux 7 Val Id", false}, {"Aux 7 Value", false},
    {"Aux 8 Val Id", false}, {"Aux 8 Value", false}, {"Aux 9 Val Id", false},
    {"Aux 9 Value", false}, {"Aux 10 Val Id", false}, {"Aux 10 Value", false},
    {"Aux 11 Val Id", false}, {"Aux 11 Value", false}, {"Aux 12 Val Id", false},
    {"Aux 12 Value", false}, {"Aux 1 Id", false}, {"Aux 2 Id", false}, {"Aux 3 Id", false},
    {"Aux 4 Id", false}, {"Aux 5 Id", false}, {"Aux 6 Id", false}, {"Aux 7 Id", false},
    {"Aux 8 Id", false}, {"Aux 9 Id", false}, {"Aux 10 Id", false}, {"Aux 11 Id", false},
    {"Aux 12 Id", false}, {"UDF 3 Value", false}, {"UDF 3 Val Id", false}, {"UDF 4 Val Id", false},
    {"UDF 4 Value", false}, {"UDF 5 Val Id", false}, {"UDF 5 Value", false},
    {"UDF 6 Val Id", false}, {"UDF 6 Value", false}, {"UDF 7 Val Id", false},
    {"UDF 7 Value", false}, {"UDF 8 Val Id", false}, {"UDF 8 Value", false}, {"UDF 3 Id", false},
    {"UDF 4 Id", false}, {"UDF 5 Id", false}, {"UDF 6 Id", false}, {"UDF 7 Id", false},
    {"UDF 8 Id", false}, {"Customer Image", false}, {"Last Sale Date", false},
    {"Sales History", false}, {"First Sale Date", false}, {"Last Return Date", false},
    {"Total Sale Trans", false}, {"Total Return Trans", false}, {"Total Units Sold", false},
    {"Scorecard", false}, {"YTD Sales", false}, {"MTD Sales", false}, {"YTD Returns", false},
    {"MTD Returns", false}, {"Total Sales $", false}, {"Total Margin $", false},
    {"Last Sale Amt", false}, {"Lock Loyalty Level", false}, {"Note", false},
    {"Central Credit", false}, {"Corp", false}, {"Detax", false}, {"Full Name", false},
    {"Title", true},
});
// Rows 0 to 152 make 152 + 1 = 153 entries. std::to_array takes the length from the list itself,
// so without this check a lost or doubled row would still compile. It guards the count, not the
// spelling or the order: two swapped rows pass unnoticed.
static_assert(kCustomerReadCaptions.size() == 153);

// The Inventory entry in kPages uses this one table for both its read and its write captions, so a
// name added here appears in both. 20 of the 123 names carry the mark. Spelling differs between
// resources: the subsidiary is "SbsNo" here but "Sbs No" for customers, so names can't be copied
// from one table to the other.
constexpr auto kInventoryReadCaptions = std::to_array<TAttributeCaption>({
    {"Item Sid", true}, {"SbsNo", true}, {"UPC", true}, {"ALU", true}, {"DCS Code", true},
    {"Vendor Code", true}, {"Vendor Lead Time", false}, {"Description1", true},
    {"Description2", true}, {"Description3", false}, {"Description4", false}, {"Attr", true},
    {"Size", true}, {"RegionalItem", false}, {"Scale", false}, {"Serial Type", false},
    {"Lot Type", false}, {"UDF Date", false}, {"UDF Name", false}, {"AUX 1 Value", false},
    {"AUX 2 Value", false}, {"Cost", true}, {"Prod Cost", false}, {"Foreign Order Cost", false},
    {"Vendor List Cost", false}, {"Trade Discount Percent", false}, {"Marging Perc", false},
    {"MarkUp Perc", false}, {"Ext Price", false}, {"Frmr Price", false},
    {"Max Disc Percent 1", false}, {"Max Disc Percent 2", false}, {"Active", true},
    {"Tax Code", true}, {"Unorderable Flag", false}, {"Orderable Date", false},
    {"Discontinued Date", false}, {"Store No Filter", false}, {"Str OH Qty", false},
    {"Cmp OH Qty", true}, {"QtyPerCase", false}, {"Str Max Qty", false}, {"Str Min Qty", false},
    {"Cmp Max Qty", false}, {"Cmp Min Qty", false}, {"stored_first_price", false},
    {"Item Image1", false}, {"Item Image2", false}, {"Item Image3", false}, {"Item Image4", false},
    {"Item Image5", false}, {"Item Image6", false}, {"Item Image7", false}, {"Item Image8", false},
    {"Item Image9", false}, {"Item Image10", false}, {"Style Sid", false}, {"Dept", true},
    {"Class", true}, {"SubClass", true}, {"Scale No", false}, {"SPIF", false},
    {"Currency ID", false}, {"First Received Date", false}, {"Last Received Date", false},
    {"Last Sold Date", false}, {"Last MkDn", false}, {"Created Date", true},
    {"Modified Date", true}, {"Commission Code Id", false}, {"Promotion No", false},
    {"Last Received Cost", false}, {"Kit Type", false}, {"Min Order Qty", false},
    {"Print Tag Flag", false}, {"Corporate", false}, {"Item No", true}, {"Commited Flag", false},
    {"Non-Inventory Flag", false}, {"EXT_FLAG", false}, {"Case Qty", false},
    {"Qty Decimals", false}, {"FLAG", false}, {"EC Flag", false}, {"Tag ID", false},
    {"Style Code", false}, {"Style Image", false}, {"Tag Design", false}, {"Vend Company", false},
    {"Title", false}, {"Scale Attr Ord", false}, {"Scale Size Ord", false}, {"Dcs Name", false},
    {"Tax Name", false}, {"Currency", false}, {"Subsidiary", false}, {"StyleDef", false},
    {"Sid Source", false}, {"MasterSbs", false}, {"Used Price Level", false},
    {"Used Season", false}, {"Used StoreNo", false}, {"Cmp Transfer In Qty", false},
    {"Cmp Transfer Out Qty", false}, {"UDF3 ID", false}, {"UDF3 Val ID", false},
    {"UDF 3 Value", false}, {"UDF4 ID", false}, {"UDF4 Val ID", false}, {"UDF 4 Value", false},
    {"UDF 5 ID", false}, {"UDF 5 Val ID", false}, {"UDF 5 Value", false}, {"UDF 6 ID", false},
    {"UDF 6 Val ID", false}, {"UDF 6 Value", false}, {"AUX 1 ID", false}, {"AUX 1 Val ID", false},
    {"AUX 2 ID", false}, {"AUX 2 Val ID", false}, {"AUX 3 ID", false}, {"AUX 3 Val ID", false},
    {"AUX 3 Value", false},
});
// Rows 0 to 122 give 123 entries. If the server's table range offered here grows, the rows, this
// number and the range in the comment at the top have to change together.
static_assert(kInventoryReadCaptions.size() == 123);

// Serves as both read and write list of the Quantities page. Styles are mixed within the table,
// such as "SBS_NO" beside "Store No", and the sample filters in kQuantitiesFilters use exactly
// these two spellings. Renaming an entry here does not update the filters, which are separate
// literals.
constexpr auto kQuantitiesReadCaptions = std::to_array<TAttributeCaption>({
    {"ITEM_SID", true}, {"STORE_NAME", true}, {"SBS_NO", true}, {"MIN_QTY", true},
    {"MAX_QTY", true}, {"TRANSFER_IN_QTY", false}, {"TRANSFER_OUT_QTY", false}, {"QTY", true},
    {"Store Code", false}, {"Sold_Quantity", false}, {"Rcvd_qty", false}, {"Onorder_qty", false},
    {"ASN_IN", false}, {"Pend_Vou_Rcvd_Qty", false}, {"Store No", true}, {"Subsidiary Name", false},
    {"Committed IN", false}, {"Committed OUT", false},
});
// 18 names in all, 7 of them marked. This page offers every served name rather than a range of
// rows, so the number follows the served vocabulary.
static_assert(kQuantitiesReadCaptions.size() == 18);

// Read and write list of the Prices page. Item, subsidiary, price level, required quantity and
// price are marked, so the "Some" set has 5 of the 13 names.
constexpr auto kPricesReadCaptions = std::to_array<TAttributeCaption>({
    {"ITEM_SID", true}, {"SBS_NO", true}, {"SEASON_ID", false}, {"PRICE_LVL", true},
    {"StoredPrice", false}, {"Qty Req", true}, {"Price Level", false}, {"Season", false},
    {"Tax Perc", false}, {"Price", true}, {"PriceWT", false}, {"Tax Code", false},
    {"Secured", false},
});
// Changes only when a served price name is added or removed; flipping a mark leaves the count at
// 13.
static_assert(kPricesReadCaptions.size() == 13);

// Order matters to a reader of this table: the readable attributes come first and the ten
// filter-only ones close the list. With 87 entries, that puts the readable ones at indexes 0 to 76
// and the filter-only ones at 77 to 86, from "Genuine Receipt" to "Cashier". None of those ten is
// marked, so the "Some" set holds readable attributes only. A new readable name belongs before
// "Genuine Receipt".
constexpr auto kInvoiceReadCaptions = std::to_array<TAttributeCaption>({
    {"Invoice SID", true}, {"Transaction Time DB", false}, {"Held", false},
    {"Subsidiary Number", true}, {"Store No", true}, {"Invoice Station", false},
    {"Invoice Workstion", false}, {"Orig Store No", false}, {"Orig Station", false},
    {"Invoice Number", true}, {"Invoice Type", true}, {"High Security Type", false},
    {"Status", true}, {"Process Status", false}, {"Cashier Id", true}, {"SO Number", false},
    {"SO Sid", false}, {"Cust PO Num", false}, {"Discount Percent", false},
    {"Discount Amount", true}, {"Tax Area ID", false}, {"Tax Rebate Percent", false},
    {"Tax Rebate Amount", false}, {"Created Date", true}, {"Modified Date", false},
    {"Posted Date", false}, {"Bill To Cust SID", true}, {"Ship To Cust SID", false},
    {"ST Customer Lookup", false}, {"Tracking Number", false}, {"Bill To Cust Addr No", false},
    {"Ship To Cust Addr No", false}, {"UseVAT", false}, {"VAT Opts", false},
    {"Reference SID", false}, {"Audited", false}, {"Corp Post Date", false}, {"Ws Seq No", false},
    {"Custom Field", false}, {"Ref Post Date", false}, {"Override Tax %", false},
    {"Shipping % DB", false}, {"Ref Doc No", false}, {"Rounding Offset for Display", false},
    {"Override Tax 2 %", false}, {"Controller", false}, {"Orig Controller", false},
    {"Created By ID", false}, {"Modified By ID", false}, {"Drawer #", false}, {"Till Name", false},
    {"Associate Id 1", false}, {"Associate Id 2", false}, {"Associate Id 3", false},
    {"Associate Id 4", false}, {"Associate Id 5", false}, {"Clerk1 Act %", false},
    {"Clerk2 Act %", false}, {"Clerk3 Act %", false}, {"Clerk4 Act %", false},
    {"Clerk5 Act %", false}, {"Associate", false}, {"Associate 2", false}, {"Associate 3", false},
    {"Associate 4", false}, {"Associate 5", false}, {"Detax", false}, {"Real Tax Area 2 ID", false},
    {"AL POST DATE", false}, {"AL EXTRACT DATE", false}, {"Spread Disc%", false},
    {"Fiscal Doc ID", false}, {"Subloc_Id", false}, {"Subloc Code", false},
    {"Doc Reason ID", false}, {"Disc Reason ID", false}, {"Transaction Discount", false},
    {"Genuine Receipt", false}, {"Comment1No", false}, {"Comment2No", false}, {"Cancelled", false},
    {"Reversed", false}, {"Reversal", false}, {"Invc Total", false}, {"Tender Type", false},
    {"Tender Count", false}, {"Cashier", false},
});
// 77 readable names plus 10 filter-only ones make 87. The check sees just the sum, so a name moved
// from one group to the other is not caught.
static_assert(kInvoiceReadCaptions.size() == 87);

// Tenders are looked up through their invoice, which is why "Invoice SID" stands near the end of
// this list and why the Tender entry in kPages borrows kInvoiceFilters. The invoice names are left
// unmarked; the 8 marked names all come from the tender vocabulary.
constexpr auto kTenderReadCaptions = std::to_array<TAttributeCaption>({
    {"Taken", true}, {"Given", true}, {"Amount", true}, {"Doc_No", true}, {"Auth", true},
    {"Tender_Name", false}, {"Exp Month", false}, {"Exp Year", false}, {"Card Type", true},
    {"NetDays", false}, {"DiscDays", false}, {"DiscPercent", false}, {"Card Present", false},
    {"Gift Balance", false}, {"PPS ID", false}, {"Cash Back", false}, {"AVS Result Code", false},
    {"Signature Map", false}, {"EFT Data 0", false}, {"EFT Data 1", false}, {"EFT Data 2", false},
    {"EFT Data 3", false}, {"EFT Data 4", false}, {"EFT Data 5", false}, {"EFT Data 6", false},
    {"EFT Data 7", false}, {"EFT Data 8", false}, {"EFT Data 9", false}, {"Cardholder Name", true},
    {"Base_Given", false}, {"Base_Taken", false}, {"Give_Rate", false}, {"Take_Rate", false},
    {"FC Type", false}, {"Print Signature Line", false}, {"Balance_Remaining", true},
    {"TENDER_NO", false}, {"TENDER_SHORT_LABEL", false}, {"TENDER_COUNT", false},
    {"TRANSACTION_ID", false}, {"SO SID", false}, {"Invoice SID", false}, {"Tender Type", false},
    {"Tender Amount", false}, {"Tenders Given", false},
});
// Covers both groups together, the tender vocabulary and the invoice names after it; adding to
// either one raises the 45.
static_assert(kTenderReadCaptions.size() == 45);

// Follows the first 62 customer read rows, "Cust Sid" to "Addr Type Id", in the same order but
// without "Cust Sid", "Country Id" and "Subsidiary": 62 - 3 = 59. The marks are set separately and
// are fewer, 10 against 22 in the read table; "Created Date" and "Address2", for example, are
// marked for reading but not here. A change to the read table therefore has to be weighed for this
// one too.
constexpr auto kCustomerWriteCaptions = std::to_array<TAttributeCaption>({
    {"Sbs No", true}, {"Cust Id", false}, {"Cust Class", false}, {"Store No", true},
    {"Station", false}, {"Active", true}, {"First Name", true}, {"Last Name", true},
    {"EMail", true}, {"Accept Checks", false}, {"Charge Balance", false}, {"Charge Limit", false},
    {"Company Id", false}, {"Discount Perc", false}, {"Created Date", false},
    {"Created By Id", false}, {"Modified By Id", false}, {"Modified Date", false}, {"Notes", true},
    {"Tax Area Id 2", false}, {"Region Id", false}, {"Sector Id", false}, {"Info1", false},
    {"Info2", false}, {"Tax Area Id", false}, {"Full_Name_Search", false},
    {"Begin Date (stat)", false}, {"End Date (stat)", false}, {"Mark1", false}, {"Mark2", false},
    {"Exported to AR", false}, {"UDF1 Date", false}, {"UDF2 Date", false}, {"Allow Email", false},
    {"Allow Post", false}, {"Allow Phone", false}, {"Household Code", false}, {"Cust Type", false},
    {"Orig Controller", false}, {"Controller", false}, {"Check Limit", false},
    {"Primary Clerk", false}, {"Security Level", false}, {"Max Discount Perc", false},
    {"Priority", false}, {"Status", false}, {"Archived", false}, {"Term type", false},
    {"Address1", true}, {"Address2", false}, {"Address3", false}, {"Address4", false},
    {"Address5", false}, {"Address6", false}, {"ZIP", true}, {"Phone1", true}, {"Phone2", false},
    {"Default Addr No", false}, {"Addr Type Id", false},
});
// Customer is the one resource in kPages whose write list differs from its read list, so this
// count is checked apart from the 153 above.
static_assert(kCustomerWriteCaptions.size() == 59);
// Pages of the script-backed resources and of the documents the server has no class for:
// the attributes a tester asks for most often.
constexpr auto kInvoiceItemCaptions = std::to_array<TAttributeCaption>({
    {"Invoice SID", true}, {"Item Pos", true}, {"Item SID", true}, {"ALU", true},
    {"UPC", false}, {"Description1", true}, {"Qty", true}, {"Price", true},
    {"Orig Price", false}, {"Cost", false}, {"Tax Amt", false}, {"Disc Perc", false}});
// The last three names, "Held", "Unverified" and "Originating Store Number", are the ones
// kLegacySlip filters on. They are unmarked, since a name can serve in a filter without being in
// the "Some" set.
constexpr auto kSlipCaptions = std::to_array<TAttributeCaption>({
    {"Slip SID", true}, {"Slip Number", true}, {"sbs no", true}, {"Out Store No", true},
    {"In Store No", true}, {"Created Date", false}, {"Held", false}, {"Unverified", false},
    {"Originating Store Number", false}});
// Slip SID and number repeat the header's keys, so a returned line can be matched to its slip, and
// "Item Pos" tells lines of one slip apart. All three are marked for that reason. The sales order
// and purchase order item tables below follow the same pattern.
constexpr auto kSlipItemCaptions = std::to_array<TAttributeCaption>({
    {"Slip SID", true}, {"Slip Number", true}, {"Item Pos", true}, {"Item SID", true},
    {"Qty", true}, {"Cost", false}, {"Price", false}});
// These short tables have no size check, because they are a chosen selection and not a copy of a
// server range; entries can be added without touching a number.
constexpr auto kSOCaptions = std::to_array<TAttributeCaption>({
    {"SO Sid", true}, {"SO Number", true}, {"sbs no", true}, {"Store No", true},
    {"Status", false}, {"Created Date", false}, {"Cust SID", false}, {"SO Type", false},
    {"Total Amt", false}});
// Starts with the two order keys from kSOCaptions, spelled identically, so that lines and header
// can be compared. "SO Sid" is also the name kSOFilters selects on.
constexpr auto kSOItemCaptions = std::to_array<TAttributeCaption>({
    {"SO Sid", true}, {"SO Number", true}, {"Item Pos", true}, {"Item SID", true},
    {"Ord Qty", true}, {"Sent Qty", false}, {"Price", false}});
// A deposit is identified by its order and has no item columns. Four of the five names are marked,
// leaving out just the date.
constexpr auto kSODepositCaptions = std::to_array<TAttributeCaption>({
    {"SO Sid", true}, {"SO Number", true}, {"Deposit Type", true}, {"Amount", true},
    {"Created Date", false}});
constexpr auto kPOCaptions = std::to_array<TAttributeCaption>({
    {"PO Sid", true}, {"PO Number", true}, {"sbs no", true}, {"Store No", true},
    {"Vendor Code", false}, {"Status", false}, {"Created Date", false}});
// Has no subsidiary column, yet its page filters on "sbs no" through kSbsFilters. Filter names are
// not limited to the captions a page offers.
constexpr auto kPOItemCaptions = std::to_array<TAttributeCaption>({
    {"PO Sid", true}, {"PO Number", true}, {"Item Pos", true}, {"Item SID", true},
    {"Ord Qty", true}, {"Rcvd Qty", false}, {"Cost", false}});

// Sample filter lines: name, operator, value; names and text values in double quotes.
using TLines = std::string_view;
// Raw string literals keep the inner double quotes without escapes, and those quotes are part of
// the line. The first one is the 13 characters "Sbs No",eq,1 with the name quoted and the number
// bare.
constexpr TLines kCustomerFilters[] = {R"("Sbs No",eq,1)", R"("Last Name",lk,"Test")"};
constexpr TLines kInventoryFilters[] = {R"("SbsNo",eq,1)", R"("Description1",lk,"S")"};
// The item number 395061725176 is larger than 32 bits can hold, so code that turns such a value
// into a number needs a 64-bit type. The same sample item is used in kPricesFilters, which lets
// both pages be tried on one item.
constexpr TLines kQuantitiesFilters[] = {R"("SBS_NO",eq,1)", R"("Store No",ne,250)",
                                         R"("ITEM_SID",eq,395061725176)"};
constexpr TLines kPricesFilters[] = {R"("SBS_NO",eq,1)", R"("ITEM_SID",eq,395061725176)"};
// Shared by Invoice, InvoiceItem and Tender, so it has to suit all three. The SID is negative and
// needs a signed 64-bit type; the minus sign is part of the value. "Subsidiary Number" is an
// invoice name that the item and tender tables do not list.
constexpr TLines kInvoiceFilters[] = {R"("Subsidiary Number",eq,1)",
                                      R"("Invoice SID",eq,-6720642997485629444)"};
// Used by Slip, SlipItem, SO, PO and POItem. It names no single document, so it selects by
// subsidiary alone.
constexpr TLines kSbsFilters[] = {R"("sbs no",eq,1)"};
// For SOItem and SODeposit, which narrow the request to one order; the SO page itself uses the
// wider kSbsFilters.
constexpr TLines kSOFilters[] = {R"("sbs no",eq,1)", R"("SO Sid",eq,-6546438900604792836)"};
constexpr TLines kCustomerPostFilters[] = {R"("Sbs No",eq,1)"};
// Selects the customer by "Cust Sid", a name absent from kCustomerWriteCaptions: the key picks the
// record and is not among the attributes offered for writing. The value is quoted here, hence
// passed as text.
constexpr TLines kCustomerPutFilters[] = {R"("Cust Sid",eq,"1")"};

// Samples for the older back end, which names its records by document numbers.
constexpr TLines kLegacyCustomer[] = {R"("Last Name",lk,"Test")"};
constexpr TLines kLegacyInventory[] = {R"("Description1",lk,"S")"};
// Shared by Quantities and Prices, which this back end finds by item number rather than by the
// "ITEM_SID" used in their other samples.
constexpr TLines kLegacyItemNo[] = {R"("Item No",eq,12345)"};
constexpr TLines kLegacyInvoice[] = {R"("Invoice Number",eq,"9912345")"};
// Three conditions for the Slip page, with flags written as 0 and 1. SlipItem does not share them;
// it uses the slip number in kLegacySlipItem instead.
constexpr TLines kLegacySlip[] = {R"("Originating Store Number",eq,1)", R"("Held",eq,0)",
                                  R"("Unverified",eq,1)"};
constexpr TLines kLegacySlipItem[] = {R"("Slip Number",eq,"881234")"};
// Serves SO, SOItem and SODeposit alike. The document number is quoted as text, unlike the bare
// number in kLegacyItemNo.
constexpr TLines kLegacySO[] = {R"("SO Number",eq,"7712345")"};
constexpr TLines kLegacyPO[] = {R"("PO Number",eq,"7712345")"};

// Filter labels of the Delete pages (the caption, colon included, is the filter name).
constexpr TLines kCustomerDelete[] = {"Sbs No:", "Cust SID:"};
// Labels hold a bare name with its colon: no quotes, operator or value as in the sample lines
// above. Dropping the colon for looks would change the filter name.
constexpr TLines kInventoryDelete[] = {"SbsNo:", "Item Sid:"};
constexpr TLines kQuantitiesDelete[] = {"SBS_NO:", "Store No:", "ITEM_SID:"};
constexpr TLines kPricesDelete[] = {"SBS_NO:", "ITEM_SID:"};
constexpr TLines kInvoiceDelete[] = {"Subsidiary Number:", "Invoice SID:"};
// Tender has its own list with the invoice SID alone, while InvoiceItem reuses the two labels of
// kInvoiceDelete. The lists may differ in length, as this one shows.
constexpr TLines kTenderDelete[] = {"Invoice SID:"};
constexpr TLines kSlipDelete[] = {"sbs no:", "Slip SID:"};
constexpr TLines kSODelete[] = {"sbs no:", "SO Sid:"};
constexpr TLines kPODelete[] = {"sbs no:", "PO Sid:"};

// Entries are filled by position: name, read captions, write captions, three filter sets, samples
// for the older back end, Delete labels and a flag. In the Customer entry the second and third
// filter sets are the Post and Put ones. Neighbouring arrays have the same element type, so a
// swapped pair can compile without complaint. The flag is true for the six main records (Customer,
// Inventory, Invoice, Slip, SO, PO) and false for the eight that hang on one of them, such as
// Prices or SOItem.
constexpr TResourcePageInfo kPages[] = {
    {"Customer", kCustomerReadCaptions, kCustomerWriteCaptions, kCustomerFilters,
     kCustomerPostFilters, kCustomerPutFilters, kLegacyCustomer, kCustomerDelete, true},
    {"Inventory", kInventoryReadCaptions, kInventoryReadCaptions, kInventoryFilters,
     kInventoryFilters, kInventoryFilters, kLegacyInventory, kInventoryDelete, true},
    {"Quantities", kQuantitiesReadCaptions, kQuantitiesReadCaptions, kQuantitiesFilters,
     kQuantitiesFilters, kQuantitiesFilters, kLegacyItemNo, kQuantitiesDelete, false},
    {"Prices", kPricesReadCaptions, kPricesReadCaptions, kPricesFilters, kPricesFilters,
     kPricesFilters, kLegacyItemNo, kPricesDelete, false},
    {"Invoice", kInvoiceReadCaptions, kInvoiceReadCaptions, kInvoiceFilters, kInvoiceFilters,
     kInvoiceFilters, kLegacyInvoice, kInvoiceDelete, true},
    {"InvoiceItem", kInvoiceItemCaptions, kInvoiceItemCaptions, kInvoiceFilters,
     kInvoiceFilters, kInvoiceFilters, kLegacyInvoice, kInvoiceDelete, false},
    {"Tender", kTenderReadCaptions, kTenderReadCaptions, kInvoiceFilters, kInvoiceFilters,
     kInvoiceFilters, kLegacyInvoice, kTenderDelete, false},
    {"Slip", kSlipCaptions, kSlipCaptions, kSbsFilters, kSbsFilters, kSbsFilters, kLegacySlip,
     kSlipDelete, true},
    {"SlipItem", kSlipItemCaptions, kSlipItemCaptions, kSbsFilters, kSbsFilters, kSbsFilters,
     kLegacySlipItem, kSlipDelete, false},
    {"SO", kSOCaptions, kSOCaptions, kSbsFilters, kSbsFilters, kSbsFilters, kLegacySO,
     kSODelete, true},
    {"SOItem", kSOItemCaptions, kSOItemCaptions, kSOFilters, kSOFilters, kSOFilters, kLegacySO,
     kSODelete, false},
    {"SODeposit", kSODepositCaptions, kSODepositCaptions, kSOFilters, kSOFilters, kSOFilters,
     kLegacySO, kSODelete, false},
    {"PO", kPOCaptions, kPOCaptions, kSbsFilters, kSbsFilters, kSbsFilters, kLegacyPO,
     kPODelete, true},
    {"POItem", kPOItemCaptions, kPOItemCaptions, kSbsFilters, kSbsFilters, kSbsFilters,
     kLegacyPO, kPODelete, false},
};
// Six main records plus eight dependent ones make 14. A new resource needs its entry and this
// number changed together.
static_assert(std::size(kPages) == 14);

}  // namespace

// The span covers all 14 entries in the order of kPages, Customer first and POItem last. It stays
// valid for the whole run because kPages has static storage; built as a local array inside this
// function, it would leave the caller with a dangling view.
std::span<const TResourcePageInfo> ResourcePages() { return kPages; }

}  // namespace vorandtest
