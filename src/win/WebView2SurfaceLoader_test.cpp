// The surface with a loader beside it: the stand-in WebView2Loader.dll (FakeWebView2Loader.cpp)
// plays the runtime, which cannot run under wine. This program lives in a folder of its own
// with that DLL; win_test, beside the real programs, covers the surface without a loader.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/FrameTexts.h"
#include "view/TarnwickFrame.h"
#include "win/FakeWebView2Loader.h"
#include "win/MessagePumpTestKit.h"
#include "win/SurfaceTestKit.h"
#include "win/WebView2Surface.h"
#include "win/WideText.h"
#include "win/WinMainThreadQueue.h"

namespace twdesktop {
namespace {

using testkit::PumpPending;
using testkit::PumpUntil;
using testkit::TextOf;
using testkit::TListener;
using testkit::TParent;

TFakeWebView2Record Seen() {
  TFakeWebView2Record Record{};
  FakeWebView2Read(&Record);
  return Record;
}

// A surface whose web view exists, on the stand-in runtime.
class WebView2SurfaceLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeWebView2Configure(S_OK, S_OK, S_OK);
    FSurface = std::make_unique<TWebView2Surface>(FParent.Get(), nullptr);
    FSurface->Layout(RECT{0, 0, 900, 560});
    FSurface->StartCreation("C:\\users\\me\\AppData\\Local\\Tarnwick-twdesktop", FListener);
    ASSERT_TRUE(PumpUntil([&] { return !FListener.Created.empty(); }));
    ASSERT_EQ(FListener.Created, std::vector<bool>{true});
  }
  void TearDown() override {
    FSurface.reset();
    PumpPending();
    const TFakeWebView2Record After = Seen();
    EXPECT_EQ(After.EnvironmentsAlive, 0);
    EXPECT_EQ(After.ControllersAlive, 0);
    EXPECT_EQ(After.WebViewsAlive, 0);
    EXPECT_EQ(After.HandlersHeld, 0);
    EXPECT_EQ(After.ReleasesTooMany, 0);
  }

  // What the page posts, and what the surface then hands on.
  std::vector<std::optional<std::string>> Post(const wchar_t* ASource, const wchar_t* AText) {
    FListener.Messages.clear();
    EXPECT_EQ(FakeWebView2PostFromPage(ASource, AText), S_OK);
    return FListener.Messages;
  }

  bool NavigationCancelled(const wchar_t* AUri) {
    BOOL Cancelled = FALSE;
    EXPECT_EQ(FakeWebView2StartNavigation(AUri, &Cancelled), S_OK);
    return Cancelled != FALSE;
  }

  TParent FParent;
  TListener FListener;
  std::unique_ptr<TWebView2Surface> FSurface;
};

// The environment is created in the user's data folder and held while it makes the controller
// (the runtime gives no promise to keep it alive meanwhile); the web view fills the view
// window, visible.
TEST_F(WebView2SurfaceLoaderTest, CreatesTheWebViewInTheDataFolderAndHoldsTheEnvironment) {
  const TFakeWebView2Record Record = Seen();
  EXPECT_STREQ(Record.UserDataFolder, L"C:\\users\\me\\AppData\\Local\\Tarnwick-twdesktop");
  EXPECT_EQ(Record.EnvironmentsReleasedTooEarly, 0);
  EXPECT_EQ(Record.EnvironmentsAlive, 1);
  EXPECT_TRUE(Record.Visible);
  RECT View{};
  ::GetClientRect(FSurface->ViewWindow(), &View);
  EXPECT_EQ(Record.Bounds.right - Record.Bounds.left, View.right - View.left);
  EXPECT_EQ(Record.Bounds.bottom - Record.Bounds.top, 532);
  EXPECT_EQ(FSurface->CreationError(), "");
}

// The page goes in as UTF-16; scripts and messages too. Only the page loaded speaks: nothing
// before it is loaded, nothing from another address; a value that is not a string arrives as
// such.
TEST_F(WebView2SurfaceLoaderTest, OnlyThePageWeLoadedSpeaks) {
  EXPECT_TRUE(Post(L"about:blank", L"early").empty()) << "no page loaded yet";
  FSurface->NavigateToHtml(
      "<p>Gr\xC3\xBC\xC3\x9F"
      "e</p>");
  FSurface->ExecuteScript("window.showError(\"\xE2\x82\xAC\")");
  FSurface->PostWebMessage("{\"a\":\"\xF0\x9F\x98\x80\"}");
  const TFakeWebView2Record Record = Seen();
  EXPECT_STREQ(Record.LastHtml, L"<p>Gr\u00FC\u00DFe</p>");
  EXPECT_STREQ(Record.LastScript, L"window.showError(\"\u20AC\")");
  EXPECT_STREQ(Record.LastPost, L"{\"a\":\"\U0001F600\"}");

  const struct {
    const wchar_t* Source;
    const wchar_t* Text;
    std::vector<std::optional<std::string>> Heard;
  } Cases[] = {
      {L"about:blank", L"{\"action\":\"ready\"}", {std::string("{\"action\":\"ready\"}")}},
      {L"about:blank", nullptr, {std::nullopt}},
      {L"https://example.com/", L"{\"action\":\"ready\"}", {}},
      {L"about:blank#x", L"x", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.Source)));
    EXPECT_EQ(Post(C.Source, C.Text), C.Heard);
  }
}

// The navigation to our page starts once; anything else the page tries is refused in place,
// and no window of the web view's own ever opens.
TEST_F(WebView2SurfaceLoaderTest, RefusesEveryNavigationButTheOneToOurPage) {
  EXPECT_TRUE(NavigationCancelled(L"about:blank")) << "nothing was loaded";
  FSurface->NavigateToHtml("<p>page</p>");
  EXPECT_TRUE(NavigationCancelled(L"https://example.com/"));
  EXPECT_FALSE(NavigationCancelled(L"about:blank"));
  EXPECT_TRUE(NavigationCancelled(L"about:blank")) << "only the navigation asked for";
  // A web address would go to the default browser, which the test does not start.
  for (const wchar_t* Uri : {L"file:///C:/Windows/win.ini", L"javascript:alert(1)"}) {
    BOOL Handled = FALSE;
    EXPECT_EQ(FakeWebView2RequestNewWindow(Uri, &Handled), S_OK);
    EXPECT_TRUE(Handled) << testing::PrintToString(std::wstring(Uri));
  }
}

// The render process that ran our page ends or hangs: reported once, until the page is loaded
// again. The browser's own process, a frame's or a helper's is no end of the page.
TEST_F(WebView2SurfaceLoaderTest, ThePagesProcessEndingIsReportedOncePerPageLoaded) {
  FakeWebView2FailProcess(webview2::kRenderProcessExited);
  EXPECT_EQ(FListener.Ended, 0) << "no page was loaded";

  const struct {
    webview2::EProcessFailedKind Kind;
    bool Reported;
  } Cases[] = {
      {webview2::kBrowserProcessExited, false},     {webview2::kRenderProcessExited, true},
      {webview2::kRenderProcessUnresponsive, true}, {webview2::kFrameRenderProcessExited, false},
      {webview2::kUtilityProcessExited, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Kind));
    FListener.Ended = 0;
    FSurface->NavigateToHtml("<p>page</p>");
    FakeWebView2FailProcess(C.Kind);
    FakeWebView2FailProcess(C.Kind);
    EXPECT_EQ(FListener.Ended, C.Reported ? 1 : 0);
    // The ended page speaks no more; one that was not reported still does.
    EXPECT_EQ(Post(L"about:blank", L"x").size(), C.Reported ? 0U : 1U);
  }
}

// Gone before its completions arrive: they find nobody, and everything is let go.
TEST(WebView2SurfaceLoaderGoneTest, ASurfaceGoneBeforeItsWebViewCameHearsNothing) {
  FakeWebView2Configure(S_OK, S_OK, S_OK);
  TParent Parent;
  TListener Listener;
  auto Surface = std::make_unique<TWebView2Surface>(Parent.Get(), nullptr);
  Surface->StartCreation("C:\\data", Listener);
  Surface.reset();
  for (int Round = 0; Round < 3; ++Round) PumpPending();
  EXPECT_TRUE(Listener.Created.empty());
  const TFakeWebView2Record Record = Seen();
  EXPECT_EQ(Record.EnvironmentsAlive, 0);
  EXPECT_EQ(Record.ControllersAlive, 0);
  EXPECT_EQ(Record.ReleasesTooMany, 0);
}

// Each way the runtime can refuse: the loader's call, the environment's or the controller's
// completion. Once, later, with a reason.
TEST(WebView2SurfaceLoaderGoneTest, EachRefusalOfTheRuntimeFailsCreationOnceWithItsReason) {
  const struct {
    HRESULT Call;
    HRESULT Environment;
    HRESULT Controller;
    const char* Reason;
  } Cases[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, S_OK,
       "the WebView2 runtime is not installed (error 0x80070002)"},
      {E_ACCESSDENIED, S_OK, S_OK, "the WebView2 runtime could not be started (error 0x80070005)"},
      {S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK,
       "the WebView2 runtime is not installed (error 0x80070002)"},
      {S_OK, S_OK, E_FAIL, "the WebView2 runtime could not be started (error 0x80004005)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reason);
    FakeWebView2Configure(C.Call, C.Environment, C.Controller);
    TParent Parent;
    TListener Listener;
    auto Surface = std::make_unique<TWebView2Surface>(Parent.Get(), nullptr);
    Surface->StartCreation("C:\\data", Listener);
    EXPECT_TRUE(Listener.Created.empty()) << "never from inside StartCreation";
    ASSERT_TRUE(PumpUntil([&] { return !Listener.Created.empty(); }));
    for (int Round = 0; Round < 3; ++Round) PumpPending();
    EXPECT_EQ(Listener.Created, std::vector<bool>{false});
    EXPECT_EQ(Surface->CreationError(), C.Reason);
    Surface.reset();
    PumpPending();
    const TFakeWebView2Record Record = Seen();
    EXPECT_EQ(Record.EnvironmentsAlive, 0);
    EXPECT_EQ(Record.ControllersAlive, 0);
  }
}

// The whole frame on this surface: its page is loaded; when the page's process ends, the frame
// loads it again and says so on the strip.
TEST(WebView2SurfaceLoaderGoneTest, TheFrameLoadsItsPageAgainWhenThePagesProcessEnds) {
  FakeWebView2Configure(S_OK, S_OK, S_OK);
  TParent Parent;
  auto Surface = std::make_unique<TWebView2Surface>(Parent.Get(), nullptr);
  TWebView2Surface* Shown = Surface.get();
  auto Queue = std::make_shared<TWinMainThreadQueue>();
  TFramePlatform Platform;
  Platform.Surface = std::move(Surface);
  Platform.Queue = Queue;
  Platform.UserDataFolder = [] { return std::string("C:\\data"); };
  Platform.LoadViewHtml = [] { return std::string("<p>the page</p>"); };
  {
    TTarnwickFrame Frame(std::move(Platform));
    Frame.SetContext(std::make_shared<testkit::TRootContext>());
    Frame.Activate();
    ASSERT_TRUE(PumpUntil([] { return Seen().Navigations == 1; }));
    EXPECT_STREQ(Seen().LastHtml, L"<p>the page</p>");

    FakeWebView2FailProcess(webview2::kRenderProcessExited);
    EXPECT_EQ(Seen().Navigations, 2);
    EXPECT_EQ(TextOf(Shown->StripWindow()), kPageReloaded);
  }
  Queue->Shutdown();
  PumpPending();
  EXPECT_EQ(Seen().WebViewsAlive, 0);
}

}  // namespace
}  // namespace twdesktop
