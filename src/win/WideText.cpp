/*
 * Converts between the program's UTF-8 and Windows' UTF-16, each by two calls: a sizing call
 * without a buffer, then one that fills a string of exactly that length.
 */
#include "win/WideText.h"

#include <windows.h>

namespace twdesktop {

std::optional<std::wstring> WideFromUtf8(std::string_view AText) {
  // Answered early because the conversion call fails on a zero-length source, which would
  // otherwise look like ill-formed input.
  if (AText.empty()) return std::wstring();
  const int Size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, AText.data(),
                                         static_cast<int>(AText.size()), nullptr, 0);
  // MB_ERR_INVALID_CHARS makes the sizing call return 0 on any ill-formed byte; a four-byte
  // character counts as 2 here, a surrogate pair.
  if (Size <= 0) return std::nullopt;
  std::wstring Result(static_cast<size_t>(Size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, AText.data(), static_cast<int>(AText.size()),
                        Result.data(), Size);
  return Result;
}

std::wstring WideFromUtf8Replacing(std::string_view AText) {
  if (AText.empty()) return {};
  const int Size =
      ::MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), nullptr, 0);
  if (Size <= 0) return {};
  std::wstring Result(static_cast<size_t>(Size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), Result.data(),
                        Size);
  return Result;
}

std::string Utf8FromWide(std::wstring_view AText) {
  if (AText.empty()) return {};
  const int Size = ::WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()),
                                         nullptr, 0, nullptr, nullptr);
  // A failed conversion gives an empty string, the same result as empty input.
  if (Size <= 0) return {};
  std::string Result(static_cast<size_t>(Size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), Result.data(),
                        Size, nullptr, nullptr);
  return Result;
}

}  // namespace twdesktop
