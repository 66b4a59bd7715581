#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twdesktop::wincmd {

// A Windows program receives one command line, which its C runtime (or CommandLineToArgvW)
// splits back into arguments. These rules build that line so that every argument comes back
// exactly as given. They hold no system call, so both platforms test them.

// The longest command line CreateProcessW takes, in UTF-16 units without the terminator.
inline constexpr size_t kMaxCommandLine = 32766;

// AText as UTF-16 (in a wstring of 16-bit units); nullopt for ill-formed UTF-8 (overlong forms,
// surrogates, code points past U+10FFFF, cut sequences) and for a NUL, which the system would
// take as the end of the text.
std::optional<std::wstring> Wide(std::string_view AText);

// One argument as the command line carries it: unchanged when it is not empty and holds no
// blank, tab, line feed, vertical tab or double quote; otherwise in double quotes, with the
// backslashes before a quote (and before the closing quote) doubled and the quote escaped.
std::wstring QuotedArgument(std::wstring_view AArg);

// The program in double quotes, then each argument after one blank. Nullopt when something
// cannot be handed over unchanged: an empty program, a program with a double quote (the first
// word of a command line has no escapes), text that Wide refuses, or a line too long.
std::optional<std::wstring> CommandLine(std::string_view AProgram,
                                        const std::vector<std::string>& AArgs);

// A program named without any folder: no backslash, slash or drive colon ("tw.exe", "tw").
bool IsBareProgramName(std::wstring_view AProgram);

// Where a bare program name is looked for, in order: each folder of APathVariable (the value of
// PATH: entries separated by ";", double quotes around an entry dropped) followed by AName, with
// ".exe" added when AName has no extension. Only fully qualified folders count ("C:\tools",
// "\\server\share"): an empty, "." or otherwise relative entry ("bin", "\tools", "C:tools")
// names a folder below the current one, and a program must never be taken from the folder it
// works in, whose content comes from other people's repositories. The system's own search order
// would try the program's folder and the current folder before PATH; this one does not.
std::vector<std::wstring> ProgramCandidates(std::wstring_view AName,
                                            std::wstring_view APathVariable);

}  // namespace twdesktop::wincmd
