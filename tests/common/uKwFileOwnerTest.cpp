// Files written as root into a folder of another account are handed to it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/uKwFileOwner.h"

namespace {

namespace fs = std::filesystem;

// A unique folder for one test, removed with its content even when an ASSERT leaves the test
// early.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "vl_owner_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of the string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which would end the program from
    // inside a destructor.
    fs::remove_all(FPath, ec);
  }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

struct stat StatOf(const fs::path& p) {
  struct stat st {};
  // lstat describes a symbolic link itself and not its target.
  if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + p.string());
  return st;
}

TEST(HandToFolderOwner, FilesInAFolderOfAnotherAccountGoToIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (CI runs as root)";
  TTempDir temp;
  // An account's folder (uid/gid 65534 "nobody"/"nogroup") and root's own.
  struct TCase {
    const char* Folder;
    unsigned Uid;
    unsigned Gid;
    bool Handed;
  };
  const TCase cases[] = {{"service", 65534, 65534, true}, {"rootdir", 0, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Folder);
    const fs::path folder = temp.Path() / c.Folder;
    fs::create_directory(folder);
    // Giving the folder away does not change files made later by root, so a new owner seen below
    // comes from HandToFolderOwner.
    ASSERT_EQ(::chown(folder.c_str(), c.Uid, c.Gid), 0);
    const fs::path file = folder / "vorand.secrets";
    // The temporary stream closes at the end of this statement, so the content is written before
    // the mode and owner change.
    std::ofstream(file) << "x\n";
    ::chmod(file.c_str(), 0600);
    const std::string account = HandToFolderOwner(file.string());
    // The returned text is non-empty exactly when the file changed hands; a folder owned by root
    // gives an empty one.
    EXPECT_EQ(!account.empty(), c.Handed);
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, c.Handed ? c.Uid : 0u);
    EXPECT_EQ(st.st_gid, c.Handed ? c.Gid : 0u);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0600u);  // the mode stays as written
  }
}

TEST(HandToFolderOwner, NotRootChangesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "runs as root";
  TTempDir temp;
  const fs::path file = temp.Path() / "file";
  std::ofstream(file) << "x\n";
  EXPECT_EQ(HandToFolderOwner(file.string()), "");
}

TEST(HandToFolderOwner, MissingFileRaises) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TTempDir temp;
  // With another account as folder owner there is someone to hand the file to, so the absent file
  // has to surface as an error.
  ASSERT_EQ(::chown(temp.Path().c_str(), 65534, 65534), 0);
  EXPECT_THROW(HandToFolderOwner((temp.Path() / "absent").string()), EKwFileOwnerError);
}

}  // namespace
