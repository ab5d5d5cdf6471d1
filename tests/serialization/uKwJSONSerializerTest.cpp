#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/uVorandExceptions.h"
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
    {R"({"Customers":[{"a":true,"b":false}]})", "{a=TRUE|b=FALSE}"},
    {R"({"Customers":[{"a":-3.5,"b":0,"c":1.25e-3,"d":20E2}]})", "{a=-3.5|b=0|c=1.25e-3|d=20E2}"},
    {R"({"Customers":[{"a":"  padded  "}]})", "{a=  padded  }"},
    {R"({"Customers":[{"a":""}]})", "{a=}"},
    // Quoted date-like texts stay as they are.
    {R"({"Customers":[{"a":"05/04/2016"}]})", "{a=05/04/2016}"},
    // Standard escapes are decoded; an escaped quote stays in the value.
    {R"({"Customers":[{"a":"x\"y"}]})", "{a=x\"y}"},
    {R"({"Customers":[{"a":"x\\y"}]})", "{a=x\\y}"},
    {R"({"Customers":[{"a":"l1\nl2\tt\r\/"}]})", "{a=l1\nl2\tt\r/}"},
    {R"({"Customers":[{"a":"\u00e9\u20ac"}]})", "{a=\xC3\xA9\xE2\x82\xAC}"},
    {R"({"Customers":[{"a":"\ud83d\ude00"}]})", "{a=\xF0\x9F\x98\x80}"},
    {R"({"Customers":[{"a":"{not,nested}"}]})", "{a={not,nested}}"},
    // Names are strings too: escapes decoded, blanks around them trimmed.
    {R"({"Customers":[{"First\u0020Name":"x"," b ":"y","c\"d":"z"}]})",
     "{First Name=x|b=y|c\"d=z}"},
    // A nested value ends the record; what follows is not read.
    {R"({"Customers":[{"a":[1,2],"b":"3"}]})", "{a=1,2]}"},
    {R"({"Customers":[{"a":{"x":1},"b":"3"},{"c":"4"}]})", "{a=\"x\":1}}{c=4}"},
    {R"({"Customers":[{"a":["]",{"}":"["}],"b":"3"},{"c":"4"}]})", "{a=\"]\",{\"}\":\"[\"}]}{c=4}"},
    // Standard JSON: blanks around every structural character, CRLF, null.
    {"{ \"Customers\" : [ { \"a\" : \"1\" , \"b\" : null } , { \"a\" : 2 } ] }", "{a=1|b=}{a=2}"},
    {"{\r\n  \"Customers\": [\r\n    {\r\n      \"a\": \"1\",\r\n      \"b\": true\r\n    },\r\n"
     "    {\r\n      \"a\": \"2\",\r\n      \"b\": false\r\n    }\r\n  ]\r\n}\r\n",
     "{a=1|b=TRUE}{a=2|b=FALSE}"},
    {"\t{\"Customers\":[{\"a\":\"1\"\n}\n]}\n", "{a=1}"},
    {"\xEF\xBB\xBF{\"Customers\":[{\"a\":\"1\"}]}", "{a=1}"},
    {R"({"Customers":[{"a":null}]})", "{a=}"},
    // Members before the records' array, and an empty record; the first
    // array holds the records, even inside another object.
    {R"({"count":2,"meta":{"x":"[1]"},"Customers":[{},{"a":"1"}],"more":[{"b":"2"}]})", "{}{a=1}"},
    {R"({"w":{"Customers":[{"a":"1"}]}})", "{a=1}"},
    // No array inside an object: no record.
    {R"([{"a":"1"}])", ""},
    {R"({"a":"1"})", ""},
    {R"({"Customers":[]})", ""},
    {"", ""},
    {" \r\n", ""},
};

TEST(JSONDeserializer, ReadsRecords) {
  for (const auto& c : kReads) {
    SCOPED_TRACE(c.Body);
    EXPECT_EQ(ReadAll("JSON", c.Body), c.Records);
  }
}

struct TErrorCase {
  const char* Body;
  const char* Message;
};

// Bodies refused whole by First (400), with the place named.
const TErrorCase kErrors[] = {
    {R"({"Customers":[{"a":nul}]})",
     "The JSON body has \"n\" where a value was expected at offset 19 (record 1)"},
    {R"({"Customers":[{"a":fish}]})",
     "The JSON body has \"f\" where a value was expected at offset 19 (record 1)"},
    {R"({"Customers":[{"a":05/04/2016}]})",
     "The JSON body has \"5\" where \",\" or \"}\" was expected at offset 20 (record 1)"},
    {R"({"Customers":[{a:"1"}]})",
     "The JSON body has \"a\" where a member name in double quotes was expected at offset 15 "
     "(record 1)"},
    {R"({"Customers":[{"a":12"}]})",
     "The JSON body has \"\"\" where \",\" or \"}\" was expected at offset 21 (record 1)"},
    {R"({"Customers":[{"a":"1""}]})",
     "The JSON body has \"\"\" where \",\" or \"}\" was expected at offset 22 (record 1)"},
    {R"({"Customers":[{"a":12\3}]})",
     "The JSON body has \"\\\" where \",\" or \"}\" was expected at offset 21 (record 1)"},
    {R"({"Customers":[{"a":"\u12G4"}]})",
     "The JSON body has an invalid \\u escape at offset 20 (record 1)"},
    {R"({"Customers":[{"a":"\ud83d"}]})",
     "The JSON body has a \\u escape of a high surrogate without its low surrogate at offset 20 "
     "(record 1)"},
    {R"({"Customers":[{"a":"\ude00"}]})",
     "The JSON body has a \\u escape of a lone low surrogate at offset 20 (record 1)"},
    {R"({"Customers":[{"a":"1"},{"a":"2"},"x"]})",
     "The JSON body has \"\"\" where a record's \"{\" was expected at offset 34 (record 3)"},
    {R"({"Customers":[{"a":"1",}]})",
     "The JSON body has \"}\" where a member name in double quotes was expected at offset 23 "
     "(record 1)"},
    {R"({"meta":[1],"Customers":[{"a":"1"}]})",
     "The JSON body has \"1\" where a record's \"{\" was expected at offset 9 (record 1)"},
    {R"({"Customers":[{"a":"1"}]]})",
     "The JSON body has \"]\" where \",\" or \"}\" was expected at offset 24"},
    {R"(x{"Customers":[]})", "The JSON body has \"x\" where a value was expected at offset 0"},
    // Truncated at several points.
    {R"({"Customers":[{"abc")", "The JSON body ends before it is complete at offset 20 (record 1)"},
    {R"({"Customers":[{"a":"unterminated)",
     "The JSON body ends before it is complete at offset 32 (record 1)"},
    {R"({"Customers":[{"a":12)",
     "The JSON body ends before it is complete at offset 21 (record 1)"},
    {R"({"Customers":[{"a":"1"},{"a":"2")",
     "The JSON body ends before it is complete at offset 32 (record 2)"},
    {R"({"Customers":[{"a":"1"})",
     "The JSON body ends before it is complete at offset 23 (record 1)"},
    {R"({"Customers":[{"a":"1"}])", "The JSON body ends before it is complete at offset 24"},
    {R"({"Customers":[)", "The JSON body ends before it is complete at offset 14 (record 1)"},
    {R"({"Customers")", "The JSON body ends before it is complete at offset 12"},
    {"{", "The JSON body ends before it is complete at offset 1"},
    // Bytes after a complete body.
    {R"({"Customers":[{"a":"1"}]}})", "The JSON body goes on after its end at offset 25"},
    {R"({"Customers":[{"a":"1"}]} {"Customers":[{"a":"2"}]})",
     "The JSON body goes on after its end at offset 26"},
    // NUL and invalid UTF-8 in a record's value, anywhere in the body.
    {R"({"Customers":[{"a":"1"},{"b":"x\u0000y"}]})",
     "Invalid value specified for attribute \"b\""},
    {R"({"Customers":[{"a":"1"},{"b":["\u0000"]}]})",
     "Invalid value specified for attribute \"b\""},
    {"{\"Customers\":[{\"a\":\"1\"},{\"b\":\"\xC3\"}]}",
     "Invalid value specified for attribute \"b\""},
    {R"({"Customers":[{"a\u0000":"1"}]})",
     "The JSON body has a member name that is not UTF-8 text without NUL characters at offset 15 "
     "(record 1)"},
};

TEST(JSONDeserializer, RefusesMalformedBodiesInFirst) {
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.Body);
    TStringStream stream(c.Body);
    TJSONDeserializer reader(stream, "Customers", "Customer");
    try {
      reader.First();
      ADD_FAILURE() << "no exception";
    } catch (const EHTTPResponseException& e) {
      EXPECT_EQ(e.HTTPCode(), 400);
      EXPECT_EQ(e.Message(), "Invalid Request: " + std::string(c.Message));
    }
  }
}

TEST(JSONDeserializer, RefusesARawNulInAValueOrAfterTheBody) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"{\"Customers\":[{\"a\":\"x\0y\"}]}"s,
       "Invalid Request: Invalid value specified for attribute \"a\""},
      {"{\"Customers\":[]}\0"s,
       "Invalid Request: The JSON body goes on after its end at offset 16"},
  };
  for (const auto& [body, message] : cases) {
    TStringStream stream(body);
    TJSONDeserializer reader(stream, "Customers", "Customer");
    try {
      reader.First();
      ADD_FAILURE() << "no exception";
    } catch (const EHTTPResponseException& e) {
      EXPECT_EQ(e.Message(), message);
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
