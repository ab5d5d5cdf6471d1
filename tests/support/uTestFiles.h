#pragma once
// Files the tests look at after the fact: a whole file's bytes, and a
// server's log files read together.

#include <string>

// Every byte of the file at path; the empty text when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The files in folder (not below it) one after the other, in the order the
// folder lists them; the empty text when there are none or it cannot be read.
std::string ReadFolderFiles(const std::string& folder);

#include <filesystem>

// A new folder under the system's temporary folder ("<prefix>XXXXXX"),
// removed with everything in it when the object goes.
class TTestFolder {
 public:
  explicit TTestFolder(const std::string& prefix = "vorand-test-");
  ~TTestFolder();
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};
