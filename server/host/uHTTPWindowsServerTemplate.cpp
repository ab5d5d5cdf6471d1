#include "server/host/uHTTPWindowsServerTemplate.h"

#include "common/uKwExcept.h"
#include "common/uKwLogging.h"

THTTPWindowsServerTemplate::THTTPWindowsServerTemplate()
    : FName(kServiceName), FDisplayName(kServiceDisplayName) {}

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
  THttpListenerOptions options = FListenerOptions;
  options.Port = FPortNum & 0xffff;
  FListener = std::make_unique<THttpListener>(
      std::move(options),
      [this](const THttpRequestFacts& request, THttpAnswer& answer) { OnRequest(request, answer); });
  try {
    FListener->Start();
  } catch (const std::exception& e) {
    ServerLogger().exc(e, "StartupHTTPServer");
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
