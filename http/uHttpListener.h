#pragma once
// THttpListener: the server's HTTP(S) listener over the HTTP library. It hands
// every request, whatever its verb, to one handler as plain THttpRequestFacts
// and writes the THttpAnswer the handler fills back to the connection. The
// handler never sees the HTTP library.
//
// Connections are served by a bounded pool of threads; one connection is
// served by one thread for its whole life (keep-alive included), so a
// request's handler runs on a thread of its own. Limits on header and body
// size and read/write timeouts keep slow or oversized clients from holding the
// server.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "common/uKwExcept.h"
#include "http/uHttpTypes.h"

// A listener that cannot start: TLS files missing or unusable, port in use,
// no permission for the port. The message says which and names the port.
class EHttpListenerError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EHttpListenerError"; }
};

struct THttpListenerOptions {
  std::string BindAddress = "0.0.0.0";  // all local IPv4 addresses
  int Port = 80;                        // 0: any free port (see BoundPort)
  bool UseTls = false;                  // TLS 1.2 and 1.3 only
  std::string CertFile;                 // PEM certificate (chain), when UseTls
  std::string KeyFile;                  // PEM private key, when UseTls
  std::size_t ThreadCount = 128;        // connection threads; more connections wait
  std::size_t KeepAliveMaxCount = 100000;  // requests per connection
  std::time_t KeepAliveTimeoutSec = 5;  // idle time before a connection is closed
  std::time_t ReadTimeoutSec = 5;       // per read of a request
  std::time_t WriteTimeoutSec = 5;      // per write of an answer
  std::size_t PayloadMaxLength = 16 * 1024 * 1024;  // larger bodies get 413
  std::size_t HeaderMaxCount = 100;     // more header lines get 431
  std::size_t HeaderMaxBytes = 64 * 1024;  // more header text gets 431
  std::chrono::milliseconds StopGrace{15000};  // wait for requests in flight
};

// Called on a connection thread for every request; must not raise (what it
// raises is answered with 500 and otherwise dropped).
using THttpRequestHandler = std::function<void(const THttpRequestFacts&, THttpAnswer&)>;

class THttpListener {
 public:
  THttpListener(THttpListenerOptions options, THttpRequestHandler handler);
  ~THttpListener();  // Stop()
  THttpListener(const THttpListener&) = delete;
  THttpListener& operator=(const THttpListener&) = delete;

  // Sets up TLS (when asked), binds the port and starts accepting on a thread
  // of its own. Raises EHttpListenerError with a clear message when TLS cannot
  // be set up or the port cannot be bound. Does nothing when already active.
  // Called by the service thread only.
  void Start();

  // Stops accepting, lets the requests in flight finish (bounded by the
  // timeouts above and StopGrace) and releases the port. Never raises; safe
  // to call more than once. Called by the service thread only.
  void Stop() noexcept;

  bool Active() const noexcept;
  // The port actually bound (useful with Port 0); 0 when not active.
  int BoundPort() const noexcept;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
