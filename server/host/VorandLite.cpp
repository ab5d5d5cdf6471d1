// VorandLite: the REST data server. Without switches it runs as the systemd
// service; "-console" (or "/console", any case) runs it in the terminal;
// "-install" and "-uninstall" register and remove the service. The switches
// "loglevel" and "logmachine" set the logging options.

#include <iostream>
#include <string>
#include <vector>

#include "common/uKwCommon.h"
#include "common/uKwLogging.h"
#include "common/uKwWinUtils.h"
#include "db/uDbEnvironment.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "server/config/uVorandConfig.h"
#include "server/host/uConsoleHost.h"
#include "server/host/uHTTPWindowsServerTemplate.h"
#include "server/host/uServiceHost.h"
#include "server/host/uTerminationSignals.h"
#include "server/host/uVorandLiteMain.h"
#include "server/resources/uBOFactory.h"
#include "server/serialization/uKwSerializer.h"

int main(int argc, char** argv) {
  // Before any other thread exists: every thread inherits the signal mask.
  BlockTerminationSignals();
  SetCommandLine(argc, argv);
  InitAppFolders();
  ReadLoggingSwitches(argc, argv);
  const std::vector<std::string>& args = CommandLineParams();

  try {
    // The resource classes and the payload readers, filled once before the
    // listener can open and only read afterwards.
    // The resources' environment: the process's logger and database
    // environment, and the settings the preparation loads before the
    // listener opens.
    static const TResourceEnvironment resources{ServerLogger(), TDbEnvironment::Process(),
                                                VorandSettings()};
    static TBOFactory factory(resources);
    RegisterCatalogue(factory);
    RegisterStandardDeserializers(DeserializerFactory());

    THTTPWindowsServerTemplate host;
    TVorandLiteServerLogic logic(host, factory, DeserializerFactory());
    host.SetServerLogic(&logic);

    if (HasHostSwitch(args, "install")) {
      TServiceUnit unit;
      unit.ExecPath = AppDir() + "VorandLite";
      unit.ProgramData = EnvValue("PROGRAMDATA");
      return InstallService(host, unit, std::cout, std::cerr);
    }
    if (HasHostSwitch(args, "uninstall")) return UninstallService(host, std::cout, std::cerr);
    if (HasHostSwitch(args, "console")) return RunConsole(host, logic, std::cout, std::cerr);
    return RunService(host);
  } catch (const std::exception& e) {
    std::cerr << "VorandLite: " << e.what() << std::endl;
    ServerLogger().Flush();
    return 1;
  }
}
