#include "shell/PathRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace twdesktop {
namespace {

TEST(PathRulesTest, NamesTakenFromAPath) {
  struct Case {
    const char* Path;
    const char* FileName;
    const char* Stem;
    const char* Title;
  } cases[] = {
      {"/opt/app/twdesktop", "twdesktop", "twdesktop", "twdesktop"},
      {"/opt/app/TwDesktop.bin", "TwDesktop.bin", "TwDesktop", "Twdesktop"},
      {"/opt/my.app/tw.desktop.bin", "tw.desktop.bin", "tw.desktop", "tw"},
      {"twdesktop", "twdesktop", "twdesktop", "twdesktop"},
      {"/opt/app/.hidden", ".hidden", ".hidden", ""},
      {"/opt/app/", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string name = FileNameOf(c.Path);
    EXPECT_EQ(name, c.FileName) << c.Path;
    EXPECT_EQ(WithoutExtension(name), c.Stem) << c.Path;
    EXPECT_EQ(ApplicationTitle(name), c.Title) << c.Path;
  }
}

TEST(PathRulesTest, DataFolderNamedAfterTheExecutableInsideTheCacheFolder) {
  struct Case {
    const char* CacheDir;
    const char* ExeName;
    const char* Expected;
  } cases[] = {
      {"/home/u/.cache", "twdesktop", "/home/u/.cache/Tarnwick-twdesktop"},
      {"/home/u/.cache/", "twdesktop", "/home/u/.cache/Tarnwick-twdesktop"},
      {"/home/u/.cache", "tw-copy.bin", "/home/u/.cache/Tarnwick-tw-copy"},
      {"/home/u/.cache", "tw.desktop.x", "/home/u/.cache/Tarnwick-tw.desktop"},
      {"", "twdesktop", "Tarnwick-twdesktop"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserDataFolderName(c.CacheDir, c.ExeName, kPosixPaths), c.Expected) << c.ExeName;
  }
}

// The same rules with the other platform's separators: a folder ends at a backslash, a slash
// or a drive's colon there, and only at a slash here.
TEST(PathRulesTest, EachPlatformsSeparatorsEndAFolder) {
  struct Case {
    TPathStyle Style;
    const char* Path;
    const char* FileName;
  } Cases[] = {
      {kWindowsPaths, R"(C:\Program Files\Tw\TwDesktop.exe)", "TwDesktop.exe"},
      {kWindowsPaths, "C:twdesktop.exe", "twdesktop.exe"},
      {kWindowsPaths, "D:/apps/twdesktop.exe", "twdesktop.exe"},
      {kPosixPaths, R"(/opt/odd\name:x)", R"(odd\name:x)"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FileNameOf(C.Path, C.Style), C.FileName) << C.Path;
  EXPECT_EQ(UserDataFolderName(R"(C:\Temp\)", "twdesktop.exe", kWindowsPaths),
            R"(C:\Temp\Tarnwick-twdesktop)");
  EXPECT_EQ(UserDataFolderName(R"(C:\Temp)", "twdesktop.exe", kWindowsPaths),
            R"(C:\Temp\Tarnwick-twdesktop)");
}

TEST(PathRulesTest, TheCliIsTakenFromBesideTheProgramOnlyWhenAFileIsThere) {
  const std::set<std::string> Files = {"/opt/app/tw", R"(C:\app\tw.exe)"};
  const auto IsFile = [&](const std::string& APath) { return Files.count(APath) > 0; };
  struct Case {
    const char* Exe;
    const char* CliName;
    TPathStyle Style;
    const char* Expected;
  } Cases[] = {
      {"/opt/app/twdesktop", "tw", kPosixPaths, "/opt/app/tw"},
      {"/opt/other/twdesktop", "tw", kPosixPaths, "tw"},
      {"twdesktop", "tw", kPosixPaths, "tw"},
      {"", "tw", kPosixPaths, "tw"},
      {R"(C:\app\twdesktop.exe)", "tw.exe", kWindowsPaths, R"(C:\app\tw.exe)"},
      {R"(C:\elsewhere\twdesktop.exe)", "tw.exe", kWindowsPaths, "tw.exe"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(CliPathBeside(C.Exe, C.CliName, IsFile, C.Style), C.Expected) << C.Exe;
  }
}

}  // namespace
}  // namespace twdesktop
