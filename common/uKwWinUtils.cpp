#include "common/uKwWinUtils.h"

#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/uKwCommon.h"
#include "uVersion.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  text = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(text[i]) != lower(tail[i])) return false;
  }
  return true;
}

struct TWindowsKind {
  int Code;
  const char* Name;
};

// NT-family versions by major and minor (-1: any minor).
struct TNTVersion {
  int Major, Minor;
  TWindowsKind Kind;
};
constexpr TNTVersion kNTVersions[] = {
    {4, -1, {6, "Windows NT"}},   {5, 0, {7, "Windows 2000"}}, {5, 1, {8, "Windows XP"}},
    {5, 2, {9, "Windows 2003"}},  {6, -1, {10, "Windows 7"}},  {7, -1, {11, "Windows 8"}},
    {10, -1, {12, "Windows 10"}},
};
static_assert(std::size(kNTVersions) == 7);

constexpr TWindowsKind kUnknownWindows{0, "Windows?"};

TWindowsKind ClassifyWindows(TPlatformFamily family, int major, int minor,
                             const std::string& servicePack) {
  if (family == TPlatformFamily::Win9x) {
    if (minor < 10)
      return (servicePack == "C" || servicePack == "B") ? TWindowsKind{2, "Windows?"}
                                                        : TWindowsKind{1, "Windows 95"};
    if (minor <= 89) return {3, "Windows 98"};
  } else if (family == TPlatformFamily::WinNT) {
    for (const auto& row : kNTVersions)
      if (row.Major == major && (row.Minor < 0 || row.Minor == minor)) return row.Kind;
  }
  return kUnknownWindows;
}

}  // namespace

TAppFolders ComputeAppFolders(const std::string& appDir) {
  TAppFolders f;
  std::error_code ec;
  f.AppDir = appDir;
  if (appDir.empty()) return f;  // the program file is unknown: no folders
  // "/opt/app/" gives "/opt/app/plugins/", while "/opt/app/Plugins/" is kept as it stands, with
  // its own letter case.
  f.PluginDir = EndsWithNoCase(f.AppDir, "plugins/") ? f.AppDir : f.AppDir + "plugins/";
  if (fs::is_directory(f.PluginDir, ec)) {
    f.CacheDir = f.PluginDir + "Cache/";
    // A cache folder that cannot be made means no cache, not a failed start.
    if (!fs::is_directory(f.CacheDir, ec)) fs::create_directory(f.CacheDir, ec);
    if (!fs::is_directory(f.CacheDir, ec)) f.CacheDir.clear();
  }
  return f;
}

// When the link cannot be read the result is empty, which ComputeAppFolders answers with three
// empty folders. The trailing separator is needed because the subfolder names are added by plain
// appending.
std::string RunningAppDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : WithTrailingBackslash(exe.parent_path().string());
}

TAppFolders RunningAppFolders() { return ComputeAppFolders(RunningAppDir()); }

std::string FileVersionText(const std::string& fileName) {
  std::error_code ec;
  if (fileName.empty() || !fs::exists(fileName, ec)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", VORAND_VERSION_MAJOR, VORAND_VERSION_MINOR,
                VORAND_VERSION_RELEASE, VORAND_VERSION_BUILD);
  return text;
}

std::string WindowsVersionText(TPlatformFamily family, int major, int minor, std::uint32_t build,
                               const std::string& servicePack) {
  const TWindowsKind kind = ClassifyWindows(family, major, minor, servicePack);
  // For example 0x040003B6 becomes 0x03B6 = 950, giving "Windows 95 4.0 (Build 950)".
  if (family == TPlatformFamily::Win9x) build &= 0xFFFF;  // 9x keeps the version in the high word
  std::string text =
      std::string(kind.Name) + " " + std::to_string(major) + "." + std::to_string(minor);
  // An unknown platform ends here, without build or service pack, as in "Windows? 5.3".
  if (kind.Code == 0) return text;
  if (kind.Code == 2) build = 0;
  text += " (Build " + std::to_string(build);
  if (!servicePack.empty()) text += ": " + servicePack;
  return text + ")";
}

std::string OSVersionText() {
  std::string text;
  utsname u{};
  if (uname(&u) == 0) text = std::string(u.sysname) + " " + u.release;
  const std::string pretty = GetSystemFacts().ProductName;
  // The parentheses are used only behind a kernel text; if uname failed, the distribution name
  // stands alone.
  if (!pretty.empty()) text += text.empty() ? pretty : " (" + pretty + ")";
  return text;
}
