#include "http/uHttpListener.h"

#include <sys/resource.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "http/uHttpConnections.h"
#include "http/uHttpSession.h"
#include "http/uHttpTlsContext.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Connections waiting to be accepted; a storm of new connections beyond it
// waits for SYN retries (a second and more). The kernel caps it at
// net.core.somaxconn.
constexpr int kListenBacklog = 4096;
// After a failed accept (no file descriptors left) the acceptor waits this
// long before it tries again, rather than spin.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);
// Descriptors beyond the connections: log files, database files, the port.
constexpr rlim_t kSpareDescriptors = 256;

std::string BindFailureReason(const boost::system::error_code& ec) {
  if (ec == net::error::address_in_use) return "the port is already in use";
  if (ec == net::error::access_denied)
    return "no permission to bind the port (ports below 1024 need CAP_NET_BIND_SERVICE)";
  return ec.message();
}

// The open-file limit must allow the connections the listener accepts; the
// soft limit is raised as far as the hard limit permits.
void RaiseDescriptorLimit(std::size_t connections) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(connections) + kSpareDescriptors;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

struct THttpListener::TRunning {
  TRunning(THttpListenerOptions options, THttpRequestHandler handler)
      : Context(std::move(options), std::move(handler)),
        Io(MakeContexts(IoThreads(Context.Options))),
        Work(MakeGuards(Io)),
        Acceptor(net::make_strand(*Io.front())),
        RetryTimer(Acceptor.get_executor()) {}

  static std::size_t IoThreads(const THttpListenerOptions& options) {
    return EffectiveIoThreadCount(options);
  }

  // One I/O context per I/O thread, each connection on one of them: a
  // connection's handlers, its timers and the answers posted to it stay on
  // one thread, and the threads share no scheduler lock.
  static std::vector<std::unique_ptr<net::io_context>> MakeContexts(std::size_t count) {
    std::vector<std::unique_ptr<net::io_context>> contexts;
    for (std::size_t i = 0; i < count; ++i)
      contexts.push_back(std::make_unique<net::io_context>(1));
    return contexts;
  }
  using TWorkGuard = net::executor_work_guard<net::io_context::executor_type>;
  static std::vector<TWorkGuard> MakeGuards(
      const std::vector<std::unique_ptr<net::io_context>>& contexts) {
    std::vector<TWorkGuard> guards;
    for (const auto& context : contexts) guards.emplace_back(context->get_executor());
    return guards;
  }

  // The context of the next connection, in turn.
  net::io_context& NextContext() { return *Io[NextIo++ % Io.size()]; }

  void Accept() {
    Acceptor.async_accept(net::make_strand(NextContext()),
                          [this](boost::system::error_code ec, tcp::socket socket) {
                            OnAccept(ec, std::move(socket));
                          });
  }

  void OnAccept(boost::system::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !Acceptor.is_open()) return;
    if (ec) {
      RetryTimer.expires_after(kAcceptRetry);
      RetryTimer.async_wait([this](boost::system::error_code waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    if (Context.OpenCount() >= Context.Options.MaxConnections) {
      boost::system::error_code ignored;
      socket.close(ignored);
      Context.ThrottledNotice("The listener on port " + std::to_string(Port) + " has " +
                              std::to_string(Context.Options.MaxConnections) +
                              " connections open; new connections are closed at once");
    } else {
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (Tls)
        StartTlsSession(std::move(socket), *Tls, Context);
      else
        StartPlainSession(std::move(socket), Context);
    }
    Accept();
  }

  THttpServerContext Context;
  std::vector<std::unique_ptr<net::io_context>> Io;
  // Keep the I/O threads running until Stop stops them: once the acceptor
  // has closed and no connection waits for I/O, a context would otherwise
  // run out of work and its thread end, and the closes a stop posts to the
  // connections would never run (the stop then waited out its grace time).
  std::vector<TWorkGuard> Work;
  std::size_t NextIo = 0;  // on the acceptor's strand
  std::optional<net::ssl::context> Tls;
  tcp::acceptor Acceptor;
  net::steady_timer RetryTimer;
  std::vector<std::thread> Threads;
  int Port = 0;
};

THttpListener::THttpListener(THttpListenerOptions options, THttpRequestHandler handler)
    : FOptions(std::move(options)), FHandler(std::move(handler)) {}

THttpListener::~THttpListener() { Stop(); }

void THttpListener::Start() {
  if (Active()) return;
  const std::string where =
      "The listener on port " + std::to_string(FOptions.Port) + " cannot start: ";
  auto running = std::make_unique<TRunning>(FOptions, FHandler);
  if (FOptions.UseTls)
    running->Tls.emplace(MakeTlsServerContext(FOptions.CertFile, FOptions.KeyFile, where));

  boost::system::error_code ec;
  const auto address = net::ip::make_address_v4(FOptions.BindAddress, ec);
  if (ec)
    throw EHttpListenerError(where + "the address " + FOptions.BindAddress +
                             " is not an IPv4 address");
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(FOptions.Port));
  tcp::acceptor& acceptor = running->Acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // Only SO_REUSEADDR: SO_REUSEPORT would let a second server bind a port
  // that is in use.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (ec) throw EHttpListenerError(where + BindFailureReason(ec));
  acceptor.listen(kListenBacklog, ec);
  if (ec) throw EHttpListenerError(where + BindFailureReason(ec));
  running->Port = acceptor.local_endpoint().port();
  RaiseDescriptorLimit(FOptions.MaxConnections);

  TRunning* r = running.get();
  net::post(acceptor.get_executor(), [r] { r->Accept(); });
  for (auto& context : r->Io) r->Threads.emplace_back([io = context.get()] { io->run(); });
  FBoundPort = r->Port;
  FRunning = std::move(running);
}

void THttpListener::Stop() noexcept {
  if (!FRunning) return;
  TRunning* r = FRunning.get();
  const auto deadline = std::chrono::steady_clock::now() + FOptions.StopGrace;
  // No new connections: the port closes at once.
  net::post(r->Acceptor.get_executor(), [r] {
    boost::system::error_code ignored;
    r->Acceptor.close(ignored);
    r->RetryTimer.cancel();
  });
  // Idle connections close now; one with a request in flight closes once
  // its answer is written.
  r->Context.CloseAll();
  while (r->Context.OpenCount() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool finished = r->Context.Pool.Stop(deadline);
  for (auto& context : r->Io) context->stop();
  for (auto& thread : r->Threads) thread.join();
  if (finished) {
    FRunning.reset();
  } else {
    // A request is still running past the grace time: leave it and what it
    // uses to the end of the process rather than destroy them under it.
    (void)FRunning.release();
  }
  FBoundPort = 0;
}

bool THttpListener::Active() const noexcept { return FRunning != nullptr; }

int THttpListener::BoundPort() const noexcept { return Active() ? FBoundPort : 0; }
