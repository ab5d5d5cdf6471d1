// Failed writes roll back completely: faults injected into execute, commit
// and next through the forwarding driver.

#include <gtest/gtest.h>

#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "support/uFaultInjectingDriver.h"

namespace {

class FaultInjection : public ::testing::Test {
 protected:
  // The forwarding driver replaces the embedded one before the first session opens, so all
  // sessions of a test pass through it. The row with id 1 is the state that each failed write must
  // leave unchanged.
  void SetUp() override {
    FDb = MakeSqliteTestDatabase();
    FFaults = std::make_shared<TFaultInjectingDriver>(NewSqliteDriver());
    FDb.Environment->SetEmbeddedDriver(FFaults);
    TOracleSession session(*FDb.Environment);
    Logon(session);
    Exec(session, "create table parent ( id integer primary key, name text )");
    Exec(session, "create table child ( parent_id integer, line text )");
    Exec(session, "insert into parent values ( 1, 'existing' )");
    // The tests look at these tables through other sessions, which see committed work only.
    session.Commit();
  }

  void Logon(TOracleSession& session) { LogonAsTester(session, FDb.Service); }

  static void Exec(TOracleSession& session, const std::string& sql) {
    TOracleQuery query(session);
    query.AddSQL(sql);
    query.Execute();
  }

  // One record written as the resource base writes it: parent, child,
  // commit; on an exception roll back and raise again.
  void WriteRecord() {
    // The logon stands before the try block: if connecting fails, no transaction has begun and
    // there is nothing to roll back.
    TOracleSession session(*FDb.Environment);
    Logon(session);
    session.SetTransaction(tmReadWrite);
    try {
      Exec(session, "insert into parent values ( 2, 'new' )");
      Exec(session, "insert into child values ( 2, 'line' )");
      session.Commit();
    } catch (...) {
      session.Rollback();
      throw;
    }
  }

  // Reads through a new session, so it counts what was really committed and not what the writing
  // session still had pending.
  std::string Count(const char* table) {
    TOracleSession session(*FDb.Environment);
    Logon(session);
    TOracleDataSet data(session);
    data.AddSQL(std::string("select count(*) from ") + table);
    data.Open();
    return std::string(data.FieldAsString(0));
  }

  TTestDatabase FDb;
  std::shared_ptr<TFaultInjectingDriver> FFaults;
};

// After each fault the tables must hold one parent and no child. A fault must be used up once
// raised, because Count connects and reads straight afterwards, even after the Connect case.
TEST_F(FaultInjection, FailedWriteLeavesNothingHalfWritten) {
  const struct {
    TFaultPoint Point;
    int Nth;
  } cases[] = {{TFaultPoint::Execute, 1},
               {TFaultPoint::Execute, 2},
               {TFaultPoint::Commit, 1},
               {TFaultPoint::Connect, 1}};
  for (const auto& c : cases) {
    // Packs both values into one number: a point of value 1 with Nth 2 shows as 12.
    SCOPED_TRACE(static_cast<int>(c.Point) * 10 + c.Nth);
    FFaults->FailOn(c.Point, c.Nth);
    try {
      WriteRecord();
      FAIL() << "fault not raised";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode(), kFaultInjectedErrorCode);
    }
    EXPECT_EQ(Count("parent"), "1");
    EXPECT_EQ(Count("child"), "0");
  }
  // Also proves that no row with id 2 stayed behind, as the primary key would refuse a second one.
  WriteRecord();  // without a fault the same record is written whole
  EXPECT_EQ(Count("parent"), "2");
  EXPECT_EQ(Count("child"), "1");
}

TEST_F(FaultInjection, FailedNextEndsTheRead) {
  TOracleSession session(*FDb.Environment);
  Logon(session);
  // Gives Next a second row to move to. It is never committed; the same session sees it anyway.
  Exec(session, "insert into parent values ( 3, 'more' )");
  TOracleDataSet data(session);
  data.AddSQL("select name from parent order by id");
  data.Open();
  // Armed after Open, so that nothing Open does can use up the fault. The first row is already
  // current and stays readable; the move to the second one fails.
  FFaults->FailOn(TFaultPoint::Next, 1);
  EXPECT_EQ(data.FieldAsString(0), "existing");
  EXPECT_THROW(data.Next(), EDatabaseError);
  EXPECT_GE(FFaults->Calls(TFaultPoint::Next), 1);
}

}  // namespace
