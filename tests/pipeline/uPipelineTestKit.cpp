#include "uPipelineTestKit.h"

#include <strings.h>

#include <stdexcept>

#include "common/uVorandExceptions.h"
#include "http/uHttpUrl.h"

TFakeProbe& FakeProbe() {
  static TFakeProbe probe;
  return probe;
}

TFakeRESTBO::~TFakeRESTBO() { FakeProbe().Destroyed = true; }

bool TFakeRESTBO::MethodSupported(std::string_view verb) const {
  return verb == "GET" || verb == "POST" || verb == "PUT";
}

void TFakeRESTBO::ReadRows(THttpAnswer& response) {
  auto& probe = FakeProbe();
  probe.Format = Format();
  probe.BOType = BOType();
  probe.Start = Start();
  probe.Limit = Limit();
  probe.FilterCount = Filters().Count();
  probe.Columns = Attributes();
  probe.Authentication = Authentication();
  ++probe.Reads;
  if (!Attributes().empty() && Attributes()[0] == "boom") {
    response.ContentText = "partial";
    throw std::runtime_error("boom\r\nforged line");
  }
  if (!Attributes().empty() && Attributes()[0] == "teapot")
    throw EHTTPResponseException("Teapot\r\nX-Injected: yes", 418);
  response.SetResponseNo(200);
  response.ContentText = "rows";
}

void TFakeRESTBO::CreateRow(THttpAnswer& response) {
  ++FakeProbe().Creates;
  WriteRow(response);
}

void TFakeRESTBO::UpdateRow(THttpAnswer& response) {
  ++FakeProbe().Updates;
  WriteRow(response);
}

void TFakeRESTBO::WriteRow(THttpAnswer& response) {
  const std::string value = Values().empty() ? std::string() : Values()[0];
  if (FRows++ > 0) response.ContentText += ",";
  response.ContentText += "{\"v\":\"" + value + "\"}";
  response.SetResponseNo(value == "bad" ? 409 : 200);
}

TPipelineKit::TPipelineKit(TSessionStore* store, TLoginThrottle* throttle,
                           std::vector<std::string> corsOrigins) {
  Factory.RegisterBOClass(5, NewBO<TFakeRESTBO>);
  RegisterStandardDeserializers(Readers);
  Sessions = store ? std::make_unique<TVorandSessions>(TestPasswordCrypt(), Checks, *store, Logger)
                   : std::make_unique<TVorandSessions>(TestPasswordCrypt(), Checks, Logger);
  TPipelineEnvironment env{
      .Logger = Logger,
      .Factory = Factory,
      .Readers = Readers,
      .Sessions = *Sessions,
      .TokenKey = kTestTokenKey,
      .History =
          [this](const std::string& line) {
            std::lock_guard lock(FLock);
            FHistory.push_back(line);
          },
      .Throttle = throttle,
      .TokensInMemory = store == nullptr,
      .CorsOrigins = std::move(corsOrigins),
  };
  Pipeline = std::make_unique<TVorandRequestPipeline>(std::move(env));
  FakeProbe() = TFakeProbe{};
}

THttpAnswer TPipelineKit::Run(const THttpRequestFacts& request) {
  THttpAnswer answer;
  Pipeline->HandleCommandGet(request, answer);
  return answer;
}

std::string TPipelineKit::Login() {
  const THttpAnswer answer = Run(Request(
      "POST", "/v1/rest/auth", {{"vor-auth-username", "alice"}, {"vor-auth-password", "secret"}}));
  return AnswerHeader(answer, "vor-auth-token");
}

std::vector<std::string> TPipelineKit::History() const {
  std::lock_guard lock(FLock);
  return FHistory;
}

void TPipelineKit::ClearHistory() {
  std::lock_guard lock(FLock);
  FHistory.clear();
}

THttpRequestFacts Request(std::string verb, const std::string& target, THttpHeaderList headers,
                          std::string payload) {
  THttpRequestFacts facts;
  facts.Command = std::move(verb);
  facts.Document = DocumentOfTarget(target);
  facts.Params = QueryParamsOfTarget(target);
  facts.RemoteIP = "192.0.2.10";
  facts.Version = "HTTP/1.1";
  facts.Headers = std::move(headers);
  facts.Payload = std::move(payload);
  return facts;
}

std::string AnswerHeader(const THttpAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.CustomHeaders)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
      return value;
  return {};
}
