// The generated demo database: every table and view, consistent references,
// determinism, and index use of the filters.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "common/uKwUnicode.h"
#include "common/uVorandExceptions.h"
#include "tools/demo/uDemoSchema.h"
#include "uDemoTestSupport.h"

namespace {

TEST(DemoSchema, DatabaseHasEveryTableAndView) {
  TTestDb db(SharedDemo().Path);
  for (const auto& t : DemoTables()) {
    SCOPED_TRACE(std::string(t.Name));
    EXPECT_EQ(db.Int("select count(*) from sqlite_schema where type='table' and name='" +
                     std::string(t.Name) + "'"),
              1);
  }
  for (const auto& v : DemoViews()) {
    SCOPED_TRACE(std::string(v.Name));
    EXPECT_EQ(db.Int("select count(*) from sqlite_schema where type='view' and name='" +
                     std::string(v.Name) + "'"),
              1);
  }
  for (const auto& i : DemoIndexes()) {
    SCOPED_TRACE(std::string(i.Name));
    EXPECT_EQ(db.Int("select count(*) from sqlite_schema where type='index' and name='" +
                     std::string(i.Name) + "'"),
              1);
  }
}

TEST(DemoSchema, EveryTableTheStatementsNameHasRows) {
  TTestDb db(SharedDemo().Path);
  for (const char* table : {"customer",     "cust_address",   "subsidiary",
                            "country",      "store",          "cust_company",
                            "employee",     "cms_user",       "tax_area",
                            "region",       "rgn_sector",     "cust_class",
                            "price_level",  "Inventory",      "invn_sbs",
                            "invn_sbs_qty", "invn_sbs_price", "invn_style",
                            "dcs",          "vendor",         "scale",
                            "scale_attr",   "scale_size",     "tax_code",
                            "currency",     "season",         "invn_sbs_suppl_udf_v",
                            "Invoice",      "invc_tender",    "udf",
                            "cust_suppl"}) {
    SCOPED_TRACE(table);
    EXPECT_GT(db.Int(std::string("select count(*) from ") + table), 0);
  }
}

TEST(DemoGenerator, ReportCountsMatchTheRows) {
  const auto& demo = SharedDemo();
  TTestDb db(demo.Path);
  int64_t total = 0;
  for (const auto& c : demo.Report.Counts) {
    SCOPED_TRACE(c.Table);
    EXPECT_EQ(db.Int("select count(*) from " + c.Table), c.Rows);
    total += c.Rows;
  }
  EXPECT_EQ(demo.Report.TotalRows, total);
  EXPECT_EQ(demo.Report.RowsOf("customer"), demo.Options.Customers);
  EXPECT_EQ(demo.Report.RowsOf("invc_main"), demo.Options.Customers * 2);
}

// Each query counts rows that break a reference; every count must be 0.
struct TConsistencyCase {
  const char* Name;
  const char* Sql;
};

constexpr TConsistencyCase kConsistency[] = {
    {"invn_sbs without its item",
     "select count(*) from invn_sbs s left join Inventory i on i.item_sid=s.item_sid "
     "where i.item_sid is null"},
    {"item missing in a subsidiary",
     "select count(*) from Inventory i cross join subsidiary b left join invn_sbs s "
     "on s.item_sid=i.item_sid and s.sbs_no=b.sbs_no where s.item_sid is null"},
    {"store of a subsidiary without a quantity row",
     "select count(*) from invn_sbs s join store t on t.sbs_no=s.sbs_no left join invn_sbs_qty q "
     "on q.item_sid=s.item_sid and q.sbs_no=s.sbs_no and q.store_no=t.store_no "
     "where q.item_sid is null"},
    {"quantity row without its invn_sbs",
     "select count(*) from invn_sbs_qty q left join invn_sbs s on s.item_sid=q.item_sid "
     "and s.sbs_no=q.sbs_no where s.item_sid is null"},
    {"quantity row in a store of another subsidiary",
     "select count(*) from invn_sbs_qty q join store t on t.store_no=q.store_no "
     "where t.sbs_no != q.sbs_no"},
    {"invn_sbs without a price for every level",
     "select count(*) from invn_sbs s cross join price_level l left join invn_sbs_price p "
     "on p.item_sid=s.item_sid and p.sbs_no=s.sbs_no and p.price_lvl=l.price_lvl "
     "and p.season_id=1 where p.item_sid is null"},
    {"price of an unknown season",
     "select count(*) from invn_sbs_price p left join season e on e.season_id=p.season_id "
     "where e.season_id is null"},
    {"invn_sbs without supplement values",
     "select count(*) from invn_sbs s left join invn_sbs_suppl_udf_v u on u.item_sid=s.item_sid "
     "and u.sbs_no=s.sbs_no where u.item_sid is null"},
    {"invn_sbs with unknown dcs, vendor, style or tax code",
     "select count(*) from invn_sbs s left join dcs d on d.dcs_code=s.dcs_code left join vendor v "
     "on v.vend_code=s.vend_code left join invn_style y on y.style_sid=s.style_sid "
     "left join tax_code t on t.tax_code=s.tax_code and t.sbs_no=s.sbs_no "
     "where d.dcs_code is null or v.vend_code is null or y.style_sid is null or t.tax_code is "
     "null"},
    {"invn_sbs with a colour or size outside its scale",
     "select count(*) from invn_sbs s left join scale c on c.scale_no=s.scale_no "
     "and c.sbs_no=s.sbs_no left join scale_attr a on a.scale_id=s.scale_no and a.attr=s.attr "
     "left join scale_size z on z.scale_id=s.scale_no and z.siz=s.siz "
     "where c.scale_no is null or a.attr is null or z.siz is null"},
    {"invoice of an unknown customer",
     "select count(*) from Invoice v left join customer c on c.cust_sid=v.cust_sid "
     "where v.cust_sid is not null and c.cust_sid is null"},
    {"invoice of an unknown store or another subsidiary's store",
     "select count(*) from Invoice v left join store t on t.store_no=v.store_no "
     "where t.store_no is null or t.sbs_no != v.sbs_no"},
    {"invoice of a customer of another subsidiary",
     "select count(*) from Invoice v join customer c on c.cust_sid=v.cust_sid "
     "where c.sbs_no != v.sbs_no"},
    {"invoice numbers repeated in a store",
     "select count(*) from (select store_no, invc_no from Invoice group by store_no, invc_no "
     "having count(*) > 1)"},
    {"tender of an unknown invoice",
     "select count(*) from invc_tender t left join Invoice v on v.invc_sid=t.invc_sid "
     "where v.invc_sid is null"},
    {"invoice without a tender",
     "select count(*) from Invoice v left join invc_tender t on t.invc_sid=v.invc_sid "
     "where t.invc_sid is null"},
    {"tenders that do not add up to the invoice total",
     "select count(*) from Invoice v join (select invc_sid, sum(amt) s from invc_tender "
     "group by invc_sid) t on t.invc_sid=v.invc_sid where abs(t.s - v.invc_tot) > 0.005"},
    {"cashier who is not an employee",
     "select count(*) from Invoice v left join employee e on e.empl_id=v.cashier_id "
     "where e.empl_id is null"},
    {"customer without address number 1",
     "select count(*) from customer c left join cust_address a on a.cust_sid=c.cust_sid "
     "and a.addr_no=1 where a.cust_sid is null"},
    {"address of an unknown customer or country",
     "select count(*) from cust_address a left join customer c on c.cust_sid=a.cust_sid "
     "left join country n on n.country_id=a.country_id "
     "where c.cust_sid is null or n.country_id is null"},
    {"customer with an unknown store, class, price level, tax area, region or sector",
     "select count(*) from customer c left join store t on t.store_no=c.store_no "
     "left join cust_class k on k.cust_class=c.cust_class left join price_level p "
     "on p.price_lvl=c.price_lvl left join tax_area x on x.tax_area_id=c.tax_area_id "
     "left join region r on r.region_id=c.region_id left join rgn_sector s "
     "on s.sector_id=c.sector_id where t.store_no is null or k.cust_class is null "
     "or p.price_lvl is null or x.tax_area_id is null or r.region_id is null "
     "or s.sector_id is null or t.sbs_no != c.sbs_no"},
    {"customer with an unknown company",
     "select count(*) from customer c left join cust_company m on m.company_id=c.company_id "
     "where c.company_id is not null and m.company_id is null"},
    {"customer created or modified by an unknown employee",
     "select count(*) from customer c left join employee a on a.empl_id=c.createdby_id "
     "left join employee b on b.empl_id=c.modifiedby_id "
     "where a.empl_id is null or b.empl_id is null"},
    {"customer field of its subsidiary missing",
     "select count(*) from customer c join udf u on u.sbs_no=c.sbs_no and u.udf_type=1 "
     "left join cust_suppl s on s.cust_sid=c.cust_sid and s.udf_id=u.udf_id "
     "where s.cust_sid is null"},
    {"customer field of another subsidiary",
     "select count(*) from cust_suppl s join customer c on c.cust_sid=s.cust_sid "
     "join udf u on u.udf_id=s.udf_id where u.sbs_no != c.sbs_no or u.udf_type != 1"},
    {"employee without a database user",
     "select count(*) from employee e left join cms_user u on u.empl_id=e.empl_id "
     "where u.empl_id is null"},
    {"database user of an unknown employee",
     "select count(*) from cms_user u left join employee e on e.empl_id=u.empl_id "
     "where e.empl_id is null"},
    {"modified before created",
     "select (select count(*) from customer where modified_date < created_date) + "
     "(select count(*) from Invoice where post_date < created_date)"},
};

TEST(DemoGenerator, ReferencesAreConsistent) {
  TTestDb db(SharedDemo().Path);
  for (const auto& c : kConsistency) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(db.Int(c.Sql), 0);
  }
}

TEST(DemoGenerator, DemoUserIsAnActiveEmployeeAndOneEmployeeIsInactive) {
  const auto& demo = SharedDemo();
  TTestDb db(demo.Path);
  // The employee check of the login: by upper-cased user name.
  const std::string check =
      "select e.active from employee e join cms_user u on u.empl_id=e.empl_id "
      "where upper(u.user_name)=upper('";
  EXPECT_EQ(db.Text(check + demo.Options.DemoUser + "')"), "1");
  EXPECT_EQ(db.Text(check + demo.Options.InactiveUser + "')"), "0");
  EXPECT_EQ(db.Int("select count(*) from employee where active=0"), 1);
}

TEST(DemoGenerator, DemoUserNamedLikeAnEmployeeLeavesEveryoneAUser) {
  TTempDir dir;
  TDemoOptions options;
  options.Customers = 10;
  GenerateInto((dir.Path() / "first.db").string(), options);
  // The same seed names the employees the same; take the second one's name.
  options.DemoUser = TTestDb((dir.Path() / "first.db").string())
                         .Text("select upper(empl_name) from employee where empl_id=2");
  ASSERT_FALSE(options.DemoUser.empty());
  GenerateInto((dir.Path() / "second.db").string(), options);
  TTestDb db((dir.Path() / "second.db").string());
  EXPECT_EQ(db.Int("select count(*) from employee e left join cms_user u on u.empl_id=e.empl_id "
                   "where u.empl_id is null"),
            0);
  EXPECT_EQ(db.Int("select empl_id from cms_user where upper(user_name)=upper('" +
                   options.DemoUser + "')"),
            1);
}

TEST(DemoGenerator, ValuesLookReal) {
  TTestDb db(SharedDemo().Path);
  // Dates in the database's ISO-8601 form, spread over several years.
  EXPECT_EQ(db.Int("select count(*) from customer where created_date not glob "
                   "'[12][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'"),
            0);
  EXPECT_GE(db.Int("select count(distinct substr(created_date,1,4)) from Invoice"), 10);
  EXPECT_EQ(db.Int("select count(*) from customer where email_addr is not null and "
                   "email_addr not like '%_@_%._%'"),
            0);
  EXPECT_EQ(db.Int("select count(*) from cust_address where phone1 not glob "
                   "'([0-9][0-9][0-9]) 555-[0-9][0-9][0-9][0-9]'"),
            0);
  EXPECT_GT(db.Int("select count(distinct last_name) from customer"), 30);
  // Prices per level: sale below retail, employee below sale.
  EXPECT_EQ(db.Int("select count(*) from invn_sbs_price r join invn_sbs_price s "
                   "on s.item_sid=r.item_sid and s.sbs_no=r.sbs_no and s.season_id=r.season_id "
                   "and s.price_lvl=r.price_lvl+1 where s.price >= r.price"),
            0);
  EXPECT_GT(db.Int("select count(*) from invn_sbs_price where season_id != 1"), 0);
  EXPECT_GT(db.Int("select count(distinct qty) from invn_sbs_qty"), 10);
}

TEST(DemoGenerator, SameSeedGivesSameRowsOtherSeedOtherRows) {
  TTempDir dir;
  TDemoOptions options;
  options.Customers = 120;
  options.Seed = 99;
  GenerateInto((dir.Path() / "a.db").string(), options);
  GenerateInto((dir.Path() / "b.db").string(), options);
  options.Seed = 100;
  GenerateInto((dir.Path() / "c.db").string(), options);
  TTestDb a((dir.Path() / "a.db").string());
  TTestDb b((dir.Path() / "b.db").string());
  TTestDb c((dir.Path() / "c.db").string());
  for (const auto& t : DemoTables()) {
    SCOPED_TRACE(std::string(t.Name));
    const std::string sql = "select * from " + std::string(t.Name) + " order by 1, 2";
    EXPECT_EQ(a.Dump(sql), b.Dump(sql));
  }
  const std::string customers = "select * from customer order by cust_sid";
  EXPECT_NE(a.Dump(customers), c.Dump(customers));
}

TEST(DemoGenerator, RefusesBadSizesAndNames) {
  struct TBad {
    int64_t Customers;
    const char* User;
  };
  for (const TBad& bad :
       {TBad{0, "demo"}, TBad{-5, "demo"}, TBad{kDemoMaxCustomers + 1, "demo"}, TBad{10, ""}}) {
    SCOPED_TRACE(bad.Customers);
    TDemoOptions options;
    options.Customers = bad.Customers;
    options.DemoUser = bad.User;
    EXPECT_THROW(TDemoGenerator{options}, EInvalidValue);
  }
}

TEST(DemoGenerator, FillingAFilledDatabaseFailsAndChangesNothing) {
  TTempDir dir;
  const std::string path = (dir.Path() / "twice.db").string();
  TDemoOptions options;
  options.Customers = 20;
  GenerateInto(path, options);
  TTestDb db(path);
  const std::string before = db.Dump("select * from customer order by cust_sid");
  EXPECT_THROW(TDemoGenerator(options).Fill(db.Handle()), EKwException);
  EXPECT_EQ(db.Dump("select * from customer order by cust_sid"), before);
  EXPECT_EQ(db.Text("pragma integrity_check"), "ok");
}

TEST(DemoGenerator, LeavesTheDatabaseInWalMode) {
  TTestDb db(SharedDemo().Path);
  EXPECT_EQ(db.Text("pragma journal_mode"), "wal");
}

TEST(DemoGenerator, RecordsThatItsUpperIndexesFollowTheBackendsUpper) {
  TTestDb db(SharedDemo().Path);
  EXPECT_EQ(db.Int("pragma user_version"), UnicodeCaseVersion());
}

// The filters of the resource reads find their rows through an index (a
// range for the prefix LIKE of the case-insensitive customer filters). A LIKE
// on an invn_sbs column of the inventory read is not among them: SQLite keeps
// the left join from Inventory for it and walks Inventory's keys.
struct TPlanCase {
  const char* Sql;
  const char* Index;
};

constexpr TPlanCase kPlans[] = {
    {"select cust.cust_sid from customer cust where ( upper( cust.last_name ) LIKE 'SMI%' ) ",
     "customer_last_name_u"},
    {"select cust.cust_sid from customer cust where ( upper( cust.first_name ) LIKE 'JO%' ) ",
     "customer_first_name_u"},
    {"select cust.cust_sid from customer cust where ( upper( cust.email_addr ) LIKE 'MARY%' ) ",
     "customer_email_u"},
    {"select cust.cust_sid from customer cust where ( upper( cust.full_name_search ) = 'AMY KIM' "
     ") ",
     "customer_full_name_u"},
    {"select cust.cust_sid from customer cust where ( cust.cust_id = '1005' ) ",
     "customer_cust_id"},
    {"select cust.cust_sid from customer cust where ( cust.created_date >= '2024-01-01T00:00:00' "
     ") ",
     "customer_created"},
    {"select e.empl_id from employee e join cms_user u on u.empl_id=e.empl_id "
     "where upper(u.user_name)=upper('demo')",
     "cms_user_name_u"},
    {"select invn.item_sid from Inventory invn left join invn_sbs isbs "
     "on isbs.item_sid=invn.item_sid where ( isbs.alu = 'WOM-00001-BLA-S' ) ",
     "invn_sbs_alu"},
    {"select invn.item_sid from Inventory invn left join invn_sbs isbs "
     "on isbs.item_sid=invn.item_sid where ( isbs.description1 = 'Cotton Crew Tee' ) ",
     "invn_sbs_desc1"},
    {"select invn.item_sid from Inventory invn where ( invn.upc = '400000000017' ) ",
     "inventory_upc"},
    {"select invc.invc_sid from Invoice invc where ( invc.cust_sid = '100000005' ) ",
     "invoice_cust"},
    {"select invc.invc_sid from Invoice invc where ( invc.post_date >= '2025-12-01T00:00:00' ) ",
     "invoice_post"},
    {"select iqty.qty from Invn_Sbs_Qty iqty left join store sto on sto.store_no = iqty.store_no "
     "and sto.sbs_no=iqty.sbs_no where ( iqty.store_no = '3' ) ",
     "invn_sbs_qty_store"},
};

TEST(DemoSchema, PrefixAndKeyFiltersUseAnIndex) {
  TTestDb db(SharedDemo().Path);
  for (const auto& p : kPlans) {
    SCOPED_TRACE(p.Sql);
    const std::string plan = db.Dump(std::string("explain query plan ") + p.Sql);
    const auto search = plan.find("SEARCH");
    ASSERT_NE(search, std::string::npos) << plan;
    EXPECT_NE(plan.find(std::string("INDEX ") + p.Index + " (", search), std::string::npos) << plan;
  }
}

TEST(DemoSchema, KeyLookupsOfTheResourceJoinsUseKeys) {
  TTestDb db(SharedDemo().Path);
  const std::string plan = db.Dump(
      "explain query plan select to_char_free.item_sid from ("
      "select isbs.item_sid from Inventory invn "
      "left join invn_sbs isbs on isbs.item_sid=invn.item_sid "
      "left join invn_sbs_qty iqty on iqty.item_sid=invn.item_sid and iqty.sbs_no=isbs.sbs_no "
      "left join invn_sbs_suppl_udf_v udf on udf.item_sid=invn.item_sid and udf.sbs_no=isbs.sbs_no "
      "where ( invn.item_sid = 200000001 )) to_char_free");
  // No table of the join is scanned when the item is named.
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

TEST(DemoSchema, InvoiceReadTouchesTheSideTableOnlyForItsColumns) {
  TTestDb db(SharedDemo().Path);
  const std::string plain = db.Dump(
      "explain query plan select invc.invc_sid, invc.invc_no from Invoice invc "
      "where ( invc.created_date >= '2020-01-01T00:00:00' ) ");
  EXPECT_EQ(plain.find("invc_more"), std::string::npos) << plain;
  EXPECT_NE(plain.find("invoice_created"), std::string::npos) << plain;
  // A column of the side table is still there, NULL for every demo invoice.
  EXPECT_EQ(db.Int("select count(*) from Invoice invc where ( invc.tracking_no IS NULL ) "),
            db.Int("select count(*) from invc_main"));
}

}  // namespace

namespace {

// "yyyy-mm-ddT00:00:00" of a day.
std::string DayStart(const TDemoDay& day) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00", day.Year, day.Month, day.Day);
  return text;
}

// "yyyy-mm-ddT00:00:00" of the day n days before day.
std::string DaysBefore(const TDemoDay& day, int n) {
  std::tm t{};
  t.tm_year = day.Year - 1900;
  t.tm_mon = day.Month - 1;
  t.tm_mday = day.Day - n;
  const std::time_t moved = timegm(&t);
  std::tm out{};
  gmtime_r(&moved, &out);
  return DayStart({out.tm_year + 1900, out.tm_mon + 1, out.tm_mday});
}

// Today, as the clock has it (local time).
TDemoDay Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

// Every date of every table lies between 2012-01-01 and the day before the
// generation day (the customers' birthdays in udf1_date before 2012), and
// the latest dates come close to that day.
TEST(DemoGenerator, NoDateAfterTheGenerationDay) {
  struct TCase {
    const char* Title;
    TDemoDay Day;
  };
  const TCase cases[] = {
      {"the default", TDemoOptions{}.GeneratedOn},
      {"today", Today()},
      {"early in 2013", {2013, 3, 15}},
      {"the second demo day", {2012, 1, 2}},
      {"a leap day", {2024, 2, 29}},
  };
  TTempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Title) + " " + DayStart(c.Day));
    TDemoOptions options;
    options.Customers = 150;
    options.GeneratedOn = c.Day;
    const std::string path = (dir.Path() / ("day" + std::to_string(++n) + ".db")).string();
    GenerateInto(path, options);
    TTestDb db(path);
    EXPECT_EQ(DatesOutside(db, "2012-01-01T00:00:00", DayStart(c.Day), {"customer.udf1_date"}),
              std::vector<std::string>{});
    EXPECT_EQ(db.Int("select count(*) from customer where udf1_date < '1950-01-01' or "
                     "udf1_date >= '2006-01-01'"),
              0);
    const TDateSummary dates = DemoDates(db);
    EXPECT_GT(dates.Count, 1000);
    // The dates follow the day: some row is dated within the month before it.
    const std::string monthBefore = std::max(DaysBefore(c.Day, 31), std::string("2012-01-01"));
    EXPECT_GE(dates.Latest, monthBefore) << dates.Latest;
  }
}

TEST(DemoGenerator, RefusesAGenerationDayThatIsNotADayAfterTheFirstDemoDay) {
  for (const TDemoDay& day : {TDemoDay{2012, 1, 1}, TDemoDay{2011, 6, 1}, TDemoDay{2023, 2, 29},
                              TDemoDay{2024, 13, 1}, TDemoDay{0, 0, 0}, TDemoDay{10000, 1, 1}}) {
    SCOPED_TRACE(DayStart(day));
    TDemoOptions options;
    options.GeneratedOn = day;
    EXPECT_THROW(TDemoGenerator{options}, EInvalidValue);
  }
}
