#pragma once

#include <windows.h>

namespace twdesktop {

// Win32 carries pointers and handles through integer-typed slots: a message's parameters and a
// window's user data. Turning them back into pointers is done here and nowhere else.

// The pointer or handle a message parameter (WPARAM, LPARAM) carries.
template <typename T, typename TParam>
T FromMessageParam(TParam AParam) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the message's contract says what it carries
  return reinterpret_cast<T>(AParam);
}

// The object that owns a window of ours, kept in the window's user data; null before it is set.
template <typename T>
void SetWindowOwner(HWND AWindow, T* AOwner) {
  ::SetWindowLongPtrW(AWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(AOwner));
}

template <typename T>
T* WindowOwner(HWND AWindow) {
  return FromMessageParam<T*>(::GetWindowLongPtrW(AWindow, GWLP_USERDATA));
}

}  // namespace twdesktop
