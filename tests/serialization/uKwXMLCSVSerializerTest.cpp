#include <gtest/gtest.h>

#include "server/serialization/uKwCSVSerializer.h"
#include "server/serialization/uKwXMLSerializer.h"
#include "uReaderTestSupport.h"

namespace {

struct TCase {
  const char* Format;
  std::string Body;
  std::string Records;
};

const TCase kReads[] = {
    {"XML",
     R"(<Customers><Customer><ATT id="Cust Sid">101</ATT><ATT id="First Name">Ann</ATT></Customer>)"
     R"(<Customer><ATT id="Cust Sid">102</ATT><ATT id="First Name">Bob</ATT></Customer></Customers>)",
     "{Cust Sid=101|First Name=Ann}{Cust Sid=102|First Name=Bob}"},
    {"XML",
     R"(<Customers><Customer><ATT id='Cust Sid'>101</ATT><ATT id="b">2</ATT></Customer></Customers>)",
     "{b=2}"},
    {"XML", R"(<Customers><Customer><ATT id="a">a &lt; b</ATT></Customer></Customers>)",
     "{a=a &lt; b}"},
    {"XML", R"(<Customers><Customer><ATT id="a"> x "y" </ATT></Customer></Customers>)",
     "{a= x \"y\" }"},
    {"XML", R"(<Customers><Customer><ATT id="a"/><X>skipped</X></Customer></Customers>)", "{a=}"},
    {"XML", R"(<Customers><Customer><X name="a">1</X></Customer></Customers>)", "{a=1}"},
    {"XML", "<Customers></Customers>", ""},
    {"XML", "<Customers><Customer></Customer></Customers>", "{}"},
    {"XML", "<Customers/>", ""},
    {"XML", "", ""},
    {"XML",
     R"(<?xml version="1.0"?><Customers><Customer><ATT id="a">1</ATT></Customer></Customers>)",
     "{a=1}"},
    // A body that ends inside a record ends the collection.
    {"XML", R"(<Customers><Customer><ATT id="a">1</ATT>)", "{a=1}"},
    {"CSV", "a,b\r\n1,2", "{a=1|b=2}"},
    {"CSV", "a,b\r\n1,2\r\n", "{a=1|b=2}"},
    {"CSV", "a,b\r\n1,2\r\n3,4\r\n\r\n", "{a=1|b=2}{a=3|b=4}"},
    {"CSV", "a,b\r\n 1,\"x,y\"\r\n", "{a= 1|b=x,y}"},
    {"CSV", "a,b\r\n\"say \"\"hi\"\"\",2\r\n", "{a=say \"hi\"|b=2}"},
    {"CSV", "a,b\r\n1\r\n", "{a=1}"},
    {"CSV", "a,b\r\n\r\n1,2", "{}{a=1|b=2}"},
    {"CSV", "a,b\r\n1,\r\n", "{a=1|b=}"},
    {"CSV", "a,b", ""},
};

TEST(XMLAndCSVDeserializers, ReadRecords) {
  for (const auto& c : kReads) {
    SCOPED_TRACE(std::string(c.Format) + ": " + c.Body);
    EXPECT_EQ(ReadAll(c.Format, c.Body), c.Records);
  }
}

TEST(CSVDeserializer, RefusesBadBodies) {
  struct TErrorCase {
    std::string Body;
    const char* Class;
    std::string Message;
  };
  const TErrorCase cases[] = {
      {"", "ESerializerSyntaxError", "The first line in the CSV must contains the column names"},
      {"\r\n1,2", "ESerializerSyntaxError",
       "The first line in the CSV must contains the column names"},
      {"a\r\n1,2\r\n", "EInvalidRequest",
       "Invalid Request: Line 2 of the CSV has 2 values for 1 columns"},
      {std::string(5000, 'a') + "\r\n1", "EInvalidRequest",
       "Invalid Request: Line 1 of the CSV is longer than 4096 bytes"},
      {"a\r\n1\r\n" + std::string(1048577, 'x'), "EInvalidRequest",
       "Invalid Request: Line 3 of the CSV is longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body.substr(0, 40));
    try {
      ReadAll("CSV", c.Body);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), c.Class);
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(CSVDeserializer, LongestLinesAreRead) {
  const std::string names(4096, 'n');
  const std::string value(1048576, 'v');
  EXPECT_EQ(ReadAll("CSV", names + "\r\n" + value), "{" + names + "=" + value + "}");
}

TEST(CSVDeserializer, SplitsStrictly) {
  using V = std::vector<std::string>;
  EXPECT_EQ(TCSVDeserializer::SplitLine(""), V{});
  EXPECT_EQ(TCSVDeserializer::SplitLine(","), (V{"", ""}));
  EXPECT_EQ(TCSVDeserializer::SplitLine(" a , b "), (V{" a ", " b "}));
  EXPECT_EQ(TCSVDeserializer::SplitLine("\"a,b\",c"), (V{"a,b", "c"}));
  EXPECT_EQ(TCSVDeserializer::SplitLine("\"unterminated,x"), (V{"unterminated,x"}));
}

}  // namespace
