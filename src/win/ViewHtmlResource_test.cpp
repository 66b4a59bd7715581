#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/ViewHtml.h"

namespace twdesktop {
namespace {

TEST(ViewHtmlResourceTest, TheResourceIsThePageByteForByte) {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  std::ifstream in(std::filesystem::path(self).parent_path() / "win_test-page.html",
                   std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream page;
  page << in.rdbuf();
  ASSERT_FALSE(page.str().empty());
  const std::string loaded = LoadViewHtml();
  EXPECT_EQ(loaded.size(), page.str().size());
  EXPECT_TRUE(loaded == page.str());
}

}  // namespace
}  // namespace twdesktop
