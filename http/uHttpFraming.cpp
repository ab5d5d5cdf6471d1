#include "http/uHttpFraming.h"

#include <strings.h>

#include <string>

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The codings of a list of field values, without their parameters; empty
// list elements (", ,") are skipped, as the list syntax allows.
std::vector<std::string_view> Codings(const std::vector<std::string_view>& values) {
  std::vector<std::string_view> codings;
  for (std::string_view value : values) {
    while (!value.empty()) {
      const std::size_t comma = value.find(',');
      std::string_view element = value.substr(0, comma);
      value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      element = Trimmed(element.substr(0, element.find(';')));
      if (!element.empty()) codings.push_back(element);
    }
  }
  return codings;
}

}  // namespace

int RequestFramingStatus(const std::vector<std::string_view>& transferEncodings,
                         bool hasContentLength, bool http10) {
  if (transferEncodings.empty()) return 0;
  if (hasContentLength || http10) return 400;
  const std::vector<std::string_view> codings = Codings(transferEncodings);
  if (codings.empty() || !SameText(codings.back(), "chunked")) return 400;
  // "chunked" once, and last; any coding before it would have to be undone
  // to read the body, and the server undoes none.
  for (std::size_t i = 0; i + 1 < codings.size(); ++i)
    if (SameText(codings[i], "chunked")) return 400;
  return codings.size() == 1 ? 0 : 501;
}
