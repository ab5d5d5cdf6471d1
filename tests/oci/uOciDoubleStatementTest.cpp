// The OCI double's statements through raw OCI calls: session texts,
// describe, array fetch, errors, returning into, read-only transactions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uOciDoubleFixture.h"

using namespace oci;

namespace {

struct TReturned {
  ub4 RowsReturned = 0;
  char Buffer[64] = {};
  ub4 Length = 0;
  sb2 Indicator = 0;
  ub2 Code = 0;
  const TRawOci* Oci = nullptr;
  OCIError* Err = nullptr;
};

extern "C" sb4 NoValueIn(void*, OCIBind*, ub4, ub4, void** buffer, ub4* length, ub1* piece,
                         void** indicator) {
  static sb2 null = OCI_IND_NULL;
  *buffer = nullptr;
  *length = 0;
  *piece = OCI_ONE_PIECE;
  *indicator = &null;
  return OCI_CONTINUE;
}

extern "C" sb4 ValueOut(void* context, OCIBind* bind, ub4, ub4 index, void** buffer, ub4** length,
                        ub1* piece, void** indicator, ub2** code) {
  auto* returned = static_cast<TReturned*>(context);
  if (index == 0) {
    returned->Oci->OCIAttrGet(bind, OCI_HTYPE_BIND, &returned->RowsReturned, nullptr,
                              OCI_ATTR_ROWS_RETURNED, returned->Err);
  }
  returned->Length = sizeof returned->Buffer;
  *buffer = returned->Buffer;
  *length = &returned->Length;
  *piece = OCI_ONE_PIECE;
  *indicator = &returned->Indicator;
  *code = &returned->Code;
  return OCI_CONTINUE;
}

}  // namespace

TEST_F(OciDouble, NewSessionsWriteOraclesDefaultTextsUntilAltered) {
  FDb.Exec("create table t ( d date, n number(12,2), s varchar2(10) )");
  FDb.Exec("insert into t values ( '2024-03-05T14:07:09', 0.25, 'x' )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const std::string query = "select d, n, to_char(n), n * 10 from t";
  ASSERT_EQ(raw.Run(query), 0);
  EXPECT_EQ(Texts(raw, 1, 40), std::vector<std::string>{"05-MAR-24"});
  ASSERT_EQ(raw.Run(query), 0);
  EXPECT_EQ(Texts(raw, 2, 40), std::vector<std::string>{",25"});
  ASSERT_EQ(raw.Run(query), 0);
  EXPECT_EQ(Texts(raw, 3, 40), std::vector<std::string>{",25"});
  ASSERT_EQ(raw.Run("alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD\"T\"HH24:MI:SS' "
                    "NLS_NUMERIC_CHARACTERS = '.,'"),
            0);
  ASSERT_EQ(raw.Run(query), 0);
  EXPECT_EQ(Texts(raw, 1, 40), std::vector<std::string>{"2024-03-05T14:07:09"});
  ASSERT_EQ(raw.Run(query), 0);
  EXPECT_EQ(Texts(raw, 2, 40), std::vector<std::string>{".25"});
  ASSERT_EQ(raw.Run(query), 0);
  EXPECT_EQ(Texts(raw, 4, 40), std::vector<std::string>{"2.5"});
  EXPECT_EQ(raw.Run("alter session set NLS_DATE_FORMAT = 'YYYY-Q'"), 1821);
}

TEST_F(OciDouble, DescribeGivesTypesAndWidthsOfTheDatabaseCharacterSet) {
  FDb.Exec(
      "create table w ( s varchar2(40), c char(3), n number(10,2), d date, t timestamp, l clob )");
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xC3\xA9";  // 40 times "é": 80 bytes of UTF-8
  FDb.Exec("insert into w values ( '" + wide + "', 'ab', 1, '2024-01-01T00:00:00', null, null )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  ASSERT_EQ(raw.Run("select s, c, n, d, t, l, 'abc' || s from w"), 0);
  ub4 count = 0;
  raw.Oci().OCIAttrGet(raw.Stmt(), OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT,
                       raw.Err());
  ASSERT_EQ(count, 7u);
  struct TExpected {
    const char* Name;
    ub2 Type, Size, Chars;
  } expected[] = {{"S", SQLT_CHR, 40, 40},         {"C", SQLT_AFC, 3, 3},
                  {"N", SQLT_NUM, 22, 0},          {"D", SQLT_DAT, 7, 0},
                  {"T", SQLT_TIMESTAMP, 1, 0},     {"L", SQLT_CLOB, 1, 0},
                  {"'ABC' || S", SQLT_CHR, 43, 43}};
  for (ub4 i = 0; i < count; ++i) {
    SCOPED_TRACE(expected[i].Name);
    void* param = nullptr;
    ASSERT_EQ(raw.Oci().OCIParamGet(raw.Stmt(), OCI_HTYPE_STMT, raw.Err(), &param, i + 1),
              OCI_SUCCESS);
    ub2 type = 0, size = 0, chars = 0;
    OraText* name = nullptr;
    ub4 nameLength = 0;
    raw.Oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, raw.Err());
    raw.Oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, raw.Err());
    raw.Oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &chars, nullptr, OCI_ATTR_CHAR_SIZE, raw.Err());
    raw.Oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME, raw.Err());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), nameLength), expected[i].Name);
    EXPECT_EQ(type, expected[i].Type);
    if (expected[i].Type != SQLT_TIMESTAMP && expected[i].Type != SQLT_CLOB) {
      EXPECT_EQ(size, expected[i].Size);
    }
    EXPECT_EQ(chars, expected[i].Chars);
    EXPECT_EQ(raw.Oci().OCIDescriptorFree(param, OCI_DTYPE_PARAM), OCI_SUCCESS);
  }
  // A buffer sized by bytes truncates the UTF-8 text; one of 4 bytes a character does not.
  const std::vector<std::string> truncated = Texts(raw, 1, 40);
  ASSERT_EQ(truncated.size(), 1u);
  EXPECT_EQ(truncated[0], wide.substr(0, 40) + "<truncated>");
  EXPECT_EQ(raw.LastError(), 24345);
  ASSERT_EQ(raw.Run("select s, c from w"), 0);
  EXPECT_EQ(Texts(raw, 1, 160), std::vector<std::string>{wide});
  ASSERT_EQ(raw.Run("select s, c from w"), 0);
  EXPECT_EQ(Texts(raw, 2, 12), std::vector<std::string>{"ab "});
}

TEST_F(OciDouble, ArrayFetchEndsWithNoDataOnThePartialBatchThenFetchOutOfSequence) {
  FDb.Exec("create table r ( n number(5) )");
  FDb.Exec(
      "with recursive k(n) as ( select 1 union all select n + 1 from k where n < 250 ) "
      "insert into r select n from k");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  FDouble.ResetCounters();
  ASSERT_EQ(raw.Run("select n from r order by n"), 0);
  std::vector<std::int64_t> values(100);
  std::vector<sb2> indicators(100);
  OCIDefine* define = nullptr;
  ASSERT_EQ(raw.Oci().OCIDefineByPos2(raw.Stmt(), &define, raw.Err(), 1, values.data(), 8, SQLT_INT,
                                      indicators.data(), nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  struct TBatch {
    sword Status;
    ub4 Rows;
    std::int64_t First;
  } batches[] = {{OCI_SUCCESS, 100, 1}, {OCI_SUCCESS, 100, 101}, {OCI_NO_DATA, 50, 201}};
  for (const TBatch& batch : batches) {
    SCOPED_TRACE(batch.First);
    EXPECT_EQ(raw.Oci().OCIStmtFetch2(raw.Stmt(), raw.Err(), 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT),
              batch.Status);
    ub4 fetched = 0;
    raw.Oci().OCIAttrGet(raw.Stmt(), OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED,
                         raw.Err());
    EXPECT_EQ(fetched, batch.Rows);
    EXPECT_EQ(values[0], batch.First);
  }
  EXPECT_EQ(raw.Oci().OCIStmtFetch2(raw.Stmt(), raw.Err(), 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT),
            OCI_ERROR);
  EXPECT_EQ(raw.LastError(), 1002);
  // Execute brought one row (the default prefetch); each batch then cost a round trip.
  EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripExecute), 1);
  EXPECT_EQ(FDouble.RoundTrips(kOciDoubleRoundTripFetch), 3);
}

TEST_F(OciDouble, StatementErrorsComeAtExecuteOrBindAsFromOracle) {
  FDb.Exec("create table e ( id number(10) primary key, name varchar2(20) )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const TRawOci& o = raw.Oci();
  auto prepare = [&](const std::string& sql) {
    raw.ReleaseStmt();
    OCIStmt* stmt = nullptr;
    EXPECT_EQ(
        o.OCIStmtPrepare2(raw.Svc(), &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                          static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
        OCI_SUCCESS)
        << "prepare never checks the SQL";
    return stmt;
  };
  auto execute = [&](OCIStmt* stmt, ub4 iters) {
    return o.OCIStmtExecute(raw.Svc(), stmt, raw.Err(), iters, 0, nullptr, nullptr, OCI_DEFAULT) ==
                   OCI_SUCCESS
               ? 0
               : raw.LastError();
  };
  std::int64_t id = 7;
  OCIBind* bind = nullptr;
  {
    SCOPED_TRACE("unbound placeholder");
    OCIStmt* stmt = prepare("insert into e ( id ) values ( :id )");
    EXPECT_EQ(execute(stmt, 1), 1008);
    o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_STRLS_CACHE_DELETE);
  }
  {
    SCOPED_TRACE("bind of a name the statement lacks");
    OCIStmt* stmt = prepare("insert into e ( id ) values ( :id )");
    EXPECT_EQ(
        o.OCIBindByName2(stmt, &bind, raw.Err(), reinterpret_cast<const OraText*>(":nope"), 5, &id,
                         8, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
        OCI_ERROR);
    EXPECT_EQ(raw.LastError(), 1036);
    SCOPED_TRACE("DML with zero iterations");
    EXPECT_EQ(
        o.OCIBindByName2(stmt, &bind, raw.Err(), reinterpret_cast<const OraText*>(":ID"), 3, &id, 8,
                         SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
        OCI_SUCCESS);
    EXPECT_EQ(execute(stmt, 0), 24333);
    o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_STRLS_CACHE_DELETE);
  }
  {
    SCOPED_TRACE("returning bind without callbacks");
    OCIStmt* stmt = prepare("insert into e ( id ) values ( 8 ) returning id into :out");
    char out[32];
    EXPECT_EQ(
        o.OCIBindByName2(stmt, &bind, raw.Err(), reinterpret_cast<const OraText*>(":out"), 4, out,
                         sizeof out, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
        OCI_SUCCESS);
    EXPECT_EQ(execute(stmt, 1), 24369);
    o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_STRLS_CACHE_DELETE);
  }
  struct TCase {
    const char* Sql;
    int Expected;
  } cases[] = {{"select * from no_such_table", 942},
               {"select nosuch from e", 904},
               {"select id from e;", 911},
               {"selec id from e", 900},
               {"begin null; end;", 6550}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    OCIStmt* stmt = prepare(c.Sql);
    EXPECT_EQ(execute(stmt, 0), c.Expected);
    o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_STRLS_CACHE_DELETE);
  }
  EXPECT_EQ(FDb.Scalar("select count(*) from e"), "0");
}

TEST_F(OciDouble, ReturningIntoThroughTheBindCallbacks) {
  FDb.Exec("create table k ( id number(19) primary key, name varchar2(20) )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const TRawOci& o = raw.Oci();
  const std::string sql = "insert into k ( id, name ) values ( 41 + 1, 'x' ) returning id into :ID";
  OCIStmt* stmt = nullptr;
  ASSERT_EQ(
      o.OCIStmtPrepare2(raw.Svc(), &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                        static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
      OCI_SUCCESS);
  ub1 returning = 0;
  o.OCIAttrGet(stmt, OCI_HTYPE_STMT, &returning, nullptr, OCI_ATTR_STMT_IS_RETURNING, raw.Err());
  EXPECT_EQ(returning, 1);
  TReturned returned;
  returned.Oci = &o;
  returned.Err = raw.Err();
  OCIBind* bind = nullptr;
  ASSERT_EQ(
      o.OCIBindByName2(stmt, &bind, raw.Err(), reinterpret_cast<const OraText*>(":id"), 3, nullptr,
                       64, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC),
      OCI_SUCCESS);
  ASSERT_EQ(o.OCIBindDynamic(bind, raw.Err(), nullptr, NoValueIn, &returned, ValueOut),
            OCI_SUCCESS);
  ASSERT_EQ(o.OCIStmtExecute(raw.Svc(), stmt, raw.Err(), 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  EXPECT_EQ(returned.RowsReturned, 1u);
  EXPECT_EQ(std::string(returned.Buffer, returned.Length), "42");
  ub4 rows = 0;
  o.OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, raw.Err());
  EXPECT_EQ(rows, 1u);
  o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_DEFAULT);
  ASSERT_EQ(o.OCITransCommit(raw.Svc(), raw.Err(), OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(FDb.Scalar("select count(*) from k"), "1");
}

TEST_F(OciDouble, ReadOnlyTransactionRefusesWritesUntilItEnds) {
  FDb.Exec("create table ro ( id number(10) )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  ASSERT_EQ(raw.Run("set transaction read only"), 0);
  EXPECT_EQ(raw.Run("insert into ro values ( 1 )"), 1456);
  EXPECT_EQ(raw.Run("select count(*) from ro"), 0);
  ASSERT_EQ(raw.Oci().OCITransRollback(raw.Svc(), raw.Err(), OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(raw.Run("insert into ro values ( 1 )"), 0);
  ASSERT_EQ(raw.Run("set transaction read only"), 1453) << "a transaction is open";
  ASSERT_EQ(raw.Oci().OCITransCommit(raw.Svc(), raw.Err(), OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(FDb.Scalar("select count(*) from ro"), "1");
}
