#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "common/uKwExcept.h"
#include "common/uKwWinUtils.h"
#include "uVersion.h"

namespace fs = std::filesystem;

TEST(WindowsVersionText, ClassifiesTheWholeTable) {
  using enum TPlatformFamily;
  struct TCase {
    TPlatformFamily Family;
    int Major, Minor;
    std::uint32_t Build;
    const char* ServicePack;
    const char* Expected;
  };
  const TCase cases[] = {
      {Win9x, 4, 0, 0x040003B6, "", "Windows 95 4.0 (Build 950)"},  // 9x keeps the low word
      {Win9x, 4, 0, 0x040003B6, "A", "Windows 95 4.0 (Build 950: A)"},
      {Win9x, 4, 0, 0x040003B6, "C", "Windows? 4.0 (Build 0: C)"},
      {Win9x, 4, 3, 1111, "B", "Windows? 4.3 (Build 0: B)"},
      {Win9x, 4, 10, 1998, "", "Windows 98 4.10 (Build 1998)"},
      {Win9x, 4, 89, 2222, " A ", "Windows 98 4.89 (Build 2222:  A )"},
      {Win9x, 4, 90, 3000, "", "Windows? 4.90"},
      {WinNT, 4, 0, 1381, "Service Pack 6", "Windows NT 4.0 (Build 1381: Service Pack 6)"},
      {WinNT, 5, 0, 2195, "", "Windows 2000 5.0 (Build 2195)"},
      {WinNT, 5, 1, 2600, "Service Pack 3", "Windows XP 5.1 (Build 2600: Service Pack 3)"},
      {WinNT, 5, 2, 3790, "", "Windows 2003 5.2 (Build 3790)"},
      {WinNT, 5, 3, 1, "", "Windows? 5.3"},
      {WinNT, 6, 1, 7601, "Service Pack 1", "Windows 7 6.1 (Build 7601: Service Pack 1)"},
      {WinNT, 6, 3, 9600, "", "Windows 7 6.3 (Build 9600)"},
      {WinNT, 7, 0, 1, "", "Windows 8 7.0 (Build 1)"},
      {WinNT, 10, 0, 19045, "", "Windows 10 10.0 (Build 19045)"},
      {WinNT, 11, 0, 1, "", "Windows? 11.0"},
      {WinNT, 3, 51, 1057, "", "Windows? 3.51"},
      {Other, 6, 1, 7601, "Service Pack 1", "Windows? 6.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(WindowsVersionText(c.Family, c.Major, c.Minor, c.Build, c.ServicePack), c.Expected);
  }
}

TEST(FileVersionText, TheProgramsOwnVersionForExistingFiles) {
  const std::string expected =
      std::to_string(VORAND_VERSION_MAJOR) + "." + std::to_string(VORAND_VERSION_MINOR) + "." +
      std::to_string(VORAND_VERSION_RELEASE) + "." + std::to_string(VORAND_VERSION_BUILD);
  EXPECT_EQ(FileVersionText("/proc/self/exe"), expected);
  EXPECT_EQ(FileVersionText("/nonexistent/VorandLite"), "");
  EXPECT_EQ(FileVersionText(""), "");
}

TEST(AppFolders, RunningProgram) {
  const TAppFolders folders = RunningAppFolders();
  const std::string exeDir = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(RunningAppDir(), exeDir);
  EXPECT_EQ(folders.AppDir, exeDir);
  EXPECT_EQ(folders.PluginDir, exeDir + "plugins/");
}

class AppFoldersRules : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vl_appdir_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    FRoot = std::string(tmpl) + "/";
  }
  void TearDown() override {
    chmod((FRoot + "plugins").c_str(), 0700);
    fs::remove_all(FRoot);
  }
  std::string FRoot;
};

TEST_F(AppFoldersRules, NoPluginFolderMeansNoCache) {
  const TAppFolders f = ComputeAppFolders(FRoot);
  EXPECT_EQ(f.PluginDir, FRoot + "plugins/");
  EXPECT_EQ(f.CacheDir, "");
  EXPECT_FALSE(fs::exists(FRoot + "plugins"));
}

TEST_F(AppFoldersRules, CacheFolderIsCreatedInThePluginFolder) {
  fs::create_directory(FRoot + "plugins");
  const TAppFolders f = ComputeAppFolders(FRoot);
  EXPECT_EQ(f.CacheDir, FRoot + "plugins/Cache/");
  EXPECT_TRUE(fs::is_directory(f.CacheDir));
  EXPECT_EQ(ComputeAppFolders(FRoot).CacheDir, f.CacheDir);  // existing folder is kept
}

TEST_F(AppFoldersRules, ProgramInsideAPluginFolder) {
  fs::create_directory(FRoot + "PlugIns");
  const TAppFolders f = ComputeAppFolders(FRoot + "PlugIns/");
  EXPECT_EQ(f.PluginDir, FRoot + "PlugIns/");
  EXPECT_EQ(f.CacheDir, FRoot + "PlugIns/Cache/");
}

TEST_F(AppFoldersRules, UncreatableCacheFolderGivesEmpty) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::create_directory(FRoot + "plugins");
  chmod((FRoot + "plugins").c_str(), 0500);
  EXPECT_EQ(ComputeAppFolders(FRoot).CacheDir, "");
}

TEST(LocaleNames, FromTheDefaultLocale) {
  struct TCase {
    const char* Lang;
    const char* Language;
    const char* Locale;
  };
  const TCase cases[] = {
      {"en_US.UTF-8", "English (United States)", "English"},
      {"de_AT.UTF-8@euro", "German (Austria)", "German"},
      {"fr", "French", "French"},
      {"pt_XX", "Portuguese", "Portuguese"},
      {"C.UTF-8", "", ""},
      {"POSIX", "", ""},
      {"xx_YY.UTF-8", "", ""},
  };
  const char* savedAll = std::getenv("LC_ALL");
  const std::string saved = std::getenv("LANG") ? std::getenv("LANG") : "";
  unsetenv("LC_ALL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lang);
    setenv("LANG", c.Lang, 1);
    EXPECT_EQ(SystemLanguageName(), c.Language);
    EXPECT_EQ(SystemLocaleEnglishName(), c.Locale);
  }
  setenv("LC_ALL", "sv_SE", 1);  // LC_ALL wins over LANG
  EXPECT_EQ(SystemLanguageName(), "Swedish (Sweden)");
  savedAll ? setenv("LC_ALL", savedAll, 1) : unsetenv("LC_ALL");
  saved.empty() ? unsetenv("LANG") : setenv("LANG", saved.c_str(), 1);
}

TEST(MachineFacts, AreReadFromTheHost) {
  EXPECT_FALSE(ComputerName().empty());
  const TProcessorFacts cpu = GetProcessorFacts();
  EXPECT_FALSE(cpu.Vendor.empty() && cpu.Name.empty());
  EXPECT_NO_THROW(GetBiosFacts());
  const TSystemFacts system = GetSystemFacts();
  EXPECT_FALSE(system.ServicePack.empty());
  EXPECT_FALSE(system.RegisteredOwner.empty());
  EXPECT_TRUE(OSVersionText().starts_with("Linux ")) << OSVersionText();
  const std::regex mac("([0-9A-F]{2}:){5}[0-9A-F]{2}");
  for (const std::string& m : MacAddresses()) EXPECT_TRUE(std::regex_match(m, mac)) << m;
}

TEST(MountedDriveFacts, RealFileSystemsOnly) {
  const std::regex serial("[0-9A-F]{8}");
  for (const TDriveFacts& d : MountedDriveFacts()) {
    SCOPED_TRACE(d.Name + " " + d.FileSystem);
    EXPECT_TRUE(d.FileSystem != "proc" && d.FileSystem != "sysfs" && d.FileSystem != "tmpfs" &&
                d.FileSystem != "overlay" && d.FileSystem != "devtmpfs");
    EXPECT_TRUE(d.TypeName == "Fixed" || d.TypeName == "Floppy" || d.TypeName == "Network" ||
                d.TypeName == "CDROM");
    EXPECT_TRUE(d.ReadWrite == "R/O" || d.ReadWrite == "R/W" || d.ReadWrite == "n/a");
    if (d.ReadWrite != "n/a") {
      EXPECT_TRUE(std::regex_match(d.SerialNo, serial));
    }
    if (d.TypeName == "Fixed" && d.ReadWrite != "n/a") {
      EXPECT_GE(d.DriveSize, d.DriveFree);
    }
    if (d.TypeName != "Fixed") {
      EXPECT_EQ(d.DriveSize, 0u);
    }
  }
}
