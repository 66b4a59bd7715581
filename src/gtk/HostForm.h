#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "gtk/AutoRefresh.h"
#include "gtk/GObjectPtr.h"
#include "gtk/GtkMainThreadQueue.h"
#include "gtk/WindowGeometry.h"
#include "shell/WindowSettings.h"
#include "view/TarnwickFrame.h"

namespace twdesktop {

// The program's one window: a sizeable, centred top-level window whose whole client area is the
// view frame. Closing it ends the main loop (see main.cpp for how the process then ends); so
// does SIGTERM, SIGHUP or SIGINT (the session ends, the terminal closes, Ctrl+C), without a
// question.
class THostForm {
 public:
  // Builds the window and its content (FormCreate); an error while doing so is shown in an
  // error box, and the window is still usable.
  THostForm();
  THostForm(const THostForm&) = delete;
  THostForm& operator=(const THostForm&) = delete;

  GtkWindow* Window() const { return GTK_WINDOW(FWindow.get()); }
  void Show();
  // Ends the process at once, with status 0, without unwinding: completions still queued, or
  // queued later by workers, never run (see main.cpp for why).
  [[noreturn]] void Leave();

 private:
  void FormCreate();
  void ReportError(const std::string& AMessage);
  void SaveSettingsNow();
  // Stops every run and waits, within the CLI's grace period, for the changes among them.
  void StopRuns();
  static gboolean OnDeleteEvent(GtkWidget* AWindow, GdkEvent* AEvent, gpointer ASelf);
  static gboolean OnEndSignal(gpointer ASelf);
  static gboolean OnConfigure(GtkWidget* AWindow, GdkEventConfigure* AEvent, gpointer ASelf);

  GObjectPtr<GtkWidget> FWindow;
  std::shared_ptr<TGtkMainThreadQueue> FQueue;
  std::unique_ptr<TTarnwickFrame> FView;
  TWindowSettings FSettings;
  std::unique_ptr<TWindowGeometry> FGeometry;
  std::unique_ptr<TAutoRefresh> FAutoRefresh;  // declared after the frame: goes first
  int FFrameWidth = -1;  // window decoration around the client area, once known
  int FFrameHeight = -1;
};

}  // namespace twdesktop
