/*
 * Builds the GTK side of the web surface: a vertical box holding a WebKit view above a status
 * label, with the view's cookies and caches kept in a private per-user folder. StartCreation makes
 * the view and reports the outcome to the listener from an idle callback; after that the owner
 * loads the page with NavigateToHtml and talks to it by running scripts. The page answers through
 * an injected bridge script whose messages must carry a random nonce, and only messages from the
 * loaded own page that carry it reach the listener. Navigation is held to the own page, and each
 * listener call made from a signal or idle callback goes through Guarded.
 */
#include "gtk/WebKitSurface.h"

#include <exception>
#include <memory>
#include <utility>

#include "gtk/UserDataFolder.h"
#include "gtk/WebViewBridge.h"
#include "gtk/Workarounds.h"
#include "shell/NavigationRules.h"

namespace twdesktop {

namespace {

constexpr const char* kStatusCss =
    "#status { min-height: 28px; padding: 0; background-color: #121212; color: lime;"
    " font-family: monospace; font-size: 12px; }";

// The label keeps one line and ends long text with an ellipsis, so the strip's height stays fixed;
// the provider is added to this label's style context only, so other widgets keep their look.
GtkWidget* MakeStatusStrip() {
  GtkWidget* Label = gtk_label_new("  ready");
  gtk_widget_set_name(Label, "status");
  gtk_label_set_xalign(GTK_LABEL(Label), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(Label), 0.5f);
  gtk_label_set_single_line_mode(GTK_LABEL(Label), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(Label), PANGO_ELLIPSIZE_END);
  GObjectPtr<GtkCssProvider> Css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(Css.get(), kStatusCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(Label), GTK_STYLE_PROVIDER(Css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return Label;
}

// A fresh random UUID string: the bridge script is given it, and OnScriptMessage compares each
// message's first element with it.
std::string RandomNonce() {
  gchar* Text = g_uuid_string_random();
  std::string Nonce(Text);
  g_free(Text);
  return Nonce;
}

}  // namespace

TWebKitSurface::TWebKitSurface(TErrorSink AOnError)
    : FOnError(std::move(AOnError)),
      FBox(AdoptSunk(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))),
      FStatus(MakeStatusStrip()) {
  // Packed at the end, the strip stays at the bottom; the view, packed at the start later, goes
  // above it and takes the spare space.
  gtk_box_pack_end(GTK_BOX(FBox.get()), FStatus, FALSE, FALSE, 0);
  // Shows the box and strip now; the view is added later and shown on its own in CreateView.
  gtk_widget_show_all(FBox.get());
}

TWebKitSurface::~TWebKitSurface() {
  // A pending report would otherwise run on a destroyed surface; the idle callback zeroes
  // FCreatedSource first, so a source that has already run is not removed again.
  if (FCreatedSource != 0) g_source_remove(FCreatedSource);
  // The widgets may outlive the surface inside the window; none of their signals may reach it.
  if (FView) g_signal_handlers_disconnect_by_data(FView.get(), this);
  if (FContent) g_signal_handlers_disconnect_by_data(FContent.get(), this);
}

void TWebKitSurface::StartCreation(const std::string& AUserDataFolder,
                                   IWebSurfaceListener& AListener) {
  // Kept before any check, so a failure can be reported too; it is held by pointer and called
  // later, so it must stay alive while the surface can report.
  FListener = &AListener;
  bool Ok = false;
  // A second call fails without touching the view that exists.
  if (FView) {
    FCreationError = "the web view exists already";
  } else if (!EnsurePrivateFolder(AUserDataFolder)) {
    FCreationError = "its data folder " + AUserDataFolder + " cannot be made private to you";
  } else if (!CreateView(AUserDataFolder)) {
    FCreationError = "WebKitGTK could not set up the web view";
  } else {
    Ok = true;
  }
  FCreationOk = Ok;
  // The outcome is reported from the main loop, never from inside this call.
  FCreatedSource = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer ASelf) -> gboolean {
        auto* Surface = static_cast<TWebKitSurface*>(ASelf);
        Surface->FCreatedSource = 0;
        // WebViewCreated reads FCreationOk as set above; FCreationError stays available through
        // CreationError().
        Surface->Guarded([Surface] { Surface->FListener->WebViewCreated(Surface->FCreationOk); });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

bool TWebKitSurface::CreateView(const std::string& AUserDataFolder) {
  // Data and cache are kept apart inside the private folder: a folder F gives F/data and F/cache.
  const std::string Data = AUserDataFolder + "/data";
  const std::string Cache = AUserDataFolder + "/cache";
  GObjectPtr<WebKitWebsiteDataManager> Store(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", Data.c_str(),
                   "base-cache-directory", Cache.c_str(), nullptr)));
  if (!Store) return false;
  // The data manager reaches the view only through this context.
  FContext.reset(webkit_web_context_new_with_website_data_manager(Store.get()));
  FContent.reset(webkit_user_content_manager_new());
  if (!FContext || !FContent) return false;

  // A new nonce for each view created.
  FNonce = RandomNonce();
  const std::string Bridge = BridgeUserScript(FNonce);
  // Injected into the top frame only and at document start, so the bridge is in place before any
  // of the page's own scripts run and subframes never receive the nonce.
  WebKitUserScript* Script =
      webkit_user_script_new(Bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(FContent.get(), Script);
  // The content manager keeps its own reference, so this one is dropped.
  webkit_user_script_unref(Script);
  const std::string Signal = std::string("script-message-received::") + kBridgeHandlerName;
  // The signal's detail is the handler name, so only messages sent to the bridge's handler arrive
  // here.
  g_signal_connect(FContent.get(), Signal.c_str(), G_CALLBACK(OnScriptMessage), this);
  if (!webkit_user_content_manager_register_script_message_handler(FContent.get(),
                                                                   kBridgeHandlerName)) {
    // On failure FContext and FContent stay set but FView stays empty, so the methods that need
    // the view do nothing.
    return false;
  }

  // The context and content manager are construct-time properties of the view, so both are passed
  // here.
  FView = AdoptSunk(GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", FContext.get(),
                                            "user-content-manager", FContent.get(), nullptr)));
  if (!FView) return false;
  // Until the page paints, show the window's black rather than a white flash.
  const GdkRGBA Black{0, 0, 0, 1};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(FView.get()), &Black);
  // decide-policy keeps navigation on the own page, create refuses new views, and
  // web-process-terminated tells the listener the page is gone.
  g_signal_connect(FView.get(), "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(FView.get(), "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(FView.get(), "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  gtk_box_pack_start(GTK_BOX(FBox.get()), FView.get(), TRUE, TRUE, 0);
  gtk_widget_show(FView.get());
  return true;
}

void TWebKitSurface::NavigateToHtml(const std::string& AHtml) {
  // Until CreateView has succeeded this does nothing.
  if (!FView) return;
  // Set before the load, so FromLoadedPage can accept messages from the page loaded here.
  FPageLoaded = true;
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(FView.get()), AHtml.c_str(), nullptr);
}

void TWebKitSurface::ExecuteScript(const std::string& AScript) {
  if (!FView) return;
  GAsyncReadyCallback Done = nullptr;
  TScriptDone* Observed = nullptr;
  // Only when an observer exists and returns a non-empty callback does the evaluation get a
  // completion: the callback is moved to the heap and its raw pointer passed as user data.
  if (FObserver) {
    if (TScriptDone OnDone = FObserver(AScript)) {
      Observed = std::make_unique<TScriptDone>(std::move(OnDone)).release();
      // The completion takes the pointer back into a unique_ptr, so the callback is freed after
      // running once; the result and any error are dropped, so it runs whether the script
      // succeeded or threw.
      Done = [](GObject* AView, GAsyncResult* AResult, gpointer AData) {
        std::unique_ptr<TScriptDone> OnDone(static_cast<TScriptDone*>(AData));
        GError* Error = nullptr;
        JSCValue* Value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(AView), AResult, &Error);
        if (Value != nullptr) g_object_unref(Value);
        g_clear_error(&Error);
        (*OnDone)();
      };
    }
  }
  // The length is passed, so a NUL inside the script does not cut it short; no world name means
  // the page's default world.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(FView.get()), AScript.data(),
                                      static_cast<gssize>(AScript.size()), nullptr, nullptr,
                                      nullptr, Done, Observed);
}

void TWebKitSurface::PostWebMessage(const std::string& AMessage) {
  // Delivered as an ordinary script, so the observer sees it too.
  ExecuteScript(MessageDeliveryScript(AMessage));
}

void TWebKitSurface::SetStatusText(const std::string& AText) {
  // The strip exists from construction, so this works before and without a view.
  gtk_label_set_text(GTK_LABEL(FStatus), AText.c_str());
}

// E.g. a handler throwing std::runtime_error("x") reaches FOnError as "x"; anything not derived
// from std::exception gives the fixed text, and without a sink the error is dropped.
void TWebKitSurface::Guarded(const std::function<void()>& AHandler) {
  // Signal handlers are called from C; an exception must stop here.
  try {
    AHandler();
  } catch (const std::exception& Error) {
    if (FOnError) FOnError(Error.what());
  } catch (...) {
    if (FOnError) FOnError("An unexpected error occurred.");
  }
}

bool TWebKitSurface::FromLoadedPage() const {
  // A message counts only once NavigateToHtml has run and the view's current URI passes
  // IsOwnPageUri; a null URI fails.
  if (!FPageLoaded || !FView) return false;
  const char* Uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(FView.get()));
  return Uri != nullptr && IsOwnPageUri(Uri);
}

void TWebKitSurface::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* AResult,
                                     gpointer ASelf) {
  auto* Self = static_cast<TWebKitSurface*>(ASelf);
  // Messages from any other page, or before a listener exists, are dropped silently.
  if (!Self->FromLoadedPage() || Self->FListener == nullptr) return;
  JSCValue* Value = workaround::ScriptMessageValue(AResult);
  // Expected shape is an array [nonce, message]; anything else is dropped.
  if (!jsc_value_is_array(Value)) return;

  GObjectPtr<JSCValue> Nonce(jsc_value_object_get_property_at_index(Value, 0));
  if (!Nonce || !jsc_value_is_string(Nonce.get())) return;
  gchar* NonceText = jsc_value_to_string(Nonce.get());
  // Exact string equality with this view's nonce; a message without it never reaches the listener.
  const bool Ours = NonceText != nullptr && Self->FNonce == NonceText;
  g_free(NonceText);
  if (!Ours) return;

  // Text stays empty when the second element is missing or not a string; the listener is still
  // told, with no text.
  std::optional<std::string> Text;
  GObjectPtr<JSCValue> Message(jsc_value_object_get_property_at_index(Value, 1));
  if (Message && jsc_value_is_string(Message.get())) {
    // As bytes, so a NUL inside the text does not cut it short.
    GBytes* Bytes = jsc_value_to_string_as_bytes(Message.get());
    gsize Size = 0;
    const auto* Data = static_cast<const char*>(g_bytes_get_data(Bytes, &Size));
    // A null data pointer, as for an empty string, gives an empty text of size 0.
    Text.emplace(Data != nullptr ? Data : "", Size);
    g_bytes_unref(Bytes);
  }
  // Text is captured by reference because Guarded runs the handler before returning.
  Self->Guarded([Self, &Text] { Self->FListener->WebMessageReceived(Text); });
}

gboolean TWebKitSurface::OnDecidePolicy(WebKitWebView* AView, WebKitPolicyDecision* ADecision,
                                        WebKitPolicyDecisionType AType, gpointer) {
  // Only navigation and new-window decisions are made here; FALSE leaves the rest, such as
  // response decisions, to WebKit's default.
  if (AType != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      AType != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* Action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(ADecision));
  const char* Uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(Action));
  const std::string Target = Uri != nullptr ? Uri : "";

  // Only the own page may load, and only in this view; an own-page URI asked for as a new window
  // is ignored too.
  if (AType == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsOwnPageUri(Target)) {
    webkit_policy_decision_use(ADecision);
    return TRUE;
  }
  webkit_policy_decision_ignore(ADecision);
  // A link opening a new window to an address MayOpenInBrowser accepts goes to the user's browser;
  // plain navigations elsewhere are only ignored.
  if (AType == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && MayOpenInBrowser(Target)) {
    // When the view is in no window, gtk_widget_get_toplevel returns the widget itself, so no
    // parent window is passed.
    GtkWidget* Top = gtk_widget_get_toplevel(GTK_WIDGET(AView));
    // Without a browser there is nothing to tell the user beyond the page staying as it is.
    gtk_show_uri_on_window(gtk_widget_is_toplevel(Top) ? GTK_WINDOW(Top) : nullptr, Target.c_str(),
                           GDK_CURRENT_TIME, nullptr);
  }
  // TRUE: the decision has been made here.
  return TRUE;
}

void TWebKitSurface::OnWebProcessTerminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason AReason,
                                            gpointer ASelf) {
  auto* Self = static_cast<TWebKitSurface*>(ASelf);
  // Before StartCreation there is no one to tell.
  if (Self->FListener == nullptr) return;
  // Crashed, killed, or over the memory limit: for the user the page is gone either way. Said
  // on standard error too, for whoever has to find out why.
  g_printerr("twdesktop: the web process ended (%s)\n",
             AReason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed or killed"
             : AReason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                   : "ended on request");
  // The listener decides how to recover; the surface keeps its view.
  Self->Guarded([Self] { Self->FListener->WebProcessEnded(); });
}

// Returning no widget means no new view is made.
GtkWidget* TWebKitSurface::OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // New windows are refused in decide-policy; this only makes sure none is ever made.
  return nullptr;
}

}  // namespace twdesktop
