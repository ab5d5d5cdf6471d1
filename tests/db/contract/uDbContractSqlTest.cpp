// The database layer's contract, part two: the SQL forms the resources
// write, variables, refusals, read-only mode and concurrent sessions.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "support/uUnicodeNames.h"

namespace {

// Each test runs once per backend against its own small database. The helpers Run and Rows share
// FSession, so they see that session's uncommitted work; tests about isolation log on further
// sessions of their own.
class DbContractSql : public ::testing::TestWithParam<TTestBackend> {
 protected:
  void SetUp() override {
    FDb = GetParam().Make();
    FSession = std::make_unique<TOracleSession>(*FDb.Environment);
    Logon(*FSession);
    Run("create table person ( id number(10) primary key, last_name varchar2(40), "
        "qty number(10), price number(12,2), note varchar2(40) )");
    Run("create table tag ( tag_id number(10) primary key, sbs_no number(5), kind number(5) )");
    Run("create table person_tag ( id number(10), tag_id number(10) )");
    // The names differ in letter case to tell LIKE from upper(), the second quantity is null to
    // exercise nvl and sum, and the prices cover a fraction, whole numbers and a value below one.
    Run("insert into person values ( 1, 'Smith', 5, 12.5, null )");
    Run("insert into person values ( 2, 'SMITHERS', null, 12, 'x' )");
    Run("insert into person values ( 3, 'smithy', 2, 0.25, '' )");
    Run("insert into person values ( 4, 'Jones', 7, 100, 'y' )");
    Run("insert into tag values ( 10, 1, 1 )");
    Run("insert into tag values ( 11, 1, 1 )");
    Run("insert into tag values ( 12, 2, 1 )");
    Run("insert into person_tag values ( 1, 10 )");
    // Commits the starting rows, so that other sessions can see them and a later rollback or
    // disconnect in a test does not remove them.
    FSession->Commit();
  }

  void TearDown() override {
    // The session was built on the environment inside FDb, so it has to go before the database is
    // ended.
    FSession.reset();
    EndTestDatabase(FDb);
  }

  void Logon(TOracleSession& session) {
    LogonAsTester(session, FDb.Service, FDb.Password, FDb.User);
  }

  // Returns the number of rows the statement touched, for example 1 for a delete by key. Nothing
  // is committed here.
  int Run(const std::string& sql) {
    TOracleQuery query(*FSession);
    query.AddSQL(sql);
    query.Execute();
    return query.RowsProcessed();
  }

  // Gives each row as its fields joined by "|". A null is written as "<null>" to keep it apart
  // from empty text, so a tag without a match reads "11|<null>".
  std::vector<std::string> Rows(const std::string& sql) {
    TOracleDataSet data(*FSession);
    data.AddSQL(sql);
    data.Open();
    std::vector<std::string> rows;
    for (; !data.Eof(); data.Next()) {
      std::string row;
      for (int i = 0; i < data.FieldCount(); ++i) {
        if (i > 0) row += '|';
        row += data.FieldIsNull(i) ? std::string("<null>") : std::string(data.FieldAsString(i));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Returns the database error code, or 0 when the statement succeeds. It goes through Rows, so
  // errors that appear while fetching count as well; other exception types pass through to the
  // test.
  int ErrorOf(const std::string& sql) {
    try {
      Rows(sql);
    } catch (const EDatabaseError& e) {
      return e.ErrorCode();
    }
    return 0;
  }

  TTestDatabase FDb;
  std::unique_ptr<TOracleSession> FSession;
};

TEST_P(DbContractSql, SqlFormsOfTheResources) {
  using V = std::vector<std::string>;
  const struct {
    const char* Sql;
    V Expected;
  } cases[] = {
      // LIKE is case-sensitive, as in Oracle; upper() makes it insensitive.
      {"select p.last_name from person p where ( p.last_name LIKE 'Smi%' ) order by p.id",
       {"Smith"}},
      {"select p.last_name from person p where ( upper( p.last_name ) LIKE 'SMI%' ) order by p.id",
       {"Smith", "SMITHERS", "smithy"}},
      {"select p.last_name from person p where ( p.last_name != 'Jones' ) and ( p.id < 3 ) order "
       "by p.id",
       {"Smith", "SMITHERS"}},
      {"select to_char(p.id), to_char(p.price) from person p order by p.id",
       {"1|12.5", "2|12", "3|" + GetParam().Expect.QuarterText, "4|100"}},
      {"select p.price from person p where p.id = 2", {"12"}},
      {"select nvl( p.qty, 0 ) from person p order by p.id", {"5", "0", "2", "7"}},
      {"select sum( nvl( p.qty, 0 ) + ( nvl( p.qty, 0 ) - nvl( p.qty, 0 ) ) ) as Total from person "
       "p",
       {"14"}},
      {"select p.id from person p where ( p.id IN ( '1','4' ) ) order by p.id", {"1", "4"}},
      // Row 3's note was written as the literal '': NULL on Oracle, an empty
      // text on the embedded database (TBackendExpectations::EmptyTextIsNull;
      // a bound empty text is NULL on both, EmptyTextIsStoredAsNull).
      {"select p.id from person p where ( p.note IS NULL ) order by p.id",
       GetParam().Expect.EmptyTextIsNull ? V{"1", "3"} : V{"1"}},
      // ... and "= ''" compares with NULL on Oracle (no row), with the empty
      // text on the embedded database (row 3).
      {"select p.id from person p where ( p.note = '' ) order by p.id",
       GetParam().Expect.EmptyTextIsNull ? V{} : V{"3"}},
      {"select ( select sum(q.qty) qty from person q where q.id != 4 ) Sub from dual", {"7"}},
      {"select tag.tag_id, cu.Included from tag left join ( select pt.*, 1 as Included from "
       "person_tag pt where pt.id=1 ) cu on cu.tag_id=tag.tag_id where tag.sbs_no=1 and "
       "tag.kind=1 order by tag.tag_id",
       {"10|1", "11|<null>"}},
      {"select p.id from person p where p.last_name = 'it''s' -- rownum in a comment\n", {}},
      {"select 'rownum, cms_common.GetSid() stay' from dual", {"rownum, cms_common.GetSid() stay"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Rows(c.Sql), c.Expected);
  }
}

TEST_P(DbContractSql, UpperCasesEveryAlphabetAsOracleDoes) {
  // One character for one, the same in every locale: "ß" stays, the Turkish
  // dotless i becomes "I". An index on upper() finds the rows.
  Run("create index person_last_name_u on person ( upper( last_name ) )");
  // One query serves all the inserts: the variables are declared once and get new values before
  // each Execute.
  TOracleQuery insert(*FSession);
  insert.AddSQL("insert into person ( id, last_name ) values ( :id, :last_name )");
  insert.DeclareVariable("id", otInteger);
  insert.DeclareVariable("last_name", otString);
  // The first row gets 101, clear of the starting keys 1 to 4. Names that cannot be stored take no
  // number, so the loops below must skip the same entries to stay in step.
  int id = 100;
  for (const auto& c : kUnicodeNames) {
    if (!c.Storable) continue;
    insert.SetVariable("id", ++id);
    insert.SetVariable("last_name", std::string(c.Text));
    insert.Execute();
  }
  FSession->Commit();
  // Restarts the numbering, so each name meets the key it was inserted under.
  id = 100;
  for (const auto& c : kUnicodeNames) {
    if (!c.Storable) continue;
    SCOPED_TRACE(c.Title);
    const std::string key = std::to_string(++id);
    EXPECT_EQ(Rows("select upper( p.last_name ) from person p where p.id = " + key),
              std::vector<std::string>{std::string(c.Upper)});
    // Every name with the same upper case ("åsa" and "ÅSA").
    std::vector<std::string> same;
    // Replays the numbering once more to collect the keys of the names with this upper case. They
    // come out ascending, which matches the order by in the query.
    int other = 100;
    for (const auto& o : kUnicodeNames) {
      if (!o.Storable) continue;
      ++other;
      if (o.Upper == c.Upper) same.push_back(std::to_string(other));
    }
    EXPECT_EQ(Rows("select p.id from person p where ( upper( p.last_name ) = '" +
                   std::string(c.Upper) + "' ) order by p.id"),
              same);
  }
}

TEST_P(DbContractSql, EmptyTextIsStoredAsNull) {
  TOracleQuery insert(*FSession);
  insert.AddSQL("insert into person ( id, note ) values ( 9, :note )");
  insert.DeclareVariable("note", otString);
  insert.SetVariable("note", "");
  insert.Execute();
  // The insert is not committed; Rows sees it because it uses the same session. The nvl turns the
  // null into visible text, where a stored empty string would come back empty.
  EXPECT_EQ(Rows("select nvl( note, 'null' ) from person where id = 9"),
            std::vector<std::string>{"null"});
}

TEST_P(DbContractSql, VariablesAreMatchedWithoutLetterCaseAndConverted) {
  TOracleQuery query(*FSession);
  query.AddSQL("select p.last_name from person p where p.id = :ID and p.qty >= :Min_Qty");
  // A name may be declared with or without its colon and in another letter case than in the SQL:
  // ":id" serves ":ID", and "MIN_QTY" serves ":Min_Qty".
  query.DeclareVariable(":id", otInteger);
  query.DeclareVariable("MIN_QTY", otFloat);
  // The text is converted to the declared type, so the surrounding spaces vanish and the value
  // reads back as "4".
  query.SetVariable("id", " 4 ");
  // A fraction must survive as a float. Person 4 has a quantity of 7, and 7 >= 6.5 holds.
  query.SetVariable("min_qty", "6.5");
  query.Execute();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldAsString(0), "Jones");
  EXPECT_EQ(query.GetVariable(0), "4");
  EXPECT_EQ(query.GetVariable("min_qty"), "6.5");
  // A bad value is refused when it is set, before the statement runs, and an undeclared name is
  // refused likewise.
  EXPECT_THROW(query.SetVariable("id", "4x"), EConvertError);
  EXPECT_THROW(query.SetVariable("nope", 1), EDatabaseError);
}

TEST_P(DbContractSql, StatementsTheDatabaseRefuses) {
  const struct {
    const char* Sql;
    int Code;
  } cases[] = {
      {"select * from no_such_table", DbErrorCode::kTableDoesNotExist},
      {"select no_such_column from person", DbErrorCode::kInvalidIdentifier},
      {"insert into person ( id, no_such_column ) values ( 9, 'x' )",
       DbErrorCode::kInvalidIdentifier},
      {"selec * from person", DbErrorCode::kInvalidSql},
      {"select p.id from person p where p.id = :unbound", DbErrorCode::kNotAllVariablesBound},
      {"select 1 from dual; delete from person", GetParam().Expect.SemicolonCode},
      {"", GetParam().Expect.EmptyTextCode},
      {"select from customer cust ", GetParam().Expect.EmptySelectListCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ErrorOf(c.Sql), c.Code);
  }
  EXPECT_EQ(Rows("select count(*) from person"), std::vector<std::string>{"4"});
}

TEST_P(DbContractSql, ReadOnlyTransactionRefusesWrites) {
  FSession->SetTransaction(tmReadOnly);
  EXPECT_EQ(Rows("select count(*) from person"), std::vector<std::string>{"4"});
  try {
    Run("delete from person");
    FAIL() << "write accepted";
  } catch (const EDatabaseError& e) {
    // The backends report a refused write with different codes, so the expected one is a
    // parameter.
    EXPECT_EQ(e.ErrorCode(), GetParam().Expect.ReadOnlyWriteCode);
  }
  // The same session must be able to write again after the refusal. The rollback below undoes the
  // delete that proves it.
  FSession->SetTransaction(tmReadWrite);
  EXPECT_EQ(Run("delete from person where id = 4"), 1);
  FSession->Rollback();
}

TEST_P(DbContractSql, ReusedConnectionsStartClean) {
  // Gives the connection a read-only state and then releases it, which a pool could hand on to the
  // next session by mistake.
  FSession->SetTransaction(tmReadOnly);
  FSession->SetConnected(false);
  for (int i = 0; i < 3; ++i) {  // later sessions may reuse the connection
    TOracleSession session(*FDb.Environment);
    Logon(session);
    TOracleQuery insert(session);
    insert.AddSQL("insert into tag values ( :id, 1, 2 )");
    insert.DeclareVariable("id", otInteger);
    // Keys 100 to 102, so the inserts cannot collide with the starting tags.
    insert.SetVariable("id", 100 + i);
    insert.Execute();  // writable again; left uncommitted
  }
  Logon(*FSession);
  // Two leaks would show here: a read-only state left on a connection would make an insert above
  // throw, and an uncommitted row left behind would push the count above the 3 starting tags.
  EXPECT_EQ(Rows("select count(*) from tag"), std::vector<std::string>{"3"});
}

TEST_P(DbContractSql, SameTextOpenTwiceAndManyTexts) {
  const std::string sql = "select p.id from person p where p.id >= :low order by p.id";
  // Both queries have the same text and are open at the same time. If they shared one cached
  // statement, running the inner one would reset the cursor and the bound value of the outer one.
  TOracleQuery outer(*FSession), inner(*FSession);
  outer.AddSQL(sql);
  inner.AddSQL(sql);
  outer.DeclareVariable("low", otInteger);
  inner.DeclareVariable("low", otInteger);
  outer.SetVariable("low", 1);
  inner.SetVariable("low", 3);
  outer.Execute();
  std::vector<std::string> seen;
  for (; !outer.Eof(); outer.Next()) {
    // Runs again for each outer row and starts at 3 each time, while the outer query goes on from
    // 1 to 4.
    inner.Execute();
    seen.push_back(std::string(outer.FieldAsString(0)) + ":" + std::string(inner.FieldAsString(0)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:3", "2:3", "3:3", "4:3"}));
  for (int i = 0; i < 200; ++i) {  // more distinct texts than any statement cache holds
    SCOPED_TRACE(i);
    // Each text returns its own number, so a cache that mixed up entries would show at once.
    ASSERT_EQ(Rows("select " + std::to_string(i) + " from dual"),
              std::vector<std::string>{std::to_string(i)});
  }
}

TEST_P(DbContractSql, StatementsOutsideAConnectedSessionAreRefused) {
  TOracleQuery query(*FSession);
  query.AddSQL("select 1 from dual");
  // Executed while still connected, so the query holds an open result when the connection goes
  // away.
  query.Execute();
  FSession->SetConnected(false);
  try {
    // Reading on must raise the not-connected error rather than deliver rows from the lost
    // connection.
    query.Next();
    FAIL() << "used after disconnect";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), DbErrorCode::kNotConnected);
  }
  try {
    query.Execute();
    FAIL() << "executed after disconnect";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), DbErrorCode::kNotConnected);
  }
  // This query was never given a session, which must also end in a database error.
  TOracleQuery orphan;
  orphan.AddSQL("select 1 from dual");
  EXPECT_THROW(orphan.Execute(), EDatabaseError);
  EXPECT_THROW(FSession->Commit(), EDatabaseError);
}

TEST_P(DbContractSql, ManySessionsWriteAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRowsEach = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while the threads run. The
    // rest is captured by reference, which holds because the threads are joined before these
    // variables go out of scope.
    threads.emplace_back([&, t] {
      // An exception that left the thread function would end the whole test program, so it is
      // counted and reported here.
      try {
        for (int i = 0; i < kRowsEach; ++i) {
          // A new session per row makes logon and release compete between threads as well, not
          // just the inserts.
          TOracleSession session(*FDb.Environment);
          Logon(session);
          session.SetTransaction(tmReadWrite);
          TOracleQuery insert(session);
          insert.AddSQL("insert into person ( id, last_name ) values ( :id, :last_name )");
          insert.DeclareVariable("id", otInteger);
          insert.DeclareVariable("last_name", otString);
          // Each thread has its own block of 25 keys: thread 0 uses 1000 to 1024 and thread 7 uses
          // 1175 to 1199, so no key is used twice.
          insert.SetVariable("id", 1000 + t * kRowsEach + i);
          insert.SetVariable("last_name", "T" + std::to_string(t));
          insert.Execute();
          TOracleDataSet read(session);
          // Mixes a read into the open write transaction. The count is not checked, since it
          // depends on how far the other threads have got.
          read.AddSQL("select count(*) from person");
          read.Open();
          session.Commit();
        }
      } catch (const std::exception& e) {
        ++failures;
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 starting rows plus 8 times 25 inserted ones make 204. A lost commit would lower the number.
  EXPECT_EQ(Rows("select count(*) from person"),
            std::vector<std::string>{std::to_string(4 + kThreads * kRowsEach)});
}

// The suites run against a real Oracle database only when one is named;
// this says so in every run that has none.
TEST(DbContractRealOracle, NamedByTheEnvironment) {
  const std::string reason = RealOracleSkipReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
}

// The backend's name becomes part of the test name, so it must be unique and use characters that
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Backends, DbContractSql, ::testing::ValuesIn(AllTestBackends()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace

// Describe-only: the database parses the text (a query's columns too) and
// runs nothing; no variable needs a value.
TEST_P(DbContractSql, DescribeOnlyParsesAndRunsNothing) {
  const struct {
    const char* Sql;
    int Code;  // 0: accepted
  } cases[] = {
      {"delete from person where id = :id", 0},
      {"insert into person ( id, last_name ) values ( :id, :name )", 0},
      {"update person set last_name = :name where id = 1", 0},
      {"select p.id, p.last_name from person p where p.id = :id", 0},
      {"insert into person ( id, no_such_column ) values ( :id, 'x' )",
       DbErrorCode::kInvalidIdentifier},
      {"update person set no_such_column = 1", DbErrorCode::kInvalidIdentifier},
      {"select p.no_such_column from person p", DbErrorCode::kInvalidIdentifier},
      {"delete from no_such_table", DbErrorCode::kTableDoesNotExist},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    TOracleQuery query(*FSession);
    query.SetSQL(c.Sql);
    int code = 0;
    try {
      query.DescribeOnly();
    } catch (const EDatabaseError& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, c.Code);
  }
  FSession->Commit();
  EXPECT_EQ(Rows("select count(*) from person"), std::vector<std::string>{"4"});
  EXPECT_EQ(Rows("select last_name from person where id = 1"), std::vector<std::string>{"Smith"});
}
