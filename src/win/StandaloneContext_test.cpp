#include "win/StandaloneContext.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "shell/PathRules.h"
#include "view/FrameTestKit.h"
#include "view/TarnwickFrame.h"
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
    std::error_code Ignored;
    fs::remove_all(FRoot, Ignored);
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
    const char* What;
    std::string Exe;
    std::string Cli;
  } Cases[] = {
      {"a file beside it, folder with blanks", In("with cli"), Folder("with cli") + "tw.exe"},
      {"none beside it", In("without cli"), "tw.exe"},
      {"a folder of that name", In("folder named cli"), "tw.exe"},
      {"no folder in the path", "twdesktop.exe", "tw.exe"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(CliPathBeside(C.Exe), C.Cli);
  }
}

// A forward slash does not end the folder: the folder of "X:\a/b\twdesktop.exe" is "X:\a/b\".
TEST_F(StandaloneContextTest, OnlyBackslashAndColonEndTheFolder) {
  const std::string Root = Utf8FromWide(FRoot.native());
  EXPECT_EQ(CliPathBeside(Root + "/with cli\\twdesktop.exe"), Root + "/with cli\\tw.exe");
  EXPECT_EQ(CliPathBeside(Root + "\\with cli/twdesktop.exe"), "tw.exe");
}

// Windows never names a program's folder so, but if it did, the CLI could not be looked up: an
// invalid-argument error says so and names the folder, the wildcards excepted.
TEST_F(StandaloneContextTest, AFolderWithACharacterWindowsRefusesIsAnError) {
  for (const char* Exe :
       {"C:\\a\"b\\twdesktop.exe", "C:\\a<b\\twdesktop.exe", "C:\\a>b\\twdesktop.exe",
        "C:\\a|b\\twdesktop.exe", "C:\\a\tb\\twdesktop.exe", "C:\\a\x1F\\twdesktop.exe"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(Exe)));
    try {
      CliPathBeside(Exe);
      ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& Error) {
      EXPECT_STREQ(Error.what(), "Invalid characters in path");
      const auto* Invalid = dynamic_cast<const TInvalidPathError*>(&Error);
      ASSERT_NE(Invalid, nullptr);
      EXPECT_EQ(Invalid->Part() + "twdesktop.exe", Exe);
    }
  }
  EXPECT_EQ(CliPathBeside("C:\\no*such?folder\\twdesktop.exe"), "tw.exe");
}

TEST(StandaloneContextOwnTest, KeepsTheWorkspaceExactlyAndLooksForTheCliBesideThisProgram) {
  for (const char* Workspace : {"C:\\", "C:\\work\\ws", "", "D:\\a b\\", "\\\\server\\share"}) {
    EXPECT_EQ(TStandaloneContext(Workspace).WorkspacePath(), Workspace);
  }
  // No tw.exe is built beside the tests.
  EXPECT_EQ(TStandaloneContext("C:\\").CliPath(), "tw.exe");
}

// The context does not catch the error: it ends the frame's activation, which the window's
// creation reports in its error box (THostForm::Handle, WM_CREATE). The frame has then asked
// for nothing else and started no web view.
TEST(StandaloneContextOwnTest, TheErrorEndsTheFramesActivation) {
  struct TContext final : ITarnwickContext {
    std::string WorkspacePath() const override { return "C:\\"; }
    std::string CliPath() const override { return CliPathBeside("C:\\a|b\\twdesktop.exe"); }
  };
  auto Log = std::make_shared<testkit::TSurfaceLog>();
  TFramePlatform Platform;
  Platform.Surface = std::make_unique<testkit::TFakeSurface>(Log);
  Platform.Queue = std::make_shared<testkit::TTestQueue>();
  TTarnwickFrame Frame(std::move(Platform));
  Frame.SetContext(std::make_shared<TContext>());
  EXPECT_THROW(Frame.Activate(), TInvalidPathError);
  EXPECT_TRUE(Log->Texts(testkit::ESurfaceEvent::Creation).empty());
}

}  // namespace
}  // namespace twdesktop
