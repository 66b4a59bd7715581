#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace twdesktop {

// The folders to watch so that every given folder is covered once: a watch takes everything
// below its folder, so a folder inside another given one (a repository's .git inside its
// working tree) is dropped. Order kept; duplicates dropped; "/" and "\" both separate.
std::vector<std::string> WatchRoots(const std::vector<std::string>& AFolders);

// What a batch of changes in a working tree can mean for its graph, by the rules every shell
// shares (ChangeInTree, ChangeCounts): a change in the tree itself always counts; one in git's
// own folders counts unless a status read runs, which may write there itself.
enum class EFolderNews { WorkingTree, GitOnly };

// The news in a batch of changes the system reports by their paths below a watched working
// tree; none when no change counts (git's index or lock files, .git/objects).
std::optional<EFolderNews> NewsOf(const std::vector<std::wstring_view>& ARelativePaths);

// Watches folders, each with everything below it (ReadDirectoryChangesW with its subtree), on a
// thread of its own, and calls AOnChange on that thread after each batch of changes that holds
// news. A folder that cannot be opened, or that goes away, is not watched.
class TFolderWatcher {
 public:
  using TOnChange = std::function<void(EFolderNews)>;

  explicit TFolderWatcher(TOnChange AOnChange);
  // Waits for the system to let go of every watch before the thread ends.
  ~TFolderWatcher();
  TFolderWatcher(const TFolderWatcher&) = delete;
  TFolderWatcher& operator=(const TFolderWatcher&) = delete;

  // Watches exactly these folders (UTF-8) from now on; those already watched stay as they are.
  // Main thread (any one thread).
  void WatchOnly(const std::vector<std::string>& AFolders);
  // How many folders are watched now.
  size_t Count() const;

 private:
  struct TWatch;
  void Run();
  // Under FMutex: asks the system to end the watch; the thread frees it when that is done.
  void Cancel(TWatch& AWatch);
  bool Issue(TWatch& AWatch);

  TOnChange FOnChange;
  HANDLE FPort = nullptr;
  mutable std::mutex FMutex;
  std::condition_variable FGone;
  // Every watch the system may still write to, by the OVERLAPPED its completions name; a
  // cancelled one stays until the system's last word on it arrives.
  std::map<const OVERLAPPED*, std::unique_ptr<TWatch>> FWatches;
  std::thread FThread;
};

}  // namespace twdesktop
