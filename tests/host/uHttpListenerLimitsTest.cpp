// The listener under the loads and malformed requests it must survive: idle
// and slow connections, oversized headers and bodies, framing conflicts,
// pipelining, its connection limit, a full worker queue, the body budget,
// streamed and compressed answers. Real listener on a loopback port; the
// clients speak raw HTTP (support/uRawHttp.h).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

// Built with AddressSanitizer (GCC says so with a macro, clang 14 only
// through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define VORAND_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORAND_TEST_ASAN 1
#endif
#endif
#if defined(VORAND_TEST_ASAN)
// The sanitizer runtime's count (sanitizer/allocator_interface.h, which GCC
// does not install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "http/uHttpListener.h"
#include "support/uRawHttp.h"

namespace {

using namespace std::chrono_literals;

// Sends raw requests to a real THttpListener and checks the status, the framing and whether the
// connection stays open. StartWith takes a test's options, puts the listener on a free loopback
// port and routes requests to Handle, which picks the answer by path. FGate lets a test keep a
// worker busy for as long as it needs, and TearDown opens it before stopping the listener so that
// no handler is left waiting. Client and server share one process, hence the raised descriptor
// limit and the memory measured from within. The last suite reuses the fixture with hundreds of
// slow clients, plain and over TLS.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    // A process may raise its soft limit up to the hard one without privileges. The test with 1000
    // idle connections needs over 2000 descriptors, since both ends of each connection are in this
    // process.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The memory the process holds, in KiB: its resident size; under
// AddressSanitizer, whose quarantine keeps freed blocks resident for a while,
// the bytes allocated and not freed.
std::size_t ResidentKiB() {
#if defined(VORAND_TEST_ASAN)
  return __sanitizer_get_current_allocated_bytes() / 1024;
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
#endif
}

std::string Gunzip(const std::string& data) {
  z_stream z{};
  // 15 is the largest window and the added 16 tells zlib to accept gzip framing only, so a zlib or
  // raw deflate body counts as corrupt.
  inflateInit2(&z, 15 + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[65536];
  int rc;
  // Each pass offers the full buffer again and appends what was filled, 65536 minus avail_out.
  // Data that stops too early makes inflate report an error instead of Z_OK, so the loop ends for
  // truncated input too.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof(buf);
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof(buf) - z.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  // The marker is 14 characters long, so corrupt data fails the callers' length check and no
  // exception is needed.
  return rc == Z_STREAM_END ? out : std::string("<corrupt gzip>");
}

// A gate the handler of "/block" waits at until the test opens it.
class TGate {
 public:
  void Wait() {
    std::unique_lock lock(FLock);
    // Counts arrivals and is not lowered again, so WaitForWaiting(1) holds even if the handler has
    // already gone on.
    ++FWaiting;
    FChanged.notify_all();
    // The predicate covers a gate opened before the handler came. The 30 s cap lets the handler go
    // on even if the gate stays shut.
    FChanged.wait_for(lock, 30s, [this] { return FOpen; });
  }
  bool WaitForWaiting(int count) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, 10s, [&] { return FWaiting >= count; });
  }
  void Open() {
    std::lock_guard lock(FLock);
    // The gate stays open from here on, so later visitors pass at once.
    FOpen = true;
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FWaiting = 0;
  bool FOpen = false;
};

// "/text?n=N": N bytes of text. "/stream?pieces=P": P pieces of 1 MiB,
// streamed. "/broken": one streamed piece, then the answer breaks. "/block":
// waits at the gate.
class ListenerLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    RaiseOpenFileLimit();
    // A client writing on a connection the listener has just closed (a
    // keep-alive connection past its idle time) gets an error, as the server
    // does: the TLS client's writes go through OpenSSL's socket writes,
    // which raise SIGPIPE and would end the test program.
    std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    FGate.Open();
    if (FListener) FListener->Stop();
  }

  void StartWith(THttpListenerOptions options) {
    options.BindAddress = "127.0.0.1";
    // Port 0 makes the system choose a free port, which Port() reads back, so parallel runs do not
    // collide. Address, port and grace time override whatever the test passed in.
    options.Port = 0;
    options.StopGrace = 5s;
    FListener = std::make_unique<THttpListener>(
        options, [this](const THttpRequestFacts& r, THttpAnswer& a) { Handle(r, a); });
    FListener->Start();
    ASSERT_GT(FListener->BoundPort(), 0);
  }

  void Handle(const THttpRequestFacts& r, THttpAnswer& a) {
    ++FHandled;
    if (r.Document == "/block") FGate.Wait();
    a.SetResponseNo(200);
    if (r.Document == "/text") {
      const std::size_t n = std::stoul(std::string(r.Param("n")));
      // Appends numbers until the text is long enough and then cuts it: for n=5 the text grows to
      // "0,1,2," and is cut to "0,1,2".
      for (std::size_t i = 0; a.ContentText.size() < n; ++i)
        a.ContentText += std::to_string(i) + ",";
      a.ContentText.resize(n);
    } else if (r.Document == "/stream" || r.Document == "/broken") {
      const int pieces = r.Document == "/broken" ? 1 : std::stoi(std::string(r.Param("pieces")));
      for (int p = 0; p < pieces; ++p) {
        // Each piece is filled with its own letter, 'a' for the first and 'd' for the fourth, so a
        // test can tell the order of the pieces from the body.
        a.ContentText.append(THttpAnswer::kStreamPieceBytes, static_cast<char>('a' + p % 26));
        // One full piece has to be enough to make streaming due. The lengths the tests expect hold
        // only if StreamBody also empties ContentText before the next round.
        ASSERT_TRUE(a.StreamDue());
        a.StreamBody();
      }
      if (r.Document == "/broken") {
        a.BreakStream();
        // Comes after the first piece was streamed, so the client still sees the 200 of the status
        // line.
        a.SetResponseNo(500);
      } else {
        // Left in ContentText for the listener to send after the handler returns; these are the 3
        // extra bytes in the expected lengths.
        a.ContentText += "end";
      }
    } else {
      a.ContentText = r.Command + " " + r.Document;
    }
  }

  int Port() const { return FListener->BoundPort(); }

  std::unique_ptr<THttpListener> FListener;
  std::atomic<int> FHandled{0};
  TGate FGate;
};

TEST_F(ListenerLimits, PipelinedRequestsAreAnsweredInOrder) {
  StartWith({});
  TRawConnection c(Port());
  std::string requests;
  for (int i = 0; i < 5; ++i)
    requests += "GET /r" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  // All five requests go out in one send, so the listener has to keep the bytes that follow the
  // end of one request and use them for the next.
  ASSERT_TRUE(c.Send(requests));
  for (int i = 0; i < 5; ++i) {
    TRawAnswer a;
    ASSERT_TRUE(c.ReadAnswer(a)) << i;
    EXPECT_EQ(a.Body, "GET /r" + std::to_string(i));
  }
}

struct TFramingCase {
  const char* Title;
  std::string Request;
  int Status;
};

TEST_F(ListenerLimits, FramingConflictsAndOversizedBodies) {
  THttpListenerOptions options;
  options.PayloadMaxLength = 1024;
  StartWith(options);
  const std::string big(2000, 'x');
  // 2000 bytes against a limit of 1024. In the chunked case the size is given as 7d0, which is
  // 2000 in hexadecimal, and no total is announced, so the limit has to be applied to the chunks
  // themselves.
  const std::vector<TFramingCase> cases = {
      {"two different Content-Length",
       "POST /p HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
      {"Content-Length with chunked",
       "POST /p HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: "
       "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       400},
      {"chunked body over the limit",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + big + "\r\n0\r\n\r\n",
       413},
      {"Content-Length over the limit", "POST /p HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + big,
       413},
      {"chunked body within the limit",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200},
      {"101 header lines",
       "GET /h HTTP/1.1\r\n" +
           [] {
             std::string lines;
             // Counts from 0 to 100, which gives 101 lines.
             for (int i = 0; i < 101; ++i) lines += "X-L" + std::to_string(i) + ": 1\r\n";
             return lines;
           }() +
           "\r\n",
       431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    // A new connection for each case, so that unread bytes of a refused request cannot be taken
    // for the next one.
    TRawConnection conn(Port());
    ASSERT_TRUE(conn.Send(c.Request));
    TRawAnswer a;
    ASSERT_TRUE(conn.ReadAnswer(a));
    EXPECT_EQ(a.Status, c.Status);
  }
}

TEST_F(ListenerLimits, TwoMillionHeaderLinesAre431WithoutGrowingTheServer) {
  StartWith({});
  const std::size_t before = ResidentKiB();
  TRawConnection c(Port());
  std::atomic<bool> sendFailed{false};
  // Sending needs its own thread: once the socket buffers are full Send blocks, and the answer has
  // to be read while the header is still being sent.
  std::thread sender([&] {
    std::string block = "GET / HTTP/1.1\r\n";
    std::string lines;
    // One line is 19 bytes, so a block is about 76 KiB. The loop below sends it up to 489 times,
    // some 36 MiB in all, while the client holds just this one block.
    for (int i = 0; i < 4096; ++i) lines += "X-Filler: 0123456\r\n";
    if (!c.Send(block)) return;
    for (int sent = 0; sent < 2000000; sent += 4096)
      if (!c.Send(lines)) {
        sendFailed = true;
        return;
      }
  });
  TRawAnswer a;
  // The result is kept and asserted after the join, because leaving the test with the thread still
  // joinable would end the whole program.
  const bool answered = c.ReadAnswer(a, 30s);
  sender.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(a.Status, 431);
  const std::size_t after = ResidentKiB();
  // The bound is 8 MiB of growth, far less than the 36 MiB that keeping the lines would take.
  EXPECT_LT(after, before + 8 * 1024) << "resident KiB before " << before << ", after " << after;
}

TEST_F(ListenerLimits, AHeaderTrickledInIsCutAtTheDeadlineAndHoldsNoWorker) {
  THttpListenerOptions options;
  // The header has 50 bytes, so at one byte per 250 ms it would take over 12 s. The gaps are
  // short, so a timeout restarted by every byte would not fire; the deadline has to cover the
  // header as a whole.
  options.HeaderTimeout = 1500ms;
  options.WorkerCount = 1;
  StartWith(options);
  TRawConnection slow(Port());
  const std::string header = "GET /slow HTTP/1.1\r\nHost: x\r\nX-Pad: 0123456789\r\n\r\n";
  bool cut = false;
  for (std::size_t i = 0; i < header.size() && !cut; ++i) {
    // WaitClosed is also the pause between two bytes. A failed send counts as cut too, since the
    // close may show there first.
    cut = !slow.Send(header.substr(i, 1)) || slow.WaitClosed(250ms);
    // Meanwhile an ordinary request gets its answer from the one worker.
    if (i % 4 == 0) {
      TRawConnection other(Port());
      ASSERT_TRUE(other.Send("GET /ok HTTP/1.1\r\n\r\n"));
      TRawAnswer a;
      ASSERT_TRUE(other.ReadAnswer(a));
      EXPECT_EQ(a.Body, "GET /ok");
    }
  }
  EXPECT_TRUE(cut) << "the trickled header was read to its end";
  EXPECT_TRUE(slow.WaitClosed(5s));
}

TEST_F(ListenerLimits, AThousandIdleConnectionsLeaveRoomForAnOrdinaryClient) {
  StartWith({});
  std::vector<std::unique_ptr<TRawConnection>> idle;
  // From an address of their own: one address holds at most 1,000.
  for (int i = 0; i < 1000; ++i) {
    idle.push_back(std::make_unique<TRawConnection>(Port(), "127.0.0.2"));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }
  // Half of them are half-way through a request header.
  for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(idle[i]->Send("GET /idle HTTP/1.1\r\n"));
  for (int i = 0; i < 10; ++i) {
    TRawConnection c(Port());
    ASSERT_TRUE(c.Send("GET /ok HTTP/1.1\r\n\r\n"));
    TRawAnswer a;
    ASSERT_TRUE(c.ReadAnswer(a, 5s)) << i;
    EXPECT_EQ(a.Status, 200);
  }
}

TEST_F(ListenerLimits, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  THttpListenerOptions options;
  options.MaxConnections = 4;
  std::atomic<int> notices{0};
  options.Notice = [&](std::string_view) { ++notices; };
  StartWith(options);
  std::vector<std::unique_ptr<TRawConnection>> open;
  for (int i = 0; i < 4; ++i) {
    open.push_back(std::make_unique<TRawConnection>(Port()));
    ASSERT_TRUE(open.back()->Send("GET /ok HTTP/1.1\r\n\r\n"));
    // Reading the answer proves that the listener has taken this connection, so all four places
    // are filled before the extra ones arrive.
    TRawAnswer a;
    ASSERT_TRUE(open.back()->ReadAnswer(a));
  }
  for (int i = 0; i < 3; ++i) {
    TRawConnection extra(Port());
    EXPECT_TRUE(extra.WaitClosed(5s)) << i;
  }
  EXPECT_EQ(notices.load(), 1);  // at most one line a minute
  // Once one closes, a new connection is served again.
  open.front()->Close();
  bool served = false;
  // The listener needs a moment to notice the close, so the attempt is repeated, up to 50 times
  // with 50 ms between them.
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    TRawConnection again(Port());
    TRawAnswer a;
    served = again.Send("GET /ok HTTP/1.1\r\n\r\n") && again.ReadAnswer(a, 2s) && a.Status == 200;
    if (!served) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(served);
}

TEST_F(ListenerLimits, AFullWorkerQueueAnswers503WithRetryAfter) {
  THttpListenerOptions options;
  options.WorkerCount = 1;
  // One worker and one place in the queue: the first request holds the worker, the second takes
  // the place and the third has to be refused.
  options.WorkerQueueMax = 1;
  StartWith(options);
  TRawConnection running(Port()), queued(Port()), refused(Port());
  ASSERT_TRUE(running.Send("GET /block HTTP/1.1\r\n\r\n"));
  // Makes sure the worker is at the gate; otherwise the next request might be taken by the worker
  // and leave the queue empty.
  ASSERT_TRUE(FGate.WaitForWaiting(1));
  ASSERT_TRUE(queued.Send("GET /queued HTTP/1.1\r\n\r\n"));
  // Give the second request time to reach the queue (the one place).
  std::this_thread::sleep_for(300ms);
  TRawAnswer a;
  ASSERT_TRUE(refused.Send("GET /refused HTTP/1.1\r\n\r\n"));
  // The gate is still shut, so this answer has to come without the help of the one worker.
  ASSERT_TRUE(refused.ReadAnswer(a, 5s));
  EXPECT_EQ(a.Status, 503);
  EXPECT_EQ(a.Header("Retry-After"), "1");
  // The two accepted requests must still be answered in full after the refusal.
  FGate.Open();
  ASSERT_TRUE(running.ReadAnswer(a));
  EXPECT_EQ(a.Body, "GET /block");
  ASSERT_TRUE(queued.ReadAnswer(a));
  EXPECT_EQ(a.Body, "GET /queued");
}

// A stop closes the port at once and lets the request in flight finish:
// its answer is still written. Before, the listener's I/O threads ended as
// soon as the port had closed and no connection waited for I/O, so the
// answer was never sent and the stop waited out its whole grace time.
TEST_F(ListenerLimits, ARequestInFlightDuringAStopIsStillAnswered) {
  StartWith({});
  const int port = Port();
  TRawConnection running(port);
  ASSERT_TRUE(running.Send("GET /block HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(FGate.WaitForWaiting(1));
  std::thread stopper([this] { FListener->Stop(); });
  bool portClosed = false;
  for (int attempt = 0; attempt < 500 && !portClosed; ++attempt) {
    TRawConnection probe(port);
    portClosed = !probe.Connected();
    if (!portClosed) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(portClosed);
  // Time for the listener's threads to finish what the closed port left.
  std::this_thread::sleep_for(200ms);
  FGate.Open();
  TRawAnswer a;
  const bool answered = running.ReadAnswer(a);
  stopper.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, "GET /block");
}

TEST_F(ListenerLimits, BodiesInFlightShareOneBudget) {
  THttpListenerOptions options;
  // Each body of 800 bytes fits alone, but together they need 1600 of the 1000 allowed.
  options.BodyBudgetBytes = 1000;
  StartWith(options);
  TRawConnection first(Port()), second(Port());
  // The first body is announced and not sent: its 800 bytes stay reserved.
  ASSERT_TRUE(first.Send("POST /p HTTP/1.1\r\nContent-Length: 800\r\n\r\nabc"));
  // Gives the listener time to read the first header and reserve its bytes before the second
  // request comes.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(second.Send("POST /p HTTP/1.1\r\nContent-Length: 800\r\n\r\n"));
  TRawAnswer a;
  // The second client has sent no body at all, so the refusal rests on the announced length.
  ASSERT_TRUE(second.ReadAnswer(a));
  EXPECT_EQ(a.Status, 503);
  EXPECT_EQ(a.Header("Retry-After"), "1");
  // The 3 bytes sent earlier and these 797 make up the announced 800; the first request kept its
  // reservation through the refusal.
  ASSERT_TRUE(first.Send(std::string(797, 'x')));
  ASSERT_TRUE(first.ReadAnswer(a));
  EXPECT_EQ(a.Status, 200);
}

TEST_F(ListenerLimits, GzipOnRequest) {
  StartWith({});
  struct TCase {
    const char* Title;
    std::string Request;
    bool Gzip;
    std::size_t Length;
  };
  // Gzip is expected when the client accepts it and the answer is large enough or streamed; a
  // quality of 0 is a refusal. The streamed length is three pieces of 1 MiB and "end", 3145731
  // bytes.
  const std::vector<TCase> cases = {
      {"accepted", "GET /text?n=20000 HTTP/1.1\r\nAccept-Encoding: deflate, gzip\r\n\r\n", true,
       20000},
      {"not asked", "GET /text?n=20000 HTTP/1.1\r\n\r\n", false, 20000},
      {"refused with q=0", "GET /text?n=20000 HTTP/1.1\r\nAccept-Encoding: gzip;q=0\r\n\r\n", false,
       20000},
      {"too small to pay", "GET /text?n=100 HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n", false, 100},
      {"streamed", "GET /stream?pieces=3 HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n", true,
       3 * THttpAnswer::kStreamPieceBytes + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    TRawConnection conn(Port());
    ASSERT_TRUE(conn.Send(c.Request));
    TRawAnswer a;
    ASSERT_TRUE(conn.ReadAnswer(a));
    EXPECT_TRUE(a.Complete);
    EXPECT_EQ(a.Header("Content-Encoding"), c.Gzip ? "gzip" : "");
    const std::string body = c.Gzip ? Gunzip(a.Body) : a.Body;
    EXPECT_EQ(body.size(), c.Length);
    if (c.Gzip) {
      // Caches need Vary to keep the compressed and the plain form of one address apart.
      EXPECT_EQ(a.Header("Vary"), "Accept-Encoding");
      EXPECT_LT(a.Body.size(), body.size());
    }
  }
}

TEST_F(ListenerLimits, LargeAnswersGoOutChunkedAndABrokenOneEndsTheConnection) {
  StartWith({});
  TRawConnection c(Port());
  // The second request is already waiting behind the streamed one, so it is answered correctly
  // only if the stream ends with a proper closing chunk.
  ASSERT_TRUE(c.Send("GET /stream?pieces=4 HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n"));
  TRawAnswer a;
  ASSERT_TRUE(c.ReadAnswer(a));
  EXPECT_TRUE(a.Chunked);
  EXPECT_TRUE(a.Complete);
  EXPECT_EQ(a.Body.size(), 4 * THttpAnswer::kStreamPieceBytes + 3);
  // The fourth piece consists of 'd' and is followed by the handler's "end", so these four
  // characters show both the order and the join.
  EXPECT_EQ(a.Body.substr(a.Body.size() - 4), "dend");
  ASSERT_TRUE(c.ReadAnswer(a));  // the connection goes on
  EXPECT_EQ(a.Body, "GET /after");

  TRawConnection broken(Port());
  ASSERT_TRUE(broken.Send("GET /broken HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(broken.ReadAnswer(a));
  EXPECT_EQ(a.Status, 200);
  EXPECT_TRUE(a.Chunked);
  EXPECT_FALSE(a.Complete);  // no closing chunk
  // The piece streamed before the break still arrives whole; the missing closing chunk is what
  // tells the client that the answer is not complete.
  EXPECT_EQ(a.Body.size(), THttpAnswer::kStreamPieceBytes);
  EXPECT_TRUE(broken.WaitClosed(5s));
}

}  // namespace

namespace {

// 300 clients trickle a header byte every 2 s and 250 keep-alive clients
// poll every 3 s, while an ordinary client reads every 250 ms: the ordinary
// client is answered every time. On the plain and on the TLS port.
class ListenerUnderSlowClients : public ListenerLimits,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(ListenerUnderSlowClients, AnOrdinaryClientIsAnsweredEveryTime) {
  const bool tls = GetParam();
  THttpListenerOptions options;
  std::string dir;
  if (tls) {
    // The process id in the name keeps test runs that go on side by side from sharing the folder.
    dir = ::testing::TempDir() + "listener-tls-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // Makes a self-signed certificate with the openssl command, which has to be installed. With
    // -nodes the key is written without a passphrase, so it can be loaded unattended.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + dir +
        "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    options.UseTls = true;
    options.CertFile = dir + "/cert.pem";
    options.KeyFile = dir + "/key.pem";
  }
  StartWith(options);
  const int port = Port();
  auto newClient = [&]() -> std::unique_ptr<httplib::Client> {
    auto client = std::make_unique<httplib::Client>(
        (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port));
    // No authority vouches for the self-signed certificate, so checking it would fail every TLS
    // request.
    client->enable_server_certificate_verification(false);
    client->set_keep_alive(true);
    client->set_read_timeout(5, 0);
    client->set_connection_timeout(5, 0);
    return client;
  };
  constexpr auto kDuration = 12s;
  const auto end = std::chrono::steady_clock::now() + kDuration;
  std::atomic<bool> stop{false};

  std::thread tricklers([&] {
    // The pointers start empty, so the first round opens all 300 connections. Later a connection
    // whose send fails is replaced, which keeps the load up after the listener cuts one.
    std::vector<std::unique_ptr<TRawConnection>> slow(300);
    const std::string header = "GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: 0123456789\r\n\r\n";
    std::size_t at = 0;
    while (!stop) {
      for (auto& c : slow) {
        if (!c || !c->Send(header.substr(at % header.size(), 1)))
          c = std::make_unique<TRawConnection>(port);
      }
      ++at;
      // The 2 s pause is split into 100 ms steps so that the thread notices stop soon.
      for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  std::vector<std::thread> pollers;
  std::atomic<int> pollAnswers{0};
  for (int t = 0; t < 5; ++t) {
    pollers.emplace_back([&] {
      std::vector<std::unique_ptr<httplib::Client>> clients;
      // Five threads with 50 clients each make the 250 polling clients.
      for (int i = 0; i < 50; ++i) clients.push_back(newClient());
      while (!stop) {
        for (auto& client : clients)
          if (!stop && client->Get("/poll")) ++pollAnswers;
        for (int i = 0; i < 30 && !stop; ++i) std::this_thread::sleep_for(100ms);
      }
    });
  }
  auto client = newClient();
  int asked = 0, answered = 0;
  while (std::chrono::steady_clock::now() < end) {
    ++asked;
    const auto res = client->Get("/ordinary");
    if (res && res->status == 200 && res->body == "GET /ordinary") ++answered;
    std::this_thread::sleep_for(250ms);
  }
  // The threads use local variables by reference, so they have to be stopped and joined before the
  // test leaves.
  stop = true;
  tricklers.join();
  for (auto& t : pollers) t.join();
  EXPECT_EQ(answered, asked);
  // More than 250 answers means that at least one client was answered more than once, so the
  // polling went on past its first round.
  EXPECT_GT(pollAnswers.load(), 250);
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

// Bool() runs the test once with false and once with true; the lambda turns that into the name
// suffixes "Plain" and "Tls".
INSTANTIATE_TEST_SUITE_P(PlainAndTls, ListenerUnderSlowClients, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

}  // namespace
