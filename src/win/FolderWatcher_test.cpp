#include "win/FolderWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/CliRunnerTestKit.h"

namespace twdesktop {
namespace {

namespace fs = std::filesystem;

TEST(FolderWatcherTest, EachFolderIsCoveredByOneWatchOfItsOwnOrOfAFolderAboveIt) {
  const struct {
    const char* What;
    std::vector<std::string> Folders;
    std::vector<std::string> Roots;
  } Cases[] = {
      {"a repository and its .git", {"C:\\ws/root", "C:\\ws/root/.git"}, {"C:\\ws/root"}},
      {"two repositories side by side",
       {"C:\\ws/root", "C:\\ws/root/.git", "C:\\ws/modules/core", "C:\\ws/modules/core/.git"},
       {"C:\\ws/root", "C:\\ws/modules/core"}},
      {"a module inside the root's tree",
       {"C:\\ws\\root", "C:\\ws\\root\\.git", "C:\\ws\\root\\lib", "C:\\ws\\root\\lib\\.git"},
       {"C:\\ws\\root"}},
      {"a name that only starts the same",
       {"C:\\ws/core", "C:\\ws/core-ui"},
       {"C:\\ws/core", "C:\\ws/core-ui"}},
      {"the outer one named later", {"C:\\ws/a/.git", "C:\\ws/a/"}, {"C:\\ws/a/"}},
      {"twice and empty", {"C:\\ws/a", "", "C:\\ws/a"}, {"C:\\ws/a"}},
      {"none", {}, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(WatchRoots(C.Folders), C.Roots);
  }
}

// A status read rewrites git's index and takes lock files, and .git's own times change with
// them: none of that may read as an edit of the tree, or every read would ask for the next.
TEST(FolderWatcherTest, ABatchIsNewsOfTheTreeOfGitOrOfNothing) {
  using N = EFolderNews;
  const struct {
    std::vector<std::wstring_view> Paths;
    std::optional<EFolderNews> News;
  } Cases[] = {
      {{L"src\\main.c"}, N::WorkingTree},
      {{L"Cargo.lock"}, N::WorkingTree},
      {{L"build"}, N::WorkingTree},
      {{L".git\\index", L".git\\index.lock", L".git\\objects\\ab\\cd", L".git\\logs\\HEAD"},
       std::nullopt},
      {{L".git", L".git\\HEAD"}, N::GitOnly},
      {{L".git\\refs\\heads\\main.lock", L".git\\refs\\heads\\main"}, N::GitOnly},
      {{L".git\\HEAD", L"README.md", L".git\\ORIG_HEAD"}, N::WorkingTree},
      {{}, std::nullopt},
  };
  for (size_t I = 0; I < std::size(Cases); ++I) {
    EXPECT_EQ(NewsOf(Cases[I].Paths), Cases[I].News) << "case " << I;
  }
}

// Counts the watcher's calls, from its thread.
class FolderWatcherChangesTest : public testing::Test {
 protected:
  void SetUp() override {
    FRoot = runnertest::NewScratchFolder("twd watch ");
    fs::create_directories(FRoot / "repo" / ".git" / "refs");
    fs::create_directories(FRoot / "repo" / "src" / "deep");
    fs::create_directories(FRoot / "other");
  }
  void TearDown() override {
    FWatcher.reset();
    std::error_code Ignored;
    fs::remove_all(FRoot, Ignored);
  }
  void Write(const fs::path& APath) { std::ofstream(APath, std::ios::app) << "x"; }
  // True once the watcher has told more than ASeen changes; false after a generous while.
  bool ToldMoreThan(int ASeen) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FChanges <= ASeen) {
      if (std::chrono::steady_clock::now() > Deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Waits a while for news that must not come: the watcher reports within milliseconds.
  void Quiet() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }

  fs::path FRoot;
  std::atomic<int> FChanges{0};
  std::atomic<int> FTreeNews{0};
  std::unique_ptr<TFolderWatcher> FWatcher =
      std::make_unique<TFolderWatcher>([this](EFolderNews ANews) {
        if (ANews == EFolderNews::WorkingTree) ++FTreeNews;
        ++FChanges;
      });
};

TEST_F(FolderWatcherChangesTest, TellsOfAChangeInAWatchedFolder) {
  FWatcher->WatchOnly({(FRoot / "repo").string()});
  ASSERT_EQ(FWatcher->Count(), 1u);
  Write(FRoot / "repo" / "README.md");
  EXPECT_TRUE(ToldMoreThan(0));
}

// wine's own answer to a folder's changes, which leaves out everything below its entries.
bool UnderWine() {
  const HMODULE Ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return Ntdll != nullptr && ::GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

// One watch per repository covers its whole tree, .git included: an edit deep inside is news
// at once, not only when the window comes back to the front.
TEST_F(FolderWatcherChangesTest, TellsOfAChangeAtAnyDepthBelowAWatchedFolder) {
  if (UnderWine()) {
    GTEST_SKIP() << "wine 8 reports no change below a watched folder's own entries, whatever "
                    "the subtree flag says; this runs on Windows";
  }
  FWatcher->WatchOnly({(FRoot / "repo").string()});
  Write(FRoot / "repo" / "src" / "deep" / "file.c");
  ASSERT_TRUE(ToldMoreThan(0)) << "an edit deep in the tree";
  Quiet();
  const int Seen = FChanges;
  const int SeenInTree = FTreeNews;
  Write(FRoot / "repo" / ".git" / "refs" / "main");
  EXPECT_TRUE(ToldMoreThan(Seen)) << "git's own folder";
  EXPECT_EQ(FTreeNews, SeenInTree) << "told as git's, not the tree's";
}

// A folder not watched is no news, and what a status read writes in .git is no news of the
// tree (at most of git, which counts only while no read runs); the watch is alive all the same.
TEST_F(FolderWatcherChangesTest, AnotherFolderOrGitsIndexIsNoNewsOfTheTree) {
  FWatcher->WatchOnly({(FRoot / "repo").string()});
  Write(FRoot / "other" / "file.txt");
  Quiet();
  EXPECT_EQ(FChanges, 0);
  Write(FRoot / "repo" / ".git" / "index.lock");
  Write(FRoot / "repo" / ".git" / "index");
  fs::remove(FRoot / "repo" / ".git" / "index.lock");
  Quiet();
  EXPECT_EQ(FTreeNews, 0);
  const int Seen = FChanges;
  Write(FRoot / "repo" / "file.c");
  EXPECT_TRUE(ToldMoreThan(Seen));
  EXPECT_GE(FTreeNews, 1);
}

// The folders watched follow the last list; one that is not there is not watched.
TEST_F(FolderWatcherChangesTest, WatchesTheLastFoldersGiven) {
  FWatcher->WatchOnly({(FRoot / "repo").string()});
  FWatcher->WatchOnly({(FRoot / "other").string(), (FRoot / "missing").string()});
  EXPECT_EQ(FWatcher->Count(), 1u);
  Write(FRoot / "repo" / "file.c");
  Quiet();
  EXPECT_EQ(FChanges, 0) << "the repository is no longer watched";
  Write(FRoot / "other" / "file.txt");
  EXPECT_TRUE(ToldMoreThan(0));
  FWatcher->WatchOnly({});
  EXPECT_EQ(FWatcher->Count(), 0u);
}

// Closing the watcher while the system still holds its watches waits for them and ends.
TEST_F(FolderWatcherChangesTest, GoesAwayWhileWatching) {
  FWatcher->WatchOnly({(FRoot / "repo").string(), (FRoot / "other").string()});
  EXPECT_EQ(FWatcher->Count(), 2u);
  FWatcher.reset();
  Write(FRoot / "repo" / "after.c");
  Quiet();
  EXPECT_EQ(FChanges, 0);
}

}  // namespace
}  // namespace twdesktop
