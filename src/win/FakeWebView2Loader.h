#pragma once

// A stand-in for the WebView2 loader, built as a WebView2Loader.dll for the surface's tests: the
// real runtime does not run under wine. It implements the interfaces of WebView2Interfaces.h
// the way the runtime behaves towards its host (completions come later, from the message loop
// of the thread that asked; strings are handed out with CoTaskMemAlloc; handlers are held
// until the controller closes) and lets a test play the page's side: messages, navigations,
// new windows, a failing process. It checks the surface, not the declarations: those are
// checked against the SDK's facts by WebView2Interfaces_test.
//
// Everything crosses the DLL's border in C types. Main thread only.

#include <windows.h>

#include <cstdint>

#ifdef TWD_BUILDING_FAKE_WEBVIEW2_LOADER
#define TWD_FAKE_LOADER_API __declspec(dllexport)
#else
#define TWD_FAKE_LOADER_API __declspec(dllimport)
#endif

// What the stand-in saw; a snapshot filled by FakeWebView2Read.
struct TFakeWebView2Record {
  int EnvironmentsAlive;
  int ControllersAlive;
  int WebViewsAlive;
  int HandlersHeld;  // references to the host's handlers the stand-in holds
  // An environment went away while a controller it was making was not yet delivered.
  int EnvironmentsReleasedTooEarly;
  int ReleasesTooMany;  // Release on an object that had no reference left
  int ControllerCloses;
  BOOL Visible;
  RECT Bounds;
  int Navigations;  // NavigateToString calls
  int Scripts;      // ExecuteScript calls
  int Posts;        // PostWebMessageAsString calls
  wchar_t UserDataFolder[260];
  wchar_t LastHtml[256];
  wchar_t LastScript[256];
  wchar_t LastPost[256];
};

extern "C" {

// Forgets everything and sets how the next creation goes: the result of the loader's own call,
// then the results the environment's and the controller's completions carry.
TWD_FAKE_LOADER_API void FakeWebView2Configure(HRESULT ACreateCall, HRESULT AEnvironment,
                                               HRESULT AController);
TWD_FAKE_LOADER_API void FakeWebView2Read(TFakeWebView2Record* ARecord);

// The page's side, each through the handler the host registered (S_FALSE when there is none).
// AText null: the page posted something other than a string.
TWD_FAKE_LOADER_API HRESULT FakeWebView2PostFromPage(const wchar_t* ASource, const wchar_t* AText);
// *ACancelled / *AHandled: what the host's handler decided.
TWD_FAKE_LOADER_API HRESULT FakeWebView2StartNavigation(const wchar_t* AUri, BOOL* ACancelled);
TWD_FAKE_LOADER_API HRESULT FakeWebView2RequestNewWindow(const wchar_t* AUri, BOOL* AHandled);
// AKind: a COREWEBVIEW2_PROCESS_FAILED_KIND value.
TWD_FAKE_LOADER_API HRESULT FakeWebView2FailProcess(std::int32_t AKind);

}  // extern "C"
