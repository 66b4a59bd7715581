#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunStopper.h"

namespace twdesktop {

enum class EOperationKind { Status, List, Sweep, Login, Clone, Pull, Commit, Diff, Node };

// The word the page and the details view use for a kind: "status", "pull", "node", ...
std::string_view OperationKindName(EOperationKind AKind);

// A change writes to the repositories (pull, commit, clone, a card's action); the others read.
bool IsChange(EOperationKind AKind);

// One running action: what it is, what it aims at, and how to stop it.
struct TOperation {
  uint64_t Id = 0;
  EOperationKind Kind = EOperationKind::Status;
  std::string WorkspaceId;  // empty: the start folder's own workspace
  std::string RepoId;       // a card's action: its repository
  std::string Action;       // a card's action: its word
  std::string CommandLine;  // as shown to the user (a token is never in it)
  std::chrono::steady_clock::time_point StartedAt;
  std::chrono::system_clock::time_point StartedAtWall;
  std::shared_ptr<TRunStopper> Stopper;
};

// Every action that runs now, in the order started. The frame's one record of its work: what
// may start (one change per workspace), what can be cancelled, and what the page shows as
// running. Main thread only.
class TOperationTable {
 public:
  // Sets the id, the start times and a fresh stopper; returns the id.
  uint64_t Add(TOperation AOperation);
  void Remove(uint64_t AId);

  const TOperation* Find(uint64_t AId) const;
  // The change that runs in that workspace, if any.
  const TOperation* ChangeIn(std::string_view AWorkspaceId) const;
  // Whether a status read of that workspace runs.
  bool ReadsStatusOf(std::string_view AWorkspaceId) const;
  // Whether any workspace's status is being read, by a read or by the sidebar's sweep.
  bool ReadsAnyStatus() const;
  bool HasChanges() const;

  const std::vector<TOperation>& All() const { return FOperations; }
  bool Empty() const { return FOperations.empty(); }

  // Stops every run (the window is closing, for example).
  void StopAll() const;

  // Called after every Add and Remove.
  void SetOnChanged(std::function<void()> AOnChanged) { FOnChanged = std::move(AOnChanged); }

 private:
  std::vector<TOperation> FOperations;
  uint64_t FNextId = 1;
  std::function<void()> FOnChanged;
};

}  // namespace twdesktop
