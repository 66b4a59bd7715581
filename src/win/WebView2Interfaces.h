#pragma once

// The few COM interfaces of the embedded Edge web view (WebView2) that the surface uses,
// declared here because the SDK cannot be had on the build machine.
//
// Facts (each interface's IID and the order of its methods) read from the SDK's published
// header WebView2.h of SDK 1.0.2849.39 (the NuGet package Microsoft.Web.WebView2 1.0.2849.39,
// build/native/include/WebView2.h, the MIDL output of webview2.idl). The interfaces below are
// the SDK's first ones; a published COM interface never changes, later SDKs add numbered ones
// (ICoreWebView2_2 and on) instead, and none of those is used here.
//
// A declaration stops after the last method we call or implement: a vtable is read by index,
// so the slots after it are never touched. Slots before it that we never call are declared with
// their real names so that the count can be checked against the header at a glance.
//
// Each interface, its IID, and for each method we call or implement how many methods of the
// interface precede it (after IUnknown's QueryInterface, AddRef and Release, which every vtable
// starts with):
//
// ICoreWebView2Environment                                   b96d755e-0319-4e92-a296-23436f46a1fc
//     CreateCoreWebView2Controller 0
// ICoreWebView2Controller                                    4d00c0d1-9434-4eb6-8078-8697a560334f
//     put_IsVisible 1, put_Bounds 3, Close 21, get_CoreWebView2 22
// ICoreWebView2                                              76eceacb-0462-4d94-ac83-423a6793775e
//     NavigateToString 3, add_NavigationStarting 4, add_ProcessFailed 22, ExecuteScript 26,
//     PostWebMessageAsString 30, add_WebMessageReceived 31, add_NewWindowRequested 41
// ICoreWebView2WebMessageReceivedEventArgs                   0f99a40c-e962-4207-9e92-e3d542eff849
//     get_Source 0, TryGetWebMessageAsString 2
// ICoreWebView2NavigationStartingEventArgs                   5b495469-e119-438a-9b18-7604f25f2e49
//     get_Uri 0, put_Cancel 5
// ICoreWebView2NewWindowRequestedEventArgs                   34acb11c-fc37-4418-9132-f9c21d1eafb9
//     get_Uri 0, put_Handled 3
// ICoreWebView2ProcessFailedEventArgs                        8155a9a4-1474-4a86-8cae-151b0fa6b8ca
//     get_ProcessFailedKind 0
// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler 4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d
//     Invoke 0 (implemented here)
// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler  6c4819f3-c9b7-4260-8127-c9f5bde7f68c
//     Invoke 0 (implemented here)
// ICoreWebView2WebMessageReceivedEventHandler                57213f19-00e6-49fa-8e07-898ea01ecbd2
//     Invoke 0 (implemented here)
// ICoreWebView2NavigationStartingEventHandler                9adbe429-f36d-432b-9ddc-f8881fbd76e3
//     Invoke 0 (implemented here)
// ICoreWebView2NewWindowRequestedEventHandler                d4c185fe-c81c-4989-97af-2d3fa7ab5651
//     Invoke 0 (implemented here)
// ICoreWebView2ProcessFailedEventHandler                     79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1
//     Invoke 0 (implemented here)
//
// COREWEBVIEW2_PROCESS_FAILED_KIND is a 32-bit enumeration (v1_enum); the values used here are
// below (EProcessFailedKind).
//
// Strings handed out by the web view (get_Source, get_Uri, TryGetWebMessageAsString) are
// allocated with CoTaskMemAlloc and freed by the caller with CoTaskMemFree.

#include <windows.h>
// IUnknown; WIN32_LEAN_AND_MEAN keeps it out of windows.h.
#include <unknwn.h>

#include <cstdint>

namespace twdesktop::webview2 {

struct TEventRegistrationToken {
  std::int64_t Value;
};

// Interfaces reached only through a slot we never call.
using TUnused = IUnknown;

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;

// Which process failed (COREWEBVIEW2_PROCESS_FAILED_KIND). Later SDKs add values after these.
enum EProcessFailedKind : std::int32_t {
  kBrowserProcessExited = 0,
  kRenderProcessExited = 1,
  kRenderProcessUnresponsive = 2,
  kFrameRenderProcessExited = 3,
  kUtilityProcessExited = 4,
};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT AErrorCode,
                                           ICoreWebView2Environment* ACreated) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT AErrorCode,
                                           ICoreWebView2Controller* ACreated) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* ASender,
                                           ICoreWebView2WebMessageReceivedEventArgs* AArgs) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* ASender,
                                           ICoreWebView2NavigationStartingEventArgs* AArgs) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* ASender,
                                           ICoreWebView2NewWindowRequestedEventArgs* AArgs) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* ASender,
                                           ICoreWebView2ProcessFailedEventArgs* AArgs) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND AParentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* AHandler) = 0;
};

struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* AIsVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL AIsVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* ABounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT ABounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* AZoomFactor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double AZoomFactor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(TUnused* AHandler,
                                                          TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT ABounds, double AZoomFactor) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int AReason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(TUnused* AHandler,
                                                           TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(TUnused* AHandler,
                                                 TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(TUnused* AHandler,
                                                  TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(TUnused* AHandler,
                                                              TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_AcceleratorKeyPressed(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* AParentWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND AParentWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** AWebView) = 0;
};

struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(TUnused** ASettings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* AUri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR AUri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR AHtmlContent) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* AHandler, TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(TUnused* AHandler,
                                                       TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(TUnused* AHandler,
                                                      TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(TUnused* AHandler,
                                                       TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(TUnused* AHandler,
                                                            TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(TUnused* AHandler, TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationStarting(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_FrameNavigationCompleted(TUnused* AHandler, TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationCompleted(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(TUnused* AHandler,
                                                            TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(TUnused* AHandler,
                                                            TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
      ICoreWebView2ProcessFailedEventHandler* AHandler, TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR AJavaScript,
                                                                        TUnused* AHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR AId) = 0;
  // The handler may be null: the result is then not reported.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR AJavaScript, TUnused* AHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int AImageFormat, IStream* AImageStream,
                                                   TUnused* AHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR AWebMessageAsJson) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR AWebMessageAsString) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* AHandler, TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(TEventRegistrationToken AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR AMethodName,
                                                               LPCWSTR AParametersAsJson,
                                                               TUnused* AHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* AValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* ACanGoBack) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* ACanGoForward) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR AEventName,
                                                                     TUnused** AReceiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* AHandler, TEventRegistrationToken* AToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(TEventRegistrationToken AToken) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* ASource) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* AWebMessageAsJson) = 0;
  // Fails (E_INVALIDARG) when the page posted something other than a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* AWebMessageAsString) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* AUri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* AIsUserInitiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* AIsRedirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(TUnused** ARequestHeaders) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* ACancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL ACancel) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* AUri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* ANewWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** ANewWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL AHandled) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(EProcessFailedKind* AKind) = 0;
};

// The interface IDs, for QueryInterface on the objects we implement.
inline constexpr GUID kIidEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID kIidControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID kIidWebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID kIidNavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID kIidNewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID kIidProcessFailedEventHandler = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};

// The loader's one entry point we use, taken from WebView2Loader.dll at run time. No browser
// folder (the installed runtime), the user-data folder, no options (the loader's defaults).
using TCreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR ABrowserExecutableFolder, PCWSTR AUserDataFolder, IUnknown* AEnvironmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* AHandler);
inline constexpr const char* kCreateEnvironmentExport = "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr const wchar_t* kLoaderDll = L"WebView2Loader.dll";

}  // namespace twdesktop::webview2
