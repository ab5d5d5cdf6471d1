// The database layer's contract: what every backend must do for the
// resources and the login, run through the session, query and data-set
// facades. One suite, instantiated for every backend of the build.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "db/uDbError.h"
#include "db/uDbTestBackends.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

// Each test starts with an empty cust_t and twenty rows in row_t, and with no session open: the
// one used for the setup ends with SetUp. Tests open their own sessions, which lets them show what
// one session sees of another's work.
class DbContract : public ::testing::TestWithParam<TTestBackend> {
 protected:
  void SetUp() override {
    FDb = GetParam().Make();
    TOracleSession session(Env());
    Logon(session);
    Run(session,
        "create table cust_t ( cust_sid number(19) primary key, first_name varchar2(40), "
        "last_name varchar2(40) not null, sbs_no number(5), created_date date, price number(12,2) "
        ")");
    Run(session, "create table row_t ( n number(5) primary key, name varchar2(20) )");
    for (int n = 20; n >= 1; --n) {  // inserted backwards: order must come from the query
      TOracleQuery insert(session);
      insert.AddSQL("insert into row_t ( n, name ) values ( :n, :name )");
      insert.DeclareVariable("n", otInteger);
      insert.DeclareVariable("name", otString);
      insert.SetVariable("n", n);
      insert.SetVariable("name", "row" + std::to_string(n));
      insert.Execute();
    }
    // Needed before the session goes out of scope, because uncommitted rows are discarded with it.
    session.Commit();
  }

  void TearDown() override { EndTestDatabase(FDb); }

  TDbEnvironment& Env() { return *FDb.Environment; }

  // The shortest form logs on with the right name and password. The longer ones let a test replace
  // the password, or both.
  void Logon(TOracleSession& session) { Logon(session, FDb.Password, FDb.User); }
  void Logon(TOracleSession& session, const std::string& password) {
    Logon(session, password, FDb.User);
  }
  void Logon(TOracleSession& session, const std::string& password, const std::string& user) {
    LogonAsTester(session, FDb.Service, password, user);
  }

  static int Run(TOracleSession& session, const std::string& sql) {
    TOracleQuery query(session);
    query.AddSQL(sql);
    query.Execute();
    return query.RowsProcessed();
  }

  // The rows of a query, each as its fields joined by "|".
  std::vector<std::string> Rows(const std::string& sql) {
    // Uses a session of its own, so it sees committed rows only. The overload below runs on the
    // caller's session and also sees what that session has not committed yet.
    TOracleSession session(Env());
    Logon(session);
    return Rows(session, sql);
  }
  static std::vector<std::string> Rows(TOracleSession& session, const std::string& sql) {
    TOracleDataSet data(session);
    data.AddSQL(sql);
    data.Open();
    std::vector<std::string> rows;
    while (!data.Eof()) {
      std::string row;
      for (int i = 0; i < data.FieldCount(); ++i) {
        if (i > 0) row += '|';
        row += data.FieldAsString(i);
      }
      rows.push_back(row);
      data.Next();
    }
    data.Close();
    return rows;
  }

  // Inserts a customer in its own transaction; returns the new key.
  std::string InsertCustomer(TOracleSession& session, const std::string& last, int sbs = 1) {
    // There is no commit here: the row belongs to the caller's transaction, and the caller
    // commits, rolls back or drops it.
    TOracleQuery query(session);
    query.AddSQL(
        "insert into cust_t ( CUST_SID, last_name, sbs_no ) values ( cms_common.GetSid(), "
        ":last_name, :sbs_no ) returning cust_sid into :id");
    query.DeclareVariable("last_name", otString);
    query.DeclareVariable("sbs_no", otInteger);
    query.SetVariable("last_name", last);
    query.SetVariable("sbs_no", sbs);
    // Receives the key from the returning clause, so it gets no value beforehand. It must stay the
    // last variable declared, because the result is read from the highest index.
    query.DeclareVariable("id", otString);
    query.Execute();
    EXPECT_EQ(query.RowsProcessed(), 1);
    return query.GetVariable(query.VariableCount() - 1);
  }

  // Reads through a separate session, so work that is still uncommitted elsewhere is not counted.
  int Count(const std::string& table) {
    return std::stoi(Rows("select count(*) from " + table)[0]);
  }

  TTestDatabase FDb;
};

// The paging wrapper exactly as the resource base writes it.
std::string Paged(const std::string& sql, int start, int limit) {
  // Rows are counted from 1, and a start of 0 means the same as 1.
  if (start == 0) start = 1;
  // Nothing to cut off, so the query goes out unwrapped and its rows have no extra column.
  if (start <= 1 && limit <= 0) return sql;
  std::string condition;
  // Start 3 with limit 1 gives r > 2 and r < 4, which is row 3 alone. Either bound is left out
  // when it is not needed: start 11 with limit 0 gives just r > 10.
  if (start > 1) condition = "( s.r > " + std::to_string(start - 1) + ")";
  if (limit > 0) {
    if (!condition.empty()) condition += " AND ";
    condition += "( s.r < " + std::to_string(limit + start) + ")";
  }
  // The given query is ordered innermost, numbered one level up and filtered outermost. Rownum is
  // handed out before an order by on the same level, and a direct test such as rownum > 2 would
  // never match, so the levels cannot be merged. The number comes along as a last column r.
  return "select s.* from ( select t.*, rownum r from ( " + sql + " ) t ) s where " + condition;
}

TEST_P(DbContract, LogonAndSelectFromDual) {
  TOracleSession session(Env());
  Logon(session);
  EXPECT_TRUE(session.Connected());
  EXPECT_TRUE(session.CheckConnection());
  EXPECT_EQ(Rows(session, "select 'X' from dual"), std::vector<std::string>{"X"});
  // After a disconnect both the flag and the real check must answer false, without raising.
  session.SetConnected(false);
  EXPECT_FALSE(session.Connected());
  EXPECT_FALSE(session.CheckConnection());
}

TEST_P(DbContract, LogonIsRefusedForWrongPasswordOrUnknownUser) {
  // Besides wrong and empty values, one user name holds a space, a quote and a comment mark. It
  // must be refused as a failed logon and not surface as a syntax error.
  const struct {
    std::string User;
    std::string Password;
  } cases[] = {{FDb.User, "wrong"},           {FDb.User, ""},
               {"nobody", FDb.Password},      {"", FDb.Password},
               {"bad name'--", FDb.Password}, {FDb.User, "S3CRET-PASS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " / " + c.Password);
    TOracleSession session(Env());
    try {
      Logon(session, c.Password, c.User);
      FAIL() << "logon accepted";
    } catch (const EDatabaseError& e) {
      // An unknown user and a wrong password give the same code, so the answer does not tell which
      // names exist.
      EXPECT_EQ(e.ErrorCode(), DbErrorCode::kLogonDenied);
      // The exact wording is compared just for backends that promise it.
      if (GetParam().Expect.ExactRefusalText) {
        EXPECT_EQ(e.Message(), "ORA-01017: invalid username/password; logon denied");
      }
    }
    EXPECT_FALSE(session.Connected());
  }
}

TEST_P(DbContract, UserNameIgnoresLetterCase) {
  TOracleSession session(Env());
  std::string user = FDb.User;  // "TeStEr" for "tester"
  for (size_t i = 0; i < user.size(); i += 2) {
    // The cast keeps toupper defined for characters that are negative as plain char.
    user[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(user[i])));
  }
  Logon(session, FDb.Password, user);
  EXPECT_TRUE(session.Connected());
}

TEST_P(DbContract, RepeatedLogonsKeepCheckingThePassword) {
  for (int i = 0; i < 3; ++i) {
    // Still connected while the bad logon is tried, and released before the next round. Neither an
    // open nor a reusable connection may stand in for the password check.
    TOracleSession good(Env());
    Logon(good);
    TOracleSession bad(Env());
    EXPECT_THROW(Logon(bad, "not-it"), EDatabaseError);
  }
}

TEST_P(DbContract, CommittedInsertIsSeenByOtherSessions) {
  TOracleSession writer(Env());
  Logon(writer);
  writer.SetTransaction(tmReadWrite);
  const std::string id = InsertCustomer(writer, "Smith");
  // Count looks through another session, so 0 here means that the insert is not visible outside
  // the writer yet.
  EXPECT_EQ(Count("cust_t"), 0) << "uncommitted work must stay private";
  writer.Commit();
  EXPECT_EQ(Rows("select to_char(cust_sid), last_name from cust_t"),
            std::vector<std::string>{id + "|Smith"});
}

TEST_P(DbContract, RollbackAndDisconnectDiscardUncommittedWork) {
  {
    TOracleSession session(Env());
    Logon(session);
    InsertCustomer(session, "Rolled");
    session.Rollback();
    // The session goes on after the rollback, so this row starts a new transaction, which the
    // disconnect must discard.
    InsertCustomer(session, "Dropped");
    session.SetConnected(false);  // no commit
  }
  {
    TOracleSession session(Env());
    Logon(session);
    // The third way to lose work: the session object is destroyed while it is still connected.
    InsertCustomer(session, "Destroyed");
  }  // destroyed without commit
  EXPECT_EQ(Count("cust_t"), 0);
}

TEST_P(DbContract, FailedStatementIsRolledBackWithItsRecord) {
  TOracleSession session(Env());
  Logon(session);
  session.SetTransaction(tmReadWrite);
  const std::string id = InsertCustomer(session, "Parent");
  TOracleQuery duplicate(session);
  duplicate.AddSQL("insert into cust_t ( cust_sid, last_name ) values ( :cust_sid, 'Twin' )");
  duplicate.DeclareVariable("cust_sid", otString);
  // The key of the row just inserted is bound as text to a number column, and must still collide
  // with it.
  duplicate.SetVariable("cust_sid", id);
  try {
    duplicate.Execute();
    FAIL() << "duplicate key accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), DbErrorCode::kUniqueConstraint);
    // The failed insert does not undo the first one by itself. This rollback removes "Parent" too,
    // which is why the count below is 0.
    session.Rollback();  // what the resource base does
  }
  EXPECT_EQ(Count("cust_t"), 0);
  // The session is still usable afterwards.
  InsertCustomer(session, "Again");
  session.Commit();
  EXPECT_EQ(Count("cust_t"), 1);
}

TEST_P(DbContract, ReturningIntoDeliversNewKeys) {
  TOracleSession session(Env());
  Logon(session);
  const std::string first = InsertCustomer(session, "One");
  const std::string second = InsertCustomer(session, "Two");
  session.Commit();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  // The key is delivered as text made of digits alone, so it can be passed on as a text variable.
  EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos) << first;
  TOracleQuery query(session);
  query.AddSQL("select last_name from cust_t where cust_sid = :filtervalue0");
  query.DeclareVariable("filtervalue0", otString);  // a key travels as text
  query.SetVariable("filtervalue0", second);
  query.Execute();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldAsString(0), "Two");
}

TEST_P(DbContract, UpdateReportsRowsProcessed) {
  TOracleSession session(Env());
  Logon(session);
  const std::string id = InsertCustomer(session, "Old");
  // An empty key stands for the real one, which is not known until the insert has run. The other
  // key matches no row.
  const struct {
    const char* Key;
    int Rows;
  } cases[] = {{"", 1}, {"12345", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    TOracleQuery update(session);
    update.SetSQL("update cust_t set last_name=:last_name where cust_sid = :filtervalue0");
    update.DeclareVariable("last_name", otString);
    update.SetVariable("last_name", "New");
    update.DeclareVariable("filtervalue0", otString);
    update.SetVariable("filtervalue0", *c.Key ? std::string(c.Key) : id);
    update.Execute();
    // An update that matches nothing is no error; it just reports 0 rows.
    EXPECT_EQ(update.RowsProcessed(), c.Rows);
  }
  session.Commit();
}

TEST_P(DbContract, PagingWrapperReturnsStartToStartPlusLimitMinusOne) {
  const std::string sql = "select to_char(n), name from row_t order by n";
  // First and Last are the expected values of n. Start 18 with limit 5 gives r > 17 and r < 23,
  // and the table ends at 20. Start 25 lies beyond the table: 0 to -1 makes the loop below add
  // nothing.
  const struct {
    int Start, Limit, First, Last;
  } cases[] = {{3, 1, 3, 3}, {0, 0, 1, 20},   {1, 0, 1, 20},  {11, 0, 11, 20},
               {1, 5, 1, 5}, {18, 5, 18, 20}, {25, 5, 0, -1}, {2, 3, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.Start) + " limit " + std::to_string(c.Limit));
    std::vector<std::string> expected;
    // Repeats the condition under which Paged returns the query unchanged. Wrapped rows end in
    // their row number, such as "3|row3|3"; unwrapped ones read "3|row3".
    const bool wrapped = !(c.Start <= 1 && c.Limit <= 0);
    for (int n = c.First; n <= c.Last; ++n) {
      const int r = n;  // row number of n in the ordered query
      expected.push_back(std::to_string(n) + "|row" + std::to_string(n) +
                         (wrapped ? "|" + std::to_string(r) : ""));
    }
    EXPECT_EQ(Rows(Paged(sql, c.Start, c.Limit)), expected);
  }
}

TEST_P(DbContract, PagingFollowsADescendingOrder) {
  // The order is 20, 19, 18 and so on. Start 2 with limit 2 gives r > 1 and r < 4, so 19 and 18
  // come back with the numbers 2 and 3: the numbering follows the query's order, not the key.
  const auto rows = Rows(Paged("select to_char(n) from row_t order by n desc", 2, 2));
  EXPECT_EQ(rows, (std::vector<std::string>{"19|2", "18|3"}));
}

TEST_P(DbContract, DatesCompareWithToDateAndReadAsIso) {
  TOracleSession session(Env());
  Logon(session);
  // A date variable takes ISO text, with or without a time, or a number of days. In 42005.75 the
  // whole part is the day, and 0.75 of a day is 18:00.
  const struct {
    const char* Last;
    const char* Created;  // ISO text or empty for a TDateTime value
    double DateTime;
  } rows[] = {{"A", "2014-12-31T10:00:00", 0},
              {"B", "2015-01-01", 0},
              {"C", "", 42005.75}};  // 2015-01-01T18:00:00
  for (const auto& row : rows) {
    TOracleQuery insert(session);
    insert.AddSQL(
        "insert into cust_t ( cust_sid, last_name, created_date ) values ( "
        "cms_common.GetSid(), :last_name, :created_date )");
    insert.DeclareVariable("last_name", otString);
    insert.SetVariable("last_name", row.Last);
    insert.DeclareVariable("created_date", otDate);
    // Empty text selects the numeric value, which goes through another overload of SetVariable.
    if (*row.Created) {
      insert.SetVariable("created_date", row.Created);
    } else {
      insert.SetVariable("created_date", row.DateTime);
    }
    insert.Execute();
  }
  session.Commit();
  // A lies at 10:00 on 31 December, so it passes >= with that day's midnight but fails > 23:59. B
  // has no time and counts as midnight, so < 1/1/2015 leaves A alone, and the equality at 18:00
  // finds just C.
  const struct {
    const char* Condition;
    std::vector<std::string> Expected;
  } cases[] = {
      {"( cust.created_date >= to_date('12/31/2014', 'mm/dd/yyyy') )", {"A", "B", "C"}},
      {"( cust.created_date > to_date('12/31/2014 23:59:00', 'mm/dd/yyyy HH24:MI:SS') )",
       {"B", "C"}},
      {"( cust.created_date < to_date('1/1/2015', 'mm/dd/yyyy') )", {"A"}},
      {"( cust.created_date = to_date('01/01/2015 18:00:00', 'mm/dd/yyyy HH24:MI:SS') )", {"C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Condition);
    EXPECT_EQ(Rows(std::string("select cust.last_name from cust_t cust where ") + c.Condition +
                   " order by cust.last_name"),
              c.Expected);
  }
  // A date column reads back as ISO text with its time part, even where the row was given a date
  // alone: B ends in T00:00:00.
  EXPECT_EQ(Rows("select created_date from cust_t order by last_name"),
            (std::vector<std::string>{"2014-12-31T10:00:00", "2015-01-01T00:00:00",
                                      "2015-01-01T18:00:00"}));
}

TEST_P(DbContract, BadDateTextIsRefused) {
  // A month 13, a day 32, 29 February in a year that is no leap year, a missing year, no digits at
  // all, and a valid date with a character too many.
  const char* texts[] = {"13/01/2015", "12/32/2014", "02/29/2015", "12-31", "abc", "12/31/2014x"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      Rows(std::string("select to_date('") + text + "', 'mm/dd/yyyy') from dual");
      FAIL() << "accepted";
    } catch (const EDatabaseError& e) {
      // Searching backwards from position 0 is a test for the start of the text. The prefix admits
      // the whole range of date errors, since the exact code depends on what is wrong with the
      // text.
      EXPECT_EQ(e.Message().rfind("ORA-018", 0), 0u) << e.Message();
    }
  }
}

// Adding a backend to the list is enough to run the whole suite against it; its name labels the
// tests.
INSTANTIATE_TEST_SUITE_P(Backends, DbContract, ::testing::ValuesIn(AllTestBackends()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
