#include "win/HostForm.h"

#include <exception>
#include <filesystem>

#include "shell/ViewHtml.h"
#include "win/ErrorBox.h"
#include "win/StandaloneContext.h"
#include "win/StatusTrace.h"
#include "win/UserDataFolder.h"
#include "win/WideText.h"
#include "win/WindowCasts.h"

namespace twdesktop {

namespace {

constexpr const wchar_t* kClassName = L"TwdHostForm";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

void RegisterFormClass(WNDPROC AProc) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = AProc;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  Class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // Shows only until the frame has painted.
  Class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  Class.lpszClassName = kClassName;
  ::RegisterClassExW(&Class);
}

// The outer rectangle for a client area of the given size, centred on the work area.
RECT CentredFrame(int AClientWidth, int AClientHeight) {
  RECT Frame{0, 0, AClientWidth, AClientHeight};
  ::AdjustWindowRectEx(&Frame, kStyle, FALSE, kExStyle);
  const int Width = Frame.right - Frame.left;
  const int Height = Frame.bottom - Frame.top;
  RECT Work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
  const int Left = Work.left + ((Work.right - Work.left) - Width) / 2;
  const int Top = Work.top + ((Work.bottom - Work.top) - Height) / 2;
  return {Left, Top, Left + Width, Top + Height};
}

}  // namespace

THostForm::THostForm()
    : FQueue(std::make_shared<TWinMainThreadQueue>(
          [this](const std::string& AMessage) { ReportError(AMessage); })) {
  RegisterFormClass(&WindowProc);
  const RECT Frame = CentredFrame(kClientWidth, kClientHeight);
  // WM_CREATE runs FormCreate before CreateWindowExW returns.
  ::CreateWindowExW(kExStyle, kClassName, kCaption, kStyle, Frame.left, Frame.top,
                    Frame.right - Frame.left, Frame.bottom - Frame.top, nullptr, nullptr,
                    ::GetModuleHandleW(nullptr), this);
}

THostForm::~THostForm() {
  DropPendingWork();
  FAutoRefresh.reset();
  FView.reset();
  if (FWindow != nullptr) ::DestroyWindow(FWindow);
}

void THostForm::FormCreate() {
  auto Surface = std::make_unique<TWebView2Surface>(
      FWindow, [this](const std::string& AMessage) { ReportError(AMessage); });
  Surface->ObserveStatus(status_trace::StatusObserver());
  FSurface = Surface.get();
  RECT Client{};
  ::GetClientRect(FWindow, &Client);
  FSurface->Layout(Client);

  TFramePlatform Platform;
  Platform.Surface = std::move(Surface);
  Platform.Queue = FQueue;
  Platform.UserDataFolder = [] { return UserDataFolder(); };
  Platform.LoadViewHtml = [] { return LoadViewHtml(); };
  Platform.ShowErrorBox = [this](const std::string& AMessage) { ReportError(AMessage); };
  Platform.ReadStatusAhead = true;
  FView = std::make_unique<TTarnwickFrame>(std::move(Platform));

  // The system's answer is a full path that ends with a separator only at a drive's root.
  const std::string Workspace = Utf8FromWide(std::filesystem::current_path().native());
  FView->SetContext(std::make_shared<TStandaloneContext>(Workspace));

  // The page's switch starts on, as the page shows it; the program keeps no settings here yet,
  // so a choice lasts as long as the window.
  FAutoRefresh = std::make_unique<TWinAutoRefresh>(
      [this] { return FView->RefreshShownIfIdle(); },
      [this] { return FView->Operations().ReadsAnyStatus(); }, Workspace, true);
  FView->SetOnGraphShown(
      [this](const std::optional<std::string>& AFolder, const std::string& AStatusJson) {
        FAutoRefresh->GraphShown(AFolder, AStatusJson);
      });
  FView->SetAutoRefreshSwitch(true, [this](bool AOn) { FAutoRefresh->SetOn(AOn); });
  FView->Activate();
}

void THostForm::Show(int AShowCommand) {
  ::ShowWindow(FWindow, AShowCommand);
  ::UpdateWindow(FWindow);
}

void THostForm::DropPendingWork() {
  FQueue->Shutdown();
}

void THostForm::ReportError(const std::string& AMessage) {
  ShowErrorBox(FWindow, AMessage);
}

bool THostForm::MayClose() {
  if (!FView || !FView->Operations().HasChanges()) return true;
  std::string Running;
  for (const TOperation& Op : FView->Operations().All()) {
    if (!IsChange(Op.Kind)) continue;
    if (!Running.empty()) Running += ", ";
    Running += Op.CommandLine;
  }
  if (!AskStopAndQuit(FWindow, "Still running: " + Running +
                                   ".\n\nStop it and quit (Yes), or keep the window open (No)?")) {
    return false;
  }
  // A stop waits for the CLI within its grace period, so it does not go on behind a closed
  // window; the completions it sends are let through meanwhile.
  FView->StopAll();
  const ULONGLONG Deadline = ::GetTickCount64() + TCliRunner::kStopGraceMs + 1000;
  while (FView->Operations().HasChanges() && ::GetTickCount64() < Deadline) {
    MSG Message;
    while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&Message);
      ::DispatchMessageW(&Message);
    }
    ::Sleep(10);
  }
  return true;
}

LRESULT CALLBACK THostForm::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam,
                                       LPARAM ALParam) {
  if (AMessage == WM_NCCREATE) {
    const auto* Create = FromMessageParam<CREATESTRUCTW*>(ALParam);
    auto* Self = static_cast<THostForm*>(Create->lpCreateParams);
    Self->FWindow = AWindow;
    SetWindowOwner(AWindow, Self);
  }
  auto* Self = WindowOwner<THostForm>(AWindow);
  if (Self == nullptr) return ::DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  return Self->Handle(AMessage, AWParam, ALParam);
}

LRESULT THostForm::Handle(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
    case WM_CREATE:
      try {
        FormCreate();
      } catch (const std::exception& Error) {
        ReportError(Error.what());
      } catch (...) {
        ReportError("An unexpected error occurred.");
      }
      return 0;
    case WM_ACTIVATE:
      // Back in front after a while away: the shown workspace may have changed meanwhile.
      if (FAutoRefresh) FAutoRefresh->WindowActivated(LOWORD(AWParam) != WA_INACTIVE);
      break;
    case WM_SIZE:
      if (FSurface != nullptr) {
        RECT Client{};
        ::GetClientRect(FWindow, &Client);
        FSurface->Layout(Client);
      }
      return 0;
    case WM_GETMINMAXINFO: {
      // The limits are the window's outer size, not its client area.
      auto* Info = FromMessageParam<MINMAXINFO*>(ALParam);
      Info->ptMinTrackSize.x = kMinOuterWidth;
      Info->ptMinTrackSize.y = kMinOuterHeight;
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      if (FSurface != nullptr) {
        HBRUSH Brush =
            FSurface->ColorStrip(FromMessageParam<HDC>(AWParam), FromMessageParam<HWND>(ALParam));
        if (Brush != nullptr) return reinterpret_cast<LRESULT>(Brush);
      }
      break;
    case WM_CLOSE:
      if (MayClose()) ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(FWindow, AMessage, AWParam, ALParam);
}

}  // namespace twdesktop
