#include "uOciDoubleHandles.h"

#include "uOciDoubleWorld.h"

namespace ocidouble {

namespace {

// A small number per thread, for the use marks (0 means "nobody").
std::uint64_t ThisThread() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t id = next.fetch_add(1);
  return id;
}

}  // namespace

THandleRegistry& THandleRegistry::Get() {
  // Never destroyed, as the state of uOciDoubleWorld.h: a handle may be
  // freed while the process exits.
  static THandleRegistry* const registry = new THandleRegistry();
  return *registry;
}

void THandleRegistry::Add(const THandle* handle) {
  TMutexLock lock(FLock);
  FLive.insert(handle);
}

void THandleRegistry::Remove(const THandle* handle) {
  TMutexLock lock(FLock);
  FLive.erase(handle);
}

bool THandleRegistry::Contains(const void* p) {
  TMutexLock lock(FLock);
  return FLive.count(p) != 0;
}

THandle::THandle(ub4 type, TKind kind, bool counted) : Type(type), Kind(kind), Counted(counted) {
  THandleRegistry::Get().Add(this);
  if (Counted) TWorld::Get().HandleAllocated(Type);
}

THandle::~THandle() {
  THandleRegistry::Get().Remove(this);
  if (Counted) TWorld::Get().HandleFreed(Type);
  Magic = 0;
}

TUse::TUse(TUseMark* mark) {
  if (mark == nullptr) return;
  const std::uint64_t me = ThisThread();
  std::uint64_t expected = 0;
  if (mark->Owner.compare_exchange_strong(expected, me)) {
    FMark = mark;
  } else if (expected != me) {
    TWorld::Get().ConcurrencyViolations.fetch_add(1);
  }
}

TUse::~TUse() {
  if (FMark != nullptr) FMark->Owner.store(0);
}

TSession::~TSession() = default;

}  // namespace ocidouble

oci::OCIStmt::~OCIStmt() = default;
