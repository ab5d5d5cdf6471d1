#include "http/uHttpTypes.h"

#include <strings.h>

#include "common/uKwHTTPUtils.h"

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<std::string_view> THttpRequestFacts::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers)
    if (SameText(key, name)) return std::string_view(value);
  return std::nullopt;
}

std::string_view THttpRequestFacts::Param(std::string_view name) const {
  for (const auto& [key, value] : Params)
    if (SameText(key, name)) return value;
  return {};
}

void THttpAnswer::SetResponseNo(int code) {
  ResponseNo = code;
  ResponseText = std::string(HTTPReasonPhrase(code));
}

void THttpAnswer::SetHeader(std::string_view name, std::string_view value) {
  for (auto& [key, existing] : CustomHeaders) {
    if (SameText(key, name)) {
      existing = std::string(value);
      return;
    }
  }
  CustomHeaders.emplace_back(std::string(name), std::string(value));
}

void THttpAnswer::StreamBody() {
  if (!BodySink) return;
  if (!FStreaming) {
    FStreaming = true;
    if (BeforeStreaming) BeforeStreaming(*this);
  }
  BodySink->Write(*this, ContentText);
}
