// Session store figures: what a token check (TVorandSessions::
// CheckAuthentication, done by every request) costs with the sessions in
// memory and in Redis, one thread, on loopback.
//
//   session_store_bench [checks per round] [redis://address]
//
// Without an address it starts a redis-server of its own (no persistence) on
// a free loopback port in a temporary folder and stops it at the end. Five
// rounds per store; prints the median over all checks of the latency, and the
// median over the rounds of the server-side CPU per check (this thread) and
// of redis-server's CPU per check (from /proc, only for its own Redis).
// Stores: memory; Redis without idle time (GET); Redis with an idle time
// (GETEX, renewing the key's TTL in the same round trip).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/sessions/uMemorySessionStore.h"
#include "server/sessions/uRedisSessionStore.h"
#include "server/sessions/uVorandSessions.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// utime + stime of a process, in seconds; negative when unknown.
double ProcessCpuSeconds(pid_t pid) {
  if (pid <= 0) return -1;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int FreePort() {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = 0;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(sock);
  return port;
}

// A redis-server of the bench's own.
struct TOwnRedis {
  pid_t Pid = -1;
  std::string Folder;
  std::string Url;

  bool Start() {
    std::string pattern = (fs::temp_directory_path() / "vorand-bench-redis-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    Folder = pattern;
    const int port = FreePort();
    Url = "redis://127.0.0.1:" + std::to_string(port);
    Pid = ::fork();
    if (Pid == 0) {
      std::freopen((Folder + "/redis.log").c_str(), "w", stdout);
      ::execlp("redis-server", "redis-server", "--port", std::to_string(port).c_str(), "--bind",
               "127.0.0.1", "--save", "", "--appendonly", "no", "--dir", Folder.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    TKwLogger quiet{"BenchProbe", false};
    quiet.SetLogLevel(-1);
    for (int i = 0; i < 200; ++i) {
      try {
        TRedisClient probe(*ParseRedisAddress(Url), quiet);
        probe.Run({"PING"});
        return true;
      } catch (const ESessionStoreUnavailable&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
    return false;
  }
  ~TOwnRedis() {
    if (Pid > 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
    std::error_code ec;
    if (!Folder.empty()) fs::remove_all(Folder, ec);
  }
};

class TAcceptAll : public TVorandAccountChecks {
 public:
  bool Logon(const std::string&, const std::string&) override { return true; }
  std::optional<TVorandEmployeeRecord> FindEmployee(const std::string&) override {
    return TVorandEmployeeRecord{"Bench Employee", 1, true};
  }
};

struct TFigures {
  double MedianLatencyUs = 0;
  double P99LatencyUs = 0;
  double CpuUs = 0;    // this thread, per check
  double RedisUs = 0;  // redis-server, per check; negative when unknown
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TFigures Measure(TSessionStore& store, int checks, pid_t redisPid) {
  TAcceptAll accounts;
  TKwLogger logger{"Bench", false};
  logger.SetLogLevel(-1);
  TVorandSessions sessions(std::make_shared<TCrypt>("0123456789abcdef", "0011223344556677"),
                           accounts, store, logger);
  const TTokenKey key{"fedcba9876543210", "0011223344556677"};
  const std::string token = sessions.Authenticate(key, "bench", "pw", "").TokenOrMessage;
  for (int i = 0; i < 1000; ++i) sessions.CheckAuthentication(token);  // warm up

  std::vector<double> latencies;
  std::vector<double> cpu;
  std::vector<double> redis;
  latencies.reserve(static_cast<std::size_t>(checks) * kRounds);
  for (int round = 0; round < kRounds; ++round) {
    const double cpu0 = ThreadCpuSeconds();
    const double redis0 = ProcessCpuSeconds(redisPid);
    for (int i = 0; i < checks; ++i) {
      const auto t0 = Clock::now();
      const auto session = sessions.CheckAuthentication(token);
      const auto t1 = Clock::now();
      if (!session) {
        std::fprintf(stderr, "session_store_bench: the session was lost\n");
        std::exit(1);
      }
      latencies.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    cpu.push_back((ThreadCpuSeconds() - cpu0) * 1e6 / checks);
    const double redis1 = ProcessCpuSeconds(redisPid);
    redis.push_back(redis0 < 0 ? -1 : (redis1 - redis0) * 1e6 / checks);
  }
  sessions.RemoveAuthentication(token);
  TFigures f;
  std::sort(latencies.begin(), latencies.end());
  f.MedianLatencyUs = latencies[latencies.size() / 2];
  f.P99LatencyUs = latencies[latencies.size() * 99 / 100];
  f.CpuUs = Median(cpu);
  f.RedisUs = Median(redis);
  return f;
}

void Print(const char* name, const TFigures& f) {
  std::printf("%-28s %12.2f %12.2f %14.2f", name, f.MedianLatencyUs, f.P99LatencyUs, f.CpuUs);
  if (f.RedisUs >= 0)
    std::printf(" %16.2f\n", f.RedisUs);
  else
    std::printf(" %16s\n", "-");
}

}  // namespace

int main(int argc, char** argv) {
  const int checks = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
  std::signal(SIGPIPE, SIG_IGN);
  TOwnRedis own;
  std::string url;
  pid_t redisPid = -1;
  if (argc > 2) {
    url = argv[2];
  } else {
    if (!own.Start()) {
      std::fprintf(stderr,
                   "session_store_bench: cannot start redis-server (setup.sh installs it)\n");
      return 1;
    }
    url = own.Url;
    redisPid = own.Pid;
  }
  const std::optional<TRedisAddress> address = ParseRedisAddress(url);
  if (!address) {
    std::fprintf(stderr, "session_store_bench: not a redis:// address\n");
    return 2;
  }
  TKwLogger logger{"Bench", false};
  logger.SetLogLevel(-1);
  const TSessionSeal seal("bench key material");

  std::printf("token check, %d checks x %d rounds, one thread (microseconds per check)\n", checks,
              kRounds);
  std::printf("%-28s %12s %12s %14s %16s\n", "store", "median", "p99", "server CPU",
              "redis-server CPU");
  TMemorySessionStore memory;
  const TFigures m = Measure(memory, checks, -1);
  Print("memory", m);
  try {
    TRedisSessionStore plain(*address, seal, std::chrono::seconds(0), logger);
    const TFigures r = Measure(plain, checks, redisPid);
    Print("Redis GET", r);
    TRedisSessionStore idle(*address, seal, std::chrono::minutes(30), logger);
    const TFigures i = Measure(idle, checks, redisPid);
    Print("Redis GETEX (IdleMinutes)", i);
    std::printf("added latency of Redis over memory (medians): GET %.1f us, GETEX %.1f us\n",
                r.MedianLatencyUs - m.MedianLatencyUs, i.MedianLatencyUs - m.MedianLatencyUs);
  } catch (const ESessionStoreUnavailable&) {
    std::fprintf(stderr,
                 "session_store_bench: Redis is unreachable or refuses (address, password, "
                 "version 6.2 or later)\n");
    return 1;
  }
  return 0;
}
