// Dates through the real server, on the embedded backend and over the Oracle
// backend with the client-library double: a date filter value in the form
// the server writes dates selects what the short date format of the same
// instant selects, a value that is not a date is refused with 400, and a
// DATE-valued attribute written in the wire's form is stored as that date
// and read back so (a bad one refused with 400, nothing written).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "integration/uIntegrationKit.h"
#include "support/uOciDoubleServer.h"

namespace {

enum class TBackend { Embedded, OciDouble };

std::string BackendName(const ::testing::TestParamInfo<TBackend>& info) {
  return info.param == TBackend::Embedded ? "Embedded" : "OciDouble";
}

// The rows of a CSV answer, header dropped, quotes removed, each split at ",".
std::vector<std::vector<std::string>> CsvRows(const std::string& body) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(body);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) {
      field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
      row.push_back(field);
    }
    rows.push_back(row);
  }
  return rows;
}

// "yyyy-mm-ddThh:nn:ss" as "mm/dd/yyyy hh:nn:ss"; "yyyy-mm-dd" as "mm/dd/yyyy".
std::string ShortForm(const std::string& iso) {
  std::string text = iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4);
  if (iso.size() > 10) text += " " + iso.substr(11, 8);
  return text;
}

class DateValuesIntegration : public ::testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    if (GetParam() == TBackend::Embedded) {
      FEmbedded = std::make_unique<TServerFixture>(DemoServerOptions());
      ASSERT_TRUE(FEmbedded->Start()) << FEmbedded->Error();
      FServer = FEmbedded.get();
    } else {
      FOci = std::make_unique<TOciDoubleServer>(DemoServerOptions());
      ASSERT_TRUE(FOci->Start()) << FOci->Error();
      FServer = &FOci->Server();
    }
    FClient = FServer->NewClient();
    FToken = Login(*FClient, kDemoUser, DemoPassword(*FServer));
    ASSERT_FALSE(FToken.empty()) << FServer->Output();
  }

  httplib::Result Request(const std::string& verb, const std::string& path,
                          const std::string& body = {}) {
    return Send(*FClient, verb, path,
                {{"vor-auth-token", FToken},
                 {"Accept", verb == "GET" ? "application/csv" : "application/json"}},
                body);
  }

  httplib::Result Read(const std::string& resource, const std::string& cols,
                       const std::string& filters) {
    return Request("GET", "/v1/rest/" + resource + "?cols=" + UrlEncoded(cols) +
                              "&filters=" + UrlEncoded(filters));
  }

  // The first column of the rows the filter selects, sorted.
  std::vector<std::string> Keys(const std::string& resource, const std::string& key,
                                const std::string& filters) {
    const auto res = Read(resource, key, filters);
    if (!res) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    EXPECT_EQ(res->status, 200) << filters << ": " << res->reason;
    std::vector<std::string> keys;
    for (const auto& row : CsvRows(res->body)) keys.push_back(row.at(0));
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  std::unique_ptr<TServerFixture> FEmbedded;
  std::unique_ptr<TOciDoubleServer> FOci;
  TServerFixture* FServer = nullptr;
  std::unique_ptr<httplib::Client> FClient;
  std::string FToken;
};

// A resource, its key and one of its date attributes.
struct TDateResource {
  const char* Resource;
  const char* Key;
  const char* Attribute;
};

constexpr TDateResource kResources[] = {
    {"customer", "Cust Sid", "Modified Date"},
    {"inventory", "Item Sid", "Created Date"},
    {"invoice", "Invoice SID", "Posted Date"},
};

TEST_P(DateValuesIntegration, DateFilterValuesAreTheServersOwnOrTheShortFormsOrRefused) {
  for (const auto& r : kResources) {
    SCOPED_TRACE(r.Resource);
    // A date as the server writes it, taken from a read.
    const auto sample =
        Request("GET", "/v1/rest/" + std::string(r.Resource) + "?cols=" +
                           UrlEncoded(std::string(r.Key) + "," + r.Attribute) + "&start=7&limit=1");
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->status, 200) << sample->body;
    const auto rows = CsvRows(sample->body);
    ASSERT_EQ(rows.size(), 1u) << sample->body;
    const std::string key = rows[0].at(0);
    const std::string written = rows[0].at(1);
    ASSERT_EQ(written.size(), 19u) << written;
    ASSERT_EQ(written[10], 'T') << written;
    const std::string day = written.substr(0, 10);
    const std::string name = r.Attribute;

    struct TCase {
      std::string Title, Value, Same;  // Same: the short form; empty: refused
    };
    const TCase cases[] = {
        {"the server's own form", written, ShortForm(written)},
        {"the date alone", day, ShortForm(day)},
        {"the short form with the time", ShortForm(written), ShortForm(written)},
        {"the short form", ShortForm(day), ShortForm(day)},
        {"a zone offset", written + "+02:00", ""},
        {"Z", written + "Z", ""},
        {"a dotted date", "01.06.2024", ""},
        {"empty", "", ""},
        {"month 13", "2024-13-01", ""},
        {"no seconds", "06/01/2024 12:00", ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Title + " [" + c.Value + "]");
      if (c.Same.empty()) {
        const auto res = Read(r.Resource, r.Key, name + ",GE," + c.Value);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
        EXPECT_EQ(res->reason,
                  "Invalid Request: Invalid value specified for attribute \"" + name + "\"");
        continue;
      }
      const auto selected = Keys(r.Resource, r.Key, name + ",GE," + c.Value);
      EXPECT_EQ(selected, Keys(r.Resource, r.Key, name + ",GE," + c.Same));
      EXPECT_FALSE(selected.empty());
      EXPECT_TRUE(std::binary_search(selected.begin(), selected.end(), key));
    }
    // The time counts: the sampled row is not after its own instant.
    const auto after = Keys(r.Resource, r.Key, name + ",GT," + written);
    EXPECT_FALSE(std::binary_search(after.begin(), after.end(), key));
    EXPECT_EQ(after, Keys(r.Resource, r.Key, name + ",GT," + ShortForm(written)));
    if (std::string(r.Resource) == "customer") {
      // A list of dates (customer reads only): each item a date.
      const auto listed = Keys(r.Resource, r.Key, name + ",IN,2001-01-01," + written);
      EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), key));
      const auto refused = Read(r.Resource, r.Key, name + ",IN," + written + ",01.06.2024");
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->status, 400);
    }
  }
  // No statement was refused by the database: every refusal came first.
  FServer->Stop();
  const std::string log = FServer->LogText();
  EXPECT_EQ(log.find("DoOracleReadRows:  SQL=["), std::string::npos) << log.substr(0, 4000);
  EXPECT_EQ(log.find("ORA-"), std::string::npos);
}

TEST_P(DateValuesIntegration, DateAttributesAreWrittenAsDatesAndBadOnesRefused) {
  const std::string cols = "Cust Sid,Begin Date (stat),End Date (stat),UDF1 Date,Last Name";
  // The customers of one last name, as CSV rows.
  auto customers = [&](const std::string& lastName) {
    const auto res = Read("customer", cols, "Last Name,EQ," + lastName);
    EXPECT_TRUE(res);
    if (!res) return std::vector<std::vector<std::string>>{};
    EXPECT_EQ(res->status, 200) << res->reason;
    return CsvRows(res->body);
  };

  struct TCase {
    std::string Title, Attribute, Value, Stored;  // Stored empty: refused
  };
  const TCase cases[] = {
      {"an ISO date", "Begin Date (stat)", "2014-12-31", "2014-12-31T00:00:00"},
      {"an ISO date and time", "End Date (stat)", "2015-01-31T18:30:05", "2015-01-31T18:30:05"},
      {"the short form", "Begin Date (stat)", "12/31/2014", "2014-12-31T00:00:00"},
      {"the short form with the time", "UDF1 Date", "12/31/2014 23:59:00", "2014-12-31T23:59:00"},
      {"a dotted date", "Begin Date (stat)", "31.12.2014", ""},
      {"a zone", "End Date (stat)", "2015-01-31T18:30:05Z", ""},
      {"month 13", "UDF1 Date", "2014-13-01", ""},
      {"not a date", "End Date (stat)", "whenever", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title + ": " + c.Attribute + " = " + c.Value);
    const std::string lastName = "Dated" + std::to_string(++n);
    const auto created = Request("POST", "/v1/rest/customer",
                                 "{\"Customers\":[{\"Sbs No\":\"1\",\"Last Name\":\"" + lastName +
                                     "\",\"" + c.Attribute + "\":\"" + c.Value + "\"}]}");
    ASSERT_TRUE(created);
    const auto stored = customers(lastName);
    const int column = c.Attribute == "Begin Date (stat)" ? 1
                       : c.Attribute == "End Date (stat)" ? 2
                                                          : 3;
    if (c.Stored.empty()) {
      EXPECT_EQ(created->status, 400) << created->body;
      EXPECT_EQ(created->reason,
                "Invalid Request: Invalid value specified for attribute \"" + c.Attribute + "\"");
      EXPECT_TRUE(stored.empty());  // nothing written
      continue;
    }
    ASSERT_EQ(created->status, 201) << created->reason;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].at(static_cast<std::size_t>(column)), c.Stored);

    // An update in the wire's form, and a bad one that changes nothing.
    const std::string sid = stored[0].at(0);
    const std::string path = "/v1/rest/customer?filters=" + UrlEncoded("Cust Sid,EQ," + sid);
    const auto updated =
        Request("PUT", path, "{\"Customers\":[{\"" + c.Attribute + "\":\"2020-11-11T10:30:38\"}]}");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->status, 200) << updated->reason;
    const auto refused = Request("PUT", path,
                                 "{\"Customers\":[{\"Last Name\":\"Changed\",\"" + c.Attribute +
                                     "\":\"2020-11-11T10:30:38+01:00\"}]}");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    const auto after = customers(lastName);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].at(static_cast<std::size_t>(column)), "2020-11-11T10:30:38");
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, DateValuesIntegration,
                         ::testing::Values(TBackend::Embedded, TBackend::OciDouble), BackendName);

}  // namespace
