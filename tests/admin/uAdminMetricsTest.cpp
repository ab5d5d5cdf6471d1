// The admin metrics' label tables, latency histogram and ORA code table.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server/admin/uAdminMetrics.h"
#include "server/admin/uOraErrorTable.h"
#include "server/admin/uRequestMetrics.h"
#include "server/pipeline/uResourceNames.h"
#include "server/sessions/uSessionStore.h"

namespace {

using namespace std::chrono_literals;

TEST(RequestMetricsTest, LabelsOfPathsVerbsAndStatuses) {
  struct TCase {
    const char* Document;
    std::string_view Label;
  };
  const TCase cases[] = {
      {"/v1/rest/customer", "customer"},
      {"/v1/rest/CUSTOMER", "customer"},
      {"/x/y/quantities", "quantities"},
      {"/v1/rest/prices", "prices"},
      {"/v1/rest/auth", "auth"},
      {"/v1/rest/soitem", "soitem"},
      {"/v1/rest/nothing", "other"},
      {"/health", "other"},
      {"", "other"},
      {"/v1/rest/a/b/invoice", "invoice"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Document);
    EXPECT_EQ(kResourceLabels[ResourceLabelIndex(c.Document)], c.Label);
  }
  // The label agrees with the pipeline's own reading of the path.
  const char* const documents[] = {
      "/v1/rest/customer",
      "/v1/rest/Customer ",
      "/v1/rest/customer?x=1",
      "/v1/rest/",
      "/v1/rest",
      "/v1",
      "v1/rest/customer",
      "/v1/rest/customer/",
      "/a/b/c/prices",
      "/v1/rest/customer.inventory",
      "/v1?/rest/tender",
      "/v1/rest/INVOICEITEM",
      "//customer",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    std::string rest = document;
    PopPathSegment(rest);
    PopPathSegment(rest);
    const std::string name = ResourceNameOfDocument(rest);
    const std::int32_t type = ResourceTypeFromName(name);
    const std::size_t label = ResourceLabelIndex(document);
    if (name == "auth") {
      EXPECT_EQ(kResourceLabels[label], "auth");
    } else if (type == 0) {
      EXPECT_EQ(kResourceLabels[label], "other");
    } else {
      EXPECT_NE(kResourceLabels[label], "other");
      EXPECT_EQ(ResourceTypeFromName(kResourceLabels[label]), type);
    }
  }
  EXPECT_EQ(kVerbLabels[VerbLabelIndex("GET")], "GET");
  EXPECT_EQ(kVerbLabels[VerbLabelIndex("DELETE")], "DELETE");
  EXPECT_EQ(kVerbLabels[VerbLabelIndex("PATCH")], "other");
  EXPECT_EQ(kVerbLabels[VerbLabelIndex("get")], "other");
  EXPECT_EQ(kStatusValues[StatusLabelIndex(401)], 401);
  EXPECT_EQ(kStatusValues[StatusLabelIndex(418)], 0);  // "other"
}

TEST(RequestMetricsTest, HistogramBucketsAreCumulative) {
  EXPECT_EQ(LatencyBucketIndex(0ns), 0u);
  EXPECT_EQ(LatencyBucketIndex(500us), 0u);  // the bound belongs to its bucket
  EXPECT_EQ(LatencyBucketIndex(501us), 1u);
  EXPECT_EQ(LatencyBucketIndex(10s), kLatencyBounds.size() - 1);
  EXPECT_EQ(LatencyBucketIndex(11s), kLatencyBounds.size());

  TRequestMetrics m;
  m.Count("/v1/rest/customer", "GET", 200, 200us);
  m.Count("/v1/rest/customer", "GET", 200, 3ms);
  m.Count("/v1/rest/customer", "GET", 500, 20s);
  m.Count("/v1/rest/auth", "POST", 200, 1ms);
  m.Count("/v1/rest/auth", "POST", 401, 1ms);
  m.Count("/v1/rest/auth", "DELETE", 200, 1ms);  // a logout is no logon
  EXPECT_EQ(m.Logons(), 1u);
  EXPECT_EQ(m.FailedLogins(), 1u);

  std::vector<prometheus::MetricFamily> families;
  m.Collect(families);
  ASSERT_EQ(families.size(), 4u);
  EXPECT_EQ(families[0].name, "vorand_http_requests_total");
  // Only the series counted: customer GET 200 and 500, auth POST 200 and
  // 401, auth DELETE 200.
  ASSERT_EQ(families[0].metric.size(), 5u);
  EXPECT_EQ(families[0].metric[0].label[0].value, "customer");
  EXPECT_EQ(families[0].metric[0].label[2].value, "200");
  EXPECT_EQ(families[0].metric[0].counter.value, 2);
  const auto& h = families[1].metric.at(0).histogram;
  EXPECT_EQ(h.sample_count, 6u);
  ASSERT_EQ(h.bucket.size(), kLatencyBounds.size() + 1);
  EXPECT_EQ(h.bucket[0].cumulative_count, 1u);                          // 200 us
  EXPECT_EQ(h.bucket[2].cumulative_count, 4u);                          // + three of 1 ms
  EXPECT_EQ(h.bucket[kLatencyBounds.size() - 1].cumulative_count, 5u);  // + 3 ms
  EXPECT_EQ(h.bucket.back().cumulative_count, 6u);                      // + 20 s
  EXPECT_NEAR(h.sample_sum, 20.0062, 1e-9);
}

TEST(RequestMetricsTest, ConcurrentCountsAreNotLost) {
  TRequestMetrics m;
  constexpr int kThreads = 4;
  constexpr int kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&m] {
      for (int i = 0; i < kEach; ++i) m.Count("/v1/rest/invoice", "GET", 200, 1ms);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(m.Requests(ResourceLabelIndex("/v1/rest/invoice"), VerbLabelIndex("GET"),
                       StatusLabelIndex(200)),
            static_cast<std::uint64_t>(kThreads * kEach));
}

TEST(OraErrorTableTest, CountsByCodeAndOverflowsIntoOther) {
  TOraErrorTable table;
  table.Count(1017);
  table.Count(1017);
  table.Count(942);
  table.Count(0);  // no code: "other"
  EXPECT_EQ(table.CountOf(1017), 2u);
  EXPECT_EQ(table.CountOf(942), 1u);
  EXPECT_EQ(table.CountOf(1), 0u);
  EXPECT_EQ(table.OverflowCount(), 1u);
  // Fill every slot; the codes beyond go to "other".
  for (int code = 10000; code < 10000 + static_cast<int>(TOraErrorTable::kSlots) + 5; ++code)
    table.Count(code);
  EXPECT_EQ(table.CountOf(1017), 2u);
  EXPECT_EQ(table.OverflowCount(), 1u + 7u);  // 64 slots: 2 held before, 62 new codes fit
  std::vector<prometheus::MetricFamily> families;
  table.Collect(families);
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].metric.size(), TOraErrorTable::kSlots + 1);
  bool sawOther = false, saw1017 = false;
  for (const auto& m : families[0].metric) {
    sawOther |= m.label[0].value == "other" && m.counter.value == 8;
    saw1017 |= m.label[0].value == "ORA-01017" && m.counter.value == 2;
  }
  EXPECT_TRUE(sawOther);
  EXPECT_TRUE(saw1017);
}

TEST(OraErrorTableTest, ConcurrentClaimsOfOneCodeShareOneSlot) {
  TOraErrorTable table;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&table] {
      for (int i = 0; i < 10000; ++i) table.Count(1 + i % 8);
    });
  for (auto& t : threads) t.join();
  for (int code = 1; code <= 8; ++code) EXPECT_EQ(table.CountOf(code), 5000u) << code;
  std::vector<prometheus::MetricFamily> families;
  table.Collect(families);
  EXPECT_EQ(families[0].metric.size(), 8u);
}

TEST(AdminMetricsTest, RenderAsksTheSourcesAtScrapeTime) {
  std::size_t sessions = 3;
  TAdminMetrics metrics({.ActiveSessions = [&] { return sessions; },
                         .LogQueue =
                             [] {
                               return TLogQueueStats{5, 2};
                             }});
  metrics.SentBytes() += 1234;
  metrics.DbErrors().Count(54);
  std::string text = metrics.Render();
  for (const char* line :
       {"vorand_active_sessions 3", "vorand_log_queue_lines 5", "vorand_log_dropped_lines_total 2",
        "vorand_http_sent_bytes_total 1234", "vorand_db_errors_total{code=\"ORA-00054\"} 1",
        "# TYPE vorand_http_request_duration_seconds histogram", "process_open_fds "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  sessions = 0;
  EXPECT_NE(metrics.Render().find("vorand_active_sessions 0"), std::string::npos);
}

// A shared session store that is down costs the scrape its session gauge,
// not the other series.
TEST(AdminMetricsTest, UnreachableSessionStoreLeavesOnlyTheSessionGaugeOut) {
  TAdminMetrics metrics(
      {.ActiveSessions = []() -> std::size_t { throw ESessionStoreUnavailable(); },
       .LogQueue =
           [] {
             return TLogQueueStats{5, 2};
           }});
  std::string text;
  ASSERT_NO_THROW(text = metrics.Render());
  EXPECT_EQ(text.find("vorand_active_sessions"), std::string::npos) << text;
  EXPECT_NE(text.find("vorand_log_queue_lines 5"), std::string::npos) << text;
  EXPECT_NE(text.find("process_open_fds "), std::string::npos) << text;
}

}  // namespace
