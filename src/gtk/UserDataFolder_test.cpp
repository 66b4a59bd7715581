/*
 * Tests EnsurePrivateFolder against real folders under a fresh temporary root per test: creating
 * nested folders with mode 0700, closing an existing open folder, and refusing regular files,
 * paths below them and the empty path.
 */
#include "gtk/UserDataFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace twdesktop {
namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so each test gets its own root and tests cannot see each
    // other's folders.
    char pattern[] = "/tmp/twd-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FRoot = pattern;
  }
  // Removes the root and everything the test made in it.
  void TearDown() override { fs::remove_all(FRoot); }

  static mode_t ModeOf(const fs::path& APath) {
    struct stat info {};
    EXPECT_EQ(stat(APath.c_str(), &info), 0);
    // Only the permission bits are compared, not the file type bits.
    return info.st_mode & 0777;
  }

  fs::path FRoot;
};

TEST_F(PrivateFolderTest, CreatedWithItsParentsForTheUserAlone) {
  const fs::path folder = FRoot / "cache/deeper/Tarnwick-twdesktop";
  ASSERT_TRUE(EnsurePrivateFolder(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ModeOf(folder), 0700u);
  // A second start finds it in place.
  EXPECT_TRUE(EnsurePrivateFolder(folder.string()));
}

TEST_F(PrivateFolderTest, AnExistingOpenFolderIsClosedToOthers) {
  const fs::path folder = FRoot / "Tarnwick-twdesktop";
  fs::create_directory(folder);
  // chmod ignores the umask, so the folder really is open to everyone before the call.
  chmod(folder.c_str(), 0777);
  ASSERT_TRUE(EnsurePrivateFolder(folder.string()));
  EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(PrivateFolderTest, RefusedWhenAFileIsInTheWay) {
  std::ofstream(FRoot / "file") << "x";
  EXPECT_FALSE(EnsurePrivateFolder((FRoot / "file").string()));
  // A folder cannot be created below a regular file, so creation fails.
  EXPECT_FALSE(EnsurePrivateFolder((FRoot / "file/below").string()));
  // An empty path is refused before the filesystem is touched.
  EXPECT_FALSE(EnsurePrivateFolder(""));
}

}  // namespace
}  // namespace twdesktop
