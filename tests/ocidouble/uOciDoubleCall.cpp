#include "uOciDoubleCall.h"

#include <chrono>
#include <thread>

namespace ocidouble {

namespace {

// How long a hang holds a call whose session has no call timeout.
constexpr unsigned kLongestHangMs = 60000;

}  // namespace

bool IsServerCall(TCall call) {
  switch (call) {
    case TCall::SessionGet:
    case TCall::StmtExecute:
    case TCall::StmtFetch2:
    case TCall::TransCommit:
    case TCall::TransRollback:
    case TCall::Ping:
      return true;
    default:
      return false;
  }
}

void MarkLost(TSession& session) {
  if (session.Dead) return;
  // What the server had not committed is rolled back when the connection
  // goes; the file is left as the last commit made it.
  if (session.Db && sqlite3_get_autocommit(session.Db.get()) == 0) {
    sqlite3_exec(session.Db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  session.Dead = true;
  session.ReadOnlyTransaction = false;
}

void AtServer(TCallContext& context, TSession* session, bool roundTrip) {
  if (session != nullptr && session->Dead) Fail(3114, "not connected to ORACLE");
  if (roundTrip && session != nullptr && session->Generation != TWorld::Get().Generation()) {
    // The database restarted since the logon: the server end of the
    // connection is gone, and the client learns it at its next round trip
    // (Oracle Database Error Messages: ORA-03113 "end-of-file on
    // communication channel", the connection between client and server
    // was broken; every later call ORA-03114 "not connected to ORACLE").
    MarkLost(*session);
    Fail(3113, "end-of-file on communication channel");
  }
  if (!context.Fault) return;
  const TFault fault = *context.Fault;
  context.Fault.reset();
  switch (fault.Kind) {
    case TFaultKind::Error:
      Fail(fault.Code, "error injected by the OCI double");
    case TFaultKind::Lost:
      if (session != nullptr) MarkLost(*session);
      Fail(3113, "end-of-file on communication channel");
    case TFaultKind::Hang: {
      const unsigned waitMs = session != nullptr && session->CallTimeoutMs != 0
                                  ? session->CallTimeoutMs
                                  : kLongestHangMs;
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      if (session != nullptr) MarkLost(*session);
      Fail(3156, "OCI call timed out");
    }
  }
}

}  // namespace ocidouble
