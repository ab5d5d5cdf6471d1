#include "common/uKwWinUtils.h"

#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "common/uKwCommon.h"
#include "uVersion.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  text = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(tail[i])) return false;
  }
  return true;
}

std::string RunningAppDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : WithTrailingBackslash(exe.parent_path().string());
}

std::once_flag gFoldersOnce;
TAppFolders gFolders;  // written once under gFoldersOnce, read-only afterwards

const TAppFolders& Folders() {
  InitAppFolders();
  return gFolders;
}

}  // namespace

TAppFolders ComputeAppFolders(const std::string& appDir) {
  TAppFolders f;
  std::error_code ec;
  f.AppDir = appDir;
  if (appDir.empty()) return f;  // the program file is unknown: no folders
  f.PluginDir = EndsWithNoCase(f.AppDir, "plugins/") ? f.AppDir : f.AppDir + "plugins/";
  if (fs::is_directory(f.PluginDir, ec)) {
    f.CacheDir = f.PluginDir + "Cache/";
    // A cache folder that cannot be made means no cache, not a failed start.
    if (!fs::is_directory(f.CacheDir, ec)) fs::create_directory(f.CacheDir, ec);
    if (!fs::is_directory(f.CacheDir, ec)) f.CacheDir.clear();
  }
  return f;
}

void InitAppFolders() {
  std::call_once(gFoldersOnce, [] { gFolders = ComputeAppFolders(RunningAppDir()); });
}

const std::string& AppDir() { return Folders().AppDir; }
const std::string& PluginDir() { return Folders().PluginDir; }
const std::string& CacheDir() { return Folders().CacheDir; }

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
  int code = 0;
  const char* name = "Windows?";
  if (family == TPlatformFamily::Win9x) {
    build &= 0xFFFF;  // the 9x family keeps major and minor in the high word
    if (minor < 10) {
      code = (servicePack == "C" || servicePack == "B") ? 2 : 1;
      name = code == 2 ? "Windows?" : "Windows 95";
    } else if (minor <= 89) {
      code = 3, name = "Windows 98";
    }
  } else if (family == TPlatformFamily::WinNT) {
    if (major == 4) code = 6, name = "Windows NT";
    else if (major == 5 && minor == 0) code = 7, name = "Windows 2000";
    else if (major == 5 && minor == 1) code = 8, name = "Windows XP";
    else if (major == 5 && minor == 2) code = 9, name = "Windows 2003";
    else if (major == 6) code = 10, name = "Windows 7";
    else if (major == 7) code = 11, name = "Windows 8";
    else if (major == 10) code = 12, name = "Windows 10";
  }
  char text[512];
  if (code == 0) {
    std::snprintf(text, sizeof text, "%s %d.%d", name, major, minor);
    return text;
  }
  if (code == 2) build = 0;
  if (servicePack.empty())
    std::snprintf(text, sizeof text, "%s %d.%d (Build %u)", name, major, minor, build);
  else
    std::snprintf(text, sizeof text, "%s %d.%d (Build %u: %.400s)", name, major, minor, build, servicePack.c_str());
  return text;
}

std::string OSVersionText() {
  std::string text;
  utsname u{};
  if (uname(&u) == 0) text = std::string(u.sysname) + " " + u.release;
  const std::string pretty = GetSystemFacts().ProductName;
  if (!pretty.empty()) text += text.empty() ? pretty : " (" + pretty + ")";
  return text;
}
