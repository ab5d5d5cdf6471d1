#include "server/admin/uAdminListener.h"

#include <string>

namespace {

THttpListenerOptions AdminListenerOptions(const TVorandAdmin& settings) {
  THttpListenerOptions options;
  options.BindAddress = settings.Address;
  options.Port = settings.Port;
  // Probes and scrapes: a handful at a time, small bodies.
  options.IoThreadCount = 1;
  options.WorkerCount = 4;
  options.WorkerQueueMax = 64;
  // A probe must find a connection whoever else holds them: one address
  // holds at most 32, and the last 25 are kept for addresses holding few.
  // Idle and slow clients are cut soon.
  options.MaxConnections = 256;
  options.MaxConnectionsPerAddress = 32;
  options.ReservedConnections = 25;
  options.FewConnectionsPerAddress = 4;
  options.HeaderTimeout = std::chrono::milliseconds(2000);
  options.HandshakeTimeout = std::chrono::milliseconds(2000);
  options.PayloadMaxLength = 0;
  options.BodyBudgetBytes = 1024 * 1024;
  options.StopGrace = std::chrono::milliseconds(2000);
  return options;
}

}  // namespace

TAdminListener::TAdminListener(const TVorandAdmin& settings, TAdminRoutes routes)
    : FRoutes(std::move(routes)) {
  FListener = std::make_unique<THttpListener>(
      AdminListenerOptions(settings),
      [this](const THttpRequestFacts& request, THttpAnswer& answer) {
        AnswerAdminRequest(FRoutes, request, answer);
      });
}

TAdminListener::~TAdminListener() { Stop(); }

void TAdminListener::Start() {
  try {
    FListener->Start();
  } catch (const EHttpListenerError& e) {
    throw EHttpListenerError("The admin listener cannot start: " + e.Message());
  }
}

void TAdminListener::Stop() noexcept { FListener->Stop(); }

int TAdminListener::BoundPort() const noexcept { return FListener->BoundPort(); }
