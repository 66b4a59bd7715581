#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/CliRunner.h"

namespace twdesktop {

// The argument lists the frame hands the companion CLI. A value that came from the page (an id,
// a token, a commit message, an action word) is always exactly one argument, whatever it holds,
// so no value can add an option or a second command.
// "workspace status --json" for the folder's own workspace (empty id), otherwise
// "workspace status <id> --json".
TCliArgs WorkspaceStatusCommand(std::string_view AWorkspaceId);
TCliArgs WorkspaceListCommand();
TCliArgs LoginCommand(std::string_view AToken);
TCliArgs CloneCommand(std::string_view AWorkspaceId);
TCliArgs UpdateCommand();
TCliArgs CommitCommand(std::string_view AMessage);
TCliArgs DiffCommand();
// "workspace <action> --repo <id>": a card's action is for its own repository alone.
TCliArgs NodeActionCommand(std::string_view AAction, std::string_view ARepoId);

// How a command is shown on the status strip: the arguments joined by single blanks.
std::string CommandLineText(const TCliArgs& AArgs);
// The same for the list of running actions and the details view, with a sign-in token hidden.
std::string CommandLineForDisplay(const TCliArgs& AArgs);

}  // namespace twdesktop
