#include <gtest/gtest.h>

#include <QUrl>

#include "http/uHttpUrl.h"
#include "testclient/uRequestBuilder.h"

using namespace vorandtest;

namespace {

const TServerAddress kHttp{false, QStringLiteral(" vorand.example "), QStringLiteral(" 8080 ")};

std::string S(const QString& AText) { return AText.toStdString(); }

TReadPageState CustomerPage() {
  TReadPageState page;
  page.Caption = QStringLiteral("Customer");
  page.CheckedCaptions = {QStringLiteral("Sbs No"), QStringLiteral("Active")};
  page.FilterText = QStringLiteral("\"Sbs No\",eq,1\n\"Last Name\",lk,\"Test\"");
  page.StartText = QStringLiteral("1");
  page.LimitText = QStringLiteral("0");
  return page;
}

// The "filters" parameter as the server decodes it from the request the client sends for the
// URL: the window hands the text to QUrl in tolerant mode, and the request line carries its
// path and query (a fragment never leaves the client).
std::string FiltersDecodedByServer(const QString& AUrl) {
  const QUrl url(AUrl, QUrl::TolerantMode);
  const QByteArray target =
      url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  for (const auto& [name, value] : QueryParamsOfTarget(target.toStdString()))
    if (name == "filters") return value;
  return "<no filters>";
}

// A filter value holding each character that would change the request unless encoded.
struct TFilterCase {
  const char* Value;    // as typed
  const char* Encoded;  // as it stands in the built URL
};
const TFilterCase kFilterCases[] = {
    {"Smith & Sons", "Smith %26 Sons"},  // would end the parameter
    {"No #5", "No %235"},                // would end the query
    {"A+B", "A%2BB"},                    // would be read as a blank
    {"100%41", "100%2541"},              // would be read as an escape ("A")
    {"%26", "%2526"},                    // "%" first: a typed escape stays text
    {"a%&#+b", "a%25%26%23%2Bb"},
};

}  // namespace

TEST(EncodeFilterText, EncodesPercentAmpersandHashAndPlusOnly) {
  EXPECT_EQ(S(EncodeFilterText(QStringLiteral("\"Last Name\",lk,\"O'Neil, Jr.\";x,eq,<y>"))),
            "\"Last Name\",lk,\"O'Neil, Jr.\";x,eq,<y>");
  EXPECT_EQ(S(EncodeFilterText(QStringLiteral("%&#+"))), "%25%26%23%2B");
}

TEST(BuildReadURL, FilterValuesReachTheServerAsTyped) {
  for (const TFilterCase& c : kFilterCases) {
    SCOPED_TRACE(c.Value);
    TReadPageState page;
    page.Caption = QStringLiteral("Customer");
    page.FilterText =
        QStringLiteral("\"Sbs No\",eq,1\n\"Last Name\",eq,\"%1\"").arg(QString::fromUtf8(c.Value));
    page.LimitText = QStringLiteral("5");
    const QString url = BuildReadURL(kHttp, page).Url;
    EXPECT_EQ(S(url), std::string("http://vorand.example:8080/v1/rest/customer?cols=&filters="
                                  "\"Sbs No\",eq,1;\"Last Name\",eq,\"") +
                          c.Encoded + "\"&limit=5");
    EXPECT_EQ(FiltersDecodedByServer(url),
              std::string("\"Sbs No\",eq,1;\"Last Name\",eq,\"") + c.Value + "\"");
  }
}

TEST(BuildDeleteURL, FilterValuesReachTheServerAsTyped) {
  for (const TFilterCase& c : kFilterCases) {
    SCOPED_TRACE(c.Value);
    const QList<TDeleteFilter> filters{{QStringLiteral("Last Name:"), QString::fromUtf8(c.Value)},
                                       {QStringLiteral("Sbs No:"), QStringLiteral("1")}};
    const QString url = BuildDeleteURL(kHttp, QStringLiteral("Customer"), filters);
    EXPECT_EQ(S(url), std::string("http://vorand.example:8080/v1/rest/customer?filters="
                                  "\"Last%20Name%3A\",eq,\"") +
                          c.Encoded + "\";\"Sbs%20No%3A\",eq,\"1\"");
    EXPECT_EQ(FiltersDecodedByServer(url),
              std::string("\"Last Name:\",eq,\"") + c.Value + "\";\"Sbs No:\",eq,\"1\"");
  }
}

TEST(EncodeURLText, EncodesEachReservedCharacterAndNothingElse) {
  struct TCase {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Sbs No", "Sbs%20No"},
      {"%20", "%2520"},  // "%" first: an escape in the input is not taken as one
      {"!\"#$&'()*+,-./:;<=>?@", "%21%22%23%24%26%27%28%29%2A%2B%2C%2D%2E%2F%3A%3B%3C%3D%3E%3F%40"},
      {"Begin Date (stat)", "Begin%20Date%20%28stat%29"},
      {"Total Sales $", "Total%20Sales%20%24"},
      {"Abc_09~^[]{}|\\`", "Abc_09~^[]{}|\\`"},
      {"Zoë", "Zoë"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(S(EncodeURLText(QString::fromUtf8(c.In))), c.Out);
  }
}

TEST(BuildReadURL, CustomerWithTwoBoxesAndTheSampleFilters) {
  const TReadURL url = BuildReadURL(kHttp, CustomerPage());
  EXPECT_FALSE(url.MissingFilterMemo);
  EXPECT_EQ(S(url.Url),
            "http://vorand.example:8080/v1/rest/customer?cols=\"Sbs%20No\",\"Active\""
            "&filters=\"Sbs No\",eq,1;\"Last Name\",lk,\"Test\"");
}

TEST(BuildReadURL, SchemeFollowsTheProtocolChoice) {
  const TServerAddress https{true, QStringLiteral("h"), QStringLiteral("443")};
  TReadPageState page;
  page.Caption = QStringLiteral("Prices");
  page.FilterText = QString();
  EXPECT_EQ(S(BuildReadURL(https, page).Url), "https://h:443/v1/rest/prices?cols=");
}

TEST(BuildReadURL, InvoicePageAsksForItemsTendersAndFeesFirst) {
  TReadPageState page;
  page.Caption = QStringLiteral("Invoice");
  page.InvoiceColumns = true;
  page.FilterText = QString();
  EXPECT_EQ(S(BuildReadURL(kHttp, page).Url),
            "http://vorand.example:8080/v1/rest/invoice?cols=\"Items\",\"Tenders\",\"Fees\"");
  page.CheckedCaptions = {QStringLiteral("Invoice SID")};
  EXPECT_EQ(S(BuildReadURL(kHttp, page).Url),
            "http://vorand.example:8080/v1/rest/invoice?cols=\"Items\",\"Tenders\",\"Fees\","
            "\"Invoice%20SID\"");
}

TEST(BuildReadURL, StartAndLimit) {
  struct TCase {
    const char* Start;
    const char* Limit;
    const char* Tail;
  } cases[] = {
      {"1", "0", ""},
      {"5", "20", "&start=5&limit=20"},
      {" 5 ", "", "&start=5"},
      {"0", "-3", ""},
      {"x", "y", ""},  // not integers: count as 1 and 0
      {"2", "1", "&start=2&limit=1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Start) + "/" + c.Limit);
    TReadPageState page;
    page.Caption = QStringLiteral("SO");
    page.FilterText = QString();
    page.StartText = QString::fromUtf8(c.Start);
    page.LimitText = QString::fromUtf8(c.Limit);
    EXPECT_EQ(S(BuildReadURL(kHttp, page).Url),
              std::string("http://vorand.example:8080/v1/rest/so?cols=") + c.Tail);
  }
}

TEST(BuildReadURL, FilterLinesAreTrimmedBlankLinesSkipped) {
  struct TCase {
    const char* Memo;
    const char* Tail;
  } cases[] = {
      {"", ""},
      {"  \n \n", ""},
      {"  a,eq,1  \n\n\tb,ne,2\n", "&filters=a,eq,1;b,ne,2"},
      {"a,eq,1\r\nb,eq,2", "&filters=a,eq,1;b,eq,2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Memo);
    TReadPageState page;
    page.Caption = QStringLiteral("Tender");
    page.FilterText = QString::fromUtf8(c.Memo);
    EXPECT_EQ(S(BuildReadURL(kHttp, page).Url),
              std::string("http://vorand.example:8080/v1/rest/tender?cols=") + c.Tail);
  }
}

TEST(BuildReadURL, PageWithoutFilterMemoIsReported) {
  TReadPageState page = CustomerPage();
  page.FilterText.reset();
  const TReadURL url = BuildReadURL(kHttp, page);
  EXPECT_TRUE(url.MissingFilterMemo);
  EXPECT_EQ(url.Url.indexOf(QStringLiteral("filters")), -1);
}

TEST(BuildReadURL, CaptionsWithCommaHyphenPointAreEncoded) {
  TReadPageState page;
  page.Caption = QStringLiteral("Inventory");
  page.CheckedCaptions = {QStringLiteral("Non-Inventory Flag"), QStringLiteral("A,B.C")};
  page.FilterText = QString();
  EXPECT_EQ(S(BuildReadURL(kHttp, page).Url),
            "http://vorand.example:8080/v1/rest/inventory?cols=\"Non%2DInventory%20Flag\","
            "\"A%2CB%2EC\"");
}

TEST(BuildPayload, XmlAndJsonBodies) {
  const QList<TPayloadItem> one{{QStringLiteral("Last Name"), QStringLiteral("Smith")}};
  const QList<TPayloadItem> two{{QStringLiteral("Sbs No"), QStringLiteral("1")},
                                {QStringLiteral("Notes"), QStringLiteral("a \"quoted\" <b>")}};
  struct TCase {
    const QList<TPayloadItem>* Items;
    const char* Accept;
    const char* Body;
  } cases[] = {
      {&one, "XML",
       "<Customers><Customer><ATT0 id=\"Last Name\">Smith</ATT0></Customer></Customers>"},
      {&two, "XML",
       "<Customers><Customer><ATT0 id=\"Sbs No\">1</ATT0><ATT1 id=\"Notes\">a \"quoted\" "
       "<b></ATT1></Customer></Customers>"},
      {&one, "JSON", "{\"Customers\":[{\"Last Name\":\"Smith\"}]}"},
      {&two, "CSV", "{\"Customers\":[{\"Sbs No\":\"1\",\"Notes\":\"a \"quoted\" <b>\"}]}"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    EXPECT_EQ(S(BuildPayload(QStringLiteral("Customer"), *c.Items, QString::fromUtf8(c.Accept))),
              c.Body);
  }
  EXPECT_EQ(S(BuildPayload(QStringLiteral("Customer"), {}, QStringLiteral("XML"))),
            "<Customers><Customer></Customer></Customers>");
  EXPECT_EQ(S(BuildPayload(QStringLiteral("Customer"), {}, QStringLiteral("JSON"))),
            "{\"Customers\":[{}]}");
}

TEST(BuildDeleteURL, LabelsEncodedValuesTrimmedAndQuoted) {
  const QList<TDeleteFilter> filters{{QStringLiteral("Sbs No:"), QStringLiteral(" 1 ")},
                                     {QStringLiteral("Cust SID:"), QStringLiteral("42")}};
  EXPECT_EQ(S(BuildDeleteURL(kHttp, QStringLiteral("Customer"), filters)),
            "http://vorand.example:8080/v1/rest/customer?filters=\"Sbs%20No%3A\",eq,\"1\";"
            "\"Cust%20SID%3A\",eq,\"42\"");
  EXPECT_EQ(S(BuildDeleteURL(kHttp, QStringLiteral("PO"), {})),
            "http://vorand.example:8080/v1/rest/po?filters=");
}

TEST(AcceptMime, OneTypePerChoice) {
  EXPECT_EQ(S(AcceptMime(QStringLiteral("JSON"))), "text/json");
  EXPECT_EQ(S(AcceptMime(QStringLiteral("XML"))), "text/xml");
  EXPECT_EQ(S(AcceptMime(QStringLiteral("CSV"))), "text/csv");
}

TEST(FormatElapsed, HoursMinutesSecondsMilliseconds) {
  struct TCase {
    qint64 Ms;
    const char* Text;
  } cases[] = {{0, "00:00:00.000"},
               {1234, "00:00:01.234"},
               {62'005, "00:01:02.005"},
               {3'600'000 + 59'999, "01:00:59.999"},
               {-5, "00:00:00.000"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ms);
    EXPECT_EQ(S(FormatElapsed(c.Ms)), c.Text);
  }
}

TEST(RemoveLeadingNumberLine, OnlyANonZeroIntegerLineGoes) {
  struct TCase {
    const char* In;
    const char* Out;
  } cases[] = {
      {"200\n<a/>", "<a/>"},      {" 42 \n{\"x\":1}", "{\"x\":1}"},
      {"0\n<a/>", "0\n<a/>"},     {"-7\nrest", "rest"},
      {"12a\nrest", "12a\nrest"}, {"17", ""},
      {"a,b\n1,2", "a,b\n1,2"},   {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(S(RemoveLeadingNumberLine(QString::fromUtf8(c.In))), c.Out);
  }
}
