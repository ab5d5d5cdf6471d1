#pragma once
// The control functions of the OCI client-library double (libvorand_ocidouble.so,
// built from tests/ocidouble/). The double exports the OCI calls that the
// Oracle backend's loader resolves, implemented over embedded database files,
// and these functions, with which a test arranges what the "database" does:
// which connect identifier names which file, which service is down, which
// account is locked, which call fails how; and reads what happened: live
// handles and sessions, threads meeting in one handle, round trips.
//
// A test reaches them through tests/support/uOciDouble.h (dlopen of the
// built library by path, typed wrappers); a server started as a child
// process gets its services from the environment instead:
//   VORAND_OCI_DOUBLE_SERVICES="name=/path/file.db;name2=/other.db"
// (read once, at the first use of the double in the process), and faults
// armed at the double's first use:
//   VORAND_OCI_DOUBLE_FAULTS="lost:OCIStmtFetch2:3,hang:OCITransCommit:1,fault:OCIStmtExecute:2:942"
// (kind:function:nth[:oraCode], as ArmConnectionLost / ArmHang / ArmFault);
// and VORAND_OCI_DOUBLE_COUNTERS=/path/file has the round-trip counters
// written there at the end of the process, one "kind value" line each
// (all session_get execute fetch commit rollback ping alter_session), then
// what was still open: sessions_in_use live_sessions live_service_contexts
// live_statements live_handles.
//
// Connect identifiers are compared without regard to letter case, as are
// user names. Every function is safe from any thread; the state they change
// is the double's one process-wide state (the library has no other place for
// it: the OCI calls carry no context of the test).

#include <cstdint>

// The kinds of round trip the double counts (those calls that cost a round
// trip to the server in the real client).
enum VorandOciDoubleRoundTrip : int {
  kOciDoubleRoundTripAll = 0,           // the sum of the kinds below
  kOciDoubleRoundTripSessionGet = 1,    // OCISessionGet that logs on a new physical session
  kOciDoubleRoundTripExecute = 2,       // OCIStmtExecute (any statement)
  kOciDoubleRoundTripFetch = 3,         // OCIStmtFetch2 beyond the rows already at the client
  kOciDoubleRoundTripCommit = 4,        // OCITransCommit
  kOciDoubleRoundTripRollback = 5,      // OCITransRollback
  kOciDoubleRoundTripPing = 6,          // OCIPing
  kOciDoubleRoundTripAlterSession = 7,  // the executes among them that ran "alter session ..."
};

extern "C" {

// ---- Services ----

// Maps a connect identifier to an embedded database file (which must carry
// the account table vorand_account). Mapping a name again replaces it.
void VorandOciDouble_MapService(const char* name, const char* path);
// Forgets every mapping, the environment's included, and every "down" mark
// and locked account.
void VorandOciDouble_UnmapAll(void);
// A service marked down refuses logons with ORA-12541 (no listener); its
// sessions already open go on working.
void VorandOciDouble_SetServiceDown(const char* name, int down);
// A locked account refuses logons with ORA-28000 (after the password check
// passes, as the server does it).
void VorandOciDouble_LockAccount(const char* user, int locked);

// ---- Faults ----
// function: the OCI name, e.g. "OCIStmtExecute"; nth: 1 for the next call of
// that function from now on, 2 for the one after, ... Each arming adds a
// fault; a fault fires once. Returns 0, or -1 for an unknown function name
// or nth < 1.

// The call fails with ORA-<oraCode> (with OCI_ERROR) and does nothing else.
int VorandOciDouble_ArmFault(const char* function, int nth, int oraCode);
// The connection is lost in that call: it fails with ORA-03113, and every
// later call on that session (or a statement of it) with ORA-03114; its
// server status reads OCI_SERVER_NOT_CONNECTED and OCIPing fails. Work not
// committed is gone. A lost call without a session (OCISessionGet of a new
// session) fails with ORA-03113 alone.
int VorandOciDouble_ArmConnectionLost(const char* function, int nth);
// The call hangs: it returns only when the session's call timeout
// (OCI_ATTR_CALL_TIMEOUT) has passed, failing with ORA-03156; without a
// call timeout it is held for at most 60 seconds and then fails the same
// way. The session is dead afterwards (as lost).
int VorandOciDouble_ArmHang(const char* function, int nth);
// "Restarts the database": every session logged on until now, those idle
// in pools included, fails its next call that reaches the server
// (OCIStmtExecute, a fetch beyond the rows at the client, commit, roll
// back, ping; a fetch of rows the client holds still delivers them) with
// ORA-03113,
// and every call after that with ORA-03114, as the server ends every
// connection when it stops. Their uncommitted work is gone. Taking an idle
// session from a pool is no round trip and succeeds. New logons work.
// A server started as a child process restarts it at a signal instead:
//   VORAND_OCI_DOUBLE_RESTART_SIGNAL=12  (the signal's number, e.g. SIGUSR2)
void VorandOciDouble_RestartDatabase(void);
// Disarms every fault not yet fired.
void VorandOciDouble_ClearFaults(void);

// ---- What happened ----

// Handles and descriptors allocated and not yet freed (environment, error,
// authentication, pool, service context, statement, bind, define, parameter),
// of one type (an OCI_HTYPE_* / OCI_DTYPE_* value), or of all types for 0.
// Binds and defines count while their statement lives (they go with it).
std::int64_t VorandOciDouble_LiveHandles(unsigned type);
// Physical sessions logged on and not yet logged off: idle ones in pools,
// those handed out, and standalone ones.
std::int64_t VorandOciDouble_LiveSessions(void);
// Sessions handed out by OCISessionGet and not yet released.
std::int64_t VorandOciDouble_SessionsInUse(void);
// Sessions handed out and released with a transaction still open (the
// session keeps it, as in the real client: the caller must roll back first).
std::int64_t VorandOciDouble_ReleasedWithOpenTransaction(void);
// Times a thread entered a service context or error handle (or a statement
// of that service context) while another thread was inside it.
std::int64_t VorandOciDouble_ConcurrencyViolations(void);
// Misuse of the interface reported with OCI_INVALID_HANDLE or an error: a
// wrong handle type, a statement from OCIStmtPrepare2 freed with
// OCIHandleFree, a handle freed twice, a pool destroyed with sessions out
// or freed without OCISessionPoolDestroy; also an environment created
// without OCI_THREADED, and a bind without a value buffer (outside
// OCI_DATA_AT_EXEC), which the calls do not refuse.
std::int64_t VorandOciDouble_Misuses(void);
// Round trips of a kind (VorandOciDoubleRoundTrip) since the last reset.
std::int64_t VorandOciDouble_RoundTrips(int kind);
// Calls of an OCI function since the last reset (-1 for an unknown name).
std::int64_t VorandOciDouble_Calls(const char* function);
// Zeroes the round-trip, call, misuse and violation counters (never the
// live handle and session counts).
void VorandOciDouble_ResetCounters(void);

// ---- Client ----

// The release OCIClientVersion reports (default 19.3). Below 18 the double
// refuses OCI_ATTR_CALL_TIMEOUT as an older client would (ORA-24315).
void VorandOciDouble_SetClientVersion(int major, int minor);

}  // extern "C"
