#pragma once
// The spool of a streamed answer: its producer (a request worker reading rows
// at the database's speed) appends the framed bytes and returns to its pool
// at once; the connection's strand takes them out as the client accepts
// them. Bytes stay in memory up to a per-answer share (and while all spools
// together stay within their memory budget), beyond that they go to an
// unnamed temporary file in the spool folder, which disappears with the
// spool. All spools of a listener share one byte budget; each answer has a
// cap. A spool that cannot take more (cap, budget, a write that fails, a
// full disk) fails the answer: the client gets a broken one.
//
// Threads: THttpSpoolBudget is safe from any thread. THttpSpooledAnswer is
// shared by one producer and the connection's strand, each calling its own
// side; its lock guards the state between them.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "common/uThreadAnnotations.h"

struct THttpSpoolLimits {
  std::string Dir;                          // temporary files; empty: the system's
  std::size_t AnswerMemoryBytes = 2 << 20;  // in memory per answer, before its file
  std::size_t AnswerMaxBytes = 512u << 20;  // spooled and not yet sent, per answer
};

class THttpSpoolBudget {
 public:
  THttpSpoolBudget(std::size_t totalBytes, std::size_t memoryBytes)
      : FTotalLimit(totalBytes), FMemoryLimit(memoryBytes) {}
  // Bytes spooled and not yet sent (memory and files), and of them in memory.
  bool TryTake(std::size_t bytes, bool memory);
  void Give(std::size_t bytes, bool memory);
  std::size_t Total() const { return FTotal.load(std::memory_order_relaxed); }
  std::size_t Memory() const { return FMemory.load(std::memory_order_relaxed); }

 private:
  static bool TryAdd(std::atomic<std::size_t>& used, std::size_t limit, std::size_t bytes);
  const std::size_t FTotalLimit;
  const std::size_t FMemoryLimit;
  std::atomic<std::size_t> FTotal{0};
  std::atomic<std::size_t> FMemory{0};
};

class THttpSpooledAnswer {
 public:
  THttpSpooledAnswer(const THttpSpoolLimits& limits, THttpSpoolBudget& budget);
  ~THttpSpooledAnswer();  // gives the budget back, closes (and so deletes) the file
  THttpSpooledAnswer(const THttpSpooledAnswer&) = delete;
  THttpSpooledAnswer& operator=(const THttpSpooledAnswer&) = delete;

  // ---- The producer's side
  // Appends bytes (taken, `bytes` is left empty). False when the answer has
  // failed: the spool could not take them (the answer is broken from now on)
  // or the client is gone. wakeDrainer is set when the strand waits for
  // bytes and must be told.
  bool Append(std::string& bytes, bool& wakeDrainer) EXCLUDES(FLock);
  // The last bytes have been appended; broken: what is spooled still goes
  // out, then the answer ends without its closing chunk. wakeDrainer as for
  // Append.
  void Finish(bool broken, bool& wakeDrainer) EXCLUDES(FLock);
  // True when the client is gone or the spool failed.
  bool Failed() const EXCLUDES(FLock);

  // ---- The strand's side
  enum class TNext { Bytes, Wait, Done, Broken };
  // The next bytes to write into `out` (Bytes); Wait: nothing yet, the
  // producer wakes the strand (wakeDrainer) once there is; Done: the answer
  // is complete; Broken: it must end here.
  TNext Take(std::string& out) EXCLUDES(FLock);
  // The client is gone (or was cut off): the spooled bytes are dropped and
  // the producer's next Append fails.
  void Abandon() EXCLUDES(FLock);

  // Bytes spooled and not yet taken; whether a file holds some of them.
  std::size_t Pending() const EXCLUDES(FLock);
  bool UsesFile() const EXCLUDES(FLock);

 private:
  bool AppendToFile(const std::string& bytes) REQUIRES(FLock);
  void DropAll() REQUIRES(FLock);

  const THttpSpoolLimits& FLimits;
  THttpSpoolBudget& FBudget;
  mutable TMutex FLock;
  std::deque<std::string> FMemory GUARDED_BY(FLock);
  std::size_t FMemoryBytes GUARDED_BY(FLock) = 0;
  int FFile GUARDED_BY(FLock) = -1;
  std::size_t FFileRead GUARDED_BY(FLock) = 0;   // next byte to take
  std::size_t FFileWrite GUARDED_BY(FLock) = 0;  // end of the bytes written
  bool FFinished GUARDED_BY(FLock) = false;
  bool FBroken GUARDED_BY(FLock) = false;      // the spool failed: nothing more goes out
  bool FEndsBroken GUARDED_BY(FLock) = false;  // the producer broke it: what is spooled goes out
  bool FAbandoned GUARDED_BY(FLock) = false;
  bool FDrainerWaits GUARDED_BY(FLock) = false;
};
