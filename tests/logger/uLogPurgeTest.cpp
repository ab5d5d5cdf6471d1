// The purge of old log files.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uLogPurge.h"
#include "uLogTestSupport.h"

namespace {

using namespace logtest;

// A file in dir with its last-write time at noon of the given local date.
void MakeFile(const fs::path& dir, const std::string& name, int year, int month, int day) {
  std::ofstream(dir / name) << "x\r\n";
  ASSERT_TRUE(SetMTime(dir / name, LocalTime(year, month, day, 12, 0, 0, 0)));
}

// count matching files: file i is named so that name order runs against age
// order, and dated 2020-01-(1 + i), so the oldest by date have the highest names.
std::vector<std::string> MakeLogs(const fs::path& dir, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Mod_%08d_000000000.log", 99999999 - i);
    MakeFile(dir, name, 2020, 1, 1 + i);
    names.push_back(name);
  }
  return names;
}

TEST(PurgeOldLogs, KeepsTwentyNineOfMoreThanThirtyTwo) {
  struct TCase {
    int Files;
    int Deleted;
  };
  const TCase cases[] = {{33, 4}, {32, 0}, {31, 0}, {40, 11}, {0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Files);
    TTempDir dir;
    const std::vector<std::string> names = MakeLogs(dir.Path(), c.Files);
    // Files of other modules and other extensions are not counted or touched.
    MakeFile(dir.Path(), "Other_20000101_000000000.log", 2000, 1, 1);
    MakeFile(dir.Path(), "Mod_20000101.txt", 2000, 1, 1);
    MakeFile(dir.Path(), "Mod.log", 2000, 1, 1);

    EXPECT_EQ(PurgeOldLogs(dir.Str(), "Mod", 30), c.Deleted);

    const std::vector<std::string> left = FileNames(dir.Path());
    EXPECT_EQ(left.size(), static_cast<std::size_t>(c.Files - c.Deleted + 3));
    for (int i = 0; i < c.Files; ++i) {
      // The oldest by last-write date go, whatever their names say.
      EXPECT_EQ(Contains(left, names[i]), i >= c.Deleted) << names[i];
    }
    EXPECT_TRUE(Contains(left, "Other_20000101_000000000.log"));
    EXPECT_TRUE(Contains(left, "Mod_20000101.txt"));
    EXPECT_TRUE(Contains(left, "Mod.log"));
  }
}

TEST(PurgeOldLogs, SameDateOrdersByNameCaseInsensitively) {
  TTempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 33; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Mod_%c%02d.log", i % 2 ? 'b' : 'B', i);
    MakeFile(dir.Path(), name, 2021, 6, 1);
    names.push_back(name);
  }
  EXPECT_EQ(PurgeOldLogs(dir.Str(), "Mod", 30), 4);
  const std::vector<std::string> left = FileNames(dir.Path());
  for (int i = 0; i < 33; ++i) EXPECT_EQ(Contains(left, names[i]), i >= 4) << names[i];
}

TEST(PurgeOldLogs, MissingFolderDeletesNothing) {
  TTempDir dir;
  EXPECT_EQ(PurgeOldLogs((dir.Path() / "absent").string(), "Mod", 30), 0);
}

}  // namespace
