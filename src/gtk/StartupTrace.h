#pragma once

#include <functional>
#include <string_view>

namespace twdesktop::startup_trace {

// An opt-in hook for the start-up benchmark (bench/startup.py): with the environment variable
// TWDESKTOP_TRACE_FIRST_GRAPH set to a non-empty value, the program writes one line
//   twdesktop-trace first-graph <seconds>
// to stderr once the first graph the user sees is on screen: the page has evaluated the first
// script that starts with "window.loadGraph(" and then produced the next frame (two animation
// frames later). <seconds> is CLOCK_MONOTONIC, the clock that Python's time.monotonic() reads.

// A script observer for the web surface (TWebKitSurface::ObserveScripts), or an empty one when
// the hook is off.
std::function<std::function<void()>(std::string_view)> ScriptObserver();

}  // namespace twdesktop::startup_trace
