#pragma once
// A socket-free pipeline for tests: a fake resource registered for the
// customer type (5), the real payload readers, and a session table whose
// database checks are fakes (sessions/uSessionsTestKit.h).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/uKwLogging.h"
#include "http/uHttpTypes.h"
#include "server/pipeline/uVorandPipeline.h"
#include "server/resources/uBOFactory.h"
#include "server/serialization/uKwSerializer.h"
#include "sessions/uSessionsTestKit.h"
#include "support/uTestResources.h"

// What the fake resource saw, for assertions (one request at a time).
struct TFakeProbe {
  TAcceptType Format = atNone;
  std::int32_t BOType = 0;
  std::int32_t Start = 0;
  std::int32_t Limit = 0;
  std::size_t FilterCount = 0;
  std::vector<std::string> Columns;
  const TVorandAuthentication* Authentication = nullptr;
  int Reads = 0;
  int Creates = 0;
  int Updates = 0;
  bool Destroyed = false;
};
TFakeProbe& FakeProbe();

// GET, POST and PUT. ReadRows writes "rows" with status 200; cols "boom"
// raises a non-HTTP error whose message has a line break; cols "teapot"
// raises an EHTTPResponseException 418. CreateRow/UpdateRow append one JSON
// row with the record's first value and set 200, or 409 for the value "bad".
class TFakeRESTBO : public TAbstractRESTBO {
 public:
  using TAbstractRESTBO::TAbstractRESTBO;
  ~TFakeRESTBO() override;
  bool MethodSupported(std::string_view verb) const override;
  void ReadRows(THttpAnswer& response) override;
  void CreateRow(THttpAnswer& response) override;
  void UpdateRow(THttpAnswer& response) override;

 private:
  void WriteRow(THttpAnswer& response);
  int FRows = 0;
};

class TLoginThrottle;

class TPipelineKit {
 public:
  // Sessions in store, or in memory; logins throttled by throttle when
  // given. Both must outlive the kit.
  // corsOrigins: the PORTS CorsOrigins of the port.
  explicit TPipelineKit(TSessionStore* store = nullptr, TLoginThrottle* throttle = nullptr,
                        std::vector<std::string> corsOrigins = {});

  // Runs one request through the pipeline.
  THttpAnswer Run(const THttpRequestFacts& request);
  // Logs alice in and returns the token.
  std::string Login();

  std::vector<std::string> History() const;
  void ClearHistory();

  TKwLogger Logger{"PipelineTest", false};
  TBOFactory Factory{QuietResources()};
  TDeserializerFactory Readers;
  TFakeAccountChecks Checks;
  std::unique_ptr<TVorandSessions> Sessions;
  std::unique_ptr<TVorandRequestPipeline> Pipeline;

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FHistory;
};

// A request with the given verb and target ("/v1/rest/customer?cols=a").
THttpRequestFacts Request(std::string verb, const std::string& target, THttpHeaderList headers = {},
                          std::string payload = {});
// A header's value in an answer; empty when absent.
std::string AnswerHeader(const THttpAnswer& answer, std::string_view name);
