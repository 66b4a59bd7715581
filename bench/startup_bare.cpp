// The yardstick for bench/startup.py: the smallest WebKitGTK program that shows a page, a window
// of the application's size with a web view and a static page in it. Like the real page, this
// one tells the host that it is ready through a script message handler, and the host answers
// with one script. It prints
//   bare-trace first-graph <seconds>
// (CLOCK_MONOTONIC) to stderr once that script has been evaluated and the page has produced its
// next frame (two animation frames), the same event that twdesktop's trace hook reports for its
// first graph, without the CLI run in between.
//
//   startup-bare --page FILE DOCUMENT
// shows FILE instead (the application's own page), gives it the host object the application's
// page talks to, and answers its first message with window.loadGraph(DOCUMENT): the same page
// and graph without the application's host, so that the start-up benchmark can tell what the
// page costs from what the host around it costs. It paints the way twdesktop does (on the CPU
// where there is no GPU, see gtk/Workarounds.h); the bare page keeps WebKit's own choice.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "gtk/Workarounds.h"

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><style>"
    "body{margin:0;background:#0b1220;color:#e2e8f0;font-family:sans-serif}"
    ".card{position:absolute;width:210px;padding:12px;border:1px solid #1e293b;"
    "border-radius:12px;background:#0f172a}</style></head><body>"
    "<div class='card' style='left:245px;top:30px'>root</div>"
    "<div class='card' style='left:130px;top:210px'>module one</div>"
    "<div class='card' style='left:360px;top:210px'>module two</div>"
    "<script>window.loadGraph = (g) => g.nodes.length;"
    "window.webkit.messageHandlers.bench.postMessage('ready');</script></body></html>";

// What the application's page finds in the application: window.chrome.webview, whose
// postMessage reaches the host.
constexpr const char* kHostObject =
    "(() => { const handler = window.webkit.messageHandlers.bench;"
    " const webview = new EventTarget();"
    " webview.postMessage = (message) => handler.postMessage(String(message));"
    " window.chrome = {webview}; })();";

std::string GraphScript = "window.loadGraph({nodes: [1, 2, 3]})";
bool Answered = false;

void PrintNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  (void)std::fprintf(stderr, "bare-trace first-graph %lld.%06ld\n",
                     static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  (void)std::fflush(stderr);
}

void OnReady(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer AView) {
  if (Answered) return;
  Answered = true;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(AView), GraphScript.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value != nullptr) g_object_unref(value);
        webkit_web_view_call_async_javascript_function(
            WEBKIT_WEB_VIEW(view),
            "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));", -1,
            nullptr, nullptr, nullptr, nullptr,
            [](GObject* view2, GAsyncResult* result2, gpointer) {
              JSCValue* done = webkit_web_view_call_async_javascript_function_finish(
                  WEBKIT_WEB_VIEW(view2), result2, nullptr);
              if (done != nullptr) g_object_unref(done);
              PrintNow();
            },
            nullptr);
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string page = kPage;
  const bool ownPage = argc == 4 && std::strcmp(argv[1], "--page") == 0;
  if (ownPage) {
    gchar* contents = nullptr;
    if (!g_file_get_contents(argv[2], &contents, nullptr, nullptr)) {
      (void)std::fprintf(stderr, "startup-bare: cannot read %s\n", argv[2]);
      return 1;
    }
    page = contents;
    g_free(contents);
    GraphScript = std::string("window.loadGraph(") + argv[3] + ")";
  } else if (argc != 1) {
    (void)std::fputs("usage: startup-bare [--page FILE DOCUMENT]\n", stderr);
    return 2;
  }
  if (ownPage) twdesktop::workaround::PaintOnTheCpuWithoutAGpu();
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 560);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (ownPage) {
    WebKitUserScript* script =
        webkit_user_script_new(kHostObject, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(OnReady), view);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
