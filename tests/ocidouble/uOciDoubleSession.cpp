#include "uOciDoubleSession.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>

#include "db/sqlite/uSqliteFunctions.h"
#include "db/sqlite/uSqliteLogon.h"
#include "db/uDbError.h"
#include "uOciDoubleControl.h"
#include "uOciDoubleText.h"

namespace ocidouble {

namespace {

// How long OCISessionGet waits for a busy pool without a timeout of its own.
constexpr auto kLongestPoolWait = std::chrono::seconds(60);

// The pools by the name OCISessionGet takes.
class TPoolDirectory {
 public:
  static TPoolDirectory& Get() {
    // Never destroyed, as the state of uOciDoubleWorld.h: a pool may be
    // destroyed while the process exits.
    static TPoolDirectory* const directory = new TPoolDirectory();
    return *directory;
  }
  std::string Add(const std::shared_ptr<TPoolState>& pool) EXCLUDES(FLock) {
    TMutexLock lock(FLock);
    const std::string name = "VORANDDOUBLEPOOL#" + std::to_string(++FNext);
    FPools[name] = pool;
    return name;
  }
  void Remove(const std::string& name) EXCLUDES(FLock) {
    TMutexLock lock(FLock);
    FPools.erase(name);
  }
  std::shared_ptr<TPoolState> Find(const std::string& name) EXCLUDES(FLock) {
    TMutexLock lock(FLock);
    auto it = FPools.find(name);
    return it == FPools.end() ? nullptr : it->second.lock();
  }

 private:
  TMutex FLock;
  std::map<std::string, std::weak_ptr<TPoolState>> FPools GUARDED_BY(FLock);
  int FNext GUARDED_BY(FLock) = 0;
};

// to_char(x) as the session's Oracle writes it: numbers with the session's
// decimal character and without a leading zero (".25"); other values as the
// embedded backend's to_char gives them.
void SessionToChar(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  ResultToChar(
      context, argv[0],
      [](double value, char* buffer, const void* data) {
        return FormatNumberTo(value, static_cast<const TSession*>(data)->DecimalChar, buffer);
      },
      sqlite3_user_data(context));
}

// vorand_date_text(x): a literal written into a DATE column, as Oracle
// converts it (a text by the session's NLS_DATE_FORMAT, a number refused).
void SessionDateText(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const auto* session = static_cast<const TSession*>(sqlite3_user_data(context));
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      sqlite3_result_null(context);
      return;
    case SQLITE_TEXT: {
      const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                  static_cast<size_t>(sqlite3_value_bytes(argv[0])));
      const TDbDateParseResult parsed = ParseDateText(text, session->DateFormat);
      if (!parsed.Parts) {
        char head[16];
        std::snprintf(head, sizeof head, "ORA-%05d: ", parsed.ErrorCode);
        const std::string message = head + parsed.ErrorText;
        sqlite3_result_error(context, message.c_str(), -1);
        return;
      }
      const std::string iso = FormatIsoDate(*parsed.Parts);
      sqlite3_result_text(context, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      return;
    }
    default:
      sqlite3_result_error(context, "ORA-00932: inconsistent datatypes: expected DATE got NUMBER",
                           -1);
      return;
  }
}

// vorand_to_number(x): a column compared with a number, as Oracle converts
// it: numbers stay, a text that is a number (blanks around it allowed)
// becomes it, any other text fails the statement with ORA-01722.
void SessionToNumber(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_value(context, argv[0]);
    return;
  }
  std::string text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                   static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) ++digits;
  bool integral = true;
  if (i < text.size() && text[i] == '.') {
    integral = false;
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) ++digits;
  }
  if (digits > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    integral = false;
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t exponent = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j > exponent) i = j;
  }
  if (digits == 0 || i != text.size()) {
    sqlite3_result_error(context, "ORA-01722: invalid number", -1);
    return;
  }
  if (integral && digits <= 18) {
    sqlite3_result_int64(context, std::stoll(text));
  } else {
    sqlite3_result_double(context, std::stod(text));
  }
}

void ReturnToPool(const std::shared_ptr<TSession>& session) {
  TPoolState& pool = *session->Pool;
  TMutexLock lock(pool.Lock);
  session->InUse = false;
  --pool.Busy;
  if (pool.Destroyed) {
    LogOff(*session);
    --pool.Open;
  } else {
    pool.Idle.push_back(session);
  }
  pool.Released.Signal();
}

}  // namespace

std::shared_ptr<TSession> LogOn(TCallContext& context, const std::string& connect,
                                const std::string& user, const std::string& password) {
  const TServiceTarget target = TWorld::Get().ResolveService(connect);
  AtServer(context, nullptr);
  TWorld::Get().RoundTrip(kOciDoubleRoundTripSessionGet);
  if (password.empty()) Fail(1005, "null password given; logon denied");
  auto session = std::make_shared<TSession>();
  session->Generation = TWorld::Get().Generation();
  session->Path = target.Path;
  session->Db = OpenSqliteFile(target.Path, TSqliteOpenMode::Existing, 5000);
  sqlite3_stmt* lookup = nullptr;
  try {
    TWorld::Get().Logon().Check(session->Db.get(), lookup, target.Path, user, password);
  } catch (...) {
    sqlite3_finalize(lookup);
    throw;
  }
  EndAccountLookup(lookup);
  sqlite3_finalize(lookup);
  if (TWorld::Get().IsLocked(user)) Fail(28000, "the account is locked");
  session->User = UpperAscii(user);
  const int rc = sqlite3_create_function(session->Db.get(), "to_char", 1, SQLITE_UTF8,
                                         session.get(), SessionToChar, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(600, "internal error (to_char)");
  if (sqlite3_create_function(session->Db.get(), "vorand_date_text", 1, SQLITE_UTF8, session.get(),
                              SessionDateText, nullptr, nullptr) != SQLITE_OK) {
    Fail(600, "internal error (vorand_date_text)");
  }
  if (sqlite3_create_function(session->Db.get(), "vorand_to_number", 1,
                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SessionToNumber, nullptr,
                              nullptr) != SQLITE_OK) {
    Fail(600, "internal error (vorand_to_number)");
  }
  // The two dictionary views a client reads for the server's release and
  // character set (Oracle Database Reference: PRODUCT_COMPONENT_VERSION,
  // NLS_DATABASE_PARAMETERS), as a 19c database in AL32UTF8 answers them.
  if (sqlite3_exec(session->Db.get(),
                   "create temp view product_component_version ( product, version ) as "
                   "select 'Oracle Database 19c Enterprise Edition (OCI double)', '19.0.0.0.0'; "
                   "create temp view nls_database_parameters ( parameter, value ) as "
                   "select 'NLS_CHARACTERSET', 'AL32UTF8' union all "
                   "select 'NLS_NCHAR_CHARACTERSET', 'AL16UTF16'",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail(600, "internal error (dictionary views)");
  }
  session->ServerHandle = std::make_unique<OCIServer>(session.get());
  session->SessionHandle = std::make_unique<OCISession>(session.get());
  TWorld::Get().LiveSessions.fetch_add(1);
  return session;
}

void LogOff(TSession& session) noexcept {
  if (session.LoggedOff) return;
  session.LoggedOff = true;
  // A session the database's restart cut off has lost its open work.
  if (session.Generation != TWorld::Get().Generation()) MarkLost(session);
  for (auto& [sql, stmt] : session.Cache) sqlite3_finalize(stmt);
  session.Cache.clear();
  session.Shapes.clear();
  session.SpareRows = TRows();
  // A clean logoff commits what the session left open (the real client's
  // rule); a lost connection has lost it already.
  if (!session.Dead && session.Db && sqlite3_get_autocommit(session.Db.get()) == 0) {
    if (sqlite3_exec(session.Db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(session.Db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  session.Db.reset();
  session.Dead = true;
  TWorld::Get().LiveSessions.fetch_sub(1);
}

void CreatePool(TCallContext& context, OCISPool& pool, const std::string& connect,
                const std::string& user, const std::string& password, ub4 min, ub4 max,
                ub4 increment, OraText** poolName, ub4* poolNameLength) {
  if (pool.Created) Fail(24413, "Invalid number of sessions specified (pool exists)");
  if (max == 0 || min > max) Fail(24413, "Invalid number of sessions specified");
  TPoolState& state = *pool.State;
  TWorld::Get().ResolveService(connect);
  state.Connect = connect;
  state.User = user;
  state.Password = password;
  state.Min = min;
  state.Max = max;
  state.Increment = increment;
  for (ub4 i = 0; i < min; ++i) {
    std::shared_ptr<TSession> session = LogOn(context, connect, user, password);
    session->Pool = pool.State;
    TMutexLock lock(state.Lock);
    state.Idle.push_back(session);
    ++state.Open;
  }
  state.Name = TPoolDirectory::Get().Add(pool.State);
  pool.Created = true;
  *poolName = reinterpret_cast<OraText*>(state.Name.data());
  *poolNameLength = static_cast<ub4>(state.Name.size());
}

void DestroyPool(OCISPool& pool, ub4 mode) {
  TPoolState& state = *pool.State;
  std::vector<std::shared_ptr<TSession>> idle;
  {
    TMutexLock lock(state.Lock);
    if (state.Destroyed) return;
    if (state.Busy > 0 && (mode & OCI_SPD_FORCE) == 0) {
      TWorld::Get().Misuses.fetch_add(1);
      Fail(24422, "error occurred while trying to destroy the Session Pool (sessions in use)");
    }
    state.Destroyed = true;
    idle.swap(state.Idle);
    state.Open -= static_cast<int>(idle.size());
    state.Released.SignalAll();
  }
  for (const auto& session : idle) {
    std::lock_guard lock(session->Lock);
    LogOff(*session);
  }
  TPoolDirectory::Get().Remove(state.Name);
}

namespace {

// An idle session of the pool: the one with the tag asked for (found), else
// an untagged one, else (OCI_SESSGET_SPOOL_MATCHANY, or no tag asked) any.
std::shared_ptr<TSession> TakeIdle(TPoolState& pool, const TSessionRequest& request, bool& found)
    REQUIRES(pool.Lock) {
  auto pick = pool.Idle.end();
  for (auto it = pool.Idle.begin(); it != pool.Idle.end(); ++it) {
    if (!request.Tag.empty() && (*it)->Tag == request.Tag) {
      pick = it;
      found = true;
      break;
    }
  }
  for (auto it = pool.Idle.begin(); pick == pool.Idle.end() && it != pool.Idle.end(); ++it) {
    if ((*it)->Tag.empty()) pick = it;
  }
  if (pick == pool.Idle.end() && !pool.Idle.empty() &&
      (request.Tag.empty() || (request.Mode & OCI_SESSGET_SPOOL_MATCHANY) != 0)) {
    pick = pool.Idle.begin();
  }
  if (pick == pool.Idle.end()) return nullptr;
  std::shared_ptr<TSession> session = *pick;
  pool.Idle.erase(pick);
  return session;
}

std::shared_ptr<TSession> GetPooled(TCallContext& context, const std::shared_ptr<TPoolState>& pool,
                                    const TSessionRequest& request, bool& found) {
  {
    TMutexLock lock(pool->Lock);
    const auto wait =
        pool->GetMode == OCI_SPOOL_ATTRVAL_TIMEDWAIT && pool->WaitTimeoutMs != 0
            ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::milliseconds(pool->WaitTimeoutMs))
            : std::chrono::duration_cast<std::chrono::steady_clock::duration>(kLongestPoolWait);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool timedOut = false;
    for (;;) {
      if (pool->Destroyed) Fail(24416, "Invalid session Poolname was specified");
      if (std::shared_ptr<TSession> session = TakeIdle(*pool, request, found)) {
        session->InUse = true;
        ++pool->Busy;
        return session;
      }
      if (pool->Open < static_cast<int>(pool->Max) || pool->GetMode == OCI_SPOOL_ATTRVAL_FORCEGET) {
        ++pool->Open;  // room taken for a new session, logged on below
        break;
      }
      if (pool->GetMode == OCI_SPOOL_ATTRVAL_NOWAIT) Fail(24418, "Cannot open further sessions");
      if (timedOut) {
        Fail(24457, "OCISessionGet() could not find a free session in the specified timeout");
      }
      timedOut = !pool->Released.WaitUntil(pool->Lock, deadline);
    }
  }
  std::shared_ptr<TSession> session;
  try {
    session = LogOn(context, pool->Connect, pool->User, pool->Password);
  } catch (...) {
    TMutexLock lock(pool->Lock);
    --pool->Open;
    pool->Released.Signal();
    throw;
  }
  TMutexLock lock(pool->Lock);
  session->Pool = pool;
  session->InUse = true;
  ++pool->Busy;
  return session;
}

}  // namespace

TSessionGot GetSession(TCallContext& context, const TSessionRequest& request) {
  std::shared_ptr<TSession> session;
  bool found = false;
  if ((request.Mode & OCI_SESSGET_SPOOL) != 0) {
    std::shared_ptr<TPoolState> pool = TPoolDirectory::Get().Find(request.Database);
    if (!pool) Fail(24416, "Invalid session Poolname was specified");
    // Taking an idle session is no round trip: a lost connection or hang
    // armed for this get fails it before it takes one.
    if (context.Fault) AtServer(context, nullptr);
    session = GetPooled(context, pool, request, found);
  } else {
    if (request.Auth == nullptr) Fail(1017, "invalid username/password; logon denied");
    session = LogOn(context, request.Database, request.Auth->User, request.Auth->Password);
    session->InUse = true;
  }
  auto svc = std::make_unique<OCISvcCtx>();
  svc->Session = session;
  TWorld::Get().SessionsInUse.fetch_add(1);
  return {svc.release(), &session->Tag, found};
}

void ReleaseSession(OCISvcCtx* svc, const std::string& tag, ub4 mode) {
  std::unique_ptr<OCISvcCtx> owned(svc);
  std::shared_ptr<TSession> session = std::move(owned->Session);
  TWorld::Get().SessionsInUse.fetch_sub(1);
  std::lock_guard sessionLock(session->Lock);
  if (session->TransactionOpen() && (mode & OCI_SESSRLS_DROPSESS) == 0) {
    TWorld::Get().ReleasedWithOpenTransaction.fetch_add(1);
  }
  if (!session->Pool) {
    session->InUse = false;
    LogOff(*session);
    return;
  }
  if ((mode & OCI_SESSRLS_DROPSESS) != 0) {
    TPoolState& pool = *session->Pool;
    if (session->TransactionOpen()) TWorld::Get().ReleasedWithOpenTransaction.fetch_add(1);
    LogOff(*session);
    TMutexLock lock(pool.Lock);
    session->InUse = false;
    --pool.Busy;
    --pool.Open;
    pool.Released.Signal();
    return;
  }
  if ((mode & OCI_SESSRLS_RETAG) != 0) session->Tag = tag;
  ReturnToPool(session);
}

void Commit(TCallContext& context, TSession& session) {
  AtServer(context, &session);
  TWorld::Get().RoundTrip(kOciDoubleRoundTripCommit);
  session.ReadOnlyTransaction = false;
  sqlite3* db = session.Db.get();
  if (sqlite3_get_autocommit(db) != 0) return;
  const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    Fail(600, "internal error (commit failed: " + message + ")");
  }
}

void Rollback(TCallContext& context, TSession& session) {
  AtServer(context, &session);
  TWorld::Get().RoundTrip(kOciDoubleRoundTripRollback);
  session.ReadOnlyTransaction = false;
  sqlite3* db = session.Db.get();
  if (sqlite3_get_autocommit(db) != 0) return;
  if (sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail(600, std::string("internal error (rollback failed: ") + sqlite3_errmsg(db) + ")");
  }
}

void Ping(TCallContext& context, TSession& session) {
  AtServer(context, &session);
  TWorld::Get().RoundTrip(kOciDoubleRoundTripPing);
}

}  // namespace ocidouble
