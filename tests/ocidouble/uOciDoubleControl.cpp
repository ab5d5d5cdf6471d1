// The control functions of uOciDoubleControl.h over the double's state.

#include "uOciDoubleControl.h"

#include "uOciDoubleWorld.h"

#define VORAND_DOUBLE_EXPORT __attribute__((visibility("default")))

using ocidouble::TFault;
using ocidouble::TFaultKind;
using ocidouble::TWorld;

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

extern "C" {

VORAND_DOUBLE_EXPORT void VorandOciDouble_MapService(const char* name, const char* path) {
  TWorld::Get().MapService(Text(name), Text(path));
}

VORAND_DOUBLE_EXPORT void VorandOciDouble_UnmapAll(void) { TWorld::Get().UnmapAll(); }

VORAND_DOUBLE_EXPORT void VorandOciDouble_SetServiceDown(const char* name, int down) {
  TWorld::Get().SetServiceDown(Text(name), down != 0);
}

VORAND_DOUBLE_EXPORT void VorandOciDouble_LockAccount(const char* user, int locked) {
  TWorld::Get().LockAccount(Text(user), locked != 0);
}

VORAND_DOUBLE_EXPORT int VorandOciDouble_ArmFault(const char* function, int nth, int oraCode) {
  if (oraCode <= 0) return -1;
  return TWorld::Get().Arm(Text(function), nth, TFault{TFaultKind::Error, oraCode}) ? 0 : -1;
}

VORAND_DOUBLE_EXPORT int VorandOciDouble_ArmConnectionLost(const char* function, int nth) {
  return TWorld::Get().Arm(Text(function), nth, TFault{TFaultKind::Lost, 3113}) ? 0 : -1;
}

VORAND_DOUBLE_EXPORT int VorandOciDouble_ArmHang(const char* function, int nth) {
  return TWorld::Get().Arm(Text(function), nth, TFault{TFaultKind::Hang, 3156}) ? 0 : -1;
}

VORAND_DOUBLE_EXPORT void VorandOciDouble_ClearFaults(void) { TWorld::Get().ClearFaults(); }

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_LiveHandles(unsigned type) {
  return TWorld::Get().LiveHandles(type);
}

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_LiveSessions(void) {
  return TWorld::Get().LiveSessions.load();
}

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_SessionsInUse(void) {
  return TWorld::Get().SessionsInUse.load();
}

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_ReleasedWithOpenTransaction(void) {
  return TWorld::Get().ReleasedWithOpenTransaction.load();
}

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_ConcurrencyViolations(void) {
  return TWorld::Get().ConcurrencyViolations.load();
}

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_Misuses(void) {
  return TWorld::Get().Misuses.load();
}

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_RoundTrips(int kind) {
  return TWorld::Get().RoundTrips(kind);
}

VORAND_DOUBLE_EXPORT std::int64_t VorandOciDouble_Calls(const char* function) {
  const auto call = ocidouble::CallByName(Text(function));
  return call ? TWorld::Get().Calls(*call) : -1;
}

VORAND_DOUBLE_EXPORT void VorandOciDouble_ResetCounters(void) { TWorld::Get().ResetCounters(); }

VORAND_DOUBLE_EXPORT void VorandOciDouble_RestartDatabase(void) { TWorld::Get().RestartDatabase(); }

VORAND_DOUBLE_EXPORT void VorandOciDouble_SetClientVersion(int major, int minor) {
  TWorld::Get().SetClientVersion(major, minor);
}

}  // extern "C"
