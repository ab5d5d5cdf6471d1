// Who may hold the listener and how much: bodies only for callers who may
// send them, within a deadline and a budget that grows with the body;
// strict message framing; the per-address connection limit and the reserve
// for addresses holding few; the TLS handshake's own deadline and the TLS 1.2
// suites; the listener's own refusals told to its owner. Real listener on a
// loopback port; raw HTTP clients (support/uRawHttp.h).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "http/uHttpListener.h"
#include "support/uRawHttp.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kToken = "t: ok\r\n";

// A request carrying the header "t: ok" counts as authenticated: the body
// gate lets its body be read, and the handler answers a POST with 201 and
// the body's length; a POST without it gets 401 "Not authenticated".
class ListenerAdmission : public ::testing::Test {
 protected:
  void SetUp() override {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    if (FListener) FListener->Stop();
    if (!FTlsDir.empty()) std::filesystem::remove_all(FTlsDir);
  }

  static bool Authenticated(const THttpRequestFacts& r) {
    const auto token = r.Header("t");
    return token && *token == "ok";
  }

  void StartWith(THttpListenerOptions options) {
    options.BindAddress = "127.0.0.1";
    options.Port = 0;
    options.StopGrace = 5s;
    options.MayReadBody = [](const THttpRequestFacts& r) { return Authenticated(r); };
    options.Notice = [this](std::string_view text) {
      std::lock_guard lock(FLock);
      FNotices.emplace_back(text);
    };
    options.Refused = [this](std::string_view verb, std::string_view document, int status) {
      std::lock_guard lock(FLock);
      FRefused.emplace_back(std::string(verb), std::string(document), status);
    };
    FListener = std::make_unique<THttpListener>(
        options, [this](const THttpRequestFacts& r, THttpAnswer& a) { Handle(r, a); });
    FListener->Start();
    ASSERT_GT(FListener->BoundPort(), 0);
  }

  // A self-signed certificate for the TLS listener.
  void UseTls(THttpListenerOptions& options) {
    FTlsDir = ::testing::TempDir() + "admission-tls-" + std::to_string(::getpid());
    std::filesystem::create_directories(FTlsDir);
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
        FTlsDir + "/key.pem' -out '" + FTlsDir + "/cert.pem' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    options.UseTls = true;
    options.CertFile = FTlsDir + "/cert.pem";
    options.KeyFile = FTlsDir + "/key.pem";
  }

  void Handle(const THttpRequestFacts& r, THttpAnswer& a) {
    {
      std::lock_guard lock(FLock);
      FDocuments.push_back(r.Document);
    }
    if (r.Command == "POST" && !Authenticated(r)) {
      a.SetResponseNo(401);
      a.ContentText = "Not authenticated";
      return;
    }
    a.SetResponseNo(r.Command == "POST" ? 201 : 200);
    a.ContentText = r.Command + " " + r.Document + " " + std::to_string(r.Payload.size());
  }

  int Port() const { return FListener->BoundPort(); }

  int Handled(const std::string& document) {
    std::lock_guard lock(FLock);
    int n = 0;
    for (const auto& d : FDocuments) n += d == document ? 1 : 0;
    return n;
  }
  int NoticesNaming(const std::string& text) {
    std::lock_guard lock(FLock);
    int n = 0;
    for (const auto& line : FNotices) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  std::unique_ptr<THttpListener> FListener;
  std::string FTlsDir;
  std::mutex FLock;
  std::vector<std::string> FDocuments;
  std::vector<std::string> FNotices;
  std::vector<std::tuple<std::string, std::string, int>> FRefused;
};

// ---- Framing ---------------------------------------------------------------------

struct TSmugglingCase {
  const char* Title;
  std::string Head;  // up to the blank line, without it
  std::string Body;
  int Status;
};

// A request framed so that two readers could disagree about where it ends is
// refused and its connection closed: the request hidden after it is never
// served.
TEST_F(ListenerAdmission, AmbiguousFramingIsRefusedAndClosesTheConnection) {
  StartWith({});
  const std::string te = "POST /smuggle HTTP/1.1\r\nt: ok\r\nTransfer-Encoding: ";
  const std::string chunkedBody = "5\r\nhello\r\n0\r\n\r\n";
  const std::vector<TSmugglingCase> cases = {
      {"xchunked with Content-Length", te + "xchunked\r\nContent-Length: 5", "hello", 400},
      {"identity with Content-Length", te + "identity\r\nContent-Length: 5", "hello", 400},
      {"gzip with Content-Length", te + "gzip\r\nContent-Length: 5", "hello", 400},
      {"chunked, identity with Content-Length", te + "chunked, identity\r\nContent-Length: 5",
       "hello", 400},
      {"chunked, then Content-Length", te + "chunked\r\nContent-Length: 5", chunkedBody, 400},
      {"Content-Length, then chunked",
       "POST /smuggle HTTP/1.1\r\nt: ok\r\nContent-Length: 5\r\nTransfer-Encoding: chunked",
       chunkedBody, 400},
      {"chunked on HTTP/1.0",
       "POST /smuggle HTTP/1.0\r\nt: ok\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked",
       chunkedBody, 400},
      {"gzip alone", te + "gzip", "hello", 400},
      {"chunked twice in one field", te + "chunked, chunked", chunkedBody, 400},
      {"gzip, then chunked (a coding the server does not undo)", te + "gzip, chunked", chunkedBody,
       501},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    TRawConnection conn(Port());
    ASSERT_TRUE(conn.Send(c.Head + "\r\n\r\n" + c.Body + "GET /after HTTP/1.1\r\n\r\n"));
    TRawAnswer a;
    ASSERT_TRUE(conn.ReadAnswer(a, 5s));
    EXPECT_EQ(a.Status, c.Status);
    EXPECT_EQ(a.Header("Connection"), "close");
    TRawAnswer after;
    EXPECT_FALSE(conn.ReadAnswer(after, 3s)) << "served after it: " << after.Body;
  }
  EXPECT_EQ(Handled("/smuggle"), 0);
  EXPECT_EQ(Handled("/after"), 0);
  // A sound chunked request still goes through, and the connection with it.
  TRawConnection conn(Port());
  ASSERT_TRUE(conn.Send(te + "chunked\r\n\r\n" + chunkedBody + "GET /after HTTP/1.1\r\n\r\n"));
  TRawAnswer a;
  ASSERT_TRUE(conn.ReadAnswer(a));
  EXPECT_EQ(a.Body, "POST /smuggle 5");
  ASSERT_TRUE(conn.ReadAnswer(a));
  EXPECT_EQ(a.Body, "GET /after 0");
}

TEST_F(ListenerAdmission, AChunkedBodyOfTooManySmallChunksIs413) {
  THttpListenerOptions options;
  options.ChunkMaxPerMiB = 1000;
  StartWith(options);
  const std::string head = "POST /chunks HTTP/1.1\r\nt: ok\r\nTransfer-Encoding: chunked\r\n\r\n";
  auto chunks = [](int n) {
    std::string body;
    for (int i = 0; i < n; ++i) body += "1\r\nx\r\n";
    return body + "0\r\n\r\n";
  };
  struct TCase {
    int Chunks;
    int Status;
  };
  for (const TCase c : {TCase{900, 201}, TCase{5000, 413}}) {
    SCOPED_TRACE(c.Chunks);
    TRawConnection conn(Port());
    ASSERT_TRUE(conn.Send(head + chunks(c.Chunks)));
    TRawAnswer a;
    ASSERT_TRUE(conn.ReadAnswer(a));
    EXPECT_EQ(a.Status, c.Status);
  }
}

// ---- Bodies ------------------------------------------------------------------------

struct TBodyCase {
  const char* Title;
  std::string Request;
};

// Without a valid token a body is not read at all: the request is answered
// (401 by the handler) and the connection closed, however large the body
// announced.
TEST_F(ListenerAdmission, ABodyWithoutATokenIsNotRead) {
  StartWith({});
  const std::vector<TBodyCase> cases = {
      {"Content-Length of 16 MiB", "POST /nobody HTTP/1.1\r\nContent-Length: 16777216\r\n\r\nab"},
      {"chunked", "POST /nobody HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"},
      {"with Expect: 100-continue",
       "POST /nobody HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1000\r\n\r\n"},
      {"a wrong token", "POST /nobody HTTP/1.1\r\nt: no\r\nContent-Length: 1000\r\n\r\nab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    TRawConnection conn(Port());
    ASSERT_TRUE(conn.Send(c.Request));
    TRawAnswer a;
    ASSERT_TRUE(conn.ReadAnswer(a, 5s));
    EXPECT_EQ(a.Status, 401);
    EXPECT_EQ(a.Body, "Not authenticated");
    EXPECT_EQ(a.Header("Connection"), "close");
    EXPECT_TRUE(conn.WaitClosed(5s));
  }
  EXPECT_EQ(Handled("/nobody"), static_cast<int>(cases.size()));
  // With the token the same body is read.
  TRawConnection conn(Port());
  ASSERT_TRUE(conn.Send("POST /body HTTP/1.1\r\nt: ok\r\nContent-Length: 2\r\n\r\nab"));
  TRawAnswer a;
  ASSERT_TRUE(conn.ReadAnswer(a));
  EXPECT_EQ(a.Status, 201);
  EXPECT_EQ(a.Body, "POST /body 2");
}

// Four slow bodies (two chunked, two announcing 16 MiB), each a byte every
// 100 ms, while a client posts every 100 ms: every post is answered 201.
// Without a token the slow ones are answered at once; with one they hold
// only the budget their bytes need and are cut at the body deadline.
class ListenerSlowBodies : public ListenerAdmission, public ::testing::WithParamInterface<bool> {};

TEST_P(ListenerSlowBodies, EveryPostIsAnswered) {
  const bool withToken = GetParam();
  THttpListenerOptions options;
  options.BodyTimeout = 1500ms;
  options.BodyMinBytesPerSec = 1024;
  StartWith(options);
  const std::string token = withToken ? std::string(kToken) : std::string();
  const std::vector<std::string> heads = {
      "POST /slow HTTP/1.1\r\n" + token + "Transfer-Encoding: chunked\r\n\r\n",
      "POST /slow HTTP/1.1\r\n" + token + "Transfer-Encoding: chunked\r\n\r\n",
      "POST /slow HTTP/1.1\r\n" + token + "Content-Length: 16777216\r\n\r\n",
      "POST /slow HTTP/1.1\r\n" + token + "Content-Length: 16777216\r\n\r\n",
  };
  std::vector<std::unique_ptr<TRawConnection>> slow;
  for (const auto& head : heads) {
    slow.push_back(std::make_unique<TRawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Send(head));
  }
  std::atomic<bool> stop{false};
  std::thread trickler([&] {
    while (!stop) {
      for (std::size_t i = 0; i < slow.size(); ++i)
        (void)slow[i]->Send(i < 2 ? std::string_view("1\r\nx\r\n") : std::string_view("x"));
      std::this_thread::sleep_for(100ms);
    }
  });
  int asked = 0, created = 0;
  for (int i = 0; i < 30; ++i) {
    TRawConnection writer(Port());
    ++asked;
    TRawAnswer a;
    if (writer.Send("POST /write HTTP/1.1\r\nt: ok\r\nContent-Length: 5\r\n\r\nhello") &&
        writer.ReadAnswer(a, 5s) && a.Status == 201)
      ++created;
    else
      ADD_FAILURE() << "post " << i << " answered " << a.Status;
    std::this_thread::sleep_for(100ms);
  }
  // By now (3 s) the body deadline (1.5 s) has passed for every slow body.
  for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_TRUE(slow[i]->WaitClosed(3s)) << i;
  stop = true;
  trickler.join();
  EXPECT_EQ(created, asked);
  EXPECT_EQ(Handled("/slow"), withToken ? 0 : 4);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutToken, ListenerSlowBodies, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Token" : "NoToken"; });

// The listener's own refusals are told with their status, and with the verb
// and document when the header got that far.
TEST_F(ListenerAdmission, TheListenersOwnRefusalsAreTold) {
  THttpListenerOptions options;
  options.PayloadMaxLength = 100;
  options.BodyBudgetBytes = 50;
  StartWith(options);
  std::string lines;
  for (int i = 0; i < 101; ++i) lines += "X-L" + std::to_string(i) + ": 1\r\n";
  struct TCase {
    std::string Request;
    std::tuple<std::string, std::string, int> Told;
  };
  const std::vector<TCase> cases = {
      {"GET /v1/rest/customer HTTP/1.1\r\n" + lines + "\r\n", {"GET", "/v1/rest/customer", 431}},
      {"POST /big HTTP/1.1\r\nt: ok\r\nContent-Length: 200\r\n\r\n", {"POST", "/big", 413}},
      {"POST /budget HTTP/1.1\r\nt: ok\r\nContent-Length: 80\r\n\r\n", {"POST", "/budget", 503}},
      {"POST /te HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", {"POST", "/te", 400}},
      {"NOT HTTP\r\n\r\n", {"", "", 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Request.substr(0, 30));
    {
      std::lock_guard lock(FLock);
      FRefused.clear();
    }
    TRawConnection conn(Port());
    ASSERT_TRUE(conn.Send(c.Request));
    TRawAnswer a;
    ASSERT_TRUE(conn.ReadAnswer(a));
    EXPECT_EQ(a.Status, std::get<2>(c.Told));
    std::lock_guard lock(FLock);
    ASSERT_EQ(FRefused.size(), 1u);
    EXPECT_EQ(FRefused.front(), c.Told);
  }
}

// ---- Connections per address ---------------------------------------------------------

// Sends a GET on each connection and counts the answers.
int AnsweredOf(std::vector<std::unique_ptr<TRawConnection>>& connections) {
  int answered = 0;
  for (auto& c : connections) {
    TRawAnswer a;
    if (c->Send("GET /held HTTP/1.1\r\n\r\n") && c->ReadAnswer(a, 3s) && a.Status == 200)
      ++answered;
  }
  return answered;
}

std::vector<std::unique_ptr<TRawConnection>> OpenFrom(int port, const std::string& address,
                                                      int count) {
  std::vector<std::unique_ptr<TRawConnection>> connections;
  for (int i = 0; i < count; ++i)
    connections.push_back(std::make_unique<TRawConnection>(port, address));
  return connections;
}

void ExpectAnsweredEveryTime(int port) {
  for (int i = 0; i < 10; ++i) {
    TRawConnection c(port, "127.0.0.1");
    TRawAnswer a;
    ASSERT_TRUE(c.Send("GET /ordinary HTTP/1.1\r\n\r\n") && c.ReadAnswer(a, 5s)) << i;
    EXPECT_EQ(a.Status, 200) << i;
  }
}

TEST_F(ListenerAdmission, OneAddressHoldsNoMoreThanItsLimit) {
  THttpListenerOptions options;
  options.MaxConnectionsPerAddress = 20;
  options.KeepAliveTimeoutSec = 60;
  StartWith(options);
  auto many = OpenFrom(Port(), "127.0.0.2", 60);
  EXPECT_EQ(AnsweredOf(many), 20);
  ExpectAnsweredEveryTime(Port());
  EXPECT_EQ(NoticesNaming("127.0.0.2"), 1);  // at most a line a minute per address
  // A connection given back makes room for one more.
  many.front()->Close();
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    TRawConnection again(Port(), "127.0.0.2");
    TRawAnswer a;
    served = again.Send("GET /again HTTP/1.1\r\n\r\n") && again.ReadAnswer(a, 2s);
    if (!served) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(served);
}

TEST_F(ListenerAdmission, AListedAddressIsNotLimited) {
  THttpListenerOptions options;
  options.MaxConnectionsPerAddress = 20;
  options.KeepAliveTimeoutSec = 60;
  options.UnlimitedAddresses = {"127.0.0.2"};
  StartWith(options);
  auto many = OpenFrom(Port(), "127.0.0.2", 60);
  EXPECT_EQ(AnsweredOf(many), 60);
}

// The last connections are kept for addresses that hold few: once the rest
// are taken, a busy address gets no more, another one still does.
TEST_F(ListenerAdmission, TheReserveIsForAddressesHoldingFew) {
  THttpListenerOptions options;
  options.MaxConnections = 100;
  options.MaxConnectionsPerAddress = 0;
  options.ReservedConnections = 10;
  options.FewConnectionsPerAddress = 4;
  options.KeepAliveTimeoutSec = 60;
  StartWith(options);
  auto busy = OpenFrom(Port(), "127.0.0.2", 100);
  EXPECT_EQ(AnsweredOf(busy), 90);
  auto few = OpenFrom(Port(), "127.0.0.3", 5);
  EXPECT_EQ(AnsweredOf(few), 4);
  ExpectAnsweredEveryTime(Port());
}

// ---- TLS --------------------------------------------------------------------------------

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  return fd;
}

// Whether a TLS 1.2 handshake offering only the given suites succeeds.
bool Tls12HandshakeWith(int port, const char* ciphers) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
  bool done = false;
  if (SSL_CTX_set_cipher_list(ctx, ciphers) == 1) {
    const int fd = ConnectTo(port);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    done = fd >= 0 && SSL_connect(ssl) == 1;
    SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
  SSL_CTX_free(ctx);
  return done;
}

TEST_F(ListenerAdmission, Tls12OffersOnlyForwardSecretAeadSuites) {
  THttpListenerOptions options;
  UseTls(options);
  StartWith(options);
  struct TCase {
    const char* Ciphers;
    bool Accepted;
  };
  const std::vector<TCase> cases = {
      {"ECDHE-RSA-AES128-GCM-SHA256", true},
      {"ECDHE-RSA-AES256-GCM-SHA384", true},
      {"ECDHE-RSA-CHACHA20-POLY1305", true},
      {"AES128-GCM-SHA256", false},
      {"AES256-SHA", false},
      {"ECDHE-RSA-AES128-SHA", false},
      {"ECDHE-RSA-AES256-SHA384", false},
      {"DHE-RSA-AES128-GCM-SHA256", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ciphers);
    EXPECT_EQ(Tls12HandshakeWith(Port(), c.Ciphers), c.Accepted);
  }
}

// A handshake that stalls is cut at its own deadline, well before the
// header's.
TEST_F(ListenerAdmission, AStalledHandshakeIsCutAtItsOwnDeadline) {
  THttpListenerOptions options;
  UseTls(options);
  options.HandshakeTimeout = 500ms;
  options.HeaderTimeout = 20s;
  StartWith(options);
  TRawConnection silent(Port());
  ASSERT_TRUE(silent.Connected());
  TRawConnection halfHello(Port());
  // The first bytes of a TLS record carrying a ClientHello, then nothing.
  ASSERT_TRUE(halfHello.Send(std::string("\x16\x03\x01\x02\x00\x01", 6)));
  EXPECT_TRUE(silent.WaitClosed(5s));
  EXPECT_TRUE(halfHello.WaitClosed(5s));
}

}  // namespace
