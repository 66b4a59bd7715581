#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "view/WebSurface.h"
#include "win/ComPtr.h"
#include "win/WebView2Interfaces.h"

namespace twdesktop {

// The frame's visible part on Windows: the embedded Edge web view (WebView2) in a child window
// above the 28-pixel status strip. The host window calls Layout on every resize and lets the
// strip paint its colours through ColorStrip.
//
// The runtime's loader, WebView2Loader.dll, is taken at run time from the executable's own
// folder (never from the search path, where anyone could put one). When it is missing, or the
// runtime cannot start, creation fails with a reason the user can act on. When the render
// process that shows the page exits or stops responding, the listener hears WebProcessEnded,
// once per page loaded; a failure of the whole browser process is not reported that way.
class TWebView2Surface final : public IWebSurface {
 public:
  // Told about an error that escaped a handler of the web view's events.
  using TErrorSink = std::function<void(const std::string& AMessage)>;
  // Sees every text the strip is given (the host's opt-in trace); may be empty.
  using TStatusObserver = std::function<void(const std::string& AText)>;

  static constexpr int kStripHeight = 28;

  TWebView2Surface(HWND AParent, TErrorSink AOnError);
  ~TWebView2Surface() override;
  TWebView2Surface(const TWebView2Surface&) = delete;
  TWebView2Surface& operator=(const TWebView2Surface&) = delete;

  // The observer hears the strip's current text at once, then every text it is given.
  void ObserveStatus(TStatusObserver AObserver);

  // The web view takes everything above the strip; the strip takes the bottom 28 pixels.
  void Layout(const RECT& AClientArea);
  // For the parent's WM_CTLCOLORSTATIC: the strip's brush, or null for any other control.
  HBRUSH ColorStrip(HDC ADc, HWND AControl) const;

  HWND StripWindow() const { return FStrip; }
  HWND ViewWindow() const { return FViewHost; }

  void StartCreation(const std::string& AUserDataFolder, IWebSurfaceListener& AListener) override;
  void NavigateToHtml(const std::string& AHtml) override;
  void ExecuteScript(const std::string& AScript) override;
  void PostWebMessage(const std::string& AMessage) override;
  void SetStatusText(const std::string& AText) override;
  std::string CreationError() const override { return FCreationError; }

 private:
  static LRESULT CALLBACK ViewHostProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  HRESULT OnEnvironmentCreated(HRESULT AResult, webview2::ICoreWebView2Environment* AEnvironment);
  HRESULT OnControllerCreated(HRESULT AResult, webview2::ICoreWebView2Controller* AController);
  HRESULT OnWebMessage(webview2::ICoreWebView2WebMessageReceivedEventArgs* AArgs);
  HRESULT OnNavigationStarting(webview2::ICoreWebView2NavigationStartingEventArgs* AArgs);
  HRESULT OnNewWindowRequested(webview2::ICoreWebView2NewWindowRequestedEventArgs* AArgs);
  HRESULT OnProcessFailed(webview2::ICoreWebView2ProcessFailedEventArgs* AArgs);
  // Fails creation later, from the message loop: never from inside StartCreation.
  void FailLater(const std::string& AReason);
  void ReportCreated(bool ASucceeded);
  HRESULT Guarded(const std::function<HRESULT()>& AHandler);

  TErrorSink FOnError;
  TStatusObserver FStatusObserver;
  HWND FViewHost = nullptr;
  HWND FStrip = nullptr;
  HFONT FStripFont = nullptr;
  HBRUSH FStripBrush = nullptr;
  HMODULE FLoader = nullptr;
  IWebSurfaceListener* FListener = nullptr;
  // Held from its creation on: the controller is made by it, and the runtime gives no promise
  // to keep it alive while that happens.
  TComPtr<webview2::ICoreWebView2Environment> FEnvironment;
  TComPtr<webview2::ICoreWebView2Controller> FController;
  TComPtr<webview2::ICoreWebView2> FWebView;
  bool FReported = false;
  // Our page is loaded and its process runs: its messages count, and its end is reported.
  bool FPageLoaded = false;
  bool FOwnNavigationPending = false;
  std::string FCreationError;
  // Completion handlers hold this, not the surface: one that arrives after the surface is gone
  // finds it empty and does nothing.
  std::shared_ptr<TWebView2Surface*> FAlive;
};

}  // namespace twdesktop
