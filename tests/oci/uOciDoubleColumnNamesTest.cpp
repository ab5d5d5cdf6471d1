// The OCI double refuses what Oracle refuses about the column names of
// inline views (ORA-00918), and runs what Oracle runs.

#include <gtest/gtest.h>

#include <string>

#include "uOciDoubleFixture.h"

namespace {

struct TCase {
  const char* Sql;
  int Ora;  // 0: runs
};

constexpr const char* kPagedHead = "select s.* from ( select t.*, rownum r from ( ";
constexpr const char* kPagedTail = " ) t ) s where ( s.r > 0) AND ( s.r < 3)";

}  // namespace

TEST_F(OciDouble, InlineViewsWithTwoColumnsOfOneNameAreAmbiguousToTheQueryAroundThem) {
  FDb.Exec("create table a ( id number(10), name varchar2(20) )");
  FDb.Exec("create table b ( id number(10), name varchar2(20) )");
  FDb.Exec("insert into a values ( 1, 'A1' )");
  FDb.Exec("insert into b values ( 1, 'B1' )");
  const std::string join = "select a.name, b.name from a left join b on b.id=a.id ";
  const TCase cases[] = {
      // A query's own select list may repeat a name.
      {"select a.name, b.name from a left join b on b.id=a.id", 0},
      // The paging wrapper over it may not: t.* is ambiguous.
      {"select s.* from ( select t.*, rownum r from ( select a.name, b.name from a left join b on "
       "b.id=a.id ) t ) s where ( s.r > 0)",
       918},
      // With the second one under an alias of its own it runs.
      {"select s.* from ( select t.*, rownum r from ( select a.name, b.name c2 from a left join b "
       "on b.id=a.id ) t ) s where ( s.r > 0)",
       0},
      {"select * from ( select a.name, b.name from a, b )", 918},
      {"select v.name from ( select a.name, b.name from a, b ) v", 918},
      {"select v.id from ( select a.id, a.name, b.name from a, b ) v", 0},
      {"select count(*) from ( select a.name, b.name from a, b ) v", 0},
      // A column named like the wrapper's row number.
      {"select s.* from ( select t.*, rownum r from ( select a.name r from a ) t ) s where ( s.r > "
       "0)",
       918},
      // Expressions are named by their text without blanks.
      {"select t.* from ( select upper(a.name), upper( a.name ) from a ) t", 918},
      {"select t.* from ( select to_char(a.id), to_char(b.id) from a, b ) t", 0},
      {"select t.* from ( select a.name x, b.name as y from a, b ) t", 0},
      {"select t.* from ( select a.name x, b.name as X from a, b ) t", 918},
      // Quoted names keep their letter case.
      {"select t.* from ( select a.name \"n\", b.name \"N\" from a, b ) t", 0},
      // Nested views: the outer view's names come from the inner one.
      {"select u.* from ( select t.*, b.name from ( select a.name from a ) t, b ) u", 918},
      {"select u.* from ( select t.*, b.id from ( select a.name from a ) t, b ) u", 0},
  };
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(raw.Run(c.Sql), c.Ora);
    // Again: a refused text is never taken from the statement cache.
    EXPECT_EQ(raw.Run(c.Sql), c.Ora);
    raw.ReleaseStmt();
  }
  EXPECT_EQ(raw.Run(kPagedHead + join + kPagedTail), 918);
  raw.ReleaseStmt();
}
