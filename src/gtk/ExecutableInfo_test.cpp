/*
 * Checks that the running executable's path is absolute and names this test binary, and that only
 * a trailing " (deleted)" is cut from a /proc/self/exe link.
 */
#include "gtk/ExecutableInfo.h"

#include <gtest/gtest.h>

#include "shell/PathRules.h"

namespace twdesktop {
namespace {

TEST(ExecutableInfoTest, OwnPathIsTheRunningTestProgram) {
  const std::string path = OwnExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(FileNameOf(path), "gtk_test");
}

TEST(ExecutableInfoTest, AReplacedExecutableKeepsItsName) {
  EXPECT_EQ(ExecutablePathFromLink("/opt/app/twdesktop (deleted)"), "/opt/app/twdesktop");
  EXPECT_EQ(ExecutablePathFromLink("/opt/app/twdesktop"), "/opt/app/twdesktop");
  // The marker inside a folder name stays, since only the end of the link is matched.
  EXPECT_EQ(ExecutablePathFromLink("/opt/my (deleted) app/twdesktop"),
            "/opt/my (deleted) app/twdesktop");
}

}  // namespace
}  // namespace twdesktop
