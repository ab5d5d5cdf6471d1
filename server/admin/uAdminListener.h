#pragma once
// TAdminListener: the admin port. A listener of the HTTP layer of its own
// (plain HTTP, a few threads) whose handler is AnswerAdminRequest over the
// routes it was given; it shares no routing, no tokens and no limits with
// the REST listener.
//
// Threads: Start and Stop on the service thread; requests on the listener's
// own threads.

#include <memory>

#include "http/uHttpListener.h"
#include "server/admin/uAdminRouter.h"
#include "server/config/uVorandConfig.h"

class TAdminListener {
 public:
  TAdminListener(const TVorandAdmin& settings, TAdminRoutes routes);
  ~TAdminListener();  // Stop()
  TAdminListener(const TAdminListener&) = delete;
  TAdminListener& operator=(const TAdminListener&) = delete;

  // Binds the configured address and port. Raises EHttpListenerError (port
  // in use, no permission) naming the admin port.
  void Start();
  void Stop() noexcept;
  int BoundPort() const noexcept;

 private:
  // Constant after construction
  const TAdminRoutes FRoutes;
  std::unique_ptr<THttpListener> FListener;
};
