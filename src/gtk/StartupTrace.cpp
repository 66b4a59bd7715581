#include "gtk/StartupTrace.h"

#include <glib.h>

#include <cstdio>
#include <ctime>

namespace twdesktop::startup_trace {

namespace {

bool Enabled() {
  static const bool enabled = [] {
    const char* value = g_getenv("TWDESKTOP_TRACE_FIRST_GRAPH");
    return value != nullptr && *value != '\0';
  }();
  return enabled;
}

void FirstGraphEvaluated() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  (void)std::fprintf(stderr, "twdesktop-trace first-graph %lld.%06ld\n",
                     static_cast<long long>(Now.tv_sec), Now.tv_nsec / 1000);
  (void)std::fflush(stderr);
}

}  // namespace

std::function<std::function<void()>(std::string_view)> ScriptObserver() {
  if (!Enabled()) return {};
  // Main thread only, like every surface call.
  return [Requested = false](std::string_view AScript) mutable -> std::function<void()> {
    if (Requested || !AScript.starts_with("window.loadGraph(")) return {};
    Requested = true;
    return FirstGraphEvaluated;
  };
}

}  // namespace twdesktop::startup_trace
