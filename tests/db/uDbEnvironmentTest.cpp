// Which backend a service name selects.

#include <gtest/gtest.h>

#include "db/oci/uOciDriver.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "db/uOracleSession.h"

namespace {

// A prefix in any letter case decides first, so "oracle:pos.db" is Oracle in spite of its ending.
// Without a prefix the endings .db, .sqlite and .sqlite3 select the embedded backend, and
// everything else here is Oracle, even a bare "db". Relative embedded paths are joined to the data
// directory and normalised: "sub/../pos.db" gives /data/pos.db, while /srv/pos.db stays as it is.
TEST(DbEnvironment, ServiceNameRule) {
  const struct {
    const char* Service;
    TDbBackend Backend;
    const char* Location;
  } cases[] = {
      {"RPROODS", TDbBackend::Oracle, "RPROODS"},
      {"dbhost:1521/rproods", TDbBackend::Oracle, "dbhost:1521/rproods"},
      {"vorand.db", TDbBackend::Embedded, "/data/vorand.db"},
      {"Demo.SQLite", TDbBackend::Embedded, "/data/Demo.SQLite"},
      {"x.sqlite3", TDbBackend::Embedded, "/data/x.sqlite3"},
      {"sub/../pos.db", TDbBackend::Embedded, "/data/pos.db"},
      {"/srv/pos.db", TDbBackend::Embedded, "/srv/pos.db"},
      {"sqlite:pos", TDbBackend::Embedded, "/data/pos"},
      {"SQLITE:/srv/pos.data", TDbBackend::Embedded, "/srv/pos.data"},
      {"db", TDbBackend::Oracle, "db"},
      {"oracle:pos.db", TDbBackend::Oracle, "pos.db"},
      {"ORACLE:dbhost:1521/pos.sqlite", TDbBackend::Oracle, "dbhost:1521/pos.sqlite"},
      {"oracle:RPROODS", TDbBackend::Oracle, "RPROODS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Service);
    const TDbTarget target = ResolveService(c.Service, "/data");
    EXPECT_EQ(target.Backend, c.Backend);
    EXPECT_EQ(target.Location, c.Location);
  }
  // An empty name, or a prefix with nothing behind it, names no database.
  EXPECT_THROW(ResolveService("", "/data"), EDatabaseError);
  EXPECT_THROW(ResolveService("sqlite:", "/data"), EDatabaseError);
  EXPECT_THROW(ResolveService("oracle:", "/data"), EDatabaseError);
}

TEST(DbEnvironment, OracleServiceFailsClearlyWithoutClient) {
  TDbEnvironment environment;
  TOciOptions options;
  options.Library = "/nonexistent/libclntsh.so";
  // Stands outside the try block: a missing library may only show when the session connects, not
  // when the driver is made.
  environment.SetOracleDriver(NewOciDriver(options));
  TOracleSession session(environment);
  session.SetLogonDatabase("RPROODS");
  session.SetLogonUsername("custom");
  session.SetLogonPassword("pw");
  try {
    session.SetConnected(true);
    FAIL() << "connected";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), DbErrorCode::kClientUnavailable);
    EXPECT_NE(e.Message().find("/nonexistent/libclntsh.so"), std::string::npos) << e.Message();
    // Searches the whole message, library path included, so a path containing these letters would
    // fail the test.
    EXPECT_EQ(e.Message().find("pw"), std::string::npos) << "no password in messages";
  }
  EXPECT_FALSE(session.Connected());
}

}  // namespace
