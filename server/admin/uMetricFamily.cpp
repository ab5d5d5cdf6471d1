#include "server/admin/uMetricFamily.h"

#include <utility>

prometheus::MetricFamily SingleMetricFamily(const char* name, const char* help,
                                            prometheus::MetricType type, double value) {
  prometheus::MetricFamily family{name, help, type, {}};
  prometheus::ClientMetric m;
  if (type == prometheus::MetricType::Counter)
    m.counter.value = value;
  else
    m.gauge.value = value;
  family.metric.push_back(std::move(m));
  return family;
}
