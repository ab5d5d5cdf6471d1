#include "server/catalogue/uVorandCustomerRESTBO.h"

#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"

using vorand::catalogue::TJoinList;
using vorand::catalogue::TNameIndex;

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

// Row, name, column, read item, its alias, filter kind, written to, value type.
// Rows 76..129 are the user-defined fields; rows 130..173 are known but not
// served.
// clang-format off
constexpr std::array<TCustomerAttribute, kCustomerRowCount> kCustomerAttributes{{
    {0, "Cust Sid", "cust_sid", "to_char(cust.cust_sid)", "cust", kFilterPlain, kToNone, kNoValue},
    {1, "Sbs No", "sbs_no", "cust.sbs_no", "cust", kFilterPlain, kToCustomer, kInteger},
    {2, "Cust Id", "cust_id", "cust.cust_id", "cust", kFilterPlain, kToCustomer, kText},
    {3, "Cust Class", "cust_class", "cust.cust_class", "cust", kFilterPlain, kToCustomer, kText},
    {4, "Store No", "store_no", "cust.store_no", "cust", kFilterPlain, kToCustomer, kInteger},
    {5, "Station", "station", "cust.station", "cust", kFilterPlain, kToCustomer, kInteger},
    {6, "Active", "active", "cust.active", "cust", kFilterPlain, kToCustomer, kFlag01},
    {7, "First Name", "first_name", "cust.first_name", "cust", kFilterUpper, kToCustomer, kText},
    {8, "Last Name", "last_name", "cust.last_name", "cust", kFilterUpper, kToCustomer, kText},
    {9, "EMail", "email_addr", "cust.email_addr", "cust", kFilterUpper, kToCustomer, kText},
    {10, "Country Id", "", "", "", kFilterNone, kToNone, kNoValue},
    {11, "Accept Checks", "accept_checks", "cust.accept_checks", "cust", kFilterPlain, kToCustomer, kFlag01},
    {12, "Charge Balance", "credit_used", "cust.credit_used", "cust", kFilterPlain, kToCustomer, kFloat},
    {13, "Charge Limit", "credit_limit", "cust.credit_limit", "cust", kFilterPlain, kToCustomer, kFloat},
    {14, "Company Id", "company_id", "cust.company_id", "cust", kFilterPlain, kToCustomer, kText},
    {15, "Discount Perc", "max_disc_perc", "cust.max_disc_perc", "cust", kFilterPlain, kToCustomer, kFloat},
    {16, "Created Date", "created_date", "cust.created_date", "cust", kFilterDate, kToCustomer, kDate},
    {17, "Created By Id", "createdby_id", "cust.createdby_id", "cust", kFilterPlain, kToCustomer, kText},
    {18, "Modified By Id", "modifiedby_id", "cust.modifiedby_id", "cust", kFilterPlain, kToCustomer, kText},
    {19, "Modified Date", "modified_date", "cust.modified_date", "cust", kFilterDate, kToCustomer, kDate},
    {20, "Notes", "notes", "cust.notes", "cust", kFilterUpper, kToCustomer, kText},
    {21, "Tax Area Id 2", "tax_area2_id", "cust.tax_area2_id", "cust", kFilterPlain, kToCustomer, kText},
    {22, "Region Id", "region_id", "cust.region_id", "cust", kFilterPlain, kToCustomer, kText},
    {23, "Sector Id", "sector_id", "cust.sector_id", "cust", kFilterPlain, kToCustomer, kText},
    {24, "Info1", "info1", "cust.info1", "cust", kFilterUpper, kToCustomer, kText},
    {25, "Info2", "info2", "cust.info2", "cust", kFilterUpper, kToCustomer, kText},
    {26, "Tax Area Id", "tax_area_id", "cust.tax_area_id", "cust", kFilterPlain, kToCustomer, kText},
    {27, "Full_Name_Search", "full_name_search", "cust.full_name_search", "cust", kFilterUpper, kToCustomer, kText},
    {28, "Begin Date (stat)", "begin_date", "cust.begin_date", "cust", kFilterDate, kToCustomer, kText},
    {29, "End Date (stat)", "end_date", "cust.end_date", "cust", kFilterDate, kToCustomer, kText},
    {30, "Mark1", "mark1", "cust.mark1", "cust", kFilterPlain, kToCustomer, kText},
    {31, "Mark2", "mark2", "cust.mark2", "cust", kFilterPlain, kToCustomer, kText},
    {32, "Exported to AR", "ar_flag", "cust.ar_flag", "cust", kFilterPlain, kToCustomer, kFlag01},
    {33, "UDF1 Date", "udf1_date", "cust.udf1_date", "cust", kFilterDate, kToCustomer, kDate},
    {34, "UDF2 Date", "udf2_date", "cust.udf2_date", "cust", kFilterDate, kToCustomer, kDate},
    {35, "Allow Email", "allow_email", "cust.allow_email", "cust", kFilterPlain, kToCustomer, kFlag01},
    {36, "Allow Post", "allow_post", "cust.allow_post", "cust", kFilterPlain, kToCustomer, kFlag01},
    {37, "Allow Phone", "allow_phone", "cust.allow_phone", "cust", kFilterPlain, kToCustomer, kFlag01},
    {38, "Household Code", "household_code", "cust.household_code", "cust", kFilterPlain, kToCustomer, kText},
    {39, "Cust Type", "cust_type", "cust.cust_type", "cust", kFilterPlain, kToCustomer, kInteger},
    {40, "Orig Controller", "orig_controller", "cust.orig_controller", "cust", kFilterPlain, kToCustomer, kInteger},
    {41, "Controller", "controller", "cust.controller", "cust", kFilterPlain, kToCustomer, kInteger},
    {42, "Check Limit", "check_limit", "cust.check_limit", "cust", kFilterPlain, kToCustomer, kFloat},
    {43, "Primary Clerk", "primary_clerk", "cust.primary_clerk", "cust", kFilterPlain, kToCustomer, kText},
    {44, "Security Level", "sec_lvl", "cust.sec_lvl", "cust", kFilterPlain, kToCustomer, kText},
    {45, "Max Discount Perc", "disc_perc_upper_limit", "cust.disc_perc_upper_limit", "cust", kFilterPlain, kToCustomer, kText},
    {46, "Priority", "shipping_priority", "cust.shipping_priority", "cust", kFilterPlain, kToCustomer, kInteger},
    {47, "Status", "status", "cust.status", "cust", kFilterPlain, kToCustomer, kInteger},
    {48, "Archived", "archived", "cust.archived", "cust", kFilterPlain, kToCustomer, kFlag01},
    {49, "Term type", "term_type", "cust.term_type", "cust", kFilterPlain, kToCustomer, kText},
    {50, "Subsidiary", "sbs_name", "sbs.sbs_name", "sbs", kFilterNone, kToNone, kNoValue},
    {51, "Address1", "address1", "addr.address1", "addr", kFilterNone, kToAddress, kText},
    {52, "Address2", "address2", "addr.address2", "addr", kFilterNone, kToAddress, kText},
    {53, "Address3", "address3", "addr.address3", "addr", kFilterNone, kToAddress, kText},
    {54, "Address4", "address4", "addr.address4", "addr", kFilterNone, kToAddress, kText},
    {55, "Address5", "address5", "addr.address5", "addr", kFilterNone, kToAddress, kText},
    {56, "Address6", "address6", "addr.address6", "addr", kFilterNone, kToAddress, kText},
    {57, "ZIP", "zip", "addr.zip", "addr", kFilterNone, kToAddress, kText},
    {58, "Phone1", "phone1", "addr.phone1", "addr", kFilterNone, kToAddress, kText},
    {59, "Phone2", "phone2", "addr.phone2", "addr", kFilterNone, kToAddress, kText},
    {60, "Default Addr No", "addr_no", "addr.addr_no", "addr", kFilterNone, kToAddress, kInteger},
    {61, "Addr Type Id", "addr_type_id", "addr.addr_type_id", "addr", kFilterNone, kToAddress, kInteger},
    {62, "Company", "company_name", "cmp.company_name", "cmp", kFilterNone, kToNone, kNoValue},
    {63, "Store Code", "store_code", "sto.store_code", "sto", kFilterNone, kToNone, kNoValue},
    {64, "Cust Class Id", "cust_class", "cls.cust_class", "cls", kFilterNone, kToNone, kNoValue},
    {65, "Price Level", "price_lvl_name", "prc.price_lvl_name", "prc", kFilterNone, kToNone, kNoValue},
    {66, "Tax Area", "tax_area_name", "tx1.tax_area_name", "tx1", kFilterNone, kToNone, kNoValue},
    {67, "Tax Area 2", "tax_area_name", "tx2.tax_area_name", "tx2", kFilterNone, kToNone, kNoValue},
    {68, "Region", "region_name", "rgn.region_name", "rgn", kFilterNone, kToNone, kNoValue},
    {69, "Sector", "sector_name", "sct.sector_name", "sct", kFilterNone, kToNone, kNoValue},
    {70, "Created By", "empl_name", "cre.empl_name", "cre", kFilterNone, kToNone, kNoValue},
    {71, "Modified By", "empl_name", "mod.empl_name", "mod", kFilterNone, kToNone, kNoValue},
    {72, "Primary Associate", "", "", "", kFilterNone, kToNone, kNoValue},
    {73, "Cust Sec Lvl", "", "", "", kFilterNone, kToNone, kNoValue},
    {74, "Country", "country_name", "cnt.country_name", "cnt", kFilterNone, kToNone, kNoValue},
    {75, "Country Code", "country_code", "cnt.country_code", "cnt", kFilterNone, kToNone, kNoValue},
    {76, "Aux 1 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {77, "Aux 1 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {78, "Aux 2 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {79, "Aux 2 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {80, "Aux 3 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {81, "Aux 3 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {82, "Aux 4 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {83, "Aux 4 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {84, "Aux 5 Val Ud", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {85, "Aux 5 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {86, "Aux 6 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {87, "Aux 6 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {88, "Aux 7 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {89, "Aux 7 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {90, "Aux 8 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {91, "Aux 8 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {92, "Aux 9 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {93, "Aux 9 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {94, "Aux 10 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {95, "Aux 10 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {96, "Aux 11 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {97, "Aux 11 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {98, "Aux 12 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {99, "Aux 12 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {100, "Aux 1 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {101, "Aux 2 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {102, "Aux 3 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {103, "Aux 4 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {104, "Aux 5 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {105, "Aux 6 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {106, "Aux 7 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {107, "Aux 8 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {108, "Aux 9 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {109, "Aux 10 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {110, "Aux 11 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {111, "Aux 12 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {112, "UDF 3 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {113, "UDF 3 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {114, "UDF 4 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {115, "UDF 4 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {116, "UDF 5 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {117, "UDF 5 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {118, "UDF 6 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {119, "UDF 6 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {120, "UDF 7 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {121, "UDF 7 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {122, "UDF 8 Val Id", "udf_val_id", "", "", kFilterNone, kToUdf, kNoValue},
    {123, "UDF 8 Value", "udf_value", "", "", kFilterNone, kToUdf, kNoValue},
    {124, "UDF 3 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {125, "UDF 4 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {126, "UDF 5 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {127, "UDF 6 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {128, "UDF 7 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {129, "UDF 8 Id", "udf_id", "", "", kFilterNone, kToUdf, kNoValue},
    {130, "Customer Image", "", "", "", kFilterNone, kToNone, kNoValue},
    {131, "Last Sale Date", "", "", "", kFilterNone, kToNone, kNoValue},
    {132, "Sales History", "", "", "", kFilterNone, kToNone, kNoValue},
    {133, "First Sale Date", "", "", "", kFilterNone, kToNone, kNoValue},
    {134, "Last Return Date", "", "", "", kFilterNone, kToNone, kNoValue},
    {135, "Total Sale Trans", "", "", "", kFilterNone, kToNone, kNoValue},
    {136, "Total Return Trans", "", "", "", kFilterNone, kToNone, kNoValue},
    {137, "Total Units Sold", "", "", "", kFilterNone, kToNone, kNoValue},
    {138, "Scorecard", "", "", "", kFilterNone, kToNone, kNoValue},
    {139, "YTD Sales", "", "", "", kFilterNone, kToNone, kNoValue},
    {140, "MTD Sales", "", "", "", kFilterNone, kToNone, kNoValue},
    {141, "YTD Returns", "", "", "", kFilterNone, kToNone, kNoValue},
    {142, "MTD Returns", "", "", "", kFilterNone, kToNone, kNoValue},
    {143, "Total Sales $", "", "", "", kFilterNone, kToNone, kNoValue},
    {144, "Total Margin $", "", "", "", kFilterNone, kToNone, kNoValue},
    {145, "Last Sale Amt", "", "", "", kFilterNone, kToNone, kNoValue},
    {146, "Lock Loyalty Level", "", "", "", kFilterNone, kToNone, kNoValue},
    {147, "Note", "", "", "", kFilterNone, kToNone, kNoValue},
    {148, "Central Credit", "", "", "", kFilterNone, kToNone, kNoValue},
    {149, "Corp", "", "", "", kFilterNone, kToNone, kNoValue},
    {150, "Detax", "", "", "", kFilterNone, kToNone, kNoValue},
    {151, "Full Name", "", "", "", kFilterNone, kToNone, kNoValue},
    {152, "Title", "", "", "", kFilterNone, kToNone, kNoValue},
    {153, "Title Id", "", "", "", kFilterNone, kToNone, kNoValue},
    {154, "Search Info", "", "", "", kFilterNone, kToNone, kNoValue},
    {155, "Search Mark", "", "", "", kFilterNone, kToNone, kNoValue},
    {156, "Search Phone", "", "", "", kFilterNone, kToNone, kNoValue},
    {157, "Price Lvl Id", "", "", "", kFilterNone, kToNone, kNoValue},
    {158, "QB Link", "", "", "", kFilterNone, kToNone, kNoValue},
    {159, "Store Credit", "", "", "", kFilterNone, kToNone, kNoValue},
    {160, "Customer's Segments", "", "", "", kFilterNone, kToNone, kNoValue},
    {161, "Customer's Bin Run", "", "", "", kFilterNone, kToNone, kNoValue},
    {162, "Segmented", "", "", "", kFilterNone, kToNone, kNoValue},
    {163, "CustomerProfile", "", "", "", kFilterNone, kToNone, kNoValue},
    {164, "Native Sbs No", "", "", "", kFilterNone, kToNone, kNoValue},
    {165, "Remote Session Id", "", "", "", kFilterNone, kToNone, kNoValue},
    {166, "Remote Customer", "", "", "", kFilterNone, kToNone, kNoValue},
    {167, "Modified Date Time Zone", "", "", "", kFilterNone, kToNone, kNoValue},
    {168, "Modified Date + Time Zone", "", "", "", kFilterNone, kToNone, kNoValue},
    {169, "Local Modified Date", "", "", "", kFilterNone, kToNone, kNoValue},
    {170, "ContextID", "", "", "", kFilterNone, kToNone, kNoValue},
    {171, "APRMarked", "", "", "", kFilterNone, kToNone, kNoValue},
    {172, "Total Returns $", "", "", "", kFilterNone, kToNone, kNoValue},
    {173, "Total Return $", "", "", "", kFilterNone, kToNone, kNoValue},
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

// The join each read alias brings, in the form it is added to the statement.
struct TCustomerJoin {
  std::string_view Alias;
  std::string_view Text;
};
constexpr std::array<TCustomerJoin, 13> kCustomerJoins{{
    {"sbs", "left join subsidiary sbs on sbs.sbs_no=cust.sbs_no "},
    {"addr", "left join cust_address addr on addr.cust_sid=cust.cust_sid and addr.addr_no=1 "},
    {"cnt", "left join country cnt on cnt.country_id=addr.country_id "},
    {"sto", "left join store sto on sto.store_no=cust.store_no "},
    {"cmp", "left join cust_company cmp on cmp.company_id=cust.company_id "},
    {"cre", "left join employee cre on cre.empl_id=cust.createdby_id "},
    {"mod", "left join employee mod on mod.empl_id=cust.modifiedby_id "},
    {"tx1", "left join tax_area tx1 on tx1.tax_area_id=cust.tax_area_id "},
    {"tx2", "left join tax_area tx2 on tx2.tax_area_id=cust.tax_area2_id "},
    {"rgn", "left join region rgn on rgn.region_id=cust.region_id "},
    {"sct", "left join rgn_sector sct on sct.sector_id=cust.sector_id "},
    {"cls", "left join cust_class cls on cls.cust_class=cust.cust_class "},
    {"prc", "left join price_level prc on prc.price_lvl=cust.price_lvl "},
}};

constexpr std::string_view kJoinAddr = kCustomerJoins[1].Text;

std::string_view JoinOf(std::string_view alias) {
  for (const auto& join : kCustomerJoins) {
    if (join.Alias == alias) return join.Text;
  }
  return {};
}

// Adds the join an alias needs ("cust" needs none); the country join refers
// to the address join, which goes first.
void AddJoinFor(TJoinList& joins, std::string_view alias) {
  if (alias == "cust" || alias.empty()) return;
  if (alias == "cnt") joins.Add(kJoinAddr);
  joins.Add(JoinOf(alias));
}

std::vector<std::string_view> RowNames() {
  std::vector<std::string_view> names;
  names.reserve(kCustomerAttributes.size());
  for (const auto& row : kCustomerAttributes) names.push_back(row.Name);
  return names;
}

// Appends one read condition for a filter on a row below kCustomerFilterRows.
void AppendCondition(std::string& where, const TCustomerAttribute& row,
                     const TFilterDescription& filter) {
  using namespace vorand::catalogue;
  const bool upper = row.Filter == TCustomerFilter::Upper;
  if (!where.empty()) where += "and ";
  if (upper) {
    where += "( upper( cust.";
    where += row.Column;
    where += " )";
  } else {
    where += "( cust.";
    where += row.Column;
  }
  where += OperatorText(filter.Op);
  if (IsListOp(filter.Op)) {
    AppendFilterListValue(where, filter.Value, filter.Op, upper);
  } else {
    AppendSingleValuePart(where, filter.Op, filter.Value, row.Filter == TCustomerFilter::Date,
                          upper);
  }
  where += " ) ";
}

}  // namespace

std::span<const TCustomerAttribute> CustomerAttributes() { return kCustomerAttributes; }

std::span<const std::string_view> CustomerExtraNames() { return kCustomerExtraNames; }

const TNameIndex& CustomerNameIndex() {
  // Built once; C++ guarantees one initialisation even with concurrent callers.
  static const TNameIndex index(RowNames(), kCustomerExtraNames);
  return index;
}

void CheckCustomerTable() {
  for (std::size_t i = 0; i < kCustomerAttributes.size(); ++i) {
    const auto& row = kCustomerAttributes[i];
    auto fail = [&](std::string_view what) {
      throw EKwException("Customer attribute table, row " + std::to_string(i) + ": " +
                         std::string(what));
    };
    if (row.Row != static_cast<int>(i)) fail("row number out of order");
    if (row.Name.empty()) fail("no name");
    if (!row.ReadAs.empty() && row.Alias != "cust" && JoinOf(row.Alias).empty())
      fail("alias without a join");
    if (row.ReadAs.empty() != row.Alias.empty()) fail("read item and alias disagree");
    if ((row.WrittenTo == TCustomerTarget::Customer || row.WrittenTo == TCustomerTarget::Address) &&
        row.ValueType == TCustomerValueType::None) {
      fail("written without a value type");
    }
    if (row.Filter != TCustomerFilter::None && (i >= kCustomerFilterRows || row.Alias != "cust")) {
      fail("filter outside the customer row");
    }
  }
  if (CustomerNameIndex().NameCount() != kCustomerRowCount + kCustomerExtraNameCount) {
    throw EKwException("Customer name list has the wrong size");
  }
}

// ---- TCustomerRESTBO: identity and read ------------------------------------------

TCustomerRESTBO::TCustomerRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
    : TOracleRESTBO(boType, environment) {}

std::string TCustomerRESTBO::KeyAttributeName() const { return "Cust Sid"; }

bool TCustomerRESTBO::MethodSupported(std::string_view verb) const {
  return verb == "GET" || verb == "POST" || verb == "PUT";
}

std::string TCustomerRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  constexpr std::string_view kArea = "TCustomerRESTBO.ConstructReadSQL";
  Logger().logenter(5, kArea);
  std::string sql;
  try {
    sql = BuildReadSQL(outputNames);
  } catch (const std::exception& e) {
    // A failed build leaves the statement empty; the database refuses it.
    Logger().exc(e, kArea);
    sql.clear();
  }
  Logger().logexit(5, kArea);
  return sql;
}

std::string TCustomerRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  const TNameIndex& index = CustomerNameIndex();
  outputNames.clear();
  TJoinList joins;
  std::string select;
  for (const auto& name : FAttributes) {
    const int r = index.Find(name);
    if (r < 0 || kCustomerAttributes[r].ReadAs.empty()) continue;  // unknown or not served
    const auto& row = kCustomerAttributes[r];
    if (!select.empty()) select += ", ";
    select += row.ReadAs;
    outputNames.push_back(name);  // as the client spelled it
    AddJoinFor(joins, row.Alias);
  }

  std::string sql = "select " + select + " from customer cust ";
  joins.AppendTo(sql);

  std::string where;
  for (const auto& filter : FFilters) {
    const int r = index.Find(filter.AttributeName);
    if (r < 0 || r >= kCustomerFilterRows) continue;  // only the customer row's own columns filter
    const auto& row = kCustomerAttributes[r];
    if (row.Filter == TCustomerFilter::None || vorand::catalogue::OperatorText(filter.Op).empty())
      continue;
    AppendCondition(where, row, filter);
  }
  if (!where.empty()) sql += "where " + where;

  bool firstKey = true;
  for (const auto& sort : FSorts) {
    const int r = index.Find(sort.AttributeName);
    if (r < 0 || kCustomerAttributes[r].ReadAs.empty()) continue;
    const auto& row = kCustomerAttributes[r];
    sql += firstKey ? " order by " : ", ";
    firstKey = false;
    sql += ' ';
    sql += row.Alias;
    sql += '.';
    sql += row.Column;
    sql += sort.Ascending ? " asc" : " desc";
  }
  return sql;
}
