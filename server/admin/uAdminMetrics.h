#pragma once
// TAdminMetrics: everything GET /metrics reports, rendered through
// prometheus-cpp's text serializer. It owns the lock-free counters the REST
// path and the database layer write (requests, latency, logons, bytes sent,
// database errors) and asks its sources for the rest at scrape time (active
// sessions, the log queue, the process's figures).
//
// The counters are plain atomics behind prometheus-cpp's Collectable
// interface rather than prometheus-cpp's own metric families, whose child
// lookup takes a mutex on every labelled increment.
//
// Threads: the counters from any thread; Collect and Render from the admin
// listener's threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <prometheus/collectable.h>

#include "common/uKwLogging.h"
#include "server/admin/uOraErrorTable.h"
#include "server/admin/uRequestMetrics.h"

struct TMetricSources {
  std::function<std::size_t()> ActiveSessions;  // may be empty
  std::function<TLogQueueStats()> LogQueue;     // may be empty
};

class TAdminMetrics final : public prometheus::Collectable {
 public:
  explicit TAdminMetrics(TMetricSources sources) : FSources(std::move(sources)) {}

  TRequestMetrics& Requests() { return FRequests; }
  TOraErrorTable& DbErrors() { return FDbErrors; }
  // Added to by the REST listener (THttpListenerOptions::SentBytes).
  std::atomic<std::uint64_t>& SentBytes() { return FSentBytes; }

  std::vector<prometheus::MetricFamily> Collect() const override;
  // Collect() in the Prometheus text format.
  std::string Render() const;

 private:
  // Constant after construction
  const TMetricSources FSources;

  TRequestMetrics FRequests;
  TOraErrorTable FDbErrors;
  std::atomic<std::uint64_t> FSentBytes{0};
};
