#pragma once
// TVorandRequestPipeline: the road of every request, whatever its verb, from
// the request facts to the answer. The server logic's HandleCommandGet and
// HandleCommandOther hand each request to HandleCommandGet here.
//
// The steps of the road are private methods named after them and called in
// order by HandleCommandGet: common headers and format, verb check, resource
// name, login / token check / logout on "auth", resource lookup, the resource
// call (GET, or the payload loop of POST and PUT), the outcome, and the error
// handling that turns exceptions into a status.
//
// Threads: HandleCommandGet runs on many connection threads at once. The
// pipeline itself holds only what is constant after construction; the
// session table has its own lock, and the history sink must be safe for
// concurrent callers.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/uKwHTTPUtils.h"
#include "common/uKwLogging.h"
#include "http/uHttpTypes.h"
#include "server/resources/uAbstractRESTBO.h"
#include "server/sessions/uVorandSessions.h"

class TBOFactory;
class TDeserializerFactory;
class TLoginThrottle;

// Receives each history line (255 characters, trailing blanks included).
// Called from request threads.
using THistorySink = std::function<void(const std::string& line)>;

// Raised by the payload loop when the format names no reader (the "Accept"
// header names none of XML, JSON and CSV): answered with 500.
class ENoPayloadReader : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ENoPayloadReader"; }
};

// What the pipeline works with; every reference must outlive the pipeline.
struct TPipelineEnvironment {
  TKwLogger& Logger;
  const TBOFactory& Factory;
  const TDeserializerFactory& Readers;
  TVorandSessions& Sessions;
  TTokenKey TokenKey;
  THistorySink History;  // may be empty
  std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
  // Locks out callers that keep failing to log in and bounds the login
  // checks running at once (uLoginThrottle.h). nullptr: logins are not
  // throttled.
  TLoginThrottle* Throttle = nullptr;
  // Tokens are checked in this process's memory (no session store across
  // the network), so that a token check never waits.
  bool TokensInMemory = false;
  // Origins whose browser pages may call this port (PORTS CorsOrigins):
  // their OPTIONS preflights are answered 204 and their answers carry
  // Access-Control-Allow-Origin. Empty: no CORS; OPTIONS is refused (405).
  std::vector<std::string> CorsOrigins;
};

// The headers of every answer given after the verb has been read.
inline constexpr std::string_view kServerName = "VORANDLITE";

class TVorandRequestPipeline {
 public:
  explicit TVorandRequestPipeline(TPipelineEnvironment environment);

  // Answers one request; every outcome is written into answer. Never raises.
  void HandleCommandGet(const THttpRequestFacts& request, THttpAnswer& answer) noexcept;

  // Whether the body of a request may be read, from its header alone (the
  // listener asks before it reads any body): a login, or a request whose
  // token is known. Any other request is answered from its header, 401 like
  // every request without a valid token. With tokens kept across the network
  // (Redis) a token header is enough, so that the I/O thread never waits for
  // the store. Quick (at most one look-up in memory); never raises.
  bool MayReadBody(const THttpRequestFacts& request) const noexcept;

  // True when HandleCommandGet answers the request without waiting for a
  // database, a store or a lock held for long: a resource name it does not
  // know (404, or 401 or 405 before it), with tokens checked in memory. The
  // listener then runs it on its I/O thread, without a hand-off to a
  // worker. Cheap; any thread.
  bool AnswersAtOnce(const THttpRequestFacts& request) const noexcept;

  // True when the request is likely to run long, judged from its facts
  // before any resource is built: a read (GET) of a known resource whose
  // limit is absent, not a positive number, or above kShortReadRows (an
  // export). The listener runs such requests in its workers' long lane, so
  // that a burst of them leaves workers for short requests. Cheap; any
  // thread.
  bool RunsLong(const THttpRequestFacts& request) const noexcept;
  static constexpr long kShortReadRows = 1000;

  // The class name written in front of the request detail lines.
  static constexpr std::string_view kLogicClassName = "TVorandLiteServerLogic";

 private:
  // The state of one request on its way down the road.
  struct TRequest {
    TRequest(const THttpRequestFacts& facts, THttpAnswer& answer) : Facts(facts), Answer(answer) {}
    const THttpRequestFacts& Facts;
    THttpAnswer& Answer;
    std::string Verb;
    std::string RemoteIP;
    std::string Accept;
    std::string Document;  // what is left after the two leading segments
    std::string ForwardedFor;
    std::string ForwardedProto;
    TAcceptType Format = atNone;
    std::string ResourceName;
    std::int32_t BOType = 0;
    std::shared_ptr<TVorandAuthentication> Session;  // held for the whole request
    bool ResourceCalled = false;                     // the body, if any, is data of the format
  };

  void Run(TRequest& r);
  // Step 3.
  void TakeRequest(TRequest& r);
  // Step 4.
  void AddCommonHeaders(TRequest& r);
  // Step 5.
  bool VerbAllowed(const TRequest& r) const;
  void AnswerMethodNotAllowed(TRequest& r);
  // A listed origin's headers on the answer; true when the request was its
  // preflight, now answered.
  bool AnswerCors(TRequest& r);
  // Steps 6 and 7.
  void TakeResourceName(TRequest& r);
  // Step 8.
  bool IsLogin(const TRequest& r) const;
  void Login(TRequest& r);
  // A login the throttle turns away (429 or 503); false when it may go on.
  bool LoginTurnedAway(TRequest& r, const std::string& user);
  // Step 9; false when the road ends (with or without the outcome).
  enum class TTokenCheck { Known, Missing, Unknown };
  TTokenCheck CheckToken(TRequest& r);
  // Step 10.
  bool IsLogout(const TRequest& r) const;
  void Logout(TRequest& r);
  // Step 11.
  void LogParams(const TRequest& r);
  bool ResolveResource(TRequest& r);
  // Step 12; nullptr when the resource refuses the verb.
  std::unique_ptr<TAbstractRESTBO> ObtainResource(TRequest& r);
  // Step 13.
  void CallResource(TRequest& r, TAbstractRESTBO& bo);
  void RunPayloadLoop(TRequest& r, TAbstractRESTBO& bo);
  // Step 14.
  void LogOutcome(TRequest& r);
  // Step 16.
  void AnswerHTTPException(TRequest& r, const class EHTTPResponseException& e);
  void AnswerOtherException(TRequest& r, std::string_view className, std::string_view message);
  // The content type of a data answer (after step 13 or 16).
  void LabelDataAnswer(TRequest& r);

  void AnswerText(TRequest& r, THTTPStatus status, std::string_view body);
  void AddHistory(const TRequest& r, std::string_view message);
  void LogDetail(int level, std::string_view label, std::string_view text,
                 std::string_view area = {});

  // Constant after construction
  TPipelineEnvironment FEnv;
};
