#include "uTestFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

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
