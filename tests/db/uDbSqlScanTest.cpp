// The variable list both backends take from a statement text.

#include <gtest/gtest.h>

#include "db/uDbSqlScan.h"

namespace {

// Writes the list as one comparable text, such as "a,x(out)", in the scanner's own order.
std::string Shape(const std::vector<TSqlParameter>& parameters) {
  std::string out;
  for (const TSqlParameter& p : parameters) {
    if (!out.empty()) out += ',';
    out += p.Name + (p.Output ? "(out)" : "");
  }
  return out;
}

// Names come back in lower case and once each, at their first place: ":A, :b, :a" gives "a,b".
// Colons inside quoted text, quoted identifiers and both kinds of comment are no variables, and a
// doubled quote does not end a literal. Only variables after "returning ... into" are outputs.
TEST(DbSqlScan, VariablesInOrderWithOutputsLast) {
  const struct {
    const char* Sql;
    const char* Expected;
  } cases[] = {
      {"select 1 from dual", ""},
      {"select * from t where a = :A and b = :b and c = :a", "a,b"},
      {"select ':x', \":y\" from t where a = :z -- :c\n and b = /* :d */ :e", "z,e"},
      {"select 'it''s :no' from t where a = :yes", "yes"},
      {"insert into t ( a, b ) values ( cms_common.GetSid(), :b ) returning a into :ID",
       "b,id(out)"},
      {"insert into t values ( :a ) returning a, b into :x, :y;", "a,x(out),y(out)"},
      {"select a into :x from t", "x"},  // "into" without "returning": an input
      {"update t set a = :a where b = :b returning c into :c", "a,b,c(out)"},
      {"select :a from t where x = ':", "a"},  // an unterminated literal runs to the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Shape(ScanSqlParameters(c.Sql)), c.Expected);
  }
}

}  // namespace
