#include <gtest/gtest.h>

#include "server/serialization/uKwJSONSerializer.h"
#include "uReaderTestSupport.h"

namespace {

struct TCase {
  const char* Body;
  const char* Records;
};

// Bodies that read, and what they yield.
const TCase kReads[] = {
    {R"({"Customers":[{"a":"1","b":"2"}]})", "{a=1|b=2}"},
    {R"({"Customers":[{"a":"1"},{"a":"2"}]})", "{a=1}{a=2}"},
    {R"({"Customers":[{"a":"1"}, {"a":"2"}]})", "{a=1}{a=2}"},
    {R"({"Customers":[{"a":"1"} , {"a":"2"}]})", "{a=1}{a=2}"},
    {R"({"Customers":[{"a": 12}]})", "{a=12}"},
    {R"({"Customers":[{"a":   "x"}]})", "{a=x}"},
    {R"({"Customers":[{"a":true,"b":false,"c":fish}]})", "{a=TRUE|b=FALSE|c=FALSE}"},
    {R"({"Customers":[{"a":-3.5}]})", "{a=-3.5}"},
    {R"({"Customers":[{"a":"  padded  "}]})", "{a=  padded  }"},
    {R"({"Customers":[{"a":""}]})", "{a=}"},
    // Date-like unquoted texts become ISO date-times, quoted ones stay.
    {R"({"Customers":[{"a":05/04/2016}]})", "{a=2016-05-04T00:00:00}"},
    {R"({"Customers":[{"a":"05/04/2016"}]})", "{a=05/04/2016}"},
    // Standard escapes are decoded; an escaped quote stays in the value.
    {R"({"Customers":[{"a":"x\"y"}]})", "{a=x\"y}"},
    {R"({"Customers":[{"a":"x\\y"}]})", "{a=x\\y}"},
    {R"({"Customers":[{"a":"l1\nl2\tt\r\/"}]})", "{a=l1\nl2\tt\r/}"},
    {R"({"Customers":[{"a":"\u00e9\u20ac"}]})", "{a=\xC3\xA9\xE2\x82\xAC}"},
    {R"({"Customers":[{"a":"\ud83d\ude00"}]})", "{a=\xF0\x9F\x98\x80}"},
    {R"({"Customers":[{"a":"{not,nested}"}]})", "{a={not,nested}}"},
    // A nested value ends the record; what follows is not read.
    {R"({"Customers":[{"a":[1,2],"b":"3"}]})", "{a=1,2]}"},
    {R"({"Customers":[{"a":{"x":1},"b":"3"},{"c":"4"}]})", "{a=\"x\":1}}{c=4}"},
    // No array inside an object: no record.
    {R"([{"a":"1"}])", ""},
    {R"({"a":"1"})", ""},
    {R"({"Customers":[]})", ""},
    {"", ""},
};

TEST(JSONDeserializer, ReadsRecords) {
  for (const auto& c : kReads) {
    SCOPED_TRACE(c.Body);
    EXPECT_EQ(ReadAll("JSON", c.Body), c.Records);
  }
}

struct TErrorCase {
  const char* Body;
  const char* Class;
  const char* Message;
};

const TErrorCase kErrors[] = {
    {R"({"Customers":[{"a":null}]})", "ESerializerSyntaxError",
     "Invalid character \"n\" at position 19"},
    {R"({"Customers":[{ "a":"1"}]})", "ESEInvalidCharacter",
     "Invalid double quote character found while deserializing node name"},
    {R"({"Customers":[{"a":"1", "b":"2"}]})", "ESEInvalidCharacter",
     "Invalid double quote character found while deserializing node name"},
    {R"({"Customers":[{"a":12"}]})", "ESEInvalidCharacter",
     "Invalid double quote character found while deserializing node value"},
    {R"({"Customers":[{"a":"1""}]})", "ESEInvalidCharacter",
     "Invalid double quote character found while deserializing node value"},
    {R"({"Customers":[{"a":12\3}]})", "ESEInvalidCharacter",
     "Invalid escape character found while deserializing"},
    {R"({"Customers":[{"a":"\u12G4"}]})", "ESEInvalidCharacter",
     "Invalid escape character found while deserializing"},
    {R"({"Customers":[{"a":"\ud83d"}]})", "ESEInvalidCharacter",
     "Invalid escape character found while deserializing"},
    {R"({"Customers":[{"abc")", "ESEUnexpectedEnd",
     "Unexpected end of character stream after \"abc\""},
    {R"({"Customers":[{"a":"unterminated)", "ESEUnexpectedEnd",
     "Unexpected end of character stream after \"a\""},
    {R"({"Customers":[{"a":12)", "ESEUnexpectedEnd",
     "Unexpected end of character stream after \"a\""},
};

TEST(JSONDeserializer, RefusesMalformedBodies) {
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.Body);
    try {
      ReadAll("JSON", c.Body);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), c.Class);
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(JSONDeserializer, RequiresAStringStream) {
  struct TOtherStream : TStream {
    std::int64_t Size() const override { return 0; }
    std::int64_t Position() const override { return 0; }
    void SetPosition(std::int64_t) override {}
    std::int64_t Read(char*, std::int64_t) override { return 0; }
  } other;
  try {
    TJSONDeserializer reader(other, "Customers", "Customer");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "JSON serializer requires a TStringStream");
  }
}

TEST(DeserializerFactory, FindsReadersByExactName) {
  TDeserializerFactory factory;
  RegisterStandardDeserializers(factory);
  TStringStream stream("");
  EXPECT_NE(factory.CreateDeserializer("JSON", stream, "P", "S"), nullptr);
  EXPECT_NE(factory.CreateDeserializer("XML", stream, "P", "S"), nullptr);
  EXPECT_NE(factory.CreateDeserializer("CSV", stream, "P", "S"), nullptr);
  EXPECT_EQ(factory.CreateDeserializer("json", stream, "P", "S"), nullptr);
  EXPECT_EQ(factory.CreateDeserializer("", stream, "P", "S"), nullptr);
  auto reader = factory.CreateDeserializer("XML", stream, "Customers", "Customer");
  EXPECT_EQ(reader->PluralName(), "Customers");
  EXPECT_EQ(reader->SingularName(), "Customer");
}

}  // namespace
