// Case-insensitive customer filters on names in many alphabets, through the
// real server over a demo database that an older server left behind: its
// upper() indexes were built by SQLite's ASCII-only upper(), and the server
// rebuilds them when it opens the file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "common/uKwUnicode.h"
#include "db/sqlite/uSqliteFunctions.h"
#include "integration/uIntegrationKit.h"
#include "support/uUnicodeNames.h"

namespace {

// A connection to the demo file; with upper == false it has only SQLite's
// own upper(), as a tool (or an older server) had.
class TDemoFile {
 public:
  TDemoFile(const std::string& path, bool upper) {
    if (sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
    sqlite3_busy_timeout(FDb, 5000);
    if (upper) RegisterUnicodeUpper(FDb);
  }
  ~TDemoFile() { sqlite3_close(FDb); }

  // Every row, columns separated by "|"; text bound as ?1 when given.
  std::vector<std::string> Rows(const std::string& sql, const std::string& text = {}) {
    std::vector<std::string> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(FDb) << " in " << sql;
      return rows;
    }
    if (sqlite3_bind_parameter_count(stmt) > 0) {
      sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (c > 0) row += '|';
        const auto* value = sqlite3_column_text(stmt, c);
        if (value) row += reinterpret_cast<const char*>(value);
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
  }
  void Exec(const std::string& sql, const std::string& text = {}) { Rows(sql, text); }

 private:
  sqlite3* FDb = nullptr;
};

// The first column of a CSV answer, header dropped, sorted.
std::vector<std::string> CsvKeys(const std::string& body) {
  std::vector<std::string> keys;
  std::istringstream in(body);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string key = line.substr(0, line.find(','));
    key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

class UnicodeFilterIntegration : public TSharedServerTest<UnicodeFilterIntegration> {
 protected:
  static void SetUpTestSuite() {
    StartShared(DemoServerOptions(), DemoToken, LeaveAsAnOlderServer);
  }

  // As an older server left the file: the last customers renamed by a
  // connection with the ASCII upper(), and no record of the rebuild.
  static std::string LeaveAsAnOlderServer(TServerFixture& server) {
    TDemoFile file(DemoDatabasePath(server), false);
    const std::vector<std::string> keys =
        file.Rows("select cust_sid from customer order by cust_sid desc");
    std::size_t next = 0;
    for (const auto& c : kUnicodeNames) {
      if (!c.Storable) continue;
      if (next >= keys.size()) break;
      file.Exec("update customer set first_name = ?1 where cust_sid = " + keys[next++],
                std::string(c.Text));
    }
    file.Exec("PRAGMA user_version = 0");
    return {};
  }

  static std::string DatabasePath() { return DemoDatabasePath(*FServer); }

  // The keys of the customers whose first name passes the filter.
  std::vector<std::string> Filtered(const std::string& filters) {
    auto client = FServer->NewClient();
    const auto res =
        Send(*client, "GET", "/v1/rest/customer?cols=Cust%20Sid&filters=" + UrlEncoded(filters),
             {{"vor-auth-token", FToken}, {"Accept", "application/csv"}});
    if (!res) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    EXPECT_EQ(res->status, 200) << res->reason;
    return CsvKeys(res->body);
  }

  // The keys of the customers whose first name upper-cases to upper (the
  // whole table read and compared here).
  static std::vector<std::string> Expected(std::string_view upper, bool prefix) {
    TDemoFile file(DatabasePath(), true);
    std::vector<std::string> keys;
    for (const std::string& row : file.Rows("select cust_sid, first_name from customer")) {
      const std::size_t bar = row.find('|');
      const std::string name = UnicodeUpper(row.substr(bar + 1));
      if (prefix ? name.rfind(upper, 0) == 0 : name == upper) keys.push_back(row.substr(0, bar));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(UnicodeFilterIntegration, TheServerRebuiltTheUpperIndexesOfTheOlderFile) {
  TDemoFile file(DatabasePath(), true);
  EXPECT_EQ(file.Rows("PRAGMA user_version"),
            std::vector<std::string>{std::to_string(UnicodeCaseVersion())});
  // Read through the index alone: its entries are the Unicode upper case now.
  EXPECT_EQ(file.Rows("select first_name from customer indexed by customer_first_name_u "
                      "where upper(first_name) = 'JOSÉ'"),
            std::vector<std::string>{"josé"});
}

TEST_F(UnicodeFilterIntegration, NamesInEveryAlphabetAreFoundByAnyLetterCase) {
  for (const auto& c : kUnicodeNames) {
    if (!c.Storable) continue;
    SCOPED_TRACE(c.Title);
    const std::vector<std::string> expected = Expected(c.Upper, false);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Filtered("First Name,EQ," + std::string(c.Text)), expected);
    EXPECT_EQ(Filtered("First Name,EQ," + std::string(c.Upper)), expected);
  }
  // A prefix in another letter case.
  EXPECT_EQ(Filtered("First Name,LK,ΣΟΦ"), Expected("ΣΟΦ", true));
  EXPECT_EQ(Filtered("First Name,LK,ив"), Expected("ИВ", true));
  EXPECT_FALSE(Expected("ИВ", true).empty());
}

TEST_F(UnicodeFilterIntegration, ACustomerCreatedWithAnAccentedNameIsFound) {
  auto client = FServer->NewClient();
  const auto res = Send(*client, "POST", "/v1/rest/customer",
                        {{"vor-auth-token", FToken}, {"Accept", "application/json"}},
                        "{\"Customers\":[{\"Sbs No\":\"1\",\"First Name\":\"Ólafur\","
                        "\"Last Name\":\"Þórsson\",\"Active\":\"1\"}]}");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->reason;
  const std::vector<std::string> expected = Expected("ÓLAFUR", false);
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(Filtered("First Name,EQ,ólafur"), expected);
  EXPECT_EQ(Filtered("First Name,LK,óla;Last Name,EQ,þórsson"), expected);
}

}  // namespace
