// The OCI double's statements through raw OCI calls: session texts,
// describe, array fetch, errors, returning into, read-only transactions.

#include <gtest/gtest.h>

#include <cstring>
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

// Widths as an AL32UTF8 database with character length semantics gives
// them: DATA_SIZE in bytes (4 a character, at most 4000 for VARCHAR2),
// CHAR_SIZE in characters; NUMBER 22 and DATE 7 bytes.
TEST_F(OciDouble, DescribeGivesTypesAndWidthsInBytesOfAnAl32Utf8Database) {
  FDb.Exec(
      "create table w ( s varchar2(40), c char(3), n number(10,2), d date, t timestamp, l clob, "
      "b varchar2 byte(10), x varchar2(2000) )");  // SQLite's spelling of VARCHAR2(10 BYTE)
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xC3\xA9";  // 40 times "é": 80 bytes of UTF-8
  FDb.Exec("insert into w values ( '" + wide +
           "', 'ab', 1, '2024-01-01T00:00:00', null, null, 'b', 'x' )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  ASSERT_EQ(raw.Run("select s, c, n, d, t, l, 'abc' || s, b, x from w"), 0);
  ub4 count = 0;
  raw.Oci().OCIAttrGet(raw.Stmt(), OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT,
                       raw.Err());
  ASSERT_EQ(count, 9u);
  struct TExpected {
    const char* Name;
    ub2 Type, Size, Chars;
  } expected[] = {{"S", SQLT_CHR, 160, 40},         {"C", SQLT_AFC, 12, 3},
                  {"N", SQLT_NUM, 22, 0},           {"D", SQLT_DAT, 7, 0},
                  {"T", SQLT_TIMESTAMP, 1, 0},      {"L", SQLT_CLOB, 1, 0},
                  {"'ABC' || S", SQLT_CHR, 83, 43}, {"B", SQLT_CHR, 10, 10},
                  {"X", SQLT_CHR, 4000, 2000}};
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
  // A buffer of one byte a character truncates the UTF-8 text; one of the
  // column's byte size does not.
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

namespace {

// Binds text (nullptr: NULL with a one-byte buffer and indicator -1) to
// :v of sql, executes it once and returns the ORA number (0: success).
int RunWithText(TRawSession& raw, const std::string& sql, const char* text) {
  const TRawOci& o = raw.Oci();
  OCIStmt* stmt = nullptr;
  o.OCIStmtPrepare2(raw.Svc(), &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                    static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
  char spare = 0;
  sb2 indicator = text != nullptr ? OCI_IND_NOTNULL : OCI_IND_NULL;
  OCIBind* bind = nullptr;
  o.OCIBindByName2(stmt, &bind, raw.Err(), reinterpret_cast<const OraText*>(":v"), 2,
                   text != nullptr ? const_cast<char*>(text) : &spare,
                   text != nullptr ? static_cast<sb8>(std::strlen(text)) : 1, SQLT_CHR, &indicator,
                   nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  const int code = o.OCIStmtExecute(raw.Svc(), stmt, raw.Err(), 1, 0, nullptr, nullptr,
                                    OCI_DEFAULT) == OCI_SUCCESS
                       ? 0
                       : raw.LastError();
  o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_DEFAULT);
  return code;
}

}  // namespace

// Oracle stores a text of length zero as NULL: bound or written as a
// literal, '' finds nothing with "= ''" and everything with "is null".
TEST_F(OciDouble, AnEmptyTextIsNullBoundAndAsALiteral) {
  FDb.Exec("create table e ( id number(5), s varchar2(10) )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  EXPECT_EQ(RunWithText(raw, "insert into e ( id, s ) values ( 1, :v )", ""), 0);
  ASSERT_EQ(raw.Run("insert into e ( id, s ) values ( 2, '' )"), 0);
  EXPECT_EQ(RunWithText(raw, "insert into e ( id, s ) values ( 3, :v )", nullptr), 0);
  ASSERT_EQ(raw.Run("insert into e ( id, s ) values ( 4, 'it''s' )"), 0);
  ASSERT_EQ(raw.Run("insert into e ( id, s ) values ( 5, '''' )"), 0);
  raw.Oci().OCITransCommit(raw.Svc(), raw.Err(), OCI_DEFAULT);
  EXPECT_EQ(FDb.Scalar("select group_concat(id) from e where s is null"), "1,2,3");
  EXPECT_EQ(FDb.Scalar("select s from e where id = 4"), "it's");
  EXPECT_EQ(FDb.Scalar("select s from e where id = 5"), "'");
  const struct {
    const char* Sql;
    std::vector<std::string> Ids;
  } reads[] = {
      {"select id from e where s = '' order by id", {}},
      {"select id from e where s is null order by id", {"1", "2", "3"}},
      {"select id from e where s = 'it''s' -- ''\n order by id", {"4"}},
      {"select id from e where s = '''' /* '' */ order by id", {"5"}},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.Sql);
    ASSERT_EQ(raw.Run(read.Sql), 0);
    EXPECT_EQ(Texts(raw, 1, 8), read.Ids);
  }
  raw.ReleaseStmt();
  raw.Release();
}

// Each client release's answer to a select without a select list, and the
// second line clients from 23 on add to every error text.
TEST_F(OciDouble, ClientReleasesDifferInTheEmptySelectListAndTheHelpLine) {
  const struct {
    int Major, Minor;
    int EmptySelectList;
    bool HelpLine;
  } releases[] = {{19, 3, 936, false}, {21, 3, 936, false}, {23, 4, 3049, true}};
  for (const auto& release : releases) {
    SCOPED_TRACE(release.Major);
    FDouble.SetClientVersion(release.Major, release.Minor);
    TRawSession raw(FDouble);
    ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
    EXPECT_EQ(raw.Run("select from dual"), release.EmptySelectList);
    EXPECT_EQ(raw.Run("select nosuch from dual"), 904);
    OraText text[3072] = {};
    sb4 code = 0;
    ASSERT_EQ(
        raw.Oci().OCIErrorGet(raw.Err(), 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR),
        OCI_SUCCESS);
    const std::string message = reinterpret_cast<const char*>(text);
    const std::string help = "\nHelp: https://docs.oracle.com/error-help/db/ora-00904/\n";
    EXPECT_EQ(message.rfind("ORA-00904: ", 0), 0u) << message;
    EXPECT_EQ(message.size() > help.size() &&
                  message.compare(message.size() - help.size(), help.size(), help) == 0,
              release.HelpLine)
        << message;
    raw.ReleaseStmt();
    raw.Release();
  }
  FDouble.SetClientVersion(19, 3);
}

// A NULL bound with no buffer at all is counted as a misuse.
TEST_F(OciDouble, ABindWithoutAValueBufferIsAMisuse) {
  FDb.Exec("create table e ( s varchar2(10) )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  FDouble.ResetCounters();
  EXPECT_EQ(RunWithText(raw, "insert into e ( s ) values ( :v )", nullptr), 0);
  EXPECT_EQ(FDouble.Misuses(), 0);
  const TRawOci& o = raw.Oci();
  OCIStmt* stmt = nullptr;
  const std::string sql = "insert into e ( s ) values ( :v )";
  o.OCIStmtPrepare2(raw.Svc(), &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                    static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
  sb2 indicator = OCI_IND_NULL;
  OCIBind* bind = nullptr;
  o.OCIBindByName2(stmt, &bind, raw.Err(), reinterpret_cast<const OraText*>(":v"), 2, nullptr, 0,
                   SQLT_CHR, &indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  EXPECT_EQ(FDouble.Misuses(), 1);
  o.OCIStmtRelease(stmt, raw.Err(), nullptr, 0, OCI_DEFAULT);
  FDouble.ResetCounters();
  raw.Oci().OCITransRollback(raw.Svc(), raw.Err(), OCI_DEFAULT);
  raw.Release();
}

// A select ... for update locks its rows, and so opens a transaction, which
// the session reports (OCI_ATTR_TRANSACTION_IN_PROGRESS) until it ends.
TEST_F(OciDouble, ASelectForUpdateOpensATransaction) {
  FDb.Exec("create table e ( id number(5) )");
  FDb.Exec("insert into e values ( 1 )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const TRawOci& o = raw.Oci();
  auto open = [&] {
    OCISession* session = nullptr;
    o.OCIAttrGet(raw.Svc(), OCI_HTYPE_SVCCTX, &session, nullptr, OCI_ATTR_SESSION, raw.Err());
    boolean value = 7;
    o.OCIAttrGet(session, OCI_HTYPE_SESSION, &value, nullptr, OCI_ATTR_TRANSACTION_IN_PROGRESS,
                 raw.Err());
    return value;
  };
  ASSERT_EQ(raw.Run("select id from e where id = 1"), 0);
  EXPECT_EQ(open(), 0);
  ASSERT_EQ(raw.Run("select id from e where id = 1 for update"), 0);
  EXPECT_EQ(Texts(raw, 1, 8), std::vector<std::string>{"1"});
  EXPECT_EQ(open(), 1);
  o.OCITransRollback(raw.Svc(), raw.Err(), OCI_DEFAULT);
  EXPECT_EQ(open(), 0);
  ASSERT_EQ(raw.Run("select 'for update' from e"), 0);
  EXPECT_EQ(Texts(raw, 1, 16), std::vector<std::string>{"for update"});
  EXPECT_EQ(open(), 0);
  raw.ReleaseStmt();
  raw.Release();
}

// A DATE column takes a text only through the session's NLS_DATE_FORMAT
// (bound or as a literal; ORA-01861, 01843, 01847, 01858 as Oracle raises
// them) and a number not at all (ORA-00932); a date bound as a date
// (SQLT_DAT) is a date whatever the format.
TEST_F(OciDouble, ADateColumnTakesTextOnlyThroughNlsDateFormat) {
  FDb.Exec("create table d ( id number(5), at date, note varchar2(20) )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const std::string iso = "alter session set NLS_DATE_FORMAT = 'YYYY-MM-DD\"T\"HH24:MI:SS'";
  const struct {
    const char* Format;  // null: the new session's default, DD-MON-RR
    const char* Text;
    int Code;
    const char* Stored;
  } cases[] = {
      {nullptr, "05-MAR-24", 0, "2024-03-05T00:00:00"},
      {nullptr, "2024-03-05", 1843, nullptr},
      {iso.c_str(), "2024-03-05T14:07:09", 0, "2024-03-05T14:07:09"},
      {iso.c_str(), "12/31/2014", 1843, nullptr},
      {iso.c_str(), "2014-02-30T00:00:00", 1847, nullptr},
      {iso.c_str(), "2014-ab-01T00:00:00", 1858, nullptr},
      {iso.c_str(), "20140101", 1861, nullptr},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Format ? "ISO: " : "default: ") + c.Text);
    TRawSession session(FDouble);
    ASSERT_EQ(session.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
    if (c.Format != nullptr) {
      ASSERT_EQ(session.Run(c.Format), 0);
    }
    ++id;
    EXPECT_EQ(RunWithText(session,
                          "insert into d ( id, at, note ) values ( " + std::to_string(id) +
                              ", :v, 'bound' )",
                          c.Text),
              c.Code);
    EXPECT_EQ(session.Run("insert into d ( id, at ) values ( " + std::to_string(100 + id) + ", '" +
                          c.Text + "' )"),
              c.Code)
        << "as a literal";
    EXPECT_EQ(RunWithText(session, "update d set note = 'x', at = :v where id = 0", c.Text), c.Code)
        << "in an update";
    session.Oci().OCITransCommit(session.Svc(), session.Err(), OCI_DEFAULT);
    session.ReleaseStmt();
    session.Release();
    if (c.Stored != nullptr) {
      EXPECT_EQ(FDb.Scalar("select at from d where id = " + std::to_string(id)), c.Stored);
      EXPECT_EQ(FDb.Scalar("select at from d where id = " + std::to_string(100 + id)), c.Stored);
    } else {
      EXPECT_EQ(FDb.Scalar("select count(*) from d where id in ( " + std::to_string(id) + ", " +
                           std::to_string(100 + id) + " )"),
                "0");
    }
  }
  EXPECT_EQ(raw.Run("insert into d ( id, at ) values ( 50, 20240305 )"), 932);
  EXPECT_EQ(raw.Run("insert into d ( id, note ) values ( 51, '12/31/2014' )"), 0)
      << "a text column takes any text";
  raw.ReleaseStmt();
  raw.Oci().OCITransRollback(raw.Svc(), raw.Err(), OCI_DEFAULT);
  raw.Release();
}

// A text column compared with a number is converted to a number, row by
// row, as Oracle does it: the read fails with ORA-01722 once a row's text
// is no number, and numeric texts compare as numbers ('007' = 7).
TEST_F(OciDouble, ATextColumnComparedWithANumberIsConverted) {
  FDb.Exec("create table c ( id number(5), code varchar2(10) )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const struct {
    const char* Sql;
    std::vector<std::string> Ids;  // while every code is a number
    bool ComparesWithANumber;      // fails once a code is no number
  } reads[] = {
      {"select t.id from c t where t.code = 7 order by t.id", {"1", "2"}, true},
      {"select t.id from c t where ( t.code IN ( 7,12 ) ) order by t.id", {"1", "2", "3"}, true},
      {"select t.id from c t where t.code not in ( 7 ) and t.id < 4 order by t.id", {"3"}, true},
      {"select t.id from c t where t.code >= -1 order by t.id", {"1", "2", "3"}, true},
      {"select t.id from c t where t.code = 7 or t.id = 4 order by t.id", {"1", "2"}, true},
      {"select c.id from c where c.code = 7 order by c.id", {"1", "2"}, true},
      {"select t.id from c t where t.code = '7' order by t.id", {"2"}, false},
      {"select t.id from c t where t.id = 3 order by t.id", {"3"}, false},
  };
  ASSERT_EQ(raw.Run("insert into c values ( 1, '007' )"), 0);
  ASSERT_EQ(raw.Run("insert into c values ( 2, '7' )"), 0);
  ASSERT_EQ(raw.Run("insert into c values ( 3, ' 12 ' )"), 0);
  for (const auto& read : reads) {
    SCOPED_TRACE(read.Sql);
    ASSERT_EQ(raw.Run(read.Sql), 0);
    EXPECT_EQ(Texts(raw, 1, 8), read.Ids);
  }
  ASSERT_EQ(raw.Run("insert into c values ( 4, 'x1' )"), 0);
  for (const auto& read : reads) {
    SCOPED_TRACE(std::string("with a code that is no number: ") + read.Sql);
    EXPECT_EQ(raw.Run(read.Sql), read.ComparesWithANumber ? 1722 : 0);
  }
  EXPECT_EQ(raw.Run("update c set id = 9 where c.code = 7"), 1722);
  raw.ReleaseStmt();
  raw.Oci().OCITransRollback(raw.Svc(), raw.Err(), OCI_DEFAULT);
  raw.Release();
}
