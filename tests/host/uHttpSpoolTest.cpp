// Streamed answers go through a spool: a client that reads slowly (or not at
// all) holds no request worker, a spool that cannot take more ends its
// answer broken, and a client that takes nothing for the idle cut-off loses
// the connection and its spool. Requests the handler answers at once need
// no worker at all. Real listener on a loopback port; the
// clients speak raw HTTP (support/uRawHttp.h).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/uHttpListener.h"
#include "support/uRawHttp.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Descriptors of this process open on files under dir (a spool file shows
// as "dir/#inode (deleted)").
int OpenFilesUnder(const std::string& dir) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(entry.path(), linkError).string();
    if (!linkError && target.rfind(dir + "/", 0) == 0) ++count;
  }
  return count;
}

// "/stream?pieces=P": P pieces of 1 MiB (piece p made of the letter
// 'a' + p % 26), then "end". "/ok": a short answer.
class SpooledAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    FDir = ::testing::TempDir() + "spool-test-" + std::to_string(::getpid());
    fs::create_directories(FDir);
  }
  void TearDown() override {
    if (FBlocked.load() > 0 && !FReleased.exchange(true)) {
      try {
        FReleaser.set_value();
      } catch (const std::future_error&) {
      }
    }
    if (FListener) FListener->Stop();
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }

  void StartWith(THttpListenerOptions options) {
    options.BindAddress = "127.0.0.1";
    options.Port = 0;
    options.StopGrace = 5s;
    if (options.SpoolDir.empty()) options.SpoolDir = FDir;
    FListener = std::make_unique<THttpListener>(
        options, [this](const THttpRequestFacts& r, THttpAnswer& a) { Handle(r, a); });
    FListener->Start();
    ASSERT_GT(FListener->BoundPort(), 0);
  }

  void Handle(const THttpRequestFacts& r, THttpAnswer& a) {
    if (r.Document == "/block") {
      ++FBlocked;
      FRelease.wait_for(30s);
    }
    a.SetResponseNo(200);
    if (r.Document != "/stream") {
      a.ContentText = r.Command + " " + r.Document;
      return;
    }
    const int pieces = std::stoi(std::string(r.Param("pieces")));
    try {
      for (int p = 0; p < pieces; ++p) {
        a.ContentText.append(THttpAnswer::kStreamPieceBytes, static_cast<char>('a' + p % 26));
        a.StreamBody();
      }
      a.ContentText += "end";
    } catch (const EHttpStreamClosed&) {
      ++FRefused;
      a.BreakStream();
    }
    ++FStreamed;
  }

  static std::string Expected(int pieces) {
    std::string body;
    for (int p = 0; p < pieces; ++p)
      body.append(THttpAnswer::kStreamPieceBytes, static_cast<char>('a' + p % 26));
    return body + "end";
  }

  // Waits (bounded) until `count` streamed handlers have returned.
  bool WaitStreamed(int count) {
    for (int i = 0; i < 300 && FStreamed.load() < count; ++i) std::this_thread::sleep_for(50ms);
    return FStreamed.load() >= count;
  }

  int Port() const { return FListener->BoundPort(); }

  std::string FDir;
  std::unique_ptr<THttpListener> FListener;
  std::atomic<int> FStreamed{0};
  std::atomic<int> FRefused{0};
  std::atomic<int> FBlocked{0};
  std::atomic<bool> FReleased{false};
  std::promise<void> FReleaser;
  std::shared_future<void> FRelease = FReleaser.get_future().share();
};

TEST_F(SpooledAnswers, SlowReadersOfAStreamedExportHoldNoWorker) {
  THttpListenerOptions options;
  options.WorkerCount = 2;
  // A write that waited for a client would hold its worker this long.
  options.WriteTimeoutSec = 60;
  StartWith(options);
  constexpr int kPieces = 24;
  std::vector<std::unique_ptr<TRawConnection>> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(std::make_unique<TRawConnection>(Port()));
    ASSERT_TRUE(
        slow.back()->Send("GET /stream?pieces=" + std::to_string(kPieces) + " HTTP/1.1\r\n\r\n"));
  }
  // None of them reads; all three exports are produced, and an ordinary
  // request is answered by one of the two workers.
  ASSERT_TRUE(WaitStreamed(3));
  TRawConnection normal(Port());
  ASSERT_TRUE(normal.Send("GET /ok HTTP/1.1\r\n\r\n"));
  TRawAnswer a;
  ASSERT_TRUE(normal.ReadAnswer(a, 10s));
  EXPECT_EQ(a.Body, "GET /ok");
  // The slow readers then get their whole answers, in order.
  const std::string expected = Expected(kPieces);
  for (std::size_t i = 0; i < slow.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(slow[i]->ReadAnswer(a, 30s));
    EXPECT_TRUE(a.Complete);
    EXPECT_EQ(a.Body.size(), expected.size());
    EXPECT_TRUE(a.Body == expected);
  }
  EXPECT_EQ(FRefused.load(), 0);
  EXPECT_EQ(OpenFilesUnder(FDir), 0);
}

struct TSpoolFailure {
  const char* Title;
  std::size_t AnswerMaxBytes;
  bool UnwritableFolder;
  rlim_t FileSizeLimit;  // 0: none; else writes beyond it fail, as on a full disk
};

class SpoolFailures : public SpooledAnswers, public ::testing::WithParamInterface<TSpoolFailure> {};

TEST_P(SpoolFailures, EndTheAnswerBroken) {
  const TSpoolFailure& c = GetParam();
  THttpListenerOptions options;
  options.SpoolAnswerMemoryBytes = 1024 * 1024;
  if (c.AnswerMaxBytes > 0) options.SpoolAnswerMaxBytes = c.AnswerMaxBytes;
  if (c.UnwritableFolder) options.SpoolDir = FDir + "/missing/folder";
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  if (c.FileSizeLimit > 0) {
    rlimit limit = saved;
    limit.rlim_cur = c.FileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  StartWith(options);
  constexpr int kPieces = 64;
  TRawConnection c1(Port());
  ASSERT_TRUE(c1.Send("GET /stream?pieces=" + std::to_string(kPieces) + " HTTP/1.1\r\n\r\n"));
  // The client reads only once the producer is done: what the socket did
  // not take had to be spooled.
  const bool streamed = WaitStreamed(1);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  ASSERT_TRUE(streamed);
  EXPECT_EQ(FRefused.load(), 1) << "the producer was not stopped";
  TRawAnswer a;
  if (c1.ReadAnswer(a, 10s)) {
    EXPECT_EQ(a.Status, 200);
    EXPECT_FALSE(a.Complete);  // no closing chunk
    EXPECT_LT(a.Body.size(), Expected(kPieces).size());
  }
  EXPECT_TRUE(c1.WaitClosed(10s));
  EXPECT_EQ(OpenFilesUnder(FDir), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpoolFailures,
    ::testing::Values(TSpoolFailure{"over the answer's cap", 4 * 1024 * 1024, false, 0},
                      TSpoolFailure{"a folder that cannot be written", 0, true, 0},
                      TSpoolFailure{"a file write that fails", 0, false, 3 * 1024 * 1024}),
    [](const ::testing::TestParamInfo<TSpoolFailure>& info) {
      std::string name;
      for (const char* p = info.param.Title; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST_F(SpooledAnswers, AClientThatTakesNothingIsCutOffAndItsSpoolDeleted) {
  THttpListenerOptions options;
  options.SpoolAnswerMemoryBytes = 1024 * 1024;
  options.StreamIdleCutoff = 1s;
  options.WriteTimeoutSec = 60;
  StartWith(options);
  TRawConnection silent(Port());
  ASSERT_TRUE(silent.Send("GET /stream?pieces=32 HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(WaitStreamed(1));
  EXPECT_EQ(FRefused.load(), 0);
  EXPECT_EQ(OpenFilesUnder(FDir), 1) << "the answer did not spill to its file";
  // Without reading a byte: the cut-off drops the spool and the connection.
  for (int i = 0; i < 400 && OpenFilesUnder(FDir) > 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(OpenFilesUnder(FDir), 0);
  TRawAnswer cut;
  if (silent.ReadAnswer(cut, 10s)) {
    EXPECT_FALSE(cut.Complete);
  }
  EXPECT_TRUE(silent.WaitClosed(10s));
  // The listener goes on serving.
  TRawConnection normal(Port());
  ASSERT_TRUE(normal.Send("GET /ok HTTP/1.1\r\n\r\n"));
  TRawAnswer a;
  ASSERT_TRUE(normal.ReadAnswer(a, 10s));
  EXPECT_EQ(a.Body, "GET /ok");
}

TEST_F(SpooledAnswers, RequestsAnsweredAtOnceNeedNoWorker) {
  THttpListenerOptions options;
  options.WorkerCount = 1;
  options.WorkerQueueMax = 1;
  options.RunsInline = [](const THttpRequestFacts& r) { return r.Document == "/inline"; };
  StartWith(options);
  // The one worker waits and the queue is full.
  TRawConnection blocked(Port()), queued(Port());
  ASSERT_TRUE(blocked.Send("GET /block HTTP/1.1\r\n\r\n"));
  for (int i = 0; i < 200 && FBlocked.load() == 0; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(FBlocked.load(), 1);
  ASSERT_TRUE(queued.Send("GET /queued HTTP/1.1\r\n\r\n"));
  TRawAnswer a;
  // A request answered at once needs neither the worker nor a place in
  // the queue, however often it comes on its connection.
  TRawConnection inlined(Port());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(inlined.Send("GET /inline HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(inlined.ReadAnswer(a, 10s));
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Body, "GET /inline");
  }
  FReleaser.set_value();
  ASSERT_TRUE(blocked.ReadAnswer(a, 10s));
  EXPECT_EQ(a.Body, "GET /block");
  ASSERT_TRUE(queued.ReadAnswer(a, 10s));
  EXPECT_EQ(a.Body, "GET /queued");
}

TEST_F(SpooledAnswers, AShortRequestIsAnsweredWhileLongOnesAreQueued) {
  // Two workers, of which one may run long requests: three long ones
  // arrive first, the short one after them still finds a worker.
  THttpListenerOptions options;
  options.WorkerCount = 2;
  options.RunsLong = [](const THttpRequestFacts& r) { return r.Document == "/block"; };
  StartWith(options);
  std::vector<std::unique_ptr<TRawConnection>> long_;
  for (int i = 0; i < 3; ++i) {
    long_.push_back(std::make_unique<TRawConnection>(Port()));
    ASSERT_TRUE(long_.back()->Send("GET /block HTTP/1.1\r\n\r\n"));
  }
  for (int i = 0; i < 200 && FBlocked.load() == 0; ++i) std::this_thread::sleep_for(50ms);
  TRawAnswer a;
  TRawConnection shortOne(Port());
  ASSERT_TRUE(shortOne.Send("GET /ok HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(shortOne.ReadAnswer(a, 10s));
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, "GET /ok");
  EXPECT_EQ(FBlocked.load(), 1) << "one long request at a time";
  FReleaser.set_value();
  for (auto& connection : long_) {
    ASSERT_TRUE(connection->ReadAnswer(a, 10s));
    EXPECT_EQ(a.Body, "GET /block");
  }
  EXPECT_EQ(FBlocked.load(), 3);
}

}  // namespace
