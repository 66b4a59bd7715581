#include "win/StandaloneContext.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "win/WideText.h"

namespace twdesktop {
namespace {

namespace fs = std::filesystem;

class StandaloneContextTest : public testing::Test {
 protected:
  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("twd context " + std::to_string(::GetCurrentProcessId()) +
                                         "-" + std::to_string(::GetTickCount64()));
    fs::create_directories(FRoot / "with cli");
    fs::create_directories(FRoot / "without cli");
    fs::create_directories(FRoot / "folder named cli" / "tw.exe");
    std::ofstream(FRoot / "with cli" / "tw.exe") << "program";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(FRoot, ignored);
  }
  std::string In(const char* AFolder) const {
    return Utf8FromWide((FRoot / AFolder / "twdesktop.exe").native());
  }
  std::string Folder(const char* AFolder) const {
    return Utf8FromWide((FRoot / AFolder).native()) + "\\";
  }
  fs::path FRoot;
};

TEST_F(StandaloneContextTest, FindsTheCliBesideTheExecutableOrFallsBackToTheBareName) {
  const struct {
    const char* what;
    std::string exe;
    std::string cli;
  } cases[] = {
      {"a file beside it, folder with blanks", In("with cli"), Folder("with cli") + "tw.exe"},
      {"none beside it", In("without cli"), "tw.exe"},
      {"a folder of that name", In("folder named cli"), "tw.exe"},
      {"no folder in the path", "twdesktop.exe", "tw.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CliPathBeside(c.exe), c.cli);
  }
}

// A forward slash does not end the folder: the folder of "X:\a/b\twdesktop.exe" is "X:\a/b\".
TEST_F(StandaloneContextTest, OnlyBackslashAndColonEndTheFolder) {
  const std::string root = Utf8FromWide(FRoot.native());
  EXPECT_EQ(CliPathBeside(root + "/with cli\\twdesktop.exe"), root + "/with cli\\tw.exe");
  EXPECT_EQ(CliPathBeside(root + "\\with cli/twdesktop.exe"), "tw.exe");
}

TEST(StandaloneContextOwnTest, KeepsTheWorkspaceExactlyAndLooksForTheCliBesideThisProgram) {
  for (const char* workspace : {"C:\\", "C:\\work\\ws", "", "D:\\a b\\", "\\\\server\\share"}) {
    EXPECT_EQ(TStandaloneContext(workspace).WorkspacePath(), workspace);
  }
  // No tw.exe is built beside the tests.
  EXPECT_EQ(TStandaloneContext("C:\\").CliPath(), "tw.exe");
}

}  // namespace
}  // namespace twdesktop
