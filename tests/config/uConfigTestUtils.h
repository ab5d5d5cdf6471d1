#pragma once
// Helpers of the configuration tests: a temporary folder removed at the end,
// file writing, and a fixed set of test secrets.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "server/config/uVorandSecrets.h"

namespace configtest {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vorand-config-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  std::string Path() const { return FPath.string(); }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Test secrets only; real deployments generate their own.
inline constexpr const char* kTestConfigKey = "TestConfigKey-17c";  // 17 characters, first 16 used
inline constexpr const char* kTestTokenKey = "TestTokenKey16ch";
inline constexpr const char* kTestPasswordKey = "TestPasswKey16ch";
inline constexpr const char* kTestIV = "0123456789ABCDEF";

inline TVorandSecrets TestSecrets() {
  TVorandSecrets s;
  s.Set(TVorandSecret::ConfigKey, kTestConfigKey);
  s.Set(TVorandSecret::TokenKey, kTestTokenKey);
  s.Set(TVorandSecret::PasswordKey, kTestPasswordKey);
  s.Set(TVorandSecret::CryptIV, kTestIV);
  return s;
}

// Sets or unsets an environment variable for the life of the object.
class TEnvGuard {
 public:
  TEnvGuard(const char* name, const char* value) : FName(name) {
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    if (FHad) FOld = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TEnvGuard() {
    if (FHad)
      ::setenv(FName.c_str(), FOld.c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

 private:
  std::string FName, FOld;
  bool FHad = false;
};

}  // namespace configtest
