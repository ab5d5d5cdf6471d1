#include "server/pipeline/uVorandPipeline.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "common/uKwHTTPUtils.h"
#include "common/uVorandExceptions.h"
#include "server/pipeline/uRequestHistory.h"
#include "server/pipeline/uResourceNames.h"
#include "server/resources/uBOFactory.h"
#include "server/serialization/uKwSerializer.h"
#include "server/sessions/uLoginThrottle.h"

namespace {

constexpr std::string_view kArea = "HandleRESTCommandGet";
constexpr std::string_view kAuthResource = "auth";
constexpr std::string_view kUserHeader = "vor-auth-username";
constexpr std::string_view kPasswordHeader = "vor-auth-password";
constexpr std::string_view kTokenHeader = "vor-auth-token";

struct THeaderValue {
  std::string_view Name;
  std::string_view Value;
};

// The headers of every answer after step 4.
constexpr std::array<THeaderValue, 7> kCommonHeaders = {{
    {"Server", kServerName},
    {"X-Powered-By", "Retail Pro 9"},
    {"Accept", "application/xml,application/json,application/csv"},
    {"Accept-Charset", "utf-8, iso-8859-1, iso-8859-5, unicode-1-1;q=0.8"},
    {"Allow", "GET"},
    {"Cache-Control", "no-transform"},
    {"Connection", "keep-alive"},
}};
static_assert(kCommonHeaders.size() == 7);

constexpr std::array<std::string_view, 4> kVerbs = {"GET", "DELETE", "POST", "PUT"};
static_assert(kVerbs.size() == 4);

// On every answer of a POST or PUT that reached its records: how many of
// them were written.
constexpr std::string_view kRecordsWrittenHeader = "vor-records-written";

// Whether the answer's status counts as success (the resources leave 200 or
// 201; anything from 299 up is a failure).
bool IsSuccess(const THttpAnswer& answer) { return answer.ResponseNo < 299; }

std::string HeaderText(const THttpRequestFacts& facts, std::string_view name) {
  const auto value = facts.Header(name);
  return value ? std::string(*value) : std::string();
}

}  // namespace

TVorandRequestPipeline::TVorandRequestPipeline(TPipelineEnvironment environment)
    : FEnv(std::move(environment)) {}

void TVorandRequestPipeline::HandleCommandGet(const THttpRequestFacts& request,
                                              THttpAnswer& answer) noexcept {
  FEnv.Logger.logenter(9, kArea);
  TRequest r(request, answer);
  // Step 2: the status of any failure not answered otherwise.
  answer.SetResponseNo(StatusNo(THTTPStatus::InternalServerError));
  try {
    Run(r);
  } catch (const EHTTPResponseException& e) {
    AnswerHTTPException(r, e);
  } catch (const Exception& e) {
    AnswerOtherException(r, e.ClassName(), e.Message());
  } catch (const std::exception& e) {
    AnswerOtherException(r, ExceptionClassName(e), e.what());
  } catch (...) {
    AnswerOtherException(r, "Exception", "Unknown exception");
  }
  answer.BeforeStreaming = nullptr;
  LabelDataAnswer(r);
  FEnv.Logger.logexit(9, kArea);
}

bool TVorandRequestPipeline::AnswersAtOnce(const THttpRequestFacts& request) const noexcept {
  if (!FEnv.TokensInMemory) return false;
  try {
    const std::string name = ResourceNameOfDocument(request.Document);
    return name != kAuthResource && ResourceTypeFromName(name) == 0;
  } catch (...) {
    return false;
  }
}

bool TVorandRequestPipeline::RunsLong(const THttpRequestFacts& request) const noexcept {
  if (request.Command != "GET") return false;
  try {
    const std::string name = ResourceNameOfDocument(request.Document);
    if (name == kAuthResource || ResourceTypeFromName(name) == 0) return false;
    const std::string_view limit = request.Param("limit");
    long rows = 0;
    const auto [end, error] = std::from_chars(limit.data(), limit.data() + limit.size(), rows);
    const bool number = error == std::errc() && end == limit.data() + limit.size();
    return !number || rows <= 0 || rows > kShortReadRows;
  } catch (...) {
    return false;
  }
}

void TVorandRequestPipeline::Run(TRequest& r) {
  TakeRequest(r);
  AddCommonHeaders(r);
  if (AnswerCors(r)) return;
  if (!VerbAllowed(r)) {
    AnswerMethodNotAllowed(r);
    return;
  }
  TakeResourceName(r);
  if (IsLogin(r)) {
    Login(r);
    return;
  }
  switch (CheckToken(r)) {
    case TTokenCheck::Missing:
      return;
    case TTokenCheck::Unknown:
      LogOutcome(r);
      return;
    case TTokenCheck::Known:
      break;
  }
  if (IsLogout(r)) {
    Logout(r);
    LogOutcome(r);
    return;
  }
  LogParams(r);
  if (ResolveResource(r)) {
    // The object is freed at the end of this block, on every path.
    if (auto bo = ObtainResource(r)) CallResource(r, *bo);
  }
  LogOutcome(r);
}

bool TVorandRequestPipeline::MayReadBody(const THttpRequestFacts& request) const noexcept {
  try {
    std::string document = request.Document;
    PopPathSegment(document);
    PopPathSegment(document);
    if (request.Command == "POST" && ResourceNameOfDocument(document) == kAuthResource) return true;
    const std::string token = HeaderText(request, kTokenHeader);
    if (token.empty()) return false;
    // A store across the network would make the I/O thread wait for it: there
    // a token is enough, and the worker checks it before the body is used.
    if (!FEnv.TokensInMemory) return true;
    return FEnv.Sessions.CheckAuthentication(token) != nullptr;
  } catch (...) {
    return false;
  }
}

// Step 3.
void TVorandRequestPipeline::TakeRequest(TRequest& r) {
  r.Verb = r.Facts.Command;
  r.RemoteIP = r.Facts.RemoteIP;
  r.Accept = HeaderText(r.Facts, "Accept");
  r.Document = r.Facts.Document;
  // The first two segments ("v1", "rest") are not examined.
  PopPathSegment(r.Document);
  PopPathSegment(r.Document);
  r.ForwardedFor = HeaderText(r.Facts, "X-Forwarded-For");
  r.ForwardedProto = HeaderText(r.Facts, "X-Forwarded-Proto");
  if (r.ForwardedFor.empty() || r.ForwardedProto.empty()) {
    r.ForwardedFor = r.RemoteIP;
    r.ForwardedProto = r.Facts.Version;
  }
  LogDetail(9, "ProcessRequest: Origination: ", r.ForwardedFor);
}

// Step 4.
void TVorandRequestPipeline::AddCommonHeaders(TRequest& r) {
  for (const auto& header : kCommonHeaders) r.Answer.SetHeader(header.Name, header.Value);
  r.Format = AcceptTypeFromMime(r.Accept);
  LogDetail(3, "ProcessRequest: Remote host: ", r.ForwardedFor);
  LogDetail(3, "ProcessRequest: Protocol:    ", r.ForwardedProto);
  LogDetail(3, "ProcessRequest: Accept:      ", r.Accept);
}

// Step 5.
bool TVorandRequestPipeline::VerbAllowed(const TRequest& r) const {
  for (auto verb : kVerbs)
    if (r.Verb == verb) return true;
  return false;
}

bool TVorandRequestPipeline::AnswerCors(TRequest& r) {
  if (FEnv.CorsOrigins.empty()) return false;
  r.Answer.SetHeader("Vary", "Origin");
  const std::string origin = HeaderText(r.Facts, "Origin");
  if (origin.empty() ||
      std::find(FEnv.CorsOrigins.begin(), FEnv.CorsOrigins.end(), origin) == FEnv.CorsOrigins.end())
    return false;
  r.Answer.SetHeader("Access-Control-Allow-Origin", origin);
  // What a page may read of an answer beyond the simple headers: the token
  // of a login.
  r.Answer.SetHeader("Access-Control-Expose-Headers", "vor-auth-token, X-Powered-By");
  if (r.Verb != "OPTIONS" || HeaderText(r.Facts, "Access-Control-Request-Method").empty())
    return false;
  r.Answer.SetHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
  r.Answer.SetHeader("Access-Control-Allow-Headers",
                     "Accept, Content-Type, vor-auth-token, vor-auth-username, "
                     "vor-auth-password, vor-auth-workstation");
  r.Answer.SetHeader("Access-Control-Max-Age", "600");
  AddHistory(r, "204 - CORS preflight");
  AnswerText(r, THTTPStatus::NoContent, "");
  return true;
}

void TVorandRequestPipeline::AnswerMethodNotAllowed(TRequest& r) {
  AddHistory(r, "405 - Method not allowed");
  AnswerText(r, THTTPStatus::MethodNotAllowed, "Method not allowed");
  r.Answer.ContentType = "text/html";
}

// Steps 6 and 7.
void TVorandRequestPipeline::TakeResourceName(TRequest& r) {
  r.ResourceName = ResourceNameOfDocument(r.Document);
  if (FEnv.Logger.LogLevel() >= 9) {
    const std::string prefix(kLogicClassName);
    LogDetail(9, prefix + ":   Verb:           ", r.Verb);
    LogDetail(9, prefix + ":   Representation: ", r.Accept);
    LogDetail(9, prefix + ":   Resource:       ", r.ResourceName);
    LogDetail(9, prefix + ":   Params:         ", "");
  }
}

// Step 8.
bool TVorandRequestPipeline::IsLogin(const TRequest& r) const {
  return r.Verb == "POST" && r.ResourceName == kAuthResource;
}

void TVorandRequestPipeline::Login(TRequest& r) {
  const std::string user = HeaderText(r.Facts, kUserHeader);
  const std::string password = HeaderText(r.Facts, kPasswordHeader);
  if (user.empty() || password.empty() || !HeaderText(r.Facts, kTokenHeader).empty()) {
    AddHistory(r, "Auth: 400 - Invalid request");
    AnswerText(r, THTTPStatus::BadRequest, "Invalid request");
    return;
  }
  if (LoginTurnedAway(r, user)) return;
  // The place among the checks running at once is held until the check ends.
  TLoginThrottle::TCheckSlot slot;
  if (FEnv.Throttle) {
    slot = FEnv.Throttle->AcquireCheckSlot();
    if (!slot) {
      AddHistory(r, "Auth: 503 - Service Unavailable");
      AnswerText(r, THTTPStatus::ServiceUnavailable, HTTPReasonPhrase(503));
      r.Answer.SetHeader("Retry-After", "1");
      return;
    }
  }
  const TAuthenticateResult result = FEnv.Sessions.Authenticate(FEnv.TokenKey, user, password, "");
  if (FEnv.Throttle) {
    // The peer address, never X-Forwarded-For: a caller could send a new one
    // with every guess.
    if (result.Status == StatusNo(THTTPStatus::OK))
      FEnv.Throttle->Succeeded(user);
    else if (!result.CheckFailed)
      FEnv.Throttle->Failed(user, r.RemoteIP);
  }
  if (result.Status == StatusNo(THTTPStatus::OK)) {
    AddHistory(r, "Auth: 200");
    r.Answer.SetResponseNo(StatusNo(THTTPStatus::OK));
    r.Answer.SetHeader(kTokenHeader, result.TokenOrMessage);
    return;
  }
  AddHistory(r, "Auth: " + std::to_string(result.Status) + " - " + result.TokenOrMessage);
  AnswerText(r, static_cast<THTTPStatus>(result.Status), result.TokenOrMessage);
}

bool TVorandRequestPipeline::LoginTurnedAway(TRequest& r, const std::string& user) {
  if (!FEnv.Throttle) return false;
  const int retryAfter = FEnv.Throttle->RetryAfter(user, r.RemoteIP);
  if (retryAfter <= 0) return false;
  AddHistory(r, "Auth: 429 - Too Many Requests");
  AnswerText(r, THTTPStatus::TooManyRequests, HTTPReasonPhrase(429));
  r.Answer.SetHeader("Retry-After", std::to_string(retryAfter));
  return true;
}

// Step 9.
TVorandRequestPipeline::TTokenCheck TVorandRequestPipeline::CheckToken(TRequest& r) {
  const std::string token = HeaderText(r.Facts, kTokenHeader);
  if (token.empty()) {
    AddHistory(r, "401 - Not authenticated");
    AnswerText(r, THTTPStatus::Unauthorized, "Not authenticated");
    return TTokenCheck::Missing;
  }
  r.Session = FEnv.Sessions.CheckAuthentication(token);
  if (!r.Session) {
    AddHistory(r, "401 - Invalid auth token");
    AnswerText(r, THTTPStatus::Unauthorized, "Invalid auth token");
    return TTokenCheck::Unknown;
  }
  return TTokenCheck::Known;
}

// Step 10.
bool TVorandRequestPipeline::IsLogout(const TRequest& r) const {
  return r.Verb == "DELETE" && r.ResourceName == kAuthResource;
}

void TVorandRequestPipeline::Logout(TRequest& r) {
  FEnv.Sessions.RemoveAuthentication(HeaderText(r.Facts, kTokenHeader));
  r.Answer.SetResponseNo(StatusNo(THTTPStatus::OK));
  r.Answer.ContentText.clear();
  r.Answer.ContentLength = 0;
}

// Step 11.
void TVorandRequestPipeline::LogParams(const TRequest& r) {
  if (FEnv.Logger.LogLevel() < 9) return;
  const auto& params = r.Facts.Params;
  for (std::size_t i = 0; i < params.size(); ++i)
    LogDetail(9, std::string(kLogicClassName) + ":     " + std::to_string(i) + ". ",
              params[i].first + "=" + params[i].second);
}

bool TVorandRequestPipeline::ResolveResource(TRequest& r) {
  r.BOType = ResourceTypeFromName(r.ResourceName);
  if (r.BOType != 0) return true;
  AddHistory(r, "404 - Resource \"" + r.ResourceName + "\" not found");
  AnswerText(r, THTTPStatus::NotFound, "Resource not found");
  return false;
}

// Step 12.
std::unique_ptr<TAbstractRESTBO> TVorandRequestPipeline::ObtainResource(TRequest& r) {
  auto bo = FEnv.Factory.BOforType(r.BOType);
  if (!bo->MethodSupported(r.Verb)) {
    AnswerMethodNotAllowed(r);
    return nullptr;
  }
  bo->SetAuthentication(r.Session.get());
  bo->SetFormat(r.Format);
  bo->SetFilterList(r.Facts.Param("filters"));
  bo->SetSortList(r.Facts.Param("sorts"));
  bo->SetStart(r.Facts.Param("start"));
  bo->SetLimit(r.Facts.Param("limit"));
  LogDetail(3, "Resource:    ", r.ResourceName, kArea);
  if (FEnv.Logger.LogLevel() > 3) {
    LogDetail(4, "Columns:     ", r.Facts.Param("cols"), kArea);
    LogDetail(4, "Filters:     ", r.Facts.Param("filters"), kArea);
    LogDetail(4, "Sorts:       ", r.Facts.Param("sorts"), kArea);
  }
  FEnv.Logger.log(8, "Calling resource...", kLogInfo, kArea);
  return bo;
}

// Step 13.
void TVorandRequestPipeline::CallResource(TRequest& r, TAbstractRESTBO& bo) {
  r.ResourceCalled = true;
  if (r.Verb == "GET") {
    bo.SetAttributeList(r.Facts.Param("cols"));
    // A large read goes out while it is framed: its content type is set
    // before the first piece.
    r.Answer.BeforeStreaming = [this, &r](THttpAnswer&) { LabelDataAnswer(r); };
    bo.ReadRows(r.Answer);
  } else {
    RunPayloadLoop(r, bo);
  }
}

void TVorandRequestPipeline::RunPayloadLoop(TRequest& r, TAbstractRESTBO& bo) {
  // The payload is read in the format the "Accept" header names; the
  // request's content type is not looked at.
  TStringStream stream(r.Facts.Payload);
  if (FEnv.Logger.LogLevel() == 9) LogDetail(9, "Payload=[", r.Facts.Payload + "]", kArea);
  const std::string_view format = FormatName(r.Format);
  auto reader = FEnv.Readers.CreateDeserializer(format, stream, bo.PluralName(), bo.SingularName());
  if (!reader)
    throw ENoPayloadReader("No payload reader for the format \"" + std::string(format) + "\"");
  reader->First();
  auto& content = r.Answer.ContentText;
  content = bo.WriteAnswerOpenText(reader->PluralName());
  const bool create = r.Verb == "POST";
  // Records are written one by one, each in its own transaction, in body
  // order. The first record that fails ends the batch: the answer is its
  // status and reason, the records before it stay written and the ones after
  // it are not tried. The header tells how many were written either way.
  int written = 0;
  auto tellWritten = [&] { r.Answer.SetHeader(kRecordsWrittenHeader, std::to_string(written)); };
  try {
    while (reader->HasRecord()) {
      bo.SetAttributeValues(*reader);
      if (create)
        bo.CreateRow(r.Answer);
      else
        bo.UpdateRow(r.Answer);
      if (!IsSuccess(r.Answer)) break;  // a 404 of an update: nothing raised
      ++written;
      reader->Next();
    }
  } catch (...) {
    tellWritten();
    throw;
  }
  tellWritten();
  if (IsSuccess(r.Answer)) content += bo.WriteAnswerCloseText(reader->PluralName());
  r.Answer.ContentLength = static_cast<std::int64_t>(content.size());
}

// Step 14.
void TVorandRequestPipeline::LogOutcome(TRequest& r) {
  FEnv.Logger.log(8, "Returned from resource call.", kLogInfo, kArea);
  if (IsSuccess(r.Answer)) {
    FEnv.Logger.log(3, "Success", kLogInfo, kArea);
    AddHistory(r, "200");
    return;
  }
  const std::string failure = std::to_string(r.Answer.ResponseNo) + " - " + r.Answer.ResponseText;
  LogDetail(3, "Failure: ", failure, kArea);
  AddHistory(r, r.ResourceName + ": " + failure);
}

// Step 16: a request error carries its status; its message is the reason.
void TVorandRequestPipeline::AnswerHTTPException(TRequest& r, const EHTTPResponseException& e) {
  r.Answer.ResponseNo = e.HTTPCode();
  r.Answer.ResponseText = OneLineText(e.Message());
  r.Answer.ContentText.clear();
  r.Answer.ContentLength = 0;
}

// Step 16: any other failure keeps the status and content it left behind.
void TVorandRequestPipeline::AnswerOtherException(TRequest& r, std::string_view className,
                                                  std::string_view message) {
  AddHistory(r, "EXCEPTION: " + std::string(className) + " - " + std::string(message));
  // The line the logger's exc writes, with the message escaped: it may quote
  // request text (a reader error names the character it met).
  FEnv.Logger.log(0, std::string(className) + " in ProcessRequest: " + EscapeLogText(message),
                  kLogError);
}

void TVorandRequestPipeline::LabelDataAnswer(TRequest& r) {
  // A body written by a resource is data, not a page: labelled as HTML a
  // browser would run a customer's name as script.
  if (!r.ResourceCalled || r.Answer.ContentText.empty() || r.Answer.TextBody) return;
  if (!r.Answer.ContentType.empty() && r.Answer.ContentType != "text/html") return;
  const std::string_view type = DataContentType(r.Format);
  r.Answer.ContentType = type.empty() ? "text/plain; charset=utf-8" : std::string(type);
  r.Answer.SetHeader("X-Content-Type-Options", "nosniff");
}

void TVorandRequestPipeline::AnswerText(TRequest& r, THTTPStatus status, std::string_view body) {
  r.Answer.SetResponseNo(StatusNo(status));
  r.Answer.ContentText = std::string(body);
  r.Answer.ContentLength = static_cast<std::int64_t>(body.size());
}

void TVorandRequestPipeline::AddHistory(const TRequest& r, std::string_view message) {
  if (!FEnv.History) return;
  FEnv.History(FormatHistoryLine(FEnv.Clock(), r.Verb, r.RemoteIP, message));
}

void TVorandRequestPipeline::LogDetail(int level, std::string_view label, std::string_view text,
                                       std::string_view area) {
  if (level > FEnv.Logger.LogLevel()) return;
  FEnv.Logger.log(level, std::string(label) + EscapeLogText(text), kLogInfo, area);
}
