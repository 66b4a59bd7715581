/*
 * Checks that the embedded page equals, byte for byte, the page file beside the test executable.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/ViewHtml.h"

namespace twdesktop {
namespace {

TEST(ViewHtmlResourceTest, TheResourceIsThePageByteForByte) {
  std::wstring Self(MAX_PATH, L'\0');
  // Trimmed to the length GetModuleFileNameW reports.
  Self.resize(::GetModuleFileNameW(nullptr, Self.data(), MAX_PATH));
  std::ifstream In(std::filesystem::path(Self).parent_path() / "win_test-page.html",
                   std::ios::binary);
  ASSERT_TRUE(In);
  std::ostringstream Page;
  Page << In.rdbuf();
  // Without this, a missing resource, which LoadViewHtml returns as an empty string, would pass.
  ASSERT_FALSE(Page.str().empty());
  const std::string Loaded = LoadViewHtml();
  EXPECT_EQ(Loaded.size(), Page.str().size());
  EXPECT_TRUE(Loaded == Page.str());
}

}  // namespace
}  // namespace twdesktop
