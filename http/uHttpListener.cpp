#include "http/uHttpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "common/uKwHTTPUtils.h"
#include "http/uHttpUrl.h"

namespace {

using httplib::Server;

// The header that carries a reason phrase other than the status's standard
// one: the HTTP library always writes the standard phrase in the status line.
constexpr const char* kReasonHeader = "X-Reason-Phrase";

// Pseudo-headers the library adds to every request.
constexpr std::array<std::string_view, 4> kLibraryHeaders = {"REMOTE_ADDR", "REMOTE_PORT",
                                                             "LOCAL_ADDR", "LOCAL_PORT"};
static_assert(kLibraryHeaders.size() == 4);

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A header value is one line: control characters are dropped, so that no
// text from a request or an exception can split the answer's header block.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (unsigned char c : text)
    if (c >= 0x20 && c != 0x7f) line.push_back(static_cast<char>(c));
  return line;
}

THttpRequestFacts FactsOf(const httplib::Request& req) {
  THttpRequestFacts facts;
  facts.Command = req.method;
  facts.Document = DocumentOfTarget(req.target);
  facts.RemoteIP = req.remote_addr;
  facts.Version = req.version;
  facts.Headers.reserve(req.headers.size());
  for (const auto& [name, value] : req.headers) {
    bool pseudo = false;
    for (auto p : kLibraryHeaders) pseudo = pseudo || name == p;
    if (!pseudo) facts.Headers.emplace_back(name, value);
  }
  facts.Params = QueryParamsOfTarget(req.target);
  facts.Payload = req.body;
  return facts;
}

// The answer's body moves into the response (it is not used afterwards).
void ApplyAnswer(THttpAnswer& answer, httplib::Response& res) {
  res.status = answer.ResponseNo;
  for (const auto& [name, value] : answer.CustomHeaders) {
    // The library manages the connection itself (keep-alive unless it is
    // closing), and writes content type and length from the body below.
    if (SameText(name, "Connection") || SameText(name, "Content-Type") ||
        SameText(name, "Content-Length"))
      continue;
    res.set_header(OneLine(name), OneLine(value));
  }
  const std::string reason = OneLine(answer.ResponseText);
  if (!reason.empty() && reason != HTTPReasonPhrase(answer.ResponseNo))
    res.set_header(kReasonHeader, reason);
  std::string& body = answer.ContentText;
  if (answer.ContentLength >= 0 && static_cast<std::size_t>(answer.ContentLength) < body.size())
    body.resize(static_cast<std::size_t>(answer.ContentLength));
  // set_content sets the content type and copies the body; the body is then
  // moved in instead, which saves copying a page of rows on every read.
  res.set_content("", 0,
                  answer.ContentType.empty() ? std::string("text/html") : answer.ContentType);
  res.body = std::move(body);
}

bool SetupTls(SSL_CTX& ctx, const std::string& certFile, const std::string& keyFile,
              std::string& error) {
  // TLS 1.2 and 1.3 only, with the library's default cipher suites.
  SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_verify(&ctx, SSL_VERIFY_NONE, nullptr);
  auto lastError = [] {
    std::array<char, 256> buf{};
    ERR_error_string_n(ERR_get_error(), buf.data(), buf.size());
    return std::string(buf.data());
  };
  if (SSL_CTX_use_certificate_chain_file(&ctx, certFile.c_str()) != 1) {
    error = "the certificate \"" + certFile + "\" cannot be loaded: " + lastError();
    return false;
  }
  if (SSL_CTX_use_PrivateKey_file(&ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    error = "the private key \"" + keyFile + "\" cannot be loaded: " + lastError();
    return false;
  }
  if (SSL_CTX_check_private_key(&ctx) != 1) {
    error = "the private key \"" + keyFile + "\" does not match the certificate";
    return false;
  }
  return true;
}

// Binds a probe socket the way the listener does, to learn why the listener's
// bind failed (the library only reports failure).
std::string BindFailureReason(const std::string& address, int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return std::strerror(errno);
  const int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string reason;
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    reason = "the address " + address + " is not an IPv4 address";
  } else if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int err = errno;
    if (err == EADDRINUSE)
      reason = "the port is already in use";
    else if (err == EACCES)
      reason = "no permission to bind the port (ports below 1024 need CAP_NET_BIND_SERVICE)";
    else
      reason = std::strerror(err);
  } else {
    reason = "the port could not be bound";
  }
  ::close(sock);
  return reason;
}

// The library listens with a backlog of 5: when many clients connect at once
// (64 keep-alive connections of a load test, a burst after a restart) the
// kernel drops handshakes beyond it and those clients wait a second for the
// retransmission. Listening again on the bound socket widens the queue.
constexpr int kListenBacklog = 1024;

template <class TBase>
class TWideBacklogServer final : public TBase {
 public:
  using TBase::TBase;
  bool WidenBacklog() { return ::listen(this->svr_sock_, kListenBacklog) == 0; }
};

}  // namespace

struct THttpListener::TImpl {
  THttpListenerOptions Options;
  THttpRequestHandler Handler;
  std::unique_ptr<Server> FServer;
  std::thread FListenThread;
  int FBoundPort = 0;

  std::mutex FDoneLock;
  std::condition_variable FDoneSignal;
  bool FDone = false;  // guarded by FDoneLock

  void Serve(const httplib::Request& req, httplib::Response& res) {
    THttpAnswer answer;
    Handler(FactsOf(req), answer);
    ApplyAnswer(answer, res);
  }

  bool HeadersTooLarge(const httplib::Request& req) const {
    std::size_t bytes = 0;
    for (const auto& [name, value] : req.headers) bytes += name.size() + value.size() + 4;
    return req.headers.size() > Options.HeaderMaxCount + kLibraryHeaders.size() ||
           bytes > Options.HeaderMaxBytes;
  }

  Server::HandlerResponse PreRoute(const httplib::Request& req, httplib::Response& res) {
    if (HeadersTooLarge(req)) {
      res.status = 431;
      res.set_header("Connection", "close");
      res.set_content("Request header fields too large", "text/html");
      return Server::HandlerResponse::Handled;
    }
    // A request without a body is answered at once. (The library would
    // otherwise read a POST, PUT or DELETE without Content-Length up to the
    // end of the connection.) Requests with a body go through the routes,
    // which read the body first.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      Serve(req, res);
      return Server::HandlerResponse::Handled;
    }
    return Server::HandlerResponse::Unhandled;
  }

  // A verb the library does not route (an unknown verb, CONNECT, TRACE) ends
  // in the library's error path with status 400; it still gets the
  // pipeline's answer. The library has not read the header lines (unknown
  // verb) or the body (CONNECT, TRACE) of such a request, so the client is
  // told to close the connection after the answer.
  Server::HandlerResponse ServeUnroutedVerb(const httplib::Request& req, httplib::Response& res) {
    static constexpr std::array<std::string_view, 7> kRouted = {
        "GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};
    if (res.status != 400 || req.method.empty()) return Server::HandlerResponse::Unhandled;
    for (auto v : kRouted)
      if (v == req.method) return Server::HandlerResponse::Unhandled;
    // Only a well-formed request line: the library also lands here with the
    // left-over header lines of such a request, which are no requests.
    if (req.version.rfind("HTTP/", 0) != 0 || req.target.empty() ||
        (req.target[0] != '/' && req.target != "*"))
      return Server::HandlerResponse::Unhandled;
    res.headers.clear();
    Serve(req, res);
    res.set_header("Connection", "close");
    return Server::HandlerResponse::Handled;
  }

  void Configure(Server& server) {
    server.new_task_queue = [n = Options.ThreadCount] { return new httplib::ThreadPool(n); };
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
    // would let a second server bind a port that is in use.
    server.set_socket_options([](int sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.set_keep_alive_max_count(Options.KeepAliveMaxCount);
    server.set_keep_alive_timeout(Options.KeepAliveTimeoutSec);
    server.set_read_timeout(Options.ReadTimeoutSec, 0);
    server.set_write_timeout(Options.WriteTimeoutSec, 0);
    server.set_payload_max_length(Options.PayloadMaxLength);
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return PreRoute(req, res); });
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    server.Get(".*", serve);  // also HEAD
    server.Post(".*", serve);
    server.Put(".*", serve);
    server.Delete(".*", serve);
    server.Options(".*", serve);
    server.Patch(".*", serve);
    server.set_error_handler(Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) {
          return ServeUnroutedVerb(req, res);
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          res.status = 500;
          res.set_content("", "text/html");
        });
  }
};

THttpListener::THttpListener(THttpListenerOptions options, THttpRequestHandler handler)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->Options = std::move(options);
  FImpl->Handler = std::move(handler);
}

THttpListener::~THttpListener() { Stop(); }

void THttpListener::Start() {
  if (Active()) return;
  const auto& opt = FImpl->Options;
  const std::string where = "The listener on port " + std::to_string(opt.Port) + " cannot start: ";
  std::unique_ptr<Server> server;
  if (opt.UseTls) {
    for (const auto* file : {&opt.CertFile, &opt.KeyFile})
      if (!std::filesystem::exists(*file))
        throw EHttpListenerError(where + "the TLS file \"" + *file + "\" was not found");
    std::string error;
    auto tls = std::make_unique<TWideBacklogServer<httplib::SSLServer>>(
        [&](SSL_CTX& ctx) { return SetupTls(ctx, opt.CertFile, opt.KeyFile, error); });
    if (!tls->is_valid())
      throw EHttpListenerError(where + (error.empty() ? "TLS could not be set up" : error));
    server = std::move(tls);
  } else {
    server = std::make_unique<TWideBacklogServer<Server>>();
  }
  FImpl->Configure(*server);

  int port = opt.Port;
  if (port == 0) {
    port = server->bind_to_any_port(opt.BindAddress);
    if (port < 0) throw EHttpListenerError(where + BindFailureReason(opt.BindAddress, 0));
  } else if (!server->bind_to_port(opt.BindAddress, port)) {
    throw EHttpListenerError(where + BindFailureReason(opt.BindAddress, port));
  }
  if (opt.UseTls)
    static_cast<TWideBacklogServer<httplib::SSLServer>&>(*server).WidenBacklog();
  else
    static_cast<TWideBacklogServer<Server>&>(*server).WidenBacklog();
  FImpl->FBoundPort = port;
  FImpl->FServer = std::move(server);
  {
    std::lock_guard lock(FImpl->FDoneLock);
    FImpl->FDone = false;
  }
  TImpl* impl = FImpl.get();
  FImpl->FListenThread = std::thread([impl] {
    impl->FServer->listen_after_bind();
    std::lock_guard lock(impl->FDoneLock);
    impl->FDone = true;
    impl->FDoneSignal.notify_all();
  });
  // The library ignores a stop before its accept loop runs; wait for the
  // loop so that a Stop right after Start is never lost.
  for (int i = 0; i < 500 && !FImpl->FServer->is_running(); ++i) {
    std::unique_lock lock(FImpl->FDoneLock);
    if (FImpl->FDone) break;
    FImpl->FDoneSignal.wait_for(lock, std::chrono::milliseconds(10));
  }
}

void THttpListener::Stop() noexcept {
  if (!FImpl || !FImpl->FServer) return;
  // The port closes at once; connection threads finish their request and
  // leave at the end of it (or after the keep-alive idle time).
  const auto deadline = std::chrono::steady_clock::now() + FImpl->Options.StopGrace;
  bool finished = false;
  bool stopped = false;
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    // The library ignores a stop before its accept loop runs, and must not
    // be stopped twice: stop once the loop is seen running.
    if (!stopped && FImpl->FServer->is_running()) {
      FImpl->FServer->stop();
      stopped = true;
    }
    std::unique_lock lock(FImpl->FDoneLock);
    finished = FImpl->FDoneSignal.wait_for(lock, std::chrono::milliseconds(100),
                                           [this] { return FImpl->FDone; });
  }
  if (finished) {
    FImpl->FListenThread.join();
    FImpl->FServer.reset();
  } else {
    // A request is still running past the grace time: leave it and its
    // server to the end of the process rather than destroy them under it.
    FImpl->FListenThread.detach();
    auto fresh = std::make_unique<TImpl>();
    fresh->Options = FImpl->Options;
    fresh->Handler = FImpl->Handler;
    (void)FImpl.release();
    FImpl = std::move(fresh);
  }
  FImpl->FBoundPort = 0;
}

bool THttpListener::Active() const noexcept { return FImpl && FImpl->FServer != nullptr; }

int THttpListener::BoundPort() const noexcept { return Active() ? FImpl->FBoundPort : 0; }
