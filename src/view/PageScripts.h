#pragma once

#include <string>
#include <string_view>

namespace twdesktop {

// The scripts and messages the frame sends to the page. Every text value goes in as a JSON
// string literal, so nothing a CLI or the page hands us can end the call early or add code.
// A CLI document goes in as a string literal holding its text (made valid UTF-8), which the
// page's loader parses: the value it sees is what JSON.parse makes of the text, and a text that
// is no JSON is reported by the loader. Documents the frame builds itself go in as code.

std::string LoadGraphScript(std::string_view AStatusDocument);
std::string LoadWorkspacesScript(std::string_view AListDocument);
std::string LoadDiffScript(std::string_view ADiffDocument);

// One call of the sweep's script; the calls for several workspaces are joined with nothing
// between them, each ending in a semicolon.
std::string WorkspaceDotCall(std::string_view AWorkspaceId, std::string_view AState);

std::string ShowErrorScript(std::string_view ATitle, std::string_view AHint, bool AShowSignIn);
std::string HideErrorScript();

// The answer to a node action whose CLI run started:
// {"type":"result","node":<node>,"action":<action>,"ok":true|false}
std::string ResultMessage(std::string_view ANode, std::string_view AAction, bool AOk = true);

// What the page shows of the host's work: the running actions, the details of finished ones,
// per-repository results, a failure to point at, the workspace the graph now shows, and why a
// sign-in was refused. The documents are built by the frame and are valid JSON.
std::string SetRunningScript(std::string_view ARunningJson);
std::string LoadDetailsScript(std::string_view ADetailsJson);
// AWorkspaceId: the workspace the change ran in ("" for the start folder's own), so that the
// marks land on its cards even when the page shows another one by the time they arrive.
std::string LoadResultsScript(std::string_view AResultsDocument, std::string_view AWorkspaceId);
// The whole output of a finished action, asked for from the details view (AId: its id).
std::string LoadDetailOutputScript(std::string_view AId, std::string_view AOutput);
std::string ActionFailedScript(std::string_view AText);
std::string ShowWorkspaceScript(std::string_view AWorkspaceId);
// The start folder's workspace, once the host has learnt which one it is.
std::string SetStartWorkspaceScript(std::string_view AWorkspaceId);
std::string LoginFailedScript(std::string_view AReason);
// The state of the page's auto-refresh switch; a page without the switch is left alone.
std::string SetAutoRefreshScript(bool AOn);

}  // namespace twdesktop
