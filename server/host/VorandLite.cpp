// VorandLite: the REST data server. Without switches it runs as the systemd
// service; "-console" (or "/console", any case) runs it in the terminal;
// "-install" and "-uninstall" register and remove the service. The switches
// "loglevel" and "logmachine" set the logging options.

#include <malloc.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/uCpuBudget.h"
#include "common/uKwCommon.h"
#include "common/uKwLogging.h"
#include "common/uKwWinUtils.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbEnvironment.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "server/config/uVorandConfig.h"
#include "server/host/uConsoleHost.h"
#include "server/host/uHTTPWindowsServerTemplate.h"
#include "server/host/uHeapTrimmer.h"
#include "server/host/uServiceHost.h"
#include "server/host/uTerminationSignals.h"
#include "server/host/uVorandLiteMain.h"
#include "server/resources/uBOFactory.h"
#include "server/serialization/uKwSerializer.h"

// Blocks of this size and larger are mapped on their own and given back to
// the system when freed. Without a fixed threshold glibc raises it to the
// largest block freed so far (up to 32 MiB), after which the buffers of
// large answers stay in the heaps of the request workers (one per thread)
// and the resident size grows with every worker that served one.
constexpr int kMmapThresholdBytes = 512 * 1024;
// Fixing the mmap threshold also fixes the trim threshold (128 KiB by
// default), after which every request would give the top of its heap back
// and fault it in again. Free heap tops up to this size are kept.
constexpr int kTrimThresholdBytes = 32 * 1024 * 1024;
// What the heaps keep free is given back at this interval, so that the
// resident size returns near its idle size soon after a burst of load.
constexpr auto kHeapTrimInterval = std::chrono::seconds(20);
// Heaps (arenas) per usable CPU: threads beyond share them. glibc's default
// of eight per core leaves every request thread a heap of its own, each
// holding what its largest answer left.
constexpr std::size_t kArenasPerCpu = 2;
// Pooled embedded connections beyond this many per file that have been idle
// this long are closed by the trimming thread: their schemas and statement
// caches stay resident after a burst otherwise. The next burst
// reopens them; at 64 connections its CPU and latency could not be told from
// a warm burst's.
constexpr auto kIdleConnectionClose = std::chrono::seconds(30);
constexpr std::size_t kIdleConnectionsKept = 4;

int main(int argc, char** argv) {
  {
    // Before anything is opened: --help, --version and a wrong switch end here.
    const std::vector<std::string> params(argv + 1, argv + argc);
    if (const std::optional<int> answered = CheckServerCommandLine(params, std::cout, std::cerr))
      return *answered;
  }
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
  mallopt(M_ARENA_MAX, static_cast<int>(kArenasPerCpu * UsableCpuCount()));
  // Before any database connection exists.
  ConfigureSqliteForPooledConnections();
  // Before any other thread exists: every thread inherits the signal mask.
  BlockTerminationSignals();
  // Pooled database connections unused for a trim interval give up their
  // page caches first, and those beyond a few unused for longer are closed
  // (they are most of what a burst leaves resident).
  const THeapTrimmer trimmer(kHeapTrimInterval, [] {
    ReleaseIdleSqliteMemory(kHeapTrimInterval);
    CloseIdleSqliteConnections(kIdleConnectionClose, kIdleConnectionsKept);
  });
  const TAppFolders folders = RunningAppFolders();
  {
    TLogSettings logSettings;
    ReadLoggingSwitches(argc, argv, logSettings);
    ServerLogger().ApplySettings(logSettings);
  }
  const std::vector<std::string> args = CommandLineParams(argc, argv);

  try {
    // The resources' environment: the process's logger, the database
    // environment and the settings, which the logic's preparation fills
    // before the listener opens. The resource classes and the payload
    // readers are filled once before the listener can open and only read
    // afterwards.
    static TDbEnvironment database;
    static TVorandSettings settings;
    static const TResourceEnvironment resources{.Logger = ServerLogger(),
                                                .Database = database,
                                                .Settings = settings,
                                                .CacheDir = folders.CacheDir};
    static TBOFactory factory(resources);
    RegisterCatalogue(factory);
    TDeserializerFactory readers;
    RegisterStandardDeserializers(readers);

    THTTPWindowsServerTemplate host(ServerLogger());
    TVorandLiteServerLogic logic(host.Settings(), settings, factory, readers);
    host.SetServerLogic(&logic);

    if (HasHostSwitch(args, "install")) {
      TServiceUnit unit;
      unit.ExecPath = folders.AppDir + "VorandLite";
      unit.ProgramData = EnvValue("PROGRAMDATA");
      return InstallService(host, unit, std::cout, std::cerr);
    }
    if (HasHostSwitch(args, "uninstall")) return UninstallService(host, std::cout, std::cerr);
    if (HasHostSwitch(args, "console")) return RunConsole(host, logic, std::cout, std::cerr);
    return RunService(host);
  } catch (const std::exception& e) {
    std::cerr << "VorandLite: " << StartFailureText(e) << std::endl;
    ServerLogger().Flush();
    return 1;
  }
}
