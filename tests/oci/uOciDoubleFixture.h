#pragma once
// The fixtures of the OCI-level tests: a test database mapped in the double,
// and checks at the end that no session or handle was left (TOciDoubleChecked,
// for the double's own tests and the backend's), and the double's own tests'
// helpers (OciDouble).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "uOciTestDatabase.h"

class TOciDoubleChecked : public ::testing::Test {
 protected:
  void SetUp() override {
    FDouble.ClearFaults();
    FHandles = FDouble.LiveHandles();
    FSessions = FDouble.LiveSessions();
  }
  void TearDown() override {
    FDouble.ClearFaults();
    EXPECT_EQ(FDouble.SessionsInUse(), 0);
    EXPECT_EQ(FDouble.LiveSessions(), FSessions) << "a session was left logged on";
    EXPECT_EQ(FDouble.LiveHandles(), FHandles) << "a handle leaked";
  }

  // A logon and what it ends with: 0, or the ORA number.
  struct TLogonCase {
    const char* Name;
    std::string Service, User, Password;
    bool Locked;
    int Expected;
  };
  // A service "<test service><suffix>" mapped to the test database and down
  // until the next RunLogonCases has run.
  std::string DownService(const std::string& suffix) {
    const std::string down = FDb.Service() + suffix;
    FDouble.MapService(down, FDb.Path());
    FDouble.SetServiceDown(down, true);
    FDown.push_back(down);
    return down;
  }
  // Runs each case with the test account locked as the case says; logOn
  // gives 0 or the ORA number. Afterwards the account is unlocked and the
  // down services are up again.
  void RunLogonCases(const std::vector<TLogonCase>& cases,
                     const std::function<int(const TLogonCase&)>& logOn) {
    for (const TLogonCase& c : cases) {
      SCOPED_TRACE(c.Name);
      FDouble.LockAccount(kOciTestUser, c.Locked);
      EXPECT_EQ(logOn(c), c.Expected);
    }
    FDouble.LockAccount(kOciTestUser, false);
    for (const std::string& down : FDown) FDouble.SetServiceDown(down, false);
    FDown.clear();
  }

  TOciDouble FDouble;
  TOciTestDatabase FDb{FDouble};
  std::int64_t FHandles = 0;
  std::int64_t FSessions = 0;
  std::vector<std::string> FDown;
};

class OciDouble : public TOciDoubleChecked {
 protected:
  // Fetches one column of every row of the open statement as text into a
  // buffer of width bytes per value, batch rows at a time.
  std::vector<std::string> Texts(TRawSession& raw, oci::ub4 column, oci::sb8 width,
                                 oci::ub4 batch = 10) {
    std::vector<char> buffer(static_cast<size_t>(width) * batch);
    std::vector<oci::sb2> indicators(batch);
    std::vector<oci::ub4> lengths(batch);
    std::vector<oci::ub2> codes(batch);
    oci::OCIDefine* define = nullptr;
    EXPECT_EQ(raw.Oci().OCIDefineByPos2(raw.Stmt(), &define, raw.Err(), column, buffer.data(),
                                        width, oci::SQLT_CHR, indicators.data(), lengths.data(),
                                        codes.data(), oci::OCI_DEFAULT),
              oci::OCI_SUCCESS);
    std::vector<std::string> out;
    for (int guard = 0; guard < 1000; ++guard) {
      const oci::sword rc = raw.Oci().OCIStmtFetch2(raw.Stmt(), raw.Err(), batch,
                                                    oci::OCI_FETCH_NEXT, 0, oci::OCI_DEFAULT);
      if (rc == oci::OCI_ERROR) break;
      oci::ub4 fetched = 0;
      raw.Oci().OCIAttrGet(raw.Stmt(), oci::OCI_HTYPE_STMT, &fetched, nullptr,
                           oci::OCI_ATTR_ROWS_FETCHED, raw.Err());
      for (oci::ub4 i = 0; i < fetched; ++i) {
        out.push_back(indicators[i] == oci::OCI_IND_NULL
                          ? "<null>"
                          : std::string(&buffer[i * static_cast<size_t>(width)], lengths[i]) +
                                (codes[i] == 1406 ? "<truncated>" : ""));
      }
      if (rc == oci::OCI_NO_DATA) break;
    }
    return out;
  }
};
