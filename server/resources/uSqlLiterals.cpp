#include "server/resources/uSqlLiterals.h"

#include "common/uKwDateTime.h"
#include "common/uKwUnicode.h"
#include "common/uKwVariantUtils.h"
#include "common/uVorandExceptions.h"

namespace {

bool IsBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 && u != 0;
}

}  // namespace

std::string UpperCaseText(std::string_view text) { return UnicodeUpper(text); }

void AppendSQLQuoted(std::string& sql, std::string_view text) {
  sql += '\'';
  for (char c : text) {
    if (c == '\'') sql += '\'';
    sql += c;
  }
  sql += '\'';
}

std::string SQLQuoted(std::string_view text) {
  std::string sql;
  sql.reserve(text.size() + 2);
  AppendSQLQuoted(sql, text);
  return sql;
}

void AppendFilterValueLiteral(std::string& sql, std::string_view value, bool upper,
                              bool likePrefix) {
  std::string cleaned = StripSpecialChars(value);
  if (upper) cleaned = UpperCaseText(cleaned);
  if (likePrefix) cleaned += '%';
  AppendSQLQuoted(sql, cleaned);
}

bool IsStrictNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

std::vector<std::string> SplitListValue(std::string_view value) {
  // Loose splitting: blanks and control characters end an item as the
  // separator does; runs of them are skipped. A separator at the very end
  // gives a final empty item.
  std::vector<std::string> items;
  const std::string_view sep = kListItemSeparator;
  auto atSep = [&](std::size_t p) { return value.substr(p, sep.size()) == sep; };
  std::size_t p = 0;
  const std::size_t n = value.size();
  while (p < n && IsBlankOrControl(value[p])) ++p;
  while (p < n) {
    std::string item;
    if (value[p] == '"') {
      ++p;
      while (p < n) {
        if (value[p] == '"') {
          if (p + 1 < n && value[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += value[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && !IsBlankOrControl(value[p]) && value[p] != '\0' && !atSep(p)) ++p;
      item.assign(value.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < n && IsBlankOrControl(value[p])) ++p;
    if (p < n && atSep(p)) {
      p += sep.size();
      if (p >= n) items.emplace_back();
      while (p < n && IsBlankOrControl(value[p])) ++p;
    } else if (p < n && value[p] == '\0') {
      break;  // a NUL ends the text, as it ends the list text in the original
    }
  }
  return items;
}

void AppendFilterListValue(std::string& sql, std::string_view value, TFilterOp op, bool upper) {
  sql += "( ";
  bool first = true;
  for (const std::string& item : SplitListValue(value)) {
    if (!first) sql += ',';
    first = false;
    // Only a strict number goes into the statement bare; everything else is
    // a quoted literal, so no list item can change the statement.
    if (op == TFilterOp::IN && IsStrictNumber(item)) {
      sql += item;
    } else {
      AppendFilterValueLiteral(sql, item, upper, false);
    }
  }
  sql += " ) ";
}

// ---- Conditions ---------------------------------------------------------------

std::string FilterDateText(std::string_view value, std::string_view attribute) {
  const auto date = ParseRequestDate(value);
  if (!date) {
    throw EInvalidValue("Invalid value specified for attribute \"" + std::string(attribute) + "\"");
  }
  return ShortDateText(*date);
}

void AppendDateLiteral(std::string& sql, std::string_view value, std::string_view attribute) {
  // Converted before the statement is built: the database sees only the
  // short date format, whatever form the client sent.
  const std::string text = FilterDateText(value, attribute);
  sql += "to_date(";
  AppendFilterValueLiteral(sql, text);
  sql += text.find(':') != std::string::npos ? ", 'mm/dd/yyyy HH24:MI:SS')" : ", 'mm/dd/yyyy')";
}

void AppendDateListValue(std::string& sql, std::string_view value, std::string_view attribute) {
  // Each item converted as a single value is: a text literal would be
  // compared with the column through the session's date format.
  sql += "( ";
  bool first = true;
  for (const std::string& item : SplitListValue(value)) {
    if (!first) sql += ',';
    first = false;
    AppendDateLiteral(sql, item, attribute);
  }
  sql += " ) ";
}

void AppendSingleValuePart(std::string& sql, TFilterOp op, std::string_view value, bool isDate,
                           bool upper, std::string_view attribute) {
  if (IsNullTest(op)) return;
  if (isDate) {
    AppendDateLiteral(sql, value, attribute);
  } else {
    AppendFilterValueLiteral(sql, value, upper, op == TFilterOp::LK);
  }
}
