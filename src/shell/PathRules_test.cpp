/*
 * Table tests for the path rules, run with both separator styles on any machine. File name, stem
 * and title come from one shared table. The data-folder and CLI tests pass their styles
 * explicitly, and the CLI lookup uses a fake file check, so no real file is read.
 */
#include "shell/PathRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace twdesktop {
namespace {

// Each path goes through FileNameOf with the native style, and the name it gives then goes through
// WithoutExtension and ApplicationTitle. Every path here uses "/", which both styles treat as a
// separator.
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
  // For ".hidden" the stem keeps the whole name but the title is empty, since the first dot is at
  // position 0. A path ending in "/" gives an empty name, stem and title.
  for (const Case& c : cases) {
    const std::string name = FileNameOf(c.Path);
    EXPECT_EQ(name, c.FileName) << c.Path;
    EXPECT_EQ(WithoutExtension(name), c.Stem) << c.Path;
    EXPECT_EQ(ApplicationTitle(name), c.Title) << c.Path;
  }
}

// Uses the POSIX style. A trailing slash on the cache folder is not doubled, and only the last
// extension is dropped: "tw.desktop.x" gives "Tarnwick-tw.desktop".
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
  // The POSIX case shows that a backslash and a colon are ordinary characters there.
  for (const Case& C : Cases) EXPECT_EQ(FileNameOf(C.Path, C.Style), C.FileName) << C.Path;
  // In the Windows style a trailing backslash is not doubled, a missing one is added, and ".exe"
  // is dropped.
  EXPECT_EQ(UserDataFolderName(R"(C:\Temp\)", "twdesktop.exe", kWindowsPaths),
            R"(C:\Temp\Tarnwick-twdesktop)");
  EXPECT_EQ(UserDataFolderName(R"(C:\Temp)", "twdesktop.exe", kWindowsPaths),
            R"(C:\Temp\Tarnwick-twdesktop)");
}

TEST(PathRulesTest, TheCliIsTakenFromBesideTheProgramOnlyWhenAFileIsThere) {
  // A fake file system in which only these two paths exist.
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
  // The "/opt/other" and "C:\elsewhere" cases fall back to the bare name because the joined path
  // is not in Files. The bare and empty executable paths have no folder to join.
  for (const Case& C : Cases) {
    EXPECT_EQ(CliPathBeside(C.Exe, C.CliName, IsFile, C.Style), C.Expected) << C.Exe;
  }
}

// Where Windows looks for the CLI, a folder holding a character that Windows refuses in paths
// is an error before anything is looked up; the wildcards are no such character. Elsewhere the
// same bytes are ordinary ones.
TEST(PathRulesTest, AFolderWithAReservedCharacterCannotBeJoinedOnWindows) {
  using namespace std::string_literals;
  // A style whose separators are the backslash and the colon, with the reserved-character check
  // on. The last table case repeats a refusal under kWindowsPaths.
  constexpr TPathStyle kExecutablePaths{"\\:", true};
  struct Case {
    std::string Exe;
    TPathStyle Style;
    bool FileThere;
    // nullopt when the join must throw.
    std::optional<std::string> Cli;  // nullopt: refused
    // Empty for accepted cases; it is checked only when the join is refused.
    std::string Part;                // the part the error carries
  } Cases[] = {
      {R"(C:\Tools\twdesktop.exe)", kExecutablePaths, true, R"(C:\Tools\tw.exe)", ""},
      {R"(C:\Tools\twdesktop.exe)", kExecutablePaths, false, "tw.exe", ""},
      {R"(D:\Program Files\Tw\twdesktop.exe)", kExecutablePaths, true,
       R"(D:\Program Files\Tw\tw.exe)", ""},
      {"C:twdesktop.exe", kExecutablePaths, true, "C:tw.exe", ""},
      {"twdesktop.exe", kExecutablePaths, true, "tw.exe", ""},
      {R"(C:\a*b?\twdesktop.exe)", kExecutablePaths, true, R"(C:\a*b?\tw.exe)", ""},
      {R"(\\?\C:\Tools\twdesktop.exe)", kExecutablePaths, true, R"(\\?\C:\Tools\tw.exe)", ""},
      {"C:\\caf\xC3\xA9\x7F\\twdesktop.exe", kExecutablePaths, true, "C:\\caf\xC3\xA9\x7F\\tw.exe",
       ""},
      {R"(C:\a"b\twdesktop.exe)", kExecutablePaths, true, std::nullopt, R"(C:\a"b\)"},
      {R"(C:\a<b\twdesktop.exe)", kExecutablePaths, false, std::nullopt, R"(C:\a<b\)"},
      {R"(C:\a>b\twdesktop.exe)", kExecutablePaths, true, std::nullopt, R"(C:\a>b\)"},
      {R"(C:\a|b\twdesktop.exe)", kExecutablePaths, true, std::nullopt, R"(C:\a|b\)"},
      {"C:\\a\tb\\twdesktop.exe", kExecutablePaths, true, std::nullopt, "C:\\a\tb\\"},
      {"C:\\a\x01\\twdesktop.exe", kExecutablePaths, true, std::nullopt, "C:\\a\x01\\"},
      {"C:\\a\x1F\\twdesktop.exe", kExecutablePaths, true, std::nullopt, "C:\\a\x1F\\"},
      {"C:\\a\0b\\twdesktop.exe"s, kExecutablePaths, true, std::nullopt, "C:\\a\0b\\"s},
      // Only the folder counts: the executable's own name is not part of the join.
      {"C:\\Tools\\tw|desktop.exe", kExecutablePaths, true, "C:\\Tools\\tw.exe", ""},
      {R"(/opt/a"b|c/twdesktop)", kPosixPaths, true, R"(/opt/a"b|c/tw.exe)", ""},
      {R"(C:\a|b\twdesktop.exe)", kWindowsPaths, false, std::nullopt, R"(C:\a|b\)"},
  };
  // UTF-8 bytes and 0x7F pass because only bytes below 0x20 count. The NUL case is built with the
  // s literal so the string keeps its zero byte. A "|" in the executable's own name passes because
  // only the folder is joined.
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Exe));
    // Counts calls to the fake file check. A refused join must make none, because JoinedPath
    // throws before AIsRegularFile is reached.
    int Looks = 0;
    const auto IsFile = [&](const std::string&) {
      ++Looks;
      return C.FileThere;
    };
    if (C.Cli) {
      // The result is the joined path or the bare name, depending on FileThere.
      EXPECT_EQ(CliPathBeside(C.Exe, "tw.exe", IsFile, C.Style), *C.Cli);
      continue;
    }
    try {
      CliPathBeside(C.Exe, "tw.exe", IsFile, C.Style);
      ADD_FAILURE() << "not refused";
    } catch (const TInvalidPathError& Error) {
      // The message is always the same. The part at fault is only in Part(), here the folder with
      // its trailing backslash.
      EXPECT_STREQ(Error.what(), "Invalid characters in path");
      EXPECT_EQ(Error.Part(), C.Part);
    }
    EXPECT_EQ(Looks, 0) << "refused before anything is looked up";
  }
}

// An empty folder skips both joining and checking. Any Windows separator or a drive's colon
// already ends a folder. A reserved character in the file name throws as well.
TEST(PathRulesTest, JoiningPutsOneSeparatorBetweenTheParts) {
  EXPECT_EQ(JoinedPath("", "tw.exe", kWindowsPaths), "tw.exe");
  EXPECT_EQ(JoinedPath("", "a|b", kWindowsPaths), "a|b") << "nothing to join, nothing checked";
  EXPECT_EQ(JoinedPath(R"(C:\Tools)", "tw.exe", kWindowsPaths), R"(C:\Tools\tw.exe)");
  EXPECT_EQ(JoinedPath("C:/Tools/", "tw.exe", kWindowsPaths), "C:/Tools/tw.exe");
  EXPECT_EQ(JoinedPath("C:", "tw.exe", kWindowsPaths), "C:tw.exe");
  EXPECT_EQ(JoinedPath("/opt/app", "tw", kPosixPaths), "/opt/app/tw");
  EXPECT_THROW(JoinedPath(R"(C:\Tools)", "t<w.exe", kWindowsPaths), TInvalidPathError);
}

}  // namespace
}  // namespace twdesktop
