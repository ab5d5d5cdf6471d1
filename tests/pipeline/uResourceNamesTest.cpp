#include "server/pipeline/uResourceNames.h"

#include <gtest/gtest.h>

#include "http/uHttpUrl.h"

namespace {

struct TNameCase {
  const char* Name;
  std::int32_t BOType;
};

TEST(ResourceNames, TypeFromName) {
  const TNameCase cases[] = {
      {"customer", 5},
      {"CUSTOMER", 5},
      {" Customer ", 5},
      {"inventory", 27},
      {"invoice", 8},
      {"invoiceitem", 32},
      {"tender", 19},
      {"so", 24},
      {"soitem", 20},
      {"slip", 12},
      {"sodeposit", 42},
      {"po", 30},
      {"poitem", 31},
      {"quantities", 200},
      {"prices", 201},
      {"slipitem", 202},
      {"customer.inventory", 5},
      {"", 0},
      {"auth", 0},
      {"AUTH", 0},
      {"cust", 0},
      {"s", 0},
      {".", 0},
      {"customers", 0},
      {"item", 0},
      {"invoice.soitem", 0},
      // Several names match as consecutive names of one list, at the first.
      {"invoice.invoiceitem", 8},
      {"inventory.invoice.invoiceitem", 27},
      {"so.soitem", 24},
      {"soitem.slip.sodeposit", 20},
      {"quantities.prices", 200},
      {"prices.slipitem", 201},
      {"poitem.quantities", 0},
      {"customer.", 0},
      {".customer", 0},
      {"customer..inventory", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ResourceTypeFromName(c.Name), c.BOType);
  }
}

struct TAcceptCase {
  const char* Accept;
  TAcceptType Format;
};

TEST(ResourceNames, AcceptTypeFromMime) {
  const TAcceptCase cases[] = {
      {"application/json", atJSON},
      {"text/json", atJSON},
      {"application/xml", atXML},
      {"text/xml", atXML},
      {"text/csv", atCSV},
      {"application/csv", atCSV},
      {"text/html", atHTML},
      {"text/html,application/json", atHTML},
      {"application/json,text/html", atHTML},
      {"application/json,application/xml", atXML},
      {"APPLICATION/JSON", atNone},
      {"*/*", atNone},
      {"", atNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Accept);
    EXPECT_EQ(AcceptTypeFromMime(c.Accept), c.Format);
  }
}

struct TPopCase {
  const char* Document;
  const char* Segment;
  const char* Rest;
};

TEST(ResourceNames, PopPathSegment) {
  const TPopCase cases[] = {
      {"/v1/rest/customer", "v1", "/rest/customer"},
      {"/rest/customer", "rest", "/customer"},
      {"/customer", "customer", ""},
      {"/v1?x=1", "v1", "?x=1"},
      {"/v1/", "v1/", ""},  // a separator in the last place does not count
      {"/", "", ""},
      {"", "", ""},
      {"v1/rest", "", "v1/rest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Document);
    std::string document = c.Document;
    EXPECT_EQ(PopPathSegment(document), c.Segment);
    EXPECT_EQ(document, c.Rest);
  }
}

TEST(ResourceNames, ResourceNameOfDocument) {
  EXPECT_EQ(ResourceNameOfDocument("/customer"), "customer");
  EXPECT_EQ(ResourceNameOfDocument("/a/b/customer"), "customer");
  EXPECT_EQ(ResourceNameOfDocument("/customer?x=/y"), "customer");
  EXPECT_EQ(ResourceNameOfDocument(""), "");
  EXPECT_EQ(ResourceNameOfDocument("customer"), "customer");
}

TEST(ResourceNames, DataContentType) {
  EXPECT_EQ(DataContentType(atXML), "application/xml; charset=utf-8");
  EXPECT_EQ(DataContentType(atJSON), "application/json; charset=utf-8");
  EXPECT_EQ(DataContentType(atCSV), "text/csv; charset=utf-8");
  EXPECT_EQ(DataContentType(atHTML), "");
  EXPECT_EQ(DataContentType(atNone), "");
}

TEST(HttpUrl, DocumentAndParams) {
  EXPECT_EQ(DocumentOfTarget("/v1/rest/a%20b+c?x=1"), "/v1/rest/a b+c");
  EXPECT_EQ(DocumentOfTarget("/bad%zz%4"), "/bad%zz%4");
  const auto params =
      QueryParamsOfTarget("/x?filters=First+Name%2CEQ%2CSmith&cols=&FILTERS=2&&flag");
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0], (std::pair<std::string, std::string>{"filters", "First Name,EQ,Smith"}));
  EXPECT_EQ(params[1], (std::pair<std::string, std::string>{"cols", ""}));
  EXPECT_EQ(params[2], (std::pair<std::string, std::string>{"FILTERS", "2"}));
  EXPECT_EQ(params[3], (std::pair<std::string, std::string>{"flag", ""}));
  EXPECT_TRUE(QueryParamsOfTarget("/x").empty());
}

}  // namespace
