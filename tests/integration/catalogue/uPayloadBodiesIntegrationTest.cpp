// Request bodies over real HTTP: the demo server on a free loopback port takes
// a POST or PUT body whole or refuses it whole. Malformed bodies in each
// format answer 400 and create nothing; standard JSON as any library writes
// it creates every record with its values; XML character and entity
// references are stored as the characters they name; a batch whose record
// fails answers that record's status, never 201 or 200, and tells how many
// records were written.

#include <gtest/gtest.h>

#include "integration/uIntegrationKit.h"
#include "support/uTestRows.h"

namespace {

class PayloadBodies : public TSharedServerTest<PayloadBodies> {
 protected:
  static void SetUpTestSuite() { StartShared(DemoServerOptions(), DemoToken); }

  // The rows of a direct query on the demo database, "|" between columns,
  // "\n" after each row, NULL as ""; text bound as ?1 when given.
  static std::string Dump(const std::string& sql, const std::string& text = {}) {
    return DumpRows(DemoDatabasePath(*FServer), sql, text);
  }

  static std::string CustomerCount() { return Dump("select count(*) from customer"); }

  // A POST or PUT with the body in the format accept names.
  static httplib::Result Write(const std::string& verb, const std::string& accept,
                               const std::string& body, const std::string& filters = {}) {
    auto client = FServer->NewClient();
    httplib::Request req;
    req.method = verb;
    req.path = "/v1/rest/customer";
    if (!filters.empty()) req.path += "?filters=" + UrlEncoded(filters);
    req.headers = {{"vor-auth-token", FToken}, {"Accept", accept}, {"Content-Type", accept}};
    req.body = body;
    return client->send(req);
  }

  static httplib::Result Get(const std::string& path) {
    auto client = FServer->NewClient();
    return Send(*client, "GET", path, {{"vor-auth-token", FToken}, {"Accept", "application/json"}});
  }
};

constexpr const char* kJson = "application/json";
constexpr const char* kXml = "application/xml";
constexpr const char* kCsv = "application/csv";

struct TBodyCase {
  std::string Title;
  const char* Accept;
  std::string Body;
};

const std::string kGoodJson =
    R"({"Customers":[{"Sbs No":"1","Last Name":"Mj1"},{"Sbs No":"1","Last Name":"Mj2"}]})";
const std::string kGoodXml =
    R"(<Customers><Customer><ATT id="Sbs No">1</ATT><ATT id="Last Name">Mx1</ATT></Customer>)"
    R"(<Customer><ATT id="Sbs No">1</ATT><ATT id="Last Name">Mx2</ATT></Customer></Customers>)";
const std::string kGoodCsv = "\"Sbs No\",\"Last Name\",\"First Name\"\r\n1,Mc1,A\r\n1,Mc2,B\r\n";

std::vector<TBodyCase> MalformedBodies() {
  std::vector<TBodyCase> cases;
  auto cut = [](const std::string& body, const std::string& after) {
    return body.substr(0, body.find(after) + after.size());
  };
  // JSON: truncated at several points, unbalanced, bytes after the body.
  cases.push_back({"JSON cut after the first record", kJson, cut(kGoodJson, "\"Mj1\"},")});
  cases.push_back(
      {"JSON cut inside a name", kJson, cut(kGoodJson, "\"Mj1\"},{\"Sbs No\":\"1\",\"La")});
  cases.push_back({"JSON cut inside a value", kJson, cut(kGoodJson, "\"Mj")});
  cases.push_back(
      {"JSON cut before the last brace", kJson, kGoodJson.substr(0, kGoodJson.size() - 1)});
  cases.push_back({"JSON cut after the last record", kJson, cut(kGoodJson, "\"Mj2\"}")});
  cases.push_back(
      {"JSON one bracket too many", kJson, kGoodJson.substr(0, kGoodJson.size() - 1) + "]}"});
  cases.push_back({"JSON the array not closed", kJson, cut(kGoodJson, "\"Mj2\"}") + "}"});
  cases.push_back({"JSON a record not closed", kJson, cut(kGoodJson, "\"Mj2\"") + "]}"});
  cases.push_back({"JSON a letter after the body", kJson, kGoodJson + "x"});
  cases.push_back({"JSON a second body after the body", kJson, kGoodJson + kGoodJson});
  cases.push_back({"JSON a comma after the last member", kJson,
                   R"({"Customers":[{"Sbs No":"1","Last Name":"Mj1",}]})"});
  cases.push_back(
      {"JSON an unquoted word", kJson,
       R"({"Customers":[{"Sbs No":"1","Last Name":"Mj1"},{"Sbs No":1,"Last Name":Mj2}]})"});
  // XML: truncated, an element left open, wrong end tags, bytes after it.
  cases.push_back({"XML cut after the first record", kXml, cut(kGoodXml, "Mx1</ATT></Customer>")});
  cases.push_back(
      {"XML cut inside a tag", kXml, cut(kGoodXml, "Mx1</ATT></Customer><Customer><ATT id=\"Sb")});
  cases.push_back({"XML cut inside a value", kXml, cut(kGoodXml, ">Mx")});
  cases.push_back({"XML cut before the last >", kXml, kGoodXml.substr(0, kGoodXml.size() - 1)});
  cases.push_back(
      {"XML an element left open", kXml,
       R"(<Customers><Customer><ATT id="Sbs No">1</ATT><ATT id="Last Name">Mx1</Customer>)"
       R"(<Customer><ATT id="Sbs No">1</ATT></Customer></Customers>)"});
  cases.push_back({"XML the record left open", kXml,
                   R"(<Customers><Customer><ATT id="Sbs No">1</ATT><ATT id="Last Name">Mx1</ATT>)"
                   R"(</Customers>)"});
  cases.push_back({"XML one end tag too many", kXml,
                   cut(kGoodXml, "Mx1</ATT></Customer>") + "</Customer></Customers>"});
  cases.push_back({"XML text after the body", kXml, kGoodXml + "x"});
  cases.push_back({"XML an element after the body", kXml, kGoodXml + "<Customers/>"});
  // CSV: ragged lines first and last, truncated inside a quote or a line.
  cases.push_back({"CSV the first record short", kCsv,
                   "\"Sbs No\",\"Last Name\",\"First Name\"\r\n1,Mc1\r\n1,Mc2,B\r\n"});
  cases.push_back({"CSV the last record short", kCsv,
                   "\"Sbs No\",\"Last Name\",\"First Name\"\r\n1,Mc1,A\r\n1,Mc2\r\n"});
  cases.push_back({"CSV the first record long", kCsv,
                   "\"Sbs No\",\"Last Name\",\"First Name\"\r\n1,Mc1,A,X\r\n1,Mc2,B\r\n"});
  cases.push_back({"CSV the last record long", kCsv,
                   "\"Sbs No\",\"Last Name\",\"First Name\"\r\n1,Mc1,A\r\n1,Mc2,B,X"});
  cases.push_back({"CSV an empty line between records", kCsv,
                   "\"Sbs No\",\"Last Name\",\"First Name\"\r\n1,Mc1,A\r\n\r\n1,Mc2,B\r\n"});
  cases.push_back({"CSV lines ended by line feeds alone", kCsv,
                   "\"Sbs No\",\"Last Name\",\"First Name\"\n1,Mc1,A\n1,Mc2,B\n"});
  cases.push_back({"CSV cut after a comma", kCsv, cut(kGoodCsv, "Mc1,A\r\n1,")});
  cases.push_back({"CSV cut inside a quoted value", kCsv,
                   "\"Sbs No\",\"Last Name\",\"First Name\"\r\n1,Mc1,A\r\n1,\"Mc2"});
  return cases;
}

}  // namespace

// Each body is refused whole: 400 with a reason that names the place, and the
// database holds as many customers as before.
TEST_F(PayloadBodies, MalformedBodiesAre400AndCreateNothing) {
  const std::string before = CustomerCount();
  for (const auto& c : MalformedBodies()) {
    SCOPED_TRACE(c.Title + ": " + c.Body);
    const auto res = Write("POST", c.Accept, c.Body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->reason.rfind("Invalid Request: ", 0), 0u) << res->reason;
    const bool placed = res->reason.find(" offset ") != std::string::npos ||
                        res->reason.find("Line ") != std::string::npos;
    EXPECT_TRUE(placed) << res->reason;
    EXPECT_EQ(CustomerCount(), before);
  }
}

// A body cut off after its first record, as a dropped connection leaves it,
// used to answer 201 with the first record created.
TEST_F(PayloadBodies, TruncatedJsonBodyCreatesNothing) {
  const std::string before = CustomerCount();
  const auto res =
      Write("POST", kJson,
            R"({"Customers":[{"Last Name":"Qc1","Sbs No":"1"},{"Last Name":"Qc2","Sbs No":"1")");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(res->reason,
            "Invalid Request: The JSON body ends before it is complete at offset 78 "
            "(record 2)");
  EXPECT_EQ(CustomerCount(), before);
  EXPECT_EQ(Dump("select count(*) from customer where last_name in ('Qc1', 'Qc2')"), "0\n");
}

// A blank after a comma inside a record used to end the body there: 201 with
// the records after it silently dropped.
TEST_F(PayloadBodies, BlankAfterACommaCreatesEveryRecord) {
  const auto res = Write(
      "POST", kJson,
      R"({"Customers":[{"Last Name":"PrettyA","Sbs No":"1"},{"Last Name": "PrettyB", "Sbs No": "1"}]})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->get_header_value("vor-records-written"), "2");
  EXPECT_EQ(Dump("select last_name, sbs_no from customer where last_name like 'Pretty_' "
                 "order by last_name"),
            "PrettyA|1\nPrettyB|1\n");
}

// Standard JSON as libraries write it: every record created with its values.
TEST_F(PayloadBodies, StandardJsonCreatesEveryRecordWithItsValues) {
  struct TCase {
    const char* Title;
    std::string Body;
  };
  // Two records; the marker {N} is replaced by the case's number.
  const TCase cases[] = {
      {"indented",
       "{\n  \"Customers\": [\n    {\n      \"Sbs No\": \"1\",\n      \"Last Name\": \"Std{N}a\",\n"
       "      \"First Name\": \"Ann\"\n    },\n    {\n      \"Sbs No\": \"1\",\n"
       "      \"Last Name\": \"Std{N}b\",\n      \"First Name\": \"Bob\"\n    }\n  ]\n}\n"},
      {"blanks after every comma and colon",
       R"({"Customers": [{"Sbs No": "1", "Last Name": "Std{N}a", "First Name": "Ann"}, )"
       R"({"Sbs No": "1", "Last Name": "Std{N}b", "First Name": "Bob"}]})"},
      {"blanks around every structural character",
       " { \"Customers\" : [ { \"Sbs No\" : \"1\" , \"Last Name\" : \"Std{N}a\" , \"First Name\" : "
       "\"Ann\" } , { \"Sbs No\" : \"1\" , \"Last Name\" : \"Std{N}b\" , \"First Name\" : \"Bob\" "
       "} ] } "},
      {"CRLF line ends and tabs",
       "{\r\n\t\"Customers\":[\r\n\t{\"Sbs No\":\"1\",\r\n\t\"Last Name\":\"Std{N}a\",\r\n\t"
       "\"First Name\":\"Ann\"},\r\n\t{\"Sbs No\":\"1\",\r\n\t\"Last Name\":\"Std{N}b\",\r\n\t"
       "\"First Name\":\"Bob\"}\r\n]\r\n}\r\n"},
      {"null as a value",
       R"({"Customers":[{"Sbs No":"1","Last Name":"Std{N}a","First Name":"Ann","Notes":null},)"
       R"({"Sbs No":"1","Last Name":"Std{N}b","First Name":"Bob","Info1":null}]})"},
      {"numbers and booleans",
       R"({"Customers":[{"Sbs No":1,"Last Name":"Std{N}a","First Name":"Ann","Station":3,)"
       R"("Charge Limit":1500.5,"Active":1,"Info1":true},)"
       R"({"Sbs No":1,"Last Name":"Std{N}b","First Name":"Bob","Station":0,)"
       R"("Charge Limit":-2.25e1,"Active":0,"Info1":false}]})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    const std::string tag = std::to_string(++n);
    std::string body = c.Body;
    for (auto at = body.find("{N}"); at != std::string::npos; at = body.find("{N}"))
      body.replace(at, 3, tag);
    const auto res = Write("POST", kJson, body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 201) << res->reason;
    EXPECT_EQ(res->get_header_value("vor-records-written"), "2");
    const std::string rows = Dump(
        "select last_name, first_name, sbs_no from customer where last_name like ?1 "
        "order by last_name",
        "Std" + tag + "_");
    EXPECT_EQ(rows, "Std" + tag + "a|Ann|1\nStd" + tag + "b|Bob|1\n");
  }
  // The typed values of the last case, as the columns hold them.
  EXPECT_EQ(Dump("select last_name, station, credit_limit, active, info1 from customer "
                 "where last_name like 'Std6_' order by last_name"),
            "Std6a|3|1500.5|1|TRUE\nStd6b|0|-22.5|0|FALSE\n");
  EXPECT_EQ(Dump("select coalesce(notes, ''), coalesce(info1, '') from customer "
                 "where last_name like 'Std5_' order by last_name"),
            "|\n|\n");
}

// XML written by a standard library carries non-ASCII letters and markup
// characters as references: stored as the characters they name, read back
// in JSON exactly as the same value posted in JSON.
TEST_F(PayloadBodies, XmlReferencesAreStoredAsTheirCharacters) {
  struct TCase {
    const char* Written;  // in the XML body
    const char* Meant;    // the characters, UTF-8
  };
  const TCase cases[] = {
      {"Jos&#233;", "Jos\xC3\xA9"},
      {"Stra&#xDF;e",
       "Stra\xC3\x9F"
       "e"},
      {"&#937;mega", "\xCE\xA9mega"},
      {"&#26085;&#x672C;", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"Smith &amp; Sons", "Smith & Sons"},
      {"&lt;tag&gt; &amp; amp;", "<tag> & amp;"},
      {"&#x41;&#65;bc", "AAbc"},
      {"&quot;Q&quot; &apos;s", "\"Q\" 's"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Written);
    const std::string first = "Ref" + std::to_string(++n);
    const auto xml =
        Write("POST", kXml,
              "<Customers><Customer><ATT id=\"Sbs No\">1</ATT><ATT id=\"First Name\">" + first +
                  "x</ATT><ATT id=\"Last Name\">" + c.Written + "</ATT></Customer></Customers>");
    ASSERT_TRUE(xml);
    ASSERT_EQ(xml->status, 201) << xml->reason;
    std::string escaped;  // the meant text as a JSON string's content
    for (const char ch : std::string(c.Meant)) {
      if (ch == '"' || ch == '\\') escaped += '\\';
      escaped += ch;
    }
    const auto json = Write("POST", kJson,
                            R"({"Customers":[{"Sbs No":"1","First Name":")" + first +
                                R"(j","Last Name":")" + escaped + R"("}]})");
    ASSERT_TRUE(json);
    ASSERT_EQ(json->status, 201) << json->reason;
    EXPECT_EQ(Dump("select last_name from customer where first_name = ?1", first + "x"),
              std::string(c.Meant) + "\n");
    const auto readXml = Get("/v1/rest/customer?cols=Last%20Name&filters=" +
                             UrlEncoded("First Name,EQ," + first + "x"));
    const auto readJson = Get("/v1/rest/customer?cols=Last%20Name&filters=" +
                              UrlEncoded("First Name,EQ," + first + "j"));
    ASSERT_TRUE(readXml && readJson);
    EXPECT_EQ(readXml->status, 200);
    EXPECT_NE(readXml->body.find("Last Name"), std::string::npos) << readXml->body;
    EXPECT_EQ(readXml->body, readJson->body);
  }
}

// A reference that names no character, or an entity XML does not define,
// refuses the body; the good record before it is not created either.
TEST_F(PayloadBodies, BadXmlReferenceIs400AndCreatesNothing) {
  const std::string before = CustomerCount();
  const char* bad[] = {"&#0;", "&#xD800;", "&#1114112;", "&eacute;", "&#xZZ;"};
  for (const char* ref : bad) {
    SCOPED_TRACE(ref);
    const auto res = Write(
        "POST", kXml,
        std::string(R"(<Customers><Customer><ATT id="Sbs No">1</ATT><ATT id="Last Name">Good)"
                    R"(</ATT></Customer><Customer><ATT id="Sbs No">1</ATT><ATT id="Last Name">)") +
            "Bad" + ref + "</ATT></Customer></Customers>");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->reason.rfind("Invalid Request: The XML body has ", 0), 0u) << res->reason;
    EXPECT_NE(res->reason.find("(record 2)"), std::string::npos) << res->reason;
    EXPECT_EQ(CustomerCount(), before);
  }
}

// NUL in a value is refused like invalid UTF-8, in every format, before any
// record is created.
TEST_F(PayloadBodies, NulInAValueIs400AndCreatesNothing) {
  using namespace std::string_literals;
  const std::string before = CustomerCount();
  const TBodyCase cases[] = {
      {"JSON escape", kJson,
       R"({"Customers":[{"Sbs No":"1","Last Name":"N1"},{"Sbs No":"1","Last Name":"N\u0000ul"}]})"},
      {"JSON raw", kJson,
       "{\"Customers\":[{\"Sbs No\":\"1\",\"Last Name\":\"N1\"},{\"Sbs No\":\"1\",\"Last Name\":"
       "\"N\0ul\"}]}"s},
      {"CSV", kCsv, "\"Sbs No\",\"Last Name\"\r\n1,N1\r\n1,N\0ul\r\n"s},
      {"XML", kXml,
       "<Customers><Customer><ATT id=\"Sbs No\">1</ATT><ATT id=\"Last Name\">N\0ul</ATT>"
       "</Customer></Customers>"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    const auto res = Write("POST", c.Accept, c.Body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->reason, "Invalid Request: Invalid value specified for attribute \"Last Name\"");
    EXPECT_EQ(CustomerCount(), before);
  }
}

// A record that fails for a reason only the database knows ends the batch
// with that record's status: the records before it are written (the header
// says how many), the ones after it are not tried, and the answer is never
// 201 or 200.
TEST_F(PayloadBodies, FailingRecordEndsTheBatchWithItsStatus) {
  const auto post = Write(
      "POST", kJson,
      R"({"Customers":[{"Sbs No":"1","Last Name":"Batch1"},)"
      R"({"Sbs No":"1","Last Name":"Batch2","Aux 1 Value":"v"},{"Sbs No":"1","Last Name":"Batch3"}]})");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 500);
  EXPECT_EQ(post->get_header_value("vor-records-written"), "1");
  EXPECT_EQ(Dump("select last_name from customer where last_name like 'Batch_'"), "Batch1\n");
  // The body names the record that was created.
  const std::string sid = Dump("select cust_sid from customer where last_name = 'Batch1'");
  EXPECT_NE(post->body.find(sid.substr(0, sid.size() - 1)), std::string::npos) << post->body;

  // An update whose row is no longer there: the first record moves the
  // customer to store 4, so the second, filtered on store 3, finds nothing.
  const std::string id = sid.substr(0, sid.size() - 1);
  ASSERT_EQ(Write("PUT", kJson, R"({"Customers":[{"Store No":"3"}]})", "Cust Sid,EQ," + id)->status,
            200);
  const auto put = Write("PUT", kJson,
                         R"({"Customers":[{"Store No":"4"},{"First Name":"Never"},)"
                         R"({"Store No":"3","First Name":"Never"}]})",
                         "Cust Sid,EQ," + id + ";Store No,EQ,3");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 404);
  EXPECT_EQ(put->body, "Record(s) not found");
  EXPECT_EQ(put->get_header_value("vor-records-written"), "1");
  EXPECT_EQ(Dump("select store_no, coalesce(first_name, '') from customer where cust_sid = " + id),
            "4|\n");
}
