/*
 * Turns the attributes and filters asked of the inventory resource into one SELECT on Inventory
 * invn. A constant table says for each attribute name what to select, which table alias it needs
 * and which column a filter compares, and a second small table holds the join text of each alias.
 * BuildReadSQL looks names up in a shared index, whose result is used directly as a subscript into
 * the attribute table, so the order of the rows matters. ConstructReadSQL wraps it and turns a
 * failure into an empty statement. CheckInventoryTable tests both tables against each other and
 * builds the index on the way; afterwards tables and index are only read.
 */
#include "server/catalogue/uVorandInventoryRESTBO.h"

#include <array>

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"

using vorand::catalogue::TJoinList;
using vorand::catalogue::TNameIndex;

namespace {

// Row, name, column, read item, its alias, filter alias, date filter. The
// rows without a column are known names that are not served.
// clang-format off
constexpr std::array<TInventoryAttribute, kInventoryRowCount> kInventoryAttributes{{
    {0, "Item Sid", "item_sid", "to_char(isbs.item_sid)", "isbs", "invn", false},
    {1, "SbsNo", "sbs_no", "isbs.sbs_no", "isbs", "isbs", false},
    {2, "UPC", "upc", "invn.upc", "invn", "invn", false},
    {3, "ALU", "alu", "isbs.alu", "isbs", "isbs", false},
    {4, "DCS Code", "dcs_code", "isbs.dcs_code", "isbs", "isbs", false},
    {5, "Vendor Code", "vend_code", "isbs.vend_code", "isbs", "isbs", false},
    {6, "Vendor Lead Time", "vend_lead_time", "isbs.vend_lead_time", "isbs", "isbs", false},
    {7, "Description1", "description1", "isbs.description1", "isbs", "isbs", false},
    {8, "Description2", "description2", "isbs.description2", "isbs", "isbs", false},
    {9, "Description3", "description3", "isbs.description3", "isbs", "isbs", false},
    {10, "Description4", "description4", "isbs.description4", "isbs", "isbs", false},
    {11, "Attr", "attr", "isbs.attr", "isbs", "isbs", false},
    {12, "Size", "siz", "isbs.siz", "isbs", "isbs", false},
    {13, "RegionalItem", "regional", "isbs.regional", "isbs", "isbs", false},
    {14, "Scale", "scale_name", "scal.scale_name", "scal", "scal", false},
    {15, "Serial Type", "", "", "", "", false},
    {16, "Lot Type", "", "", "", "", false},
    {17, "UDF Date", "udf1_date", "isbs.udf1_date", "isbs", "isbs", false},
    {18, "UDF Name", "udf2_value", "isbs.udf2_value", "isbs", "isbs", false},
    {19, "AUX 1 Value", "aux1_value", "", "", "", false},
    {20, "AUX 2 Value", "aux2_value", "", "", "", false},
    {21, "Cost", "cost", "isbs.cost", "isbs", "isbs", false},
    {22, "Prod Cost", "prod_cost", "isbs.prod_cost", "isbs", "isbs", false},
    {23, "Foreign Order Cost", "fc_cost", "isbs.fc_cost", "isbs", "isbs", false},
    {24, "Vendor List Cost", "vend_list_cost", "isbs.vend_list_cost", "isbs", "isbs", false},
    {25, "Trade Discount Percent", "trade_disc_perc", "isbs.trade_disc_perc", "isbs", "isbs", false},
    {26, "Marging Perc", "", "", "", "", false},
    {27, "MarkUp Perc", "", "", "", "", false},
    {28, "Ext Price", "", "", "", "", false},
    {29, "Frmr Price", "", "", "", "", false},
    {30, "Max Disc Percent 1", "max_disc_perc1", "isbs.max_disc_perc1", "isbs", "isbs", false},
    {31, "Max Disc Percent 2", "max_disc_perc2", "isbs.max_disc_perc2", "isbs", "isbs", false},
    {32, "Active", "active", "isbs.active", "isbs", "isbs", false},
    {33, "Tax Code", "tax_code", "isbs.tax_code", "isbs", "isbs", false},
    {34, "Unorderable Flag", "unorderable", "isbs.unorderable", "isbs", "isbs", false},
    {35, "Orderable Date", "", "", "", "", false},
    {36, "Discontinued Date", "discont_date", "isbs.discont_date", "isbs", "isbs", true},
    {37, "Store No Filter", "", "", "", "", false},
    {38, "Str OH Qty", "qty", "", "", "", false},
    {39, "Cmp OH Qty", "qty", "iqty.qty", "iqty", "iqty", false},
    {40, "QtyPerCase", "qty_per_case", "isbs.qty_per_case", "isbs", "isbs", false},
    {41, "Str Max Qty", "max_qty", "iqty.max_qty", "iqty", "iqty", false},
    {42, "Str Min Qty", "min_qty", "iqty.min_qty", "iqty", "iqty", false},
    {43, "Cmp Max Qty", "max_qty", "iqty.max_qty", "iqty", "iqty", false},
    {44, "Cmp Min Qty", "min_qty", "iqty.min_qty", "iqty", "iqty", false},
    {45, "stored_first_price", "fst_price", "isbs.fst_price", "isbs", "isbs", false},
    {46, "Item Image1", "image", "", "", "", false},
    {47, "Item Image2", "image2", "", "", "", false},
    {48, "Item Image3", "image3", "", "", "", false},
    {49, "Item Image4", "image4", "", "", "", false},
    {50, "Item Image5", "image5", "", "", "", false},
    {51, "Item Image6", "image6", "", "", "", false},
    {52, "Item Image7", "image7", "", "", "", false},
    {53, "Item Image8", "image8", "", "", "", false},
    {54, "Item Image9", "image9", "", "", "", false},
    {55, "Item Image10", "image10", "", "", "", false},
    {56, "Style Sid", "style_sid", "to_char(isbs.style_sid)", "isbs", "isbs", false},
    {57, "Dept", "d_name", "dcs.d_name", "dcs", "dcs", false},
    {58, "Class", "c_name", "dcs.c_name", "dcs", "dcs", false},
    {59, "SubClass", "s_name", "dcs.s_name", "dcs", "dcs", false},
    {60, "Scale No", "scale_no", "isbs.scale_no", "isbs", "", false},
    {61, "SPIF", "spif", "isbs.spif", "isbs", "", false},
    {62, "Currency ID", "currency_id", "isbs.currency_id", "isbs", "isbs", false},
    {63, "First Received Date", "fst_rcvd_date", "isbs.fst_rcvd_date", "isbs", "isbs", true},
    {64, "Last Received Date", "lst_rcvd_date", "isbs.lst_rcvd_date", "isbs", "isbs", true},
    {65, "Last Sold Date", "lst_sold_date", "isbs.lst_sold_date", "isbs", "isbs", true},
    {66, "Last MkDn", "marked_date", "isbs.marked_date", "isbs", "isbs", true},
    {67, "Created Date", "created_date", "isbs.created_date", "isbs", "isbs", true},
    {68, "Modified Date", "modified_date", "isbs.modified_date", "isbs", "isbs", true},
    {69, "Commission Code Id", "comm_code", "isbs.comm_code", "isbs", "isbs", false},
    {70, "Promotion No", "sched_no", "isbs.sched_no", "isbs", "isbs", false},
    {71, "Last Received Cost", "lst_rcvd_cost", "isbs.lst_rcvd_cost", "isbs", "isbs", false},
    {72, "Kit Type", "kit_type", "isbs.kit_type", "isbs", "isbs", false},
    {73, "Min Order Qty", "min_ord_qty", "isbs.min_ord_qty", "isbs", "isbs", false},
    {74, "Print Tag Flag", "print_tag", "isbs.print_tag", "isbs", "isbs", false},
    {75, "Corporate", "cms", "isbs.cms", "isbs", "isbs", false},
    {76, "Item No", "item_no", "isbs.item_no", "isbs", "isbs", false},
    {77, "Commited Flag", "", "", "", "", false},
    {78, "Non-Inventory Flag", "", "", "", "", false},
    {79, "EXT_FLAG", "ext_flag", "isbs.ext_flag", "isbs", "isbs", false},
    {80, "Case Qty", "qty_per_case", "isbs.qty_per_case", "isbs", "isbs", false},
    {81, "Qty Decimals", "use_qty_decimals", "invn.use_qty_decimals", "invn", "", false},
    {82, "FLAG", "flag", "isbs.flag", "isbs", "isbs", false},
    {83, "EC Flag", "eci_flag", "isbs.eci_flag", "isbs", "isbs", false},
    {84, "Tag ID", "tag_id", "isbs.tag_id", "isbs", "isbs", false},
    {85, "Style Code", "style_code", "styl.style_code", "styl", "styl", false},
    {86, "Style Image", "image", "", "", "", false},
    {87, "Tag Design", "tag_id", "isbs.tag_id", "isbs", "isbs", false},
    {88, "Vend Company", "vend_name", "vnd.vend_name", "vnd", "vnd", false},
    {89, "Title", "", "", "", "", false},
    {90, "Scale Attr Ord", "ord", "satt.ord", "satt", "satt", false},
    {91, "Scale Size Ord", "ord", "ssiz.ord", "ssiz", "ssiz", false},
    {92, "Dcs Name", "d_long_name", "dcs.d_long_name", "dcs", "dcs", false},
    {93, "Tax Name", "tax_name", "tcod.tax_name", "tcod", "tcod", false},
    {94, "Currency", "currency_name", "curr.currency_name", "curr", "curr", false},
    {95, "Subsidiary", "sbs_name", "sbs.sbs_name", "sbs", "sbs", false},
    {96, "StyleDef", "style_def", "sbs.style_def", "sbs", "sbs", false},
    {97, "Sid Source", "item_sid_src", "sbs.item_sid_src", "sbs", "sbs", false},
    {98, "MasterSbs", "master", "sbs.master", "sbs", "sbs", false},
    {99, "Used Price Level", "", "", "", "", false},
    {100, "Used Season", "", "", "", "", false},
    {101, "Used StoreNo", "", "", "", "", false},
    {102, "Cmp Transfer In Qty", "transfer_in_qty", "iqty.transfer_in_qty", "iqty", "iqty", false},
    {103, "Cmp Transfer Out Qty", "transfer_out_qty", "iqty.transfer_out_qty", "iqty", "iqty", false},
    {104, "UDF3 ID", "", "", "", "", false},
    {105, "UDF3 Val ID", "udf3_value_id", "udf.udf3_value_id", "udf", "udf", false},
    {106, "UDF 3 Value", "udf3_value", "udf.udf3_value", "udf", "udf", false},
    {107, "UDF4 ID", "", "", "", "", false},
    {108, "UDF4 Val ID", "udf4_value_id", "udf.udf4_value_id", "udf", "udf", false},
    {109, "UDF 4 Value", "udf4_value", "udf.udf4_value", "udf", "udf", false},
    {110, "UDF 5 ID", "", "", "", "", false},
    {111, "UDF 5 Val ID", "udf5_value_id", "udf.udf5_value_id", "udf", "udf", false},
    {112, "UDF 5 Value", "udf5_value", "udf.udf5_value", "udf", "udf", false},
    {113, "UDF 6 ID", "", "", "", "", false},
    {114, "UDF 6 Val ID", "udf6_value_id", "udf.udf6_value_id", "udf", "udf", false},
    {115, "UDF 6 Value", "udf6_value", "udf.udf6_value", "udf", "udf", false},
    {116, "AUX 1 ID", "", "", "", "", false},
    {117, "AUX 1 Val ID", "aux1_value_id", "", "", "", false},
    {118, "AUX 2 ID", "", "", "", "", false},
    {119, "AUX 2 Val ID", "aux2_value_id", "", "", "", false},
    {120, "AUX 3 ID", "", "", "", "", false},
    {121, "AUX 3 Val ID", "aux3_value_id", "udf.aux3_value_id", "udf", "udf", false},
    {122, "AUX 3 Value", "aux3_value", "udf.aux3_value", "udf", "udf", false},
    {123, "AUX 4 ID", "", "", "", "", false},
    {124, "AUX 4 Val ID", "aux4_value_id", "udf.aux4_value_id", "udf", "udf", false},
    {125, "AUX 4 Value", "aux4_value", "udf.aux4_value", "udf", "udf", false},
    {126, "AUX 5 ID", "", "", "", "", false},
    {127, "AUX 5 Val ID", "aux5_value_id", "udf.aux5_value_id", "udf", "udf", false},
    {128, "AUX 5 Value", "aux5_value", "udf.aux5_value", "udf", "udf", false},
    {129, "AUX 6 ID", "", "", "", "", false},
    {130, "AUX 6 Val ID", "aux6_value_id", "udf.aux6_value_id", "udf", "udf", false},
    {131, "AUX 6 Value", "aux6_value", "udf.aux6_value", "udf", "udf", false},
    {132, "AUX 7 ID", "", "", "", "", false},
    {133, "AUX 7 Val ID", "aux7_value_id", "udf.aux7_value_id", "udf", "udf", false},
    {134, "AUX 7 Value", "aux7_value", "udf.aux7_value", "udf", "udf", false},
    {135, "AUX 8 ID", "", "", "", "", false},
    {136, "AUX 8 Val ID", "aux8_value_id", "udf.aux8_value_id", "udf", "udf", false},
    {137, "AUX 8 Value", "aux8_value", "udf.aux8_value", "udf", "udf", false},
    {138, "Str Transfer In Qty", "transfer_in_qty", "iqty.transfer_in_qty", "iqty", "iqty", false},
    {139, "Str Transfer Out Qty", "transfer_out_qty", "iqty.transfer_out_qty", "iqty", "iqty", false},
    {140, "Stored_Price", "", "", "", "", false},
    {141, "Tax Perc", "", "", "", "", false},
    {142, "Price WT", "", "", "", "", false},
    {143, "Margin Amt", "", "", "", "", false},
    {144, "Margin AmtWT", "", "", "", "", false},
    {145, "Tax Amt", "", "", "", "", false},
    {146, "Coefficient", "", "", "", "", false},
    {147, "Stored Frmr Price", "markdown_price", "isbs.markdown_price", "isbs", "isbs", false},
    {148, "Frmr PWT", "", "", "", "", false},
    {149, "Ext Cost", "", "", "", "", false},
    {150, "Ext Last Rcvd Cost", "", "", "", "", false},
    {151, "Ext PWT", "", "", "", "", false},
    {152, "Ext Marging Amt", "", "", "", "", false},
    {153, "Ext Margin AmtWT", "", "", "", "", false},
    {154, "Ext Tax Amt", "", "", "", "", false},
    {155, "Ext Frmr Price", "", "", "", "", false},
    {156, "Ext Frmr PWT", "", "", "", "", false},
    {157, "Ext Cmp Min Cost", "", "", "", "", false},
    {158, "Ext Cmp Min Price", "", "", "", "", false},
    {159, "Ext Cmp Min PWT", "", "", "", "", false},
    {160, "Ext Cmp Max Cost", "", "", "", "", false},
    {161, "Ext Cmp Max Price", "", "", "", "", false},
    {162, "Ext Cmp Max PWT", "", "", "", "", false},
    {163, "Ext Transfer In Cost", "", "", "", "", false},
    {164, "Ext Transfer In Price", "", "", "", "", false},
    {165, "Ext Transfer In PWT", "", "", "", "", false},
    {166, "Ext Transfer Out Cost", "", "", "", "", false},
    {167, "Ext Transfer Out Price", "", "", "", "", false},
    {168, "Ext Transfer Out PWT", "", "", "", "", false},
    {169, "Ext Max Cost", "", "", "", "", false},
    {170, "Ext Max Price", "", "", "", "", false},
    {171, "Ext Max PWT", "", "", "", "", false},
    {172, "Ext Min Cost", "", "", "", "", false},
    {173, "Ext Min Price", "", "", "", "", false},
    {174, "Ext Min PWT", "", "", "", "", false},
    {175, "Document Item Qty", "", "", "", "", false},
    {176, "Document Item Price", "", "", "", "", false},
    {177, "Document Item Cost", "", "", "", "", false},
    {178, "Item Marked", "", "", "", "", false},
    {179, "Scale Attr Lookup", "", "", "", "", false},
    {180, "Scale Size Lookup", "", "", "", "", false},
    {181, "Cost Coded", "", "", "", "", false},
    {182, "mkdn_stored_price", "", "", "", "", false},
    {183, "mkdn_price", "", "", "", "", false},
    {184, "mkdn_pwt", "", "", "", "", false},
    {185, "mkdn_amt", "", "", "", "", false},
    {186, "mkdn_perc", "", "", "", "", false},
    {187, "mkdn_mrg_perc", "", "", "", "", false},
    {188, "mkdn_mrg_amt", "", "", "", "", false},
    {189, "mkdn_mrk_perc", "", "", "", "", false},
    {190, "mkdn_mrg_amtwt", "", "", "", "", false},
    {191, "mkdn_coeff", "", "", "", "", false},
    {192, "mkdn_tax", "", "", "", "", false},
    {193, "mkdn_marked", "", "", "", "", false},
    {194, "Fisrt Price", "", "", "", "", false},
    {195, "First PriceWT", "", "", "", "", false},
    {196, "First Price Tax Perc", "", "", "", "", false},
    {197, "Frmr Price Tax Perc", "", "", "", "", false},
    {198, "Mkdn Price Tax Perc", "", "", "", "", false},
    {199, "MinMax StartDate", "minmax_begin_date", "iqty.minmax_begin_date", "iqty", "iqty", false},
    {200, "MinMax End Date", "minmax_end_date", "iqty.minmax_end_date", "iqty", "iqty", false},
    {201, "New Min Qty", "new_min_qty", "iqty.new_min_qty", "iqty", "iqty", false},
    {202, "New Max Qty", "new_max_qty", "iqty.new_max_qty", "iqty", "iqty", false},
    {203, "AMM Sold Qty", "", "", "", "", false},
    {204, "AMM Yearly Qty", "", "", "", "", false},
    {205, "New Min Price", "", "", "", "", false},
    {206, "New Max Price", "", "", "", "", false},
    {207, "New Min Cost", "", "", "", "", false},
    {208, "New Max Cost", "", "", "", "", false},
    {209, "Tax2_Perc", "", "", "", "", false},
    {210, "Tax2_Amt", "", "", "", "", false},
    {211, "LT Curr", "", "", "", "", false},
    {212, "LT Min", "", "", "", "", false},
    {213, "LT Max", "", "", "", "", false},
    {214, "LT Avg", "", "", "", "", false},
    {215, "LT Arriv Curr", "", "", "", "", false},
    {216, "LT Arriv Min", "", "", "", "", false},
    {217, "LT Arriv Max", "", "", "", "", false},
    {218, "LT Arriv Avg", "", "", "", "", false},
    {219, "Item FulFill", "", "", "", "", false},
    {220, "Multi Vendor", "", "", "", "", false},
    {221, "Same Sid Items", "", "", "", "", false},
    {222, "Item Statistics", "", "", "", "", false},
    {223, "Ref To Promo Prices", "", "", "", "", false},
    {224, "Committed", "", "", "", "", false},
    {225, "PO History", "", "", "", "", false},
    {226, "Receiving History", "", "", "", "", false},
    {227, "All Histories", "", "", "", "", false},
    {228, "Active Price", "", "", "", "", false},
    {229, "CleanHouse SQL Filter", "", "", "", "", false},
    {230, "Price Level Filter", "", "", "", "", false},
    {231, "Item Profile", "", "", "", "", false},
    {232, "Lot Numbers", "", "", "", "", false},
    {233, "Str Sold Qty", "sold_qty", "iqty.sold_qty", "iqty", "iqty", false},
    {234, "Str Rcvd Qty", "rcvd_qty", "iqty.rcvd_qty", "iqty", "iqty", false},
    {235, "Str OnOrder Qty", "onorder_qty", "iqty.onorder_qty", "iqty", "iqty", false},
    {236, "Gift Flag", "", "", "", "", false},
    {237, "Cmp Sold Qty", "sold_qty", "iqty.sold_qty", "iqty", "iqty", false},
    {238, "Cmp Rcvd Qty", "rcvd_qty", "iqty.rcvd_qty", "iqty", "iqty", false},
    {239, "Cmp OnOrder Qty", "onorder_qty", "iqty.onorder_qty", "iqty", "iqty", false},
    {240, "Last Rcvd Date Code", "", "", "", "", false},
    {241, "Price Code", "", "", "", "", false},
    {242, "Adj History", "", "", "", "", false},
    {243, "Trans History", "", "", "", "", false},
    {244, "Sales History", "", "", "", "", false},
    {245, "Sales Disc Amt", "", "", "", "", false},
    {246, "Sales Disc Perc", "", "", "", "", false},
    {247, "Base Price_", "", "", "", "", false},
    {248, "Base PWT_", "", "", "", "", false},
    {249, "Comparison Price_", "", "", "", "", false},
    {250, "Comparison PWT_", "", "", "", "", false},
    {251, "Item Status", "item_state", "isbs.item_state", "isbs", "isbs", false},
    {252, "Sellable Date", "sellable_date", "isbs.sellable_date", "isbs", "isbs", true},
    {253, "Commission Code", "", "", "", "", false},
    {254, "Range Id", "range_id", "isbs.range_id", "isbs", "isbs", false},
    {255, "Range", "", "", "", "", false},
    {256, "KeyItem Group Id", "keyitem_group_id", "isbs.keyitem_group_id", "isbs", "isbs", false},
    {257, "Group", "", "", "", "", false},
    {258, "Item Note", "item_note", "isbs.item_note", "isbs", "isbs", false},
    {259, "Doc Case Quantities", "", "", "", "", false},
    {260, "Doc Price with Tax", "", "", "", "", false},
    {261, "Doc Mrg with Tax", "", "", "", "", false},
    {262, "PriceUI", "", "", "", "", false},
    {263, "Doc Tax$", "", "", "", "", false},
    {264, "Doc Mrg%", "", "", "", "", false},
    {265, "Doc Mkup%", "", "", "", "", false},
    {266, "Doc Coefficient", "", "", "", "", false},
    {267, "DCS Code (F)", "", "", "", "", false},
    {268, "Vendor Code (F)", "", "", "", "", false},
    {269, "SbsNo Filter", "", "", "", "", false},
    {270, "Catalog Id", "catalog_id", "isbs.catalog_id", "isbs", "isbs", false},
    {271, "Product Link", "", "", "", "", false},
    {272, "Spotlight", "", "", "", "", false},
    {273, "Display Flag", "", "", "", "", false},
    {274, "Availablity", "", "", "", "", false},
    {275, "Reserve Qty", "", "", "", "", false},
    {276, "Qty Source", "", "", "", "", false},
    {277, "Invn Qty Source", "", "", "", "", false},
    {278, "Ship Weight1", "ship_weight1", "isbs.ship_weight1", "isbs", "isbs", false},
    {279, "Ship Weight2", "ship_weight2", "isbs.ship_weight2", "isbs", "isbs", false},
    {280, "Oversized Item", "oversized_item", "isbs.oversized_item", "isbs", "isbs", false},
    {281, "Ship Method", "ship_method", "isbs.ship_method", "isbs", "isbs", false},
    {282, "Text1", "text1", "isbs.text1", "isbs", "isbs", false},
    {283, "Text2", "text2", "isbs.text2", "isbs", "isbs", false},
    {284, "Text3", "text3", "isbs.text3", "isbs", "isbs", false},
    {285, "Text4", "text4", "isbs.text4", "isbs", "isbs", false},
    {286, "Text5", "text5", "isbs.text5", "isbs", "isbs", false},
    {287, "Text6", "text6", "isbs.text6", "isbs", "isbs", false},
    {288, "Text7", "text7", "isbs.text7", "isbs", "isbs", false},
    {289, "Text8", "text8", "isbs.text8", "isbs", "isbs", false},
    {290, "Text9", "text9", "isbs.text9", "isbs", "isbs", false},
    {291, "Text10", "text10", "isbs.text10", "isbs", "isbs", false},
    {292, "Cmp Total Qty", "qty", "iqty.qty", "iqty", "iqty", false},
    {293, "Cmp Total Cost", "", "", "", "", false},
    {294, "Cmp Total Price", "", "", "", "", false},
    {295, "Used StoreCode", "", "", "", "", false},
    {296, "Item Lookup", "", "", "", "", false},
    {297, "Local Modified Date", "", "", "", "", false},
    {298, "Modified Date Time Zone", "", "", "", "", false},
    {299, "Modified Date + Time Zone", "", "", "", "", false},
    {300, "Style Items", "", "", "", "", false},
    {301, "Style Statistics", "", "", "", "", false},
    {302, "Quantity Grid", "", "", "", "", false},
    {303, "Tag Design Filter", "", "", "", "", false},
    {304, "Ship Method Lookup", "", "", "", "", false},
    {305, "Last Date OH", "", "", "", "", false},
    {306, "Width", "", "", "", "", false},
    {307, "Length", "", "", "", "", false},
    {308, "Height", "", "", "", "", false},
    {309, "Weight Unit", "", "", "", "", false},
    {310, "Dim Unit", "", "", "", "", false},
    {311, "Stored Sales Price Discount", "", "", "", "", false},
    {312, "Stored Comparision Price", "", "", "", "", false},
    {313, "Ceiling Amt", "", "", "", "", false},
    {314, "Ceiling Amt2", "", "", "", "", false},
    {315, "Sublocation Flag", "", "", "", "", false},
    {316, "True OH Qty", "", "", "", "", false},
    {317, "Style View Selector", "", "", "", "", false},
    {318, "Loyalty Earned", "", "", "", "", false},
    {319, "Loyalty Redemption", "", "", "", "", false},
    {320, "Item Lty Info", "", "", "", "", false},
    {321, "Base/Store Disc%", "", "", "", "", false},
    {322, "Base/Store Diff PWT", "", "", "", "", false},
    {323, "Base/Store Diff", "", "", "", "", false},
    {324, "Store/Comparison Disc %", "", "", "", "", false},
    {325, "Store/Comparison Diff WT", "", "", "", "", false},
    {326, "Store/Comparison Diff", "", "", "", "", false},
    {327, "Base/Comparison Disc %", "", "", "", "", false},
    {328, "Base/Comparison PWT", "", "", "", "", false},
    {329, "Base/Comparison Price", "", "", "", "", false},
    {330, "Force Orig Tax", "", "", "", "", false},
    {331, "LocalUPC", "local_upc", "to_char(isbs.local_upc)", "isbs", "isbs", false},
    {332, "Invn Price", "", "", "", "", false},
    {333, "Invn PWT", "", "", "", "", false},
    {334, "Doc Price", "", "", "", "", false},
    {335, "Doc PWT", "", "", "", "", false},
    {336, "CleanHouse Marked", "", "", "", "", false},
    {337, "Clean House Selector", "", "", "", "", false},
}};
// clang-format on
static_assert(kInventoryAttributes.size() == 338);
// std::array accepts fewer initialisers than its size and fills the rest with default elements, so
// the size alone does not show a lost row. If one row were deleted, row 337 would move to position
// 336 and this line would stop the build. Two rows swapped in the middle pass here;
// CheckInventoryTable finds those at run time.
static_assert(kInventoryAttributes[337].Row == 337);

// Names the resource knows without a row.
// clang-format off
constexpr std::array<std::string_view, kInventoryExtraNameCount> kInventoryExtraNames{{
    "Quantities",
    "Prices",
    "Serial Numbers",
    "Supplements",
    "Packages and Kits",
}};
// clang-format on

struct TInventoryJoin {
  // Matched exactly, case included, against the ReadAlias and FilterAlias of the attribute rows.
  // It must also be the alias that Text declares, because the select items and the filter columns
  // are written with it.
  std::string_view Alias;
  // The complete join clause, ending in a space so that the next join or the "where " can follow
  // without a separator. They are left joins, so an item lacking, say, a style or a vendor still
  // comes back, with nulls in those columns.
  std::string_view Text;
};
// Every join but the first refers to isbs, which is therefore added first.
constexpr std::array<TInventoryJoin, 12> kInventoryJoins{{
    {"isbs", "left join invn_sbs isbs on isbs.item_sid=invn.item_sid "},
    {"curr", "left join currency curr on curr.currency_id=isbs.currency_id "},
    {"sbs", "left join subsidiary sbs on sbs.sbs_no=isbs.sbs_no "},
    {"iqty",
     "left join invn_sbs_qty iqty on iqty.item_sid=invn.item_sid and iqty.sbs_no=isbs.sbs_no "},
    {"dcs", "left join dcs dcs on dcs.dcs_code=isbs.dcs_code "},
    {"vnd", "left join vendor vnd on vnd.vend_code=isbs.vend_code "},
    {"scal", "left join scale scal on scal.scale_no=isbs.scale_no and scal.sbs_no=isbs.sbs_no "},
    {"satt", "left join scale_attr satt on satt.scale_id=isbs.scale_no and satt.attr=isbs.attr "},
    {"ssiz", "left join scale_size ssiz on ssiz.scale_id=isbs.scale_no and ssiz.siz=isbs.siz "},
    {"styl", "left join invn_style styl on styl.style_sid=isbs.style_sid "},
    {"tcod", "left join tax_code tcod on tcod.tax_code=isbs.tax_code and tcod.sbs_no=isbs.sbs_no "},
    {"udf",
     "left join invn_sbs_suppl_udf_v udf on udf.item_sid=invn.item_sid and "
     "udf.sbs_no=isbs.sbs_no "},
}};

// Linear search over the twelve joins, which is cheap enough for a few lookups per statement. The
// returned view points into constant data and stays valid for the whole run of the program.
std::string_view JoinOf(std::string_view alias) {
  for (const auto& join : kInventoryJoins) {
    if (join.Alias == alias) return join.Text;
  }
  // An empty view means that the alias has no join. That is also the answer for "invn", which has
  // no entry in the list, so callers test for that alias before they ask. CheckInventoryTable
  // relies on the empty result to find a mistyped alias.
  return {};
}

// invn is the statement's own table; every other alias has a join, after the
// isbs join.
void AddJoinFor(TJoinList& joins, std::string_view alias) {
  // The statement selects from Inventory under the alias invn, so joining it again would declare
  // the alias twice. An empty alias belongs to a row that names no table, and there is nothing to
  // join for it.
  if (alias == "invn" || alias.empty()) return;
  // An on clause can refer only to tables that stand before it. The dcs join, for example,
  // compares dcs.dcs_code with isbs.dcs_code and fails if isbs comes later. Entry 0 must therefore
  // remain the isbs join when the list is changed.
  joins.Add(kInventoryJoins[0].Text);
  // For the alias isbs this passes the same text a second time, and several attributes of one
  // table pass theirs repeatedly. The statement needs each text once, since a repeated alias would
  // make its columns ambiguous.
  joins.Add(JoinOf(alias));
}

// Lists the names in table order, without leaving any out, so that a name's position in the list
// is also its subscript in kInventoryAttributes. Filtering or sorting here would make BuildReadSQL
// read the wrong row.
std::vector<std::string_view> RowNames() {
  std::vector<std::string_view> names;
  names.reserve(kInventoryAttributes.size());
  for (const auto& row : kInventoryAttributes) names.push_back(row.Name);
  return names;
}

}  // namespace

// The span refers to the constant table itself, so nothing is copied and callers may keep it as
// long as they like.
std::span<const TInventoryAttribute> InventoryAttributes() { return kInventoryAttributes; }

// These names have no column, alias or read item; they take part in the name index and in the
// count that CheckInventoryTable compares.
std::span<const std::string_view> InventoryExtraNames() { return kInventoryExtraNames; }

// Gives the one index shared by the table check and by each statement that is built. It is
// returned by reference to a static object, so callers neither own it nor need to copy it.
const TNameIndex& InventoryNameIndex() {
  // The first call builds the index, and the language makes other threads wait until that is
  // finished. If the constructor throws, the next call tries again. The vector from RowNames is
  // gone after this line, but the characters its views point to are string literals and remain.
  static const TNameIndex index(RowNames(), kInventoryExtraNames);
  return index;
}

// Goes through the rows in order and throws at the first rule that is broken, so one run reports
// one fault. It covers what the compiler does not: row numbers in the middle of the table, empty
// names, and aliases for which kInventoryJoins has no entry. Run it after any change to either
// table.
void CheckInventoryTable() {
  for (std::size_t i = 0; i < kInventoryAttributes.size(); ++i) {
    const auto& row = kInventoryAttributes[i];
    // Throws each time it is called, so the checks after a failed one are not reached. The message
    // gives the position in the table and not the number written in the row: an empty name at
    // position 12 reads "Inventory attribute table, row 12: no name".
    auto fail = [&](std::string_view what) {
      throw EKwException("Inventory attribute table, row " + std::to_string(i) + ": " +
                         std::string(what));
    };
    // BuildReadSQL picks rows by position, while people editing the table go by the written
    // number. Keeping the two equal makes a row that was inserted, dropped or moved show up here.
    // The cast keeps the comparison between signed values.
    if (row.Row != static_cast<int>(i)) fail("row number out of order");
    if (row.Name.empty()) fail("no name");
    // A read item or a filter alias makes sense only with a column behind it. The reverse is
    // allowed: "Str OH Qty" has the column qty but neither a read item nor an alias, so it passes
    // here and BuildReadSQL skips it.
    if (row.Column.empty() && (!row.ReadAs.empty() || !row.FilterAlias.empty()))
      fail("served without a column");
    // Both aliases are tested because they may differ within a row. "Item Sid" is read through
    // isbs but filtered through invn, and "Scale No" has a read alias and no filter alias at all.
    for (auto alias : {row.ReadAlias, row.FilterAlias}) {
      if (!alias.empty() && alias != "invn" && JoinOf(alias).empty()) fail("alias without a join");
    }
  }
  // Asking for the index here also builds it, if nothing has used it before, so a failure while
  // building it appears during the check and not in the first request. The expected number is the
  // table rows plus the names without a row.
  if (InventoryNameIndex().NameCount() != kInventoryRowCount + kInventoryExtraNameCount) {
    throw EKwException("Inventory name list has the wrong size");
  }
}

// Calls BuildReadSQL and keeps its standard exceptions from reaching the caller; they are logged
// instead. The caller can tell a failure only by the empty string, because no error value is
// returned.
std::string TInventoryRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  try {
    return BuildReadSQL(outputNames);
  } catch (const std::exception& e) {
    // Not passed on: the empty statement is refused by the database.
    Logger().exc(e, "TInventoryRESTBO.ConstructReadSQL");
    // outputNames is not reset on this path. If the failure came after some attributes had been
    // handled, their names are still in the list, so the list means nothing when the returned
    // statement is empty.
    return {};
  }
}

// Works in two passes, attributes first and filters second, both adding to the same join list, and
// puts the text together at the end. Asking for "UPC" and "Dept" gives the items "invn.upc,
// dcs.d_name": the first needs no join, the second brings in isbs and then dcs. The object itself
// is not changed, so calling it again with the same attributes and filters gives the same text.
std::string TInventoryRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  using namespace vorand::catalogue;
  const TNameIndex& index = InventoryNameIndex();
  // Names left from an earlier call would shift the list against the columns of the new statement.
  outputNames.clear();
  TJoinList joins;
  std::string select;
  // The select items follow the order of the request, not that of the table. A name that is asked
  // for twice is selected twice and also listed twice, which keeps names and columns in step.
  for (const auto& name : FAttributes) {
    const int r = index.Find(name);
    // A negative result means there is no row to read, and it must be caught before the cast
    // below, which would turn it into a huge subscript. The name is passed over without an error
    // and the rest of the request is still served.
    if (r < 0) continue;
    const auto& row = kInventoryAttributes[static_cast<std::size_t>(r)];
    // Known names that are not served end here: "Title" has no column, and "Item Image1" has a
    // column but no read item. They add neither a join nor an output name.
    if (row.Column.empty() || row.ReadAs.empty()) continue;
    // The alias must match the table used in the read item. For "Scale" the item is
    // scal.scale_name and the alias scal, so the joins added are isbs and scal.
    AddJoinFor(joins, row.ReadAlias);
    if (!select.empty()) select += ", ";
    select += row.ReadAs;
    // Done in the same step as the select item, so that the nth output name belongs to the nth
    // column of the result. The name is stored as the request spelled it, not as the table does.
    outputNames.push_back(name);
  }

  std::string where;
  // Filters are independent of the selected attributes: a filter on "Dept" adds the dcs join even
  // when no attribute of dcs is asked for.
  for (const auto& filter : FFilters) {
    const int r = index.Find(filter.AttributeName);
    // Two kinds of filter are passed over here: those whose name has no row, and those whose
    // operator does not take a single value, which is the one form written below. A filter that is
    // passed over does not restrict the result, and no message is given.
    if (r < 0 || !IsSingleValueReadOp(filter.Op)) continue;
    const auto& row = kInventoryAttributes[static_cast<std::size_t>(r)];
    // A row without a filter alias cannot be compared: no table would name
    // its column.
    if (row.Column.empty() || row.FilterAlias.empty()) continue;
    // Uses the filter alias, since that is the table named in the condition. Comparing a column of
    // a left-joined table with a value also drops the items that have no matching row there,
    // because a comparison with null is not true.
    AddJoinFor(joins, row.FilterAlias);
    // The conditions are tied with "and", so an item must meet each of them. Each one ends in ") "
    // and so leaves the space before the next word. Filters on "SbsNo" and "Active" give "(
    // isbs.sbs_no", operator and value, " ) and ( isbs.active" and so on. The comparison is made
    // on the plain column, not on the read item: "Item Sid" is selected as to_char(isbs.item_sid)
    // but filtered as invn.item_sid.
    if (!where.empty()) where += "and ";
    where += "( ";
    where += row.FilterAlias;
    where += '.';
    where += row.Column;
    where += OperatorText(filter.Op);
    // The row's date mark is handed on because the value arrives without its column type. It is
    // set for rows such as "Created Date" and "Last Sold Date", so a new date column that is to be
    // filtered as a date needs it in the table too.
    AppendSingleValuePart(where, filter.Op, filter.Value, row.IsDate);
    where += " ) ";
  }

  // The joins stand after all attributes and filters have been seen.
  std::string sql = "select " + select + " from Inventory invn ";
  // Must come between the from clause and the where clause. The select part ends in "invn " with a
  // space, so the first join can follow directly, and with an empty list the statement reads from
  // Inventory alone.
  joins.AppendTo(sql);
  // The word "where" is written only if at least one filter was accepted; standing alone it would
  // be a syntax error. When each filter was passed over, the statement has no condition.
  if (!where.empty()) sql += "where " + where;
  // No order by clause is written, so the order of the rows is left to the database and callers
  // must not depend on it.
  return sql;
}
