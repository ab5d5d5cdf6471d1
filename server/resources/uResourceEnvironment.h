#pragma once
// TResourceEnvironment: what a resource object works with besides its
// request: the logger, the database environment its sessions log on in, the
// settings and a clock. The program builds one at start-up and hands it to
// TBOFactory, which passes it to every resource it creates; tests build their
// own (a logger writing to a memory sink, a database environment of their
// own). Every reference must outlive the resources made with it.
//
// Threads: shared by every request thread; read only. The settings are
// written once before the listener opens.

#include <ctime>
#include <functional>
#include <string>

class TKwLogger;         // common/uKwLogging.h
class TDbEnvironment;    // db/uDbEnvironment.h
struct TVorandSettings;  // server/config/uVorandConfig.h

struct TResourceEnvironment {
  TKwLogger& Logger;
  TDbEnvironment& Database;
  const TVorandSettings& Settings;
  std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
  // The program's cache folder (TAppFolders::CacheDir, with a trailing "/");
  // empty: no cache.
  std::string CacheDir{};
};
