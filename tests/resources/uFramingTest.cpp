// The framing texts of the answer formats, and the escaping that keeps every
// answer readable by a client's parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/resources/uAbstractRESTBO.h"
#include "support/uTestResources.h"

namespace {

struct TFramingCase {
  TAcceptType Format;
  std::string SepFirst, SepNext, CollOpen, CollClose, RowOpenFirst, RowOpenNext, RowClose, Att0Open,
      Att1Open, AttClose;
};

TEST(Framing, TextsPerFormat) {
  const std::vector<TFramingCase> cases = {
      {atXML, "", "", "<Customers>", "</Customers>", "<Customer>", "<Customer>", "</Customer>",
       "<ATT id='Cust Sid'>", "<ATT id='First Name'>", "</ATT>"},
      {atJSON, "", ",", "[", "]", "{", ",{", "}", "\"Cust Sid\":\"", ",\"First Name\":\"", "\""},
      {atCSV, "", ",", "\\\"Cust Sid\\\",\\\"First Name\\\"", "", "", ",", "", "\"", ",\"", "\""},
      {atNone, "", "", "", "", "", "", "", "", "", ""},
      {atHTML, "", "", "", "", "", "", "", "", "", ""},
  };
  for (const TFramingCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TAbstractRESTBO bo(5, QuietResources());
    bo.SetAttributeList("Cust Sid,First Name");
    bo.SetFormat(c.Format);
    EXPECT_EQ(bo.ListSeparatorText(false), c.SepFirst);
    EXPECT_EQ(bo.ListSeparatorText(true), c.SepNext);
    EXPECT_EQ(bo.CollectionOpenText(), c.CollOpen);
    EXPECT_EQ(bo.CollectionCloseText(), c.CollClose);
    EXPECT_EQ(bo.RowOpenText(false), c.RowOpenFirst);
    EXPECT_EQ(bo.RowOpenText(true), c.RowOpenNext);
    EXPECT_EQ(bo.RowCloseText(), c.RowClose);
    EXPECT_EQ(bo.AttributeOpenText(0, "Cust Sid"), c.Att0Open);
    EXPECT_EQ(bo.AttributeOpenText(1, "First Name"), c.Att1Open);
    EXPECT_EQ(bo.AttributeCloseText(1, "First Name"), c.AttClose);
  }
}

struct TEscapeCase {
  TAcceptType Format;
  std::string Value;
  std::string Expected;
};

TEST(Framing, EscapeValueText) {
  const std::vector<TEscapeCase> cases = {
      // Plain values come out unchanged in every format.
      {atXML, "Ann 101 é", "Ann 101 é"},
      {atJSON, "Ann 101 é", "Ann 101 é"},
      {atCSV, "Ann 101 é", "Ann 101 é"},
      // XML: markup characters, "&" included; quotes stay as they are.
      {atXML, "a<b>c", "a&lt;b&gt;c"},
      {atXML, "Smith & Sons", "Smith &amp; Sons"},
      {atXML, "it's \"x\"", "it's \"x\""},
      {atXML, "tab\tnl\ncr\r", "tab\tnl\ncr\r"},
      {atXML, std::string("bell\x07", 5), "bell\xEF\xBF\xBD"},
      // JSON: quote, backslash and control characters.
      {atJSON, "say \"hi\"", "say \\\"hi\\\""},
      {atJSON, "C:\\dir", "C:\\\\dir"},
      {atJSON, "l1\nl2\r\t", "l1\\nl2\\r\\t"},
      {atJSON, std::string("\x01\x1f\b\f", 4), "\\u0001\\u001f\\b\\f"},
      {atJSON, "<&>", "<&>"},
      // CSV: a double quote is doubled.
      {atCSV, "say \"hi\"", "say \"\"hi\"\""},
      {atCSV, "a,b\nc", "a,b\nc"},
      // Other formats: unchanged.
      {atNone, "<\"&\\>", "<\"&\\>"},
  };
  for (const TEscapeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    SCOPED_TRACE(c.Value);
    TAbstractRESTBO bo(5, QuietResources());
    bo.SetFormat(c.Format);
    EXPECT_EQ(bo.EscapeValueText(c.Value), c.Expected);
  }
}

// The escapers skip plain text in blocks of four, eight and sixteen bytes,
// the last block of a text overlapping the one before it. Every byte value,
// at every place of values of every length up to past two blocks of
// sixteen, must come out as a plain byte-by-byte escaper writes it.
std::string EscapedByteWise(TAcceptType format, std::string_view value) {
  std::string out;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (format == atXML) {
      if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        out += "\xEF\xBF\xBD";
      else
        out += ch;
    } else if (format == atJSON) {
      static constexpr char kHex[] = "0123456789abcdef";
      if (c == '"')
        out += "\\\"";
      else if (c == '\\')
        out += "\\\\";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t')
        out += "\\t";
      else if (c == '\b')
        out += "\\b";
      else if (c == '\f')
        out += "\\f";
      else if (c < 0x20)
        out += std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
      else
        out += ch;
    } else {
      out += ch;
      if (c == '"') out += '"';
    }
  }
  return out;
}

TEST(Framing, EveryByteAtEveryPlaceOfEveryLength) {
  for (TAcceptType format : {atXML, atJSON, atCSV}) {
    TAbstractRESTBO bo(5, QuietResources());
    bo.SetFormat(format);
    for (std::size_t length = 1; length <= 40; ++length) {
      for (int b = 0; b < 256; ++b) {
        for (std::size_t at = 0; at < length; ++at) {
          std::string value(length, 'x');
          value[at] = static_cast<char>(b);
          // A second special in the same block, or in the block the last
          // one overlaps.
          if (at + 3 < length) value[at + 3] = '"';
          if (at % 2 == 1 && at + 9 < length) value[at + 9] = '"';
          ASSERT_EQ(bo.EscapeValueText(value), EscapedByteWise(format, value))
              << "format " << static_cast<int>(format) << ", length " << length << ", byte " << b
              << " at " << at;
        }
      }
    }
  }
}

// Texts longer than one slice of the appending escapers (64 KiB).
TEST(Framing, LongValuesEscapeLikeShortOnes) {
  std::string value;
  for (int i = 0; value.size() < 200 * 1024; ++i) value += static_cast<char>(i % 256);
  for (TAcceptType format : {atXML, atJSON, atCSV}) {
    TAbstractRESTBO bo(5, QuietResources());
    bo.SetFormat(format);
    EXPECT_TRUE(bo.EscapeValueText(value) == EscapedByteWise(format, value))
        << "format " << static_cast<int>(format);
  }
}

TEST(Framing, AttributeNamesAreEscaped) {
  TAbstractRESTBO bo(5, QuietResources());
  bo.SetFormat(atXML);
  EXPECT_EQ(bo.AttributeOpenText(0, "Customer's <&>"), "<ATT id='Customer&apos;s &lt;&amp;&gt;'>");
  bo.SetFormat(atJSON);
  EXPECT_EQ(bo.AttributeOpenText(1, "a\"b\\c"), ",\"a\\\"b\\\\c\":\"");
}

TEST(Framing, CsvCollectionOpenQuotesForScriptString) {
  TAbstractRESTBO bo(5, QuietResources());
  bo.SetFormat(atCSV);
  bo.SetAttributeList("A,\"B\"\"x\"");  // second name: B"x
  EXPECT_EQ(bo.CollectionOpenText(), "\\\"A\\\",\\\"B\\\"\\\"x\\\"");
  bo.SetAttributeList("");
  EXPECT_EQ(bo.CollectionOpenText(), "");
}

}  // namespace
