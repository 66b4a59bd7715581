#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twdesktop {

// The folders whose changes make the shown workspace's graph stale: each repository's working
// tree and its .git folder, the top level of each only. That is two watches per repository,
// whatever the size of its tree: an edit deep inside a tree is caught when the window gains
// focus again, and whatever git does (add, commit, checkout, fetch, pull) writes to .git.
//
// The repositories come from the status document the graph shows: its "nodes" with their
// "id", the root project (marked "root") in <workspace>/<id> and each module in
// <workspace>/modules/<id>. A CLI may say more, and what it says wins: the workspace's absolute
// "folder" in the document's "workspace" object, and a node's "folder" relative to it. A value
// that could lead outside the workspace (an absolute node folder, a ".." step, an id with a
// separator) is not followed: such a repository is simply not watched.
//
// AWorkspaceFolder is where the frame runs the workspace's commands; an empty result when the
// document does not parse or names no repository. Folders come in document order, a
// repository's working tree before its .git, each once, at most kMaxWatchedRepositories
// repositories.
std::vector<std::string> WatchFolders(const std::string& AWorkspaceFolder,
                                      std::string_view AStatusJson);

inline constexpr size_t kMaxWatchedRepositories = 500;

}  // namespace twdesktop
