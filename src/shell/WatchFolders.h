#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twdesktop {

// Which folders are watched so that the shown workspace's graph follows its files, and which of
// their changes count. The rules only: the shell that watches (inotify on Linux) asks them.

// The working trees of the repositories a status document names: its "nodes" with their "id",
// the root project (marked "root") in <workspace>/<id> and each module in
// <workspace>/modules/<id>. A CLI may say more, and what it says wins: the workspace's absolute
// "folder" in the document's "workspace" object, and a node's "folder" relative to it. A value
// that could lead outside the workspace (an absolute node folder, a ".." step, an id with a
// separator) is not followed: such a repository is simply not watched.
//
// AWorkspaceFolder is where the frame runs the workspace's commands. Trees come in document
// order, each once; none when the document does not parse or names no repository.
std::vector<std::string> RepositoryTrees(const std::string& AWorkspaceFolder,
                                         std::string_view AStatusJson);

// What a watched folder is to its repository. A working tree is watched in every folder: an
// edit anywhere in it may make the repository dirty. Of its .git folder only the top (HEAD,
// packed-refs, FETCH_HEAD, a commit's message: what a checkout, commit or pull writes there)
// and every folder of .git/refs (the branches and remote branches that a commit, fetch or push
// moves). The rest of .git (objects, logs) changes with every one of those anyway, and with
// much more besides.
enum class EWatchedKind { Tree, Git, Refs };

struct TWatchedFolder {
  std::string Path;
  EWatchedKind Kind = EWatchedKind::Tree;

  bool operator==(const TWatchedFolder&) const = default;
};

// Whether the subfolder AName of a watched folder of kind AParent is watched too, and as what.
std::optional<EWatchedKind> SubfolderKind(EWatchedKind AParent, std::string_view AName);

// The names of a folder's subfolders in name order, symbolic links left out (one may lead out of
// the workspace, or round in a circle); none when the folder cannot be read (it does not exist).
using TListSubfolders =
    std::function<std::optional<std::vector<std::string>>(const std::string& AFolder)>;
std::optional<std::vector<std::string>> ListSubfolders(const std::string& AFolder);

// The folders to watch from AStart (the working trees, or a folder that has just appeared
// inside a watched one), at most ABudget of them. Shallow folders come first, so that when the
// budget runs out it is the deepest that are left to the refresh on focus: the start folders,
// then breadth first, where every .git folder and its refs go before the next working-tree
// folder in line (they are few and tell of every commit, checkout and push). A folder is taken
// once, however many ways lead to it (a module's tree may lie inside the root's), and never
// when AIsWatched says it is watched already. A start folder that does not exist is skipped.
std::vector<TWatchedFolder> PlanWatches(
    const std::vector<TWatchedFolder>& AStart, size_t ABudget,
    const std::function<bool(const std::string&)>& AIsWatched = nullptr,
    const TListSubfolders& AList = ListSubfolders);

// Whether a change to the entry AName (empty: the folder itself) of a watched folder of kind
// AKind can leave the graph stale. In a working tree, always. In .git, not the index nor any
// lock file: a status read refreshes the index and takes locks, so counting them would make
// every refresh ask for the next. Nor anything in .git while a status read runs
// (AStatusReadRuns): a CLI may fetch or write more while it reads, and the graph it is about
// to show answers what git did meanwhile.
bool ChangeCounts(EWatchedKind AKind, std::string_view AName, bool AStatusReadRuns);

// A change a watch of a whole working tree reports by its path below the tree ("/" or "\"
// between names), told as a watch of each folder would tell it: the folder's kind and the
// entry's name there. None below a folder such watches leave out (.git/objects, .git/logs).
// The entry .git in its tree stands for .git itself (empty name): the folder's times change
// whenever its entries do, and those are told on their own.
struct TTreeChange {
  EWatchedKind Kind = EWatchedKind::Tree;
  std::string_view Name;

  bool operator==(const TTreeChange&) const = default;
};
std::optional<TTreeChange> ChangeInTree(std::string_view ARelativePath);

// How many watches the program allows itself: a share of what the system allows each user
// (AMaxUserWatches, none when unknown), which every other program of the user shares, and
// never more than kMaxWatches.
size_t WatchBudget(std::optional<uint64_t> AMaxUserWatches);

inline constexpr size_t kMaxWatches = 8192;
// The share of the user's watches taken: one part in this many.
inline constexpr uint64_t kWatchShare = 4;
// What the system allowed each user before kernels sized it by memory; assumed when unknown.
inline constexpr uint64_t kAssumedMaxUserWatches = 8192;

}  // namespace twdesktop
