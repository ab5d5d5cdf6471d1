// Figures of the embedded driver's file check: the one stat before each
// write statement and each commit (TSqliteFileWatch::CheckBeforeWrite),
// against a whole one-row write committed through the driver (which syncs
// the file: synchronous FULL), to show its share.
//
// Times are CPU times for the check, real times for the write (it waits for
// the disk). Usage: file_watch_bench [--benchmark_min_time=0.2]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/sqlite/uSqliteFileWatch.h"
#include "db/uDbEnvironment.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"

namespace {

// A scratch database with one account, removed with the object.
struct TScratchDb {
  std::filesystem::path Dir;
  std::string Path;
  TScratchDb() {
    Dir = std::filesystem::temp_directory_path() /
          ("vl-file-watch-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    Path = (Dir / "bench.db").string();
    CreateSqliteDatabase(Path);
    TSqliteAccounts(Path).CreateAccount("bench", "bench-Pass-1", kMinimumPasswordIterations);
  }
  ~TScratchDb() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }
};

void BM_CheckBeforeWrite(benchmark::State& state) {
  TScratchDb db;
  TSqliteFileWatch watch;
  const TSqliteFileId file = watch.CheckAtLogon(db.Path);
  watch.ConfirmOpened(db.Path, file);
  for (auto _ : state) watch.CheckBeforeWrite(db.Path, file);
}
BENCHMARK(BM_CheckBeforeWrite);

void BM_CommittedInsert(benchmark::State& state) {
  TScratchDb db;
  {
    TDbEnvironment environment;
    environment.SetDataDir(db.Dir.string());
    environment.SetEmbeddedDriver(NewSqliteDriver());
    TOracleSession session(environment);
    session.SetLogonDatabase("bench.db");
    session.SetLogonUsername("bench");
    session.SetLogonPassword("bench-Pass-1");
    session.SetConnected(true);
    TOracleQuery create(session);
    create.AddSQL("create table t ( n integer )");
    create.Execute();
    TOracleQuery insert(session);
    insert.AddSQL("insert into t values ( 1 )");
    for (auto _ : state) {
      insert.Execute();
      session.Commit();
    }
    session.SetConnected(false);
  }
}
BENCHMARK(BM_CommittedInsert)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
