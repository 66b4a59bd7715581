#include "gtk/StartupTrace.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

namespace twdesktop::startup_trace {

namespace {

// Two animation frames: the first callback runs before the frame that shows what the script
// drew, the second once that frame has been produced.
constexpr const char* kAfterNextFrame =
    "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));";

bool Enabled() {
  static const bool enabled = [] {
    const char* value = g_getenv("TWDESKTOP_TRACE_FIRST_GRAPH");
    return value != nullptr && *value != '\0';
  }();
  return enabled;
}

void PrintFirstGraphPainted() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  (void)std::fprintf(stderr, "twdesktop-trace first-graph %lld.%06ld\n",
                     static_cast<long long>(Now.tv_sec), Now.tv_nsec / 1000);
  (void)std::fflush(stderr);
}

WebKitWebView* FindWebView(GtkWidget* AWidget) {
  if (WEBKIT_IS_WEB_VIEW(AWidget)) return WEBKIT_WEB_VIEW(AWidget);
  if (!GTK_IS_CONTAINER(AWidget)) return nullptr;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(AWidget));
  WebKitWebView* Found = nullptr;
  for (GList* It = Children; It != nullptr && Found == nullptr; It = It->next) {
    Found = FindWebView(GTK_WIDGET(It->data));
  }
  g_list_free(Children);
  return Found;
}

// The hook sees only scripts, not the view; the program has one window with one web view.
WebKitWebView* TheWebView() {
  GList* Windows = gtk_window_list_toplevels();
  WebKitWebView* Found = nullptr;
  for (GList* It = Windows; It != nullptr && Found == nullptr; It = It->next) {
    Found = FindWebView(GTK_WIDGET(It->data));
  }
  g_list_free(Windows);
  return Found;
}

void FirstGraphEvaluated() {
  WebKitWebView* View = TheWebView();
  if (View == nullptr) {
    PrintFirstGraphPainted();
    return;
  }
  webkit_web_view_call_async_javascript_function(
      View, kAfterNextFrame, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* AView, GAsyncResult* AResult, gpointer) {
        GError* Error = nullptr;
        JSCValue* Value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(AView), AResult, &Error);
        if (Value != nullptr) g_object_unref(Value);
        g_clear_error(&Error);
        PrintFirstGraphPainted();
      },
      nullptr);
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
