// The catalogue over real HTTP: the demo server on a free loopback port, each
// resource read in CSV, JSON and XML with filters, sorts and paging, and the
// rows compared with a direct query on the same demo database; customer
// create and update, and every error of the write path with its status.

#include <gtest/gtest.h>

#include "integration/uIntegrationKit.h"
#include "support/uTestRows.h"

namespace {

struct TQuery {
  std::string Cols, Filters, Sorts, Start, Limit;
  std::string Path(const std::string& resource) const {
    std::string p = "/v1/rest/" + resource + "?cols=" + UrlEncoded(Cols);
    if (!Filters.empty()) p += "&filters=" + UrlEncoded(Filters);
    if (!Sorts.empty()) p += "&sorts=" + UrlEncoded(Sorts);
    if (!Start.empty()) p += "&start=" + Start;
    if (!Limit.empty()) p += "&limit=" + Limit;
    return p;
  }
};

class CatalogueIntegration : public TSharedServerTest<CatalogueIntegration> {
 protected:
  static void SetUpTestSuite() { StartShared(DemoServerOptions(), DemoToken); }

  static std::string DatabasePath() { return DemoDatabasePath(*FServer); }

  // Every row of a direct query, "|" between columns, NULL as "".
  static std::string Dump(const std::string& sql) { return DumpRows(DatabasePath(), sql); }
  static std::string Text(const std::string& sql) { return FirstField(Dump(sql)); }

  httplib::Result Get(const std::string& path, const std::string& accept) {
    auto client = FServer->NewClient();
    return Send(*client, "GET", path, {{"vor-auth-token", FToken}, {"Accept", accept}});
  }
  httplib::Result Write(const std::string& verb, const std::string& filters,
                        const std::string& body) {
    auto client = FServer->NewClient();
    std::string path = "/v1/rest/customer";
    if (!filters.empty()) path += "?filters=" + UrlEncoded(filters);
    return Send(*client, verb, path, {{"vor-auth-token", FToken}, {"Accept", "application/json"}},
                body);
  }
};

}  // namespace

TEST_F(CatalogueIntegration, ReadsReturnTheRowsOfADirectQuery) {
  struct TCase {
    const char* Title;
    const char* Resource;
    TQuery Query;
    std::string Direct;
    bool Ordered;
  };
  const std::string vendor = Text("select min(vend_code) from invn_sbs");
  const TCase cases[] = {
      {"customers by name prefix, sorted, with address and store",
       "customer",
       {"Cust Sid,Last Name,Store Code,Address1", "Sbs No,EQ,1;Last Name,LK,m",
        "Last Name;Cust Sid,desc", "", ""},
       "select c.cust_sid, c.last_name, s.store_code, a.address1 from customer c left join store s "
       "on "
       "s.store_no = c.store_no left join cust_address a on a.cust_sid = c.cust_sid and a.addr_no "
       "= 1 "
       "where c.sbs_no = 1 and upper(c.last_name) like 'M%' order by c.last_name, c.cust_sid desc",
       true},
      {"customers paged",
       "customer",
       {"Cust Sid,First Name", "", "Cust Sid", "11", "7"},
       "select cust_sid, first_name from customer order by cust_sid limit 7 offset 10",
       true},
      {"customers modified in a period",
       "customer",
       {"Cust Sid", "Modified Date,GE,01/01/2018;Modified Date,LT,01/01/2020", "Cust Sid", "", ""},
       "select cust_sid from customer where modified_date >= '2018-01-01' and modified_date < "
       "'2020-01-01' "
       "order by cust_sid",
       true},
      {"inventory of a vendor",
       "inventory",
       {"Item Sid,SbsNo,Description1,Vend Company", "Vendor Code,EQ," + vendor, "", "", ""},
       "select i.item_sid, s.sbs_no, s.description1, v.vend_name from Inventory i join invn_sbs s "
       "on "
       "s.item_sid = i.item_sid left join vendor v on v.vend_code = s.vend_code where s.vend_code "
       "= '" +
           vendor + "'",
       false},
      {"quantities of one store",
       "quantities",
       {"ITEM_SID,Store Code,Subsidiary Name", "Store No,EQ,3", "", "", ""},
       "select q.item_sid, t.store_code, b.sbs_name from invn_sbs_qty q left join store t on "
       "t.store_no = "
       "q.store_no and t.sbs_no = q.sbs_no left join subsidiary b on b.sbs_no = q.sbs_no where "
       "q.store_no = 3",
       false},
      {"prices of a season",
       "prices",
       {"ITEM_SID,PRICE_LVL,Season", "SEASON_ID,EQ,1", "", "", ""},
       "select p.item_sid, p.price_lvl, s.season_name from invn_sbs_price p left join season s on "
       "s.season_id "
       "= p.season_id where p.season_id = 1",
       false},
      {"invoices of a store",
       "invoice",
       {"Invoice SID,Invoice Number,Subsidiary Number", "Store No,EQ,2", "", "", ""},
       "select invc_sid, invc_no, sbs_no from Invoice where store_no = 2",
       false},
      {"tenders of an invoice range",
       "tender",
       {"Doc_No,Card Type", "Invoice SID,LE,300000050", "", "", ""},
       "select doc_no, crd_type from invc_tender where invc_sid <= 300000050",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    const auto res = Get(c.Query.Path(c.Resource), "application/csv");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->reason;
    const std::string expected = Dump(c.Direct);
    EXPECT_FALSE(expected.empty()) << "the direct query found no rows";
    const std::string rows = CsvRows(res->body);
    EXPECT_EQ(c.Ordered ? rows : SortedLines(rows), c.Ordered ? expected : SortedLines(expected));
  }
}

TEST_F(CatalogueIntegration, ReadsInEachFormat) {
  const std::string sid = Text("select min(cust_sid) from customer");
  const std::string last = Text("select last_name from customer where cust_sid = " + sid);
  const TQuery query{"Cust Sid,Last Name", "Cust Sid,EQ," + sid, "", "", ""};
  auto res = Get(query.Path("customer"), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "[{\"Cust Sid\":\"" + sid + "\",\"Last Name\":\"" + last + "\"}]");
  res = Get(query.Path("customer"), "application/xml");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "<Customers><Customer><ATT id='Cust Sid'>" + sid +
                           "</ATT><ATT id='Last Name'>" + last + "</ATT></Customer></Customers>");
  res = Get(query.Path("customer"), "application/csv");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "\"Cust Sid\",\"Last Name\"\r\n\"" + sid + "\",\"" + last + "\"\r\n");
  res = Get(TQuery{"ITEM_SID", "ITEM_SID,EQ,0", "", "", ""}.Path("prices"), "application/xml");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "<InventoryQuantities></InventoryQuantities>");
}

TEST_F(CatalogueIntegration, CreateAndUpdateACustomer) {
  auto res =
      Write("POST", "",
            "{\"Customers\":[{\"Sbs No\":\"2\",\"First Name\":\"Wire\",\"Last Name\":\"Created\","
            "\"Active\":\"1\",\"Address1\":\"7 Loop Rd\",\"ZIP\":\"12345\"}]}");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->reason;
  const std::string prefix = "{\"Customers\":[{\"Cust Sid\":\"";
  ASSERT_EQ(res->body.rfind(prefix, 0), 0u) << res->body;
  const std::string key =
      res->body.substr(prefix.size(), res->body.find('"', prefix.size()) - prefix.size());
  EXPECT_EQ(
      Dump("select sbs_no, first_name, last_name, active from customer where cust_sid = " + key),
      "2|Wire|Created|1\n");
  EXPECT_EQ(Dump("select addr_no, address1, zip from cust_address where cust_sid = " + key),
            "1|7 Loop Rd|12345\n");
  EXPECT_EQ(Text("select count(*) from cust_suppl where cust_sid = " + key),
            Text("select count(*) from udf where sbs_no = 2 and udf_type = 1"));

  res = Write("PUT", "Cust Sid,EQ," + key,
              "{\"Customers\":[{\"Last Name\":\"Updated\",\"Address1\":\"8 Loop Rd\"}]}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->reason;
  EXPECT_EQ(Text("select last_name from customer where cust_sid = " + key), "Updated");
  EXPECT_EQ(Text("select address1 from cust_address where addr_no = 1 and cust_sid = " + key),
            "8 Loop Rd");

  res = Write("PUT", "Cust Sid,EQ,1", "{\"Customers\":[{\"Last Name\":\"Nobody\"}]}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  // The server's own message, not framed data: labelled as such.
  EXPECT_EQ(res->body, "Record(s) not found");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
}

TEST_F(CatalogueIntegration, WriteErrorsAnswerWithTheirStatusAndChangeNothing) {
  const std::string snapshot =
      "select (select count(*) from customer) || '/' || (select count(*) from "
      "cust_address) || '/' || (select group_concat(last_name) from customer)";
  const std::string before = Text(snapshot);
  const std::string sid = Text("select min(cust_sid) from customer");
  struct TCase {
    const char* Title;
    const char* Verb;
    std::string Filters;
    std::string Record;
    int Status;
    std::string Reason;  // empty: not checked
  };
  const TCase cases[] = {
      {"PUT without the key", "PUT", "Sbs No,EQ,1", "{\"Last Name\":\"X\"}", 400,
       "Invalid Request: Record identifier not specified for update"},
      {"PUT with NE on the key", "PUT", "Cust Sid,NE,0", "{\"Last Name\":\"X\",\"Address1\":\"X\"}",
       400, "Invalid Request: Record identifier not specified for update"},
      {"PUT with an unknown filter", "PUT", "Cust Sid,EQ," + sid + ";Shoe Size,EQ,9",
       "{\"Last Name\":\"X\"}", 400, "Invalid Request: Invalid column specified in filters"},
      {"POST without a subsidiary", "POST", "", "{\"Last Name\":\"X\"}", 400,
       "Invalid Request: Subsidiary number was not specified"},
      {"POST with a value that does not convert", "POST", "", "{\"Sbs No\":\"1\",\"Active\":\"2\"}",
       400, "Invalid Request: Invalid value specified for attribute \"Active\""},
      {"PUT with a user-defined field", "PUT", "Cust Sid,EQ," + sid,
       "{\"Last Name\":\"X\",\"UDF 3 Value\":\"v\"}", 400,
       "Functionality not implemented: Customer UDF write"},
      {"POST with a user-defined field", "POST", "", "{\"Sbs No\":\"1\",\"Aux 1 Value\":\"v\"}",
       500, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    const auto res = Write(c.Verb, c.Filters, "{\"Customers\":[" + c.Record + "]}");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.Status);
    if (!c.Reason.empty()) {
      // The status line carries the message as its reason phrase.
      EXPECT_EQ(res->reason, c.Reason);
    }
  }
  EXPECT_EQ(Text(snapshot), before);
}

// A payload value that is not well-formed UTF-8 would be stored and break
// every later read of its row: refused in each format, nothing written.
TEST_F(CatalogueIntegration, InvalidUtf8ValueIsRefusedInEveryFormat) {
  const std::string snapshot =
      "select (select count(*) from customer) || '/' || (select count(*) from "
      "cust_address) || '/' || (select group_concat(last_name) from customer)";
  const std::string before = Text(snapshot);
  const std::string sid = Text("select min(cust_sid) from customer");
  const std::string bad = "Zrel\xff\xfe";
  struct TCase {
    const char* Title;
    const char* Verb;
    const char* Accept;
    std::string Body;
    std::string Attribute;
  };
  const TCase cases[] = {
      {"JSON", "POST", "application/json",
       "{\"Customers\":[{\"Sbs No\":\"1\",\"Last Name\":\"" + bad + "\"}]}", "Last Name"},
      {"XML", "POST", "application/xml",
       "<Customers><Customer><ATT id=\"Sbs No\">1</ATT><ATT id=\"First Name\">" + bad +
           "</ATT></Customer></Customers>",
       "First Name"},
      {"CSV", "POST", "application/csv", "\"Sbs No\",\"Address1\"\r\n\"1\",\"" + bad + "\"\r\n",
       "Address1"},
      // A lone continuation byte, an overlong slash and a UTF-16 surrogate.
      {"JSON continuation byte", "PUT", "application/json",
       "{\"Customers\":[{\"Last Name\":\"a\x80z\"}]}", "Last Name"},
      {"XML overlong", "PUT", "application/xml",
       "<Customers><Customer><ATT id=\"Last Name\">\xc0\xaf</ATT></Customer></Customers>",
       "Last Name"},
      {"CSV surrogate", "PUT", "application/csv", "\"Address1\"\r\n\"\xed\xa0\x80\"\r\n",
       "Address1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    auto client = FServer->NewClient();
    httplib::Request req;
    req.method = c.Verb;
    req.path = "/v1/rest/customer";
    if (std::string_view(c.Verb) == "PUT")
      req.path += "?filters=" + UrlEncoded("Cust Sid,EQ," + sid);
    req.headers = {{"vor-auth-token", FToken}, {"Accept", c.Accept}, {"Content-Type", c.Accept}};
    req.body = c.Body;
    const auto res = client->send(req);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->reason,
              "Invalid Request: Invalid value specified for attribute \"" + c.Attribute + "\"");
  }
  EXPECT_EQ(Text(snapshot), before);
}

// An update whose customer row is not found changes nothing, its address
// included: the whole record is rolled back and the answer is 404.
TEST_F(CatalogueIntegration, UpdateOfACustomerNotFoundChangesNoAddress) {
  const std::string sid = Text("select min(cust_sid) from customer");
  const std::string snapshot =
      "select c.first_name || '/' || a.address1 from customer c join cust_address a on "
      "a.cust_sid = c.cust_sid and a.addr_no = 1 where c.cust_sid = " +
      sid;
  const std::string before = Text(snapshot);
  ASSERT_FALSE(before.empty());
  const auto res =
      Write("PUT", "Sbs No,EQ,99;Cust Sid,EQ," + sid,
            "{\"Customers\":[{\"First Name\":\"Never\",\"Address1\":\"1 Never Rd\"}]}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->body, "Record(s) not found");
  EXPECT_EQ(Text(snapshot), before);
}

// Requests a client got wrong are answered 400 with the reason, not 500 (nor
// with another answer than was asked for), and change nothing.
TEST_F(CatalogueIntegration, MalformedRequestsAre400AndChangeNothing) {
  const std::string snapshot =
      "select (select count(*) from customer) || '/' || (select count(*) from cust_address)";
  const std::string before = Text(snapshot);
  std::string manyColumns = "\"Sbs No\"";
  for (int i = 0; i < 100000; ++i) manyColumns += ",c" + std::to_string(i);
  std::string manyValues = "1";
  for (int i = 1; i < 100000; ++i) manyValues += ",x";
  const auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // Each body over a limit follows a good record, which must not be created
  // either: the whole body is checked first.
  const std::string goodJson = "{\"Sbs No\":\"1\",\"Last Name\":\"Limit\"}";
  const std::string goodXml =
      "<Customer><ATT id=\"Sbs No\">1</ATT><ATT id=\"Last Name\">Limit</ATT></Customer>";
  const std::string csvHead = "\"Sbs No\",\"Last Name\"\r\n1,Limit\r\n";
  struct TCase {
    const char* Title;
    const char* Verb;
    std::string Path;
    const char* Accept;
    std::string Body;
    const char* Reason;  // the start of the reason phrase
  };
  const TCase cases[] = {
      {"NUL in a filter value", "GET",
       "/v1/rest/customer?cols=Cust%20Sid&filters=Last%20Name%2CEQ%2Ca%00b", "application/json", "",
       "Invalid Request: Invalid filter specification (NUL character)"},
      {"start beyond 2^63", "GET", "/v1/rest/customer?cols=Cust%20Sid&start=9223372036854775808",
       "application/json", "", "Invalid Request: Invalid value for \"start\""},
      {"limit beyond 2^31", "GET", "/v1/rest/customer?cols=Cust%20Sid&limit=2147483648",
       "application/json", "", "Invalid Request: Invalid value for \"limit\""},
      {"2 MiB CSV line", "POST", "/v1/rest/customer", "application/csv",
       "\"Sbs No\",\"Last Name\"\r\n1,\"" + std::string(2 * 1024 * 1024, 'x') + "\"\r\n",
       "Invalid Request: Line 2 of the CSV is longer than"},
      {"100,000 CSV columns", "POST", "/v1/rest/customer", "application/csv",
       manyColumns + "\r\n1\r\n", "Invalid Request: Line 1 of the CSV is longer than"},
      {"JSON nested 40 deep", "POST", "/v1/rest/customer", "application/json",
       "{\"Customers\":[" + goodJson + ",{\"Sbs No\":\"1\",\"Last Name\":" + repeat("[", 40) +
           repeat("]", 40) + "}]}",
       "Invalid Request: The JSON body is nested deeper than 32 levels"},
      {"XML nested 40 deep", "POST", "/v1/rest/customer", "application/xml",
       "<Customers>" + goodXml + "<Customer>" + repeat("<x>", 40) + repeat("</x>", 40) +
           "</Customer></Customers>",
       "Invalid Request: The XML body is nested deeper than 32 levels"},
      {"CSV line with a value too many", "POST", "/v1/rest/customer", "application/csv",
       csvHead + "1,Limit,extra\r\n",
       "Invalid Request: Line 3 of the CSV has 3 values for 2 columns"},
      {"CSV line with 100,000 values", "POST", "/v1/rest/customer", "application/csv",
       csvHead + manyValues + "\r\n",
       "Invalid Request: Line 3 of the CSV has 100000 values for 2 columns"},
      {"2 MiB CSV line after a good line", "POST", "/v1/rest/customer", "application/csv",
       csvHead + "1,\"" + std::string(2 * 1024 * 1024, 'x') + "\"\r\n",
       "Invalid Request: Line 3 of the CSV is longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    auto client = FServer->NewClient();
    httplib::Request req;
    req.method = c.Verb;
    req.path = c.Path;
    req.headers = {{"vor-auth-token", FToken}, {"Accept", c.Accept}};
    req.body = c.Body;
    const auto res = client->send(req);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->reason.rfind(c.Reason, 0), 0u) << res->reason;
  }
  EXPECT_EQ(Text(snapshot), before);
}
