#include "testclient/uBeautifyXML.h"

#include <QStringList>

namespace vorandtest {
namespace {

enum class TTokenKind { Open, Close, Empty, Verbatim, Text };

struct TToken {
  TTokenKind Kind;
  QString Text;
};

// End (exclusive) of the tag starting at AFrom ("<"), honouring double-quoted values.
qsizetype TagEnd(const QString& AText, qsizetype AFrom) {
  bool quoted = false;
  for (qsizetype i = AFrom + 1; i < AText.size(); ++i) {
    if (AText[i] == u'"')
      quoted = !quoted;
    else if (AText[i] == u'>' && !quoted)
      return i + 1;
  }
  return AText.size();
}

// End (exclusive) of the first occurrence of ATerminator at or after AFrom, or the text end.
qsizetype EndOf(const QString& AText, qsizetype AFrom, QLatin1String ATerminator) {
  const qsizetype at = AText.indexOf(ATerminator, AFrom);
  return at < 0 ? AText.size() : at + ATerminator.size();
}

QList<TToken> Tokenize(const QString& AText) {
  QList<TToken> tokens;
  qsizetype i = 0;
  while (i < AText.size()) {
    if (AText[i] != u'<') {
      const qsizetype next = AText.indexOf(u'<', i);
      const qsizetype end = next < 0 ? AText.size() : next;
      const QString text = AText.mid(i, end - i);
      // Blanks between elements are layout only; the new layout replaces them.
      if (!text.trimmed().isEmpty()) tokens.append({TTokenKind::Text, text});
      i = end;
      continue;
    }
    qsizetype end = 0;
    TTokenKind kind = TTokenKind::Open;
    if (AText.mid(i, 4) == QLatin1String("<!--")) {
      end = EndOf(AText, i + 4, QLatin1String("-->"));
      kind = TTokenKind::Verbatim;
    } else if (AText.mid(i, 2) == QLatin1String("<?")) {
      end = EndOf(AText, i + 2, QLatin1String(">"));
      kind = TTokenKind::Verbatim;
    } else {
      end = TagEnd(AText, i);
      const QString tag = AText.mid(i, end - i);
      if (tag.startsWith(QLatin1String("</")))
        kind = TTokenKind::Close;
      else if (tag.startsWith(QLatin1String("<!")) || tag.endsWith(QLatin1String("/>")))
        kind = TTokenKind::Empty;
    }
    tokens.append({kind, AText.mid(i, end - i)});
    i = end;
  }
  return tokens;
}

}  // namespace

QString BeautifyXML(const QString& AText) {
  QString text = AText;
  text.remove(u'\r');
  text.remove(u'\n');
  const QList<TToken> tokens = Tokenize(text);

  QStringList lines;
  int level = 0;
  const auto indent = [&level] { return QString(2 * (level < 0 ? 0 : level), u' '); };
  for (qsizetype t = 0; t < tokens.size(); ++t) {
    const TToken& token = tokens[t];
    switch (token.Kind) {
      case TTokenKind::Open: {
        // <a>text</a> stays on one line; so does <a></a>.
        const bool textThenClose = t + 2 < tokens.size() &&
                                   tokens[t + 1].Kind == TTokenKind::Text &&
                                   tokens[t + 2].Kind == TTokenKind::Close;
        if (textThenClose) {
          lines << indent() + token.Text + tokens[t + 1].Text + tokens[t + 2].Text;
          t += 2;
        } else if (t + 1 < tokens.size() && tokens[t + 1].Kind == TTokenKind::Close) {
          lines << indent() + token.Text + tokens[t + 1].Text;
          t += 1;
        } else {
          lines << indent() + token.Text;
          ++level;
        }
        break;
      }
      case TTokenKind::Close:
        --level;
        lines << indent() + token.Text;
        break;
      case TTokenKind::Empty:
      case TTokenKind::Verbatim:
      case TTokenKind::Text:
        lines << indent() + token.Text;
        break;
    }
  }
  return lines.join(u'\n');
}

}  // namespace vorandtest
