// The names Oracle gives select-list items, and the aliases the read builder
// gives an item whose name an earlier item (or the paging wrapper's row
// number) already has.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/catalogue/uReadBuilder.h"

using vorand::catalogue::SelectItemName;

TEST(SelectItemName, IsTheAliasTheColumnOrTheTextWithoutBlanks) {
  struct TCase {
    std::string Item, Name, Expression;
  } cases[] = {
      {"cust.email_addr", "EMAIL_ADDR", "cust.email_addr"},
      {"email_addr", "EMAIL_ADDR", "email_addr"},
      {"to_char(cust.cust_sid)", "TO_CHAR(CUST.CUST_SID)", "to_char(cust.cust_sid)"},
      {"sum( nvl( q.a, 0 ) ) as CommittedIn", "COMMITTEDIN", "sum( nvl( q.a, 0 ) )"},
      {"( select sum(q.x) x from q ) Pend_Vou_Rcvd_Qty", "PEND_VOU_RCVD_QTY",
       "( select sum(q.x) x from q )"},
      {"cust.first_name fn", "FN", "cust.first_name"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    const auto name = SelectItemName(c.Item);
    EXPECT_EQ(name.Name, c.Name);
    EXPECT_EQ(c.Item.substr(0, name.ExpressionLength), c.Expression);
  }
}

TEST(ReadBuilder, AliasesOnlyAColumnWhoseNameIsTaken) {
  using namespace vorand::catalogue;
  const TNameIndex index(std::span<const TAttributeRow>{}, std::span<const std::string_view>{});
  const TReadTable table{{}, index, "t t ", "t", {}};
  struct TCase {
    std::vector<std::string> Items;
    std::string Select;
  } cases[] = {
      {{"a.x", "b.y"}, "select a.x, b.y from t t "},
      {{"a.x", "b.x", "c.x"}, "select a.x, b.x c2, c.x c3 from t t "},
      // An alias is never a name taken before or after it.
      {{"a.c2", "b.c2", "c.c3"}, "select a.c2, b.c2 c3, c.c3 c4 from t t "},
      {{"sum(a.q) as Total", "sum(b.q) as total"},
       "select sum(a.q) as Total, sum(b.q) c2 from t t "},
      // The paging wrapper's row number is taken from the start.
      {{"a.r", "a.R"}, "select a.r c1, a.R c2 from t t "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Select);
    std::vector<std::string> outputNames;
    TReadBuilder builder(table, outputNames);
    for (const std::string& item : c.Items) builder.Select(item, item);
    EXPECT_EQ(builder.Statement(), c.Select);
    EXPECT_EQ(outputNames, c.Items);
  }
}
