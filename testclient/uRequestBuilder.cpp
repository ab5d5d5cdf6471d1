#include "testclient/uRequestBuilder.h"

#include <QTime>

namespace vorandtest {
namespace {

// Integer value of an edit, or the fallback when the text is not an integer.
int IntOr(const std::optional<QString>& AText, int AFallback) {
  if (!AText) return AFallback;
  bool ok = false;
  const int value = AText->trimmed().toInt(&ok);
  return ok ? value : AFallback;
}

QString Quoted(const QString& AText) { return u'"' + AText + u'"'; }

}  // namespace

QString SchemeHostPort(const TServerAddress& AServer) {
  return (AServer.Https ? QStringLiteral("https://") : QStringLiteral("http://")) +
         AServer.Host.trimmed() + u':' + AServer.Port.trimmed();
}

QString EncodeURLText(const QString& AText) {
  // "%" goes first so that the escapes written below are not encoded a second time.
  static const struct {
    QChar From;
    const char* To;
  } kEscapes[] = {{u'%', "%25"}, {u' ', "%20"}, {u'!', "%21"},  {u'"', "%22"}, {u'#', "%23"},
                  {u'$', "%24"}, {u'&', "%26"}, {u'\'', "%27"}, {u'(', "%28"}, {u')', "%29"},
                  {u'*', "%2A"}, {u'+', "%2B"}, {u',', "%2C"},  {u'-', "%2D"}, {u'.', "%2E"},
                  {u'/', "%2F"}, {u':', "%3A"}, {u';', "%3B"},  {u'<', "%3C"}, {u'=', "%3D"},
                  {u'>', "%3E"}, {u'?', "%3F"}, {u'@', "%40"}};
  QString result = AText;
  for (const auto& escape : kEscapes) result.replace(escape.From, QLatin1String(escape.To));
  return result;
}

QString EncodeFilterText(const QString& AText) {
  // "%" goes first so that the escapes written below are not encoded a second time.
  QString result = AText;
  result.replace(u'%', QLatin1String("%25"));
  result.replace(u'&', QLatin1String("%26"));
  result.replace(u'#', QLatin1String("%23"));
  result.replace(u'+', QLatin1String("%2B"));
  return result;
}

QString JoinFilterLines(const QString& AMemoText) {
  QStringList lines;
  for (const QString& line : AMemoText.split(u'\n')) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines << trimmed;
  }
  return lines.join(u';');
}

TReadURL BuildReadURL(const TServerAddress& AServer, const TReadPageState& APage) {
  TReadURL result;
  QString url = SchemeHostPort(AServer) + QStringLiteral("/v1/rest/") + APage.Caption.toLower() +
                QStringLiteral("?cols=");
  QStringList columns;
  if (APage.InvoiceColumns)
    columns << Quoted(QStringLiteral("Items")) << Quoted(QStringLiteral("Tenders"))
            << Quoted(QStringLiteral("Fees"));
  for (const QString& caption : APage.CheckedCaptions) columns << Quoted(EncodeURLText(caption));
  url += columns.join(u',');

  if (!APage.FilterText) {
    result.MissingFilterMemo = true;
  } else if (!APage.FilterText->trimmed().isEmpty()) {
    url += QStringLiteral("&filters=") + EncodeFilterText(JoinFilterLines(*APage.FilterText));
  }
  if (const int start = IntOr(APage.StartText, 1); start > 1)
    url += QStringLiteral("&start=") + QString::number(start);
  if (const int limit = IntOr(APage.LimitText, 0); limit > 0)
    url += QStringLiteral("&limit=") + QString::number(limit);
  result.Url = url;
  return result;
}

QString BuildPayload(const QString& ACaption, const QList<TPayloadItem>& AItems,
                     const QString& AAcceptText) {
  QString body;
  if (AAcceptText == QLatin1String("XML")) {
    body = u'<' + ACaption + QStringLiteral("s><") + ACaption + u'>';
    for (qsizetype n = 0; n < AItems.size(); ++n) {
      const QString tag = QStringLiteral("ATT") + QString::number(n);
      body += u'<' + tag + QStringLiteral(" id=") + Quoted(AItems[n].Name) + u'>' +
              AItems[n].Value + QStringLiteral("</") + tag + u'>';
    }
    body +=
        QStringLiteral("</") + ACaption + QStringLiteral("></") + ACaption + QStringLiteral("s>");
    return body;
  }
  QStringList pairs;
  for (const TPayloadItem& item : AItems) pairs << Quoted(item.Name) + u':' + Quoted(item.Value);
  return QStringLiteral("{") + Quoted(ACaption + u's') + QStringLiteral(":[{") + pairs.join(u',') +
         QStringLiteral("}]}");
}

QString BuildDeleteURL(const TServerAddress& AServer, const QString& ACaption,
                       const QList<TDeleteFilter>& AFilters) {
  QStringList parts;
  for (const TDeleteFilter& filter : AFilters)
    parts << Quoted(EncodeURLText(filter.Label)) + QStringLiteral(",eq,") +
                 Quoted(EncodeFilterText(filter.Value.trimmed()));
  return SchemeHostPort(AServer) + QStringLiteral("/v1/rest/") + ACaption.toLower() +
         QStringLiteral("?filters=") + parts.join(u';');
}

QString AcceptMime(const QString& AAcceptText) {
  if (AAcceptText == QLatin1String("JSON")) return QStringLiteral("text/json");
  if (AAcceptText == QLatin1String("CSV")) return QStringLiteral("text/csv");
  return QStringLiteral("text/xml");
}

QString FormatElapsed(qint64 AMilliseconds) {
  const qint64 ms = AMilliseconds < 0 ? 0 : AMilliseconds;
  const qint64 hours = ms / 3'600'000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg((ms / 60'000) % 60, 2, 10, QLatin1Char('0'))
      .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString RemoveLeadingNumberLine(const QString& AText) {
  const qsizetype end = AText.indexOf(u'\n');
  const QString first = (end < 0 ? AText : AText.left(end)).trimmed();
  bool ok = false;
  const qlonglong value = first.toLongLong(&ok);
  if (!ok || value == 0) return AText;
  return end < 0 ? QString() : AText.mid(end + 1);
}

}  // namespace vorandtest
