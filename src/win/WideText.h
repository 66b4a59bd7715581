#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twdesktop {

// The program keeps its text as UTF-8; Windows takes and gives UTF-16.

// Nullopt for ill-formed UTF-8, which Windows would otherwise change silently.
std::optional<std::wstring> WideFromUtf8(std::string_view AText);
// For text that is only shown: ill-formed bytes become U+FFFD instead of failing.
std::wstring WideFromUtf8Replacing(std::string_view AText);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view AText);

}  // namespace twdesktop
