// The Oracle-to-SQLite text adaptation.

#include <gtest/gtest.h>

#include "db/sqlite/uSqliteDialect.h"

namespace {

// Adapts Oracle statements for SQLite and compares the resulting text, the names of the output
// variables and the base of the page's row numbers. One loop checks every row of the table, so a
// new case needs only a new row. Several rows are look-alikes that must come through unchanged,
// such as rownum inside a string or a comment.
TEST(SqliteDialect, Rewrites) {
  const struct {
    const char* Oracle;
    const char* Sqlite;
    std::vector<std::string> Outputs;
    // -1 marks a statement that is not paged. It must differ from 0, which is the base of a page
    // that starts at the first row.
    long long RowNumberBase = -1;  // the page's number column, added by the driver
  } cases[] = {
      {"select a from t where b != :b", "select a from t where b != :b", {}},
      {"insert into customer ( CUST_SID, sbs_no ) values ( cms_common.GetSid(), :sbs_no ) "
       "returning cust_sid into :id",
       "insert into customer ( CUST_SID, sbs_no ) values ( cms_common_getsid(), :sbs_no ) "
       "returning cust_sid",
       {"id"}},
      {"insert into t (a) values (1) RETURNING a, b INTO :X, :y;",
       "insert into t (a) values (1) RETURNING a, b",
       {"x", "y"}},
      {"select rownum, t.* from t", "select row_number() over (), t.* from t", {}},
      {"select x.rownum from x", "select x.rownum from x", {}},
      {"select 'rownum cms_common.GetSid() into :id' from dual",
       "select 'rownum cms_common.GetSid() into :id' from dual",
       {}},
      {"select a /* rownum */ from t -- returning x into :y",
       "select a /* rownum */ from t -- returning x into :y",
       {}},
      // "into" that is not followed by variables only is left alone.
      {"insert into t select * from u", "insert into t select * from u", {}},
      // Paging wrapper: LIMIT/OFFSET; the number column is the driver's.
      {"select s.* from ( select t.*, rownum r from ( select a from x order by a ) t ) s where "
       "( s.r > 2) AND ( s.r < 4)",
       "select * from ( select a from x order by a ) limit 1 offset 2",
       {},
       2},
      {"select s.* from ( select t.*, rownum r from ( select a from x ) t ) s where ( s.r > 10)",
       "select * from ( select a from x ) limit -1 offset 10",
       {},
       10},
      {"select s.* from ( select t.*, rownum r from ( select a from x ) t ) s where ( s.r < 6)",
       "select * from ( select a from x ) limit 5 offset 0",
       {},
       0},
      // Not the wrapper's exact shape: the general rewrite.
      {"select s.* from ( select t.*, rownum r from ( select a from x ) t ) s where ( s.r = 6)",
       "select s.* from ( select t.*, row_number() over () r from ( select a from x ) t ) s where "
       "( s.r = 6)",
       {}},
      {"select s.* from ( select t.*, rownum r from ( select a from x where y = ')' ) t ) s where "
       "( s.r > 1)",
       "select * from ( select a from x where y = ')' ) limit -1 offset 1",
       {},
       1},
  };
  // In the paging cases the bounds are exclusive: r > 2 and r < 4 keep only row 3, hence limit 4 -
  // 2 - 1 = 1 at offset 2. With r < 6 alone the limit is 5 at offset 0; with r > 10 alone it is
  // -1, which SQLite takes as no limit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Oracle);
    const TAdaptedSql adapted = AdaptOracleSql(c.Oracle);
    EXPECT_EQ(adapted.Text, c.Sqlite);
    // Output names are expected in lower case, so :X and :Y give x and y, although the statement
    // text keeps its own case.
    EXPECT_EQ(adapted.OutputNames, c.Outputs);
    EXPECT_EQ(adapted.RowNumberBase, c.RowNumberBase);
  }
}

}  // namespace
