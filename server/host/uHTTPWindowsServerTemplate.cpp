#include "server/host/uHTTPWindowsServerTemplate.h"

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"

THTTPWindowsServerTemplate::THTTPWindowsServerTemplate(TKwLogger& logger) : FLogger(logger) {}

THTTPWindowsServerTemplate::~THTTPWindowsServerTemplate() { ShutdownHTTPServer(); }

void THTTPWindowsServerTemplate::DispatchCommandGet(const THttpRequestFacts& request,
                                                    THttpAnswer& answer) {
  if (FServerLogic) FServerLogic->HandleCommandGet(request, answer);
}

void THTTPWindowsServerTemplate::DispatchCommandError(const THttpRequestFacts& request,
                                                      THttpAnswer& answer,
                                                      const std::exception& error) {
  if (FServerLogic) FServerLogic->HandleCommandError(request, answer, error);
}

void THTTPWindowsServerTemplate::DispatchCommandOther(const THttpRequestFacts& request,
                                                      THttpAnswer& answer) {
  if (FServerLogic) FServerLogic->HandleCommandOther(request, answer);
}

void THTTPWindowsServerTemplate::ApplyClassValues() {
  if (FServerLogic) FServerLogic->SetClassValues();
}

void THTTPWindowsServerTemplate::CleanupService() {
  if (FServerLogic) FServerLogic->CleanupService();
}

void THTTPWindowsServerTemplate::InitService() { ApplyClassValues(); }

void THTTPWindowsServerTemplate::PrepareService() {
  if (FServerLogic) FServerLogic->PrepareService();
}

void THTTPWindowsServerTemplate::StartupHTTPServer() {
  if (ListenerActive()) return;
  // Only the low 16 bits would reach the socket: 65616 would become 80 and
  // 65536 any free port. A port outside 1 to 65535 is refused instead.
  if (FSettings.PortNum < 1 || FSettings.PortNum > 65535) {
    EHttpListenerError error("The configured port " + std::to_string(FSettings.PortNum) +
                             " is outside 1 to 65535; the listener cannot start");
    FLogger.exc(error, "StartupHTTPServer");
    throw error;
  }
  THttpListenerOptions options = FSettings.ListenerOptions;
  options.Port = FSettings.PortNum;
  options.Notice = [&logger = FLogger](std::string_view text) {
    logger.log(0, std::string(text), kLogError, "HTTPListener");
  };
  FListener = std::make_unique<THttpListener>(
      std::move(options), [this](const THttpRequestFacts& request, THttpAnswer& answer) {
        OnRequest(request, answer);
      });
  try {
    FListener->Start();
  } catch (const std::exception& e) {
    FLogger.exc(e, "StartupHTTPServer");
    FListener.reset();
    throw;
  }
}

void THTTPWindowsServerTemplate::ShutdownHTTPServer() {
  if (!FListener) return;
  FListener->Stop();
  FListener.reset();
}

void THTTPWindowsServerTemplate::OnRequest(const THttpRequestFacts& request,
                                           THttpAnswer& answer) noexcept {
  try {
    // The listener's "get" event covers GET, HEAD and POST; every other verb
    // arrives as "other". Both reach the same road in the logic.
    if (request.Command == "GET" || request.Command == "HEAD" || request.Command == "POST")
      DispatchCommandGet(request, answer);
    else
      DispatchCommandOther(request, answer);
  } catch (const std::exception& e) {
    try {
      DispatchCommandError(request, answer, e);
    } catch (...) {
      // The answer below is all that is left to do.
    }
    answer = THttpAnswer{};
    answer.SetResponseNo(500);
  } catch (...) {
    answer = THttpAnswer{};
    answer.SetResponseNo(500);
  }
}
