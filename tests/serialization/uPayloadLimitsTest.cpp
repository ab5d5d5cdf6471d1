// The limits of a request body: nesting of JSON and XML, line length and values
// per line of CSV. A body over a limit is refused with 400 by First, before the
// first record is handed out; a body at the limit is read as usual.

#include <gtest/gtest.h>

#include "common/uVorandExceptions.h"
#include "server/serialization/uKwCSVSerializer.h"
#include "server/serialization/uKwSerializer.h"
#include "uReaderTestSupport.h"

namespace {

std::string Repeat(std::string_view text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A customer collection wrapped in extra JSON objects: three levels plus extra.
std::string JsonNestedIn(int extra) {
  return Repeat("{\"w\":", extra) + R"({"Customers":[{"a":"1"}]})" + Repeat("}", extra);
}

// A customer record whose value is followed by extra nested elements: three
// levels plus extra.
std::string XmlNestedIn(int extra) {
  return R"(<Customers><Customer><ATT id="a">1)" + Repeat("<x>", extra) + Repeat("</x>", extra) +
         "</ATT></Customer></Customers>";
}

std::string CsvValues(int count) {
  std::string line = "1";
  for (int i = 1; i < count; ++i) line += ",1";
  return line;
}

// The whole body read as the pipeline reads it, or the refusal as
// "<class>: <message>".
std::string Outcome(const std::string& format, const std::string& body) {
  try {
    return ReadAll(format, body);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
}

// The refusal raised by First alone, or "" when First accepts the body.
std::string FirstRefusal(const std::string& format, const std::string& body) {
  TDeserializerFactory factory;
  RegisterStandardDeserializers(factory);
  TStringStream stream(body);
  auto reader = factory.CreateDeserializer(format, stream, "Customers", "Customer");
  try {
    reader->First();
  } catch (const EHTTPResponseException& e) {
    return std::string(e.ClassName()) + ": " + e.Message() + " (" + std::to_string(e.HTTPCode()) +
           ")";
  }
  return "";
}

struct TCase {
  const char* Title;
  const char* Format;
  std::string Body;
  std::string Outcome;  // the records, or the refusal
};

const std::string kJsonTooDeep =
    "EInvalidRequest: Invalid Request: The JSON body is nested deeper than 32 levels";
const std::string kXmlTooDeep =
    "EInvalidRequest: Invalid Request: The XML body is nested deeper than 32 levels";

const TCase kCases[] = {
    // JSON: "{" and "[" outside strings.
    {"JSON at 32 levels", "JSON", JsonNestedIn(29), "{a=1}"},
    {"JSON at 33 levels", "JSON", JsonNestedIn(30), kJsonTooDeep},
    {"JSON 100,000 arrays deep", "JSON", Repeat("[", 100000), kJsonTooDeep},
    {"JSON deep in the second record", "JSON",
     R"({"Customers":[{"a":"1"},{"b":)" + Repeat("[", 40) + Repeat("]", 40) + "}]}", kJsonTooDeep},
    {"JSON brackets inside a string are text", "JSON",
     R"({"Customers":[{"a":")" + Repeat("[{", 40) + R"("}]})", "{a=" + Repeat("[{", 40) + "}"},
    {"JSON an escaped quote does not end the string", "JSON",
     R"({"Customers":[{"a":"\")" + Repeat("[", 40) + R"("}]})", "{a=\"" + Repeat("[", 40) + "}"},
    {"JSON closing brackets before the body are refused", "JSON",
     Repeat("]}", 50) + JsonNestedIn(29),
     "EInvalidRequest: Invalid Request: The JSON body has \"]\" where a value was expected at "
     "offset 0"},
    // XML: start tags; self-closing elements, declarations and comments do
    // not nest.
    {"XML at 32 levels", "XML", XmlNestedIn(29), "{a=1}"},
    {"XML at 33 levels", "XML", XmlNestedIn(30), kXmlTooDeep},
    {"XML 100,000 elements deep", "XML", Repeat("<a>", 100000), kXmlTooDeep},
    {"XML deep in the second record", "XML",
     R"(<Customers><Customer><ATT id="a">1</ATT></Customer><Customer>)" + Repeat("<x>", 40) +
         Repeat("</x>", 40) + "</Customer></Customers>",
     kXmlTooDeep},
    {"XML self-closing elements", "XML",
     R"(<Customers><Customer><ATT id="a">1</ATT>)" + Repeat("<x/>", 100) +
         "</Customer></Customers>",
     "{a=1}"},
    {"XML declarations and comments", "XML",
     Repeat("<?x?><!--c-->", 100) + R"(<Customers><Customer><ATT id="a">1</ATT></Customer>)" +
         "</Customers>",
     "{a=1}"},
    // CSV: values per line, line lengths.
    {"CSV one value too many", "CSV", "a,b\r\n1,2,3\r\n",
     "EInvalidRequest: Invalid Request: Line 2 of the CSV has 3 values for 2 columns"},
    {"CSV a trailing comma is one more value", "CSV", "a,b\r\n1,2,\r\n",
     "EInvalidRequest: Invalid Request: Line 2 of the CSV has 3 values for 2 columns"},
    {"CSV too many values after a good line", "CSV", "a\r\n1\r\n2,3",
     "EInvalidRequest: Invalid Request: Line 3 of the CSV has 2 values for 1 columns"},
    {"CSV 100,000 values on a line", "CSV", "a,b\r\n" + CsvValues(100000) + "\r\n",
     "EInvalidRequest: Invalid Request: Line 2 of the CSV has 100000 values for 2 columns"},
    {"CSV 100,000 column names", "CSV", CsvValues(100000) + "\r\n1\r\n",
     "EInvalidRequest: Invalid Request: Line 1 of the CSV is longer than 4096 bytes"},
    {"CSV an over-long line after a good line", "CSV",
     "a\r\n1\r\n" + std::string(1048577, 'x') + "\r\n2\r\n",
     "EInvalidRequest: Invalid Request: Line 3 of the CSV is longer than 1048576 bytes"},
    {"CSV fewer values than names", "CSV", "a,b,c\r\n1\r\n",
     "EInvalidRequest: Invalid Request: Line 2 of the CSV has 1 values for 3 columns"},
    {"CSV a quoted comma is no separator", "CSV", "a,b\r\n\"1,2\",3", "{a=1,2|b=3}"},
};

TEST(PayloadLimits, BodiesOverALimitAreRefusedByFirst) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(Outcome(c.Format, c.Body), c.Outcome);
    const bool refused = c.Outcome.rfind("EInvalidRequest: ", 0) == 0;
    EXPECT_EQ(FirstRefusal(c.Format, c.Body), refused ? c.Outcome + " (400)" : "");
  }
}

// The widest header the first-line limit allows (2048 one-letter names and
// their commas fit in 4096 bytes) with a full line is read whole.
TEST(PayloadLimits, WidestCsvHeaderIsReadWhole) {
  std::string names, values, records;
  for (int i = 0; i < 2048; ++i) {
    const std::string name(1, static_cast<char>('A' + i % 26));
    names += (i ? "," : "") + name;
    values += (i ? "," : "") + std::to_string(i);
    records += (i ? "|" : "") + name + "=" + std::to_string(i);
  }
  ASSERT_LE(names.size(), 4096u);
  EXPECT_EQ(Outcome("CSV", names + "\r\n" + values + "\r\n"), "{" + records + "}");
}

TEST(PayloadLimits, CountItemsAgreesWithSplitLine) {
  const char* lines[] = {"",        ",",         "a",           "a,b",
                         " a , b ", "\"a,b\",c", "\"x\"\"y\",", "\"open,x",
                         "a,,",     "\"\"",      "a\"b\",c"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(TCSVDeserializer::CountItems(line), TCSVDeserializer::SplitLine(line).size());
  }
}

}  // namespace
