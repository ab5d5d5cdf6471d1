#include "http/uHttpUrl.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        result.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    result.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return result;
}

std::string DocumentOfTarget(std::string_view target) {
  const auto query = target.find('?');
  return PercentDecode(target.substr(0, query), false);
}

THttpHeaderList QueryParamsOfTarget(std::string_view target) {
  THttpHeaderList params;
  const auto query = target.find('?');
  if (query == std::string_view::npos) return params;
  std::string_view rest = target.substr(query + 1);
  // A fragment never reaches a server, but a client may still send one.
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view entry = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (entry.empty()) continue;
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos)
      params.emplace_back(PercentDecode(entry, true), std::string{});
    else
      params.emplace_back(PercentDecode(entry.substr(0, eq), true),
                          PercentDecode(entry.substr(eq + 1), true));
  }
  return params;
}
