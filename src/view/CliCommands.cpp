/*
 * Builds the argument vector for each CLI command, putting every caller-supplied value in as a
 * single element. It also renders vectors as text for the status strip and the lists of actions.
 */
#include "view/CliCommands.h"

namespace twdesktop {

TCliArgs WorkspaceStatusCommand(std::string_view AWorkspaceId) {
  // An empty id leaves the id argument out entirely instead of passing an empty one.
  if (AWorkspaceId.empty()) return {"workspace", "status", "--json"};
  return {"workspace", "status", std::string(AWorkspaceId), "--json"};
}

TCliArgs WorkspaceListCommand() {
  return {"workspace", "list", "--json"};
}

TCliArgs LoginCommand(std::string_view AToken) {
  return {"login", "--token", std::string(AToken)};
}

TCliArgs CloneCommand(std::string_view AWorkspaceId) {
  return {"workspace", "clone", std::string(AWorkspaceId)};
}

TCliArgs UpdateCommand() {
  return {"workspace", "update"};
}

// The message stays one argument even when empty: an empty message is the CLI's to refuse.
TCliArgs CommitCommand(std::string_view AMessage) {
  return {"workspace", "commit", "-m", std::string(AMessage)};
}

TCliArgs DiffCommand() {
  return {"workspace", "diff", "--json"};
}

TCliArgs NodeActionCommand(std::string_view AAction, std::string_view ARepoId) {
  return {"workspace", std::string(AAction), "--repo", std::string(ARepoId)};
}

std::string CommandLineText(const TCliArgs& AArgs) {
  std::string Text;
  // Joins with single blanks and no quoting: the one argument "ws 1" shows as "workspace status ws
  // 1 --json". The text is for reading and cannot be split back into the same arguments.
  for (size_t I = 0; I < AArgs.size(); ++I) {
    if (I > 0) Text += ' ';
    Text += AArgs[I];
  }
  return Text;
}

std::string CommandLineForDisplay(const TCliArgs& AArgs) {
  // Only this exact three-argument login shape is masked; its token is replaced by an ellipsis.
  if (AArgs.size() == 3 && AArgs[0] == "login" && AArgs[1] == "--token") {
    return "login --token \u2026";
  }
  return CommandLineText(AArgs);
}

}  // namespace twdesktop
