#pragma once
// TRequestMetrics: the REST port's request counters for the admin metrics.
//
// Every series is a preallocated atomic: requests by resource, verb and
// status label (fixed label tables, looked up without allocating), a latency
// histogram with fixed bounds, logons and failed logins. Counting takes no
// lock and allocates nothing; a scrape reads the atomics (relaxed: a scrape
// may see one request counted and its latency not yet, never a torn value).
//
// Threads: Count may be called from any number of request threads at once;
// Collect from the admin listener's threads.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <prometheus/metric_family.h>

// The resource labels: the names of the resource-name table, "auth", and
// "other" for every name the table does not know.
inline constexpr std::array<std::string_view, 16> kResourceLabels = {
    "customer",  "inventory", "invoice", "invoiceitem", "tender", "so",       "soitem", "slip",
    "sodeposit", "po",        "poitem",  "quantities",  "prices", "slipitem", "auth",   "other"};
inline constexpr std::array<std::string_view, 6> kVerbLabels = {"GET",    "POST", "PUT",
                                                                "DELETE", "HEAD", "other"};
// Statuses the server answers; any other falls under "other".
inline constexpr std::array<int, 16> kStatusValues = {200, 201, 204, 400, 401, 403, 404, 405,
                                                      409, 413, 429, 431, 500, 501, 503, 0};
// Upper bounds of the latency histogram's buckets, in seconds (+Inf follows).
inline constexpr std::array<double, 14> kLatencyBounds = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.5, 5.0, 10.0};

// The label index of a request path ("/v1/rest/customer": the resource
// name after the two leading segments, as the pipeline takes it), of a verb
// and of a status. Pure; any thread.
std::size_t ResourceLabelIndex(std::string_view document);
std::size_t VerbLabelIndex(std::string_view verb);
std::size_t StatusLabelIndex(int status);
// The bucket a latency falls into (kLatencyBounds.size() for +Inf).
std::size_t LatencyBucketIndex(std::chrono::nanoseconds latency);

class TRequestMetrics {
 public:
  TRequestMetrics() = default;
  TRequestMetrics(const TRequestMetrics&) = delete;
  TRequestMetrics& operator=(const TRequestMetrics&) = delete;

  // Counts one answered request. A POST to "auth" also counts as a logon
  // (status 200) or a failed login (any other status). Never raises, never
  // blocks.
  void Count(std::string_view document, std::string_view verb, int status,
             std::chrono::nanoseconds latency) noexcept;
  // Counts one answer the listener gave on its own (a malformed or
  // oversized request, a full body budget): in vorand_http_requests_total
  // only, not in the latency histogram. An empty verb counts as "other".
  void CountRefusal(std::string_view document, std::string_view verb, int status) noexcept;
  // The same with the labels already looked up.
  void CountLabels(std::size_t resource, std::size_t verb, std::size_t status,
                   std::chrono::nanoseconds latency) noexcept;

  // The families vorand_http_requests_total, vorand_http_request_duration_seconds,
  // vorand_logons_total and vorand_failed_logins_total, appended to out.
  // Request series that were never counted are left out.
  void Collect(std::vector<prometheus::MetricFamily>& out) const;

  std::uint64_t Requests(std::size_t resource, std::size_t verb, std::size_t status) const noexcept;
  std::uint64_t Logons() const noexcept { return FLogons.load(std::memory_order_relaxed); }
  std::uint64_t FailedLogins() const noexcept {
    return FFailedLogins.load(std::memory_order_relaxed);
  }

 private:
  static constexpr std::size_t kSeries =
      kResourceLabels.size() * kVerbLabels.size() * kStatusValues.size();
  static constexpr std::size_t SeriesIndex(std::size_t resource, std::size_t verb,
                                           std::size_t status) {
    return (resource * kVerbLabels.size() + verb) * kStatusValues.size() + status;
  }

  // Written by request threads, read by scrapes.
  std::array<std::atomic<std::uint64_t>, kSeries> FRequests{};
  std::array<std::atomic<std::uint64_t>, kLatencyBounds.size() + 1> FLatencyBuckets{};
  std::atomic<std::uint64_t> FLatencySumNs{0};
  std::atomic<std::uint64_t> FLogons{0};
  std::atomic<std::uint64_t> FFailedLogins{0};
};
