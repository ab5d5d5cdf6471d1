#pragma once
// Widget-free builders of the test client's request URLs and payloads. The window collects
// the state of its controls into the plain structs below and shows what these functions
// return; nothing here touches a widget, so every rule is tested directly. All functions
// are pure and safe from any thread; none raises.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vorandtest {

// Where requests go: the "Protocol" choice, the host and the port fields as typed.
struct TServerAddress {
  bool Https = false;
  QString Host;
  QString Port;
};

// State of one GET (or POST/PUT) resource page.
struct TReadPageState {
  QString Caption;                    // resource page caption, e.g. "Customer"
  bool InvoiceColumns = false;        // GET Invoice page: ask for Items, Tenders, Fees first
  QStringList CheckedCaptions;        // captions of the checked boxes, in component order
  std::optional<QString> FilterText;  // filter memo text; nullopt when the page has none
  std::optional<QString> StartText;   // start edit; nullopt when the page has none
  std::optional<QString> LimitText;   // limit edit; nullopt when the page has none
};

// Result of BuildReadURL. MissingFilterMemo: the page had no filter memo (the window tells
// the user; the URL is then built without filters).
struct TReadURL {
  QString Url;
  bool MissingFilterMemo = false;
};

// One payload item: a checked attribute and the text of its value edit.
struct TPayloadItem {
  QString Name;
  QString Value;
};

// One label/edit pair of a Delete page.
struct TDeleteFilter {
  QString Label;
  QString Value;
};

// "http://" or "https://", the trimmed host, ":" and the trimmed port.
QString SchemeHostPort(const TServerAddress& AServer);

// Percent-encodes "%" first, then blank ! " # $ & ' ( ) * + , - . / : ; < = > ? @ everywhere
// in the text; every other character stays as it is.
QString EncodeURLText(const QString& AText);

// Percent-encodes "%" first, then "&", "#" and "+": the characters of a filter that would
// otherwise end the parameter ("&"), end the query ("#"), be read as a blank ("+") or start
// an escape ("%"). The rest of the filter stays as typed, so the URL stays readable.
QString EncodeFilterText(const QString& AText);

// Filter memo lines, each trimmed, blank lines skipped, joined by ";" (not encoded).
QString JoinFilterLines(const QString& AMemoText);

// scheme/host/port + "/v1/rest/" + lower-case caption + "?cols=" + the quoted, encoded
// captions + "&filters=" + the joined filter lines through EncodeFilterText + "&start=N"
// (N > 1) + "&limit=N" (N > 0). A start or limit text that is not an integer counts as 1 or 0.
TReadURL BuildReadURL(const TServerAddress& AServer, const TReadPageState& APage);

// Request payload for a POST or PUT page. AAcceptText is the selected "Accept" item:
// "XML" gives <Captions><Caption><ATTn id="name">value</ATTn>...</Caption></Captions>;
// anything else gives {"Captions":[{"name":"value",...}]}. Names and values are written as
// they stand (the tool shows exactly what a hand-written payload would look like).
QString BuildPayload(const QString& ACaption, const QList<TPayloadItem>& AItems,
                     const QString& AAcceptText);

// scheme/host/port + "/v1/rest/" + lower-case caption + "?filters=" + for each label
// "\"<encoded label>\",eq,\"<trimmed value through EncodeFilterText>\"" joined by ";".
QString BuildDeleteURL(const TServerAddress& AServer, const QString& ACaption,
                       const QList<TDeleteFilter>& AFilters);

// "Accept" header value for the selected item: "text/json", "text/xml" or "text/csv".
QString AcceptMime(const QString& AAcceptText);

// Elapsed time in the pattern hh:nn:ss.zzz, e.g. 00:01:02.345.
QString FormatElapsed(qint64 AMilliseconds);

// When the first line of the text, trimmed, is a non-zero integer, the text without that
// line; otherwise the text unchanged.
QString RemoveLeadingNumberLine(const QString& AText);

}  // namespace vorandtest
