// The customer read statement: select items and their joins, conditions of
// every filter kind, literals, and the sort keys.

#include <gtest/gtest.h>

#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "uCatalogueTestSupport.h"

namespace {

const std::string kFrom = " from customer cust ";

}  // namespace

TEST(CustomerReadSQL, BuildsTheSpecifiedStatement) {
  CheckReadSQL(
      5,
      {
          {"names as the client spelled them",
           {"first name,Last Name", "", ""},
           "select cust.first_name, cust.last_name" + kFrom,
           "first name|Last Name"},
          {"unknown and not-served names leave the select list empty",
           {"Foo,Customer Image,Country Id,Aux 1 Value,Loyalty Level", "", ""},
           "select " + kFrom,
           ""},
          {"key read through to_char",
           {"Cust Sid,Sbs No", "", ""},
           "select to_char(cust.cust_sid), cust.sbs_no" + kFrom,
           "Cust Sid|Sbs No"},
          {"prefix match, case-insensitive",
           {"Cust Sid", "Last Name,LK,smi", ""},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( upper( cust.last_name ) LIKE 'SMI%' ) ",
           "Cust Sid"},
          {"date filter without a time",
           {"Cust Sid", "Modified Date,EQ,12/31/2014", ""},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( cust.modified_date = to_date('12/31/2014', 'mm/dd/yyyy') ) ",
           "Cust Sid"},
          {"date filter with a time",
           {"Cust Sid", "Modified Date,GE,12/31/2014 23:59:00", ""},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( cust.modified_date >= to_date('12/31/2014 23:59:00', 'mm/dd/yyyy "
               "HH24:MI:SS') "
               ") ",
           "Cust Sid"},
          {"OS: every item a literal",
           {"Cust Sid", "Cust Id,OS,A1,B2", ""},
           "select to_char(cust.cust_sid)" + kFrom + "where ( cust.cust_id IN ( 'A1','B2' )  ) ",
           "Cust Sid"},
          {"IN: numbers bare, other items as literals",
           {"Cust Sid", "Cust Id,IN,1,x,2.5", ""},
           "select to_char(cust.cust_sid)" + kFrom + "where ( cust.cust_id IN ( 1,'x',2.5 )  ) ",
           "Cust Sid"},
          {"IN on an upper row upper-cases the items",
           {"Cust Sid", "First Name,IN,ann,bob", ""},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( upper( cust.first_name ) IN ( 'ANN','BOB' )  ) ",
           "Cust Sid"},
          {"two filters joined with and",
           {"Cust Sid", "First Name,EQ,Smith;Active,NE,0", ""},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( upper( cust.first_name ) = 'SMITH' ) and ( cust.active != '0' ) ",
           "Cust Sid"},
          {"NL and NN write no value",
           {"Cust Sid", "EMail,NN;Notes,NL", ""},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( upper( cust.email_addr ) IS NOT NULL  ) and ( upper( cust.notes ) IS NULL  "
               ") ",
           "Cust Sid"},
          {"filters outside rows 0..49 and operators without text are skipped",
           {"Cust Sid", "Address1,EQ,x;Store Code,EQ,1;Cust Id,GELE,5;Cust Id,XX,5;Country Id,EQ,1",
            ""},
           "select to_char(cust.cust_sid)" + kFrom,
           "Cust Sid"},
          {"a single quote is doubled and cannot end the literal",
           {"Cust Sid", "Last Name,EQ,O'Brien", ""},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( upper( cust.last_name ) = 'O''BRIEN' ) ",
           "Cust Sid"},
          {"comment and statement separators are removed from values",
           {"Cust Sid", "Cust Id,EQ,x' or 1=1 --", ""},
           "select to_char(cust.cust_sid)" + kFrom + "where ( cust.cust_id = 'x'' or 1=1 ' ) ",
           "Cust Sid"},
          {"joins once each, in the order first needed; the address join before the country join; "
           "a column read twice is aliased the second time",
           {"Country,Store Code,Country Code,Address1,Subsidiary,Store Code", "", ""},
           "select cnt.country_name, sto.store_code, cnt.country_code, addr.address1, "
           "sbs.sbs_name, "
           "sto.store_code c6" +
               kFrom +
               "left join cust_address addr on addr.cust_sid=cust.cust_sid and addr.addr_no=1 "
               "left join country cnt on cnt.country_id=addr.country_id "
               "left join store sto on sto.store_no=cust.store_no "
               "left join subsidiary sbs on sbs.sbs_no=cust.sbs_no ",
           "Country|Store Code|Country Code|Address1|Subsidiary|Store Code"},
          {"every lookup join; a lookup column read from a second join is aliased",
           {"Company,Cust Class Id,Price Level,Tax Area,Tax Area 2,Region,Sector,Created "
            "By,Modified "
            "By",
            "", ""},
           "select cmp.company_name, cls.cust_class, prc.price_lvl_name, tx1.tax_area_name, "
           "tx2.tax_area_name c5, "
           "rgn.region_name, sct.sector_name, cre.empl_name, mod.empl_name c9" +
               kFrom +
               "left join cust_company cmp on cmp.company_id=cust.company_id "
               "left join cust_class cls on cls.cust_class=cust.cust_class "
               "left join price_level prc on prc.price_lvl=cust.price_lvl "
               "left join tax_area tx1 on tx1.tax_area_id=cust.tax_area_id "
               "left join tax_area tx2 on tx2.tax_area_id=cust.tax_area2_id "
               "left join region rgn on rgn.region_id=cust.region_id "
               "left join rgn_sector sct on sct.sector_id=cust.sector_id "
               "left join employee cre on cre.empl_id=cust.createdby_id "
               "left join employee mod on mod.empl_id=cust.modifiedby_id ",
           "Company|Cust Class Id|Price Level|Tax Area|Tax Area 2|Region|Sector|Created "
           "By|Modified "
           "By"},
          {"sort keys in order, the key without to_char",
           {"Cust Sid", "Active,EQ,1", "Last Name,desc;Cust Sid;Foo;Country Id,desc"},
           "select to_char(cust.cust_sid)" + kFrom +
               "where ( cust.active = '1' )  order by  cust.last_name desc,  cust.cust_sid asc",
           "Cust Sid"},
          {"a sort on a joined attribute that is not read names an alias without its join",
           {"Cust Sid", "", "Store Code"},
           "select to_char(cust.cust_sid)" + kFrom + " order by  sto.store_code asc",
           "Cust Sid"},
      });
}

TEST(CustomerReadSQL, ComplexFilterGivesNoCondition) {
  TCustomerRESTBO bo(5, CatalogueResources().Env);
  EXPECT_EQ(BuildRead(bo, {"Cust Sid", "Phone1,EQ,(555)", ""}).SQL,
            "select to_char(cust.cust_sid)" + kFrom);
}
