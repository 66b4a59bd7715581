// win-window-probe: waits for a top-level window with the given caption and prints what a user
// would see of it, read from the live window: its caption, its client size, the text of each
// static control (the status strip), and the text of any message box the same process shows.
//
//   win-window-probe.exe <caption> <seconds> [<expected strip text>] [--answer] [--close]
//                        [--out FILE]
//
// With an expected text it waits until the strip reads it. --answer waits for a message box,
// answers it and every other one, and waits until none is left (the window is then active
// again). --close tries to make the window 100 by 100 pixels before it closes it. The exit code
// is 0 when everything asked for was seen, and the last line says so ("result: ok"), for runs
// whose exit code cannot be had: inside wine's virtual desktop, which sees the program's window
// only when started in it, the output goes to FILE.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "win/WindowCasts.h"

namespace {

using twdesktop::FromMessageParam;

std::string Utf8(const std::wstring& AText) {
  if (AText.empty()) return {};
  const int N = ::WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string Text(static_cast<size_t>(N), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), Text.data(), N,
                        nullptr, nullptr);
  return Text;
}

std::wstring TextOf(HWND AWindow) {
  std::wstring Text(1024, L'\0');
  const LRESULT N =
      ::SendMessageW(AWindow, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()));
  Text.resize(static_cast<size_t>(N));
  return Text;
}

std::wstring ClassOf(HWND AWindow) {
  wchar_t Name[64] = {};
  ::GetClassNameW(AWindow, Name, 64);
  return Name;
}

std::vector<HWND> Children(HWND AParent) {
  std::vector<HWND> Found;
  ::EnumChildWindows(
      AParent,
      [](HWND AChild, LPARAM AList) -> BOOL {
        FromMessageParam<std::vector<HWND>*>(AList)->push_back(AChild);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

struct TFind {
  DWORD Process;
  std::vector<HWND> Boxes;
};

// Message boxes of the program's process: dialogs (class #32770).
std::vector<HWND> BoxesOf(DWORD AProcess) {
  TFind Find{AProcess, {}};
  ::EnumWindows(
      [](HWND AWindow, LPARAM AFind) -> BOOL {
        auto* F = FromMessageParam<TFind*>(AFind);
        DWORD Process = 0;
        ::GetWindowThreadProcessId(AWindow, &Process);
        if (Process == F->Process && ClassOf(AWindow) == L"#32770" && ::IsWindowVisible(AWindow)) {
          F->Boxes.push_back(AWindow);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Find));
  return Find.Boxes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::cerr
        << "usage: win-window-probe <caption> <seconds> [<strip text>] [--answer] [--close]\n";
    return 2;
  }
  const std::wstring Caption = argv[1];
  const ULONGLONG Deadline =
      ::GetTickCount64() + ULONGLONG{std::wcstoul(argv[2], nullptr, 10)} * 1000;
  std::ofstream File;
  std::ostream* Out = &std::cout;
  std::wstring Expected;
  bool Answer = false;
  bool Close = false;
  for (int I = 3; I < argc; ++I) {
    if (std::wstring(argv[I]) == L"--answer") {
      Answer = true;
    } else if (std::wstring(argv[I]) == L"--close") {
      Close = true;
    } else if (std::wstring(argv[I]) == L"--out" && I + 1 < argc) {
      File.open(std::filesystem::path(argv[++I]));
      if (File) Out = &File;
    } else {
      Expected = argv[I];
    }
  }

  HWND Window = nullptr;
  while ((Window = ::FindWindowW(nullptr, Caption.c_str())) == nullptr) {
    if (::GetTickCount64() > Deadline) {
      *Out << "no window with that caption\nresult: failed\n";
      return 1;
    }
    ::Sleep(100);
  }
  RECT Client{};
  ::GetClientRect(Window, &Client);
  RECT Outer{};
  ::GetWindowRect(Window, &Outer);
  *Out << "caption: " << Utf8(TextOf(Window)) << "\nclient: " << Client.right << "x"
       << Client.bottom << "\nouter: " << Outer.right - Outer.left << "x"
       << Outer.bottom - Outer.top << "\n";
  DWORD Process = 0;
  ::GetWindowThreadProcessId(Window, &Process);

  std::wstring Strip;
  bool SawExpected = Expected.empty();
  std::vector<std::wstring> BoxTexts;
  std::vector<HWND> BoxesSeen;
  bool BoxesLeft = false;
  const auto AllSeen = [&] {
    return SawExpected && (!Answer || (!BoxTexts.empty() && !BoxesLeft));
  };
  for (;;) {
    for (HWND Child : Children(Window)) {
      if (ClassOf(Child) != L"Static") continue;
      const std::wstring Text = TextOf(Child);
      if (Text != Strip) {
        Strip = Text;
        *Out << "strip: \"" << Utf8(Strip) << "\"\n";
      }
      if (!Expected.empty() && Text == Expected) SawExpected = true;
    }
    const std::vector<HWND> Boxes = BoxesOf(Process);
    BoxesLeft = !Boxes.empty();
    for (HWND Box : Boxes) {
      if (std::find(BoxesSeen.begin(), BoxesSeen.end(), Box) != BoxesSeen.end()) continue;
      BoxesSeen.push_back(Box);
      std::wstring Text;
      for (HWND Part : Children(Box)) {
        if (ClassOf(Part) == L"Static" && !TextOf(Part).empty()) Text += TextOf(Part);
      }
      *Out << "box: \"" << Utf8(TextOf(Box)) << "\" \"" << Utf8(Text) << "\"\n";
      BoxTexts.push_back(Text);
      if (Answer) ::PostMessageW(Box, WM_COMMAND, IDOK, 0);
    }
    if (AllSeen() || ::GetTickCount64() > Deadline) break;
    ::Sleep(100);
  }
  if (Close) {
    // The smallest the window lets itself be made, outer size.
    ::SetWindowPos(Window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT Shrunk{};
    ::GetWindowRect(Window, &Shrunk);
    *Out << "shrunk: " << Shrunk.right - Shrunk.left << "x" << Shrunk.bottom - Shrunk.top << "\n";
    ::PostMessageW(Window, WM_CLOSE, 0, 0);
  }
  const bool Ok = AllSeen();
  if (Answer) *Out << "active: " << (::GetForegroundWindow() == Window ? "yes" : "no") << "\n";
  *Out << (Ok ? "result: ok\n" : "result: failed\n");
  return Ok ? 0 : 1;
}
