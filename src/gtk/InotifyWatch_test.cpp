#include "gtk/InotifyWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

namespace twdesktop {
namespace {

namespace fs = std::filesystem;

// A repository as a clone leaves it, in a scratch folder: sources a few folders deep, and a .git
// folder with objects, logs and refs. The kernel queues an event as the change is made, so a
// test reads them at once, without waiting.
class InotifyWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/twd-inotify-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    FRoot = Template;
    for (const char* Folder :
         {"app/src/deep/deeper", "app/docs", "app/.git/objects/ab", "app/.git/logs/refs/heads",
          "app/.git/refs/heads", "app/.git/refs/remotes/origin"}) {
      fs::create_directories(FRoot / Folder);
    }
  }
  void TearDown() override { fs::remove_all(FRoot); }

  std::string Path(const char* ARelative) const { return (FRoot / ARelative).string(); }
  std::set<std::string> Watched(const TInotifyWatch& AWatch) const {
    std::set<std::string> Result;
    for (const TWatchedFolder& Folder : AWatch.Watched()) {
      Result.insert(fs::path(Folder.Path).lexically_relative(FRoot).string());
    }
    return Result;
  }
  void Write(const char* ARelative) const { std::ofstream(FRoot / ARelative) << "changed\n"; }

  // What the watch told, in order: each change as "kind:name".
  std::vector<std::string> Heard;
  TInotifyWatch::TOnChange Recorder() {
    return [this](EWatchedKind AKind, std::string_view AName) {
      const char* Kind = AKind == EWatchedKind::Tree  ? "tree"
                         : AKind == EWatchedKind::Git ? "git"
                                                      : "refs";
      Heard.push_back(std::string(Kind) + ":" + std::string(AName));
    };
  }

  fs::path FRoot;
};

TEST_F(InotifyWatchTest, EveryFolderOfTheTreeAndOnlyTheRefsOfGit) {
  TInotifyWatch Watch(100, Recorder());
  Watch.WatchTrees({Path("app"), Path("missing")});
  EXPECT_EQ(Watched(Watch),
            (std::set<std::string>{"app", "app/src", "app/src/deep", "app/src/deep/deeper",
                                   "app/docs", "app/.git", "app/.git/refs", "app/.git/refs/heads",
                                   "app/.git/refs/remotes", "app/.git/refs/remotes/origin"}));

  // A change deep in the tree, and what git does: a commit moves a branch, a push a remote one.
  Write("app/src/deep/deeper/file.c");
  Write("app/.git/refs/heads/main");
  Write("app/.git/refs/remotes/origin/main");
  Write("app/.git/objects/ab/cdef");
  Watch.ReadEvents();
  EXPECT_EQ(Heard, (std::vector<std::string>{"tree:file.c", "tree:file.c", "refs:main", "refs:main",
                                             "refs:main", "refs:main"}));
}

TEST_F(InotifyWatchTest, FoldersAreFollowedAsTheyComeAndGo) {
  TInotifyWatch Watch(100, Recorder());
  Watch.WatchTrees({Path("app")});

  // Made in one go: the inner folders exist before the new one's watch can be set.
  fs::create_directories(FRoot / "app/src/gen/a/b");
  Watch.ReadEvents();
  EXPECT_TRUE(Watch.IsWatched(Path("app/src/gen/a/b")));
  Heard.clear();
  Write("app/src/gen/a/b/out.o");
  Watch.ReadEvents();
  EXPECT_FALSE(Heard.empty()) << "a change in a folder made after the start";

  // A branch folder made by a first push to a new remote.
  fs::create_directories(FRoot / "app/.git/refs/remotes/fork");
  Watch.ReadEvents();
  EXPECT_TRUE(Watch.IsWatched(Path("app/.git/refs/remotes/fork")));
  // Git's other folders are never followed.
  fs::create_directories(FRoot / "app/.git/objects/cd");
  fs::create_directories(FRoot / "app/.git/lfs/tmp");
  Watch.ReadEvents();
  EXPECT_FALSE(Watch.IsWatched(Path("app/.git/objects/cd")));
  EXPECT_FALSE(Watch.IsWatched(Path("app/.git/lfs")));

  // Moved within the tree: the watches follow the new names.
  fs::rename(FRoot / "app/src/gen", FRoot / "app/src/generated");
  Watch.ReadEvents();
  EXPECT_FALSE(Watch.IsWatched(Path("app/src/gen")));
  EXPECT_FALSE(Watch.IsWatched(Path("app/src/gen/a/b")));
  EXPECT_TRUE(Watch.IsWatched(Path("app/src/generated/a/b")));

  // Removed: dropped, and the budget it held is free again.
  const size_t Before = Watch.Count();
  fs::remove_all(FRoot / "app/src/generated");
  Watch.ReadEvents();
  EXPECT_EQ(Watch.Count(), Before - 3);
  EXPECT_FALSE(Watch.IsWatched(Path("app/src/generated/a")));

  // Moved out of the workspace: nothing of it stays watched.
  fs::rename(FRoot / "app/docs", FRoot / "elsewhere");
  Watch.ReadEvents();
  EXPECT_FALSE(Watch.IsWatched(Path("app/docs")));
  Heard.clear();
  Write("elsewhere/file");
  Watch.ReadEvents();
  EXPECT_TRUE(Heard.empty());
}

TEST_F(InotifyWatchTest, TheBudgetIsNeverExceeded) {
  TInotifyWatch Watch(4, Recorder());
  Watch.WatchTrees({Path("app")});
  // The shallowest: the tree's top, .git, its refs, then .git/refs/heads.
  EXPECT_EQ(Watched(Watch),
            (std::set<std::string>{"app", "app/.git", "app/.git/refs", "app/.git/refs/heads"}));
  fs::create_directories(FRoot / "app/new");
  Watch.ReadEvents();
  EXPECT_EQ(Watch.Count(), 4u);
  EXPECT_EQ(Heard, (std::vector<std::string>{"tree:new"})) << "a change all the same";
}

TEST_F(InotifyWatchTest, AnotherWorkspaceReplacesTheWatchesAndOffDropsThem) {
  fs::create_directories(FRoot / "other/lib");
  TInotifyWatch Watch(100, Recorder());
  Watch.WatchTrees({Path("app")});
  Watch.WatchTrees({Path("other")});
  EXPECT_EQ(Watched(Watch), (std::set<std::string>{"other", "other/lib"}));
  Write("app/src/file.c");
  Watch.ReadEvents();
  EXPECT_TRUE(Heard.empty());

  // A tree that was missing is watched once it exists, with the same trees asked for.
  Watch.WatchTrees({Path("other"), Path("later")});
  fs::create_directories(FRoot / "later");
  Watch.WatchTrees({Path("other"), Path("later")});
  EXPECT_TRUE(Watch.IsWatched(Path("later")));

  Watch.Clear();
  EXPECT_EQ(Watch.Count(), 0u);
  Write("other/lib/file.c");
  Watch.ReadEvents();
  EXPECT_TRUE(Heard.empty());
}

TEST(InotifyWatchLimitTest, TheSystemsLimitReads) {
  // Every Linux kernel this program runs on has the file; its value is the system's.
  const std::optional<uint64_t> Limit = TInotifyWatch::MaxUserWatches();
  ASSERT_TRUE(Limit.has_value());
  EXPECT_GT(*Limit, 0u);
}

}  // namespace
}  // namespace twdesktop
