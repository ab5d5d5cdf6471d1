// The read statements of inventory, quantities, prices, invoices and
// tenders: joins in their order, filter aliases, literals, computed items.

#include <gtest/gtest.h>

#include "server/catalogue/uVorandInventoryPricesRESTBO.h"
#include "server/catalogue/uVorandInventoryQuantitiesRESTBO.h"
#include "server/catalogue/uVorandInventoryRESTBO.h"
#include "server/catalogue/uVorandInvoiceRESTBO.h"
#include "server/catalogue/uVorandInvoiceTendersRESTBO.h"
#include "uCatalogueTestSupport.h"

namespace {

const std::string kIsbs = "left join invn_sbs isbs on isbs.item_sid=invn.item_sid ";

}  // namespace

TEST(InventoryReadSQL, BuildsTheSpecifiedStatement) {
  CheckReadSQL(
      27,
      {
          {"the isbs join stands before the joins that refer to it",
           {"Vend Company,Vendor Code", "", ""},
           "select vnd.vend_name, isbs.vend_code from Inventory invn " + kIsbs +
               "left join vendor vnd on vnd.vend_code=isbs.vend_code ",
           "Vend Company|Vendor Code"},
          {"inventory's own columns need no join",
           {"UPC,Qty Decimals", "", ""},
           "select invn.upc, invn.use_qty_decimals from Inventory invn ",
           "UPC|Qty Decimals"},
          {"a filter on the subsidiary",
           {"Description1", "SbsNo,EQ,1", ""},
           "select isbs.description1 from Inventory invn " + kIsbs + "where ( isbs.sbs_no = '1' ) ",
           "Description1"},
          {"date filter",
           {"Item Sid", "Created Date,EQ,01/31/2015", ""},
           "select to_char(isbs.item_sid) from Inventory invn " + kIsbs +
               "where ( isbs.created_date = to_date('01/31/2015', 'mm/dd/yyyy') ) ",
           "Item Sid"},
          {"a filter brings its join although nothing of it is read",
           {"UPC", "Dept,LK,wom", ""},
           "select invn.upc from Inventory invn " + kIsbs +
               "left join dcs dcs on dcs.dcs_code=isbs.dcs_code " +
               "where ( dcs.d_name LIKE 'wom%' ) ",
           "UPC"},
          {"the key filters on invn, quantities add iqty",
           {"Cmp OH Qty,Str Min Qty", "Item Sid,EQ,5", ""},
           "select iqty.qty, iqty.min_qty from Inventory invn " + kIsbs +
               "left join invn_sbs_qty iqty on iqty.item_sid=invn.item_sid and "
               "iqty.sbs_no=isbs.sbs_no " +
               "where ( invn.item_sid = '5' ) ",
           "Cmp OH Qty|Str Min Qty"},
          {"unreadable, unserved and unknown names are left out",
           {"Item Image1,Serial Type,Quantities,Foo,ALU", "", ""},
           "select isbs.alu from Inventory invn " + kIsbs,
           "ALU"},
          {"IN, OS, operators without text and rows without a filter alias contribute nothing",
           {"ALU", "ALU,IN,1,2;ALU,OS,a;ALU,OE,1;Scale No,EQ,1;Item Image1,EQ,x;Serial Type,EQ,1",
            ""},
           "select isbs.alu from Inventory invn " + kIsbs,
           "ALU"},
          {"NN and a quote in the value",
           {"ALU", "Description2,NN;Description1,EQ,it's", ""},
           "select isbs.alu from Inventory invn " + kIsbs +
               "where ( isbs.description2 IS NOT NULL  ) and ( isbs.description1 = 'it''s' ) ",
           "ALU"},
          {"sorts are ignored",
           {"ALU", "", "ALU,desc"},
           "select isbs.alu from Inventory invn " + kIsbs,
           "ALU"},
          {"every join at most once, in order of need",
           {"Currency,Subsidiary,Scale,Scale Attr Ord,Scale Size Ord,Style Code,Tax Name,UDF 3 "
            "Value,StyleDef",
            "", ""},
           "select curr.currency_name, sbs.sbs_name, scal.scale_name, satt.ord, ssiz.ord c5, "
           "styl.style_code, "
           "tcod.tax_name, udf.udf3_value, sbs.style_def from Inventory invn " +
               kIsbs +
               "left join currency curr on curr.currency_id=isbs.currency_id "
               "left join subsidiary sbs on sbs.sbs_no=isbs.sbs_no "
               "left join scale scal on scal.scale_no=isbs.scale_no and scal.sbs_no=isbs.sbs_no "
               "left join scale_attr satt on satt.scale_id=isbs.scale_no and satt.attr=isbs.attr "
               "left join scale_size ssiz on ssiz.scale_id=isbs.scale_no and ssiz.siz=isbs.siz "
               "left join invn_style styl on styl.style_sid=isbs.style_sid "
               "left join tax_code tcod on tcod.tax_code=isbs.tax_code and tcod.sbs_no=isbs.sbs_no "
               "left join invn_sbs_suppl_udf_v udf on udf.item_sid=invn.item_sid and "
               "udf.sbs_no=isbs.sbs_no ",
           "Currency|Subsidiary|Scale|Scale Attr Ord|Scale Size Ord|Style Code|Tax Name|UDF 3 "
           "Value|StyleDef"},
      });
}

TEST(QuantitiesReadSQL, BuildsTheSpecifiedStatement) {
  // The computed items are long: their statements are data files.
  const std::string sto =
      "left join store sto on sto.store_no = iqty.store_no and sto.sbs_no=iqty.sbs_no ";
  CheckReadSQL(
      200,
      {
          {"plain columns and the store join",
           {"ITEM_SID,Store Code,QTY", "", ""},
           "select to_char(iqty.item_sid), sto.store_code, iqty.qty from Invn_Sbs_Qty iqty " + sto,
           "ITEM_SID|Store Code|QTY"},
          {"committed OUT brings the pending-voucher figure first, grouped by item and subsidiary",
           {"Committed OUT", "", ""},
           DataFile("quantities_committed_out.sql"),
           "Pend_Vou_Rcvd_Qty|Committed OUT"},
          {"the pending-voucher figure at most once, always under its own name",
           {"pend_vou_rcvd_qty,Committed OUT,Pend_Vou_Rcvd_Qty", "", ""},
           DataFile("quantities_committed_out.sql"),
           "Pend_Vou_Rcvd_Qty|Committed OUT"},
          {"committed IN alone sums every row",
           {"Committed IN", "", ""},
           DataFile("quantities_committed_in.sql"),
           "Committed IN"},
          {"sums next to plain columns group by them",
           {"ITEM_SID,SBS_NO,Committed IN", "ITEM_SID,EQ,7", ""},
           DataFile("quantities_committed_in_grouped.sql"),
           "ITEM_SID|SBS_NO|Committed IN"},
          {"a filter on the store name brings the join",
           {"QTY", "STORE_NAME,LK,MAIN", ""},
           "select iqty.qty from Invn_Sbs_Qty iqty " + sto +
               "where ( sto.store_name LIKE 'MAIN%' ) ",
           "QTY"},
          {"committed filters compare the bare column; the subsidiary join",
           {"Subsidiary Name", "Committed IN,GT,0;Committed OUT,NN", ""},
           "select sbs.sbs_name from Invn_Sbs_Qty iqty left join subsidiary sbs on sbs.sbs_no = "
           "iqty.sbs_no "
           "where  ( to_in_sent_qty > '0' ) and  ( to_out_sent_qty IS NOT NULL  ) ",
           "Subsidiary Name"},
          {"names without a row or column are skipped; IN contributes nothing",
           {"QtyLastUpdated,ActiveStore,Serial Numbers,Foo,QTY", "QTY,IN,1,2;ActiveStore,EQ,1", ""},
           "select iqty.qty from Invn_Sbs_Qty iqty ",
           "QTY"},
      });
}

TEST(PricesReadSQL, BuildsTheSpecifiedStatement) {
  CheckReadSQL(
      201, {
               {"plain columns and the season join",
                {"ITEM_SID,Season,StoredPrice,Price", "", ""},
                "select to_char(iprc.ITEM_SID), sea.season_name, iprc.PRICE, iprc.PRICE c4 from "
                "Invn_Sbs_Price iprc "
                "left join season sea on sea.season_id = iprc.season_id ",
                "ITEM_SID|Season|StoredPrice|Price"},
               {"rows without a read item are skipped",
                {"StoreParameter,Price Level,Tax Perc,PriceWT,Secured,SBS_NO", "", ""},
                "select iprc.SBS_NO from Invn_Sbs_Price iprc ",
                "SBS_NO"},
               {"filters with an alias; rows without one are skipped",
                {"SBS_NO", "Season,EQ,Summer;PRICE_LVL,GE,2;Price,EQ,1;Tax Code,EQ,1", ""},
                "select iprc.SBS_NO from Invn_Sbs_Price iprc left join season sea on "
                "sea.season_id = iprc.season_id "
                "where ( sea.season_name = 'Summer' ) and ( iprc.PRICE_LVL >= '2' ) ",
                "SBS_NO"},
           });
}

TEST(InvoiceReadSQL, BuildsTheSpecifiedStatement) {
  CheckReadSQL(
      8,
      {
          {"the key without conversion; the condition on invc_sid",
           {"Invoice SID,Invoice Workstion", "Invoice SID,EQ,123", ""},
           "select invc.invc_sid, invc.workstation from Invoice invc where ( invc.invc_sid = '123' "
           ") ",
           "Invoice SID|Invoice Workstion"},
          {"a date filter",
           {"Created Date", "Posted Date,GE,01/01/2015", ""},
           "select invc.created_date from Invoice invc where ( invc.post_date >= "
           "to_date('01/01/2015', 'mm/dd/yyyy') ) ",
           "Created Date"},
          {"rows with a column that are not read can still filter",
           {"Invoice SID,Comment1,Items,Buttons", "Comment1,LK,abc;Items,EQ,1", "Invoice SID,desc"},
           "select invc.invc_sid from Invoice invc where ( invc.comments LIKE 'abc%' ) ",
           "Invoice SID"},
          {"IN and operators without text contribute nothing",
           {"Status", "Status,IN,1,2;Status,GELT,1;Held,NL", ""},
           "select invc.status from Invoice invc where ( invc.held IS NULL  ) ",
           "Status"},
      });
}

TEST(TenderReadSQL, BuildsTheSpecifiedStatement) {
  CheckReadSQL(
      19, {
              {"invoice condition without parentheses, in any letter case",
               {"Taken,Given", "invoice sid,EQ,123", ""},
               "select tend.taken, tend.given from invc_tender tend where tend.invc_sid = '123'",
               "Taken|Given"},
              {"NN writes no value; the next condition follows directly",
               {"Amount", "Invoice SID,EQ,1;Auth,NN", ""},
               "select tend.amt from invc_tender tend where tend.invc_sid = '1'and ( tend.auth "
               "IS NOT NULL  ) ",
               "Amount"},
              {"one column under two names, aliased the second time",
               {"Cash Back,Gift Balance", "", ""},
               "select tend.gft_crd_balance, tend.gft_crd_balance c2 from invc_tender tend ",
               "Cash Back|Gift Balance"},
              {"SO SID filters but is not read; rows without a column are skipped",
               {"SO SID,Tender_Name,TENDER_NO,Doc_No", "SO SID,EQ,9;Tender_Name,EQ,x", ""},
               "select tend.doc_no from invc_tender tend where ( tend.invc_sid = '9' ) ",
               "Doc_No"},
              {"values are quoted, not cleaned; LK adds %",
               {"Auth", "Auth,LK,a'b--", ""},
               "select tend.auth from invc_tender tend where ( tend.auth LIKE 'a''b--%' ) ",
               "Auth"},
              {"an invoice filter without a comparison is skipped",
               {"Auth", "Invoice SID,OE,1;Invoice SID,IN,1,2;Card Type,LK,vi\"sa", ""},
               "select tend.auth from invc_tender tend where ( tend.crd_type LIKE 'vi\"sa%' ) ",
               "Auth"},
              {"sorts are ignored",
               {"Auth", "", "Auth"},
               "select tend.auth from invc_tender tend ",
               "Auth"},
          });
}
