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

}  // namespace twdesktop::wincmd
