// The CPUs a process may use: the cgroup quota text and the bounds of the
// count.

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "common/uCpuBudget.h"

namespace {

struct TCpuMaxCase {
  std::string Text;
  std::optional<std::size_t> Cpus;
};

TEST(CpuBudget, CpuMaxTextGivesWholeCpusRoundedUp) {
  const TCpuMaxCase cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2},       {"250000 100000", 3},
      {"50000 100000\n", 1},          {"1000 100000\n", 1},         {"", std::nullopt},
      {"100000 0\n", std::nullopt},   {"abc 100000", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CpusOfCpuMax(c.Text), c.Cpus);
  }
}

TEST(CpuBudget, UsableCountIsWithinTheAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  const std::size_t usable = UsableCpuCount();
  EXPECT_GE(usable, 1u);
  EXPECT_LE(usable, static_cast<std::size_t>(CPU_COUNT(&set)));
}

TEST(CpuBudget, UsableCountFollowsANarrowedAffinityMask) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const std::size_t usable = UsableCpuCount();
  sched_setaffinity(0, sizeof(saved), &saved);
  EXPECT_EQ(usable, 1u);
}

struct TEnvCase {
  const char* Value;
  std::optional<std::size_t> Count;
};

TEST(CpuBudget, ThreadCountFromEnvironmentTakesOnlyWholeNumbersInRange) {
  const TEnvCase cases[] = {{"4", 4},
                            {"1", 1},
                            {"4096", 4096},
                            {"0", std::nullopt},
                            {"4097", std::nullopt},
                            {"-2", std::nullopt},
                            {"2x", std::nullopt},
                            {"", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    setenv("VL_CPU_BUDGET_TEST_THREADS", c.Value, 1);
    EXPECT_EQ(ThreadCountFromEnvironment("VL_CPU_BUDGET_TEST_THREADS"), c.Count);
  }
  unsetenv("VL_CPU_BUDGET_TEST_THREADS");
  EXPECT_EQ(ThreadCountFromEnvironment("VL_CPU_BUDGET_TEST_THREADS"), std::nullopt);
}

}  // namespace
