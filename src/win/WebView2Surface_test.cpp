#include "win/WebView2Surface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/FrameTexts.h"
#include "view/TarnwickFrame.h"
#include "win/MessagePumpTestKit.h"
#include "win/SurfaceTestKit.h"
#include "win/WideText.h"
#include "win/WinMainThreadQueue.h"

namespace twdesktop {
namespace {

using testkit::PumpUntil;
using testkit::TextOf;
using testkit::TListener;
using testkit::TParent;

// No WebView2Loader.dll is built beside the tests, so every creation here takes the path a user
// without the loader sees.

TEST(WebView2SurfaceTest, StartsReadyAndLaysOutTheStripBelowTheView) {
  TParent Parent;
  TWebView2Surface Surface(Parent.Get(), {});
  EXPECT_EQ(TextOf(Surface.StripWindow()), "  ready");
  Surface.Layout(RECT{0, 0, 900, 560});
  RECT View{};
  RECT Strip{};
  ::GetWindowRect(Surface.ViewWindow(), &View);
  ::GetWindowRect(Surface.StripWindow(), &Strip);
  EXPECT_EQ(View.right - View.left, 900);
  EXPECT_EQ(View.bottom - View.top, 532);
  EXPECT_EQ(Strip.right - Strip.left, 900);
  EXPECT_EQ(Strip.bottom - Strip.top, TWebView2Surface::kStripHeight);
  EXPECT_EQ(Strip.top, View.bottom);

  const std::string Text =
      "  pull failed: Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \"q\" \\";
  Surface.SetStatusText(Text);
  EXPECT_EQ(TextOf(Surface.StripWindow()), Text);
}

TEST(WebView2SurfaceTest, WithoutTheLoaderCreationFailsLaterOnceAndSaysWhy) {
  TParent Parent;
  TWebView2Surface Surface(Parent.Get(), {});
  TListener Listener;
  Surface.StartCreation("C:\\users\\nobody\\data", Listener);
  EXPECT_TRUE(Listener.Created.empty()) << "never from inside StartCreation";
  ASSERT_TRUE(PumpUntil([&] { return !Listener.Created.empty(); }));
  EXPECT_EQ(Listener.Created, std::vector<bool>{false});
  EXPECT_EQ(Surface.CreationError(), "WebView2Loader.dll is missing next to win_test.exe");
  // Nothing reaches a web view that does not exist, and nothing breaks.
  Surface.NavigateToHtml("<p>page</p>");
  Surface.ExecuteScript("window.hideError()");
  Surface.PostWebMessage("{}");
  MSG Message;
  while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&Message);
  EXPECT_EQ(Listener.Created.size(), 1u);
  EXPECT_TRUE(Listener.Messages.empty());
}

// The whole frame on this surface: the user is told why the window stays empty, in the strip
// and in a box, and the strip no longer claims to be ready.
TEST(WebView2SurfaceTest, TheFrameTellsTheUserWhyThePageCannotBeShown) {
  TParent Parent;
  auto Surface = std::make_unique<TWebView2Surface>(Parent.Get(), nullptr);
  TWebView2Surface* Shown = Surface.get();
  auto Queue = std::make_shared<TWinMainThreadQueue>();
  std::vector<std::string> Boxes;
  TFramePlatform Platform;
  Platform.Surface = std::move(Surface);
  Platform.Queue = Queue;
  Platform.UserDataFolder = [] { return std::string("C:\\users\\nobody\\data"); };
  Platform.LoadViewHtml = [] { return std::string("<p>page</p>"); };
  Platform.ShowErrorBox = [&](const std::string& AText) { Boxes.push_back(AText); };
  TTarnwickFrame Frame(std::move(Platform));

  Frame.SetContext(std::make_shared<testkit::TRootContext>());
  Frame.Activate();
  ASSERT_TRUE(PumpUntil([&] { return !Boxes.empty(); }));
  const std::string Reason = "WebView2Loader.dll is missing next to win_test.exe";
  EXPECT_EQ(TextOf(Shown->StripWindow()), WebViewFailedText(Reason));
  EXPECT_EQ(Boxes, std::vector<std::string>{"The page cannot be shown: " + Reason + "."});
  Queue->Shutdown();
}

}  // namespace
}  // namespace twdesktop
