#pragma once
// What every OCI call of the double shares: the fault armed for it, and the
// point where it reaches the "server" (AtServer), where a dead session is
// refused and a lost connection or a hang happens.
// Threads: per call; the session passed is locked by the caller.

#include <optional>

#include "uOciDoubleHandles.h"
#include "uOciDoubleWorld.h"

namespace ocidouble {

struct TCallContext {
  TCall Call;
  // A lost connection or hang armed for this call, not yet fired.
  std::optional<TFault> Fault;
};

// Whether the call reaches the server (faults of the kinds Lost and Hang
// fire there, inside the call; elsewhere they fire on entry as errors).
bool IsServerCall(TCall call);

// The call reaches the server over session (null: a logon not yet made):
// raises ORA-03114 for a dead session, ORA-03113 for one logged on before
// the database restarted (which is dead from then on), and fires the
// call's fault.
// roundTrip false: the call is served from what the client holds (a fetch
// of prefetched rows), so a restart of the database goes unnoticed.
void AtServer(TCallContext& context, TSession* session, bool roundTrip = true);

// The connection of session is gone: its open work is lost.
void MarkLost(TSession& session);

}  // namespace ocidouble
