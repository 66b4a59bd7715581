#include "gtk/HostForm.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "gtk/ErrorDialog.h"
#include "gtk/SettingsFile.h"
#include "gtk/StandaloneContext.h"
#include "gtk/StartupTrace.h"
#include "gtk/UserDataFolder.h"
#include "gtk/WebKitSurface.h"
#include "gtk/Workarounds.h"
#include "shell/ViewHtml.h"

namespace twdesktop {

namespace {

constexpr const char* kCaption = "Tarnwick Desktop - standalone workspace app";
constexpr int kClientWidth = 900;
constexpr int kClientHeight = 560;
constexpr int kMinOuterWidth = 680;
constexpr int kMinOuterHeight = 420;
// The name the desktop knows the program by: its desktop entry, icon and metadata.
constexpr const char* kAppId = "com.tarnwick.twdesktop";

void PaintBlack(GtkWidget* AWindow) {
  GObjectPtr<GtkCssProvider> Css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(Css.get(), "window#host { background-color: black; }", -1,
                                  nullptr);
  gtk_widget_set_name(AWindow, "host");
  gtk_style_context_add_provider(gtk_widget_get_style_context(AWindow),
                                 GTK_STYLE_PROVIDER(Css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

THostForm::THostForm()
    : FWindow(AdoptSunk(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      FQueue(std::make_shared<TGtkMainThreadQueue>(
          [this](const std::string& AMessage) { ReportError(AMessage); })) {
  GtkWidget* Widget = FWindow.get();
  gtk_window_set_title(GTK_WINDOW(Widget), kCaption);
  gtk_window_set_resizable(GTK_WINDOW(Widget), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(Widget), kClientWidth, kClientHeight);
  gtk_window_set_position(GTK_WINDOW(Widget), GTK_WIN_POS_CENTER);
  gtk_window_set_icon_name(GTK_WINDOW(Widget), kAppId);
  FSettings = LoadSettings();
  FGeometry = std::make_unique<TWindowGeometry>(
      GTK_WINDOW(Widget),
      TSizeLimits{kMinOuterWidth, kMinOuterHeight, kClientWidth, kClientHeight});
  FGeometry->Restore(FSettings);
  // Until the window manager tells us its decoration, the client area carries the whole limit.
  workaround::SetMinimumClientSize(Widget, kMinOuterWidth, kMinOuterHeight);
  PaintBlack(Widget);
  g_signal_connect(Widget, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(Widget, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  // The window may stay open until the session ends, which ends the program by a signal: it
  // still keeps its place. From the main loop, where saving is safe.
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(Signal, OnEndSignal, this);

  try {
    FormCreate();
  } catch (const std::exception& Error) {
    ReportError(Error.what());
  } catch (...) {
    ReportError("An unexpected error occurred.");
  }
}

void THostForm::FormCreate() {
  auto Surface = std::make_unique<TWebKitSurface>(
      [this](const std::string& AMessage) { ReportError(AMessage); });
  gtk_container_add(GTK_CONTAINER(FWindow.get()), Surface->Widget());
  Surface->ObserveScripts(startup_trace::ScriptObserver());

  TFramePlatform Platform;
  Platform.Surface = std::move(Surface);
  Platform.Queue = FQueue;
  Platform.UserDataFolder = [] { return UserDataFolder(); };
  Platform.LoadViewHtml = [] { return LoadViewHtml(); };
  Platform.ShowErrorBox = [this](const std::string& AMessage) { ReportError(AMessage); };
  Platform.ReadStatusAhead = true;
  FView = std::make_unique<TTarnwickFrame>(std::move(Platform));

  // getcwd, not $PWD: the program reads no environment, and the kernel's answer is a full path
  // that ends with "/" only at the root.
  const std::string Workspace = std::filesystem::current_path().string();
  FView->SetContext(std::make_shared<TStandaloneContext>(Workspace));

  FAutoRefresh = std::make_unique<TAutoRefresh>(Window(), *FView, Workspace, FSettings.AutoRefresh);
  FView->SetOnGraphShown(
      [this](const std::optional<std::string>& AFolder, const std::string& AStatusJson) {
        FAutoRefresh->GraphShown(AFolder, AStatusJson);
      });
  FView->SetAutoRefreshSwitch(FSettings.AutoRefresh, [this](bool AOn) {
    FSettings.AutoRefresh = AOn;
    FAutoRefresh->SetOn(AOn);
    SaveSettingsNow();
  });
  FView->Activate();
}

void THostForm::SaveSettingsNow() {
  FGeometry->Store(FSettings);
  if (!SaveSettings(FSettings)) {
    std::cerr << "twdesktop: the settings could not be saved to " << SettingsFilePath() << '\n';
  }
}

void THostForm::Show() {
  gtk_widget_show(FWindow.get());
}

void THostForm::Leave() {
  FQueue->Shutdown();
  (void)std::fflush(nullptr);
  std::_Exit(0);
}

void THostForm::ReportError(const std::string& AMessage) {
  ShowErrorDialog(Window(), AMessage);
}

void THostForm::StopRuns() {
  if (!FView) return;
  FView->StopAll();
  const gint64 Deadline =
      g_get_monotonic_time() + gint64{TCliRunner::kStopGraceMs + 1000} * G_TIME_SPAN_MILLISECOND;
  while (FView->Operations().HasChanges() && g_get_monotonic_time() < Deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(gulong{10} * 1000);
  }
}

// Closing only ends the loop: the widgets stay alive while the process leaves. A change that
// runs (a pull half done, a clone) is the user's to give up: they are asked, and a stop waits
// for the CLI within its grace period so it does not go on behind a closed window. Status
// reads are simply left behind.
gboolean THostForm::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer ASelf) {
  auto* Self = static_cast<THostForm*>(ASelf);
  if (Self->FView && Self->FView->Operations().HasChanges()) {
    std::string Running;
    for (const TOperation& Op : Self->FView->Operations().All()) {
      if (!IsChange(Op.Kind)) continue;
      if (!Running.empty()) Running += ", ";
      Running += Op.CommandLine;
    }
    if (!AskStopAndQuit(Self->Window(), "Still running: " + Running +
                                            ".\n\nStop it and quit, or keep the window open?")) {
      return TRUE;
    }
    Self->StopRuns();
  }
  Self->SaveSettingsNow();
  gtk_main_quit();
  return TRUE;
}

// Nobody is there to ask: every run is stopped, so that none goes on behind the program, the
// settings are saved, and the program leaves at once, also from inside a dialog's own loop.
gboolean THostForm::OnEndSignal(gpointer ASelf) {
  auto* Self = static_cast<THostForm*>(ASelf);
  Self->StopRuns();
  Self->SaveSettingsNow();
  Self->Leave();
}

gboolean THostForm::OnConfigure(GtkWidget* AWindow, GdkEventConfigure*, gpointer ASelf) {
  auto* Self = static_cast<THostForm*>(ASelf);
  workaround::KeepOuterMinimumSize(AWindow, kMinOuterWidth, kMinOuterHeight, Self->FFrameWidth,
                                   Self->FFrameHeight);
  return FALSE;
}

}  // namespace twdesktop
