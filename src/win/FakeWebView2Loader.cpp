/*
 * Exports the WebView2 loader's environment entry point and answers it with in-process COM
 * objects, so a host can be driven in tests without the runtime. The result of each creation step
 * comes from Configuration and is applied only when the posted work runs, from a message-only
 * window's queue on the thread that asked, as real completions arrive. Every object counts its
 * references and its live instances into the shared Record. Handlers the page's events go to are
 * held by the newest web view, and the FakeWebView2* calls fire them with freshly made argument
 * objects. FakeWebView2Configure sets the results and clears the record; FakeWebView2Read copies
 * it out.
 */
#include "win/FakeWebView2Loader.h"

#include <objbase.h>

#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "win/WebView2Interfaces.h"

namespace {

using namespace twdesktop::webview2;

// Private message for LaterWindow: each post of it runs the front of Later, so posts and queued
// items pair one to one.
constexpr UINT kRunLater = WM_APP + 7;
// The only interface ID that TCounted::QueryInterface answers to; any other ID gets E_NOINTERFACE.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

// Results of the next creation steps: CreateCall is returned by the entry point itself, while
// Environment and Controller are handed to the completion handlers when the posted work runs. S_OK
// in a field means that step succeeds.
struct TConfiguration {
  HRESULT CreateCall = S_OK;
  HRESULT Environment = S_OK;
  HRESULT Controller = S_OK;
};

// Everything observed so far, shared by all objects here; FakeWebView2Read copies it out, and
// FakeWebView2Configure clears all of it but the live counts.
TConfiguration Configuration;
TFakeWebView2Record Record{};

// Copies at most 255 characters and always ends the buffer with a terminator, so a 300-character
// script keeps its first 255; a null source records an empty text.
void Copy(wchar_t (&ATarget)[256], const wchar_t* ASource) {
  std::wcsncpy(ATarget, ASource != nullptr ? ASource : L"", 255);
  ATarget[255] = L'\0';
}

// Allocates with CoTaskMemAlloc, as COM getters hand out strings their callers free with
// CoTaskMemFree; "ab" takes (2 + 1) * 2 = 6 bytes, terminator included. Returns null when the
// allocation fails.
wchar_t* CoTaskCopy(const wchar_t* AText) {
  const size_t Size = (std::wcslen(AText) + 1) * sizeof(wchar_t);
  auto* Copied = static_cast<wchar_t*>(::CoTaskMemAlloc(Size));
  if (Copied != nullptr) std::memcpy(Copied, AText, Size);
  return Copied;
}

// Completions run from the message loop of the thread that asked, as the runtime's do.
std::deque<std::function<void()>> Later;
// Made by the first RunLater, on the thread that calls it, and kept from then on; its messages
// reach only that thread's message loop.
HWND LaterWindow = nullptr;

// Takes the work off the queue before running it, so work that itself calls RunLater appends
// behind without disturbing the item in hand. A message that finds the queue empty does nothing.
LRESULT CALLBACK LaterProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == kRunLater) {
    if (!Later.empty()) {
      std::function<void()> Next = std::move(Later.front());
      Later.pop_front();
      Next();
    }
    return 0;
  }
  return ::DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

void RunLater(std::function<void()> AWork) {
  // The class is registered and the window made only on the first call; later calls just queue and
  // post.
  if (LaterWindow == nullptr) {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = &LaterProc;
    Class.hInstance = ::GetModuleHandleW(nullptr);
    Class.lpszClassName = L"TwdFakeWebView2Later";
    ::RegisterClassExW(&Class);
    LaterWindow = ::CreateWindowExW(0, Class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, Class.hInstance, nullptr);
  }
  // The deque keeps the order of posting, so completions run first in, first out.
  Later.push_back(std::move(AWork));
  ::PostMessageW(LaterWindow, kRunLater, 0, 0);
}

// Reference counting for every object the stand-in hands out; AAlive counts the live ones.
template <typename I>
class TCounted : public I {
 public:
  // Each object counts itself in AAlive from construction until deletion. The creator holds the
  // first reference (FRefs starts at 1), so a creator that hands the object on must Release its
  // own.
  explicit TCounted(int& AAlive) : FAlive(AAlive) { ++FAlive; }
  TCounted(const TCounted&) = delete;
  TCounted& operator=(const TCounted&) = delete;

  // A null out pointer gets E_POINTER, and any ID other than kIidUnknown leaves *AOut null; a
  // match is AddRef'ed for the reference written out.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID ARiid, void** AOut) override {
    if (AOut == nullptr) return E_POINTER;
    *AOut = nullptr;
    if (!::IsEqualGUID(ARiid, kIidUnknown)) return E_NOINTERFACE;
    *AOut = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // A release past zero is counted in Record.ReleasesTooMany instead of wrapping FRefs round to
    // a huge count.
    if (FRefs == 0) {
      ++Record.ReleasesTooMany;
      return 0;
    }
    const ULONG Left = --FRefs;
    // At zero the object goes only if MayGo agrees; otherwise it stays, with no references and its
    // live count unchanged.
    if (Left == 0 && MayGo()) {
      --FAlive;
      delete this;  // NOLINT(cppcoreguidelines-owning-memory): COM lifetime
    }
    return Left;
  }

 protected:
  // Protected, so only Release deletes, through the virtual destructor that reaches the derived
  // class.
  virtual ~TCounted() = default;
  // False keeps the object past its last reference, so that a fault can be recorded rather
  // than end in a use after free.
  virtual bool MayGo() { return true; }

 private:
  int& FAlive;
  ULONG FRefs = 1;
};

// A handler the host gave, held as the runtime holds it.
template <typename H>
class THeld {
 public:
  THeld() = default;
  THeld(const THeld&) = delete;
  THeld& operator=(const THeld&) = delete;
  ~THeld() { Reset(); }
  // Replaces any held handler, releasing the old one first, and takes a reference of its own on
  // the new one. Record.HandlersHeld counts held handlers across all objects, so registrations a
  // host never removes show there.
  void Set(H* AHandler) {
    Reset();
    FHandler = AHandler;
    if (FHandler != nullptr) {
      FHandler->AddRef();
      ++Record.HandlersHeld;
    }
  }
  // Does nothing when empty; the destructor calls it, so a dying holder gives its handler back.
  void Reset() {
    if (FHandler == nullptr) return;
    std::exchange(FHandler, nullptr)->Release();
    --Record.HandlersHeld;
  }
  H* Get() const { return FHandler; }

 private:
  H* FHandler = nullptr;
};

class TWebMessageArgs final : public TCounted<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // A null AText makes a message that is not a string, for which TryGetWebMessageAsString fails
  // with E_INVALIDARG and a null text. Argument objects count themselves into Unused, not into
  // Record.
  TWebMessageArgs(const wchar_t* ASource, const wchar_t* AText)
      : TCounted(Unused),
        FSource(ASource),
        FIsString(AText != nullptr),
        FText(AText != nullptr ? AText : L"") {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* ASource) override {
    *ASource = CoTaskCopy(FSource.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* AText) override {
    if (!FIsString) {
      *AText = nullptr;
      return E_INVALIDARG;
    }
    *AText = CoTaskCopy(FText.c_str());
    return S_OK;
  }

 private:
  static inline int Unused = 0;
  std::wstring FSource;
  bool FIsString;
  std::wstring FText;
};

class TNavigationArgs final : public TCounted<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit TNavigationArgs(const wchar_t* AUri) : TCounted(Unused), FUri(AUri) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* AUri) override {
    *AUri = CoTaskCopy(FUri.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(TUnused**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* ACancel) override {
    *ACancel = Cancelled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL ACancel) override {
    Cancelled = ACancel;
    return S_OK;
  }
  // Public so that FakeWebView2StartNavigation can read the handler's answer after Invoke returns.
  BOOL Cancelled = FALSE;

 private:
  static inline int Unused = 0;
  std::wstring FUri;
};

class TNewWindowArgs final : public TCounted<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit TNewWindowArgs(const wchar_t* AUri) : TCounted(Unused), FUri(AUri) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* AUri) override {
    *AUri = CoTaskCopy(FUri.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL AHandled) override {
    Handled = AHandled;
    return S_OK;
  }
  // Read by FakeWebView2RequestNewWindow once the handler has run.
  BOOL Handled = FALSE;

 private:
  static inline int Unused = 0;
  std::wstring FUri;
};

class TProcessFailedArgs final : public TCounted<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit TProcessFailedArgs(std::int32_t AKind) : TCounted(Unused), FKind(AKind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(EProcessFailedKind* AKind) override {
    *AKind = static_cast<EProcessFailedKind>(FKind);
    return S_OK;
  }

 private:
  static inline int Unused = 0;
  std::int32_t FKind;
};

class TWebView;
// The newest web view made; the FakeWebView2* calls fire events on it only. A destructor clears it
// only while it still points at the dying view, so an older view going leaves a newer one in
// place.
TWebView* CurrentWebView = nullptr;

class TWebView final : public TCounted<ICoreWebView2> {
 public:
  TWebView() : TCounted(Record.WebViewsAlive) { CurrentWebView = this; }
  ~TWebView() override {
    if (CurrentWebView == this) CurrentWebView = nullptr;
  }

  // What the runtime does when its controller closes: the page's events stop.
  void Close() {
    // Resetting all four holders lowers Record.HandlersHeld by the number of handlers the page had
    // registered.
    OnMessage.Reset();
    OnNavigation.Reset();
    OnNewWindow.Reset();
    OnProcessFailed.Reset();
  }

  HRESULT STDMETHODCALLTYPE get_Settings(TUnused**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR AHtml) override {
    // Counts navigations and keeps the last HTML, cut to 255 characters by Copy.
    ++Record.Navigations;
    Copy(Record.LastHtml, AHtml);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* A,
                                                   TEventRegistrationToken* AToken) override {
    // Each event holds one handler, a second add replacing the first, and its add_ writes a fixed
    // token; the matching remove_ ignores the token and drops whatever is held.
    OnNavigation.Set(A);
    AToken->Value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(TEventRegistrationToken) override {
    OnNavigation.Reset();
    return S_OK;
  }
  // Events the host does not use here answer E_NOTIMPL for adding and removing alike.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(TUnused*,
                                                        TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(TUnused*,
                                                         TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* A,
                                              TEventRegistrationToken* AToken) override {
    OnProcessFailed.Set(A);
    AToken->Value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(TEventRegistrationToken) override {
    OnProcessFailed.Reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR, TUnused*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR AScript, TUnused*) override {
    // Only counted and recorded: no script runs, and the completion argument is never called.
    ++Record.Scripts;
    Copy(Record.LastScript, AScript);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, TUnused*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR AMessage) override {
    // Counts posts to the page and keeps the last message, cut to 255 characters.
    ++Record.Posts;
    Copy(Record.LastPost, AMessage);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* A,
                                                   TEventRegistrationToken* AToken) override {
    OnMessage.Set(A);
    AToken->Value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(TEventRegistrationToken) override {
    OnMessage.Reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, TUnused*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, TUnused**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* A,
                                                   TEventRegistrationToken* AToken) override {
    OnNewWindow.Set(A);
    AToken->Value = 4;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(TEventRegistrationToken) override {
    OnNewWindow.Reset();
    return S_OK;
  }

  THeld<ICoreWebView2WebMessageReceivedEventHandler> OnMessage;
  THeld<ICoreWebView2NavigationStartingEventHandler> OnNavigation;
  THeld<ICoreWebView2NewWindowRequestedEventHandler> OnNewWindow;
  THeld<ICoreWebView2ProcessFailedEventHandler> OnProcessFailed;
};

class TController final : public TCounted<ICoreWebView2Controller> {
 public:
  // The controller owns the one reference its web view starts with and gives it back in the
  // destructor; the web view lives on if the host still holds a reference of its own.
  TController() : TCounted(Record.ControllersAlive), FWebView(new TWebView()) {}
  ~TController() override { FWebView->Release(); }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* AVisible) override {
    *AVisible = Record.Visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL AVisible) override {
    Record.Visible = AVisible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* ABounds) override {
    *ABounds = Record.Bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT ABounds) override {
    Record.Bounds = ABounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(TEventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(TEventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(TUnused*, TEventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(TEventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Closing does not release the web view; it counts the close and drops the page's handlers.
    ++Record.ControllerCloses;
    FWebView->Close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** AWebView) override {
    // AddRef before handing out: the caller owns the reference it receives and must Release it.
    FWebView->AddRef();
    *AWebView = FWebView;
    return S_OK;
  }

 private:
  TWebView* FWebView;
};

// Keeps no reference of its own while a controller is being made: a host that does not hold
// the environment meanwhile is caught, not crashed.
class TEnvironment final : public TCounted<ICoreWebView2Environment> {
 public:
  TEnvironment() : TCounted(Record.EnvironmentsAlive) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* AHandler) override {
    // A null handler fails at once; otherwise the handler is kept by a reference of its own until
    // the posted work has called it.
    if (AHandler == nullptr) return E_POINTER;
    AHandler->AddRef();
    // FPending counts creations whose completion has not yet run; MayGo refuses deletion while it
    // is above zero.
    ++FPending;
    // The lambda holds a raw this, which MayGo keeps from being deleted while this creation is
    // pending.
    RunLater([this, AHandler] {
      --FPending;
      // Once the host has let go too early, every completion still pending when it runs adds one
      // to the count.
      if (FReleasedTooEarly) ++Record.EnvironmentsReleasedTooEarly;
      // Configuration.Controller is read now, when the queued work runs, not when the host asked.
      if (SUCCEEDED(Configuration.Controller)) {
        auto* Controller = new TController();  // NOLINT(cppcoreguidelines-owning-memory): COM
        AHandler->Invoke(S_OK, Controller);
        // The handler must AddRef to keep the controller; one that did not sees it deleted by this
        // Release, and ControllersAlive drops back.
        Controller->Release();
      } else {
        AHandler->Invoke(Configuration.Controller, nullptr);
      }
      AHandler->Release();
    });
    return S_OK;
  }

 private:
  // While a creation is pending the object is kept past its last reference and FReleasedTooEarly
  // is set, for the completion to count.
  bool MayGo() override {
    if (FPending == 0) return true;
    FReleasedTooEarly = true;
    return false;
  }
  int FPending = 0;
  bool FReleasedTooEarly = false;
};

template <typename TArgs, typename THandler, typename... TArgsCtor>
HRESULT Fire(const THeld<THandler>& AHeld, TArgs*& AArgs, TArgsCtor... AValues) {
  if (CurrentWebView == nullptr || AHeld.Get() == nullptr) return S_FALSE;
  AArgs = new TArgs(AValues...);  // NOLINT(cppcoreguidelines-owning-memory): COM lifetime
  return AHeld.Get()->Invoke(CurrentWebView, AArgs);
}

}  // namespace

extern "C" {

// The one entry point of the real loader the surface takes.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR AUserDataFolder, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* AHandler) {
  // The user data folder is recorded first, even when the call then fails.
  std::wcsncpy(Record.UserDataFolder, AUserDataFolder != nullptr ? AUserDataFolder : L"", 259);
  // A failed CreateCall is returned at once, and no completion follows.
  if (FAILED(Configuration.CreateCall)) return Configuration.CreateCall;
  if (AHandler == nullptr) return E_POINTER;
  // The handler is held until the posted work has invoked it.
  AHandler->AddRef();
  RunLater([AHandler] {
    // Configuration.Environment is read when the work runs. On success the creator's reference is
    // released right after Invoke, so the environment lives only as long as the host keeps one.
    if (SUCCEEDED(Configuration.Environment)) {
      auto* Environment = new TEnvironment();  // NOLINT(cppcoreguidelines-owning-memory): COM
      AHandler->Invoke(S_OK, Environment);
      Environment->Release();
    } else {
      AHandler->Invoke(Configuration.Environment, nullptr);
    }
    AHandler->Release();
  });
  return S_OK;
}

void FakeWebView2Configure(HRESULT ACreateCall, HRESULT AEnvironment, HRESULT AController) {
  // Configure before pumping messages: queued completions read Configuration when they run, not
  // when they were asked for.
  Configuration = {ACreateCall, AEnvironment, AController};
  // Clears the counts of events and the last texts, but carries the live-object counts and held
  // handlers over.
  const TFakeWebView2Record Kept = Record;
  Record = TFakeWebView2Record{};
  // What is still alive stays counted: a test checks that it goes.
  Record.EnvironmentsAlive = Kept.EnvironmentsAlive;
  Record.ControllersAlive = Kept.ControllersAlive;
  Record.WebViewsAlive = Kept.WebViewsAlive;
  Record.HandlersHeld = Kept.HandlersHeld;
}

void FakeWebView2Read(TFakeWebView2Record* ARecord) {
  *ARecord = Record;
}

// A null AText posts a message that is not a string. Returns S_FALSE when there is no web view or
// no handler, otherwise the handler's result.
HRESULT FakeWebView2PostFromPage(const wchar_t* ASource, const wchar_t* AText) {
  if (CurrentWebView == nullptr) return S_FALSE;
  TWebMessageArgs* Args = nullptr;
  const HRESULT Result = Fire(CurrentWebView->OnMessage, Args, ASource, AText);
  if (Args != nullptr) Args->Release();
  return Result;
}

HRESULT FakeWebView2StartNavigation(const wchar_t* AUri, BOOL* ACancelled) {
  *ACancelled = FALSE;
  if (CurrentWebView == nullptr) return S_FALSE;
  TNavigationArgs* Args = nullptr;
  const HRESULT Result = Fire(CurrentWebView->OnNavigation, Args, AUri);
  if (Args != nullptr) {
    *ACancelled = Args->Cancelled;
    Args->Release();
  }
  return Result;
}

HRESULT FakeWebView2RequestNewWindow(const wchar_t* AUri, BOOL* AHandled) {
  *AHandled = FALSE;
  if (CurrentWebView == nullptr) return S_FALSE;
  TNewWindowArgs* Args = nullptr;
  const HRESULT Result = Fire(CurrentWebView->OnNewWindow, Args, AUri);
  if (Args != nullptr) {
    *AHandled = Args->Handled;
    Args->Release();
  }
  return Result;
}

HRESULT FakeWebView2FailProcess(std::int32_t AKind) {
  if (CurrentWebView == nullptr) return S_FALSE;
  TProcessFailedArgs* Args = nullptr;
  // AKind reaches the handler as the process-failed kind, with no check on its value.
  const HRESULT Result = Fire(CurrentWebView->OnProcessFailed, Args, AKind);
  if (Args != nullptr) Args->Release();
  return Result;
}

}  // extern "C"
