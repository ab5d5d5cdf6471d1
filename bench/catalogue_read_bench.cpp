// Figures of the customer read inside the process, without HTTP: what the
// catalogue adds (building the statement from cols, filters and sorts) and
// what one whole paged read costs on the embedded demo database (session,
// statement, 100 rows x 10 columns framed as JSON), as the request pipeline
// runs it for the customer read benchmark (bench/catalogue_customer_bench.sh);
// and, for scale, the same statement run through SQLite's API alone.
//
//   catalogue_read_bench [CUSTOMERS] [SECONDS]     defaults: 20000, 2 seconds per figure
//
// Prints wall and CPU microseconds per operation.

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/uKwLogging.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteDialect.h"
#include "db/sqlite/uSqliteFile.h"
#include "db/uDbEnvironment.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleSession.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "server/config/uVorandConfig.h"
#include "tools/demo/uDemoGenerator.h"

namespace {

constexpr const char* kPassword = "catalogue-bench-password";
constexpr const char* kCols =
    "Cust Sid,Sbs No,Cust Id,First Name,Last Name,EMail,Store No,Active,Created Date,Modified Date";
constexpr const char* kFilters = "Sbs No,EQ,1";

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs op repeatedly for about seconds; prints wall and CPU time per call.
template <typename TOp>
void Figure(const char* name, double seconds, TOp op) {
  using TClock = std::chrono::steady_clock;
  long count = 0;
  const auto wall0 = TClock::now();
  const double cpu0 = CpuSeconds();
  while (std::chrono::duration<double>(TClock::now() - wall0).count() < seconds) {
    for (int i = 0; i < 16; ++i) op();
    count += 16;
  }
  const double wall = std::chrono::duration<double>(TClock::now() - wall0).count();
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%-44s %10.1f us wall %10.1f us CPU  (%ld calls)\n", name, wall / count * 1e6,
              cpu / count * 1e6, count);
}

void SetRequest(TAbstractRESTBO& bo) {
  bo.SetFormat(atJSON);
  bo.SetFilterList(kFilters);
  bo.SetSortList("");
  bo.SetStart("1");
  bo.SetLimit("100");
  bo.SetAttributeList(kCols);
}

}  // namespace

int main(int argc, char** argv) {
  const long customers = argc > 1 ? std::atol(argv[1]) : 20000;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;

  const auto dir =
      std::filesystem::temp_directory_path() / ("vl_catalogue_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "demo.db").string();
  int status = 0;
  try {
    CreateSqliteDatabase(path);
    TDemoOptions options;
    options.Customers = customers;
    TDemoGenerator(options).FillFile(path);
    TSqliteAccounts(path).CreateAccount("custom", kPassword, kMinimumPasswordIterations);
    TVorandSettings settings;
    settings.Database.Service = path;
    settings.Database.Username = "custom";
    settings.Database.Password = kPassword;
    // The process's logger and a database environment, as the server's own.
    TDbEnvironment database;
    const TResourceEnvironment resources{ServerLogger(), database, settings};
    TBOFactory factory(resources);
    RegisterCatalogue(factory);

    std::printf("Customer read, %ld customers: cols %s; filters %s; start 1, limit 100; JSON\n",
                customers, kCols, kFilters);
    Figure("request set-up (parse cols, filters, ...)", seconds, [&] {
      TCustomerRESTBO bo(5, resources);
      SetRequest(bo);
    });
    Figure("set-up + ConstructReadSQL", seconds, [&] {
      TCustomerRESTBO bo(5, resources);
      SetRequest(bo);
      std::vector<std::string> names;
      if (bo.ConstructReadSQL(names).empty()) std::abort();
    });
    // The parts of a read: the session of the request, and the statement on
    // it (every field read as text), so that the framing is what remains.
    auto logon = [&](TOracleSession& session) {
      session.SetLogonDatabase(path);
      session.SetLogonUsername("custom");
      session.SetLogonPassword(kPassword);
      session.SetConnected(true);
    };
    Figure("session: logon, connect, disconnect", seconds, [&] {
      TOracleSession session(database);
      logon(session);
      session.SetConnected(false);
    });
    std::string sql;
    {
      TCustomerRESTBO bo(5, resources);
      SetRequest(bo);
      std::vector<std::string> names;
      sql = TOracleRESTBO::PagedSQL(bo.ConstructReadSQL(names), 1, 100);
    }
    // VORAND_BENCH_SQL=1 prints the statement as SQLite runs it (for
    // EXPLAIN QUERY PLAN on a demo database).
    if (const char* show = std::getenv("VORAND_BENCH_SQL"); show != nullptr && *show == '1') {
      std::printf("SQL: %s\n", AdaptOracleSql(sql).Text.c_str());
    }
    {
      // The floor: the same statement straight through SQLite's API,
      // prepared once, every value fetched (what any server of this page
      // pays before it writes a byte).
      const TSqliteHandle db = OpenSqliteFile(path, TSqliteOpenMode::Existing, 5000);
      sqlite3_stmt* stmt = nullptr;
      const std::string adapted = AdaptOracleSql(sql).Text;
      if (sqlite3_prepare_v3(db.get(), adapted.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                             nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db.get()));
      }
      Figure("SQLite alone: the statement, values fetched", seconds, [&] {
        std::size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
          for (int j = 0; j < 10; ++j) {
            sqlite3_value* value = sqlite3_column_value(stmt, j);
            bytes += sqlite3_value_type(value) == SQLITE_TEXT
                         ? static_cast<std::size_t>(sqlite3_value_bytes(value))
                         : static_cast<std::size_t>(sqlite3_value_int64(value) & 1) + 1;
          }
        }
        sqlite3_reset(stmt);
        if (bytes == 0) std::abort();
      });
      // The floor of the whole answer: the same rows written as the JSON
      // array the server sends (values as text, quotes and backslashes
      // escaped), into a buffer kept from call to call.
      std::vector<std::string> names;
      for (std::string_view rest = kCols; !rest.empty();) {
        const auto comma = rest.find(',');
        names.emplace_back(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
      std::string json;
      Figure("SQLite alone + the JSON text (the floor)", seconds, [&] {
        json.clear();
        json += '[';
        bool first = true;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
          json += first ? "{" : ",{";
          first = false;
          for (int j = 0; j < 10; ++j) {
            if (j > 0) json += ',';
            json += '"';
            json += names[static_cast<std::size_t>(j)];
            json += "\":\"";
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, j));
            const int size = sqlite3_column_bytes(stmt, j);
            const std::string_view value(text, static_cast<std::size_t>(size));
            for (std::size_t from = 0; from < value.size();) {
              const std::size_t special = std::min(value.find_first_of("\"\\", from), value.size());
              json.append(value, from, special - from);
              if (special == value.size()) break;
              json += '\\';
              json += value[special];
              from = special + 1;
            }
            json += '"';
          }
          json += '}';
        }
        json += ']';
        sqlite3_reset(stmt);
        if (json.size() < 3) std::abort();
      });
      sqlite3_finalize(stmt);
    }
    {
      TOracleSession session(database);
      logon(session);
      Figure("statement on an open session, fields as text", seconds, [&] {
        TOracleDataSet data(session);
        data.AddSQL(sql);
        data.Open();
        std::size_t bytes = 0;
        for (; !data.Eof(); data.Next()) {
          for (int j = 0; j < 10; ++j) bytes += data.FieldAsString(j).size();
        }
        data.Close();
        if (bytes == 0) std::abort();
      });
      session.SetConnected(false);
    }
    std::size_t bodySize = 0;
    Figure("set-up + ReadRows (session, query, framing)", seconds, [&] {
      auto bo = factory.BOforType(5);
      SetRequest(*bo);
      THttpAnswer answer;
      answer.ResponseNo = 500;
      bo->ReadRows(answer);
      if (answer.ResponseNo != 200) std::abort();
      bodySize = answer.ContentText.size();
    });
    std::printf("answer body: %zu bytes\n", bodySize);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "catalogue_read_bench: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
