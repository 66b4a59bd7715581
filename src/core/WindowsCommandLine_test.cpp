/*
 * Table-driven tests of the command-line rules: UTF-8 to UTF-16 conversion, quoting of one
 * argument, assembly of a whole line with its refusals, and the bare-name and PATH candidate
 * search. Each table row carries a label that SCOPED_TRACE prints when a row fails. Under Windows,
 * a last test hands the built line to CommandLineToArgvW and checks that every argument comes back
 * as given. The other tests need no system call and run on both platforms.
 */
#include "core/WindowsCommandLine.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// The argument splitter needs the types of windows.h.
#include <shellapi.h>
#endif

#include <string>
#include <vector>

namespace twdesktop::wincmd {
namespace {

// Each four-byte sequence must come back as a surrogate pair of two 16-bit units. The "highest
// code point" row marks the upper edge that the "past U+10FFFF" row steps over.
TEST(WindowsCommandLineTest, WideTakesWellFormedUtf8AndRefusesTheRest) {
  const struct {
    const char* What;
    std::string Utf8;
    std::optional<std::wstring> Expected;
  } Cases[] = {
      {"empty", "", L""},
      {"ASCII", "tw status", L"tw status"},
      {"two bytes",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       std::wstring{L'G', L'r', 0xFC, 0xDF, L'e'}},
      {"three bytes", "\xE2\x82\xAC", std::wstring{0x20AC}},
      {"four bytes as a pair", "\xF0\x9F\x98\x80", std::wstring{0xD83D, 0xDE00}},
      {"highest code point", "\xF4\x8F\xBF\xBF", std::wstring{0xDBFF, 0xDFFF}},
      {"NUL", std::string("a\0b", 3), std::nullopt},
      {"lone continuation", "a\x80", std::nullopt},
      {"cut at the end", "a\xE2\x82", std::nullopt},
      {"cut by ASCII",
       "\xE2\x82"
       "a",
       std::nullopt},
      {"overlong slash", "\xC0\xAF", std::nullopt},
      {"overlong three bytes", "\xE0\x80\xAF", std::nullopt},
      {"surrogate", "\xED\xA0\x80", std::nullopt},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"invalid byte", "\xFF", std::nullopt},
      {"Latin-1 byte", "caf\xE9", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(Wide(C.Utf8), C.Expected);
  }
}

// What CommandLineToArgvW and the C runtime give back for each quoted form is the argument;
// under Windows the last test checks that against the system itself.
TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsItAndEscapesQuotesAndTrailingBackslashes) {
  // Backslashes are doubled only where a quote follows them. In "a\\\"b" the one backslash before
  // the quote becomes two, and the escaped quote adds a third. A trailing backslash inside quotes
  // is doubled because the closing quote follows it.
  const struct {
    std::wstring Arg;
    std::wstring Quoted;
  } Cases[] = {
      {L"status", L"status"},
      {L"--json", L"--json"},
      {L"C:\\work\\ws", L"C:\\work\\ws"},
      {L"back\\slash\\", L"back\\slash\\"},  // no quotes, so the backslashes stay as they are
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"line\nbreak", L"\"line\nbreak\""},
      {L"v\vtab", L"\"v\vtab\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"\"", L"\"\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"ends in \\", L"\"ends in \\\\\""},
      {L"ends in \\\\", L"\"ends in \\\\\\\\\""},
      {L"mid \\ slash", L"\"mid \\ slash\""},
      {L"%PATH%^&|<>", L"%PATH%^&|<>"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(QuotedArgument(C.Arg), C.Quoted);
  }
}

TEST(WindowsCommandLineTest, CommandLineQuotesTheProgramAndRefusesWhatCannotGoThrough) {
  // The program is always quoted, even without blanks. An argument with a quote is quoted and its
  // inner quotes are escaped.
  EXPECT_EQ(CommandLine("C:\\Program Files\\tw.exe", {"workspace", "commit", "-m", "a \"b\""}),
            L"\"C:\\Program Files\\tw.exe\" workspace commit -m \"a \\\"b\\\"\"");
  EXPECT_EQ(CommandLine("tw.exe", {}), L"\"tw.exe\"");
  EXPECT_EQ(CommandLine("tw.exe", {""}), L"\"tw.exe\" \"\"");

  const std::string LongArg(kMaxCommandLine, 'x');
  const struct {
    const char* What;
    std::string Program;
    std::vector<std::string> Args;
  } Refused[] = {
      {"empty program", "", {"status"}},
      {"quote in the program", "C:\\a\"b\\tw.exe", {}},
      {"ill-formed program", "C:\\\xFF\\tw.exe", {}},
      {"NUL in an argument", "tw.exe", {std::string("a\0b", 3)}},
      {"ill-formed argument", "tw.exe", {"ok", "\xC0\xAF"}},
      {"too long", "tw.exe", {LongArg}},
  };
  for (const auto& C : Refused) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(CommandLine(C.Program, C.Args), std::nullopt);
  }
  // The edge case: 32757 'x' units plus the 9 units before them gives exactly 32766, the longest
  // line that is still accepted.
  EXPECT_TRUE(CommandLine("tw.exe", {std::string(kMaxCommandLine - 9, 'x')}).has_value());
}

// A bare name is looked for in the PATH's folders only, in their order; a folder that would be
// resolved against the current one is no place to take a program from.
TEST(WindowsCommandLineTest, ABareNameIsLookedForInThePathsFullyQualifiedFoldersOnly) {
  // A separator that ends an entry is not doubled ("D:\b\" gives "D:\b\tw.exe"), and a backslash
  // is added only when no separator ends the entry. An entry with an unbalanced quote is dropped
  // whole rather than read without the quote.
  const struct {
    const wchar_t* What;
    std::wstring Name;
    std::wstring Path;
    std::vector<std::wstring> Candidates;
  } Cases[] = {
      {L"each folder in order", L"tw.exe", L"C:\\a;D:\\b\\", {L"C:\\a\\tw.exe", L"D:\\b\\tw.exe"}},
      {L".exe added to a name without extension", L"tw", L"C:\\a", {L"C:\\a\\tw.exe"}},
      {L"another extension kept", L"tw.cmd", L"C:\\a", {L"C:\\a\\tw.cmd"}},
      {L"forward slashes", L"tw.exe", L"C:/a/;C:/b", {L"C:/a/tw.exe", L"C:/b\\tw.exe"}},
      {L"quoted folder with blanks",
       L"tw.exe",
       L"\"C:\\Program Files\\Tw\"",
       {L"C:\\Program Files\\Tw\\tw.exe"}},
      {L"network share and long form",
       L"tw.exe",
       L"\\\\srv\\tools;\\\\?\\C:\\t",
       {L"\\\\srv\\tools\\tw.exe", L"\\\\?\\C:\\t\\tw.exe"}},
      {L"current folder and relative folders skipped",
       L"tw.exe",
       L".;;bin;.\\bin;..\\up;\\rooted;C:drive-relative;C:\\ok",
       {L"C:\\ok\\tw.exe"}},
      {L"a stray quote skipped", L"tw.exe", L"C:\\a\"b;\"C:\\c", {}},
      {L"empty PATH", L"tw.exe", L"", {}},
      {L"a name with a folder is no bare name", L".\\tw.exe", L"C:\\a", {}},
      {L"a drive-relative name is no bare name", L"C:tw.exe", L"C:\\a", {}},
      {L"empty name", L"", L"C:\\a", {}},
  };
  for (const auto& C : Cases) {
    // SCOPED_TRACE takes narrow text, so PrintToString turns the wide label into a printable form.
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.What)));
    EXPECT_EQ(ProgramCandidates(C.Name, C.Path), C.Candidates);
  }
  EXPECT_TRUE(IsBareProgramName(L"tw.exe"));
  for (const wchar_t* Named : {L"bin\\tw.exe", L"bin/tw.exe", L"C:tw.exe", L""}) {
    EXPECT_FALSE(IsBareProgramName(Named)) << testing::PrintToString(std::wstring(Named));
  }
}

#ifdef _WIN32
// The system's own splitter gives every hostile argument back unchanged, one by one and all
// in one line.
TEST(WindowsCommandLineTest, TheSystemSplitsTheLineBackIntoTheSameArguments) {
  // The arguments cover the empty case, blanks only, runs of quotes, trailing backslashes, shell
  // metacharacters, JSON text and multi-byte UTF-8. All of them travel in one line, so each one's
  // quoting must also end cleanly for the next.
  const std::vector<std::string> Args = {
      "",
      " ",
      "a b",
      "tab\there",
      "line\nbreak",
      "\"",
      "\"\"",
      "a\\\"b",
      "ends\\",
      "ends \\",
      "ends \\\\",
      "\\\\server\\share",
      "%PATH%",
      "^&|<>",
      R"({"k": "v\\"})",
      std::string("Gr\xC3\xBC\xC3\x9F") + "e",
      "\xE6\xBC\xA2\xE5\xAD\x97",
      "\xF0\x9F\x98\x80",
      "-",
      "--x=\"y z\"",
  };
  const std::optional<std::wstring> Line = CommandLine("C:\\Program Files\\tw.exe", Args);
  ASSERT_TRUE(Line);
  int Count = 0;
  // CommandLineToArgvW returns one block with the count in Count; it is given back with LocalFree
  // at the end.
  LPWSTR* Argv = ::CommandLineToArgvW(Line->c_str(), &Count);
  ASSERT_NE(Argv, nullptr);
  // The count includes the program as the first element, which comes back without its quotes.
  ASSERT_EQ(Count, static_cast<int>(Args.size()) + 1);
  EXPECT_EQ(std::wstring(Argv[0]), L"C:\\Program Files\\tw.exe");
  for (size_t I = 0; I < Args.size(); ++I) {
    // Every argument here is well-formed UTF-8, so Wide has a value to dereference.
    EXPECT_EQ(std::wstring(Argv[I + 1]), *Wide(Args[I])) << "argument " << I;
  }
  ::LocalFree(static_cast<HLOCAL>(Argv));
}
#endif

}  // namespace
}  // namespace twdesktop::wincmd
