#pragma once
// A metric family of one unlabelled counter or gauge, for the series the
// admin port renders from values it reads at scrape time.

#include <prometheus/metric_family.h>

// type is Counter or Gauge; any other type is rendered as a gauge.
prometheus::MetricFamily SingleMetricFamily(const char* name, const char* help,
                                            prometheus::MetricType type, double value);
