#include "server/catalogue/uVorandCustomerRESTBO.h"

#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"
#include "server/catalogue/uReadBuilder.h"

using vorand::catalogue::TJoin;

namespace {

constexpr auto kFilterNone = TCustomerFilter::None;
constexpr auto kFilterPlain = TCustomerFilter::Plain;
constexpr auto kFilterUpper = TCustomerFilter::Upper;
constexpr auto kFilterDate = TCustomerFilter::Date;
constexpr auto kToNone = TCustomerTarget::None;
constexpr auto kToCustomer = TCustomerTarget::Customer;
constexpr auto kToAddress = TCustomerTarget::Address;
constexpr auto kToUdf = TCustomerTarget::Udf;
constexpr auto kNoValue = TCustomerValueType::None;
constexpr auto kInteger = TCustomerValueType::Integer;
constexpr auto kFlag01 = TCustomerValueType::Flag01;
constexpr auto kFloat = TCustomerValueType::Float;
constexpr auto kDate = TCustomerValueType::Date;
constexpr auto kText = TCustomerValueType::Text;

constexpr TAttributeRow Customer(int row, std::string_view name, std::string_view column,
                                 std::string_view readAs, std::string_view alias,
                                 TAttributeFilter filter, TAttributeTarget target,
                                 TAttributeValueType valueType) {
  TAttributeRow result = ReadRow(row, name, column, readAs, alias, {});
  result.Filter = filter;
  result.WrittenTo = target;
  result.ValueType = valueType;
  return result;
}

// Row, name, column, read item, its alias, filter kind, written to, value type.
// Rows 76..129 are the user-defined fields; rows 130..173 are known but not
// served.
// clang-format off
constexpr std::array<TAttributeRow, kCustomerRowCount> kCustomerAttributes{{
    Customer(0, "Cust Sid", "cust_sid", "to_char(cust.cust_sid)", "cust", kFilterPlain, kToNone, kNoValue),
    Customer(1, "Sbs No", "sbs_no", "cust.sbs_no", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(2, "Cust Id", "cust_id", "cust.cust_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(3, "Cust Class", "cust_class", "cust.cust_class", "cust", kFilterPlain, kToCustomer, kText),
    Customer(4, "Store No", "store_no", "cust.store_no", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(5, "Station", "station", "cust.station", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(6, "Active", "active", "cust.active", "cust", kFilterPlain, kToCustomer, kFlag01),
    Customer(7, "First Name", "first_name", "cust.first_name", "cust", kFilterUpper, kToCustomer, kText),
    Customer(8, "Last Name", "last_name", "cust.last_name", "cust", kFilterUpper, kToCustomer, kText),
    Customer(9, "EMail", "email_addr", "cust.email_addr", "cust", kFilterUpper, kToCustomer, kText),
    Customer(10, "Country Id", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(11, "Accept Checks", "accept_checks", "cust.accept_checks", "cust", kFilterPlain, kToCustomer, kFlag01),
    Customer(12, "Charge Balance", "credit_used", "cust.credit_used", "cust", kFilterPlain, kToCustomer, kFloat),
    Customer(13, "Charge Limit", "credit_limit", "cust.credit_limit", "cust", kFilterPlain, kToCustomer, kFloat),
    Customer(14, "Company Id", "company_id", "cust.company_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(15, "Discount Perc", "max_disc_perc", "cust.max_disc_perc", "cust", kFilterPlain, kToCustomer, kFloat),
    Customer(16, "Created Date", "created_date", "cust.created_date", "cust", kFilterDate, kToCustomer, kDate),
    Customer(17, "Created By Id", "createdby_id", "cust.createdby_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(18, "Modified By Id", "modifiedby_id", "cust.modifiedby_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(19, "Modified Date", "modified_date", "cust.modified_date", "cust", kFilterDate, kToCustomer, kDate),
    Customer(20, "Notes", "notes", "cust.notes", "cust", kFilterUpper, kToCustomer, kText),
    Customer(21, "Tax Area Id 2", "tax_area2_id", "cust.tax_area2_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(22, "Region Id", "region_id", "cust.region_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(23, "Sector Id", "sector_id", "cust.sector_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(24, "Info1", "info1", "cust.info1", "cust", kFilterUpper, kToCustomer, kText),
    Customer(25, "Info2", "info2", "cust.info2", "cust", kFilterUpper, kToCustomer, kText),
    Customer(26, "Tax Area Id", "tax_area_id", "cust.tax_area_id", "cust", kFilterPlain, kToCustomer, kText),
    Customer(27, "Full_Name_Search", "full_name_search", "cust.full_name_search", "cust", kFilterUpper, kToCustomer, kText),
    Customer(28, "Begin Date (stat)", "begin_date", "cust.begin_date", "cust", kFilterDate, kToCustomer, kDate),
    Customer(29, "End Date (stat)", "end_date", "cust.end_date", "cust", kFilterDate, kToCustomer, kDate),
    Customer(30, "Mark1", "mark1", "cust.mark1", "cust", kFilterPlain, kToCustomer, kText),
    Customer(31, "Mark2", "mark2", "cust.mark2", "cust", kFilterPlain, kToCustomer, kText),
    Customer(32, "Exported to AR", "ar_flag", "cust.ar_flag", "cust", kFilterPlain, kToCustomer, kFlag01),
    Customer(33, "UDF1 Date", "udf1_date", "cust.udf1_date", "cust", kFilterDate, kToCustomer, kDate),
    Customer(34, "UDF2 Date", "udf2_date", "cust.udf2_date", "cust", kFilterDate, kToCustomer, kDate),
    Customer(35, "Allow Email", "allow_email", "cust.allow_email", "cust", kFilterPlain, kToCustomer, kFlag01),
    Customer(36, "Allow Post", "allow_post", "cust.allow_post", "cust", kFilterPlain, kToCustomer, kFlag01),
    Customer(37, "Allow Phone", "allow_phone", "cust.allow_phone", "cust", kFilterPlain, kToCustomer, kFlag01),
    Customer(38, "Household Code", "household_code", "cust.household_code", "cust", kFilterPlain, kToCustomer, kText),
    Customer(39, "Cust Type", "cust_type", "cust.cust_type", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(40, "Orig Controller", "orig_controller", "cust.orig_controller", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(41, "Controller", "controller", "cust.controller", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(42, "Check Limit", "check_limit", "cust.check_limit", "cust", kFilterPlain, kToCustomer, kFloat),
    Customer(43, "Primary Clerk", "primary_clerk", "cust.primary_clerk", "cust", kFilterPlain, kToCustomer, kText),
    Customer(44, "Security Level", "sec_lvl", "cust.sec_lvl", "cust", kFilterPlain, kToCustomer, kText),
    Customer(45, "Max Discount Perc", "disc_perc_upper_limit", "cust.disc_perc_upper_limit", "cust", kFilterPlain, kToCustomer, kText),
    Customer(46, "Priority", "shipping_priority", "cust.shipping_priority", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(47, "Status", "status", "cust.status", "cust", kFilterPlain, kToCustomer, kInteger),
    Customer(48, "Archived", "archived", "cust.archived", "cust", kFilterPlain, kToCustomer, kFlag01),
    Customer(49, "Term type", "term_type", "cust.term_type", "cust", kFilterPlain, kToCustomer, kText),
    Customer(50, "Subsidiary", "sbs_name", "sbs.sbs_name", "sbs", kFilterNone, kToNone, kNoValue),
    Customer(51, "Address1", "address1", "addr.address1", "addr", kFilterNone, kToAddress, kText),
    Customer(52, "Address2", "address2", "addr.address2", "addr", kFilterNone, kToAddress, kText),
    Customer(53, "Address3", "address3", "addr.address3", "addr", kFilterNone, kToAddress, kText),
    Customer(54, "Address4", "address4", "addr.address4", "addr", kFilterNone, kToAddress, kText),
    Customer(55, "Address5", "address5", "addr.address5", "addr", kFilterNone, kToAddress, kText),
    Customer(56, "Address6", "address6", "addr.address6", "addr", kFilterNone, kToAddress, kText),
    Customer(57, "ZIP", "zip", "addr.zip", "addr", kFilterNone, kToAddress, kText),
    Customer(58, "Phone1", "phone1", "addr.phone1", "addr", kFilterNone, kToAddress, kText),
    Customer(59, "Phone2", "phone2", "addr.phone2", "addr", kFilterNone, kToAddress, kText),
    Customer(60, "Default Addr No", "addr_no", "addr.addr_no", "addr", kFilterNone, kToAddress, kInteger),
    Customer(61, "Addr Type Id", "addr_type_id", "addr.addr_type_id", "addr", kFilterNone, kToAddress, kInteger),
    Customer(62, "Company", "company_name", "cmp.company_name", "cmp", kFilterNone, kToNone, kNoValue),
    Customer(63, "Store Code", "store_code", "sto.store_code", "sto", kFilterNone, kToNone, kNoValue),
    Customer(64, "Cust Class Id", "cust_class", "cls.cust_class", "cls", kFilterNone, kToNone, kNoValue),
    Customer(65, "Price Level", "price_lvl_name", "prc.price_lvl_name", "prc", kFilterNone, kToNone, kNoValue),
    Customer(66, "Tax Area", "tax_area_name", "tx1.tax_area_name", "tx1", kFilterNone, kToNone, kNoValue),
    Customer(67, "Tax Area 2", "tax_area_name", "tx2.tax_area_name", "tx2", kFilterNone, kToNone, kNoValue),
    Customer(68, "Region", "region_name", "rgn.region_name", "rgn", kFilterNone, kToNone, kNoValue),
    Customer(69, "Sector", "sector_name", "sct.sector_name", "sct", kFilterNone, kToNone, kNoValue),
    Customer(70, "Created By", "empl_name", "cre.empl_name", "cre", kFilterNone, kToNone, kNoValue),
    Customer(71, "Modified By", "empl_name", "mod.empl_name", "mod", kFilterNone, kToNone, kNoValue),
    Customer(72, "Primary Associate", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(73, "Cust Sec Lvl", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(74, "Country", "country_name", "cnt.country_name", "cnt", kFilterNone, kToNone, kNoValue),
    Customer(75, "Country Code", "country_code", "cnt.country_code", "cnt", kFilterNone, kToNone, kNoValue),
    Customer(76, "Aux 1 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(77, "Aux 1 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(78, "Aux 2 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(79, "Aux 2 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(80, "Aux 3 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(81, "Aux 3 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(82, "Aux 4 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(83, "Aux 4 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(84, "Aux 5 Val Ud", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(85, "Aux 5 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(86, "Aux 6 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(87, "Aux 6 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(88, "Aux 7 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(89, "Aux 7 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(90, "Aux 8 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(91, "Aux 8 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(92, "Aux 9 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(93, "Aux 9 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(94, "Aux 10 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(95, "Aux 10 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(96, "Aux 11 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(97, "Aux 11 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(98, "Aux 12 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(99, "Aux 12 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(100, "Aux 1 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(101, "Aux 2 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(102, "Aux 3 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(103, "Aux 4 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(104, "Aux 5 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(105, "Aux 6 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(106, "Aux 7 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(107, "Aux 8 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(108, "Aux 9 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(109, "Aux 10 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(110, "Aux 11 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(111, "Aux 12 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(112, "UDF 3 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(113, "UDF 3 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(114, "UDF 4 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(115, "UDF 4 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(116, "UDF 5 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(117, "UDF 5 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(118, "UDF 6 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(119, "UDF 6 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(120, "UDF 7 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(121, "UDF 7 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(122, "UDF 8 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(123, "UDF 8 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(124, "UDF 3 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(125, "UDF 4 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(126, "UDF 5 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(127, "UDF 6 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(128, "UDF 7 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(129, "UDF 8 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue),
    Customer(130, "Customer Image", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(131, "Last Sale Date", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(132, "Sales History", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(133, "First Sale Date", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(134, "Last Return Date", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(135, "Total Sale Trans", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(136, "Total Return Trans", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(137, "Total Units Sold", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(138, "Scorecard", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(139, "YTD Sales", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(140, "MTD Sales", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(141, "YTD Returns", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(142, "MTD Returns", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(143, "Total Sales $", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(144, "Total Margin $", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(145, "Last Sale Amt", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(146, "Lock Loyalty Level", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(147, "Note", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(148, "Central Credit", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(149, "Corp", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(150, "Detax", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(151, "Full Name", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(152, "Title", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(153, "Title Id", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(154, "Search Info", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(155, "Search Mark", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(156, "Search Phone", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(157, "Price Lvl Id", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(158, "QB Link", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(159, "Store Credit", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(160, "Customer's Segments", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(161, "Customer's Bin Run", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(162, "Segmented", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(163, "CustomerProfile", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(164, "Native Sbs No", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(165, "Remote Session Id", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(166, "Remote Customer", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(167, "Modified Date Time Zone", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(168, "Modified Date + Time Zone", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(169, "Local Modified Date", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(170, "ContextID", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(171, "APRMarked", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(172, "Total Returns $", "", "", "", kFilterNone, kToNone, kNoValue),
    Customer(173, "Total Return $", "", "", "", kFilterNone, kToNone, kNoValue),
}};
// clang-format on
static_assert(kCustomerAttributes.size() == 174);
static_assert(kCustomerAttributes[173].Row == 173);

// Further names the resource knows without serving them.
// clang-format off
constexpr std::array<std::string_view, kCustomerExtraNameCount> kCustomerExtraNames{{
    "Addresses",
    "Loyalty Level",
    "Loyalty Level SID",
    "Loyalty Opt in",
    "Loyalty Balance",
    "Loyalty Enroll Date",
    "Accumulated Loyalty",
    "Loyalty Opt In Manual",
    "Credit Cards",
    "Supplements",
    "SO History",
    "Format Integer",
    "Format Currency",
    "Format Date",
    "# Transactions",
    "Visits",
    "Avg Qty per Trans",
    "Avg Disc per Trans",
    "Avg Sale Trans Amt",
    "Avg Trans Margin Amt",
    "Avg Unique Items per Trans",
    "Mark",
    "Receipt_Controller",
    "Receipt_Station",
    "ReceiptID_Store_No",
    "Receipt_Store_Code",
    "ReceiptItemID_Price_Lvl",
    "ReceiptItem_Price_Lvl_Name",
    "ReceiptItem_Description1",
    "ReceiptItem_Description2",
    "ReceiptItem_Description3",
    "ReceiptItem_Description4",
    "ReceiptItem_UPC",
    "ReceiptItem_ALU",
    "ReceiptItem_DCS",
    "ReceiptItem_VendCode",
    "ReceiptItem_Attr",
    "ReceiptItem_Size",
    "ReceiptItemID_TaxCode",
    "ReceiptItem_TaxName",
    "ReceiptItem_Item#",
    "Receipt_WorkStation",
    "ReceiptItem_Lot#",
    "ReceiptItem_Comment1",
    "ReceiptItem_Comment2",
    "ReceiptItemID_Aux1_Val",
    "ReceiptItemID_Aux2_Val",
    "ReceiptItemID_Aux3_Val",
    "ReceiptItemID_Aux4_Val",
    "ReceiptItemID_Aux5_Val",
    "ReceiptItemID_Aux6_Val",
    "ReceiptItemID_Aux7_Val",
    "ReceiptItemID_Aux8_Val",
    "ReceiptItem_Aux1",
    "ReceiptItem_Aux2",
    "ReceiptItem_Aux3",
    "ReceiptItem_Aux4",
    "ReceiptItem_Aux5",
    "ReceiptItem_Aux6",
    "ReceiptItem_Aux7",
    "ReceiptItem_Aux8",
    "ReceiptItemID_POS Flag1",
    "ReceiptItemID_POS Flag2",
    "ReceiptItemID_POS Flag3",
    "ReceiptItem_POSFlag1",
    "ReceiptItem_POSFlag2",
    "ReceiptItem_POSFlag3",
    "ReceiptItemID_Misc1",
    "ReceiptItemID_Misc2",
    "ReceiptItemID_Misc3",
    "ReceiptItemID_Misc4",
    "ReceiptItem_Misc1",
    "ReceiptItem_Misc2",
    "ReceiptItem_Misc3",
    "ReceiptItem_Misc4",
    "ReceiptItemID_Clerk",
    "ReceiptItemID_Clerk2",
    "ReceiptItemID_Clerk3",
    "ReceiptItemID_Clerk4",
    "ReceiptItemID_Clerk5",
    "ReceiptItem_Associate",
    "ReceiptItem_Associate2",
    "ReceiptItem_Associate3",
    "ReceiptItem_Associate4",
    "ReceiptItem_Associate5",
    "ReceiptItemID_Tax_Area",
    "ReceiptItemID_Tax_Area2",
    "ReceiptItem_Tax_Area",
    "ReceiptItem_Tax_Area2",
    "ReceiptItem_Cost",
    "ReceiptItemID_Discount_Type",
    "ReceiptItem_Discount_Type",
    "ReceiptItem_Price",
    "ReceiptItem_PWT",
    "Terms",
    "Alternate ID1",
    "Alternate ID2",
    "Address Created Date",
    "Address Modified Date",
}};
// clang-format on
static_assert(kCustomerExtraNames.size() == 99);

// The join each read alias brings, in the form it is added to the statement;
// the country join refers to the address join, which goes first.
constexpr std::array<TJoin, 13> kCustomerJoins{{
    {"sbs", "left join subsidiary sbs on sbs.sbs_no=cust.sbs_no ", ""},
    {"addr", "left join cust_address addr on addr.cust_sid=cust.cust_sid and addr.addr_no=1 ", ""},
    {"cnt", "left join country cnt on cnt.country_id=addr.country_id ", "addr"},
    {"sto", "left join store sto on sto.store_no=cust.store_no ", ""},
    {"cmp", "left join cust_company cmp on cmp.company_id=cust.company_id ", ""},
    {"cre", "left join employee cre on cre.empl_id=cust.createdby_id ", ""},
    {"mod", "left join employee mod on mod.empl_id=cust.modifiedby_id ", ""},
    {"tx1", "left join tax_area tx1 on tx1.tax_area_id=cust.tax_area_id ", ""},
    {"tx2", "left join tax_area tx2 on tx2.tax_area_id=cust.tax_area2_id ", ""},
    {"rgn", "left join region rgn on rgn.region_id=cust.region_id ", ""},
    {"sct", "left join rgn_sector sct on sct.sector_id=cust.sector_id ", ""},
    {"cls", "left join cust_class cls on cls.cust_class=cust.cust_class ", ""},
    {"prc", "left join price_level prc on prc.price_lvl=cust.price_lvl ", ""},
}};

std::string_view JoinOf(std::string_view alias) {
  for (const auto& join : kCustomerJoins) {
    if (join.Alias == alias) return join.Text;
  }
  return {};
}

// Read items against aliases, targets against value types; filters only on
// the customer row's own columns.
bool CustomerRowOk(const TAttributeRow& row) {
  if (!row.ReadAs.empty() && row.ReadAlias != "cust" && JoinOf(row.ReadAlias).empty()) return false;
  if (row.ReadAs.empty() != row.ReadAlias.empty()) return false;
  if ((row.WrittenTo == TCustomerTarget::Customer || row.WrittenTo == TCustomerTarget::Address) &&
      row.ValueType == TCustomerValueType::None) {
    return false;
  }
  return row.Filter == TCustomerFilter::None ||
         (row.Row < kCustomerFilterRows && row.ReadAlias == "cust");
}

// Appends one read condition (after the "and " of the conditions before it)
// for a filter on a row below kCustomerFilterRows.
void AppendCondition(std::string& where, const TAttributeRow& row,
                     const TFilterDescription& filter) {
  using namespace vorand::catalogue;
  const bool upper = row.Filter == TCustomerFilter::Upper;
  if (upper) {
    where += "( upper( cust.";
    where += row.Column;
    where += " )";
  } else {
    where += "( cust.";
    where += row.Column;
  }
  where += OperatorText(filter.Op);
  if (IsListOp(filter.Op) && row.Filter == TCustomerFilter::Date) {
    AppendDateListValue(where, filter.Value, filter.AttributeName);
  } else if (IsListOp(filter.Op)) {
    AppendFilterListValue(where, filter.Value, filter.Op, upper);
  } else {
    AppendSingleValuePart(where, filter.Op, filter.Value, row.Filter == TCustomerFilter::Date,
                          upper, filter.AttributeName);
  }
  where += " ) ";
}

}  // namespace

const vorand::catalogue::TCatalogueTable kCustomerTable{{
    .Name = "Customer",
    .Names = {"Cust Sid", "Customers", "Customer"},
    .Rows = kCustomerAttributes,
    .ExtraNames = kCustomerExtraNames,
    .From = "customer cust ",
    .OwnAlias = "cust",
    .Joins = kCustomerJoins,
    .RowOk = &CustomerRowOk,
    .FilterRows = kCustomerFilterRows,
    .TracedReadArea = "TCustomerRESTBO.ConstructReadSQL",
}};

// ---- TCustomerRESTBO: identity and read ------------------------------------------

TCustomerRESTBO::TCustomerRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
    : TCatalogueRESTBO(boType, environment, kCustomerTable) {}

bool TCustomerRESTBO::MethodSupported(std::string_view verb) const {
  return verb == "GET" || verb == "POST" || verb == "PUT";
}

std::string TCustomerRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  TReadBuilder builder(Table().ReadTable(), outputNames);
  builder.SelectRows(FAttributes);
  for (const auto& filter : FFilters) {
    const int r = Table().NameIndex().Find(filter.AttributeName);
    if (!Table().FiltersRow(r)) continue;  // only the customer row's own columns filter
    const auto& row = kCustomerAttributes[r];
    if (row.Filter == TCustomerFilter::None || OperatorText(filter.Op).empty()) continue;
    AppendCondition(builder.NextCondition(), row, filter);
  }
  std::string sql = builder.Statement();

  bool firstKey = true;
  for (const auto& sort : FSorts) {
    const TAttributeRow* row = builder.Find(sort.AttributeName);
    if (row == nullptr || row->ReadAs.empty()) continue;
    sql += firstKey ? " order by " : ", ";
    firstKey = false;
    sql += ' ';
    sql += row->ReadAlias;
    sql += '.';
    sql += row->Column;
    sql += sort.Ascending ? " asc" : " desc";
  }
  return sql;
}
