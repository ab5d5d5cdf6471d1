// The catalogue's resources on a generated demo database: the rows a read
// returns compared with a direct query written independently, and customer
// create and update with every outcome of the write path.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/uKwCommon.h"
#include "common/uKwWinUtils.h"
#include "common/uVorandExceptions.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "server/catalogue/uVorandInvoiceRESTBO.h"
#include "server/resources/uRESTBODecorator.h"
#include "support/uTestRows.h"
#include "uCatalogueTestSupport.h"

namespace {

struct TRead {
  std::string Cols, Filters, Sorts, Start, Limit;
};

THttpAnswer RunRead(std::int32_t boType, TAcceptType format, const TRead& r) {
  auto bo = NewCatalogueBO(boType);
  bo->SetFormat(format);
  bo->SetFilterList(r.Filters);
  bo->SetSortList(r.Sorts);
  bo->SetStart(r.Start);
  bo->SetLimit(r.Limit);
  bo->SetAttributeList(r.Cols);
  THttpAnswer answer;
  answer.ResponseNo = 500;  // as the pipeline prepares it
  bo->ReadRows(answer);
  return answer;
}

class CatalogueDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { TCatalogueDemo::Instance().Reset(); }
  TCatalogueDemo& Demo() { return TCatalogueDemo::Instance(); }
};

}  // namespace

TEST_F(CatalogueDatabaseTest, ReadsReturnTheRowsOfADirectQuery) {
  struct TCase {
    const char* Title;
    std::int32_t BOType;
    TRead Read;
    std::string Direct;
    bool Ordered;
  };
  const TCase cases[] = {
      {"customers of one subsidiary by name prefix, sorted",
       5,
       {"Cust Sid,First Name,Last Name,Store Code,Address1,Country Code",
        "Sbs No,EQ,1;Last Name,LK,s", "Last Name,desc;Cust Sid", "", ""},
       "select c.cust_sid, c.first_name, c.last_name, s.store_code, a.address1, n.country_code "
       "from customer c "
       "left join store s on s.store_no = c.store_no left join cust_address a on a.cust_sid = "
       "c.cust_sid and "
       "a.addr_no = 1 left join country n on n.country_id = a.country_id where c.sbs_no = 1 and "
       "upper(c.last_name) like 'S%' order by c.last_name desc, c.cust_sid",
       true},
      {"customers paged: rows 3..7 of the key order",
       5,
       {"Cust Sid,EMail", "", "Cust Sid", "3", "5"},
       "select cust_sid, email_addr from customer order by cust_sid limit 5 offset 2",
       true},
      {"customers with IN on the store",
       5,
       {"Cust Sid,Store No", "Store No,IN,1,2", "Cust Sid", "", ""},
       "select cust_sid, store_no from customer where store_no in (1, 2) order by cust_sid",
       true},
      {"inventory of one subsidiary with its department",
       27,
       {"Item Sid,ALU,Dept,Vend Company", "SbsNo,EQ,1", "", "", ""},
       "select i.item_sid, s.alu, d.d_name, v.vend_name from Inventory i join invn_sbs s on "
       "s.item_sid = i.item_sid "
       "left join dcs d on d.dcs_code = s.dcs_code left join vendor v on v.vend_code = s.vend_code "
       "where s.sbs_no = 1",
       false},
      {"quantities of one store",
       200,
       {"ITEM_SID,STORE_NAME,SBS_NO", "Store No,EQ,2", "", "", ""},
       "select q.item_sid, s.store_name, q.sbs_no from invn_sbs_qty q left join store s on "
       "s.store_no = q.store_no "
       "and s.sbs_no = q.sbs_no where q.store_no = 2",
       false},
      {"prices of one price level with the season",
       201,
       {"ITEM_SID,PRICE_LVL,Season", "PRICE_LVL,EQ,1", "", "", ""},
       "select p.item_sid, p.price_lvl, s.season_name from invn_sbs_price p left join season s on "
       "s.season_id = "
       "p.season_id where p.price_lvl = 1",
       false},
      {"invoices of one store",
       8,
       {"Invoice SID,Invoice Number,Store No", "Store No,EQ,1;Subsidiary Number,EQ,1", "", "", ""},
       "select invc_sid, invc_no, store_no from Invoice where store_no = 1 and sbs_no = 1",
       false},
      {"tenders of the invoices of one customer",
       19,
       {"Taken,Doc_No", "Invoice SID,GE,0", "", "", ""},
       "select iif(taken is null, null, printf('%.15g', taken)), doc_no from invc_tender where "
       "invc_sid >= 0",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    const THttpAnswer answer = RunRead(c.BOType, atCSV, c.Read);
    ASSERT_EQ(answer.ResponseNo, 200);
    const std::string expected = Demo().Dump(c.Direct);
    ASSERT_FALSE(expected.empty()) << "the direct query found no rows";
    const std::string rows = CsvRows(answer.ContentText);
    EXPECT_EQ(c.Ordered ? rows : SortedLines(rows), c.Ordered ? expected : SortedLines(expected));
  }
}

TEST_F(CatalogueDatabaseTest, CommittedSumsPerItemAndSubsidiary) {
  const THttpAnswer answer = RunRead(200, atCSV, {"ITEM_SID,SBS_NO,Committed OUT", "", "", "", ""});
  ASSERT_EQ(answer.ResponseNo, 200);
  const std::string expected = Demo().Dump(
      "select item_sid, sbs_no, (select sum(q.pend_vou_in) from invn_sbs_qty q where q.item_sid = "
      "o.item_sid and "
      "q.sbs_no = o.sbs_no and q.store_no not in (-2, 250)), sum(ifnull(to_out_sent_qty, 0) - "
      "ifnull(to_out_ord_qty, 0) + ifnull(so_sent_qty, 0) - ifnull(so_ord_qty, 0)) from "
      "invn_sbs_qty o "
      "group by item_sid, sbs_no");
  // The figures are compared as numbers: the two paths may format them differently.
  auto numbers = [](const std::string& rows) {
    std::string out;
    std::istringstream in(rows);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      for (std::string f; std::getline(fields, f, '|');) {
        out += f.empty() ? std::string("null") : std::to_string(std::stod(f));
        out += '|';
      }
      out += '\n';
    }
    return out;
  };
  EXPECT_EQ(SortedLines(numbers(CsvRows(answer.ContentText))), SortedLines(numbers(expected)));
}

TEST_F(CatalogueDatabaseTest, ReadFormats) {
  const std::string sid = Demo().Text("select min(cust_sid) from customer");
  const std::string first = Demo().Text("select first_name from customer where cust_sid = " + sid);
  const TRead read{"Cust Sid,First Name", "Cust Sid,EQ," + sid, "", "", ""};
  EXPECT_EQ(RunRead(5, atJSON, read).ContentText,
            "[{\"Cust Sid\":\"" + sid + "\",\"First Name\":\"" + first + "\"}]");
  EXPECT_EQ(RunRead(5, atXML, read).ContentText, "<Customers><Customer><ATT id='Cust Sid'>" + sid +
                                                     "</ATT><ATT id='First Name'>" + first +
                                                     "</ATT></Customer></Customers>");
  EXPECT_EQ(RunRead(27, atXML, {"Item Sid", "Item Sid,EQ,0", "", "", ""}).ContentText,
            "<InventoryItems></InventoryItems>");
  EXPECT_EQ(RunRead(201, atXML, {"ITEM_SID", "ITEM_SID,EQ,0", "", "", ""}).ContentText,
            "<InventoryQuantities></InventoryQuantities>");
}

// ---- Create and update -----------------------------------------------------------

namespace {

class TPayloadCustomer : public TCustomerRESTBO {
 public:
  TPayloadCustomer() : TCustomerRESTBO(5, CatalogueResources().Env) { SetFormat(atJSON); }
  void SetPayload(std::vector<std::string> names, std::vector<std::string> values) {
    FAttributes = std::move(names);
    FValues = std::move(values);
  }
};

// A create (or an update) of the customer with the payload, as the pipeline
// runs it.
THttpAnswer Write(bool create, const std::string& filters, std::vector<std::string> names,
                  std::vector<std::string> values) {
  TPayloadCustomer bo;
  bo.SetFilterList(filters);
  bo.SetPayload(std::move(names), std::move(values));
  THttpAnswer answer;
  answer.ResponseNo = 500;
  if (create) {
    bo.CreateRow(answer);
  } else {
    bo.UpdateRow(answer);
  }
  return answer;
}

THttpAnswer Post(const std::string& filters, std::vector<std::string> names,
                 std::vector<std::string> values) {
  return Write(true, filters, std::move(names), std::move(values));
}

THttpAnswer Put(const std::string& filters, std::vector<std::string> names,
                std::vector<std::string> values) {
  return Write(false, filters, std::move(names), std::move(values));
}

std::string CreatedKey(const THttpAnswer& answer) {
  const std::string prefix = "{\"Cust Sid\":\"";
  if (answer.ContentText.rfind(prefix, 0) != 0) return {};
  return answer.ContentText.substr(prefix.size(), answer.ContentText.size() - prefix.size() - 2);
}

}  // namespace

TEST_F(CatalogueDatabaseTest, CreateWritesCustomerAddressAndFields) {
  const THttpAnswer answer =
      Post("",
           {"Sbs No", "First Name", "Last Name", "Active", "Charge Limit", "Address1", "ZIP",
            "Cust Sid", "Created Date"},
           {"2", "Zoe", "Quill", "1", "250.5", "1 Main St", "99999", "42", "2016-05-04T09:30:15"});
  ASSERT_EQ(answer.ResponseNo, 201);
  const std::string key = CreatedKey(answer);
  ASSERT_FALSE(key.empty()) << answer.ContentText;
  EXPECT_NE(key, "42");
  EXPECT_EQ(
      Demo().Dump(
          "select sbs_no, first_name, last_name, active, credit_limit, substr(created_date, 1, 19) "
          "from customer where cust_sid = " +
          key),
      "2|Zoe|Quill|1|250.5|2016-05-04T09:30:15\n");
  EXPECT_EQ(Demo().Dump("select addr_no, address1, zip from cust_address where cust_sid = " + key),
            "1|1 Main St|99999\n");
  EXPECT_EQ(Demo().Text("select count(*) from cust_suppl where cust_sid = " + key),
            Demo().Text("select count(*) from udf where sbs_no = 2 and udf_type = 1"));
  EXPECT_NE(Demo().Text("select count(*) from udf where sbs_no = 2 and udf_type = 1"), "0");

  // The new customer reads back with its address.
  const THttpAnswer read =
      RunRead(5, atCSV, {"Last Name,Address1", "Cust Sid,EQ," + key, "", "", ""});
  EXPECT_EQ(CsvRows(read.ContentText), "Quill|1 Main St\n");
}

TEST_F(CatalogueDatabaseTest, CreateTakesTheSubsidiaryFromTheFilter) {
  const THttpAnswer answer = Post("Sbs No,EQ,1", {"Last Name"}, {"Filtered"});
  ASSERT_EQ(answer.ResponseNo, 201);
  const std::string key = CreatedKey(answer);
  EXPECT_EQ(Demo().Text("select sbs_no from customer where cust_sid = " + key), "1");
  EXPECT_EQ(Demo().Text("select count(*) from cust_suppl where cust_sid = " + key),
            Demo().Text("select count(*) from udf where sbs_no = 1 and udf_type = 1"));
}

TEST_F(CatalogueDatabaseTest, CreateFailuresWriteNothing) {
  const std::string before = Demo().Text("select count(*) from customer") + "/" +
                             Demo().Text("select count(*) from cust_address") + "/" +
                             Demo().Text("select count(*) from cust_suppl");
  struct TCase {
    const char* Title;
    std::vector<std::string> Names, Values;
    int Status;  // the HTTP status the error carries; 0: not an HTTP error (500)
  };
  const TCase cases[] = {
      {"no subsidiary", {"Last Name"}, {"X"}, 400},
      {"a value that does not convert", {"Sbs No", "Active"}, {"1", "2"}, 400},
      {"a user-defined field", {"Sbs No", "Aux 1 Value"}, {"1", "x"}, 0},
      {"a user-defined field next to an address",
       {"Sbs No", "Address1", "UDF 3 Value"},
       {"1", "a", "x"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    int status = -1;
    try {
      Post("", c.Names, c.Values);
    } catch (const EHTTPResponseException& e) {
      status = e.HTTPCode();
    } catch (const std::exception&) {
      status = 0;
    }
    EXPECT_EQ(status, c.Status);
  }
  EXPECT_EQ(Demo().Text("select count(*) from customer") + "/" +
                Demo().Text("select count(*) from cust_address") + "/" +
                Demo().Text("select count(*) from cust_suppl"),
            before);
}

TEST_F(CatalogueDatabaseTest, UpdateChangesOneCustomerAndItsAddress) {
  const std::string sid = Demo().Text(
      "select min(cust_sid) from customer c where exists (select 1 from cust_address a "
      "where a.cust_sid = c.cust_sid and a.addr_no = 1)");
  const std::string others =
      Demo().Dump("select cust_sid, first_name from customer where cust_sid <> " + sid);
  THttpAnswer answer =
      Put("Cust Sid,EQ," + sid, {"First Name", "Address1", "Status"}, {"Renamed", "2 New St", "3"});
  EXPECT_EQ(answer.ResponseNo, 200);
  EXPECT_EQ(Demo().Dump("select first_name, status from customer where cust_sid = " + sid),
            "Renamed|3\n");
  EXPECT_EQ(
      Demo().Text("select address1 from cust_address where addr_no = 1 and cust_sid = " + sid),
      "2 New St");
  EXPECT_EQ(Demo().Dump("select cust_sid, first_name from customer where cust_sid <> " + sid),
            others);

  // Only the address: no customer statement, the address row changes.
  answer = Put("Cust Sid,EQ," + sid, {"Address1"}, {"3 Other St"});
  EXPECT_EQ(
      Demo().Text("select address1 from cust_address where addr_no = 1 and cust_sid = " + sid),
      "3 Other St");

  // A filter on the subsidiary narrows the update: the wrong one finds nothing.
  const std::string sbs = Demo().Text("select sbs_no from customer where cust_sid = " + sid);
  answer = Put("Sbs No,EQ," + std::string(sbs == "1" ? "2" : "1") + ";Cust Sid,EQ," + sid,
               {"First Name"}, {"No"});
  EXPECT_EQ(answer.ResponseNo, 404);
  EXPECT_EQ(answer.ContentText, "Record(s) not found");
  EXPECT_EQ(Demo().Text("select first_name from customer where cust_sid = " + sid), "Renamed");

  answer = Put("Cust Sid,EQ,1", {"First Name"}, {"Nobody"});
  EXPECT_EQ(answer.ResponseNo, 404);
}

TEST_F(CatalogueDatabaseTest, UpdateFailuresChangeNothing) {
  const std::string all = Demo().Dump("select * from customer order by cust_sid") +
                          Demo().Dump("select * from cust_address order by cust_sid, addr_no");
  struct TCase {
    const char* Title;
    std::string Filters;
    std::vector<std::string> Names;
    int Status;
  };
  const TCase cases[] = {
      {"no key", "Sbs No,EQ,1", {"First Name"}, 400},
      {"the key with NE would reach every customer",
       "Cust Sid,NE,0",
       {"First Name", "Address1"},
       400},
      {"an unknown filter name", "Cust Sid,EQ,1;Nope,EQ,1", {"First Name"}, 400},
      {"a user-defined field", "Cust Sid,EQ,100000001", {"First Name", "UDF 3 Value"}, 400},
      {"a value that does not convert", "Cust Sid,EQ,100000001", {"Active"}, 400},
      {"a filter without a variable is refused by the database",
       "Cust Sid,EQ,100000001;Last Name,EQ,x",
       {"First Name"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    int status = -1;
    try {
      Put(c.Filters, c.Names, std::vector<std::string>(c.Names.size(), "7"));
    } catch (const EHTTPResponseException& e) {
      status = e.HTTPCode();
    } catch (const std::exception&) {
      status = 0;
    }
    EXPECT_EQ(status, c.Status);
  }
  EXPECT_EQ(Demo().Dump("select * from customer order by cust_sid") +
                Demo().Dump("select * from cust_address order by cust_sid, addr_no"),
            all);
}

namespace {

// A processor that answers every script with a fixed body and keeps the
// script it was given.
class TCannedProcessor : public TVorandScriptLanguageCommon {
 public:
  explicit TCannedProcessor(std::string* script) : FScript(script) {}
  void SetAuthentication(TVorandAuthentication*) override {}
  void SetIncludeUnAliasedAttributes(bool) override {}
  void SetScriptVar(std::string_view, std::string_view) override {}
  std::string ScriptVar(std::string_view name) const override {
    return name == "RESPONSEBODY" ? "from the cache" : "200";
  }
  void SetScript(std::string_view script) override { *FScript = script; }
  void OpenScript() override {}
  void Execute(bool) override {}
  std::string ErrorMessage() const override { return {}; }
  int ResponseCode() const override { return 200; }

 private:
  std::string* FScript;
};

class TCannedDecorator : public TRESTBODecorator {
 public:
  explicit TCannedDecorator(std::string* script) : FScript(script) {}
  std::unique_ptr<TVorandScriptLanguageCommon> CreateProcessor() override {
    return std::make_unique<TCannedProcessor>(FScript);
  }

 private:
  std::string* FScript;
};

}  // namespace

// A cached copy of an invoice is read by a script processor when one is
// configured; without one (the server configures none) the read goes to the
// database. The cache is looked up by the exact filter name only.
TEST_F(CatalogueDatabaseTest, InvoiceCacheFileIsLookedUpByTheExactFilterName) {
  std::error_code ec;
  // The plug-in folder must exist before the program's folders are computed.
  std::filesystem::create_directories(
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "plugins", ec);
  const TAppFolders folders = RunningAppFolders();
  if (folders.CacheDir.empty()) GTEST_SKIP() << "no cache folder in this process";
  const std::string sid = Demo().Text("select min(invc_sid) from Invoice");
  const std::string file =
      folders.CacheDir + "invoice_" + HexOfBuffer(sid.data(), sid.size()) + ".dat";
  { std::ofstream(file) << "cached"; }

  // The resources' environment with the program's cache folder, as main hands it.
  TResourceEnvironment env = CatalogueResources().Env;
  env.CacheDir = folders.CacheDir;
  auto exact = std::make_unique<TInvoiceRESTBO>(8, env);
  exact->SetFilterList("Invoice SID,EQ," + sid);
  EXPECT_EQ(exact->CachedInvoiceFile(), file);
  auto lower = std::make_unique<TInvoiceRESTBO>(8, env);
  lower->SetFilterList("invoice sid,EQ," + sid);
  EXPECT_EQ(lower->CachedInvoiceFile(), "");

  // No processor: the database answers.
  const THttpAnswer answer =
      RunRead(8, atCSV, {"Invoice SID", "Invoice SID,EQ," + sid, "", "", ""});
  EXPECT_EQ(answer.ResponseNo, 200);
  EXPECT_EQ(CsvRows(answer.ContentText), sid + "\n");

  // A processor: the script-based read answers.
  std::string script;
  TInvoiceRESTBO cached(8, env);
  cached.SetDecorator(std::make_unique<TCannedDecorator>(&script));
  cached.SetFormat(atJSON);
  cached.SetFilterList("Invoice SID,EQ," + sid);
  cached.SetAttributeList("Invoice SID");
  THttpAnswer scripted;
  scripted.ResponseNo = 500;
  cached.ReadRows(scripted);
  EXPECT_EQ(scripted.ResponseNo, 200);
  EXPECT_EQ(scripted.ContentText, "from the cache\r\r");
  EXPECT_NE(script.find("Locate( BOHandle, \"Invoice SID\", \"" + sid + "\" )"), std::string::npos)
      << script;
  std::filesystem::remove(file, ec);
}

// Statements the database refuses end the read as the pipeline prepared it.
TEST_F(CatalogueDatabaseTest, RefusedStatementsLeaveTheAnswerAlone) {
  const TRead cases[] = {
      {"Cust Sid", "", "Store Code", "", ""},  // sort on an alias without its join
  };
  for (const auto& read : cases) {
    SCOPED_TRACE(read.Cols + " / " + read.Sorts);
    const THttpAnswer answer = RunRead(5, atJSON, read);
    EXPECT_EQ(answer.ResponseNo, 500);
    EXPECT_EQ(answer.ContentText, "");
  }
}

// A select list without a readable attribute is the caller's omission: 400,
// raised before a statement is built into a session.
TEST_F(CatalogueDatabaseTest, EmptySelectListIsTheCallersError) {
  for (const char* cols : {"", "Foo,Customer Image", "Foo"}) {
    SCOPED_TRACE(cols);
    try {
      RunRead(5, atJSON, {cols, "", "", "", ""});
      ADD_FAILURE() << "the read was not refused";
    } catch (const EInvalidRequest& e) {
      EXPECT_EQ(e.HTTPCode(), 400);
      EXPECT_NE(e.Message().find("No readable attribute requested"), std::string::npos)
          << e.Message();
    }
  }
}

// A failure while the new customer gets its fields: a server error, and the
// customer and its address are rolled back with it.
TEST_F(CatalogueDatabaseTest, FailureAfterTheInsertRollsTheCustomerBack) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Demo().Path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "drop table cust_suppl", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string before = Demo().Text("select count(*) from customer") + "/" +
                             Demo().Text("select count(*) from cust_address");
  try {
    Post("", {"Sbs No", "Last Name", "Address1"}, {"1", "Rolled", "Back St"});
    ADD_FAILURE() << "the create succeeded";
  } catch (const EServerError& e) {
    EXPECT_EQ(e.HTTPCode(), 500);
    EXPECT_EQ(e.Message().rfind("Server Error: ", 0), 0u) << e.Message();
  }
  EXPECT_EQ(Demo().Text("select count(*) from customer") + "/" +
                Demo().Text("select count(*) from cust_address"),
            before);
}
