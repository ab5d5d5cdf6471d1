// A read-only resource added the way every catalogue resource is: one row
// and one unit holding its class and its table. Here the unit is this file
// and the row stands in a list of its own, registered like the program's.

#include <gtest/gtest.h>

#include <array>

#include "server/catalogue/uCatalogueRESTBO.h"
#include "server/catalogue/uCatalogueTable.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "uCatalogueTestSupport.h"

// ---- The unit: the table and the class -----------------------------------------

extern const vorand::catalogue::TCatalogueTable kWidgetTable;

class TWidgetRESTBO : public TCatalogueResource<kWidgetTable> {
 public:
  using TCatalogueResource::TCatalogueResource;
};

namespace {

constexpr std::array<TAttributeRow, 3> kWidgetAttributes{{
    ReadRow(0, "Widget Sid", "widget_sid", "to_char(wid.widget_sid)", "wid", "wid"),
    ReadRow(1, "Name", "name", "wid.name", "wid", "wid"),
    ReadRow(2, "Maker", "maker_name", "mk.maker_name", "mk", "mk"),
}};
constexpr std::array<vorand::catalogue::TJoin, 1> kWidgetJoins{{
    {"mk", "left join maker mk on mk.maker_id = wid.maker_id ", ""},
}};
constexpr TResourceNames kWidgetNames{"Widget Sid", "Widgets", "Widget"};

}  // namespace

const vorand::catalogue::TCatalogueTable kWidgetTable{{"Widget", kWidgetNames, kWidgetAttributes,
                                                       vorand::catalogue::kNoExtraNames,
                                                       "widget wid ", "wid", kWidgetJoins}};

// ---- The row ---------------------------------------------------------------------

namespace {

constexpr std::array<TResourceRow, 1> kWidgetRows{{
    {"WIDGET", TNameList::Second, 900, "Undefined", &NewBO<TWidgetRESTBO>, "TWidgetRESTBO",
     &kWidgetTable, "Widgets", "Widget", "widgets"},
}};

TEST(AddedResource, OneRowAndOneUnitServeIt) {
  TBOFactory factory(CatalogueResources().Env);
  RegisterCatalogue(factory, kWidgetRows);
  auto bo = factory.BOforType(900);
  auto* widget = dynamic_cast<TWidgetRESTBO*>(bo.get());
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->KeyAttributeName(), "Widget Sid");
  EXPECT_EQ(widget->PluralName(), "Widgets");
  EXPECT_EQ(widget->SingularName(), "Widget");
  EXPECT_TRUE(widget->MethodSupported("GET"));
  EXPECT_FALSE(widget->MethodSupported("POST"));

  const TBuiltRead read = BuildRead(*widget, {"Name,Maker", "Maker,EQ,Acme", ""});
  EXPECT_EQ(read.SQL,
            "select wid.name, mk.maker_name from widget wid left join maker mk on mk.maker_id = "
            "wid.maker_id where ( mk.maker_name = 'Acme' ) ");
  EXPECT_EQ(JoinNames(read.Names), "Name|Maker");
}

TEST(AddedResource, ItsTableIsChecked) {
  EXPECT_NO_THROW(CheckCatalogueTables(kWidgetRows));
  EXPECT_EQ(kWidgetTable.NameIndex().Find("maker"), 2);
}

}  // namespace
