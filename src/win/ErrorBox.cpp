/*
 * Shows the program's modal message boxes, captioned from the executable's own file name, with
 * fixed English text used wherever a message does not convert from UTF-8.
 */
#include "win/ErrorBox.h"

#include "shell/PathRules.h"
#include "win/ExecutableInfo.h"
#include "win/WideText.h"

namespace twdesktop {

std::wstring ErrorBoxCaption() {
  const std::string Title = ApplicationTitle(FileNameOf(OwnExecutablePath()));
  // An empty title falls back to the program's own name, and so does a title that fails to
  // convert.
  return WideFromUtf8(Title.empty() ? "twdesktop" : Title).value_or(L"twdesktop");
}

void ShowErrorBox(HWND AOwner, const std::string& AMessage) {
  const std::wstring Text = WideFromUtf8(AMessage).value_or(L"An unexpected error occurred.");
  ::MessageBoxW(AOwner, Text.c_str(), ErrorBoxCaption().c_str(), MB_OK | MB_ICONSTOP);
}

bool AskStopAndQuit(HWND AOwner, const std::string& AQuestion) {
  const std::wstring Text = WideFromUtf8(AQuestion).value_or(L"Stop the running actions?");
  // The safe answer is the default: Enter or a stray click keeps the window open.
  return ::MessageBoxW(AOwner, Text.c_str(), ErrorBoxCaption().c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

}  // namespace twdesktop
