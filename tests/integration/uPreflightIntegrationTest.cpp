// vorand-config preflight with a server's own data directory, secrets and
// environment: on the embedded demo database, through the Oracle backend and
// the OCI double, and through the double on a copy of the schema with the
// customer's email_addr renamed. The report and the exit status of each.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/uIntegrationKit.h"
#include "support/uOciDoubleServer.h"

namespace {

struct TCase {
  const char* Name;
  bool Double;               // the database behind the OCI double
  const char* SchemaChange;  // run on the file before the preflight (empty: none)
  int ExitStatus;
  std::vector<std::string> Lines;    // lines the report holds
  std::vector<std::string> Missing;  // texts it must not hold
};

bool RunOnFile(const std::string& path, const std::string& sql, std::string& error) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
  char* message = nullptr;
  if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = message != nullptr ? message : "failed";
    ok = false;
  }
  sqlite3_free(message);
  sqlite3_close(db);
  return ok;
}

// The first value of a query run on the file directly (-1 when it fails).
long long Scalar(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  long long value = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// The database passwords of the configuration (attributes ending in
// "Password").
std::vector<std::string> ConfiguredPasswords(const TServerFixture& server) {
  std::string xml;
  server.RunCommand("'" + server.BinaryDir() + "/vorand-config' decipher", &xml);
  std::vector<std::string> passwords;
  for (std::size_t at = xml.find("Password=\""); at != std::string::npos;
       at = xml.find("Password=\"", at + 1)) {
    const std::size_t begin = at + 10, end = xml.find('"', begin);
    if (end != std::string::npos && end > begin)
      passwords.push_back(xml.substr(begin, end - begin));
  }
  return passwords;
}

constexpr const char* kWrittenRows =
    "select ( select count(*) from customer ) * 1000000 + ( select count(*) from cust_address )";

}  // namespace

TEST(Preflight, ReportsEachCheckAndExitsNonZeroOnAnyFailure) {
  const TCase cases[] = {
      {"the embedded demo database",
       false,
       "",
       0,
       {"Preflight of \"VorandDemo.db\" (embedded)", "  client:        SQLite ",
        "  ok:     logon \"custom\"", "  ok:     login check", "  ok:     employee lookup",
        "  ok:     customer insert", "  ok:     address update",
        "customer: 73 attributes read, 0 failed", "tender: 34 attributes read, 0 failed",
        "OK: every check passed"},
       {"FAILED"}},
      {"the demo database through the OCI double",
       true,
       "",
       0,
       {"Preflight of \"DEMO_OCI\" (Oracle)", "  client:        Oracle client ",
        "  server:        Oracle Database 19c", "  character set: AL32UTF8",
        "  ok:     logon \"custom\"", "  ok:     login check", "  ok:     employee lookup",
        "  ok:     customer insert", "  ok:     customer update",
        "customer: 73 attributes read, 0 failed", "invoice: 77 attributes read, 0 failed",
        "OK: every check passed"},
       {"FAILED"}},
      {"a schema whose customer email column has another name, through the OCI double",
       true,
       "alter table customer rename column email_addr to email_address",
       1,
       {"Preflight of \"DEMO_OCI\" (Oracle)", "  ok:     login check",
        "customer: 72 attributes read, 1 failed",
        "  FAILED: \"EMail\" (cust.email_addr): ORA-00904: ",
        "  FAILED: \"customer insert\": ORA-00904: ", "  FAILED: \"customer update\": ORA-00904: ",
        "  ok:     address insert", "inventory: 131 attributes read, 0 failed",
        "FAILED: 3 check(s) failed"},
       {"OK: every check passed"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TOciDoubleServer> behindDouble;
    std::unique_ptr<TServerFixture> embedded;
    TServerFixture* server = nullptr;
    std::string database;
    if (c.Double) {
      behindDouble = std::make_unique<TOciDoubleServer>(DemoServerOptions());
      ASSERT_TRUE(behindDouble->Prepare()) << behindDouble->Error();
      server = &behindDouble->Server();
      database = behindDouble->DatabasePath();
    } else {
      embedded = std::make_unique<TServerFixture>(DemoServerOptions());
      ASSERT_TRUE(embedded->MakeDataDir()) << embedded->Error();
      server = embedded.get();
      database = DemoDatabasePath(*server);
    }
    std::string error;
    if (*c.SchemaChange != '\0') {
      ASSERT_TRUE(RunOnFile(database, c.SchemaChange, error)) << error;
    }
    const long long rowsBefore = Scalar(database, kWrittenRows);
    std::string report;
    const int status =
        server->RunCommand("'" + server->BinaryDir() + "/vorand-config' preflight", &report);
    EXPECT_EQ(status, c.ExitStatus) << report;
    for (const std::string& line : c.Lines) {
      EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    for (const std::string& text : c.Missing) {
      EXPECT_EQ(report.find(text), std::string::npos) << text << "\n" << report;
    }
    // Nothing was written.
    EXPECT_GT(rowsBefore, 0);
    EXPECT_EQ(Scalar(database, kWrittenRows), rowsBefore);
    // No password is shown.
    const std::vector<std::string> passwords = ConfiguredPasswords(*server);
    EXPECT_FALSE(passwords.empty());
    for (const std::string& password : passwords) {
      EXPECT_EQ(report.find(password), std::string::npos);
    }
  }
}
