// The queue figures the admin metrics read from the log writer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "common/uLogLineFormat.h"
#include "common/uLogQueue.h"

namespace {

TEST(LogQueueStats, LinesLostOnAFailingDiskAreCounted) {
  // A folder that does not exist: every write fails, and the stop gives the
  // held lines up after a few attempts.
  const std::string folder =
      (std::filesystem::temp_directory_path() / "vorand-no-such-log-folder" / "deeper").string();
  auto output = std::make_shared<TLogOutput>("QueueStats", false, folder, LogNow(nullptr));
  TLogThread thread(output, nullptr, 10);
  EXPECT_EQ(thread.QueueStats().Dropped, 0u);
  for (int i = 0; i < 3; ++i) thread.Enqueue("a line");
  thread.Stop();
  const TLogQueueStats stats = thread.QueueStats();
  EXPECT_EQ(stats.Dropped, 3u);
  EXPECT_EQ(stats.Depth, 0u);
}

TEST(LogQueueStats, WrittenLinesLeaveTheQueue) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("vorand-queue-stats-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    auto output =
        std::make_shared<TLogOutput>("QueueStats", false, folder.string(), LogNow(nullptr));
    TLogThread thread(output, nullptr, 10);
    for (int i = 0; i < 5; ++i) thread.Enqueue("a line");
    ASSERT_TRUE(thread.Flush(std::chrono::seconds(10)));
    const TLogQueueStats stats = thread.QueueStats();
    EXPECT_EQ(stats.Depth, 0u);
    EXPECT_EQ(stats.Dropped, 0u);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
