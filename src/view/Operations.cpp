/*
 * Keeps every running action in a vector in the order it started, gives each one a rising id, its
 * start times and a stopper, and answers the questions that decide what may start: whether a
 * change runs in a workspace and whether a status is being read. Every lookup is a linear scan
 * that returns the first match. Each Add, and each Remove that finds its entry, calls the
 * SetOnChanged callback after the table has changed.
 */
#include "view/Operations.h"

#include <algorithm>
#include <utility>

namespace twdesktop {

std::string_view OperationKindName(EOperationKind AKind) {
  switch (AKind) {
    case EOperationKind::Status:
      return "status";
    case EOperationKind::List:
      return "list";
    case EOperationKind::Sweep:
      return "sweep";
    case EOperationKind::Login:
      return "login";
    case EOperationKind::Clone:
      return "clone";
    case EOperationKind::Pull:
      return "pull";
    case EOperationKind::Commit:
      return "commit";
    case EOperationKind::Diff:
      return "diff";
    case EOperationKind::Node:
      return "node";
  }
  // Reached only for a value outside the listed enumerators, such as an int cast to the enum.
  return "";
}

bool IsChange(EOperationKind AKind) {
  return AKind == EOperationKind::Clone || AKind == EOperationKind::Pull ||
         AKind == EOperationKind::Commit || AKind == EOperationKind::Node;
}

uint64_t TOperationTable::Add(TOperation AOperation) {
  // FNextId only grows, so an id is never handed out twice: after ids 1 and 2, removing 1 and
  // adding again gives 3.
  AOperation.Id = FNextId++;
  AOperation.StartedAt = std::chrono::steady_clock::now();
  AOperation.StartedAtWall = std::chrono::system_clock::now();
  // A stopper passed in is kept and shared with the caller; otherwise a fresh one is made, so
  // StopAll never meets an empty stopper.
  if (!AOperation.Stopper) AOperation.Stopper = std::make_shared<TRunStopper>();
  // Read before the move, because AOperation is moved-from once it is pushed.
  const uint64_t Id = AOperation.Id;
  FOperations.push_back(std::move(AOperation));
  if (FOnChanged) FOnChanged();
  return Id;
}

void TOperationTable::Remove(uint64_t AId) {
  const auto It = std::find_if(FOperations.begin(), FOperations.end(),
                               [AId](const TOperation& AOp) { return AOp.Id == AId; });
  // An unknown id, or one already removed, changes nothing and does not call the callback.
  if (It == FOperations.end()) return;
  FOperations.erase(It);
  if (FOnChanged) FOnChanged();
}

// The pointer points into the vector, so it is valid only until the next Add or Remove.
const TOperation* TOperationTable::Find(uint64_t AId) const {
  for (const TOperation& Op : FOperations) {
    if (Op.Id == AId) return &Op;
  }
  return nullptr;
}

// An empty id matches only changes in the start folder's own workspace.
const TOperation* TOperationTable::ChangeIn(std::string_view AWorkspaceId) const {
  for (const TOperation& Op : FOperations) {
    if (IsChange(Op.Kind) && Op.WorkspaceId == AWorkspaceId) return &Op;
  }
  return nullptr;
}

bool TOperationTable::ReadsStatusOf(std::string_view AWorkspaceId) const {
  return std::any_of(FOperations.begin(), FOperations.end(), [&](const TOperation& AOp) {
    return AOp.Kind == EOperationKind::Status && AOp.WorkspaceId == AWorkspaceId;
  });
}

// A sweep counts whatever its workspace id is.
bool TOperationTable::ReadsAnyStatus() const {
  return std::any_of(FOperations.begin(), FOperations.end(), [](const TOperation& AOp) {
    return AOp.Kind == EOperationKind::Status || AOp.Kind == EOperationKind::Sweep;
  });
}

bool TOperationTable::HasChanges() const {
  return std::any_of(FOperations.begin(), FOperations.end(),
                     [](const TOperation& AOp) { return IsChange(AOp.Kind); });
}

void TOperationTable::StopAll() const {
  for (const TOperation& Op : FOperations) Op.Stopper->Stop();
}

}  // namespace twdesktop
