#pragma once

#include <windows.h>

#include <string>

namespace twdesktop {

// The caption of the program's message boxes: the executable's file name up to its first dot
// ("twdesktop" for twdesktop.exe).
std::wstring ErrorBoxCaption();

// A modal error box (stop icon, OK) owned by AOwner (may be null).
void ShowErrorBox(HWND AOwner, const std::string& AMessage);

// Asks whether running changes may be stopped so that the program can quit; true for "stop".
bool AskStopAndQuit(HWND AOwner, const std::string& AQuestion);

}  // namespace twdesktop
