#include "http/uHttpSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

// Bytes the strand reads from a spool file at a time.
constexpr std::size_t kFileReadBytes = 256 * 1024;

// An unnamed temporary file in dir (gone once closed), or -1.
int OpenSpoolFile(const std::string& dir) {
  std::string folder = dir;
  if (folder.empty()) {
    std::error_code ec;
    folder = std::filesystem::temp_directory_path(ec).string();
    if (ec) folder = "/tmp";
  }
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, removed at once.
  std::string pattern = folder + "/vorand-spool-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size, std::size_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool THttpSpoolBudget::TryAdd(std::atomic<std::size_t>& used, std::size_t limit,
                              std::size_t bytes) {
  std::size_t now = used.load(std::memory_order_relaxed);
  do {
    if (bytes > limit || now > limit - bytes) return false;
  } while (!used.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

bool THttpSpoolBudget::TryTake(std::size_t bytes, bool memory) {
  if (!TryAdd(FTotal, FTotalLimit, bytes)) return false;
  if (memory && !TryAdd(FMemory, FMemoryLimit, bytes)) {
    FTotal.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void THttpSpoolBudget::Give(std::size_t bytes, bool memory) {
  FTotal.fetch_sub(bytes, std::memory_order_relaxed);
  if (memory) FMemory.fetch_sub(bytes, std::memory_order_relaxed);
}

THttpSpooledAnswer::THttpSpooledAnswer(const THttpSpoolLimits& limits, THttpSpoolBudget& budget)
    : FLimits(limits), FBudget(budget) {}

THttpSpooledAnswer::~THttpSpooledAnswer() {
  TMutexLock lock(FLock);
  DropAll();
  if (FFile >= 0) ::close(FFile);
}

void THttpSpooledAnswer::DropAll() {
  if (FMemoryBytes > 0) FBudget.Give(FMemoryBytes, true);
  FMemory.clear();
  FMemoryBytes = 0;
  if (FFileWrite > FFileRead) FBudget.Give(FFileWrite - FFileRead, false);
  FFileRead = FFileWrite = 0;
  if (FFile >= 0) {
    ::close(FFile);  // the file goes with its last descriptor
    FFile = -1;
  }
}

bool THttpSpooledAnswer::AppendToFile(const std::string& bytes) {
  if (FFile < 0) FFile = OpenSpoolFile(FLimits.Dir);
  if (FFile < 0) return false;
  if (!FBudget.TryTake(bytes.size(), false)) return false;
  if (!WriteAll(FFile, bytes.data(), bytes.size(), FFileWrite)) {
    FBudget.Give(bytes.size(), false);
    return false;
  }
  FFileWrite += bytes.size();
  return true;
}

bool THttpSpooledAnswer::Append(std::string& bytes, bool& wakeDrainer) {
  wakeDrainer = false;
  TMutexLock lock(FLock);
  if (FAbandoned || FBroken) return false;
  if (bytes.empty()) return true;
  const std::size_t pending = FMemoryBytes + (FFileWrite - FFileRead);
  bool ok = pending + bytes.size() <= FLimits.AnswerMaxBytes;
  if (ok) {
    // Memory while the file holds nothing still to send (the order of the
    // bytes is kept), within the answer's share and the memory budget.
    const bool memory = FFileWrite == FFileRead &&
                        FMemoryBytes + bytes.size() <= FLimits.AnswerMemoryBytes &&
                        FBudget.TryTake(bytes.size(), true);
    if (memory) {
      FMemoryBytes += bytes.size();
      FMemory.push_back(std::move(bytes));
    } else {
      ok = AppendToFile(bytes);
    }
  }
  bytes.clear();
  if (!ok) {
    FBroken = true;
    DropAll();
  }
  wakeDrainer = FDrainerWaits;
  FDrainerWaits = false;
  return ok;
}

void THttpSpooledAnswer::Finish(bool broken, bool& wakeDrainer) {
  TMutexLock lock(FLock);
  FFinished = true;
  if (broken) FEndsBroken = true;
  wakeDrainer = FDrainerWaits;
  FDrainerWaits = false;
}

bool THttpSpooledAnswer::Failed() const {
  TMutexLock lock(FLock);
  return FAbandoned || FBroken;
}

THttpSpooledAnswer::TNext THttpSpooledAnswer::Take(std::string& out) {
  out.clear();
  TMutexLock lock(FLock);
  if (FBroken || FAbandoned) return TNext::Broken;
  if (!FMemory.empty()) {
    out = std::move(FMemory.front());
    FMemory.pop_front();
    FMemoryBytes -= out.size();
    FBudget.Give(out.size(), true);
    return TNext::Bytes;
  }
  if (FFileWrite > FFileRead) {
    const std::size_t size = std::min(kFileReadBytes, FFileWrite - FFileRead);
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pread(FFile, out.data() + done, size - done, static_cast<off_t>(FFileRead + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        out.clear();
        FBroken = true;
        DropAll();
        return TNext::Broken;
      }
      done += static_cast<std::size_t>(n);
    }
    FFileRead += size;
    FBudget.Give(size, false);
    if (FFileRead == FFileWrite) {
      // Drained: the file starts over, and new bytes may go to memory again.
      FFileRead = FFileWrite = 0;
      if (::ftruncate(FFile, 0) != 0) {
        ::close(FFile);
        FFile = -1;
      }
    }
    return TNext::Bytes;
  }
  if (FFinished) return FEndsBroken ? TNext::Broken : TNext::Done;
  FDrainerWaits = true;
  return TNext::Wait;
}

void THttpSpooledAnswer::Abandon() {
  TMutexLock lock(FLock);
  FAbandoned = true;
  DropAll();
}

std::size_t THttpSpooledAnswer::Pending() const {
  TMutexLock lock(FLock);
  return FMemoryBytes + (FFileWrite - FFileRead);
}

bool THttpSpooledAnswer::UsesFile() const {
  TMutexLock lock(FLock);
  return FFile >= 0;
}
