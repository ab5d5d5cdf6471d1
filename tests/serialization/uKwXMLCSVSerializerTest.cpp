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
    // References are decoded; an ampersand that begins none stays.
    {"XML", R"(<Customers><Customer><ATT id="a">a &lt; b</ATT></Customer></Customers>)",
     "{a=a < b}"},
    {"XML",
     R"(<Customers><Customer><ATT id="a">&lt;tag&gt; &amp; amp; &quot;q&quot; &apos;s&apos;</ATT>)"
     R"(<ATT id="b">Jos&#233; Stra&#xDF;e &#x3A9; &#26085;&#x672C; &#x41;&#65;</ATT>)"
     R"(<ATT id="c">AT&T & co &amp</ATT></Customer></Customers>)",
     "{a=<tag> & amp; \"q\" 's'|b=Jos\xC3\xA9 Stra\xC3\x9F"
     "e \xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC AA"
     "|c=AT&T & co &amp}"},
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
    // Blanks between elements, a comment, a self-closing record.
    {"XML",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Customers>\r\n  <Customer>\r\n"
     "    <ATT id=\"a\">1</ATT>\r\n  </Customer>\r\n  <!-- a > b -->\r\n  <Customer/>\r\n"
     "  <Customer><ATT id=\"a\">2</ATT></Customer>\r\n</Customers>\r\n",
     "{a=1}{}{a=2}"},
    {"CSV", "a,b\r\n1,2", "{a=1|b=2}"},
    {"CSV", "a,b\r\n1,2\r\n", "{a=1|b=2}"},
    {"CSV", "a,b\r\n1,2\r\n3,4\r\n\r\n", "{a=1|b=2}{a=3|b=4}"},
    {"CSV", "a,b\r\n 1,\"x,y\"\r\n", "{a= 1|b=x,y}"},
    {"CSV", "a,b\r\n\"say \"\"hi\"\"\",2\r\n", "{a=say \"hi\"|b=2}"},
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
      {"a,b\r\n1\r\n3,4\r\n", "EInvalidRequest",
       "Invalid Request: Line 2 of the CSV has 1 values for 2 columns"},
      {"a,b\r\n1,2\r\n3,4,5", "EInvalidRequest",
       "Invalid Request: Line 3 of the CSV has 3 values for 2 columns"},
      {"a,b\r\n1,2\r\n3", "EInvalidRequest",
       "Invalid Request: Line 3 of the CSV has 1 values for 2 columns"},
      {"a,b\r\n\r\n1,2", "EInvalidRequest",
       "Invalid Request: Line 2 of the CSV has 0 values for 2 columns"},
      {"a,b\r\n1,\"x\r\n3,4", "EInvalidRequest",
       "Invalid Request: Line 2 of the CSV has a quoted value that is not closed"},
      {"a,b\n1,2\n3,4\n", "EInvalidRequest",
       "Invalid Request: Line 1 of the CSV does not end with a carriage return and a line feed"},
      {"a,\"b\r\n1,2", "EInvalidRequest",
       "Invalid Request: Line 1 of the CSV has a quoted name that is not closed"},
      {std::string("a,b\r\n1,2\r\n3,x\0y\r\n", 17), "EInvalidValue",
       "Invalid Request: Invalid value specified for attribute \"b\""},
      {"a,b\r\n1,2\r\n\xC3,4\r\n", "EInvalidValue",
       "Invalid Request: Invalid value specified for attribute \"a\""},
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

TEST(XMLDeserializer, RefusesBadBodiesInFirst) {
  struct TErrorCase {
    std::string Body;
    const char* Class;
    std::string Message;
  };
  const std::string record = R"(<Customer><ATT id="a">1</ATT></Customer>)";
  const TErrorCase cases[] = {
      {"<Customers>" + record + R"(<Customer><ATT id="a">2</ATT>)", "EInvalidRequest",
       "Invalid Request: The XML body ends before the element <Customer> is closed at offset 80 "
       "(record 2)"},
      {"<Customers>" + record + R"(<Customer><ATT id="a">2)", "EInvalidRequest",
       "Invalid Request: The XML body ends before the element <ATT> is closed at offset 74 "
       "(record 2)"},
      {"<Customers>" + record + R"(<Customer><ATT id="a)", "EInvalidRequest",
       "Invalid Request: The XML body ends inside a tag at offset 71 (record 2)"},
      {"<Customers>" + record, "EInvalidRequest",
       "Invalid Request: The XML body ends before the element <Customers> is closed at offset 51"},
      {"<Customers>" + record + "</Customer></Customers>", "EInvalidRequest",
       "Invalid Request: The XML body closes </Customer> where </Customers> was expected at "
       "offset 51"},
      {R"(<Customers><Customer><ATT id="a">1</Customer></Customers>)", "EInvalidRequest",
       "Invalid Request: The XML body closes </Customer> where </ATT> was expected at offset 34 "
       "(record 1)"},
      {"<Customers>" + record + "</Customers><Customers></Customers>", "EInvalidRequest",
       "Invalid Request: The XML body goes on after its end at offset 63"},
      {"<Customers>" + record + "</Customers>x", "EInvalidRequest",
       "Invalid Request: The XML body has text outside its elements at offset 63"},
      {"x<Customers></Customers>", "EInvalidRequest",
       "Invalid Request: The XML body has text outside its elements at offset 0"},
      {"<Customers>" + record + R"(<Customer><ATT id="a">&#0;</ATT></Customer></Customers>)",
       "EInvalidRequest",
       "Invalid Request: The XML body has a character reference that names no character, "
       "\"&#0;\", at offset 73 (record 2)"},
      {R"(<Customers><Customer><ATT id="a">&#xD800;</ATT></Customer></Customers>)",
       "EInvalidRequest",
       "Invalid Request: The XML body has a character reference that names no character, "
       "\"&#xD800;\", at offset 33 (record 1)"},
      {R"(<Customers><Customer><ATT id="a">&#x110000;</ATT></Customer></Customers>)",
       "EInvalidRequest",
       "Invalid Request: The XML body has a character reference that names no character, "
       "\"&#x110000;\", at offset 33 (record 1)"},
      {R"(<Customers><Customer><ATT id="a">&#12 </ATT></Customer></Customers>)", "EInvalidRequest",
       "Invalid Request: The XML body has a character reference that names no character, "
       "\"&#12\", at offset 33 (record 1)"},
      {R"(<Customers><Customer><ATT id="a">&eacute;</ATT></Customer></Customers>)",
       "EInvalidRequest",
       "Invalid Request: The XML body has an undefined entity, \"&eacute;\", at offset 33 "
       "(record 1)"},
      {std::string("<Customers><Customer><ATT id=\"a\">x\0</ATT></Customer></Customers>", 59),
       "EInvalidValue", "Invalid Request: Invalid value specified for attribute \"a\""},
      {"<Customers><Customer><ATT id=\"a\">\xC3</ATT></Customer></Customers>", "EInvalidValue",
       "Invalid Request: Invalid value specified for attribute \"a\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    try {
      ReadAll("XML", c.Body);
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
