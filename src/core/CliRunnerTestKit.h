#pragma once

// The runner tests' fixture: a scratch folder with a blank in its name, the scripted stand-in's
// scenario and log, and helpers that read them back. Shared by the contract tests that every
// port passes and the tests of one port.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>
// The process list needs the types of windows.h.
#include <tlhelp32.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
#include <system_error>
#include <thread>
#include <vector>

#include "core/CliRunner.h"

namespace twdesktop::runnertest {

namespace fs = std::filesystem;

inline const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// The scripted stand-in. A Windows test program finds it beside itself: the build's own path
// for it is a path of the machine that built it.
inline std::string StandInPath() {
#ifdef _WIN32
  std::wstring Self(MAX_PATH, L'\0');
  const DWORD N = ::GetModuleFileNameW(nullptr, Self.data(), static_cast<DWORD>(Self.size()));
  Self.resize(N);
  return (fs::path(Self).parent_path() / "fake-tw.exe").string();
#else
  return TWD_FAKE_TW;
#endif
}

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
    Set(AName, AValue.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;
  ~TScopedEnv() { Set(FName, FOld ? FOld->c_str() : nullptr); }

  // Null removes the variable.
  static void Set(const char* AName, const char* AValue) {
#ifdef _WIN32
    // The C runtime's copy and the process's own block, which child processes receive.
    ::_putenv_s(AName, AValue != nullptr ? AValue : "");
    ::SetEnvironmentVariableA(AName, AValue);
#else
    if (AValue != nullptr) {
      ::setenv(AName, AValue, 1);  // NOLINT(concurrency-mt-unsafe)
    } else {
      ::unsetenv(AName);  // NOLINT(concurrency-mt-unsafe)
    }
#endif
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// The process's current folder for the length of a test.
class TScopedCurrentFolder {
 public:
  explicit TScopedCurrentFolder(const fs::path& AFolder) : FOld(fs::current_path()) {
    fs::current_path(AFolder);
  }
  TScopedCurrentFolder(const TScopedCurrentFolder&) = delete;
  TScopedCurrentFolder& operator=(const TScopedCurrentFolder&) = delete;
  ~TScopedCurrentFolder() {
    std::error_code Ignored;
    fs::current_path(FOld, Ignored);
  }

 private:
  fs::path FOld;
};

// True when this process has no child left to reap: every run waited for its own.
inline bool NoChildLeft() {
#ifdef _WIN32
  // Windows keeps no zombies: a child still listed is one still running.
  const HANDLE Snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  bool Found = false;
  for (BOOL More = ::Process32FirstW(Snapshot, &Entry); More && !Found;
       More = ::Process32NextW(Snapshot, &Entry)) {
    Found = Entry.th32ParentProcessID == ::GetCurrentProcessId();
  }
  ::CloseHandle(Snapshot);
  return !Found;
#else
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
#endif
}

// A new folder below the temporary one whose name starts with APrefix.
inline fs::path NewScratchFolder(const std::string& APrefix) {
#ifdef _WIN32
  static std::atomic<unsigned> Counter{0};
  for (;;) {
    const fs::path Candidate =
        fs::temp_directory_path() /
        (APrefix + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(Counter++) + "-" +
         std::to_string(::GetTickCount64()));
    std::error_code Error;
    if (fs::create_directory(Candidate, Error)) return fs::canonical(Candidate);
    if (Error) throw std::runtime_error("cannot make a scratch folder");
  }
#else
  const char* tmp = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + APrefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a scratch folder");
  return fs::canonical(pattern);
#endif
}

// Each test gets its own folder (with a blank in its name, as workspace folders may have) that
// holds the scenario, the stand-in's log and the working folder.
class CliRunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    FRoot = NewScratchFolder("twd runner ");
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

  TCliRunner Runner() const { return TCliRunner(StandInPath(), FWork.string()); }

  // The stand-in copied to APath, with the given permissions.
  fs::path CopyStandIn(const fs::path& APath, fs::perms APerms = fs::perms::owner_all) const {
    fs::create_directories(APath.parent_path());
    fs::copy_file(StandInPath(), APath, fs::copy_options::overwrite_existing);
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
