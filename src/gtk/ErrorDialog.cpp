/*
 * Modal GTK message dialogs titled after the running program. One shows an error with an OK
 * button. The other asks whether to stop a running change and quit, with the safe answer as
 * default. Each runs its own loop through gtk_dialog_run and destroys the dialog before returning.
 */
#include "gtk/ErrorDialog.h"

#include "gtk/ExecutableInfo.h"
#include "shell/PathRules.h"

namespace twdesktop {

namespace {

void SetProgramCaption(GtkWidget* ADialog) {
  const std::string Title = ApplicationTitle(FileNameOf(OwnExecutablePath()));
  // When no application title can be derived from the executable's file name, a fixed caption is
  // used.
  gtk_window_set_title(GTK_WINDOW(ADialog), Title.empty() ? "twdesktop" : Title.c_str());
}

}  // namespace

void ShowErrorDialog(GtkWindow* AParent, const std::string& AMessage) {
  // Passing the message through "%s" keeps percent signs in it from being read as format
  // directives.
  GtkWidget* Dialog = gtk_message_dialog_new(AParent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", AMessage.c_str());
  SetProgramCaption(Dialog);
  gtk_dialog_run(GTK_DIALOG(Dialog));
  gtk_widget_destroy(Dialog);
}

bool AskStopAndQuit(GtkWindow* AParent, const std::string& AQuestion) {
  GtkWidget* Dialog = gtk_message_dialog_new(AParent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", AQuestion.c_str());
  SetProgramCaption(Dialog);
  gtk_dialog_add_buttons(GTK_DIALOG(Dialog), "Keep the window open", GTK_RESPONSE_CANCEL,
                         "Stop and quit", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter or a stray click must not throw away a running change.
  gtk_dialog_set_default_response(GTK_DIALOG(Dialog), GTK_RESPONSE_CANCEL);
  const gint Answer = gtk_dialog_run(GTK_DIALOG(Dialog));
  gtk_widget_destroy(Dialog);
  // Any answer other than accept, such as Escape or closing the window, counts as keeping the
  // window open.
  return Answer == GTK_RESPONSE_ACCEPT;
}

}  // namespace twdesktop
