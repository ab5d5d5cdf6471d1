#include "server/admin/uAdminMetrics.h"

#include <sstream>

#include <prometheus/text_serializer.h>

#include "server/admin/uMetricFamily.h"
#include "server/admin/uProcessStats.h"
#include "server/sessions/uSessionStore.h"

std::vector<prometheus::MetricFamily> TAdminMetrics::Collect() const {
  using prometheus::MetricType;
  std::vector<prometheus::MetricFamily> out;
  FRequests.Collect(out);
  out.push_back(SingleMetricFamily(
      "vorand_http_sent_bytes_total",
      "Bytes of REST answers written to connections (headers included)", MetricType::Counter,
      static_cast<double>(FSentBytes.load(std::memory_order_relaxed))));
  if (FSources.ActiveSessions) {
    // A shared session store that cannot be reached (it has logged the
    // outage) leaves this one series out, so that the scrape still carries
    // every other figure while the store is down.
    try {
      out.push_back(SingleMetricFamily("vorand_active_sessions", "Sessions (auth tokens) logged in",
                                       MetricType::Gauge,
                                       static_cast<double>(FSources.ActiveSessions())));
    } catch (const ESessionStoreUnavailable&) {
    }
  }
  FDbErrors.Collect(out);
  if (FSources.LogQueue) {
    const TLogQueueStats log = FSources.LogQueue();
    out.push_back(SingleMetricFamily("vorand_log_queue_lines",
                                     "Log lines waiting for the log writer", MetricType::Gauge,
                                     static_cast<double>(log.Depth)));
    out.push_back(SingleMetricFamily("vorand_log_dropped_lines_total",
                                     "Log lines dropped (memory, or a log disk failing for long)",
                                     MetricType::Counter, static_cast<double>(log.Dropped)));
  }
  CollectProcessStats(ReadProcessStats(), out);
  return out;
}

std::string TAdminMetrics::Render() const {
  std::ostringstream text;
  prometheus::TextSerializer().Serialize(text, Collect());
  return text.str();
}
