#pragma once
// TAdminServices: the admin port and what stands behind it, built by the
// server's preparation when the configuration has an ADMIN section: the
// metrics, the database drivers' error counting, the readiness probe, the
// OpenAPI document and the listener.
//
// Threads: construction, WrapDriver, Start and Stop on the service thread,
// before the REST listener opens (Stop: after it closed); CountRequest from
// request threads.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "db/uDbDriver.h"
#include "http/uHttpTypes.h"
#include "server/admin/uAdminListener.h"
#include "server/admin/uAdminMetrics.h"
#include "server/admin/uReadinessProbe.h"
#include "server/config/uVorandConfig.h"

class TBOFactory;
class TDbEnvironment;

struct TAdminDependencies {
  TVorandAdmin Settings;
  TVorandDatabase Database;  // the resource account the probe logs on with
  TDbEnvironment& Db;
  std::string LogDir;
  const TBOFactory& Factory;  // catalogue registered
  std::string Version;
  TMetricSources Sources;
  int RestPort = 80;     // the REST port the OpenAPI document names
  bool RestTls = false;  // and its scheme
};

class TAdminServices {
 public:
  // Builds the metrics, the probe and the OpenAPI document (raises what the
  // document's building raises). Opens nothing.
  explicit TAdminServices(TAdminDependencies dependencies);
  ~TAdminServices();  // Stop()
  TAdminServices(const TAdminServices&) = delete;
  TAdminServices& operator=(const TAdminServices&) = delete;

  // inner wrapped so that its database errors are counted.
  std::shared_ptr<TDbDriver> WrapDriver(std::shared_ptr<TDbDriver> inner);
  // Where the REST listener adds the bytes it sends.
  std::atomic<std::uint64_t>& SentBytes() { return FMetrics.SentBytes(); }

  // Opens the admin port. Raises EHttpListenerError when it cannot.
  void Start();
  void Stop() noexcept;
  int BoundPort() const noexcept { return FListener.BoundPort(); }

  // Counts one answered REST request. Never raises, never blocks.
  void CountRequest(const THttpRequestFacts& request, const THttpAnswer& answer,
                    std::chrono::nanoseconds latency) noexcept {
    FMetrics.Requests().Count(request.Document, request.Command, answer.ResponseNo, latency);
  }

  // Counts one answer the REST listener gave on its own
  // (THttpListenerOptions::Refused). Never raises, never blocks.
  void CountRefusal(std::string_view verb, std::string_view document, int status) noexcept {
    FMetrics.Requests().CountRefusal(document, verb, status);
  }

  const TAdminMetrics& Metrics() const { return FMetrics; }

 private:
  // Constant after construction (the members are safe for concurrent use)
  TAdminDependencies FDeps;
  TAdminMetrics FMetrics;
  TReadinessProbe FProbe;
  TAdminListener FListener;  // last: its handler uses the members above
};
