#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CliRunner.h"
#include "core/WorkspaceDocuments.h"
#include "view/CompletionPoster.h"
#include "view/MainThreadQueue.h"
#include "view/Operations.h"
#include "view/PageChannel.h"

namespace twdesktop {

// The frame's actions. Each public operation runs on the main thread, writes its starting text
// and starts one operation: an entry in the operations table and a detached worker that runs
// the CLI. The worker hands its result back as one closure on the main thread, where every
// visible effect happens. Workers take along what they use (the runner, the stopper, the poster,
// their arguments) and never this object: the poster hands it to the closure on the main
// thread, and only while it exists.
class TFrameActions {
 public:
  TFrameActions(TPageChannel& APage, std::shared_ptr<IMainThreadQueue> AQueue);
  ~TFrameActions();
  TFrameActions(const TFrameActions&) = delete;
  TFrameActions& operator=(const TFrameActions&) = delete;

  // Set once, when the frame is activated; until then every action does nothing (the node
  // action says the CLI is missing). AStartFolder: the folder the runner runs in, the start
  // folder, whose workspace the list may name by its path.
  void SetRunner(std::shared_ptr<ICliRunner> ACli, std::string AStartFolder = {});

  // The status of a workspace (empty: the start folder's own). Reading another workspace's
  // status makes it the one shown, at whose folder the other actions aim.
  void RefreshStatus(const std::string& AWorkspaceId);
  // Reads the start folder's status while the page is still loading, so that the page's first
  // ask for it (RefreshStatus("")) is answered with this read rather than a new one: the CLI
  // runs beside the web view's start instead of after it. Nothing reaches the page or the strip
  // until it asks. A read older than kReadAheadFresh when asked for is read again.
  void ReadStartStatusAhead();
  static constexpr std::chrono::seconds kReadAheadFresh{10};
  // The page's Refresh: the workspace shown.
  void RefreshShown();
  void LoadWorkspaces();
  void DoLogin(const std::string& AToken);
  void CloneWorkspace(const std::string& AWorkspaceId);
  void PullWorkspace();
  void CommitWorkspace(const std::string& AMessage);
  void ShowDiff();
  void RunNodeAction(const std::string& AAction, const std::string& ANode);
  // AId: an operation's id as the page has it; an operation that has ended is no error.
  void CancelOperation(const std::string& AId);
  void ShowDetails();
  // The whole output of one action of the details view (AId: its operation's id), which the
  // view first shows cut to its end.
  void ShowDetailOutput(const std::string& AId);
  // The window is closing: every run is asked to stop, and nothing new starts, also not the
  // reloads that the completions of the stopped runs would start. The completions still arrive.
  void StopAll();
  // The refresh that nobody asked for (files changed, the window is back in front): the
  // workspace shown, unless its status is being read already or a change runs in it, whose end
  // reloads the graph anyway. It leaves the strip alone unless it goes wrong: the strip keeps
  // the outcome of what the user last did. True when a read started.
  bool RefreshShownIfIdle();
  // Hears every graph the page is given: the folder of the workspace it shows ("" for the
  // start folder's own, none when it is not cloned here) and its status document.
  using TGraphShown = std::function<void(const std::optional<std::string>&, const std::string&)>;
  void SetOnGraphShown(TGraphShown AOnGraphShown) { FOnGraphShown = std::move(AOnGraphShown); }

  const TOperationTable& Operations() const { return FOperations; }
  const std::string& ShownWorkspace() const { return FShown; }

 private:
  // What a worker takes along: never the frame.
  struct TWorker {
    std::shared_ptr<ICliRunner> Cli;
    std::shared_ptr<TRunStopper> Stopper;
    std::string WorkDir;
    TCompletionPoster<TFrameActions> Poster;

    TCliOutcome Run(TCliArgs AArgs, TProgressCallback AOnProgress = nullptr) const;
  };
  // What a worker hands back; each action fills what it needs.
  struct TResult {
    TCliOutcome Outcome;
    std::string Text;           // the document, Summary line or first line the action needs
    std::string Script;         // a script for the page, built on the worker
    std::string ResultsScript;  // marks the cards of a results document found in the output
    std::string StartId;        // the workspace the list places in the start folder
    std::vector<std::string> Ids;
    std::map<std::string, std::string> Paths;
  };
  using TWork = std::function<TResult(const TWorker&)>;
  using TDone = std::function<void(TFrameActions&, const TOperation&, TResult&)>;

  // Adds the operation to the table, runs AWork on a worker in AWorkDir (empty: the runner's
  // folder) and ADone on the main thread; the entry leaves the table just before ADone runs,
  // also when the worker failed.
  void Launch(TOperation AOperation, std::string AWorkDir, TWork AWork, TDone ADone);
  // A status read, on the worker: its outcome and document.
  static TResult ReadStatus(const TWorker& AWorker, const TCliArgs& AArgs);
  // The same, with the page's script for the graph, for a read that is shown.
  static TResult ReadStatusToShow(const TWorker& AWorker, const TCliArgs& AArgs);

  // AByItself: nobody asked for this read, so the strip only hears of it when it goes wrong.
  void RefreshStatusIn(const std::string& AWorkspaceId, bool AByItself = false);
  void SweepStatus(std::vector<std::string> AIds);
  // A status read ended: the graph, the error card or the strip's text it calls for.
  void ShowStatusRead(const TOperation& AOp, TResult& R, bool AByItself);
  // The sweep that waited for the shown workspace's status read, once no such read runs.
  void StartWaitingSweep();
  // The workspace shown, as the table's key for "one change per workspace".
  std::string ShownKey() const;
  // The start folder's workspace has two names: "" and, once known, its id. These look under
  // both.
  bool IsStartWorkspace(const std::string& AWorkspaceId) const;
  const TOperation* ChangeInWorkspace(const std::string& AWorkspaceId) const;
  bool ReadsStatusOfShown() const;
  // The start folder's workspace is known: the page marks its row, and its changes run there.
  void LearnStartWorkspace(const std::string& AWorkspaceId);
  // A CLI that names neither the start folder's workspace nor the folders of the others: the
  // workspace shown is the start folder's when it shows the same repositories.
  void MatchStartWorkspace();
  // Reads which repositories the start folder holds, without showing them (after a clone).
  void ReadStartFolderQuietly();
  // The folder to run a change of the shown workspace in ("" for the runner's own); nothing,
  // with the strip saying why, when it is not cloned here or already runs a change.
  std::optional<std::string> FolderForChange(bool AIsChange);

  // A user starts something: the strip is theirs again.
  void StartingText(std::string_view AText);
  void ShowFailure(const std::string& AText);
  void ShowCancelled(std::string_view AWhat);
  void Remember(const TOperation& AOperation, const TCliOutcome& AOutcome);
  void SendRunning();

  TPageChannel& FPage;
  TCompletionPoster<TFrameActions> FPoster;
  std::shared_ptr<ICliRunner> FCli;
  TOperationTable FOperations;
  std::string FShown;             // the workspace whose graph the page shows ("": start folder)
  std::string FStartWorkspaceId;  // the start folder's workspace, once known
  std::string FStartFolder;
  TRepositorySet FStartRepos;                 // what the start folder's latest status showed
  bool FStartFolderHeldNothing = false;       // its latest status read found no workspace
  TRepositorySet FShownRepos;                 // what the shown workspace's latest status showed
  std::map<std::string, std::string> FPaths;  // where each workspace is cloned here
  bool FClosing = false;
  bool FStripHoldsFailure = false;                        // a later refresh leaves the strip alone
  std::optional<std::vector<std::string>> FSweepWaiting;  // the ids of the latest list
  // The start folder's status read ahead of the page, until the page asks for it.
  struct TReadAhead {
    bool Asked = false;  // the page has asked: the read's end shows it
    std::optional<std::pair<TOperation, TResult>> Ended;
  };
  std::optional<TReadAhead> FReadAhead;

  struct TRecord {
    TOperation Operation;
    TCliOutcome Outcome;
    std::chrono::steady_clock::duration Took{};
  };
  std::deque<TRecord> FHistory;  // newest first
  TGraphShown FOnGraphShown;
};

}  // namespace twdesktop
