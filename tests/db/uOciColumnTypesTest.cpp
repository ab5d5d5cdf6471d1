// The Oracle backend reads NUMBER, DATE, CHAR and VARCHAR2 columns as text
// and refuses a column of any other type by name instead of reading it
// wrongly (through the OCI double, whose describe gives the declared types).

#include <gtest/gtest.h>

#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

TEST(OciColumnTypes, OtherTypesAreRefusedNamingTheColumn) {
  TTestDatabase db = MakeOciDoubleTestDatabase(4);
  {
    TOracleSession session(*db.Environment);
    LogonAsTester(session, db.Service, db.Password, db.User);
    TOracleQuery ddl(session);
    ddl.AddSQL(
        "create table typed ( name varchar2(10), code char(3), qty number(5), born date, "
        "stamp timestamp, body clob )");
    ddl.Execute();
    ddl.SetSQL(
        "insert into typed values ( 'Ann', 'ab', 5, '2024-02-03T04:05:06', "
        "'2024-02-03 04:05:06', 'long text' )");
    ddl.Execute();
    session.Commit();

    const struct {
      const char* Sql;
      int Code;              // 0: read
      const char* Expected;  // the row, or a text the message contains
    } cases[] = {
        {"select name, code, qty, born from typed", 0, "Ann|ab |5|2024-02-03T04:05:06"},
        {"select name, stamp from typed", 932, "STAMP"},
        {"select body from typed", 932, "BODY"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Sql);
      TOracleDataSet data(session);
      data.AddSQL(c.Sql);
      try {
        data.Open();
        std::string row;
        for (int i = 0; i < data.FieldCount(); ++i) {
          if (i > 0) row += '|';
          row += data.FieldAsString(i);
        }
        EXPECT_EQ(c.Code, 0);
        EXPECT_EQ(row, c.Expected);
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), c.Code) << e.Message();
        EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
      }
    }
  }
  EndTestDatabase(db);
}

}  // namespace
