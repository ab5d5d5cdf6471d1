// A logger started on a memory sink: what was logged is read back without a
// file, level check included.

#include <gtest/gtest.h>

#include "common/uKwLogging.h"

namespace {

TEST(LogSink, MemorySinkKeepsTheLinesAboveNoLevel) {
  TKwLogger logger("SinkTest", true);
  auto sink = std::make_shared<TMemoryLogSink>();
  logger.StartLogging(sink);
  logger.SetLogLevel(3);
  logger.log(3, "kept", kLogInfo, "Area");
  logger.log(4, "dropped", kLogInfo, "Area");
  logger.logenter(1, "Area");
  const std::vector<std::string> lines = sink->Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("LogLevel set to 3"), std::string::npos);
  EXPECT_NE(lines[1].find(std::string(kLogInfo) + "|Area"), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 6), "| kept");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 7), "| BEGIN");
  EXPECT_TRUE(logger.LoggingStarted());
}

TEST(LogSink, SecondStartIsIgnored) {
  TKwLogger logger("SinkTest", true);
  auto first = std::make_shared<TMemoryLogSink>();
  auto second = std::make_shared<TMemoryLogSink>();
  logger.StartLogging(first);
  logger.StartLogging(second);
  logger.SetLogLevel(1);
  EXPECT_EQ(first->Lines().size(), 1u);
  EXPECT_TRUE(second->Lines().empty());
}

}  // namespace
