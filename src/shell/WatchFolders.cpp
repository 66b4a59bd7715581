/*
 * Works out which folders of a workspace to watch and sorts out the changes reported in them.
 * RepositoryTrees turns the status JSON into absolute repository folders. PlanWatches walks
 * breadth-first from those folders, git folders first, until a budget that WatchBudget derives
 * from the system limit is used up. ChangeInTree maps a changed path back to the kind of folder it
 * lies in, and ChangeCounts decides whether the change counts. SubfolderKind is the rule they
 * share: inside a tree only ".git" is special, and inside ".git" only "refs" is followed.
 */
#include "shell/WatchFolders.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/JsonText.h"
#include "shell/PathRules.h"

namespace twdesktop {

namespace {

// Refuses empty names, "." and "..", and any name holding a slash, backslash or NUL. The length 3
// keeps the NUL in the set.
bool IsPlainName(std::string_view AName) {
  return !AName.empty() && AName != "." && AName != ".." &&
         AName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A relative path of plain names: "modules/core", never "../x", "/etc" or "a//b".
bool IsInsidePath(std::string_view APath) {
  // Besides an empty path, a leading, trailing or doubled slash yields an empty name, which
  // IsPlainName refuses.
  if (APath.empty()) return false;
  while (true) {
    const size_t Slash = APath.find('/');
    if (!IsPlainName(APath.substr(0, Slash))) return false;
    if (Slash == std::string_view::npos) return true;
    APath.remove_prefix(Slash + 1);
  }
}

// Returns null when the member is absent, so callers can test the type in the same condition.
const rapidjson::Value* Member(const rapidjson::Value& AObject, const char* AName) {
  const auto It = AObject.FindMember(AName);
  return It == AObject.MemberEnd() ? nullptr : &It->value;
}

bool EndsWith(std::string_view AText, std::string_view AEnd) {
  return AText.size() >= AEnd.size() && AText.substr(AText.size() - AEnd.size()) == AEnd;
}

}  // namespace

std::vector<std::string> RepositoryTrees(const std::string& AWorkspaceFolder,
                                         std::string_view AStatusJson) {
  std::vector<std::string> Trees;
  rapidjson::Document Document;
  // JSON that can't be parsed, or isn't an object, yields no trees rather than an error.
  if (!ParseJsonText(AStatusJson, Document) || !Document.IsObject()) return Trees;

  std::string Base = AWorkspaceFolder;
  if (const rapidjson::Value* About = Member(Document, "workspace");
      About != nullptr && About->IsObject()) {
    if (const rapidjson::Value* Folder = Member(*About, "folder");
        Folder != nullptr && Folder->IsString()) {
      std::string Text = JsonStringText(*Folder);
      // Only an absolute folder without NUL replaces AWorkspaceFolder; any other value leaves the
      // caller's folder in place.
      if (!Text.empty() && Text.front() == '/' && Text.find('\0') == std::string::npos) {
        Base = std::move(Text);
      }
    }
  }
  // With no base folder there is nothing to join onto.
  if (Base.empty()) return Trees;

  const rapidjson::Value* Nodes = Member(Document, "nodes");
  if (Nodes == nullptr || !Nodes->IsArray()) return Trees;
  std::set<std::string> Seen;
  for (const rapidjson::Value& Node : Nodes->GetArray()) {
    if (!Node.IsObject()) continue;
    std::string Relative;
    if (const rapidjson::Value* Folder = Member(Node, "folder");
        Folder != nullptr && Folder->IsString()) {
      // A node's own folder takes precedence over its id. An unsafe folder skips the node without
      // falling back to the id.
      Relative = JsonStringText(*Folder);
      if (!IsInsidePath(Relative)) continue;
    } else {
      const rapidjson::Value* Id = Member(Node, "id");
      if (Id == nullptr || !Id->IsString()) continue;
      const std::string Name = JsonStringText(*Id);
      if (!IsPlainName(Name)) continue;
      const rapidjson::Value* Root = Member(Node, "root");
      const bool IsRoot = Root != nullptr && Root->IsBool() && Root->GetBool();
      // For an id of core, a root node gives base/core and any other node gives base/modules/core.
      Relative = IsRoot ? Name : "modules/" + Name;
    }
    // The POSIX style has its reserved-character check off, so this join can't throw.
    std::string Tree = JoinedPath(Base, Relative, kPosixPaths);
    // The set drops duplicates while the vector keeps the order in which trees were first seen.
    if (Seen.insert(Tree).second) Trees.push_back(std::move(Tree));
  }
  return Trees;
}

std::optional<EWatchedKind> SubfolderKind(EWatchedKind AParent, std::string_view AName) {
  switch (AParent) {
    case EWatchedKind::Tree:
      // Inside a working tree every subfolder is more tree, except ".git".
      return AName == ".git" ? EWatchedKind::Git : EWatchedKind::Tree;
    case EWatchedKind::Git:
      if (AName == "refs") return EWatchedKind::Refs;
      // Inside ".git" only refs is followed; objects, logs and the rest are not planned.
      return std::nullopt;
    case EWatchedKind::Refs:
      // Every subfolder of refs stays refs, so refs/heads/feature is watched as Refs.
      return EWatchedKind::Refs;
  }
  // Reached only for a value outside the enum's three cases.
  return std::nullopt;
}

std::optional<std::vector<std::string>> ListSubfolders(const std::string& AFolder) {
  namespace fs = std::filesystem;
  std::error_code Error;
  fs::directory_iterator It(AFolder, Error);
  if (Error) return std::nullopt;
  std::vector<std::string> Names;
  // increment reports failure through Error. The loop stops at the first error, keeping the names
  // found so far.
  for (const fs::directory_iterator End; It != End; It.increment(Error)) {
    // The type the folder listing gave; a symbolic link is one, whatever it points at.
    const fs::file_status Status = It->symlink_status(Error);
    // symlink_status doesn't follow links, so a link to a folder is not listed and is never walked
    // into.
    if (!Error && fs::is_directory(Status)) Names.push_back(It->path().filename().string());
    if (Error) break;
  }
  // In name order, so that the same tree is always planned the same way.
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::vector<TWatchedFolder> PlanWatches(const std::vector<TWatchedFolder>& AStart, size_t ABudget,
                                        const std::function<bool(const std::string&)>& AIsWatched,
                                        const TListSubfolders& AList) {
  std::vector<TWatchedFolder> Plan;
  std::set<std::string> Seen;
  // Two lines of folders waiting to be taken: git's first, whenever it holds any.
  std::deque<TWatchedFolder> GitLine;
  std::deque<TWatchedFolder> TreeLine;
  const auto Take = [&](const TWatchedFolder& AFolder) {
    // Nothing happens if the budget is full or the path was already taken. Seen is filled before
    // the watched and list checks, so a refused folder is not tried again.
    if (Plan.size() >= ABudget || !Seen.insert(AFolder.Path).second) return;
    // AIsWatched may be empty. A folder it reports is skipped together with its subfolders.
    if (AIsWatched && AIsWatched(AFolder.Path)) return;
    const std::optional<std::vector<std::string>> Names = AList(AFolder.Path);
    // A folder that can't be listed stays out of the plan, and none of its subfolders are queued.
    if (!Names) return;
    Plan.push_back(AFolder);
    // Subfolders of the Refs and Git kinds join GitLine; those of the Tree kind join TreeLine.
    for (const std::string& Name : *Names) {
      const std::optional<EWatchedKind> Kind = SubfolderKind(AFolder.Kind, Name);
      if (!Kind) continue;
      (*Kind == EWatchedKind::Tree ? TreeLine : GitLine)
          .push_back(TWatchedFolder{JoinedPath(AFolder.Path, Name, kPosixPaths), *Kind});
    }
  };
  // The start folders are taken in order before either line, so they get the budget first.
  for (const TWatchedFolder& Start : AStart) Take(Start);
  while (Plan.size() < ABudget && (!GitLine.empty() || !TreeLine.empty())) {
    // GitLine is drained first. With a budget of 3 and a tree holding .git and src, the plan is
    // the tree, then .git, then .git/refs, and src is left out.
    std::deque<TWatchedFolder>& Line = GitLine.empty() ? TreeLine : GitLine;
    const TWatchedFolder Next = std::move(Line.front());
    Line.pop_front();
    Take(Next);
  }
  return Plan;
}

bool ChangeCounts(EWatchedKind AKind, std::string_view AName, bool AStatusReadRuns) {
  // Every change in a working tree counts.
  if (AKind == EWatchedKind::Tree) return true;
  // While a status read runs, changes in git folders do not count.
  if (AStatusReadRuns) return false;
  // The index in .git does not count, and neither does any lock file in a git or refs folder, such
  // as HEAD.lock or refs/heads/main.lock.
  if (AKind == EWatchedKind::Git && AName == "index") return false;
  return !EndsWith(AName, ".lock");
}

// Walks the path down from a working tree, splitting at a slash or backslash. For example,
// .git/refs/heads/main gives Refs with name main, src/a.c gives Tree with a.c, and .git/objects/x
// gives nullopt because objects is not followed.
std::optional<TTreeChange> ChangeInTree(std::string_view ARelativePath) {
  TTreeChange Change;
  while (!ARelativePath.empty()) {
    const size_t Separator = ARelativePath.find_first_of("/\\");
    const std::string_view Name = ARelativePath.substr(0, Separator);
    if (Separator == std::string_view::npos) {
      if (Change.Kind == EWatchedKind::Tree && Name == ".git")
        return TTreeChange{EWatchedKind::Git, {}};
      Change.Name = Name;
      return Change;
    }
    ARelativePath.remove_prefix(Separator + 1);
    // Empty names from leading or doubled separators are skipped.
    if (Name.empty()) continue;
    const std::optional<EWatchedKind> Kind = SubfolderKind(Change.Kind, Name);
    if (!Kind) return std::nullopt;
    Change.Kind = *Kind;
  }
  // Reached for empty input or a trailing separator, giving the last folder's kind with an empty
  // name.
  return Change;
}

size_t WatchBudget(std::optional<uint64_t> AMaxUserWatches) {
  // A missing limit falls back to kAssumedMaxUserWatches. The share is then capped at kMaxWatches.
  const uint64_t Share = AMaxUserWatches.value_or(kAssumedMaxUserWatches) / kWatchShare;
  return static_cast<size_t>(std::min<uint64_t>(Share, kMaxWatches));
}

}  // namespace twdesktop
