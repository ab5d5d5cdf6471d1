// Figures for the common conversions on the hot paths: the logger's
// timestamp (clock + "yyyy-mm-dd hh:nn:ss.zzz") and the variant-to-text and
// ISO date conversions of response framing.
#include <benchmark/benchmark.h>

#include "common/uKwDateTime.h"
#include "common/uKwVariantUtils.h"

// DoNotOptimize marks the result as used, so the compiler cannot drop the call whose cost is being
// timed; every loop here relies on it.
static void BM_Now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Now());
}
BENCHMARK(BM_Now);

static void BM_LogTimestamp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DateTimeTextMs(Now()));
}
BENCHMARK(BM_LogTimestamp);

static void BM_FormatDateTimePattern(benchmark::State& state) {
  // The clock is read once, outside the loop, so this times formatting alone. BM_LogTimestamp
  // reads the clock in each pass; subtract BM_Now from it before comparing the two.
  const TDateTime value = Now();
  for (auto _ : state) benchmark::DoNotOptimize(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value));
}
BENCHMARK(BM_FormatDateTimePattern);

static void BM_VariantToTextDouble(benchmark::State& state) {
  const TVariant value = 1234.5678;
  for (auto _ : state) benchmark::DoNotOptimize(VariantToText(value));
}
BENCHMARK(BM_VariantToTextDouble);

static void BM_VariantToTextDate(benchmark::State& state) {
  // TVarDate makes the variant hold a date rather than a plain number, unlike the double case
  // above.
  const TVariant value = TVarDate{Now()};
  for (auto _ : state) benchmark::DoNotOptimize(VariantToText(value));
}
BENCHMARK(BM_VariantToTextDate);

static void BM_ParseISODateTime(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseISODateTime("2016-05-04T09:30:15.250Z"));
}
BENCHMARK(BM_ParseISODateTime);

BENCHMARK_MAIN();
