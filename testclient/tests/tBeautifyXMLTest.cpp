#include <gtest/gtest.h>

#include "testclient/uBeautifyXML.h"

using vorandtest::BeautifyXML;

TEST(BeautifyXML, Layouts) {
  struct TCase {
    const char* In;
    const char* Out;
  } cases[] = {
      {"<Customers><Customer><Last_Name>Smith</Last_Name><Sbs_No>1</Sbs_No></Customer></Customers>",
       "<Customers>\n  <Customer>\n    <Last_Name>Smith</Last_Name>\n    <Sbs_No>1</Sbs_No>\n"
       "  </Customer>\n</Customers>"},
      // Line breaks of the input are dropped; blanks between elements are layout only.
      {"<a>\r\n  <b>x</b>\r\n</a>", "<a>\n  <b>x</b>\n</a>"},
      // Quoted attribute values are copied unchanged, even with ">" inside.
      {"<a><b id=\"x > y\">1</b></a>", "<a>\n  <b id=\"x > y\">1</b>\n</a>"},
      // Comments and processing instructions stay as they are, on lines of their own.
      {"<?xml version=\"1.0\"?><a><!-- <b>not an element</b> --><c/></a>",
       "<?xml version=\"1.0\"?>\n<a>\n  <!-- <b>not an element</b> -->\n  <c/>\n</a>"},
      {"<a><b></b></a>", "<a>\n  <b></b>\n</a>"},
      {"", ""},
      // Malformed input: no exception, something readable.
      {"<a><b>", "<a>\n  <b>"},
      {"</a></b>", "</a>\n</b>"},
      {"<a attr=\"unterminated>", "<a attr=\"unterminated>"},
      {"plain text", "plain text"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(BeautifyXML(QString::fromUtf8(c.In)).toStdString(), c.Out);
  }
}
