#include "server/admin/uRequestMetrics.h"

#include <limits>
#include <string>

#include "server/pipeline/uResourceNames.h"

namespace {

constexpr std::size_t kAuthLabel = 14;
constexpr std::size_t kOtherResource = kResourceLabels.size() - 1;
static_assert(kResourceLabels[kAuthLabel] == "auth");

struct TTypeLabel {
  std::int32_t BOType;
  std::size_t Label;
};

// The BO type numbers of the resource-name table, by label.
constexpr std::array<TTypeLabel, 14> kTypeLabels = {{
    {5, 0},
    {27, 1},
    {8, 2},
    {32, 3},
    {19, 4},
    {24, 5},
    {20, 6},
    {12, 7},
    {42, 8},
    {30, 9},
    {31, 10},
    {200, 11},
    {201, 12},
    {202, 13},
}};
static_assert(kTypeLabels.size() == kResourceLabels.size() - 2);

prometheus::ClientMetric::Label Label(std::string name, std::string_view value) {
  return {std::move(name), std::string(value)};
}

}  // namespace

namespace {

// PopPathSegment without the copy: what is left after the leading segment.
std::string_view AfterSegment(std::string_view document) {
  if (document.empty() || document[0] != '/') return document;
  document.remove_prefix(1);
  const auto end = document.find_first_of("/?");
  if (end == std::string_view::npos || end + 1 >= document.size()) return {};
  return document.substr(end);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t ResourceLabelIndex(std::string_view document) {
  // The pipeline's steps (two segments skipped, the last one taken) on
  // views: no allocation for the names of the table.
  std::string_view rest = AfterSegment(AfterSegment(document));
  rest = rest.substr(0, rest.find('?'));
  if (const auto slash = rest.rfind('/'); slash != std::string_view::npos)
    rest.remove_prefix(slash + 1);
  if (rest == "auth") return kAuthLabel;
  std::string_view trimmed = rest;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  for (std::size_t i = 0; i < kTypeLabels.size(); ++i)
    if (EqualsIgnoringCase(trimmed, kResourceLabels[i])) return i;
  // Anything else goes the pipeline's own way (a name the table does not
  // know, or one it matches through its dotted lists).
  const std::int32_t type = ResourceTypeFromName(rest);
  for (const auto& entry : kTypeLabels)
    if (entry.BOType == type) return entry.Label;
  return kOtherResource;
}

std::size_t VerbLabelIndex(std::string_view verb) {
  for (std::size_t i = 0; i + 1 < kVerbLabels.size(); ++i)
    if (kVerbLabels[i] == verb) return i;
  return kVerbLabels.size() - 1;
}

std::size_t StatusLabelIndex(int status) {
  for (std::size_t i = 0; i + 1 < kStatusValues.size(); ++i)
    if (kStatusValues[i] == status) return i;
  return kStatusValues.size() - 1;
}

std::size_t LatencyBucketIndex(std::chrono::nanoseconds latency) {
  const double seconds = std::chrono::duration<double>(latency).count();
  for (std::size_t i = 0; i < kLatencyBounds.size(); ++i)
    if (seconds <= kLatencyBounds[i]) return i;
  return kLatencyBounds.size();
}

void TRequestMetrics::Count(std::string_view document, std::string_view verb, int status,
                            std::chrono::nanoseconds latency) noexcept {
  std::size_t resource = kOtherResource;
  try {
    resource = ResourceLabelIndex(document);
  } catch (const std::bad_alloc&) {
    // Out of memory while copying the path: counted as "other".
  }
  const std::size_t verbIndex = VerbLabelIndex(verb);
  CountLabels(resource, verbIndex, StatusLabelIndex(status), latency);
  if (resource == kAuthLabel && verbIndex == 1) {
    auto& counter = status == 200 ? FLogons : FFailedLogins;
    counter.fetch_add(1, std::memory_order_relaxed);
  }
}

void TRequestMetrics::CountRefusal(std::string_view document, std::string_view verb,
                                   int status) noexcept {
  std::size_t resource = kOtherResource;
  try {
    resource = ResourceLabelIndex(document);
  } catch (const std::bad_alloc&) {
    // Out of memory while copying the path: counted as "other".
  }
  FRequests[SeriesIndex(resource, VerbLabelIndex(verb), StatusLabelIndex(status))].fetch_add(
      1, std::memory_order_relaxed);
}

void TRequestMetrics::CountLabels(std::size_t resource, std::size_t verb, std::size_t status,
                                  std::chrono::nanoseconds latency) noexcept {
  FRequests[SeriesIndex(resource, verb, status)].fetch_add(1, std::memory_order_relaxed);
  FLatencyBuckets[LatencyBucketIndex(latency)].fetch_add(1, std::memory_order_relaxed);
  FLatencySumNs.fetch_add(static_cast<std::uint64_t>(latency.count() < 0 ? 0 : latency.count()),
                          std::memory_order_relaxed);
}

std::uint64_t TRequestMetrics::Requests(std::size_t resource, std::size_t verb,
                                        std::size_t status) const noexcept {
  return FRequests[SeriesIndex(resource, verb, status)].load(std::memory_order_relaxed);
}

void TRequestMetrics::Collect(std::vector<prometheus::MetricFamily>& out) const {
  prometheus::MetricFamily requests{"vorand_http_requests_total",
                                    "REST requests answered, by resource, verb and status",
                                    prometheus::MetricType::Counter,
                                    {}};
  for (std::size_t r = 0; r < kResourceLabels.size(); ++r)
    for (std::size_t v = 0; v < kVerbLabels.size(); ++v)
      for (std::size_t s = 0; s < kStatusValues.size(); ++s) {
        const std::uint64_t n = Requests(r, v, s);
        if (n == 0) continue;
        prometheus::ClientMetric m;
        const int status = kStatusValues[s];
        m.label = {Label("resource", kResourceLabels[r]), Label("verb", kVerbLabels[v]),
                   Label("status", status == 0 ? std::string("other") : std::to_string(status))};
        m.counter.value = static_cast<double>(n);
        requests.metric.push_back(std::move(m));
      }
  out.push_back(std::move(requests));

  prometheus::MetricFamily latency{"vorand_http_request_duration_seconds",
                                   "Time from a REST request's arrival at the pipeline to its "
                                   "answer (a streamed answer: to its last piece)",
                                   prometheus::MetricType::Histogram,
                                   {}};
  prometheus::ClientMetric h;
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i <= kLatencyBounds.size(); ++i) {
    cumulative += FLatencyBuckets[i].load(std::memory_order_relaxed);
    prometheus::ClientMetric::Bucket bucket;
    bucket.cumulative_count = cumulative;
    bucket.upper_bound =
        i < kLatencyBounds.size() ? kLatencyBounds[i] : std::numeric_limits<double>::infinity();
    h.histogram.bucket.push_back(bucket);
  }
  h.histogram.sample_count = cumulative;
  h.histogram.sample_sum = static_cast<double>(FLatencySumNs.load(std::memory_order_relaxed)) / 1e9;
  latency.metric.push_back(std::move(h));
  out.push_back(std::move(latency));

  auto counter = [&out](const char* name, const char* help, std::uint64_t value) {
    prometheus::MetricFamily family{name, help, prometheus::MetricType::Counter, {}};
    prometheus::ClientMetric m;
    m.counter.value = static_cast<double>(value);
    family.metric.push_back(std::move(m));
    out.push_back(std::move(family));
  };
  counter("vorand_logons_total", "Successful logins (POST auth answered 200)", Logons());
  counter("vorand_failed_logins_total", "Refused logins (POST auth answered otherwise)",
          FailedLogins());
}
