#pragma once
// THTTPWindowsServerLogic: what a server program plugs into the generic
// service host (THTTPWindowsServerTemplate): its preparation, its clean-up and
// the answer to every request. The host knows nothing of resources or
// databases and forwards every listener event here; the logic knows only the
// host's settings record (THostSettings), never the host.

#include <exception>

#include "http/uHttpTypes.h"
#include "server/host/uHostSettings.h"

class THTTPWindowsServerLogic {
 public:
  // host (the host's settings) is not owned and must outlive the logic.
  explicit THTTPWindowsServerLogic(THostSettings& host) : FHost(host) {}
  virtual ~THTTPWindowsServerLogic() = default;
  THTTPWindowsServerLogic(const THTTPWindowsServerLogic&) = delete;
  THTTPWindowsServerLogic& operator=(const THTTPWindowsServerLogic&) = delete;

  THostSettings& Host() const { return FHost; }

  // ---- Slots, in order ----------------------------------------------------
  // Releases what preparation acquired. Service thread.
  virtual void CleanupService() = 0;
  // Everything that must happen before the listener opens; raises on
  // failure. Service thread.
  virtual void PrepareService() = 0;
  // Sets the host's service name (Host().Name). Service thread.
  virtual void SetClassValues() = 0;
  // A failure the listener reports for a request. Connection thread.
  virtual void HandleCommandError(const THttpRequestFacts& request, THttpAnswer& answer,
                                  const std::exception& error) = 0;
  // A failure of the listener outside a request. Any thread.
  virtual void HandleException(const std::exception& error) = 0;
  // Answer one request. Connection thread; many at once.
  virtual void HandleCommandGet(const THttpRequestFacts& request, THttpAnswer& answer) = 0;
  virtual void HandleCommandOther(const THttpRequestFacts& request, THttpAnswer& answer) = 0;

 private:
  THostSettings& FHost;
};
