// The framing texts of the answer formats: the pieces XML, JSON and CSV
// bodies are assembled from. Every value and name is escaped so that any row
// can be read back by a client's parser; texts without special characters
// come out unchanged.

#include <array>

#include "server/resources/uAbstractRESTBO.h"

namespace {

// Characters that need work, per format. XML: markup characters, the
// apostrophe (only inside the single-quoted attribute name) and the control
// characters XML 1.0 does not allow. JSON: quote, backslash, controls.
// CSV: the double quote.
constexpr std::array<bool, 256> MakeTable(std::string_view specials, bool controls,
                                          bool xmlControls) {
  std::array<bool, 256> t{};
  for (char c : specials) t[static_cast<unsigned char>(c)] = true;
  for (int c = 0; c < 0x20; ++c) {
    if (controls) t[c] = true;
    if (xmlControls && c != '\t' && c != '\n' && c != '\r') t[c] = true;
  }
  return t;
}
constexpr auto kXMLSpecial = MakeTable("&<>", false, true);
constexpr auto kXMLNameSpecial = MakeTable("&<>'", false, true);
constexpr auto kJSONSpecial = MakeTable("\"\\", true, false);
constexpr auto kCSVSpecial = MakeTable("\"", false, false);

// U+FFFD REPLACEMENT CHARACTER: stands for a control character XML cannot
// carry at all (not even as a character reference).
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

}  // namespace

void AppendXMLEscaped(std::string& out, std::string_view text, bool escapeApostrophe) {
  const char* run = text.data();
  const char* const end = run + text.size();
  const auto& special = escapeApostrophe ? kXMLNameSpecial : kXMLSpecial;
  for (const char* p = run; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!special[c]) continue;
    out.append(run, static_cast<std::size_t>(p - run));
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '\'':
        out.append("&apos;");
        break;
      default:
        out.append(kReplacementChar);
        break;
    }
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

void AppendJSONEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!kJSONSpecial[c]) continue;
    out.append(run, static_cast<std::size_t>(p - run));
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, sizeof u);
      }
    }
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

void AppendCSVEscaped(std::string& out, std::string_view text) {
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p < end; ++p) {
    if (!kCSVSpecial[static_cast<unsigned char>(*p)]) continue;
    out.append(run, static_cast<std::size_t>(p - run + 1));  // the quote itself
    out += '"';                                              // and once more
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

// ---- Text forms ---------------------------------------------------------------

std::string TAbstractRESTBO::ListSeparatorText(bool notFirst) const {
  return ((FFormat == atJSON || FFormat == atCSV) && notFirst) ? "," : "";
}

std::string TAbstractRESTBO::CollectionOpenText() const {
  switch (FFormat) {
    case atXML:
      return std::string("<").append(PluralName()).append(">");
    case atJSON:
      return "[";
    case atCSV: {
      // The header names as they stand inside a double-quoted script string:
      // each between backslash-quotes; a quote inside a name is doubled for
      // CSV and each of its quotes backslashed for the script.
      std::string text;
      for (std::size_t i = 0; i < FAttributes.size(); ++i) {
        if (i > 0) text += ',';
        text += "\\\"";
        for (char c : FAttributes[i]) {
          if (c == '"')
            text += "\\\"\\\"";
          else
            text += c;
        }
        text += "\\\"";
      }
      return text;
    }
    default:
      return {};
  }
}

std::string TAbstractRESTBO::CollectionCloseText() const {
  switch (FFormat) {
    case atXML:
      return std::string("</").append(PluralName()).append(">");
    case atJSON:
      return "]";
    default:
      return {};
  }
}

std::string TAbstractRESTBO::RowOpenText(bool notFirst) const {
  std::string text;
  AppendRowOpenText(text, notFirst);
  return text;
}

std::string TAbstractRESTBO::RowCloseText() const {
  std::string text;
  AppendRowCloseText(text);
  return text;
}

std::string TAbstractRESTBO::AttributeOpenText(int index, std::string_view name) const {
  std::string text;
  AppendAttributeOpenText(text, index, name);
  return text;
}

std::string TAbstractRESTBO::AttributeCloseText(int, std::string_view) const {
  std::string text;
  AppendAttributeCloseText(text);
  return text;
}

std::string TAbstractRESTBO::EscapeValueText(std::string_view value) const {
  std::string text;
  text.reserve(value.size());
  AppendEscapedValue(text, value);
  return text;
}

// ---- Append forms (the read output's hot path) -------------------------------

void TAbstractRESTBO::AppendRowOpenText(std::string& out, bool notFirst) const {
  switch (FFormat) {
    case atXML:
      out += '<';
      out += SingularName();
      out += '>';
      break;
    case atJSON:
      if (notFirst) out += ',';
      out += '{';
      break;
    case atCSV:
      if (notFirst) out += ',';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendRowCloseText(std::string& out) const {
  switch (FFormat) {
    case atXML:
      out += "</";
      out += SingularName();
      out += '>';
      break;
    case atJSON:
      out += '}';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendAttributeOpenText(std::string& out, int index,
                                              std::string_view name) const {
  switch (FFormat) {
    case atXML:
      out += "<ATT id='";
      AppendXMLEscaped(out, name, true);
      out += "'>";
      break;
    case atJSON:
      if (index != 0) out += ',';
      out += '"';
      AppendJSONEscaped(out, name);
      out += "\":\"";
      break;
    case atCSV:
      if (index != 0) out += ',';
      out += '"';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendAttributeCloseText(std::string& out) const {
  switch (FFormat) {
    case atXML:
      out += "</ATT>";
      break;
    case atJSON:
    case atCSV:
      out += '"';
      break;
    default:
      break;
  }
}

void TAbstractRESTBO::AppendEscapedValue(std::string& out, std::string_view value) const {
  switch (FFormat) {
    case atXML:
      AppendXMLEscaped(out, value, false);
      break;
    case atJSON:
      AppendJSONEscaped(out, value);
      break;
    case atCSV:
      AppendCSVEscaped(out, value);
      break;
    default:
      out.append(value);
      break;
  }
}
