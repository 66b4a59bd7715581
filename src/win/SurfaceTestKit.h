#pragma once

// For the web surface's tests: a window to hold the surface, a listener that records what the
// surface tells the frame, and the text of a child window.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "view/TarnwickContext.h"
#include "view/WebSurface.h"
#include "win/WideText.h"

namespace twdesktop::testkit {

inline std::string TextOf(HWND AWindow) {
  std::wstring Text(512, L'\0');
  Text.resize(static_cast<size_t>(::GetWindowTextW(AWindow, Text.data(), 512)));
  return Utf8FromWide(Text);
}

// A top-level window of the application's size, as the host window is to the surface.
class TParent {
 public:
  TParent()
      : FWindow(::CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 900, 600,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr)) {}
  TParent(const TParent&) = delete;
  TParent& operator=(const TParent&) = delete;
  ~TParent() { ::DestroyWindow(FWindow); }
  HWND Get() const { return FWindow; }

 private:
  HWND FWindow;
};

// The frame's context in a surface test: a drive's root as the workspace, the CLI by its bare
// name.
struct TRootContext final : ITarnwickContext {
  std::string WorkspacePath() const override { return "C:\\"; }
  std::string CliPath() const override { return "tw.exe"; }
};

struct TListener final : IWebSurfaceListener {
  std::vector<bool> Created;
  std::vector<std::optional<std::string>> Messages;
  int Ended = 0;
  void WebViewCreated(bool ASucceeded) override { Created.push_back(ASucceeded); }
  void WebMessageReceived(const std::optional<std::string>& AText) override {
    Messages.push_back(AText);
  }
  void WebProcessEnded() override { ++Ended; }
};

}  // namespace twdesktop::testkit
