#pragma once

// The runner tests' fixture: a scratch folder with a blank in its name, the scripted stand-in's
// scenario and log, and helpers that read them back. Shared by the contract tests that every
// port passes and the tests of one port.

#include <gtest/gtest.h>
#include <pthread.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/CliRunner.h"

namespace twdesktop::runnertest {

namespace fs = std::filesystem;

inline const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Every call of the progress callback, in order.
struct TProgressLog {
  std::vector<std::string> calls;
  TProgressCallback Callback() {
    return [this](const std::string& AText) { calls.push_back(AText); };
  }
};

inline std::string ReadText(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a user watching the progress would rely on: every call shows more than the one before
// and continues it, and the last one shows the whole output.
inline void ExpectGrowingProgress(const std::vector<std::string>& ACalls,
                                  const std::string& AOutput) {
  ASSERT_FALSE(ACalls.empty());
  EXPECT_FALSE(ACalls.front().empty());
  for (size_t i = 1; i < ACalls.size(); ++i) {
    EXPECT_GT(ACalls[i].size(), ACalls[i - 1].size()) << "call " << i;
    EXPECT_TRUE(ACalls[i].starts_with(ACalls[i - 1])) << "call " << i;
  }
  EXPECT_EQ(ACalls.back(), AOutput);
}

// Environment changes made by a test, undone when it ends. Tests change the environment only
// while no other thread runs, which is what makes these calls safe here.
class TScopedEnv {
 public:
  TScopedEnv(const char* AName, const std::string& AValue) : FName(AName) {
    const char* old = std::getenv(AName);  // NOLINT(concurrency-mt-unsafe)
    if (old != nullptr) FOld = old;
    ::setenv(AName, AValue.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;
  ~TScopedEnv() {
    if (FOld) {
      ::setenv(FName, FOld->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    } else {
      ::unsetenv(FName);  // NOLINT(concurrency-mt-unsafe)
    }
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// True when this process has no child left to reap: every run waited for its own.
inline bool NoChildLeft() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Each test gets its own folder (with a blank in its name, as workspace folders may have) that
// holds the scenario, the stand-in's log and the working folder.
class CliRunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/twd runner XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FRoot = fs::canonical(pattern);
    FWork = FRoot / "work space";
    fs::create_directory(FWork);
    FScenarioVar.emplace("FAKE_TW_SCENARIO", (FRoot / "scenario.json").string());
    FLogVar.emplace("FAKE_TW_LOG", (FRoot / "log.jsonl").string());
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(FRoot, ignored);
  }

  void Scenario(const std::string& AJson) {
    std::ofstream(FRoot / "scenario.json", std::ios::binary) << AJson;
  }

  TCliRunner Runner() const { return TCliRunner(TWD_FAKE_TW, FWork.string()); }

  // The stand-in copied to APath, with the given permissions.
  fs::path CopyStandIn(const fs::path& APath, fs::perms APerms = fs::perms::owner_all) const {
    fs::create_directories(APath.parent_path());
    fs::copy_file(TWD_FAKE_TW, APath, fs::copy_options::overwrite_existing);
    fs::permissions(APath, APerms);
    return APath;
  }

  // The log's lines, each parsed.
  std::vector<rapidjson::Document> LogLines() const {
    std::vector<rapidjson::Document> lines;
    std::istringstream in(ReadText(FRoot / "log.jsonl"));
    std::string line;
    while (std::getline(in, line)) {
      lines.emplace_back();
      lines.back().Parse(line.c_str());
      EXPECT_FALSE(lines.back().HasParseError()) << line;
    }
    return lines;
  }

  fs::path FRoot;
  fs::path FWork;
  std::optional<TScopedEnv> FScenarioVar;
  std::optional<TScopedEnv> FLogVar;
};

}  // namespace twdesktop::runnertest
