#include "win/WebView2Interfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace twdesktop::webview2 {
namespace {

// The vtable slot a virtual method occupies, read from its pointer to member: GCC's ABI stores
// a virtual method as one plus its byte offset into the vtable.
template <typename Member>
std::size_t SlotOf(Member AMember) {
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t Raw[2];
  std::memcpy(Raw, &AMember, sizeof Raw);
  EXPECT_EQ(Raw[0] % sizeof(void*), 1u) << "not a virtual method";
  return (Raw[0] - 1) / sizeof(void*);
}

// The slots as the header's table gives them: IUnknown's three methods, then the count of
// methods that precede each one. A method inserted or dropped in a declaration moves every slot
// after it, and a call would then land in another method of the web view.
TEST(WebView2InterfacesTest, EveryMethodWeUseSitsInTheSlotTheSdkHeaderGivesIt) {
  constexpr std::size_t kUnknown = 3;
  const struct {
    const char* method;
    std::size_t slot;
    std::size_t expected;
  } cases[] = {
      {"Environment.CreateCoreWebView2Controller",
       SlotOf(&ICoreWebView2Environment::CreateCoreWebView2Controller), kUnknown + 0},
      {"Controller.put_IsVisible", SlotOf(&ICoreWebView2Controller::put_IsVisible), kUnknown + 1},
      {"Controller.put_Bounds", SlotOf(&ICoreWebView2Controller::put_Bounds), kUnknown + 3},
      {"Controller.Close", SlotOf(&ICoreWebView2Controller::Close), kUnknown + 21},
      {"Controller.get_CoreWebView2", SlotOf(&ICoreWebView2Controller::get_CoreWebView2),
       kUnknown + 22},
      {"WebView.NavigateToString", SlotOf(&ICoreWebView2::NavigateToString), kUnknown + 3},
      {"WebView.add_NavigationStarting", SlotOf(&ICoreWebView2::add_NavigationStarting),
       kUnknown + 4},
      {"WebView.ExecuteScript", SlotOf(&ICoreWebView2::ExecuteScript), kUnknown + 26},
      {"WebView.PostWebMessageAsString", SlotOf(&ICoreWebView2::PostWebMessageAsString),
       kUnknown + 30},
      {"WebView.add_WebMessageReceived", SlotOf(&ICoreWebView2::add_WebMessageReceived),
       kUnknown + 31},
      {"WebView.add_NewWindowRequested", SlotOf(&ICoreWebView2::add_NewWindowRequested),
       kUnknown + 41},
      {"WebMessage.get_Source", SlotOf(&ICoreWebView2WebMessageReceivedEventArgs::get_Source),
       kUnknown + 0},
      {"WebMessage.TryGetWebMessageAsString",
       SlotOf(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), kUnknown + 2},
      {"NavigationStarting.get_Uri", SlotOf(&ICoreWebView2NavigationStartingEventArgs::get_Uri),
       kUnknown + 0},
      {"NavigationStarting.put_Cancel",
       SlotOf(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), kUnknown + 5},
      {"NewWindow.get_Uri", SlotOf(&ICoreWebView2NewWindowRequestedEventArgs::get_Uri),
       kUnknown + 0},
      {"NewWindow.put_Handled", SlotOf(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled),
       kUnknown + 3},
      {"EnvironmentCompleted.Invoke",
       SlotOf(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), kUnknown},
      {"ControllerCompleted.Invoke",
       SlotOf(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), kUnknown},
      {"WebMessageReceived.Invoke", SlotOf(&ICoreWebView2WebMessageReceivedEventHandler::Invoke),
       kUnknown},
      {"NavigationStarting.Invoke", SlotOf(&ICoreWebView2NavigationStartingEventHandler::Invoke),
       kUnknown},
      {"NewWindowRequested.Invoke", SlotOf(&ICoreWebView2NewWindowRequestedEventHandler::Invoke),
       kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.slot, c.expected) << c.method;
  }
  static_assert(sizeof(TEventRegistrationToken) == 8, "the SDK's token is one 64-bit value");
}

}  // namespace
}  // namespace twdesktop::webview2
