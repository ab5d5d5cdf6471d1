// The OCI client-library double on its own, through raw OCI calls: exports,
// logons, pools, handles, faults, threads and its environment variables.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite/uSqliteAccounts.h"
#include "uOciDoubleFixture.h"
#include "uOciTestDatabase.h"

using namespace oci;

namespace {

// OCISessionPoolCreate of the test account's pool of min to max sessions;
// name: what OCISessionGet takes.
sword CreatePool(const TRawSession& raw, OCISPool* pool, const std::string& service, ub4 min,
                 ub4 max, std::string& name) {
  OraText* poolName = nullptr;
  ub4 poolNameLength = 0;
  std::string user = kOciTestUser;
  std::string password = kOciTestPassword;
  const sword rc = raw.Oci().OCISessionPoolCreate(
      raw.Env(), raw.Err(), pool, &poolName, &poolNameLength,
      reinterpret_cast<const OraText*>(service.data()), static_cast<ub4>(service.size()), min, max,
      1, reinterpret_cast<OraText*>(user.data()), static_cast<ub4>(user.size()),
      reinterpret_cast<OraText*>(password.data()), static_cast<ub4>(password.size()),
      OCI_SPC_HOMOGENEOUS | OCI_SPC_STMTCACHE);
  if (rc == OCI_SUCCESS) name.assign(reinterpret_cast<char*>(poolName), poolNameLength);
  return rc;
}

}  // namespace

TEST_F(OciDouble, ExportsEveryCallTheLoaderResolves) {
  TRawOci all(FDouble);  // raises for a missing symbol
  EXPECT_NE(all.OCIStmtExecute, nullptr);
  TOciDouble partial(TOciDouble::PartialPath());
  EXPECT_NO_THROW(partial.RawSymbol("OCIClientVersion"));
  EXPECT_THROW(partial.RawSymbol("OCIEnvNlsCreate"), std::exception);
  // That it exports nothing else is the ctest OciDoubleExportsNothingElse.
}

TEST_F(OciDouble, LogonOutcomes) {
  const std::string unknown = "NOSUCHSERVICE";
  const std::string down = DownService("_DOWN");
  const std::vector<TLogonCase> cases = {
      {"right password", FDb.Service(), kOciTestUser, kOciTestPassword, false, 0},
      {"user in other case", FDb.Service(), "TeStEr", kOciTestPassword, false, 0},
      {"service in lower case", "oci" + FDb.Service().substr(3), kOciTestUser, kOciTestPassword,
       false, 0},
      {"wrong password", FDb.Service(), kOciTestUser, "wrong", false, 1017},
      {"unknown user", FDb.Service(), "nobody", kOciTestPassword, false, 1017},
      {"empty password", FDb.Service(), kOciTestUser, "", false, 1005},
      {"locked account", FDb.Service(), kOciTestUser, kOciTestPassword, true, 28000},
      {"locked account, wrong password", FDb.Service(), kOciTestUser, "wrong", true, 1017},
      {"unknown service", unknown, kOciTestUser, kOciTestPassword, false, 12154},
      {"service down", down, kOciTestUser, kOciTestPassword, false, 12541},
  };
  RunLogonCases(cases, [&](const TLogonCase& c) {
    TRawSession raw(FDouble);
    const int code = raw.LogOn(c.Service, c.User, c.Password);
    if (c.Expected == 0) {
      EXPECT_EQ(FDouble.SessionsInUse(), 1);
    }
    return code;
  });
}

TEST_F(OciDouble, PoolKeepsTagsSettingsAndOpenTransactions) {
  FDb.Exec("create table p ( id number(10) )");
  TRawSession raw(FDouble);
  const TRawOci& o = raw.Oci();
  void* poolHandle = nullptr;
  ASSERT_EQ(o.OCIHandleAlloc(raw.Env(), &poolHandle, OCI_HTYPE_SPOOL, 0, nullptr), OCI_SUCCESS);
  auto* pool = static_cast<OCISPool*>(poolHandle);
  ub1 nowait = OCI_SPOOL_ATTRVAL_NOWAIT;
  ASSERT_EQ(o.OCIAttrSet(pool, OCI_HTYPE_SPOOL, &nowait, 0, OCI_ATTR_SPOOL_GETMODE, raw.Err()),
            OCI_SUCCESS);
  std::string poolName;
  ASSERT_EQ(CreatePool(raw, pool, FDb.Service(), 0, 2, poolName), OCI_SUCCESS);
  const std::string tag = "VORAND_NLS=1";
  auto get = [&](OCISvcCtx** svc, boolean* found) {
    return o.OCISessionGet(
        raw.Env(), raw.Err(), svc, nullptr,
        reinterpret_cast<OraText*>(const_cast<char*>(poolName.data())),
        static_cast<ub4>(poolName.size()), reinterpret_cast<const OraText*>(tag.data()),
        static_cast<ub4>(tag.size()), nullptr, nullptr, found, OCI_SESSGET_SPOOL);
  };
  FDouble.ResetCounters();
  OCISvcCtx* first = nullptr;
  boolean found = 1;
  ASSERT_EQ(get(&first, &found), OCI_SUCCESS);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripSessionGet), 1);
  // Settings made, a write left open, then released with the tag.
  auto run = [&](OCISvcCtx* svc, const std::string& sql) {
    OCIStmt* stmt = nullptr;
    o.OCIStmtPrepare2(svc, &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                      static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
    const sword rc = o.OCIStmtExecute(svc, stmt, raw.Err(), 1, 0, nullptr, nullptr, OCI_DEFAULT);
    o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_DEFAULT);
    return rc;
  };
  ASSERT_EQ(run(first, "alter session set NLS_NUMERIC_CHARACTERS = '.,'"), OCI_SUCCESS);
  ASSERT_EQ(run(first, "insert into p values ( 1 )"), OCI_SUCCESS);
  ASSERT_EQ(o.OCISessionRelease(first, raw.Err(),
                                reinterpret_cast<OraText*>(const_cast<char*>(tag.data())),
                                static_cast<ub4>(tag.size()), OCI_SESSRLS_RETAG),
            OCI_SUCCESS);
  EXPECT_EQ(FDouble.ReleasedWithOpenTransaction(), 1);
  // The same session comes back, tag found, transaction still open.
  OCISvcCtx* again = nullptr;
  ASSERT_EQ(get(&again, &found), OCI_SUCCESS);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripSessionGet), 1) << "no new logon";
  {
    // Its settings survived the release: a number reads with a decimal point.
    const std::string sql = "select to_char(0.5) from dual";
    OCIStmt* stmt = nullptr;
    o.OCIStmtPrepare2(again, &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                      static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
    ASSERT_EQ(o.OCIStmtExecute(again, stmt, raw.Err(), 0, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    char text[16];
    ub4 length = 0;
    sb2 indicator = 0;
    OCIDefine* define = nullptr;
    o.OCIDefineByPos2(stmt, &define, raw.Err(), 1, text, sizeof text, SQLT_CHR, &indicator, &length,
                      nullptr, OCI_DEFAULT);
    EXPECT_EQ(o.OCIStmtFetch2(stmt, raw.Err(), 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(std::string(text, length), ".5");
    o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_DEFAULT);
  }
  OCISession* session = nullptr;
  o.OCIAttrGet(again, OCI_HTYPE_SVCCTX, &session, nullptr, OCI_ATTR_SESSION, raw.Err());
  boolean open = 0;
  o.OCIAttrGet(session, OCI_HTYPE_SESSION, &open, nullptr, OCI_ATTR_TRANSACTION_IN_PROGRESS,
               raw.Err());
  EXPECT_EQ(open, 1);
  ASSERT_EQ(o.OCITransRollback(again, raw.Err(), OCI_DEFAULT), OCI_SUCCESS);
  o.OCIAttrGet(session, OCI_HTYPE_SESSION, &open, nullptr, OCI_ATTR_TRANSACTION_IN_PROGRESS,
               raw.Err());
  EXPECT_EQ(open, 0);
  // A second session, then the pool is full: NOWAIT refuses a third.
  OCISvcCtx* second = nullptr;
  ASSERT_EQ(get(&second, &found), OCI_SUCCESS);
  EXPECT_EQ(found, 0);
  OCISvcCtx* third = nullptr;
  EXPECT_EQ(get(&third, &found), OCI_ERROR);
  EXPECT_EQ(raw.LastError(), 24418);
  ub4 busy = 0;
  o.OCIAttrGet(pool, OCI_HTYPE_SPOOL, &busy, nullptr, OCI_ATTR_SPOOL_BUSY_COUNT, raw.Err());
  EXPECT_EQ(busy, 2u);
  const std::int64_t sessions = FDouble.LiveSessions();
  ASSERT_EQ(o.OCISessionRelease(second, raw.Err(), nullptr, 0, OCI_SESSRLS_DROPSESS), OCI_SUCCESS);
  EXPECT_EQ(FDouble.LiveSessions(), sessions - 1);
  // Destroying a pool with a session out is refused.
  EXPECT_EQ(o.OCISessionPoolDestroy(pool, raw.Err(), OCI_DEFAULT), OCI_ERROR);
  ASSERT_EQ(o.OCISessionRelease(again, raw.Err(), nullptr, 0, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(o.OCISessionPoolDestroy(pool, raw.Err(), OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(o.OCIHandleFree(pool, OCI_HTYPE_SPOOL), OCI_SUCCESS);
  EXPECT_EQ(FDb.Scalar("select count(*) from p"), "0");
}

TEST_F(OciDouble, HandleMisuseIsRefused) {
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  ASSERT_EQ(raw.Run("select 1 from dual"), 0);
  FDouble.ResetCounters();
  EXPECT_EQ(raw.Oci().OCIHandleFree(raw.Stmt(), OCI_HTYPE_STMT), OCI_ERROR)
      << "a prepared statement is released, not freed";
  EXPECT_EQ(raw.Oci().OCIHandleFree(raw.Err(), OCI_HTYPE_ENV), OCI_INVALID_HANDLE);
  int local = 0;
  EXPECT_EQ(raw.Oci().OCIStmtFetch2(reinterpret_cast<OCIStmt*>(&local), raw.Err(), 1,
                                    OCI_FETCH_NEXT, 0, OCI_DEFAULT),
            OCI_INVALID_HANDLE);
  EXPECT_EQ(FDouble.Misuses(), 3);
}

TEST_F(OciDouble, FaultsArmedThroughTheControlFunctions) {
  FDb.Exec("create table f ( id number(10) )");
  FDb.Exec("insert into f values ( 1 )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const TRawOci& o = raw.Oci();
  FDouble.ArmFault("OCIStmtExecute", 2, 942);
  EXPECT_EQ(raw.Run("select id from f"), 0);
  EXPECT_EQ(raw.Run("select id from f"), 942);
  EXPECT_EQ(raw.Run("select id from f"), 0);
  // A lost connection: that call 03113, later ones 03114, status and ping tell.
  ASSERT_EQ(raw.Run("insert into f values ( 2 )"), 0);
  FDouble.ArmConnectionLost("OCIStmtFetch2", 1);
  ASSERT_EQ(raw.Run("select id from f"), 0);
  EXPECT_EQ(Texts(raw, 1, 20), std::vector<std::string>{});
  EXPECT_EQ(raw.LastError(), 3113);
  EXPECT_EQ(raw.Run("select id from f"), 3114);
  OCIServer* server = nullptr;
  o.OCIAttrGet(raw.Svc(), OCI_HTYPE_SVCCTX, &server, nullptr, OCI_ATTR_SERVER, raw.Err());
  ub4 status = OCI_SERVER_NORMAL;
  o.OCIAttrGet(server, OCI_HTYPE_SERVER, &status, nullptr, OCI_ATTR_SERVER_STATUS, raw.Err());
  EXPECT_EQ(status, OCI_SERVER_NOT_CONNECTED);
  EXPECT_EQ(o.OCIPing(raw.Svc(), raw.Err(), OCI_DEFAULT), OCI_ERROR);
  raw.ReleaseStmt();
  raw.Release(OCI_SESSRLS_DROPSESS);
  EXPECT_EQ(FDb.Scalar("select count(*) from f"), "1") << "the open insert was lost";
  // A hang lasts the call timeout and fails with 03156.
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  ub4 timeout = 50;
  ASSERT_EQ(
      o.OCIAttrSet(raw.Svc(), OCI_HTYPE_SVCCTX, &timeout, 0, OCI_ATTR_CALL_TIMEOUT, raw.Err()),
      OCI_SUCCESS);
  FDouble.ArmHang("OCITransCommit", 1);
  EXPECT_EQ(o.OCITransCommit(raw.Svc(), raw.Err(), OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(raw.LastError(), 3156);
  EXPECT_EQ(o.OCIPing(raw.Svc(), raw.Err(), OCI_DEFAULT), OCI_ERROR);
  raw.Release(OCI_SESSRLS_DROPSESS);
}

TEST_F(OciDouble, OlderClientHasNoCallTimeout) {
  FDouble.SetClientVersion(12, 2);
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  ub4 timeout = 50;
  EXPECT_EQ(raw.Oci().OCIAttrSet(raw.Svc(), OCI_HTYPE_SVCCTX, &timeout, 0, OCI_ATTR_CALL_TIMEOUT,
                                 raw.Err()),
            OCI_ERROR);
  EXPECT_EQ(raw.LastError(), 24315);
  FDouble.SetClientVersion(19, 3);
}

TEST_F(OciDouble, ThreadsMeetingInOneSessionOrErrorHandleAreCounted) {
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  TRawSession other(FDouble);
  ASSERT_EQ(other.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const TRawOci& o = raw.Oci();
  ub4 timeout = 1500;
  ASSERT_EQ(
      o.OCIAttrSet(raw.Svc(), OCI_HTYPE_SVCCTX, &timeout, 0, OCI_ATTR_CALL_TIMEOUT, raw.Err()),
      OCI_SUCCESS);
  FDouble.ResetCounters();
  // One thread is held inside a commit of raw's session (with raw's error
  // handle); meanwhile a second thread pings that session, then uses raw's
  // error handle with the other session.
  FDouble.ArmHang("OCITransCommit", 1);
  std::thread held([&] { o.OCITransCommit(raw.Svc(), raw.Err(), OCI_DEFAULT); });
  for (int i = 0; i < 1000 && FDouble.Calls("OCITransCommit") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  o.OCIPing(raw.Svc(), other.Err(), OCI_DEFAULT);
  held.join();
  EXPECT_EQ(FDouble.ConcurrencyViolations(), 1) << "the session";
  FDouble.ArmHang("OCITransCommit", 1);
  ub4 otherTimeout = 1500;
  o.OCIAttrSet(other.Svc(), OCI_HTYPE_SVCCTX, &otherTimeout, 0, OCI_ATTR_CALL_TIMEOUT, other.Err());
  std::thread heldOther([&] { o.OCITransCommit(other.Svc(), raw.Err(), OCI_DEFAULT); });
  for (int i = 0; i < 1000 && FDouble.Calls("OCITransCommit") == 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  raw.LastError();  // OCIErrorGet on the error handle the other thread is in
  heldOther.join();
  EXPECT_EQ(FDouble.ConcurrencyViolations(), 2) << "the error handle";
  raw.Release(OCI_SESSRLS_DROPSESS);
  other.Release(OCI_SESSRLS_DROPSESS);
}

// A server started as a child process learns its services from the
// environment: this runs in a fresh process (the double reads the variable
// once, at its first use).
TEST(OciDoubleServices, MappedFromTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TOciDouble ocidouble;
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("vl-oci-env-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "env.db").string();
        CreateSqliteDatabase(path);
        TSqliteAccounts(path).CreateAccount(kOciTestUser, kOciTestPassword,
                                            kMinimumPasswordIterations);
        const std::string services = "FIRST=/nonexistent/x.db;ENVDB=" + path;
        ::setenv("VORAND_OCI_DOUBLE_SERVICES", services.c_str(), 1);
        int code = -1;
        {
          TRawSession raw(ocidouble);
          code = raw.LogOn("envdb", kOciTestUser, kOciTestPassword);
        }
        std::filesystem::remove_all(dir);
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OciDoubleServices, FaultsArmedFromTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("VORAND_OCI_DOUBLE_FAULTS", "fault:OCIPing:2:1013,lost:OCIPing:3", 1);
        TOciDouble ocidouble;
        int status = 1;
        {
          // Left before std::exit, which runs no destructor: the database's
          // folder goes with it.
          TOciTestDatabase db(ocidouble);
          TRawSession raw(ocidouble);
          if (raw.LogOn(db.Service(), kOciTestUser, kOciTestPassword) == 0) {
            std::string codes;
            for (int i = 0; i < 4; ++i) {
              raw.Oci().OCIPing(raw.Svc(), raw.Err(), OCI_DEFAULT);
              codes += std::to_string(raw.LastError()) + " ";
              raw.Oci().OCIErrorGet(raw.Err(), 1, nullptr, nullptr, nullptr, 0, OCI_HTYPE_ERROR);
            }
            raw.Release(OCI_SESSRLS_DROPSESS);
            status = codes == "0 1013 3113 3114 " ? 0 : 2;
          }
        }
        std::exit(status);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OciDoubleServices, CountersWrittenAtTheEndOfTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs this body again in a process of its own:
  // the file name reaches it through the environment.
  if (std::getenv("VL_OCI_COUNTERS_TEST_FILE") == nullptr) {
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("vl-oci-counters-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    ::setenv("VL_OCI_COUNTERS_TEST_FILE", name.c_str(), 1);
  }
  const std::string file = std::getenv("VL_OCI_COUNTERS_TEST_FILE");
  EXPECT_EXIT(
      {
        ::setenv("VORAND_OCI_DOUBLE_COUNTERS", file.c_str(), 1);
        TOciDouble ocidouble;
        int status = 0;
        {
          // Left before std::exit, which runs no destructor: the database's
          // folder goes with it.
          TOciTestDatabase db(ocidouble);
          TRawSession raw(ocidouble);
          if (raw.LogOn(db.Service(), kOciTestUser, kOciTestPassword) != 0) status = 1;
          if (status == 0) raw.Oci().OCIPing(raw.Svc(), raw.Err(), OCI_DEFAULT);
        }
        std::exit(status);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "all 2\nsession_get 1\nexecute 0\nfetch 0\ncommit 0\nrollback 0\nping 1\n"
            "alter_session 0\nsessions_in_use 0\nlive_sessions 0\nlive_service_contexts 0\n"
            "live_statements 0\nlive_handles 0\n");
  std::filesystem::remove(file);
}

// A program may free its handles while the process exits, after the
// library's own static objects have gone: the server's process-wide database
// environment is built before the library is loaded, so it is destroyed after
// them. The double's state must still take every call then.
TEST(OciDoubleServices, HandlesFreedWhileTheProcessExitsAreTaken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Built before the double's state, so destroyed after it; a call the
        // double refuses then ends the process with status 3.
        struct TFreedAtExit {
          TFreedAtExit() = default;
          ~TFreedAtExit() {
            if (!Oci) return;
            const bool freed =
                Oci->OCIStmtRelease(Stmt, Err, nullptr, 0, OCI_DEFAULT) == OCI_SUCCESS &&
                Oci->OCISessionRelease(Svc, Err, nullptr, 0, OCI_DEFAULT) == OCI_SUCCESS &&
                Oci->OCIHandleFree(Err, OCI_HTYPE_ERROR) == OCI_SUCCESS &&
                Oci->OCIHandleFree(Env, OCI_HTYPE_ENV) == OCI_SUCCESS;
            if (!freed) ::_exit(3);
          }
          std::unique_ptr<TRawOci> Oci;
          OCIEnv* Env = nullptr;
          OCIError* Err = nullptr;
          OCISvcCtx* Svc = nullptr;
          OCIStmt* Stmt = nullptr;
        };
        static TFreedAtExit held;
        TOciDouble ocidouble;
        held.Oci = std::make_unique<TRawOci>(ocidouble);
        const TRawOci& oci = *held.Oci;
        void* env = nullptr;
        if (oci.OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                OCI_CHARSET_AL32UTF8, OCI_CHARSET_AL32UTF8) != OCI_SUCCESS) {
          std::exit(1);
        }
        held.Env = static_cast<OCIEnv*>(env);
        void* err = nullptr;
        if (oci.OCIHandleAlloc(held.Env, &err, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
          std::exit(1);
        held.Err = static_cast<OCIError*>(err);
        {
          TOciTestDatabase db(ocidouble);
          void* auth = nullptr;
          oci.OCIHandleAlloc(held.Env, &auth, OCI_HTYPE_AUTHINFO, 0, nullptr);
          std::string user = kOciTestUser;
          std::string password = kOciTestPassword;
          oci.OCIAttrSet(auth, OCI_HTYPE_AUTHINFO, user.data(), static_cast<ub4>(user.size()),
                         OCI_ATTR_USERNAME, held.Err);
          oci.OCIAttrSet(auth, OCI_HTYPE_AUTHINFO, password.data(),
                         static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, held.Err);
          std::string service = db.Service();
          const sword rc = oci.OCISessionGet(
              held.Env, held.Err, &held.Svc, static_cast<OCIAuthInfo*>(auth),
              reinterpret_cast<OraText*>(service.data()), static_cast<ub4>(service.size()), nullptr,
              0, nullptr, nullptr, nullptr, OCI_SESSGET_STMTCACHE);
          oci.OCIHandleFree(auth, OCI_HTYPE_AUTHINFO);
          if (rc != OCI_SUCCESS) std::exit(1);
          const std::string sql = "select 1 from dual";
          if (oci.OCIStmtPrepare2(held.Svc, &held.Stmt, held.Err,
                                  reinterpret_cast<const OraText*>(sql.data()),
                                  static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX,
                                  OCI_DEFAULT) != OCI_SUCCESS) {
            std::exit(1);
          }
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A restart of the database cuts off every session logged on before it, a
// standalone one in use and one idle in a pool alike: its next round trip
// fails with ORA-03113, every call after that with ORA-03114, and its
// uncommitted work is gone. Sessions logged on after it work.
TEST_F(OciDouble, ARestartOfTheDatabaseCutsOffEverySession) {
  FDb.Exec("create table p ( id number(10) )");
  TRawSession raw(FDouble);
  const TRawOci& o = raw.Oci();
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  ASSERT_EQ(raw.Run("insert into p values ( 1 )"), 0);
  raw.ReleaseStmt();

  void* poolHandle = nullptr;
  ASSERT_EQ(o.OCIHandleAlloc(raw.Env(), &poolHandle, OCI_HTYPE_SPOOL, 0, nullptr), OCI_SUCCESS);
  auto* pool = static_cast<OCISPool*>(poolHandle);
  std::string poolName;
  ASSERT_EQ(CreatePool(raw, pool, FDb.Service(), 1, 2, poolName), OCI_SUCCESS);
  auto get = [&](OCISvcCtx** svc) {
    return o.OCISessionGet(raw.Env(), raw.Err(), svc, nullptr,
                           reinterpret_cast<OraText*>(const_cast<char*>(poolName.data())),
                           static_cast<ub4>(poolName.size()), nullptr, 0, nullptr, nullptr, nullptr,
                           OCI_SESSGET_SPOOL);
  };
  auto execute = [&](OCISvcCtx* svc, const std::string& sql) {
    OCIStmt* stmt = nullptr;
    o.OCIStmtPrepare2(svc, &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                      static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
    const sword rc = o.OCIStmtExecute(svc, stmt, raw.Err(), 1, 0, nullptr, nullptr, OCI_DEFAULT);
    const int code = rc == OCI_SUCCESS ? 0 : raw.LastError();
    o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_DEFAULT);
    return code;
  };
  auto ping = [&](OCISvcCtx* svc) {
    return o.OCIPing(svc, raw.Err(), OCI_DEFAULT) == OCI_SUCCESS ? 0 : raw.LastError();
  };
  auto serverStatus = [&](OCISvcCtx* svc) {
    OCIServer* server = nullptr;
    o.OCIAttrGet(svc, OCI_HTYPE_SVCCTX, &server, nullptr, OCI_ATTR_SERVER, raw.Err());
    ub4 status = 99;
    o.OCIAttrGet(server, OCI_HTYPE_SERVER, &status, nullptr, OCI_ATTR_SERVER_STATUS, raw.Err());
    return status;
  };
  EXPECT_EQ(FDouble.LiveSessions(), FSessions + 2) << "the standalone one and the pool's idle one";

  FDouble.RestartDatabase();

  SCOPED_TRACE("the standalone session");
  EXPECT_EQ(serverStatus(raw.Svc()), OCI_SERVER_NORMAL) << "the client learns it at a round trip";
  EXPECT_EQ(execute(raw.Svc(), "select 1 from dual"), 3113);
  EXPECT_EQ(execute(raw.Svc(), "select 1 from dual"), 3114);
  EXPECT_EQ(ping(raw.Svc()), 3114);
  EXPECT_EQ(serverStatus(raw.Svc()), OCI_SERVER_NOT_CONNECTED);
  raw.Release(OCI_SESSRLS_DROPSESS);
  EXPECT_EQ(FDb.Scalar("select count(*) from p"), "0") << "the open insert is gone";

  SCOPED_TRACE("the session idle in the pool");
  OCISvcCtx* idle = nullptr;
  ASSERT_EQ(get(&idle), OCI_SUCCESS) << "taking an idle session is no round trip";
  EXPECT_EQ(ping(idle), 3113);
  EXPECT_EQ(execute(idle, "select 1 from dual"), 3114);
  ASSERT_EQ(o.OCISessionRelease(idle, raw.Err(), nullptr, 0, OCI_SESSRLS_DROPSESS), OCI_SUCCESS);

  SCOPED_TRACE("sessions logged on after the restart");
  OCISvcCtx* fresh = nullptr;
  ASSERT_EQ(get(&fresh), OCI_SUCCESS);
  EXPECT_EQ(execute(fresh, "insert into p values ( 2 )"), 0);
  EXPECT_EQ(ping(fresh), 0);
  o.OCITransCommit(fresh, raw.Err(), OCI_DEFAULT);
  ASSERT_EQ(o.OCISessionRelease(fresh, raw.Err(), nullptr, 0, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(FDb.Scalar("select count(*) from p"), "1");
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  EXPECT_EQ(execute(raw.Svc(), "select 1 from dual"), 0);
  raw.Release();
  ASSERT_EQ(o.OCISessionPoolDestroy(pool, raw.Err(), OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(o.OCIHandleFree(pool, OCI_HTYPE_SPOOL), OCI_SUCCESS);
}
