#include "server/admin/uAdminMetrics.h"

#include <sstream>

#include <prometheus/text_serializer.h>

#include "server/admin/uProcessStats.h"

namespace {

prometheus::MetricFamily Single(const char* name, const char* help, prometheus::MetricType type,
                                double value) {
  prometheus::MetricFamily family{name, help, type, {}};
  prometheus::ClientMetric m;
  if (type == prometheus::MetricType::Counter)
    m.counter.value = value;
  else
    m.gauge.value = value;
  family.metric.push_back(std::move(m));
  return family;
}

}  // namespace

std::vector<prometheus::MetricFamily> TAdminMetrics::Collect() const {
  using prometheus::MetricType;
  std::vector<prometheus::MetricFamily> out;
  FRequests.Collect(out);
  out.push_back(Single("vorand_http_sent_bytes_total",
                       "Bytes of REST answers written to connections (headers included)",
                       MetricType::Counter,
                       static_cast<double>(FSentBytes.load(std::memory_order_relaxed))));
  if (FSources.ActiveSessions)
    out.push_back(Single("vorand_active_sessions", "Sessions (auth tokens) logged in",
                         MetricType::Gauge, static_cast<double>(FSources.ActiveSessions())));
  FDbErrors.Collect(out);
  if (FSources.LogQueue) {
    const TLogQueueStats log = FSources.LogQueue();
    out.push_back(Single("vorand_log_queue_lines", "Log lines waiting for the log writer",
                         MetricType::Gauge, static_cast<double>(log.Depth)));
    out.push_back(Single("vorand_log_dropped_lines_total",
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
