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

TEST(WindowsCommandLineTest, WideTakesWellFormedUtf8AndRefusesTheRest) {
  const struct {
    const char* what;
    std::string utf8;
    std::optional<std::wstring> wide;
  } cases[] = {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Wide(c.utf8), c.wide);
  }
}

// What CommandLineToArgvW and the C runtime give back for each quoted form is the argument;
// under Windows the last test checks that against the system itself.
TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsItAndEscapesQuotesAndTrailingBackslashes) {
  const struct {
    std::wstring arg;
    std::wstring quoted;
  } cases[] = {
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
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedArgument(c.arg), c.quoted);
  }
}

TEST(WindowsCommandLineTest, CommandLineQuotesTheProgramAndRefusesWhatCannotGoThrough) {
  EXPECT_EQ(CommandLine("C:\\Program Files\\tw.exe", {"workspace", "commit", "-m", "a \"b\""}),
            L"\"C:\\Program Files\\tw.exe\" workspace commit -m \"a \\\"b\\\"\"");
  EXPECT_EQ(CommandLine("tw.exe", {}), L"\"tw.exe\"");
  EXPECT_EQ(CommandLine("tw.exe", {""}), L"\"tw.exe\" \"\"");

  const std::string longArg(kMaxCommandLine, 'x');
  const struct {
    const char* what;
    std::string program;
    std::vector<std::string> args;
  } refused[] = {
      {"empty program", "", {"status"}},
      {"quote in the program", "C:\\a\"b\\tw.exe", {}},
      {"ill-formed program", "C:\\\xFF\\tw.exe", {}},
      {"NUL in an argument", "tw.exe", {std::string("a\0b", 3)}},
      {"ill-formed argument", "tw.exe", {"ok", "\xC0\xAF"}},
      {"too long", "tw.exe", {longArg}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CommandLine(c.program, c.args), std::nullopt);
  }
  EXPECT_TRUE(CommandLine("tw.exe", {std::string(kMaxCommandLine - 9, 'x')}).has_value());
}

#ifdef _WIN32
// The system's own splitter gives every hostile argument back unchanged, one by one and all
// in one line.
TEST(WindowsCommandLineTest, TheSystemSplitsTheLineBackIntoTheSameArguments) {
  const std::vector<std::string> args = {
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
      "Gr\xC3\xBC\xC3\x9F"
      "e",
      "\xE6\xBC\xA2\xE5\xAD\x97",
      "\xF0\x9F\x98\x80",
      "-",
      "--x=\"y z\"",
  };
  const std::optional<std::wstring> line = CommandLine("C:\\Program Files\\tw.exe", args);
  ASSERT_TRUE(line);
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(line->c_str(), &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(std::wstring(argv[0]), L"C:\\Program Files\\tw.exe");
  for (size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(std::wstring(argv[i + 1]), *Wide(args[i])) << "argument " << i;
  }
  ::LocalFree(static_cast<HLOCAL>(argv));
}
#endif

}  // namespace
}  // namespace twdesktop::wincmd
