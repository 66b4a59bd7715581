#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

#include "gtk/AllocatorSettings.h"
#include "gtk/HostForm.h"
#include "gtk/Workarounds.h"

namespace {

constexpr const char* kHelp =
    "Usage: twdesktop [--help | --version]\n"
    "\n"
    "Tarnwick Desktop - workspace manager. Shows the workspace in the current folder: a graph of\n"
    "its repositories, every workspace you can reach, and Pull, Commit, Diff and Clone.\n"
    "\n"
    "Start it in a workspace folder. It runs the tw CLI found beside its own executable file\n"
    "(with a package install: /usr/lib/twdesktop/tw), else tw on the PATH.\n"
    "It remembers its window and the auto-refresh switch in\n"
    "$XDG_CONFIG_HOME/twdesktop/settings.ini (else ~/.config/twdesktop/settings.ini).\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

// The program reads no other option, and GTK is not handed argv, so options such as --display
// change nothing. The two it answers need no display: they print and leave before GTK starts.
int main(int argc, char** argv) {
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg == "--version") {
      (void)std::fputs("twdesktop " TWD_VERSION "\n", stdout);
      return 0;
    }
    if (Arg == "--help") {
      (void)std::fputs(kHelp, stdout);
      return 0;
    }
  }
  // Before any thread exists: a large diff or graph must not leave its size resident for good.
  twdesktop::ReturnLargeBlocksToTheSystem();
  twdesktop::workaround::PaintOnTheCpuWithoutAGpu();

  gtk_init(nullptr, nullptr);
  g_set_prgname("twdesktop");

  twdesktop::THostForm Form;
  Form.Show();
  gtk_main();

  // The window is closed. Workers may still be blocked in a CLI run that nothing ends; they are
  // detached and hold parts of the frame's state. Returning from main would run destructors of
  // statics and of this frame while they still use them, so the process leaves here, at once,
  // without unwinding; the CLI itself keeps running on its own and WebKit's helper processes
  // end when this process does.
  Form.Leave();
}
