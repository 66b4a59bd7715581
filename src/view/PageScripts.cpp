#include "view/PageScripts.h"

#include "core/ScriptLiteral.h"

namespace twdesktop {

namespace {

// A document the host wrote itself: its member names are the host's, so as code it has the
// value its JSON text says.
std::string CallWithDocument(std::string_view AFunction, std::string_view ADocument) {
  return "window." + std::string(AFunction) + "(" + JsonDocumentArgument(ADocument) + ")";
}

// A document the CLI printed always travels as one string literal, which the loader parses.
// As code it would not always mean what its JSON text says: an object literal takes a
// "__proto__" member for the object's prototype, and two of them are a syntax error, so the
// loader would see other members than the document has, or never run at all.
std::string CallWithCliDocument(std::string_view AFunction, std::string_view ADocument) {
  return "window." + std::string(AFunction) + "(" + JsonStringLiteral(ADocument) + ")";
}

}  // namespace

std::string LoadGraphScript(std::string_view AStatusDocument) {
  return CallWithCliDocument("loadGraph", AStatusDocument);
}

std::string LoadWorkspacesScript(std::string_view AListDocument) {
  return CallWithCliDocument("loadWorkspaces", AListDocument);
}

std::string LoadDiffScript(std::string_view ADiffDocument) {
  return CallWithCliDocument("loadDiff", ADiffDocument);
}

std::string WorkspaceDotCall(std::string_view AWorkspaceId, std::string_view AState) {
  return "window.setWorkspaceDot(" + JsonStringLiteral(AWorkspaceId) + "," +
         JsonStringLiteral(AState) + ");";
}

std::string ShowErrorScript(std::string_view ATitle, std::string_view AHint, bool AShowSignIn) {
  return "window.showError(" + JsonStringLiteral(ATitle) + "," + JsonStringLiteral(AHint) + "," +
         (AShowSignIn ? "true" : "false") + ")";
}

std::string HideErrorScript() {
  return "window.hideError()";
}

std::string ResultMessage(std::string_view ANode, std::string_view AAction, bool AOk) {
  return "{\"type\":\"result\",\"node\":" + JsonStringLiteral(ANode) +
         ",\"action\":" + JsonStringLiteral(AAction) + ",\"ok\":" + (AOk ? "true" : "false") + "}";
}

std::string SetRunningScript(std::string_view ARunningJson) {
  return CallWithDocument("setRunning", ARunningJson);
}

std::string LoadDetailsScript(std::string_view ADetailsJson) {
  return CallWithDocument("loadDetails", ADetailsJson);
}

std::string LoadResultsScript(std::string_view AResultsDocument, std::string_view AWorkspaceId) {
  return "window.loadResults(" + JsonStringLiteral(AResultsDocument) + "," +
         JsonStringLiteral(AWorkspaceId) + ")";
}

std::string LoadDetailOutputScript(std::string_view AId, std::string_view AOutput) {
  return "window.loadDetailOutput(" + JsonStringLiteral(AId) + "," + JsonStringLiteral(AOutput) +
         ")";
}

std::string ActionFailedScript(std::string_view AText) {
  return "window.actionFailed(" + JsonStringLiteral(AText) + ")";
}

std::string ShowWorkspaceScript(std::string_view AWorkspaceId) {
  return "window.showWorkspace(" + JsonStringLiteral(AWorkspaceId) + ")";
}

std::string SetStartWorkspaceScript(std::string_view AWorkspaceId) {
  return "window.setStartWorkspace(" + JsonStringLiteral(AWorkspaceId) + ")";
}

std::string SetAutoRefreshScript(bool AOn) {
  return std::string("if (window.setAutoRefresh) window.setAutoRefresh(") +
         (AOn ? "true" : "false") + ")";
}

std::string LoginFailedScript(std::string_view AReason) {
  return "window.loginFailed(" + JsonStringLiteral(AReason) + ")";
}

}  // namespace twdesktop
