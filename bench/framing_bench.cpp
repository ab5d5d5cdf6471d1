// Figures of the read answer's framing: rows/s and bytes/s of a database
// resource's read (ReadRows: SQL, rows from the embedded database, framing
// into the answer) for XML, JSON and CSV on 100,000 rows x 10 columns, the
// share of that time spent reading the rows alone, and the peak memory of
// one read compared with the body's size.
//
// Times are CPU times of the reading thread, best of the repeats.
// Usage: framing_bench [rows] [repeats]
// Each format runs in a child process of its own so that the peak resident
// size (getrusage ru_maxrss) of one read can be told apart.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/uKwLogging.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/uDbEnvironment.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleSession.h"
#include "server/config/uVorandConfig.h"
#include "server/resources/uVorandOracleBO.h"

namespace {

constexpr int kColumns = 10;

// Reads every column of table bench in id order.
class TBenchRESTBO : public TOracleRESTBO {
 public:
  using TOracleRESTBO::TOracleRESTBO;
  std::string KeyAttributeName() const override { return "c0"; }
  std::string ConstructReadSQL(std::vector<std::string>& outputNames) override {
    std::string sql = "select ";
    for (int j = 0; j < kColumns; ++j) {
      if (j > 0) sql += ", ";
      sql.append("c").append(std::to_string(j));
      outputNames.push_back(std::string("Column ").append(std::to_string(j)));
    }
    return sql + " from bench order by id";
  }
};

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void CreateData(const std::string& path, int rows) {
  CreateSqliteDatabase(path);
  TSqliteAccounts(path).CreateAccount("bench", "bench-password", kMinimumPasswordIterations);
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  std::string create = "create table bench ( id integer primary key";
  for (int j = 0; j < kColumns; ++j) create += ", c" + std::to_string(j) + " text";
  Check(sqlite3_exec(db, (create + " )").c_str(), nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "insert into bench values (?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr),
        db);
  // Values like a customer row: numbers, names, an e-mail address, a date,
  // one value in ten with a character that needs escaping.
  const char* names[] = {"Ann",      "Bob",          "Carla", "Dmitri",
                         "Eve & Co", "Fiona \"Fi\"", "Gus",   "Hanna"};
  for (int i = 1; i <= rows; ++i) {
    sqlite3_bind_int(insert, 1, i);
    const std::string v[kColumns] = {std::to_string(100000 + i),
                                     names[i % 8],
                                     "Lastname" + std::to_string(i % 977),
                                     "user" + std::to_string(i) + "@example.com",
                                     "2024-0" + std::to_string(1 + i % 9) + "-15T10:30:00",
                                     std::to_string(i % 50) + "." + std::to_string(i % 100),
                                     std::to_string(i % 7),
                                     "Main Street " + std::to_string(i % 300),
                                     i % 10 == 0 ? "a<b>" : "store 12",
                                     "+1 555 0" + std::to_string(100 + i % 900)};
    for (int j = 0; j < kColumns; ++j) {
      sqlite3_bind_text(insert, j + 2, v[j].c_str(), static_cast<int>(v[j].size()),
                        SQLITE_TRANSIENT);
    }
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// CPU time of this thread: the figures stay meaningful on a machine that
// other work keeps busy (wall-clock time would count their turns too).
struct TCpuClock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
};

double Seconds(double since) { return TCpuClock::now() - since; }

// The bench's settings (written once at the start of main).
TVorandSettings& BenchSettings() {
  static TVorandSettings settings;
  return settings;
}

// The bench's database environment (the server's main builds its own).
TDbEnvironment& BenchDatabase() {
  static TDbEnvironment database;
  return database;
}

// The process's logger, the bench's database environment and the settings.
const TResourceEnvironment& BenchResources() {
  static const TResourceEnvironment resources{ServerLogger(), BenchDatabase(), BenchSettings()};
  return resources;
}

// Reads the rows without framing: the database's share of a read.
double ScanSeconds(const std::string& sql, int columns) {
  const TVorandDatabase account = BenchSettings().Database;
  TOracleSession session(BenchDatabase());
  session.SetLogonDatabase(account.Service);
  session.SetLogonUsername(account.Username);
  session.SetLogonPassword(account.Password);
  session.SetConnected(true);
  const double start = TCpuClock::now();
  TOracleDataSet data(session);
  data.AddSQL(sql);
  data.Open();
  std::size_t bytes = 0;
  while (!data.Eof()) {
    for (int j = 0; j < columns; ++j) bytes += data.FieldAsString(j).size();
    data.Next();
  }
  data.Close();
  const double seconds = Seconds(start);
  if (bytes == 0) std::fprintf(stderr, "no data\n");
  return seconds;
}

// One format, in a child process: peak memory of the first read, then the
// best of `repeats` timed reads.
void RunFormat(TAcceptType format, const char* name, int rows, int repeats) {
  const auto newBO = [&] {
    auto bo = std::make_unique<TBenchRESTBO>(27, BenchResources());
    bo->SetFormat(format);
    std::string cols;
    for (int j = 0; j < kColumns; ++j) cols += (j ? ",Column " : "Column ") + std::to_string(j);
    bo->SetAttributeList(cols);
    return bo;
  };
  {
    // Warm the session pool and the statement cache with a tiny read.
    auto bo = newBO();
    bo->SetLimit("1");
    THttpAnswer answer;
    bo->ReadRows(answer);
  }
  const long rssBefore = MaxRssKb();
  std::size_t bodySize = 0;
  {
    auto bo = newBO();
    THttpAnswer answer;
    bo->ReadRows(answer);
    if (answer.ResponseNo != 200) {
      std::fprintf(stderr, "%s: status %d\n", name, answer.ResponseNo);
      std::exit(1);
    }
    bodySize = answer.ContentText.size();
  }
  const long rssPeakDelta = MaxRssKb() - rssBefore;

  // Reads and scans interleaved, the best of each: other work on the
  // machine disturbs both alike.
  std::vector<std::string> names;
  const std::string sql = TBenchRESTBO(27, BenchResources()).ConstructReadSQL(names);
  double best = 1e9;
  double scan = 1e9;
  for (int r = 0; r < repeats; ++r) {
    auto bo = newBO();
    THttpAnswer answer;
    const double start = TCpuClock::now();
    bo->ReadRows(answer);
    best = std::min(best, Seconds(start));
    scan = std::min(scan, ScanSeconds(sql, kColumns));
  }
  const double framing = best - scan;

  const double mb = static_cast<double>(bodySize) / 1e6;
  std::printf(
      "%-4s rows=%d body=%.1f MB | read+frame %.3f s: %.0f rows/s, %.1f MB/s | "
      "scan only %.3f s | framing %.3f s: %.0f rows/s, %.1f MB/s | peak +%.1f MB = %.2f x body\n",
      name, rows, mb, best, rows / best, mb / best, scan, framing,
      framing > 0 ? rows / framing : 0.0, framing > 0 ? mb / framing : 0.0, rssPeakDelta / 1024.0,
      (rssPeakDelta * 1024.0) / static_cast<double>(bodySize));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto dir =
      std::filesystem::temp_directory_path() / ("vl_framing_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "bench.db").string();
  CreateData(path, rows);

  TVorandSettings settings;
  settings.Database.Service = path;
  settings.Database.Username = "bench";
  settings.Database.Password = "bench-password";
  BenchSettings() = settings;

  std::printf("framing_bench: %d rows x %d columns, best of %d\n", rows, kColumns, repeats);
  std::fflush(stdout);  // not duplicated by the children
  const std::pair<TAcceptType, const char*> formats[] = {
      {atXML, "XML"}, {atJSON, "JSON"}, {atCSV, "CSV"}};
  int failures = 0;
  for (const auto& [format, name] : formats) {
    const pid_t child = fork();
    if (child == 0) {
      RunFormat(format, name, rows, repeats);
      std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return failures == 0 ? 0 : 1;
}
