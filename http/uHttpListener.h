#pragma once
// THttpListener: the server's HTTP(S) listener. It hands every request,
// whatever its verb, to one handler as plain THttpRequestFacts and writes the
// THttpAnswer the handler fills back to the connection. The handler never
// sees the HTTP library.
//
// Sockets are served by a few I/O threads (one per usable CPU, each with an
// I/O context of its own that its connections stay on); a request whose
// header and body have been read is run by one of a bounded pool of request
// workers (handlers block on the database), and its answer is written back
// on the connection's strand. Idle and slow connections hold no thread; a
// streamed answer is spooled at the database's speed (http/uHttpSpool.h) and
// drained at the client's, so that a slow reader holds no worker either.
// Limits (connections, header size and time, body size and budget, worker
// queue) keep slow, oversized or too many clients from holding the server.

#include <memory>
#include <string>

#include "http/uHttpListenerError.h"
#include "http/uHttpListenerOptions.h"
#include "http/uHttpTypes.h"

class THttpListener {
 public:
  THttpListener(THttpListenerOptions options, THttpRequestHandler handler);
  ~THttpListener();  // Stop()
  THttpListener(const THttpListener&) = delete;
  THttpListener& operator=(const THttpListener&) = delete;

  // Sets up TLS (when asked), binds the port and starts accepting on threads
  // of its own. Raises EHttpListenerError with a clear message when TLS cannot
  // be set up or the port cannot be bound. Does nothing when already active.
  // Called by the service thread only.
  void Start();

  // Stops accepting, closes idle connections, lets the requests in flight
  // finish (bounded by StopGrace) and releases the port. Never raises; safe
  // to call more than once. Called by the service thread only.
  void Stop() noexcept;

  bool Active() const noexcept;
  // The port actually bound (useful with Port 0); 0 when not active.
  int BoundPort() const noexcept;

 private:
  struct TRunning;
  THttpListenerOptions FOptions;
  THttpRequestHandler FHandler;
  std::unique_ptr<TRunning> FRunning;
  int FBoundPort = 0;
};
