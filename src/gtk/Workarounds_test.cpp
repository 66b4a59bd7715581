/*
 * Tests PaintOnTheCpuWithoutAGpu against fake DRM folders made under the temp directory. After
 * each case it checks WEBKIT_SKIA_ENABLE_CPU_RENDERING, and at the end it leaves the variable
 * unset and removes the folders.
 */
#include "gtk/Workarounds.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace twdesktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Gives nullopt when the variable is unset, so an unset variable and an empty one compare as
// different.
std::optional<std::string> Variable() {
  const gchar* Value = g_getenv(kVariable);
  return Value != nullptr ? std::optional<std::string>(Value) : std::nullopt;
}

// WebKit paints on the CPU only where no GPU device is, and a user's own choice stands.
TEST(PaintOnTheCpuWithoutAGpuTest, AsksForCpuPaintingOnlyWithoutARenderNode) {
  // The process id in the folder name keeps separate test processes from sharing folders.
  const fs::path Root = fs::temp_directory_path() / ("twd-dri-" + std::to_string(::getpid()));
  fs::create_directories(Root / "with-gpu");
  fs::create_directories(Root / "without-gpu");
  std::ofstream(Root / "with-gpu" / "card0") << "";
  // Empty files are enough, because HasRenderNode looks only at names.
  std::ofstream(Root / "with-gpu" / "renderD128") << "";
  std::ofstream(Root / "without-gpu" / "card0") << "";
  struct TCase {
    fs::path Folder;
    const char* Before;  // the variable as the user left it; null: unset
    std::optional<std::string> After;
  };
  // The missing folder shows that an unopenable folder counts as no GPU. The last case shows that
  // a value the user already set is kept.
  const TCase Cases[] = {
      {Root / "with-gpu", nullptr, std::nullopt},
      {Root / "without-gpu", nullptr, "1"},
      {Root / "no-such-folder", nullptr, "1"},
      {Root / "without-gpu", "0", "0"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Folder.string());
    if (Case.Before != nullptr) {
      // TRUE overwrites, so each case starts from its own Before value, not from what the previous
      // case left.
      g_setenv(kVariable, Case.Before, TRUE);
    } else {
      g_unsetenv(kVariable);
    }
    workaround::PaintOnTheCpuWithoutAGpu(Case.Folder.c_str());
    EXPECT_EQ(Variable(), Case.After);
  }
  g_unsetenv(kVariable);
  fs::remove_all(Root);
}

}  // namespace
}  // namespace twdesktop
