#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// Every place where the Linux shell works around GTK, WebKitGTK or the X11 display server, each
// with why it is needed and when it can go. Nothing else in the shell may do so.
namespace twdesktop::workaround {

// The script message's value. webkit2gtk-4.1 hands a WebKitJavascriptResult, whose accessor is
// deprecated since 2.40 in favour of the webkitgtk-6.0 API, where the signal passes the
// JSCValue itself. Remove when the shell moves to webkitgtk-6.0 (GTK 4).
JSCValue* ScriptMessageValue(WebKitJavascriptResult* AResult);

// X11 applies size hints to the client area, but the window's lower limit is meant for its
// outer size, decoration included. The window sets the client limit to the outer one at first;
// on every configure event this takes the decoration off once the window manager has drawn it.
// Keeps the decoration's size in AFrameWidth/AFrameHeight between calls. Remove when the shell
// moves to GTK 4, whose size requests carry no X11 hints, or if Wayland becomes the only target.
void KeepOuterMinimumSize(GtkWidget* AWindow, int AMinOuterWidth, int AMinOuterHeight,
                          int& AFrameWidth, int& AFrameHeight);

// The client-area limit itself, as X11 hints.
void SetMinimumClientSize(GtkWidget* AWindow, int AWidth, int AHeight);

// Without a GPU (no DRM render node: a virtual machine, a remote X session, Xvfb), Mesa's
// software rasterizer stands in for one, and WebKit's GPU painting then has LLVM compile every
// new shader while the page starts: that costs more than Skia painting the page on the CPU
// (bench/startup.py's set-up, median of 15: first graph 541 ms on the software GPU, 439 ms on
// the CPU). So WebKit is asked to paint on the CPU when ADriFolder holds no render node. A
// machine with one keeps WebKit's own choice, and so does a user who set the variable. Call
// before the first web view starts its web process, which inherits the environment, and before
// any thread exists. Remove when WebKitGTK makes this choice itself for software rendering.
void PaintOnTheCpuWithoutAGpu(const char* ADriFolder = "/dev/dri");

}  // namespace twdesktop::workaround
