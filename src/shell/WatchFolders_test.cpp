#include "shell/WatchFolders.h"

#include <gtest/gtest.h>

namespace twdesktop {
namespace {

using TFolders = std::vector<std::string>;

TEST(WatchFoldersTest, RepositoriesOfTheStatusDocument) {
  struct Case {
    const char* Name;
    const char* Json;
    TFolders Expected;
  } Cases[] = {
      {"root and module by layout",
       R"({"nodes":[{"id":"app","root":true},{"id":"core"}]})",
       {"/ws/app", "/ws/app/.git", "/ws/modules/core", "/ws/modules/core/.git"}},
      {"the CLI's own folders win",
       R"({"workspace":{"folder":"/elsewhere/atlas"},
           "nodes":[{"id":"app","root":true,"folder":"app"},{"id":"core","folder":"libs/core"}]})",
       {"/elsewhere/atlas/app", "/elsewhere/atlas/app/.git", "/elsewhere/atlas/libs/core",
        "/elsewhere/atlas/libs/core/.git"}},
      {"a relative workspace folder is not taken",
       R"({"workspace":{"folder":"x"},"nodes":[{"id":"a"}]})",
       {"/ws/modules/a", "/ws/modules/a/.git"}},
      {"unsafe ids and folders are left out",
       R"({"nodes":[{"id":"../../etc"},{"id":".."},{"id":"a/b"},{"id":""},{"id":"ok"},
                    {"id":"x","folder":"/etc"},{"id":"y","folder":"a/../../b"},
                    {"id":"z","folder":"a//b"},{"id":"n\u0000ul"}]})",
       {"/ws/modules/ok", "/ws/modules/ok/.git"}},
      {"what is not a node is skipped",
       R"({"nodes":[1,"core",null,{"name":"no id"},{"id":7},{"id":"m","root":"yes"}]})",
       {"/ws/modules/m", "/ws/modules/m/.git"}},
      {"a repository named twice is watched once",
       R"({"nodes":[{"id":"core"},{"id":"core"}]})",
       {"/ws/modules/core", "/ws/modules/core/.git"}},
      {"no nodes", R"({"nodes":{}})", {}},
      {"not JSON", "{nodes", {}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(WatchFolders("/ws", C.Json), C.Expected) << C.Name;
  }
}

TEST(WatchFoldersTest, ATrailingSeparatorIsNotDoubled) {
  EXPECT_EQ(WatchFolders("/", R"({"nodes":[{"id":"a","root":true}]})"),
            (TFolders{"/a", "/a/.git"}));
}

TEST(WatchFoldersTest, AHugeWorkspaceCostsABoundedNumberOfWatches) {
  std::string Json = R"({"nodes":[)";
  for (size_t I = 0; I < kMaxWatchedRepositories + 50; ++I) {
    if (I > 0) Json += ",";
    Json += R"({"id":"m)" + std::to_string(I) + R"("})";
  }
  Json += "]}";
  const TFolders Folders = WatchFolders("/ws", Json);
  EXPECT_EQ(Folders.size(), 2 * kMaxWatchedRepositories);
}

}  // namespace
}  // namespace twdesktop
