/*
 * Reads the trace file's name once; the returned callback appends each text to that file as one
 * line.
 */
#include "win/StatusTrace.h"

#include <windows.h>

#include <string>

namespace twdesktop::status_trace {

std::function<void(const std::string& AText)> StatusObserver() {
  wchar_t Path[MAX_PATH];
  const DWORD Length = ::GetEnvironmentVariableW(L"TWDESKTOP_TRACE_STATUS", Path, MAX_PATH);
  // Zero means unset or empty; MAX_PATH or more means the name did not fit, so tracing stays off.
  if (Length == 0 || Length >= MAX_PATH) return {};
  std::wstring File(Path, Length);
  return [File](const std::string& AText) {
    // Opened and closed for each text with append-only access, so every line lands at the file's
    // end.
    const HANDLE Handle =
        ::CreateFileW(File.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) return;
    const std::string Line = AText + "\n";
    DWORD Written = 0;
    ::WriteFile(Handle, Line.data(), static_cast<DWORD>(Line.size()), &Written, nullptr);
    ::CloseHandle(Handle);
  };
}

}  // namespace twdesktop::status_trace
