/*
 * Embeds a WebView2 browser in a child "view host" window above a static status strip, and turns
 * the runtime's asynchronous creation and events into calls on an IWebSurfaceListener.
 * StartCreation loads the loader DLL from the executable's folder and asks it for an environment;
 * that completion asks for a controller inside the view host; the controller's completion
 * subscribes four events and reports success. Failures found inside StartCreation are posted back
 * to the view host, so the listener always hears through ReportCreated, at most once, guarded by
 * FReported. Every handler captures a weak pointer to FAlive rather than the surface, and the
 * destructor empties it first. FPageLoaded and FOwnNavigationPending decide which messages,
 * navigations and process ends count.
 */
#include "win/WebView2Surface.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "shell/NavigationRules.h"
#include "shell/PathRules.h"
#include "win/ExecutableInfo.h"
#include "win/WideText.h"
#include "win/WindowCasts.h"

namespace twdesktop {

namespace {

using namespace webview2;

// Posted to the view host by FailLater; ViewHostProc turns it into a failed creation report from
// the message loop.
constexpr UINT kCreationFailed = WM_APP + 2;
constexpr const wchar_t* kViewHostClass = L"TwdWebViewHost";
constexpr COLORREF kStripBackground = RGB(18, 18, 18);
constexpr COLORREF kStripText = RGB(0, 255, 0);
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

// One completion or event handler: a COM object whose Invoke calls a closure. The web view holds
// a reference for as long as it may call it; the object ends with the last one.
template <typename I, const GUID& Iid, typename... Args>
class TCallback final : public I {
 public:
  // The count starts at one, the creator's reference, which WithCallback drops once the handler is
  // registered.
  explicit TCallback(std::function<HRESULT(Args...)> AFn) : FFn(std::move(AFn)) {}
  TCallback(const TCallback&) = delete;
  TCallback& operator=(const TCallback&) = delete;

  // Answers to kIidUnknown and the handler's own Iid with the same pointer, adding a reference on
  // each success; any other id gets E_NOINTERFACE and a null out-pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID ARiid, void** AOut) override {
    if (AOut == nullptr) return E_POINTER;
    if (::IsEqualGUID(ARiid, kIidUnknown) || ::IsEqualGUID(ARiid, Iid)) {
      *AOut = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *AOut = nullptr;
    return E_NOINTERFACE;
  }
  // The count is atomic, so AddRef and Release from different threads cannot lose an update.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  // Left is read before the delete; after a release to zero the object must not be touched again.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG Left = --FRefs;
    if (Left == 0) delete this;  // NOLINT(cppcoreguidelines-owning-memory): COM lifetime
    return Left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... AArgs) override { return FFn(AArgs...); }

 private:
  // Private, so only Release can destroy a handler; it cannot live on the stack or be deleted
  // directly.
  ~TCallback() = default;
  std::function<HRESULT(Args...)> FFn;
  std::atomic<ULONG> FRefs{1};
};

// Makes a handler, hands it to ARegister (which takes its own reference), and drops ours.
template <typename I, const GUID& Iid, typename... Args, typename Register>
HRESULT WithCallback(std::type_identity_t<std::function<HRESULT(Args...)>> AFn,
                     Register ARegister) {
  // Args are never deduced from the lambda (type_identity_t), so callers name them explicitly. If
  // ARegister kept no reference, this Release takes the count to zero and deletes the handler.
  auto* Handler = new TCallback<I, Iid, Args...>(std::move(AFn));  // NOLINT: COM lifetime
  const HRESULT Result = ARegister(static_cast<I*>(Handler));
  Handler->Release();
  return Result;
}

// A string the web view allocated, freed on every way out.
class TCoString {
 public:
  TCoString() = default;
  TCoString(const TCoString&) = delete;
  TCoString& operator=(const TCoString&) = delete;
  // CoTaskMemFree does nothing for a null pointer, so a string no getter filled is freed without
  // harm.
  ~TCoString() { ::CoTaskMemFree(FText); }
  // Fill each TCoString once: the destructor frees only the last pointer written through this
  // slot.
  LPWSTR* Out() { return &FText; }
  // A getter that filled nothing yields an empty string.
  std::string Utf8() const { return FText != nullptr ? Utf8FromWide(FText) : std::string(); }

 private:
  LPWSTR FText = nullptr;
};

// The signed HRESULT is printed unsigned, e.g. E_FAIL as 0x80004005; "0x" plus eight digits plus
// the terminator fits in 16 bytes. A formatting error gives an empty string.
std::string HexCode(HRESULT ACode) {
  char Text[16];
  if (std::snprintf(Text, sizeof Text, "0x%08lX", static_cast<unsigned long>(ACode)) < 0) return "";
  return Text;
}

std::string RuntimeFailure(HRESULT ACode) {
  // Only this code, 0x80070002, is read as a missing runtime; every other code is a failure to
  // start.
  if (ACode == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return "the WebView2 runtime is not installed (error " + HexCode(ACode) + ")";
  }
  return "the WebView2 runtime could not be started (error " + HexCode(ACode) + ")";
}

// The page loaded with NavigateToString stands at about:blank; the runtime may show its own
// navigation to it as a data: address.
bool IsOwnNavigation(std::string_view AUri) {
  // rfind at position 0 is a prefix test: true only when AUri begins with "data:text/html".
  return IsOwnPageUri(AUri) || AUri.rfind("data:text/html", 0) == 0;
}

// Runs on every construction; the result is not checked, so a class already registered under this
// name stays as it was.
void RegisterViewHostClass(WNDPROC AProc) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = AProc;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  Class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  Class.lpszClassName = kViewHostClass;
  ::RegisterClassExW(&Class);
}

}  // namespace

// FAlive points at this surface from the start; handlers copy only a weak pointer to it.
TWebView2Surface::TWebView2Surface(HWND AParent, TErrorSink AOnError)
    : FOnError(std::move(AOnError)), FAlive(std::make_shared<TWebView2Surface*>(this)) {
  RegisterViewHostClass(&ViewHostProc);
  HINSTANCE Instance = ::GetModuleHandleW(nullptr);
  // Created with zero size; Layout gives it its real place. SetWindowOwner then lets ViewHostProc
  // find this surface.
  FViewHost = ::CreateWindowExW(0, kViewHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                0, 0, 0, AParent, nullptr, Instance, nullptr);
  SetWindowOwner(FViewHost, this);
  // This initial text is what ObserveStatus reports when the strip has been given none yet.
  FStrip = ::CreateWindowExW(
      0, L"STATIC", L"  ready",
      WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 0, 0,
      AParent, nullptr, Instance, nullptr);
  // The negative height asks for a character height of 12 logical units.
  FStripFont = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             FIXED_PITCH | FF_MODERN, L"Consolas");
  // Handed out by ColorStrip and deleted in the destructor.
  FStripBrush = ::CreateSolidBrush(kStripBackground);
  ::SendMessageW(FStrip, WM_SETFONT, reinterpret_cast<WPARAM>(FStripFont), FALSE);
}

// *FAlive is nulled before anything else, so a handler invoked from here on finds no surface:
// navigations are then cancelled and new-window requests marked handled.
TWebView2Surface::~TWebView2Surface() {
  *FAlive = nullptr;
  // The controller is closed before the COM pointers are released.
  if (FController) FController->Close();
  FWebView.Reset();
  FController.Reset();
  FEnvironment.Reset();
  if (FViewHost != nullptr) {
    // The owner is cleared before DestroyWindow, so messages sent during destruction go straight
    // to DefWindowProcW.
    SetWindowOwner<TWebView2Surface>(FViewHost, nullptr);
    ::DestroyWindow(FViewHost);
  }
  if (FStrip != nullptr) ::DestroyWindow(FStrip);
  if (FStripFont != nullptr) ::DeleteObject(FStripFont);
  if (FStripBrush != nullptr) ::DeleteObject(FStripBrush);
  // The loader stays loaded: the runtime's threads may still run code from it.
}

// GetWindowTextW's count includes the terminator, so at most 1023 characters are read; resizing to
// the returned length drops the unused nulls before the observer hears the text.
void TWebView2Surface::ObserveStatus(TStatusObserver AObserver) {
  FStatusObserver = std::move(AObserver);
  std::wstring Text(1024, L'\0');
  Text.resize(static_cast<size_t>(::GetWindowTextW(FStrip, Text.data(), 1024)));
  if (FStatusObserver) FStatusObserver(Utf8FromWide(Text));
}

// For a 900x560 client area the view gets 532 pixels and the strip the 28 below it at y 532; with
// a height of 28 or less the view gets 0 and the strip all of it.
void TWebView2Surface::Layout(const RECT& AClientArea) {
  const int Width = AClientArea.right - AClientArea.left;
  const int Height = AClientArea.bottom - AClientArea.top;
  const int ViewHeight = Height > kStripHeight ? Height - kStripHeight : 0;
  ::MoveWindow(FViewHost, AClientArea.left, AClientArea.top, Width, ViewHeight, TRUE);
  ::MoveWindow(FStrip, AClientArea.left, AClientArea.top + ViewHeight, Width, Height - ViewHeight,
               TRUE);
}

// The text and background colours on ADc match the returned brush, so text cells blend into the
// strip.
HBRUSH TWebView2Surface::ColorStrip(HDC ADc, HWND AControl) const {
  if (AControl != FStrip) return nullptr;
  ::SetTextColor(ADc, kStripText);
  ::SetBkColor(ADc, kStripBackground);
  return FStripBrush;
}

// The listener is stored first because the deferred report that FailLater arranges needs it.
void TWebView2Surface::StartCreation(const std::string& AUserDataFolder,
                                     IWebSurfaceListener& AListener) {
  FListener = &AListener;
  const std::string Folder = OwnExecutableFolder();
  const std::string LoaderName = Utf8FromWide(kLoaderDll);
  const std::string ProgramName = FileNameOf(OwnExecutablePath());
  const std::optional<std::wstring> LoaderPath = WideFromUtf8(Folder + LoaderName);
  // A full path loads that exact file rather than searching; if the path cannot be converted
  // FLoader stays null and the missing-loader reason is given.
  if (LoaderPath) FLoader = ::LoadLibraryExW(LoaderPath->c_str(), nullptr, 0);
  if (FLoader == nullptr) {
    FailLater(LoaderName + " is missing next to " + ProgramName);
    return;
  }
  // FARPROC is cast through void* to reach the export's own function type.
  auto* Create = reinterpret_cast<TCreateEnvironmentWithOptions>(
      reinterpret_cast<void*>(::GetProcAddress(FLoader, kCreateEnvironmentExport)));
  if (Create == nullptr) {
    FailLater(LoaderName + " next to " + ProgramName + " is not the WebView2 loader");
    return;
  }
  const std::optional<std::wstring> DataFolder = WideFromUtf8(AUserDataFolder);
  if (!DataFolder) {
    FailLater("its data folder has a name Windows cannot take");
    return;
  }

  // The handler captures this weak copy, never this.
  std::weak_ptr<TWebView2Surface*> Alive = FAlive;
  const HRESULT Started =
      WithCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   kIidEnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
          [Alive](HRESULT AResult, ICoreWebView2Environment* AEnvironment) -> HRESULT {
            const auto Self = Alive.lock();
            // An expired pointer and a nulled one both mean the surface is gone.
            if (!Self || *Self == nullptr) return S_OK;
            return (*Self)->OnEnvironmentCreated(AResult, AEnvironment);
          },
          [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* AHandler) {
            // Capturing by reference is fine here: ARegister runs synchronously inside
            // WithCallback, while Create and DataFolder still exist.
            return Create(nullptr, DataFolder->c_str(), nullptr, AHandler);
          });
  // A synchronous refusal is reported later through FailLater; an accepted call reports through
  // OnEnvironmentCreated.
  if (FAILED(Started)) FailLater(RuntimeFailure(Started));
}

// Once creation has been reported, a late completion is ignored.
HRESULT TWebView2Surface::OnEnvironmentCreated(HRESULT AResult,
                                               ICoreWebView2Environment* AEnvironment) {
  if (FReported) return S_OK;
  if (FAILED(AResult) || AEnvironment == nullptr) {
    // A succeeded result with no environment maps to E_FAIL, giving "could not be started (error
    // 0x80004005)".
    FCreationError = RuntimeFailure(FAILED(AResult) ? AResult : E_FAIL);
    ReportCreated(false);
    return S_OK;
  }
  FEnvironment = TComPtr<ICoreWebView2Environment>::Borrowed(AEnvironment);
  std::weak_ptr<TWebView2Surface*> Alive = FAlive;
  const HRESULT Started =
      WithCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   kIidControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
          [Alive](HRESULT AResult2, ICoreWebView2Controller* AController) -> HRESULT {
            const auto Self = Alive.lock();
            if (!Self || *Self == nullptr) return S_OK;
            return (*Self)->OnControllerCreated(AResult2, AController);
          },
          [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* AHandler) {
            // The controller is created in FViewHost, so the web view lives in that child window.
            return FEnvironment->CreateCoreWebView2Controller(FViewHost, AHandler);
          });
  // Already inside a completion rather than StartCreation, so the failure is reported at once
  // instead of through FailLater.
  if (FAILED(Started)) {
    FCreationError = RuntimeFailure(Started);
    ReportCreated(false);
  }
  return S_OK;
}

HRESULT TWebView2Surface::OnControllerCreated(HRESULT AResult,
                                              ICoreWebView2Controller* AController) {
  if (FReported) return S_OK;
  TComPtr<ICoreWebView2> WebView;
  // WebView is only fetched for a succeeded result and a non-null controller; a failed getter also
  // leaves it empty and fails creation.
  if (SUCCEEDED(AResult) && AController != nullptr) AController->get_CoreWebView2(WebView.Out());
  if (!WebView) {
    FCreationError = RuntimeFailure(FAILED(AResult) ? AResult : E_FAIL);
    ReportCreated(false);
    return S_OK;
  }
  FController = TComPtr<ICoreWebView2Controller>::Borrowed(AController);
  FWebView = std::move(WebView);
  // Bounds come from the view host's current client area, e.g. 900x532 after Layout; later sizes
  // arrive through WM_SIZE in ViewHostProc.
  RECT Bounds{};
  ::GetClientRect(FViewHost, &Bounds);
  FController->put_Bounds(Bounds);
  FController->put_IsVisible(TRUE);

  // Subscribed before the frame hears of the web view: the page it then loads can post at once.
  std::weak_ptr<TWebView2Surface*> Alive = FAlive;
  // Each registration overwrites this one token; none is kept, and no handler is removed in this
  // file.
  TEventRegistrationToken Token{};
  WithCallback<ICoreWebView2WebMessageReceivedEventHandler, kIidWebMessageReceivedEventHandler,
               ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
      [Alive](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* AArgs) -> HRESULT {
        const auto Self = Alive.lock();
        return Self && *Self != nullptr ? (*Self)->OnWebMessage(AArgs) : S_OK;
      },
      [&](ICoreWebView2WebMessageReceivedEventHandler* AHandler) {
        return FWebView->add_WebMessageReceived(AHandler, &Token);
      });
  WithCallback<ICoreWebView2NavigationStartingEventHandler, kIidNavigationStartingEventHandler,
               ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
      [Alive](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* AArgs) -> HRESULT {
        const auto Self = Alive.lock();
        if (!Self || *Self == nullptr) {
          // Nothing that is not ours starts, even while the surface goes away.
          if (AArgs != nullptr) AArgs->put_Cancel(TRUE);
          return S_OK;
        }
        return (*Self)->OnNavigationStarting(AArgs);
      },
      [&](ICoreWebView2NavigationStartingEventHandler* AHandler) {
        return FWebView->add_NavigationStarting(AHandler, &Token);
      });
  WithCallback<ICoreWebView2NewWindowRequestedEventHandler, kIidNewWindowRequestedEventHandler,
               ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
      [Alive](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* AArgs) -> HRESULT {
        const auto Self = Alive.lock();
        if (!Self || *Self == nullptr) {
          // After the surface is gone, a request marked handled opens no window at all.
          if (AArgs != nullptr) AArgs->put_Handled(TRUE);
          return S_OK;
        }
        return (*Self)->OnNewWindowRequested(AArgs);
      },
      [&](ICoreWebView2NewWindowRequestedEventHandler* AHandler) {
        return FWebView->add_NewWindowRequested(AHandler, &Token);
      });
  WithCallback<ICoreWebView2ProcessFailedEventHandler, kIidProcessFailedEventHandler,
               ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
      [Alive](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* AArgs) -> HRESULT {
        const auto Self = Alive.lock();
        return Self && *Self != nullptr ? (*Self)->OnProcessFailed(AArgs) : S_OK;
      },
      [&](ICoreWebView2ProcessFailedEventHandler* AHandler) {
        return FWebView->add_ProcessFailed(AHandler, &Token);
      });
  // Success is reported only after all four subscriptions; it also sets FReported, so nothing
  // later reports again.
  ReportCreated(true);
  return S_OK;
}

// A message reaches the listener only after NavigateToHtml and only from our page's address; a
// value that is not a string arrives as nullopt.
HRESULT TWebView2Surface::OnWebMessage(ICoreWebView2WebMessageReceivedEventArgs* AArgs) {
  if (AArgs == nullptr || FListener == nullptr || !FPageLoaded) return S_OK;
  TCoString Source;
  if (FAILED(AArgs->get_Source(Source.Out())) || !IsOwnNavigation(Source.Utf8())) return S_OK;
  TCoString Text;
  std::optional<std::string> Message;
  if (SUCCEEDED(AArgs->TryGetWebMessageAsString(Text.Out()))) Message = Text.Utf8();
  // Guarded keeps a listener's exception from crossing back into the runtime's call.
  return Guarded([&] {
    FListener->WebMessageReceived(Message);
    return S_OK;
  });
}

HRESULT TWebView2Surface::OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* AArgs) {
  if (AArgs == nullptr) return S_OK;
  TCoString Uri;
  AArgs->get_Uri(Uri.Out());
  // Only the navigation to the page we load starts; the page cannot go anywhere else, and a
  // link it follows in place is refused.
  if (FOwnNavigationPending && IsOwnNavigation(Uri.Utf8())) {
    FOwnNavigationPending = false;
    return S_OK;
  }
  AArgs->put_Cancel(TRUE);
  return S_OK;
}

HRESULT TWebView2Surface::OnNewWindowRequested(
    webview2::ICoreWebView2NewWindowRequestedEventArgs* AArgs) {
  if (AArgs == nullptr) return S_OK;
  // No window of the web view's own ever opens.
  AArgs->put_Handled(TRUE);
  TCoString Uri;
  if (FAILED(AArgs->get_Uri(Uri.Out()))) return S_OK;
  const std::string Address = Uri.Utf8();
  // Only addresses MayOpenInBrowser accepts go to ShellExecuteW; one that cannot be converted is
  // dropped.
  if (!MayOpenInBrowser(Address)) return S_OK;
  const std::optional<std::wstring> Wide = WideFromUtf8(Address);
  if (Wide) ::ShellExecuteW(nullptr, L"open", Wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return S_OK;
}

// The page is gone with the render process that ran it (killed, crashed, out of memory), or
// hangs in it. The frame loads it again, which starts a new one. The browser process failing,
// or a process that ran no page of ours, is no such end.
HRESULT TWebView2Surface::OnProcessFailed(ICoreWebView2ProcessFailedEventArgs* AArgs) {
  if (AArgs == nullptr || FListener == nullptr || !FPageLoaded) return S_OK;
  EProcessFailedKind Kind = kBrowserProcessExited;
  if (FAILED(AArgs->get_ProcessFailedKind(&Kind))) return S_OK;
  // Only render-process exit and unresponsiveness end our page; browser, frame, utility and other
  // kinds return unchanged.
  if (Kind != kRenderProcessExited && Kind != kRenderProcessUnresponsive) return S_OK;
  // Nothing of that page speaks any more, and one end is reported once.
  FPageLoaded = false;
  FOwnNavigationPending = false;
  return Guarded([&] {
    FListener->WebProcessEnded();
    return S_OK;
  });
}

// Both flags are set before NavigateToString, so a NavigationStarting raised during the call
// already finds them. Unconvertible HTML loads an empty page.
void TWebView2Surface::NavigateToHtml(const std::string& AHtml) {
  if (!FWebView) return;
  FPageLoaded = true;
  FOwnNavigationPending = true;
  const std::wstring Html = WideFromUtf8(AHtml).value_or(std::wstring());
  FWebView->NavigateToString(Html.c_str());
}

void TWebView2Surface::ExecuteScript(const std::string& AScript) {
  if (!FWebView) return;
  const std::optional<std::wstring> Script = WideFromUtf8(AScript);
  // The script's result is not asked for; an unconvertible script is skipped.
  if (Script) FWebView->ExecuteScript(Script->c_str(), nullptr);
}

void TWebView2Surface::PostWebMessage(const std::string& AMessage) {
  if (!FWebView) return;
  const std::optional<std::wstring> Message = WideFromUtf8(AMessage);
  if (Message) FWebView->PostWebMessageAsString(Message->c_str());
}

void TWebView2Surface::SetStatusText(const std::string& AText) {
  ::SetWindowTextW(FStrip, WideFromUtf8Replacing(AText).c_str());
  if (FStatusObserver) FStatusObserver(AText);
}

// If the surface is destroyed before the post is handled, the owner is cleared and nothing is
// reported.
void TWebView2Surface::FailLater(const std::string& AReason) {
  FCreationError = AReason;
  ::PostMessageW(FViewHost, kCreationFailed, 0, 0);
}

// The first of a posted failure, a completion failure or success wins; any later call returns
// here.
void TWebView2Surface::ReportCreated(bool ASucceeded) {
  if (FReported || FListener == nullptr) return;
  FReported = true;
  Guarded([&] {
    FListener->WebViewCreated(ASucceeded);
    return S_OK;
  });
}

// Every exception is caught and S_OK returned, so the runtime never sees a handler fail; without
// FOnError the error is dropped.
HRESULT TWebView2Surface::Guarded(const std::function<HRESULT()>& AHandler) {
  try {
    return AHandler();
  } catch (const std::exception& Error) {
    if (FOnError) FOnError(Error.what());
  } catch (...) {
    if (FOnError) FOnError("An unexpected error occurred.");
  }
  return S_OK;
}

LRESULT CALLBACK TWebView2Surface::ViewHostProc(HWND AWindow, UINT AMessage, WPARAM AWParam,
                                                LPARAM ALParam) {
  // Messages sent inside CreateWindowExW arrive before SetWindowOwner, so Self is null and
  // DefWindowProcW handles them.
  auto* Self = WindowOwner<TWebView2Surface>(AWindow);
  if (Self != nullptr) {
    if (AMessage == kCreationFailed) {
      Self->ReportCreated(false);
      return 0;
    }
    // Keeps the controller's bounds in step with the host's size after Layout's MoveWindow; the
    // message still goes on to DefWindowProcW.
    if (AMessage == WM_SIZE && Self->FController) {
      RECT Bounds{};
      ::GetClientRect(AWindow, &Bounds);
      Self->FController->put_Bounds(Bounds);
    }
  }
  return ::DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

}  // namespace twdesktop
