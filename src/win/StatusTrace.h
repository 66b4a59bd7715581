#pragma once

#include <functional>
#include <string>

namespace twdesktop::status_trace {

// An opt-in hook for the checks that run the real program under wine, where nothing from outside
// can read the strip reliably while it changes: with the environment variable
// TWDESKTOP_TRACE_STATUS naming a file, every text the status strip is given is appended to it
// as one UTF-8 line. Without it, the observer is empty and nothing is written.
std::function<void(const std::string& AText)> StatusObserver();

}  // namespace twdesktop::status_trace
