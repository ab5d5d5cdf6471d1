#pragma once
// A resource environment of a test's own: a logger that drops every line
// until the test starts it (StartLogging on a TMemoryLogSink to read what was
// logged), a database environment of its own (a test may replace its
// drivers) and settings the test fills in.

#include <memory>

#include "common/uKwLogging.h"
#include "db/uDbEnvironment.h"
#include "server/config/uVorandConfig.h"
#include "server/resources/uResourceEnvironment.h"

class TTestResources {
 public:
  TTestResources() = default;
  TTestResources(const TTestResources&) = delete;
  TTestResources& operator=(const TTestResources&) = delete;

  // Starts the logger at level on a memory sink and returns the sink.
  std::shared_ptr<TMemoryLogSink> StartLogging(int level) {
    auto sink = std::make_shared<TMemoryLogSink>();
    Logger.StartLogging(sink);
    Logger.SetLogLevel(level);
    return sink;
  }

  TKwLogger Logger{"VorandLiteTest", true};
  TDbEnvironment Database;
  TVorandSettings Settings;
  TResourceEnvironment Env{Logger, Database, Settings};
};

// An environment for objects that neither log nor reach the database.
inline const TResourceEnvironment& QuietResources() {
  static TTestResources resources;
  return resources.Env;
}
