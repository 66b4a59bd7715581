#include "view/Operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace twdesktop {
namespace {

TOperation Op(EOperationKind AKind, std::string AWorkspaceId) {
  TOperation Operation;
  Operation.Kind = AKind;
  Operation.WorkspaceId = std::move(AWorkspaceId);
  return Operation;
}

// What the table answers decides what may start: a change blocks only another change of its
// own workspace, and a read blocks nothing.
TEST(OperationTableTest, OnlyAChangeOfTheSameWorkspaceCounts) {
  TOperationTable Table;
  const uint64_t Pull = Table.Add(Op(EOperationKind::Pull, "a"));
  Table.Add(Op(EOperationKind::Status, "b"));
  Table.Add(Op(EOperationKind::Sweep, ""));
  Table.Add(Op(EOperationKind::Diff, "c"));
  struct TCase {
    std::string Workspace;
    bool Change;
    bool Reads;
  };
  const std::vector<TCase> Cases = {
      {"a", true, false}, {"b", false, true}, {"c", false, false}, {"", false, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Workspace);
    EXPECT_EQ(Table.ChangeIn(Case.Workspace) != nullptr, Case.Change);
    EXPECT_EQ(Table.ReadsStatusOf(Case.Workspace), Case.Reads);
  }
  EXPECT_TRUE(Table.HasChanges());
  Table.Remove(Pull);
  EXPECT_FALSE(Table.HasChanges());
  EXPECT_EQ(Table.ChangeIn("a"), nullptr);
}

// A sweep reads every workspace's status, so it counts as a read as much as a single one does.
TEST(OperationTableTest, AStatusReadOrTheSweepIsAReadOfSomeStatus) {
  TOperationTable Table;
  Table.Add(Op(EOperationKind::Pull, "a"));
  EXPECT_FALSE(Table.ReadsAnyStatus());
  for (const EOperationKind Kind : {EOperationKind::Status, EOperationKind::Sweep}) {
    const uint64_t Read = Table.Add(Op(Kind, "b"));
    EXPECT_TRUE(Table.ReadsAnyStatus()) << static_cast<int>(Kind);
    Table.Remove(Read);
  }
  EXPECT_FALSE(Table.ReadsAnyStatus());
}

// Ids are never handed out twice, so a Cancel for an action that ended cannot reach a newer one;
// every entry has its own stopper; the page hears of every change to the table.
TEST(OperationTableTest, IdsAreNotReusedAndEachEntryStopsOnItsOwn) {
  TOperationTable Table;
  int Changes = 0;
  Table.SetOnChanged([&] { ++Changes; });
  const uint64_t First = Table.Add(Op(EOperationKind::Clone, "a"));
  Table.Remove(First);
  Table.Remove(First);  // gone already: nothing changes
  const uint64_t Second = Table.Add(Op(EOperationKind::Clone, "b"));
  const uint64_t Third = Table.Add(Op(EOperationKind::Node, "b"));
  EXPECT_NE(Second, First);
  EXPECT_EQ(Table.Find(First), nullptr);
  EXPECT_EQ(Changes, 4);

  Table.Find(Second)->Stopper->Stop();
  EXPECT_FALSE(Table.Find(Third)->Stopper->StopRequested());
  Table.StopAll();
  EXPECT_TRUE(Table.Find(Third)->Stopper->StopRequested());
  EXPECT_GT(Table.Find(Third)->StartedAtWall.time_since_epoch().count(), 0);
}

}  // namespace
}  // namespace twdesktop
