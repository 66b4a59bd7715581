#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/WatchFolders.h"

struct inotify_event;

namespace twdesktop {

// The watches on the shown workspace's folders, on Linux: one inotify descriptor that holds a
// watch per folder (PlanWatches says which), read from the GLib main loop. A watch costs the
// kernel well under a kilobyte; a GFileMonitor per folder would add an object, a signal
// connection and GLib's own bookkeeping to each of thousands of folders. Folders made later are
// watched as they appear, within the budget; folders that go, or move away, are dropped. Main
// thread only.
class TInotifyWatch {
 public:
  // An entry AName (empty: the folder itself) of a watched folder of kind AKind changed. When
  // the kernel's queue overflowed and changes were lost, a change of a working tree.
  using TOnChange = std::function<void(EWatchedKind AKind, std::string_view AName)>;

  // ABudget: the most watches held at once (WatchBudget). The descriptor's events are read at
  // the main loop's default priority, ahead of every source attached later at that priority,
  // so an event caused by a CLI run is handled before that run's completion, which is queued
  // only after the CLI has ended.
  TInotifyWatch(size_t ABudget, TOnChange AOnChange);
  ~TInotifyWatch();
  TInotifyWatch(const TInotifyWatch&) = delete;
  TInotifyWatch& operator=(const TInotifyWatch&) = delete;

  // Watches these working trees and nothing else. The trees are walked only when they differ
  // from the last call's, or one of them exists and is not watched (it was missing, or went and
  // came back): showing the graph of an unchanged workspace again walks nothing.
  void WatchTrees(const std::vector<std::string>& ATrees);
  void Clear();

  size_t Count() const { return FByPath.size(); }
  bool IsWatched(const std::string& APath) const { return FByPath.count(APath) != 0; }
  std::vector<TWatchedFolder> Watched() const;
  // Handles every event the kernel holds for us now: the main loop calls it when there are
  // some, a test when it wants them handled.
  void ReadEvents();

  // What the system allows each user (/proc/sys/fs/inotify/max_user_watches); none when it
  // cannot be read.
  static std::optional<uint64_t> MaxUserWatches();

 private:
  struct TWatch {
    std::string Path;
    EWatchedKind Kind;
  };

  void Plan(const std::vector<TWatchedFolder>& AStart);
  void Add(const std::vector<TWatchedFolder>& APlan);
  // The folder and every watched folder below it.
  void RemoveUnder(const std::string& APath);
  void Forget(int AWd);
  void Handle(const inotify_event& AEvent, std::string_view AName);
  static gboolean OnReadable(gint AFd, GIOCondition ACondition, gpointer ASelf);

  int FFd = -1;
  guint FSource = 0;
  size_t FBudget;
  TOnChange FOnChange;
  std::vector<std::string> FTrees;
  std::map<int, TWatch> FByWd;
  std::map<std::string, int> FByPath;
};

}  // namespace twdesktop
