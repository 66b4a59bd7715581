#include "win/WebView2Surface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/FrameTexts.h"
#include "view/TarnwickFrame.h"
#include "win/WideText.h"
#include "win/WinMainThreadQueue.h"

namespace twdesktop {
namespace {

// No WebView2Loader.dll is built beside the tests, so every creation here takes the path a user
// without the loader sees.

template <typename Predicate>
bool PumpUntil(Predicate APredicate) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    MSG Message;
    while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&Message);
    ::Sleep(1);
  }
  return true;
}

std::string TextOf(HWND AWindow) {
  std::wstring Text(512, L'\0');
  Text.resize(static_cast<size_t>(::GetWindowTextW(AWindow, Text.data(), 512)));
  return Utf8FromWide(Text);
}

class TParent {
 public:
  TParent() {
    FWindow = ::CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 900, 600,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  TParent(const TParent&) = delete;
  TParent& operator=(const TParent&) = delete;
  ~TParent() { ::DestroyWindow(FWindow); }
  HWND Get() const { return FWindow; }

 private:
  HWND FWindow;
};

struct TListener final : IWebSurfaceListener {
  std::vector<bool> Created;
  std::vector<std::optional<std::string>> Messages;
  void WebViewCreated(bool ASucceeded) override { Created.push_back(ASucceeded); }
  void WebMessageReceived(const std::optional<std::string>& AText) override {
    Messages.push_back(AText);
  }
};

TEST(WebView2SurfaceTest, StartsReadyAndLaysOutTheStripBelowTheView) {
  TParent parent;
  TWebView2Surface surface(parent.Get(), {});
  EXPECT_EQ(TextOf(surface.StripWindow()), "  ready");
  surface.Layout(RECT{0, 0, 900, 560});
  RECT view{};
  RECT strip{};
  ::GetWindowRect(surface.ViewWindow(), &view);
  ::GetWindowRect(surface.StripWindow(), &strip);
  EXPECT_EQ(view.right - view.left, 900);
  EXPECT_EQ(view.bottom - view.top, 532);
  EXPECT_EQ(strip.right - strip.left, 900);
  EXPECT_EQ(strip.bottom - strip.top, TWebView2Surface::kStripHeight);
  EXPECT_EQ(strip.top, view.bottom);

  const std::string text =
      "  pull failed: Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \"q\" \\";
  surface.SetStatusText(text);
  EXPECT_EQ(TextOf(surface.StripWindow()), text);
}

TEST(WebView2SurfaceTest, WithoutTheLoaderCreationFailsLaterOnceAndSaysWhy) {
  TParent parent;
  TWebView2Surface surface(parent.Get(), {});
  TListener listener;
  surface.StartCreation("C:\\users\\nobody\\data", listener);
  EXPECT_TRUE(listener.Created.empty()) << "never from inside StartCreation";
  ASSERT_TRUE(PumpUntil([&] { return !listener.Created.empty(); }));
  EXPECT_EQ(listener.Created, std::vector<bool>{false});
  EXPECT_EQ(surface.CreationError(), "WebView2Loader.dll is missing next to win_test.exe");
  // Nothing reaches a web view that does not exist, and nothing breaks.
  surface.NavigateToHtml("<p>page</p>");
  surface.ExecuteScript("window.hideError()");
  surface.PostWebMessage("{}");
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  EXPECT_EQ(listener.Created.size(), 1u);
  EXPECT_TRUE(listener.Messages.empty());
}

// The whole frame on this surface: the user is told why the window stays empty, in the strip
// and in a box, and the strip no longer claims to be ready.
TEST(WebView2SurfaceTest, TheFrameTellsTheUserWhyThePageCannotBeShown) {
  TParent parent;
  auto surface = std::make_unique<TWebView2Surface>(parent.Get(), nullptr);
  TWebView2Surface* shown = surface.get();
  auto queue = std::make_shared<TWinMainThreadQueue>();
  std::vector<std::string> boxes;
  TFramePlatform platform;
  platform.Surface = std::move(surface);
  platform.Queue = queue;
  platform.UserDataFolder = [] { return std::string("C:\\users\\nobody\\data"); };
  platform.LoadViewHtml = [] { return std::string("<p>page</p>"); };
  platform.ShowErrorBox = [&](const std::string& AText) { boxes.push_back(AText); };
  TTarnwickFrame frame(std::move(platform));

  struct TContext final : ITarnwickContext {
    std::string WorkspacePath() const override { return "C:\\"; }
    std::string CliPath() const override { return "tw.exe"; }
  };
  frame.SetContext(std::make_shared<TContext>());
  frame.Activate();
  ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
  const std::string reason = "WebView2Loader.dll is missing next to win_test.exe";
  EXPECT_EQ(TextOf(shown->StripWindow()), WebViewFailedText(reason));
  EXPECT_EQ(boxes, std::vector<std::string>{"The page cannot be shown: " + reason + "."});
  queue->Shutdown();
}

}  // namespace
}  // namespace twdesktop
