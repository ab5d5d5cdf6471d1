#include "uTestFiles.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ReadFolderFiles(const std::string& folder) {
  std::string text;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    text += ReadFileBytes(entry.path().string());
  return text;
}

TTestFolder::TTestFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTestFolder::~TTestFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}
