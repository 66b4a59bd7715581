/*
 * Tests the watch rules against a fake file system of folder names, so that the order and count of
 * listings PlanWatches asks for can be checked exactly, and against one real temporary folder for
 * ListSubfolders. The repository, subfolder, change and budget rules are each driven by a table of
 * cases, and every failure names its case.
 */
#include "shell/WatchFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace twdesktop {
namespace {

using TFolders = std::vector<std::string>;

// Every case starts from the workspace "/ws", so folders found by layout read /ws/<id> for the
// root and /ws/modules/<id> for each module.
TEST(WatchFoldersTest, RepositoriesOfTheStatusDocument) {
  struct Case {
    const char* Name;
    const char* Json;
    TFolders Expected;
  } Cases[] = {
      {"root and module by layout",
       R"({"nodes":[{"id":"app","root":true},{"id":"core"}]})",
       {"/ws/app", "/ws/modules/core"}},
      {"the CLI's own folders win",
       R"({"workspace":{"folder":"/elsewhere/atlas"},
           "nodes":[{"id":"app","root":true,"folder":"app"},{"id":"core","folder":"libs/core"}]})",
       {"/elsewhere/atlas/app", "/elsewhere/atlas/libs/core"}},
      {"a relative workspace folder is not taken",
       R"({"workspace":{"folder":"x"},"nodes":[{"id":"a"}]})",
       {"/ws/modules/a"}},
      {"unsafe ids and folders are left out",
       R"({"nodes":[{"id":"../../etc"},{"id":".."},{"id":"a/b"},{"id":""},{"id":"ok"},
                    {"id":"x","folder":"/etc"},{"id":"y","folder":"a/../../b"},
                    {"id":"z","folder":"a//b"},{"id":"n\u0000ul"}]})",
       {"/ws/modules/ok"}},
      {"what is not a node is skipped",
       R"({"nodes":[1,"core",null,{"name":"no id"},{"id":7},{"id":"m","root":"yes"}]})",
       {"/ws/modules/m"}},
      {"a repository named twice is watched once",
       R"({"nodes":[{"id":"core"},{"id":"core"}]})",
       {"/ws/modules/core"}},
      {"no nodes", R"({"nodes":{}})", {}},
      {"not JSON", "{nodes", {}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(RepositoryTrees("/ws", C.Json), C.Expected) << C.Name;
  }
}

// Joining "/" and "a" must give "/a", not "//a".
TEST(WatchFoldersTest, ATrailingSeparatorIsNotDoubled) {
  EXPECT_EQ(RepositoryTrees("/", R"({"nodes":[{"id":"a","root":true}]})"), (TFolders{"/a"}));
}

// A file system made of folder names: each folder's subfolders, as ListSubfolders reports them.
class TFakeFolders {
 public:
  // Each path registers itself and every folder above it, each parent gaining the child's name.
  // For "/ws/app/build": "/ws/app" gains "build", then "/ws" gains "app". The loop stops when the
  // last slash is at 0, so "/ws" is the top and "/" is never listed. Sets merge paths that share
  // folders and keep names in order, as ListSubfolders reports them.
  explicit TFakeFolders(std::initializer_list<const char*> AFolders) {
    for (std::string Folder : AFolders) {
      FChildren[Folder];
      for (size_t Slash = Folder.rfind('/'); Slash != std::string::npos && Slash > 0;
           Slash = Folder.rfind('/')) {
        FChildren[Folder.substr(0, Slash)].insert(Folder.substr(Slash + 1));
        Folder.resize(Slash);
        FChildren[Folder];
      }
    }
  }
  // The lister holds this object by pointer, so the object must outlive every plan made with it.
  // Each call is counted, even for an unknown folder, which answers none as a folder that does not
  // exist would.
  TListSubfolders Lister() {
    return [this](const std::string& AFolder) -> std::optional<std::vector<std::string>> {
      ++FListed;
      const auto It = FChildren.find(AFolder);
      if (It == FChildren.end()) return std::nullopt;
      return std::vector<std::string>(It->second.begin(), It->second.end());
    };
  }
  size_t Listed() const { return FListed; }

 private:
  std::map<std::string, std::set<std::string>> FChildren;
  size_t FListed = 0;
};

std::vector<TWatchedFolder> Trees(std::initializer_list<const char*> APaths) {
  std::vector<TWatchedFolder> Result;
  for (const char* Path : APaths) Result.push_back({Path, EWatchedKind::Tree});
  return Result;
}

TFolders Paths(const std::vector<TWatchedFolder>& AFolders) {
  TFolders Result;
  for (const TWatchedFolder& Folder : AFolders) Result.push_back(Folder.Path);
  return Result;
}

// Two repositories as a clone leaves them: sources a few folders deep, a build folder, and a
// .git folder with its objects, logs and refs.
TFakeFolders TwoRepositories() {
  return TFakeFolders{
      "/ws/app/src/ui/widgets",
      "/ws/app/build",
      "/ws/app/.git/objects/ab",
      "/ws/app/.git/logs/refs/heads",
      "/ws/app/.git/hooks",
      "/ws/app/.git/refs/heads/feature",
      "/ws/app/.git/refs/remotes/origin",
      "/ws/app/.git/refs/tags",
      "/ws/modules/core/lib",
      "/ws/modules/core/.git/refs/heads",
      "/ws/modules/core/.git/objects/pack",
  };
}

// Seventeen folders in all. Objects, logs and hooks never appear. Every Git and Refs folder, down
// to refs/heads/feature, comes before the first working-tree folder below the tops.
TEST(WatchFoldersTest, EveryFolderOfTheTreesAndOnlyRefsOfGitShallowFirst) {
  TFakeFolders Files = TwoRepositories();
  const std::vector<TWatchedFolder> Plan =
      PlanWatches(Trees({"/ws/app", "/ws/modules/core"}), 1000, nullptr, Files.Lister());
  using K = EWatchedKind;
  const std::vector<TWatchedFolder> Expected{
      // The repositories' tops, then everything git says, then the trees level by level.
      {"/ws/app", K::Tree},
      {"/ws/modules/core", K::Tree},
      {"/ws/app/.git", K::Git},
      {"/ws/modules/core/.git", K::Git},
      {"/ws/app/.git/refs", K::Refs},
      {"/ws/modules/core/.git/refs", K::Refs},
      {"/ws/app/.git/refs/heads", K::Refs},
      {"/ws/app/.git/refs/remotes", K::Refs},
      {"/ws/app/.git/refs/tags", K::Refs},
      {"/ws/modules/core/.git/refs/heads", K::Refs},
      {"/ws/app/.git/refs/heads/feature", K::Refs},
      {"/ws/app/.git/refs/remotes/origin", K::Refs},
      {"/ws/app/build", K::Tree},
      {"/ws/app/src", K::Tree},
      {"/ws/modules/core/lib", K::Tree},
      {"/ws/app/src/ui", K::Tree},
      {"/ws/app/src/ui/widgets", K::Tree},
  };
  EXPECT_EQ(Plan, Expected);
}

// The cut points are counted in the seventeen of the previous test. The thirteenth is
// /ws/app/build, the first working-tree folder below the tops. The sixteenth is src/ui and the
// seventeenth, the last, is widgets. A budget of 0 gives an empty plan.
TEST(WatchFoldersTest, WhatTheBudgetLeavesOutIsTheDeepest) {
  struct Case {
    size_t Budget;
    TFolders LastTaken;
  } Cases[] = {
      {0, {}},
      {2, {"/ws/app", "/ws/modules/core"}},
      {13, {"/ws/app/build"}},
      {16, {"/ws/app/src/ui"}},
      {17, {"/ws/app/src/ui/widgets"}},
  };
  // A fresh fake file system for each budget, so that its count of listings starts at zero.
  for (const Case& C : Cases) {
    TFakeFolders Files = TwoRepositories();
    const TFolders Plan = Paths(
        PlanWatches(Trees({"/ws/app", "/ws/modules/core"}), C.Budget, nullptr, Files.Lister()));
    EXPECT_EQ(Plan.size(), std::min<size_t>(C.Budget, 17)) << C.Budget;
    if (!C.LastTaken.empty()) {
      EXPECT_EQ(Plan.back(), C.LastTaken.back()) << C.Budget;
    }
    // A huge tree costs a look at the folders taken, not at the whole tree.
    EXPECT_LE(Files.Listed(), C.Budget + 2) << C.Budget;
  }
}

// /ws/app/libs/core is a start folder, so it is not taken again when the walk reaches it through
// /ws/app/libs. The second "/ws/app" adds nothing.
TEST(WatchFoldersTest, AFolderIsWatchedOnceHoweverItIsReached) {
  // The CLI puts a module inside the root project's tree, and names one tree twice.
  TFakeFolders Files{"/ws/app/libs/core/.git/refs/heads", "/ws/app/libs/core/src",
                     "/ws/app/.git/refs"};
  const TFolders Plan = Paths(PlanWatches(Trees({"/ws/app", "/ws/app/libs/core", "/ws/app"}), 100,
                                          nullptr, Files.Lister()));
  // Sorting puts any duplicate next to its twin, where adjacent_find would find it.
  TFolders Sorted = Plan;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(std::adjacent_find(Sorted.begin(), Sorted.end()), Sorted.end());
  EXPECT_EQ(Plan, (TFolders{"/ws/app", "/ws/app/libs/core", "/ws/app/.git",
                            "/ws/app/libs/core/.git", "/ws/app/.git/refs",
                            "/ws/app/libs/core/.git/refs", "/ws/app/libs/core/.git/refs/heads",
                            "/ws/app/libs", "/ws/app/libs/core/src"}));
}

// The first plan stops at gen. Since gen/a counts as watched already, it is not taken, and
// gen/a/b, reached only through it, is not reached at all.
TEST(WatchFoldersTest, AFolderThatAppearsLaterBringsWhatItHolds) {
  // A build made src/gen/a/b in one go, before the watch on src/gen could be set.
  TFakeFolders Files{"/ws/app/src/gen/a/b", "/ws/app/src/old"};
  const auto Watched = [](const std::string& APath) { return APath == "/ws/app/src/gen/a"; };
  EXPECT_EQ(
      Paths(PlanWatches({{"/ws/app/src/gen", EWatchedKind::Tree}}, 10, Watched, Files.Lister())),
      (TFolders{"/ws/app/src/gen"}));
  EXPECT_EQ(
      Paths(PlanWatches({{"/ws/app/src/gen", EWatchedKind::Tree}}, 10, nullptr, Files.Lister())),
      (TFolders{"/ws/app/src/gen", "/ws/app/src/gen/a", "/ws/app/src/gen/a/b"}));
  // Gone again before it was looked at: nothing to watch.
  EXPECT_TRUE(
      PlanWatches({{"/ws/app/src/tmp", EWatchedKind::Tree}}, 10, nullptr, Files.Lister()).empty());
}

// Only the exact name ".git" turns a tree folder into Git, so ".github" stays Tree. Git follows
// only refs, and any name below refs stays Refs.
TEST(WatchFoldersTest, WhichSubfoldersAreFollowed) {
  using K = EWatchedKind;
  struct Case {
    K Parent;
    const char* Name;
    std::optional<K> Expected;
  } Cases[] = {
      {K::Tree, "src", K::Tree},     {K::Tree, ".git", K::Git},   {K::Tree, ".github", K::Tree},
      {K::Git, "refs", K::Refs},     {K::Git, "objects", {}},     {K::Git, "logs", {}},
      {K::Git, "modules", {}},       {K::Refs, "heads", K::Refs}, {K::Refs, "origin", K::Refs},
      {K::Refs, "feature", K::Refs},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(SubfolderKind(C.Parent, C.Name), C.Expected) << C.Name;
  }
}

// "index" counts in a tree, and in refs (where it would be a branch's name), but not in .git. A
// ".lock" suffix is left out in Git and Refs, and a running status read silences both, never a
// tree.
TEST(WatchFoldersTest, WhichChangesCount) {
  using K = EWatchedKind;
  struct Case {
    const char* Name;
    K Kind;
    bool Reading;
    bool Counts;
  } Cases[] = {
      // The user's files count, whatever runs and whatever their names.
      {"main.c", K::Tree, false, true},
      {"main.c", K::Tree, true, true},
      {"Cargo.lock", K::Tree, false, true},
      {"index", K::Tree, false, true},
      {"", K::Tree, true, true},
      // What git does counts, but not the index nor its locks, which a status read may touch.
      {"HEAD", K::Git, false, true},
      {"COMMIT_EDITMSG", K::Git, false, true},
      {"packed-refs", K::Git, false, true},
      {"index", K::Git, false, false},
      {"index.lock", K::Git, false, false},
      {"HEAD.lock", K::Git, false, false},
      {"main", K::Refs, false, true},
      {"main.lock", K::Refs, false, false},
      {"index", K::Refs, false, true},
      // While the workspace's status is read, .git is the CLI's.
      {"FETCH_HEAD", K::Git, true, false},
      {"main", K::Refs, true, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ChangeCounts(C.Kind, C.Name, C.Reading), C.Counts)
        << static_cast<int>(C.Kind) << " " << C.Name << " " << C.Reading;
  }
}

// A watch of a whole tree (Windows) names each change by its path; the rules above then apply
// as to a watch of each folder. Without this, git's own index, rewritten by a status read,
// would be a change of the working tree and ask for the next read.
TEST(WatchFoldersTest, AChangeBelowATreeIsToldAsItsFoldersWatchWouldTellIt) {
  using K = EWatchedKind;
  // Either separator works, and a trailing one names the folder itself. A module's .git deep in
  // the tree is still Git, while anything under objects or logs gives none.
  struct Case {
    const char* Path;
    std::optional<TTreeChange> Expected;
  } Cases[] = {
      {"main.c", TTreeChange{K::Tree, "main.c"}},
      {"src\\deep\\x.c", TTreeChange{K::Tree, "x.c"}},
      {"src/deep/", TTreeChange{K::Tree, ""}},
      {"", TTreeChange{K::Tree, ""}},
      {".github/workflows/ci.yml", TTreeChange{K::Tree, "ci.yml"}},
      {".git", TTreeChange{K::Git, ""}},
      {".git\\index", TTreeChange{K::Git, "index"}},
      {".git/HEAD", TTreeChange{K::Git, "HEAD"}},
      {".git\\refs\\remotes\\origin\\main", TTreeChange{K::Refs, "main"}},
      {"modules\\net\\.git\\index.lock", TTreeChange{K::Git, "index.lock"}},
      {".git\\objects\\ab\\cdef", std::nullopt},
      {".git/logs/HEAD", std::nullopt},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ChangeInTree(C.Path), C.Expected) << C.Path;
  }
}

// Each budget is a quarter of the user's watches, rounded down, so 1 gives 0, capped at
// kMaxWatches. 32768 reaches the cap exactly, and UINT64_MAX must not overflow size_t. Unknown is
// taken as 8192, giving 2048.
TEST(WatchFoldersTest, TheBudgetIsAShareOfTheUsersWatches) {
  struct Case {
    std::optional<uint64_t> MaxUserWatches;
    size_t Budget;
  } Cases[] = {
      {8192, 2048},
      {std::nullopt, 2048},
      {524288, kMaxWatches},
      {100, 25},
      {0, 0},
      {1, 0},
      {32768, kMaxWatches},
      {20000, 5000},
      {UINT64_MAX, kMaxWatches},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(WatchBudget(C.MaxUserWatches), C.Budget) << C.MaxUserWatches.value_or(0);
  }
}

// The folder is named by gtest's random seed, and removed first so that a previous run's leftovers
// cannot change the result.
TEST(WatchFoldersTest, SubfoldersOnDiskLeaveOutFilesAndLinks) {
  namespace fs = std::filesystem;
  const fs::path Root =
      fs::temp_directory_path() /
      ("twd-watch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(Root);
  fs::create_directories(Root / "tree" / "src");
  fs::create_directories(Root / "tree" / ".git");
  fs::create_directories(Root / "elsewhere");
  std::ofstream(Root / "tree" / "file.txt") << "x";
  std::error_code Error;
  // The error_code form does not throw, because making a link can fail (on Windows without the
  // right privilege). The expected names are the same either way, and the link only shows in the
  // message.
  fs::create_directory_symlink(Root / "elsewhere", Root / "tree" / "link", Error);
  const bool HasLink = !Error;

  std::optional<std::vector<std::string>> Names = ListSubfolders((Root / "tree").string());
  ASSERT_TRUE(Names.has_value());
  // Sorting makes the check independent of the order of the listing.
  std::sort(Names->begin(), Names->end());
  EXPECT_EQ(*Names, (TFolders{".git", "src"})) << (HasLink ? "with a link" : "no link made");
  EXPECT_EQ(ListSubfolders((Root / "missing").string()), std::nullopt);
  // A file is not a folder, so it has no subfolders to list: none, as for a missing path.
  EXPECT_EQ(ListSubfolders((Root / "tree" / "file.txt").string()), std::nullopt);
  fs::remove_all(Root);
}

}  // namespace
}  // namespace twdesktop
