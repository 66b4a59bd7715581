#include "win/WebView2Interfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
    const char* Method;
    std::size_t Slot;
    std::size_t Expected;
  } Cases[] = {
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
      {"WebView.add_ProcessFailed", SlotOf(&ICoreWebView2::add_ProcessFailed), kUnknown + 22},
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
      {"ProcessFailed.get_ProcessFailedKind",
       SlotOf(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), kUnknown + 0},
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
      {"ProcessFailed.Invoke", SlotOf(&ICoreWebView2ProcessFailedEventHandler::Invoke), kUnknown},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(C.Slot, C.Expected) << C.Method;
  }
  static_assert(sizeof(TEventRegistrationToken) == 8, "the SDK's token is one 64-bit value");
  static_assert(sizeof(EProcessFailedKind) == 4, "the SDK's enumerations are 32-bit values");
}

std::string Text(const GUID& AGuid) {
  char Buffer[40];
  const int Written = std::snprintf(
      Buffer, sizeof Buffer, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", AGuid.Data1,
      AGuid.Data2, AGuid.Data3, AGuid.Data4[0], AGuid.Data4[1], AGuid.Data4[2], AGuid.Data4[3],
      AGuid.Data4[4], AGuid.Data4[5], AGuid.Data4[6], AGuid.Data4[7]);
  return Written > 0 ? std::string(Buffer) : std::string();
}

// The IIDs of the handlers we implement, as the header's table gives them: a web view asks for
// exactly these before it calls a handler.
TEST(WebView2InterfacesTest, TheHandlersAnswerToTheIidsTheSdkHeaderGivesThem) {
  const struct {
    const char* Handler;
    const GUID& Iid;
    const char* Expected;
  } Cases[] = {
      {"EnvironmentCompleted", kIidEnvironmentCompletedHandler,
       "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"},
      {"ControllerCompleted", kIidControllerCompletedHandler,
       "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"},
      {"WebMessageReceived", kIidWebMessageReceivedEventHandler,
       "57213f19-00e6-49fa-8e07-898ea01ecbd2"},
      {"NavigationStarting", kIidNavigationStartingEventHandler,
       "9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
      {"NewWindowRequested", kIidNewWindowRequestedEventHandler,
       "d4c185fe-c81c-4989-97af-2d3fa7ab5651"},
      {"ProcessFailed", kIidProcessFailedEventHandler, "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Text(C.Iid), C.Expected) << C.Handler;
  }
}

}  // namespace
}  // namespace twdesktop::webview2
