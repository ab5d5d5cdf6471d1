// Figures of the Unicode upper case: a filter value upper-cased by the
// filter builder (ASCII on its fast path, accented, Cyrillic), against the
// ASCII-only loop it replaced; upper() in SQL over a scan of 10,000 names,
// the backend's against SQLite's own; and the one-time rebuild of an upper()
// index of 100,000 rows.
//
// Times are CPU times (Google Benchmark's default for these single-threaded
// loops). Usage: upper_bench [--benchmark_min_time=0.2]

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/uKwUnicode.h"
#include "db/sqlite/uSqliteFunctions.h"
#include "db/sqlite/uSqliteUpperIndexes.h"

namespace {

// The filter builder's loop before the Unicode case mapping.
std::string AsciiOnlyUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return result;
}

constexpr std::string_view kValues[] = {
    "smith",                             // 0: short ASCII
    "mary.jones@example.com",            // 1: e-mail, ASCII
    "josé",                              // 2: one accented letter
    "иван петров",                       // 3: Cyrillic
    "Müller-Lüdenscheidt, Hans-Jürgen",  // 4: longer, mostly ASCII
};

void BM_AsciiOnlyUpper(benchmark::State& state) {
  const std::string_view value = kValues[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(AsciiOnlyUpper(value));
}
BENCHMARK(BM_AsciiOnlyUpper)->DenseRange(0, 4);

void BM_UnicodeUpper(benchmark::State& state) {
  const std::string_view value = kValues[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(UnicodeUpper(value));
}
BENCHMARK(BM_UnicodeUpper)->DenseRange(0, 4);

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// An in-memory table of rows names, every tenth with a non-ASCII letter.
sqlite3* NamesDb(int rows, bool unicodeUpper) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(":memory:", &db), db);
  if (unicodeUpper) Check(RegisterUnicodeUpper(db), db);
  Check(sqlite3_exec(db, "create table person ( id integer primary key, name text )", nullptr,
                     nullptr, nullptr),
        db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "insert into person ( name ) values ( ?1 )", -1, &insert, nullptr),
        db);
  Check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db);
  for (int i = 0; i < rows; ++i) {
    const std::string name =
        (i % 10 == 0 ? std::string("josé") : std::string("smith")) + std::to_string(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db);
  return db;
}

// A full scan computing upper(name) on every row; arg 0: SQLite's own
// upper(), 1: the backend's.
void BM_UpperScan10k(benchmark::State& state) {
  sqlite3* db = NamesDb(10000, state.range(0) == 1);
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, "select count(*) from person where upper(name) = 'NOBODY'", -1,
                           &stmt, nullptr),
        db);
  for (auto _ : state) {
    Check(sqlite3_step(stmt), db);
    benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_UpperScan10k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The rebuild an older file gets once: REINDEX of one upper() index of
// 100,000 rows (the table is rebuilt outside the timing).
void BM_RebuildUpperIndex100k(benchmark::State& state) {
  sqlite3* db = NamesDb(100000, true);
  Check(sqlite3_exec(db, "create index person_name_u on person ( upper(name) )", nullptr, nullptr,
                     nullptr),
        db);
  for (auto _ : state) {
    state.PauseTiming();
    Check(sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr), db);
    state.ResumeTiming();
    // In memory the write lock is the connection's own.
    benchmark::DoNotOptimize(RebuildUpperIndexes(db));
  }
  sqlite3_close(db);
}
BENCHMARK(BM_RebuildUpperIndex100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
