#include <windows.h>
// OLE needs the types of windows.h.
#include <ole2.h>

#include <cstdio>
#include <cstdlib>

#include "win/HostForm.h"

// The program reads no command line: the arguments are not looked at.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int AShowCommand) {
  // The web view's completions come back on this thread, which must be a single-threaded
  // apartment.
  if (FAILED(::OleInitialize(nullptr))) return 1;

  twdesktop::THostForm Form;
  Form.Show(AShowCommand);
  MSG Message;
  while (::GetMessageW(&Message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&Message);
    ::DispatchMessageW(&Message);
  }

  // The window is closed. Workers may still be blocked in a CLI run; they are detached and hold
  // parts of the frame's state. Returning would run destructors of statics and of this frame
  // while they still use them, so the process leaves here, at once, without unwinding; the jobs
  // of the runs still going end their CLIs with the process.
  Form.DropPendingWork();
  (void)std::fflush(nullptr);
  std::_Exit(0);
}
