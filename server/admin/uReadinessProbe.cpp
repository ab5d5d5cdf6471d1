#include "server/admin/uReadinessProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/uKwExcept.h"
#include "server/pipeline/uRequestHistory.h"

TReadinessProbe::TReadinessProbe(TLogonCheck logon, std::string logDir,
                                 std::chrono::milliseconds keepFor, TClock clock)
    : FLogon(std::move(logon)),
      FLogDir(std::move(logDir)),
      FKeepFor(keepFor),
      FClock(std::move(clock)) {}

TReadiness TReadinessProbe::Check() {
  {
    TMutexLock lock(FLock);
    for (;;) {
      if (FHasResult && FClock() - FProbedAt < FKeepFor) return FResult;
      if (!FProbing) break;
      // Another caller is probing: the outcome before it, or (before the
      // first outcome) wait for it.
      if (FHasResult) return FResult;
      FProbeDone.Wait(FLock);
    }
    FProbing = true;
  }
  TReadiness result;
  try {
    result = Probe();
  } catch (...) {
    Finish(nullptr);  // out of memory: the next caller probes again
    throw;
  }
  Finish(&result);
  return result;
}

void TReadinessProbe::Finish(const TReadiness* result) {
  {
    TMutexLock lock(FLock);
    FProbing = false;
    if (result != nullptr) {
      FResult = *result;
      FProbedAt = FClock();
      FHasResult = true;
      ++FProbes;
    }
  }
  FProbeDone.SignalAll();
}

int TReadinessProbe::ProbeCount() const {
  TMutexLock lock(FLock);
  return FProbes;
}

TReadiness TReadinessProbe::Probe() const {
  TReadiness result;
  try {
    FLogon();
  } catch (const Exception& e) {
    // The layer's messages name the ORA code and text, never the password.
    result.Reason = OneLineText("database logon with the resource account failed: " + e.Message());
    return result;
  } catch (const std::exception& e) {
    result.Reason =
        OneLineText(std::string("database logon with the resource account failed: ") + e.what());
    return result;
  }
  if (const std::string problem = LogFolderWriteProblem(FLogDir); !problem.empty()) {
    result.Reason = OneLineText("log folder \"" + FLogDir + "\" is not writable: " + problem);
    return result;
  }
  result.Ready = true;
  result.Reason = "ready";
  return result;
}

std::string LogFolderWriteProblem(const std::string& folder) {
  const std::string path = folder + "/.vorand-ready-" + std::to_string(::getpid());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  // A line as long as a log line: a full disk (or a quota, or a file size
  // limit) still lets an empty file be made, but takes no line.
  const std::string line(kProbeLineBytes - 2, 'x');
  const std::string text = line + "\r\n";
  const ssize_t written = ::write(fd, text.data(), text.size());
  std::string problem;
  if (written < 0) {
    problem = std::strerror(errno);
  } else if (static_cast<std::size_t>(written) != text.size()) {
    problem = "a line could not be written whole";
  }
  ::close(fd);
  if (::unlink(path.c_str()) != 0 && problem.empty()) problem = std::strerror(errno);
  return problem;
}
