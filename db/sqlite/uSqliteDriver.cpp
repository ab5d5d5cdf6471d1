#include "db/sqlite/uSqliteDriver.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/uThreadAnnotations.h"
#include "db/sqlite/uSqliteDialect.h"
#include "db/sqlite/uSqliteErrors.h"
#include "db/sqlite/uSqliteFile.h"
#include "db/sqlite/uSqliteFileRescue.h"
#include "db/sqlite/uSqliteFileWatch.h"
#include "db/sqlite/uSqliteFunctions.h"
#include "db/sqlite/uSqliteLogon.h"
#include "db/sqlite/uSqliteUpperIndexes.h"
#include "db/sqlite/uSqliteWriterQueue.h"
#include "db/uDbError.h"

namespace {

[[noreturn]] void RaiseNotConnected() {
  throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to the database");
}

// What a prepared text looks like to the layer: its variables, grouped by
// name without regard to letter case (Oracle's rule; SQLite would keep
// ":ID" and ":id" apart), then the "returning ... into" outputs.
struct TShape {
  struct TParameter {
    std::string Name;
    bool Output = false;
    std::vector<int> Indexes;  // SQLite parameter numbers (inputs)
  };
  std::string Text;  // the adapted text
  std::vector<TParameter> Parameters;
  bool Ddl = false;
  // A page of the paging wrapper: the statement adds a last column "r",
  // RowNumberBase + n on the n-th row (see TAdaptedSql). -1: none.
  long long RowNumberBase = -1;
};

bool StartsWithWord(const std::string& text, std::string_view word) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (text.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[i + k])) != word[k]) return false;
  }
  return text.size() == i + word.size() ||
         !std::isalnum(static_cast<unsigned char>(text[i + word.size()]));
}

// Whether the file keeps its texts in UTF-8 (SQLite's default; a file may
// have been made with UTF-16). Asked once per opened handle.
bool StoresUtf8(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &stmt, nullptr) != SQLITE_OK) return false;
  bool utf8 = false;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    utf8 = name != nullptr && std::string_view(name) == "UTF-8";
  }
  sqlite3_finalize(stmt);
  return utf8;
}

// One open database file handle with its statement cache; pooled between
// sessions.
struct TSqliteDb {
  struct TCached {
    sqlite3_stmt* Stmt = nullptr;
    std::shared_ptr<const TShape> Shape;
    bool InUse = false;
    unsigned long long LastUse = 0;
  };

  TSqliteHandle Handle;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::unordered_map<std::string, TCached> Cache;
  unsigned long long Clock = 0;
  sqlite3_stmt* AccountLookup = nullptr;  // the logon check's query
  bool Utf8 = false;                      // texts are stored as UTF-8 (they can be read as stored)
  // While pooled: since when, and whether its page cache has been given up.
  std::chrono::steady_clock::time_point IdleSince;
  bool CacheReleased = false;

  ~TSqliteDb() {
    for (auto& [sql, cached] : Cache) sqlite3_finalize(cached.Stmt);
    sqlite3_finalize(AccountLookup);
  }
  TSqliteFileId File() const { return {Device, Inode}; }  // the file the handle opened
};

// The pool of idle handles per file, shared by the driver and its
// connections (a connection may outlive the driver).
struct TPool {
  ~TPool() EXCLUDES(Lock);

  TMutex Lock;
  std::map<std::string, std::vector<std::unique_ptr<TSqliteDb>>> Idle GUARDED_BY(Lock);
  TSqliteOptions Options;  // constant after construction
  TSqliteLogonCheck Logon;
  TSqliteFileWatch Watch;
  // The turns of this driver's writers, per file.
  TSqliteWriterQueue Writers;

  // An idle handle of the file now at path (checked by Watch), or null.
  std::unique_ptr<TSqliteDb> Take(const std::string& path, TSqliteFileId file) EXCLUDES(Lock) {
    TMutexLock lock(Lock);
    auto it = Idle.find(path);
    if (it == Idle.end()) return nullptr;
    auto& list = it->second;
    if (list.empty() || list.back()->File() != file) return nullptr;
    std::unique_ptr<TSqliteDb> db = std::move(list.back());
    list.pop_back();
    return db;
  }

  void Give(const std::string& path, std::unique_ptr<TSqliteDb> db) EXCLUDES(Lock) {
    // A handle of a lost path is closed, writing nothing to either file
    // (after the rescue, if it is still to be done).
    if (!Watch.MayPool(path, db->File())) {
      Close(path, std::move(db));
      return;
    }
    db->IdleSince = std::chrono::steady_clock::now();
    db->CacheReleased = false;
    TMutexLock lock(Lock);
    auto& list = Idle[path];
    if (static_cast<int>(list.size()) < Options.MaxIdleConnections) list.push_back(std::move(db));
  }

  // Closes a handle of path that is not pooled; a handle of a lost path
  // rescues it first when that is still to be done, and writes nothing more.
  void Close(const std::string& path, std::unique_ptr<TSqliteDb> db) EXCLUDES(Lock) {
    if (!Watch.MayPool(path, db->File())) {
      Rescue(path, db.get());
      DisableCheckpointOnClose(db->Handle.get());
    }
  }

  // Once path is lost: its rescue (uSqliteFileRescue.h) unless done or under
  // way, through own (a handle of the caller with no transaction open, or
  // null) or an idle handle of the old file. Without either, or when the
  // rescue must wait, a later call does it: every handle of the old file
  // calls this before it closes. Logs the level-0 line about the loss.
  void Rescue(const std::string& path, TSqliteDb* own) EXCLUDES(Lock);

  // Idle handles unused for idleFor give up their page caches (the most
  // recently used, taken first, are the last to go cold).
  void ReleaseIdleMemory(std::chrono::milliseconds idleFor) EXCLUDES(Lock) {
    const auto before = std::chrono::steady_clock::now() - idleFor;
    TMutexLock lock(Lock);
    for (auto& [path, list] : Idle) {
      for (auto& db : list) {
        if (db->CacheReleased || db->IdleSince > before) continue;
        sqlite3_db_release_memory(db->Handle.get());
        db->CacheReleased = true;
      }
    }
  }

  // Beyond the keep most recently used handles of each file, idle handles
  // unused for idleFor are closed (outside the lock): after a quiet spell
  // the pool shrinks to what a trickle of requests uses, and the next burst
  // opens the rest again. The list is used from its back, so its front
  // holds the handles idle longest.
  void CloseIdle(std::chrono::milliseconds idleFor, std::size_t keep) EXCLUDES(Lock) {
    const auto before = std::chrono::steady_clock::now() - idleFor;
    std::vector<std::pair<std::string, std::unique_ptr<TSqliteDb>>> closing;
    {
      TMutexLock lock(Lock);
      for (auto& [path, list] : Idle) {
        std::size_t stale = 0;
        while (stale < list.size() && list.size() - stale > keep &&
               list[stale]->IdleSince <= before)
          ++stale;
        for (std::size_t i = 0; i < stale; ++i) closing.emplace_back(path, std::move(list[i]));
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(stale));
      }
    }
    for (auto& [path, db] : closing) Close(path, std::move(db));
  }

  // Files (device, inode) whose upper() indexes this driver has brought into
  // step, or found it cannot. Held while it does so, so that the other
  // threads opening the file wait for the rebuild instead of reading
  // through stale indexes.
  TMutex UpperLock;
  std::set<std::pair<dev_t, ino_t>> UpperChecked GUARDED_BY(UpperLock);

  // Once per file and driver: RebuildUpperIndexes on a newly opened handle,
  // and a log line when it rebuilt them or could not.
  void CheckUpperIndexes(sqlite3* db, const std::string& path, TSqliteFileId file)
      EXCLUDES(UpperLock);

  void Log(int level, const std::string& line) const {
    if (Options.Log) {
      Options.Log(level, line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
};

TPool::~TPool() {
  // Idle handles of a path lost after they were pooled write nothing either.
  std::map<std::string, std::vector<std::unique_ptr<TSqliteDb>>> idle;
  {
    TMutexLock lock(Lock);
    idle.swap(Idle);
  }
  for (auto& [path, list] : idle) {
    for (auto& db : list) Close(path, std::move(db));
  }
}

namespace {

// Whether a handle has neither a transaction nor a statement under way.
bool IsIdle(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) return false;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt != nullptr;
       stmt = sqlite3_next_stmt(db, stmt)) {
    if (sqlite3_stmt_busy(stmt)) return false;
  }
  return true;
}

std::string LossLine(const std::string& path, bool replaced) {
  return "The database file " + path +
         (replaced ? " was replaced by another file" : " was removed or moved away") +
         " while the server had it open. The server no longer uses it: it writes nothing more "
         "to it and answers every request on it with an error.";
}

std::string RemedyText(const std::string& path) {
  return " To go on, stop the server, put the database to serve at " + path +
         " (the old file, or a backup with \"vorand-backup " + path +
         " restore BACKUP\"), then start the server.";
}

}  // namespace

void TPool::Rescue(const std::string& path, TSqliteDb* own) {
  const TSqliteFileWatch::TRescue rescue = Watch.ClaimRescue(path);
  if (!rescue.Claimed) return;
  std::unique_ptr<TSqliteDb> idle;
  sqlite3* db = nullptr;
  if (own != nullptr && own->File() == rescue.Old && IsIdle(own->Handle.get())) {
    db = own->Handle.get();
  } else {
    TMutexLock lock(Lock);
    auto it = Idle.find(path);
    if (it != Idle.end()) {
      auto& list = it->second;
      auto found = std::find_if(list.begin(), list.end(),
                                [&](const auto& handle) { return handle->File() == rescue.Old; });
      if (found != list.end()) {
        idle = std::move(*found);
        list.erase(found);
        db = idle->Handle.get();
      }
    }
  }
  TSqliteRescueOutcome outcome;
  if (db != nullptr) outcome = RescueLostFile(db, path, rescue.Old);
  if (idle) DisableCheckpointOnClose(idle->Handle.get());
  if (outcome.Done) {
    Log(0, (rescue.Reported ? "The server wrote the changes it had acknowledged on the lost "
                              "database file " +
                                  path + " into that file. "
                            : LossLine(path, rescue.Replaced) + " ") +
               outcome.Where + RemedyText(path));
  } else if (!rescue.Reported) {
    Log(0, LossLine(path, rescue.Replaced) +
               " Its write-ahead log, which may hold changes the "
               "server acknowledged, stays at " +
               path +
               "-wal until the server has written it into the old file (a line says so); "
               "open nothing at that path until then." +
               RemedyText(path));
  }
  Watch.EndRescue(path, outcome.Done, true);
}

void TPool::CheckUpperIndexes(sqlite3* db, const std::string& path, TSqliteFileId id) {
  TMutexLock lock(UpperLock);
  const std::pair<dev_t, ino_t> file{id.Device, id.Inode};
  if (UpperChecked.count(file) != 0) return;
  try {
    switch (RebuildUpperIndexes(db)) {
      case TUpperIndexState::Current:
        break;
      case TUpperIndexState::Rebuilt:
        Log(1, "Rebuilt the upper() indexes of " + path + " with the Unicode case mapping");
        break;
      case TUpperIndexState::ReadOnly:
        Log(0, "The database file " + path +
                   " is read-only: its upper() indexes were built by an ASCII-only upper() and "
                   "are left so; filters on names with non-ASCII letters may miss rows until "
                   "the server opens the file writable once");
        break;
    }
  } catch (const EDatabaseError& e) {
    Log(0, "Cannot rebuild the upper() indexes of " + path + ": " + e.Message());
    // Another writer held the lock past the timeout: the next new handle
    // tries again. Anything else would fail the same way again.
    if (e.ErrorCode() == DbErrorCode::kResourceBusy) return;
  }
  UpperChecked.insert(file);
}

class TSqliteConnection;

class TSqliteStatement final : public TDbStatement {
 public:
  TSqliteStatement(TSqliteConnection& connection, sqlite3_stmt* stmt, std::string cacheKey,
                   std::shared_ptr<const TShape> shape)
      : FConnection(&connection),
        FStmt(stmt),
        FCacheKey(std::move(cacheKey)),
        FShape(std::move(shape)),
        FInputs(FShape->Parameters.size()),
        FBound(FShape->Parameters.size(), false),
        FOutputs(FShape->Parameters.size()),
        FSqliteColumns(sqlite3_column_count(stmt)),
        FColumnBuffers(static_cast<size_t>(FSqliteColumns + (FShape->RowNumberBase >= 0 ? 1 : 0))) {
  }
  ~TSqliteStatement() override;

  std::size_t ParameterCount() const override { return FShape->Parameters.size(); }
  const std::string& ParameterName(std::size_t index) const override {
    return FShape->Parameters.at(index).Name;
  }
  bool ParameterIsOutput(std::size_t index) const override {
    return FShape->Parameters.at(index).Output;
  }
  void Bind(std::size_t index, const TDbValue& value) override {
    FInputs.at(index) = value;
    FBound[index] = true;
  }
  void Execute() override;
  std::int64_t RowsAffected() const override { return FRows; }
  TDbValue OutputValue(std::size_t index) const override { return FOutputs.at(index); }
  bool Eof() const override { return !FHasRow; }
  void Next() override;
  int ColumnCount() const override { return static_cast<int>(FColumnBuffers.size()); }
  std::string ColumnName(int index) const override;
  std::string_view ColumnText(int index) override;
  bool ColumnIsNull(int index) const override;
  void Close() override;
  // The text was compiled by Prepare: it is parsed already.
  void DescribeOnly() override {}

  // The connection ends: give the handle back now.
  void Detach() noexcept;

 private:
  sqlite3* Db() const;
  void CheckColumn(int index) const;
  [[noreturn]] void Fail(int rc);
  void BindInputs();
  void ReleaseStatement() noexcept;
  std::string_view IntegerText(int index, long long value);

  TSqliteConnection* FConnection;  // null once detached
  sqlite3_stmt* FStmt;
  std::string FCacheKey;  // empty: not from the cache, finalise it
  std::shared_ptr<const TShape> FShape;
  std::vector<TDbValue> FInputs;
  std::vector<bool> FBound;
  std::vector<TDbValue> FOutputs;
  int FSqliteColumns;  // the statement's own; a row number column follows them
  // Room for a number's text per column (FormatOracleNumber writes at most 64).
  std::vector<std::array<char, 64>> FColumnBuffers;
  long long FRowNumber = 0;  // rows delivered so far, the current one included
  bool FHasRow = false;
  std::int64_t FRows = 0;
};

class TSqliteConnection final : public TDbConnection {
 public:
  // db comes from a successful logon check, its account lookup still open.
  TSqliteConnection(std::shared_ptr<TPool> pool, std::string path, std::unique_ptr<TSqliteDb> db)
      : FPool(std::move(pool)),
        FPath(std::move(path)),
        FDb(std::move(db)),
        FTurn(FPool->Writers, {FDb->Device, FDb->Inode},
              std::chrono::milliseconds(FPool->Options.BusyTimeoutMs)) {}
  ~TSqliteConnection() override;

  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override;
  void SetReadOnly(bool readOnly) override;
  void Commit() override;
  void Rollback() override;
  bool Ping() noexcept override;
  TDbServerFacts ServerFacts() override {
    return {std::string("SQLite ") + sqlite3_libversion(), "embedded database file", "UTF-8"};
  }

  sqlite3* Db() const { return FDb->Handle.get(); }
  bool StoresUtf8() const { return FDb->Utf8; }
  // Before a statement runs: a writing statement opens the session's
  // transaction (BEGIN IMMEDIATE takes the write lock at once, so two
  // writers never fail on a lock upgrade), after waiting for the session's
  // turn among the driver's writers to the file. DDL commits first and runs
  // on its own, as in Oracle, in a turn of its own.
  void BeforeExecute(sqlite3_stmt* stmt, bool ddl);
  // Gives back the writer's turn once no transaction is open any more,
  // however it ended (commit, rollback, an error SQLite rolled back itself,
  // DDL done). Called after every statement, commit and rollback.
  void SettleWriterTurn() noexcept {
    if (sqlite3_get_autocommit(Db())) FTurn.GiveBack();
  }
  void Forget(TSqliteStatement* statement) { FLive.erase(statement); }
  // The logon check's read ends: once the session's first statement has
  // started reading in it, or before anything that starts a transaction.
  void EndLogonRead() noexcept {
    if (!FLogonReadOpen) return;
    FLogonReadOpen = false;
    EndAccountLookup(FDb->AccountLookup);
  }
  void ReturnToCache(const std::string& key, sqlite3_stmt* stmt) noexcept;

 private:
  // Before a write or a commit: the file is still the one at the path
  // (raises ORA-03114, see uSqliteFileWatch.h).
  // A lost file: the transaction under way goes nowhere (rolled back, so
  // that its write lock does not hold up the rescue), then the rescue.
  void CheckFileBeforeWrite() {
    try {
      FPool->Watch.CheckBeforeWrite(FPath, FDb->File());
    } catch (const EDatabaseError&) {
      if (!sqlite3_get_autocommit(Db())) sqlite3_exec(Db(), "ROLLBACK", nullptr, nullptr, nullptr);
      FPool->Rescue(FPath, FDb.get());
      throw;
    }
  }

  // The steps of Prepare.
  std::unique_ptr<TDbStatement> ReuseCached(TSqliteDb::TCached& cached, const std::string& sql);
  static std::shared_ptr<const TShape> AdaptedShape(const std::string& sql);
  sqlite3_stmt* PrepareOne(const std::string& text);
  static void NoteParameters(sqlite3_stmt* stmt, TShape& shape);
  bool MakeCacheRoom();
  std::unique_ptr<TDbStatement> Track(std::unique_ptr<TSqliteStatement> statement);

  std::shared_ptr<TPool> FPool;
  std::string FPath;
  std::unique_ptr<TSqliteDb> FDb;
  std::unordered_set<TSqliteStatement*> FLive;
  bool FReadOnly = false;
  bool FLogonReadOpen = true;
  TSqliteWriterTurn FTurn;  // held while a write transaction is open
};

// Settles the connection's writer turn when it goes out of scope.
class TWriterTurnSettle {
 public:
  explicit TWriterTurnSettle(TSqliteConnection& connection) : FConnection(connection) {}
  ~TWriterTurnSettle() { FConnection.SettleWriterTurn(); }
  TWriterTurnSettle(const TWriterTurnSettle&) = delete;
  TWriterTurnSettle& operator=(const TWriterTurnSettle&) = delete;

 private:
  TSqliteConnection& FConnection;
};

// Ends the connection's logon read when it goes out of scope.
class TLogonReadEnd {
 public:
  explicit TLogonReadEnd(TSqliteConnection& connection) : FConnection(connection) {}
  ~TLogonReadEnd() { FConnection.EndLogonRead(); }
  TLogonReadEnd(const TLogonReadEnd&) = delete;
  TLogonReadEnd& operator=(const TLogonReadEnd&) = delete;

 private:
  TSqliteConnection& FConnection;
};

// ---- statement ----

TSqliteStatement::~TSqliteStatement() {
  if (FConnection != nullptr) FConnection->Forget(this);
  ReleaseStatement();
}

void TSqliteStatement::ReleaseStatement() noexcept {
  if (FStmt == nullptr) return;
  if (FConnection != nullptr && !FCacheKey.empty()) {
    FConnection->ReturnToCache(FCacheKey, FStmt);
  } else {
    sqlite3_finalize(FStmt);
  }
  FStmt = nullptr;
}

void TSqliteStatement::Detach() noexcept {
  ReleaseStatement();
  FConnection = nullptr;
  FHasRow = false;
}

sqlite3* TSqliteStatement::Db() const {
  if (FConnection == nullptr || FStmt == nullptr) RaiseNotConnected();
  return FConnection->Db();
}

void TSqliteStatement::Fail(int rc) {
  sqlite3* db = FConnection->Db();
  FHasRow = false;
  try {
    RaiseSqliteError(db, rc);
  } catch (...) {
    // After the error is taken: resetting a statement clears the
    // connection's message.
    sqlite3_reset(FStmt);
    FConnection->SettleWriterTurn();
    throw;
  }
}

void TSqliteStatement::BindInputs() {
  sqlite3_clear_bindings(FStmt);
  for (size_t i = 0; i < FShape->Parameters.size(); ++i) {
    const TShape::TParameter& parameter = FShape->Parameters[i];
    if (parameter.Output) continue;
    if (!FBound[i]) {
      throw EDatabaseError(DbErrorCode::kNotAllVariablesBound,
                           "not all variables bound (:" + parameter.Name + ")");
    }
    const TDbValue& value = FInputs[i];
    for (int index : parameter.Indexes) {
      switch (value.Type) {
        case TDbType::Null:
          break;  // cleared above
        case TDbType::Text:
        case TDbType::Date:
          // Oracle stores an empty text as NULL; so does this backend, so that
          // "is null" and nvl find it the same way.
          if (!value.Text.empty()) {
            sqlite3_bind_text(FStmt, index, value.Text.data(), static_cast<int>(value.Text.size()),
                              SQLITE_TRANSIENT);
          }
          break;
        case TDbType::Integer:
          sqlite3_bind_int64(FStmt, index, value.Integer);
          break;
        case TDbType::Float:
          sqlite3_bind_double(FStmt, index, value.Float);
          break;
      }
    }
  }
}

void TSqliteStatement::Execute() {
  sqlite3* db = Db();
  sqlite3_reset(FStmt);
  FHasRow = false;
  FRows = 0;
  BindInputs();
  const TWriterTurnSettle settleTurn(*FConnection);
  FConnection->BeforeExecute(FStmt, FShape->Ddl);
  // However the statement ends (a row to read on, done, an error), the
  // logon check's read ends with it: a row is read on in the same
  // transaction.
  const TLogonReadEnd endLogonRead(*FConnection);
  const bool returning = !FShape->Parameters.empty() && FShape->Parameters.back().Output;
  if (returning) {
    // "returning ... into": the returned row's columns go to the output
    // variables in order; the statement then runs to its end.
    for (auto& output : FOutputs) output = TDbValue::Null();
    size_t firstOutput = 0;
    while (!FShape->Parameters[firstOutput].Output) ++firstOutput;
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) {
      const int columns = sqlite3_column_count(FStmt);
      for (size_t i = firstOutput; i < FOutputs.size(); ++i) {
        const int column = static_cast<int>(i - firstOutput);
        if (column >= columns || sqlite3_column_type(FStmt, column) == SQLITE_NULL) continue;
        if (sqlite3_column_type(FStmt, column) == SQLITE_FLOAT) {
          char buffer[64];
          const int length = FormatOracleNumber(sqlite3_column_double(FStmt, column), buffer);
          FOutputs[i] = TDbValue::OfText(std::string(buffer, static_cast<size_t>(length)));
        } else {
          FOutputs[i] =
              TDbValue::OfText(reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column)));
        }
      }
      while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) {
      }
    }
    if (rc != SQLITE_DONE) Fail(rc);
    FRows = sqlite3_changes64(db);
    sqlite3_reset(FStmt);
    return;
  }
  FRowNumber = 0;
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) {
    FHasRow = true;
    FRowNumber = 1;
    return;
  }
  if (rc != SQLITE_DONE) Fail(rc);
  FRows = sqlite3_stmt_readonly(FStmt) ? 0 : sqlite3_changes64(db);
  // Release the statement's read snapshot at once (it has no rows).
  sqlite3_reset(FStmt);
}

void TSqliteStatement::Next() {
  Db();
  if (!FHasRow) return;
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) {
    ++FRowNumber;
    return;
  }
  FHasRow = false;
  if (rc != SQLITE_DONE) Fail(rc);
  sqlite3_reset(FStmt);
}

void TSqliteStatement::CheckColumn(int index) const {
  if (index < 0 || index >= static_cast<int>(FColumnBuffers.size())) {
    throw EDatabaseError(DbErrorCode::kInvalidIdentifier,
                         "invalid identifier (no field " + std::to_string(index) + ")");
  }
  if (!FHasRow) throw EDatabaseError(DbErrorCode::kFetchOutOfSequence, "fetch out of sequence");
}

std::string TSqliteStatement::ColumnName(int index) const {
  if (FStmt == nullptr) RaiseNotConnected();
  if (index < 0 || index >= static_cast<int>(FColumnBuffers.size())) {
    throw EDatabaseError(DbErrorCode::kInvalidIdentifier,
                         "invalid identifier (no field " + std::to_string(index) + ")");
  }
  if (index == FSqliteColumns) return "r";  // the row number of a page
  return sqlite3_column_name(FStmt, index);
}

std::string_view TSqliteStatement::IntegerText(int index, long long value) {
  std::array<char, 64>& buffer = FColumnBuffers[static_cast<size_t>(index)];
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<size_t>(written.ptr - buffer.data())};
}

std::string_view TSqliteStatement::ColumnText(int index) {
  Db();
  CheckColumn(index);
  if (index == FSqliteColumns) {
    // The row number of a page, as SQLite would write the integer.
    return IntegerText(index, FShape->RowNumberBase + FRowNumber);
  }
  // One look-up of the column's value, then the value routines: each
  // sqlite3_column_* call repeats the look-up and the error bookkeeping, and
  // a read makes two or three of them. (The value is unprotected: SQLite
  // allows it here because this connection is used by one thread at a time.)
  sqlite3_value* const value = sqlite3_column_value(FStmt, index);
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER: {
      // The same decimal digits SQLite would write, but without asking it
      // for text: that converts the value in place and allocates for it on
      // every integer column of every row.
      return IntegerText(index, sqlite3_value_int64(value));
    }
    case SQLITE_FLOAT: {
      // SQLite writes 12.0 for a real twelve; Oracle writes 12.
      char* const buffer = FColumnBuffers[static_cast<size_t>(index)].data();
      return {buffer, static_cast<size_t>(FormatOracleNumber(sqlite3_value_double(value), buffer))};
    }
    case SQLITE_TEXT:
      // The bytes as stored, in a UTF-8 file: sqlite3_value_text would
      // first copy a value that points into the page, only to add a
      // terminating NUL that a string_view does not need. A text read as a
      // blob is not converted.
      if (FConnection->StoresUtf8()) {
        const auto* text = static_cast<const char*>(sqlite3_value_blob(value));
        const auto size = static_cast<size_t>(sqlite3_value_bytes(value));
        return size == 0 ? std::string_view() : std::string_view(text, size);
      }
      [[fallthrough]];
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      return {text, static_cast<size_t>(sqlite3_value_bytes(value))};
    }
  }
}

bool TSqliteStatement::ColumnIsNull(int index) const {
  Db();
  CheckColumn(index);
  if (index == FSqliteColumns) return false;  // the row number of a page
  return sqlite3_column_type(FStmt, index) == SQLITE_NULL;
}

void TSqliteStatement::Close() {
  FHasRow = false;
  if (FStmt != nullptr) sqlite3_reset(FStmt);
}

// ---- connection ----

TSqliteConnection::~TSqliteConnection() {
  for (TSqliteStatement* statement : FLive) statement->Detach();
  FLive.clear();
  EndLogonRead();
  sqlite3* db = Db();
  bool reusable = true;
  // Uncommitted work never outlives the session.
  if (!sqlite3_get_autocommit(db)) {
    reusable = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (FReadOnly) {
    reusable = reusable &&
               sqlite3_exec(db, "PRAGMA query_only = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (reusable) {
    FPool->Give(FPath, std::move(FDb));
  } else {
    FPool->Close(FPath, std::move(FDb));  // closed, so its write lock is gone with it
  }
  FTurn.GiveBack();
}

std::unique_ptr<TDbStatement> TSqliteConnection::Prepare(const std::string& sql) {
  auto found = FDb->Cache.find(sql);
  if (found != FDb->Cache.end() && !found->second.InUse) return ReuseCached(found->second, sql);
  const bool known = found != FDb->Cache.end();
  std::shared_ptr<const TShape> shape = known ? found->second.Shape : AdaptedShape(sql);
  sqlite3_stmt* stmt = PrepareOne(shape->Text);
  if (!known) {
    // First preparation of this text: note its variables and cache it.
    NoteParameters(stmt, *std::const_pointer_cast<TShape>(shape));
    if (MakeCacheRoom()) {
      FDb->Cache[sql] = TSqliteDb::TCached{stmt, shape, true, ++FDb->Clock};
      return Track(std::make_unique<TSqliteStatement>(*this, stmt, sql, shape));
    }
  }
  // In use by another statement object of this session (or no room): a
  // private copy, finalised when done.
  return Track(std::make_unique<TSqliteStatement>(*this, stmt, std::string(), shape));
}

std::unique_ptr<TDbStatement> TSqliteConnection::ReuseCached(TSqliteDb::TCached& cached,
                                                             const std::string& sql) {
  cached.InUse = true;
  cached.LastUse = ++FDb->Clock;
  return Track(std::make_unique<TSqliteStatement>(*this, cached.Stmt, sql, cached.Shape));
}

std::shared_ptr<const TShape> TSqliteConnection::AdaptedShape(const std::string& sql) {
  auto built = std::make_shared<TShape>();
  TAdaptedSql adapted = AdaptOracleSql(sql);
  built->Text = std::move(adapted.Text);
  built->RowNumberBase = adapted.RowNumberBase;
  built->Ddl = StartsWithWord(built->Text, "create") || StartsWithWord(built->Text, "drop") ||
               StartsWithWord(built->Text, "alter");
  for (std::string& name : adapted.OutputNames) {
    built->Parameters.push_back({std::move(name), true, {}});
  }
  return built;
}

sqlite3_stmt* TSqliteConnection::PrepareOne(const std::string& text) {
  sqlite3* db = Db();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size() + 1),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) RaiseSqliteError(db, rc);
  if (stmt == nullptr) {
    throw EDatabaseError(DbErrorCode::kInvalidSql, "invalid SQL statement (empty text)");
  }
  // One statement per text, as Oracle takes it: anything after the first
  // statement but blanks and one ";" is refused.
  for (const char* p = tail; p != nullptr && *p != '\0'; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
      sqlite3_finalize(stmt);
      throw EDatabaseError(DbErrorCode::kSqlNotProperlyEnded, "SQL command not properly ended");
    }
  }
  return stmt;
}

void TSqliteConnection::NoteParameters(sqlite3_stmt* stmt, TShape& shape) {
  // SQLite numbers each distinct ":name"; Oracle's names ignore letter case,
  // so names that differ only in case share one variable.
  std::vector<TShape::TParameter> inputs;
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    std::string name = raw != nullptr ? raw + 1 : "?" + std::to_string(i);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto same =
        std::find_if(inputs.begin(), inputs.end(), [&](const auto& p) { return p.Name == name; });
    if (same != inputs.end()) {
      same->Indexes.push_back(i);
    } else {
      inputs.push_back({name, false, {i}});
    }
  }
  shape.Parameters.insert(shape.Parameters.begin(), inputs.begin(), inputs.end());
}

bool TSqliteConnection::MakeCacheRoom() {
  // Makes room by dropping the least recently used idle entry.
  if (static_cast<int>(FDb->Cache.size()) >= FPool->Options.StatementCacheSize) {
    auto oldest = FDb->Cache.end();
    for (auto it = FDb->Cache.begin(); it != FDb->Cache.end(); ++it) {
      if (!it->second.InUse &&
          (oldest == FDb->Cache.end() || it->second.LastUse < oldest->second.LastUse)) {
        oldest = it;
      }
    }
    if (oldest != FDb->Cache.end()) {
      sqlite3_finalize(oldest->second.Stmt);
      FDb->Cache.erase(oldest);
    }
  }
  return static_cast<int>(FDb->Cache.size()) < FPool->Options.StatementCacheSize;
}

std::unique_ptr<TDbStatement> TSqliteConnection::Track(
    std::unique_ptr<TSqliteStatement> statement) {
  FLive.insert(statement.get());
  return statement;
}

void TSqliteConnection::ReturnToCache(const std::string& key, sqlite3_stmt* stmt) noexcept {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  auto it = FDb->Cache.find(key);
  if (it != FDb->Cache.end() && it->second.Stmt == stmt) {
    it->second.InUse = false;
  } else {
    sqlite3_finalize(stmt);
  }
}

void TSqliteConnection::BeforeExecute(sqlite3_stmt* stmt, bool ddl) {
  sqlite3* db = Db();
  // A write starts from the newest data, not from the logon's snapshot.
  if (ddl || !sqlite3_stmt_readonly(stmt)) {
    EndLogonRead();
    CheckFileBeforeWrite();
  }
  if (ddl) {
    if (!sqlite3_get_autocommit(db)) Commit();
    if (!FReadOnly) FTurn.Take();
    return;
  }
  if (!sqlite3_stmt_readonly(stmt) && sqlite3_get_autocommit(db) && !FReadOnly) {
    FTurn.Take();
    ExecSqlite(db, "BEGIN IMMEDIATE");
  }
}

void TSqliteConnection::SetReadOnly(bool readOnly) {
  EndLogonRead();
  ExecSqlite(Db(), readOnly ? "PRAGMA query_only = 1" : "PRAGMA query_only = 0");
  FReadOnly = readOnly;
}

void TSqliteConnection::Commit() {
  sqlite3* db = Db();
  const TWriterTurnSettle settleTurn(*this);
  EndLogonRead();
  if (sqlite3_get_autocommit(db)) return;
  CheckFileBeforeWrite();  // the file was replaced or removed: rolled back
  const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // A commit that fails leaves nothing half-written: roll back, then report.
    try {
      RaiseSqliteError(db, rc);
    } catch (...) {
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

void TSqliteConnection::Rollback() {
  sqlite3* db = Db();
  const TWriterTurnSettle settleTurn(*this);
  EndLogonRead();
  if (sqlite3_get_autocommit(db)) return;
  ExecSqlite(db, "ROLLBACK");
}

bool TSqliteConnection::Ping() noexcept {
  return sqlite3_exec(Db(), "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// ---- driver ----

// Every driver's pool, for ReleaseIdleSqliteMemory (taken when a driver is
// made and by the sweep, never on a request's way).
TMutex& PoolRegistryLock() {
  static TMutex lock;
  return lock;
}
std::vector<std::weak_ptr<TPool>>& PoolRegistry() {
  static std::vector<std::weak_ptr<TPool>> pools;
  return pools;
}
void RegisterPool(const std::shared_ptr<TPool>& pool) {
  TMutexLock lock(PoolRegistryLock());
  PoolRegistry().push_back(pool);
}

class TSqliteDriver final : public TDbDriver {
 public:
  explicit TSqliteDriver(const TSqliteOptions& options) : FPool(std::make_shared<TPool>()) {
    FPool->Options = options;
    RegisterPool(FPool);
  }

  std::unique_ptr<TDbConnection> Connect(const TDbLogon& logon) override {
    // The file at the path is still the one first opened there (or the
    // path is used for the first time): see uSqliteFileWatch.h.
    TSqliteFileId file;
    try {
      file = FPool->Watch.CheckAtLogon(logon.Location);
    } catch (const EDatabaseError& e) {
      if (e.ErrorCode() == DbErrorCode::kNotConnected) FPool->Rescue(logon.Location, nullptr);
      throw;
    }
    std::unique_ptr<TSqliteDb> db = FPool->Take(logon.Location, file);
    if (!db) {
      db = std::make_unique<TSqliteDb>();
      db->Handle = OpenSqliteFile(logon.Location, TSqliteOpenMode::Existing,
                                  FPool->Options.BusyTimeoutMs, [&] {
                                    try {
                                      FPool->Watch.ConfirmOpened(logon.Location, file);
                                    } catch (const EDatabaseError& e) {
                                      if (e.ErrorCode() == DbErrorCode::kNotConnected) {
                                        FPool->Rescue(logon.Location, nullptr);
                                      }
                                      throw;
                                    }
                                  });
      db->Device = file.Device;
      db->Inode = file.Inode;
      db->Utf8 = StoresUtf8(db->Handle.get());
      FPool->CheckUpperIndexes(db->Handle.get(), logon.Location, file);
    }
    try {
      FPool->Logon.Check(db->Handle.get(), db->AccountLookup, logon.Location, logon.Username,
                         logon.Password);
    } catch (const EDatabaseError& e) {
      // A refused logon leaves a sound handle: keep it for the next session.
      if (e.ErrorCode() == DbErrorCode::kLogonDenied) FPool->Give(logon.Location, std::move(db));
      throw;
    }
    return std::make_unique<TSqliteConnection>(FPool, logon.Location, std::move(db));
  }

  std::string_view Name() const noexcept override { return "sqlite"; }

 private:
  std::shared_ptr<TPool> FPool;
};

}  // namespace

namespace {

// The pools of the drivers still alive (dropping the registry's dead ones).
std::vector<std::shared_ptr<TPool>> LivePools() {
  std::vector<std::shared_ptr<TPool>> pools;
  TMutexLock lock(PoolRegistryLock());
  auto& registry = PoolRegistry();
  for (auto it = registry.begin(); it != registry.end();) {
    if (auto pool = it->lock()) {
      pools.push_back(std::move(pool));
      ++it;
    } else {
      it = registry.erase(it);
    }
  }
  return pools;
}

}  // namespace

void ReleaseIdleSqliteMemory(std::chrono::milliseconds idleFor) {
  for (const auto& pool : LivePools()) pool->ReleaseIdleMemory(idleFor);
}

void CloseIdleSqliteConnections(std::chrono::milliseconds idleFor, std::size_t keep) {
  for (const auto& pool : LivePools()) pool->CloseIdle(idleFor, keep);
}

std::unique_ptr<TDbDriver> NewSqliteDriver(const TSqliteOptions& options) {
  return std::make_unique<TSqliteDriver>(options);
}

bool ConfigureSqliteForPooledConnections() {
  // A library built single-threaded cannot be switched to multi-thread mode.
  if (sqlite3_threadsafe() == 0) return false;
  bool ok = sqlite3_config(SQLITE_CONFIG_MULTITHREAD) == SQLITE_OK;
  ok = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK && ok;
  return ok;
}
