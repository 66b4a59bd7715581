#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "view/TarnwickFrame.h"
#include "win/AutoRefresh.h"
#include "win/WebView2Surface.h"
#include "win/WinMainThreadQueue.h"

namespace twdesktop {

// The program's one window: a sizeable, centred top-level window whose client area is the view
// frame (the web view above the status strip). Closing it ends the message loop (see main.cpp
// for how the process then ends).
class THostForm {
 public:
  static constexpr const wchar_t* kCaption = L"Tarnwick Desktop - standalone workspace app";
  static constexpr int kClientWidth = 900;
  static constexpr int kClientHeight = 560;
  static constexpr int kMinOuterWidth = 680;
  static constexpr int kMinOuterHeight = 420;

  // Builds the window and its content (FormCreate, from WM_CREATE); an error while doing so is
  // shown in an error box, and the window is still usable.
  THostForm();
  ~THostForm();
  THostForm(const THostForm&) = delete;
  THostForm& operator=(const THostForm&) = delete;

  HWND Window() const { return FWindow; }
  void Show(int AShowCommand);
  // After the message loop: completions still queued, or queued later by workers, never run.
  void DropPendingWork();

 private:
  static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  LRESULT Handle(UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  void FormCreate();
  void ReportError(const std::string& AMessage);
  // Whether the window may close now: a running change is the user's to give up.
  bool MayClose();

  HWND FWindow = nullptr;
  std::shared_ptr<TWinMainThreadQueue> FQueue;
  TWebView2Surface* FSurface = nullptr;  // owned by FView
  std::unique_ptr<TTarnwickFrame> FView;
  std::unique_ptr<TWinAutoRefresh> FAutoRefresh;  // uses FView: goes first
};

}  // namespace twdesktop
