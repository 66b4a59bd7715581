#include "view/FrameActions.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/ProgressFinder.h"
#include "core/TextRules.h"
#include "core/WorkspaceDocuments.h"
#include "view/CliCommands.h"
#include "view/CliOutcome.h"
#include "view/FrameTexts.h"
#include "view/PageScripts.h"

namespace twdesktop {

namespace {

// How many finished actions the details view keeps, and how much of each output: enough to
// read any ordinary run whole, bounded so that a day of large diffs does not pile up.
constexpr size_t kHistoryLength = 25;
constexpr size_t kHistoryOutputBytes = size_t{8} * 1024 * 1024;
constexpr size_t kDetailsTailBytes = size_t{64} * 1024;

// One detached thread per call. A thread that cannot be started is reported as false.
bool StartThread(std::function<void()> ABody) {
  try {
    std::thread(std::move(ABody)).detach();
    return true;
  } catch (...) {
    return false;
  }
}

// Why a change failed, in one line: its Summary line, else its last line, else how it ended.
std::string FailureReason(const TCliOutcome& AOutcome) {
  std::string Summary = SummaryLine(AOutcome.Output, "");
  if (!Summary.empty()) return Summary;
  const std::vector<std::string> Lines = OutputLines(AOutcome.Output);
  for (auto It = Lines.rbegin(); It != Lines.rend(); ++It) {
    const std::string_view Line = TrimControls(*It);
    if (!Line.empty()) return std::string(Line);
  }
  if (AOutcome.End == ECliEnd::Signalled) {
    return "ended by signal " + std::to_string(AOutcome.Signal);
  }
  return "exit code " + std::to_string(AOutcome.ExitCode);
}

std::string FirstLine(const std::string& AOutput) {
  const std::vector<std::string> Lines = OutputLines(AOutput);
  return Lines.empty() ? std::string(kNoOutput) : Lines.front();
}

// The script that marks the cards of a change's results document, when its output has one
// where documents are found; AWorkspaceId: the workspace the change ran in.
std::string ResultsScriptIn(const std::string& AOutput, const std::string& AWorkspaceId) {
  const std::string Json = ExtractJson(AOutput);
  return IsResultsDocument(Json) ? LoadResultsScript(Json, AWorkspaceId) : std::string();
}

// The workspace the list says is cloned in AFolder; empty when none is. The same folder may be
// written another way (a link, a trailing slash), so the folders themselves are compared.
std::string WorkspaceInFolder(const std::map<std::string, std::string>& APaths,
                              const std::string& AFolder) {
  if (AFolder.empty()) return {};
  for (const auto& [Id, Path] : APaths) {
    std::error_code Error;
    if (std::filesystem::equivalent(Path, AFolder, Error) && !Error) return Id;
  }
  return {};
}

// At most the last ABytes of a text, from a line start when one comes soon after the cut, else
// from a character start: never half a character, and a long last line is not lost.
std::string TailOf(const std::string& AText, size_t ABytes) {
  constexpr size_t kLineStartWithin = 1024;
  if (AText.size() <= ABytes) return AText;
  size_t Cut = AText.size() - ABytes;
  const size_t LineEnd = AText.find('\n', Cut);
  if (LineEnd != std::string::npos && LineEnd - Cut < kLineStartWithin) {
    return AText.substr(LineEnd + 1);
  }
  while (Cut < AText.size() && (static_cast<unsigned char>(AText[Cut]) & 0xC0) == 0x80) ++Cut;
  return AText.substr(Cut);
}

int64_t MillisecondsSinceEpoch(std::chrono::system_clock::time_point ATime) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(ATime.time_since_epoch()).count();
}

std::string_view EndName(ECliEnd AEnd) {
  switch (AEnd) {
    case ECliEnd::NotStarted:
      return "not-started";
    case ECliEnd::Exited:
      return "exit";
    case ECliEnd::Signalled:
      return "signal";
    case ECliEnd::Stopped:
      return "cancelled";
  }
  return "";
}

void WriteText(rapidjson::Writer<rapidjson::StringBuffer>& AWriter, std::string_view AText) {
  // Our own texts and the decoder's output are valid UTF-8; ids from documents were read back
  // as valid UTF-8 too, so the writer never meets a broken sequence.
  AWriter.String(AText.data(), static_cast<rapidjson::SizeType>(AText.size()));
}

void WriteOperation(rapidjson::Writer<rapidjson::StringBuffer>& AWriter, const TOperation& AOp) {
  AWriter.Key("id");
  WriteText(AWriter, std::to_string(AOp.Id));
  AWriter.Key("kind");
  WriteText(AWriter, OperationKindName(AOp.Kind));
  AWriter.Key("workspace");
  WriteText(AWriter, AOp.WorkspaceId);
  AWriter.Key("repo");
  WriteText(AWriter, AOp.RepoId);
  AWriter.Key("action");
  WriteText(AWriter, AOp.Action);
  AWriter.Key("command");
  WriteText(AWriter, AOp.CommandLine);
  AWriter.Key("startedAt");
  AWriter.Int64(MillisecondsSinceEpoch(AOp.StartedAtWall));
}

TOperation MakeOperation(EOperationKind AKind, std::string AWorkspaceId, std::string ACommandLine,
                         std::string ARepoId = {}, std::string AAction = {}) {
  TOperation Op;
  Op.Kind = AKind;
  Op.WorkspaceId = std::move(AWorkspaceId);
  Op.CommandLine = std::move(ACommandLine);
  Op.RepoId = std::move(ARepoId);
  Op.Action = std::move(AAction);
  return Op;
}

}  // namespace

TFrameActions::TResult TFrameActions::ReadStatus(const TWorker& AWorker, const TCliArgs& AArgs) {
  TResult R;
  R.Outcome = AWorker.Run(AArgs);
  R.Text = ExtractJson(R.Outcome.Output);
  return R;
}

TFrameActions::TResult TFrameActions::ReadStatusToShow(const TWorker& AWorker,
                                                       const TCliArgs& AArgs) {
  TResult R = ReadStatus(AWorker, AArgs);
  if (!R.Text.empty()) R.Script = LoadGraphScript(R.Text);
  return R;
}

TCliOutcome TFrameActions::TWorker::Run(TCliArgs AArgs, TProgressCallback AOnProgress) const {
  return Cli->Execute({std::move(AArgs), WorkDir, std::move(AOnProgress), Stopper});
}

TFrameActions::TFrameActions(TPageChannel& APage, std::shared_ptr<IMainThreadQueue> AQueue)
    : FPage(APage), FPoster(std::move(AQueue), *this) {
  FOperations.SetOnChanged([this] { SendRunning(); });
}

TFrameActions::~TFrameActions() {
  FPoster.Close();
}

void TFrameActions::SetRunner(std::shared_ptr<ICliRunner> ACli, std::string AStartFolder) {
  FCli = std::move(ACli);
  FStartFolder = std::move(AStartFolder);
}

void TFrameActions::StopAll() {
  FClosing = true;
  FOperations.StopAll();
}

void TFrameActions::Launch(TOperation AOperation, std::string AWorkDir, TWork AWork, TDone ADone) {
  const uint64_t Id = FOperations.Add(std::move(AOperation));
  const TOperation& Added = *FOperations.Find(Id);
  TWorker Worker{FCli, Added.Stopper, std::move(AWorkDir), FPoster};
  const bool Started = StartThread(
      [Worker = std::move(Worker), Id, Work = std::move(AWork), Done = std::move(ADone)]() mutable {
        // An error inside the work ends it quietly: the entry still leaves the table, and the
        // strip keeps its starting text.
        auto Result = std::make_shared<std::optional<TResult>>();
        try {
          *Result = Work(Worker);
        } catch (...) {
        }
        Worker.Poster.Post([Id, Result, Done = std::move(Done)](TFrameActions& ASelf) {
          const TOperation* Op = ASelf.FOperations.Find(Id);
          if (Op == nullptr) return;
          const TOperation Ended = *Op;
          ASelf.FOperations.Remove(Id);
          if (!Result->has_value()) return;
          ASelf.Remember(Ended, (*Result)->Outcome);
          Done(ASelf, Ended, **Result);
        });
      });
  if (!Started) FOperations.Remove(Id);
}

void TFrameActions::StartingText(std::string_view AText) {
  FStripHoldsFailure = false;
  FPage.SetStatus(AText);
}

void TFrameActions::ShowFailure(const std::string& AText) {
  FPage.SetStatus(AText);
  FPage.ExecuteScript(ActionFailedScript(AText));
  FStripHoldsFailure = true;
}

void TFrameActions::ShowCancelled(std::string_view AWhat) {
  FPage.SetStatus(CancelledText(AWhat));
  FStripHoldsFailure = true;
}

std::string TFrameActions::ShownKey() const {
  return FShown.empty() ? FStartWorkspaceId : FShown;
}

bool TFrameActions::IsStartWorkspace(const std::string& AWorkspaceId) const {
  return AWorkspaceId.empty() || AWorkspaceId == FStartWorkspaceId;
}

const TOperation* TFrameActions::ChangeInWorkspace(const std::string& AWorkspaceId) const {
  if (const TOperation* Op = FOperations.ChangeIn(AWorkspaceId)) return Op;
  // A change started before the start folder's id was known is filed under "".
  if (!FStartWorkspaceId.empty() && IsStartWorkspace(AWorkspaceId)) {
    return FOperations.ChangeIn(AWorkspaceId.empty() ? FStartWorkspaceId : std::string());
  }
  return nullptr;
}

bool TFrameActions::ReadsStatusOfShown() const {
  if (FOperations.ReadsStatusOf(FShown)) return true;
  if (FStartWorkspaceId.empty() || !IsStartWorkspace(FShown)) return false;
  return FOperations.ReadsStatusOf(FShown.empty() ? FStartWorkspaceId : std::string());
}

void TFrameActions::LearnStartWorkspace(const std::string& AWorkspaceId) {
  if (AWorkspaceId.empty() || AWorkspaceId == FStartWorkspaceId) return;
  FStartWorkspaceId = AWorkspaceId;
  FPage.ExecuteScript(SetStartWorkspaceScript(AWorkspaceId));
}

// A CLI that names neither the start folder's workspace nor any workspace's folder leaves the
// host unable to tell which row of the list is the start folder's: a user who picks that row
// would find every change refused. Two workspaces that show the same root and the same modules
// are one workspace, so its changes may run in the start folder. A CLI that does give folders
// is believed: a workspace it gives none for is not cloned here.
void TFrameActions::MatchStartWorkspace() {
  if (!FStartWorkspaceId.empty() || FShown.empty() || !FPaths.empty()) return;
  if (FStartRepos.Empty() || !(FStartRepos == FShownRepos)) return;
  LearnStartWorkspace(FShown);
}

std::optional<std::string> TFrameActions::FolderForChange(bool AIsChange) {
  if (AIsChange) {
    if (const TOperation* Running = ChangeInWorkspace(ShownKey())) {
      const std::string What = Running->Kind == EOperationKind::Node
                                   ? Running->Action + "(" + Running->RepoId + ")"
                                   : std::string(OperationKindName(Running->Kind));
      FPage.SetStatus(AlreadyRunningText(What, ShownKey()));
      return std::nullopt;
    }
  }
  if (IsStartWorkspace(FShown)) return std::string();
  const auto It = FPaths.find(FShown);
  if (It == FPaths.end()) {
    // A list without any folder comes from a CLI that does not say where workspaces are.
    FPage.SetStatus(FPaths.empty() ? FolderNotKnownText(FShown) : NotClonedHereText(FShown));
    return std::nullopt;
  }
  return It->second;
}

bool TFrameActions::RefreshShownIfIdle() {
  if (!FCli || FClosing) return false;
  if (ReadsStatusOfShown() || ChangeInWorkspace(ShownKey()) != nullptr) return false;
  RefreshStatusIn(FShown, true);
  return true;
}

void TFrameActions::RefreshShown() {
  RefreshStatus(FShown);
}

void TFrameActions::RefreshStatus(const std::string& AWorkspaceId) {
  if (!FCli || FClosing) return;
  FStripHoldsFailure = false;
  // The page asked for this workspace, so it already shows it as chosen.
  if (AWorkspaceId != FShown) FShownRepos = {};
  FShown = AWorkspaceId;
  if (AWorkspaceId.empty() && FReadAhead && !FReadAhead->Asked) {
    if (!FReadAhead->Ended) {
      FPage.SetStatus("  " + CommandLineText(WorkspaceStatusCommand("")) + " ...");
      FReadAhead->Asked = true;
      return;
    }
    auto [Op, Result] = std::move(*FReadAhead->Ended);
    FReadAhead.reset();
    if (std::chrono::steady_clock::now() - Op.StartedAt < kReadAheadFresh) {
      FPage.SetStatus("  " + Op.CommandLine + " ...");
      ShowStatusRead(Op, Result, false);
      StartWaitingSweep();
      return;
    }
  }
  RefreshStatusIn(AWorkspaceId);
}

void TFrameActions::ReadStartStatusAhead() {
  if (!FCli || FClosing || FReadAhead) return;
  // Assigned rather than emplaced: clang decides whether the struct can be default-constructed
  // while the class that declares it is still incomplete, and answers no.
  FReadAhead = TReadAhead{};
  TCliArgs Args = WorkspaceStatusCommand("");
  TOperation Op = MakeOperation(EOperationKind::Status, "", CommandLineText(Args));
  Launch(
      std::move(Op), "",
      [Args = std::move(Args)](const TWorker& AWorker) { return ReadStatusToShow(AWorker, Args); },
      [](TFrameActions& ASelf, const TOperation& AOp, TResult& R) {
        if (!ASelf.FReadAhead) return;
        if (!ASelf.FReadAhead->Asked) {
          ASelf.FReadAhead->Ended.emplace(AOp, std::move(R));
          return;
        }
        ASelf.FReadAhead.reset();
        ASelf.ShowStatusRead(AOp, R, false);
        ASelf.StartWaitingSweep();
      });
}

// The refresh that follows an action leaves a failure on the strip: the graph reloads, and
// the user still reads why the action failed.
void TFrameActions::RefreshStatusIn(const std::string& AWorkspaceId, bool AByItself) {
  if (!FCli || FClosing) return;
  if (AWorkspaceId != FShown) {
    // The host moves the graph by itself (to a workspace just cloned): the sidebar follows.
    FShown = AWorkspaceId;
    FShownRepos = {};
    FPage.ExecuteScript(ShowWorkspaceScript(FShown));
  }
  TCliArgs Args = WorkspaceStatusCommand(AWorkspaceId);
  const std::string Line = CommandLineText(Args);
  if (!FStripHoldsFailure && !AByItself) FPage.SetStatus("  " + Line + " ...");
  TOperation Op = MakeOperation(EOperationKind::Status, AWorkspaceId, Line);
  Launch(
      std::move(Op), "",
      [Args = std::move(Args)](const TWorker& AWorker) { return ReadStatusToShow(AWorker, Args); },
      [AByItself](TFrameActions& ASelf, const TOperation& AOp, TResult& R) {
        ASelf.ShowStatusRead(AOp, R, AByItself);
        ASelf.StartWaitingSweep();
      });
}

void TFrameActions::ShowStatusRead(const TOperation& AOp, TResult& R, bool AByItself) {
  TPageChannel& Page = FPage;
  // The user has chosen another workspace since: this graph is no longer wanted.
  if (AOp.WorkspaceId != FShown) return;
  const bool Quiet = FStripHoldsFailure;
  if (R.Outcome.End == ECliEnd::Stopped) {
    if (!Quiet) ShowCancelled("status read");
  } else if (!R.Outcome.Started()) {
    Page.ShowError(CliNotFoundTitle(), CliNotFoundHint(), false);
    if (!Quiet) Page.SetStatus(kCliNotFound);
  } else if (!R.Text.empty()) {
    if (AOp.WorkspaceId.empty()) {
      FStartFolderHeldNothing = false;
      FStartRepos = StatusRepositories(R.Text);
      LearnStartWorkspace(StatusWorkspaceId(R.Text));
    }
    FShownRepos = StatusRepositories(R.Text);
    MatchStartWorkspace();
    Page.ExecuteScript(R.Script);
    Page.HideError();
    if (!Quiet && !AByItself) Page.SetStatus(kStatusUpdated);
    if (FOnGraphShown) {
      std::optional<std::string> Folder;
      if (IsStartWorkspace(AOp.WorkspaceId)) {
        Folder = std::string();
      } else if (const auto It = FPaths.find(AOp.WorkspaceId); It != FPaths.end()) {
        Folder = It->second;
      }
      FOnGraphShown(Folder, R.Text);
    }
  } else if (AsksForSignIn(R.Outcome.Output)) {
    Page.ShowError(kNotLoggedInTitle, kNotLoggedInHint, true);
    if (!Quiet) Page.SetStatus(kStatusNoData);
  } else {
    if (AOp.WorkspaceId.empty()) FStartFolderHeldNothing = true;
    Page.ShowError(kNothingClonedTitle, kNothingClonedHint, false);
    if (!Quiet) Page.SetStatus(kStatusNoData);
  }
}

void TFrameActions::ReadStartFolderQuietly() {
  if (!FCli || FClosing) return;
  TCliArgs Args = WorkspaceStatusCommand("");
  TOperation Op = MakeOperation(EOperationKind::Status, "", CommandLineText(Args));
  Launch(
      std::move(Op), "",
      [Args = std::move(Args)](const TWorker& AWorker) { return ReadStatus(AWorker, Args); },
      [](TFrameActions& ASelf, const TOperation&, TResult& R) {
        if (R.Text.empty()) return;
        ASelf.FStartFolderHeldNothing = false;
        ASelf.FStartRepos = StatusRepositories(R.Text);
        ASelf.LearnStartWorkspace(StatusWorkspaceId(R.Text));
        ASelf.MatchStartWorkspace();
      });
}

void TFrameActions::LoadWorkspaces() {
  if (!FCli || FClosing) return;
  TCliArgs Args = WorkspaceListCommand();
  TOperation Op = MakeOperation(EOperationKind::List, "", CommandLineText(Args));
  Launch(
      std::move(Op), "",
      [Args = std::move(Args), StartFolder = FStartFolder](const TWorker& AWorker) {
        TResult R;
        R.Outcome = AWorker.Run(Args);
        const std::string Json = ExtractJson(R.Outcome.Output);
        if (Json.empty()) return R;
        R.Script = LoadWorkspacesScript(Json);
        R.Ids = WorkspaceIds(Json);
        R.Paths = WorkspacePaths(Json);
        R.StartId = WorkspaceInFolder(R.Paths, StartFolder);
        return R;
      },
      [](TFrameActions& ASelf, const TOperation&, TResult& R) {
        if (R.Script.empty()) return;
        ASelf.FPaths = std::move(R.Paths);
        // The page has the list before the sweep can colour any of its dots, and before it is
        // told which of its rows is the start folder's.
        ASelf.FPage.ExecuteScript(R.Script);
        ASelf.LearnStartWorkspace(R.StartId);
        // The sweep reads every workspace's status: it would compete with the read of the one
        // on screen (at start-up, the first graph the user waits for), so it waits for that.
        if (ASelf.ReadsStatusOfShown()) {
          ASelf.FSweepWaiting = std::move(R.Ids);
        } else {
          ASelf.FSweepWaiting.reset();
          ASelf.SweepStatus(std::move(R.Ids));
        }
      });
}

void TFrameActions::StartWaitingSweep() {
  if (!FSweepWaiting || ReadsStatusOfShown()) return;
  std::vector<std::string> Ids = std::move(*FSweepWaiting);
  FSweepWaiting.reset();
  SweepStatus(std::move(Ids));
}

// One run at a time: the sweep never has two status commands running side by side, and
// colours every dot with one script at the end.
void TFrameActions::SweepStatus(std::vector<std::string> AIds) {
  if (!FCli || FClosing || AIds.empty()) return;
  TOperation Op =
      MakeOperation(EOperationKind::Sweep, "", CommandLineText(WorkspaceStatusCommand("<id>")));
  Launch(
      std::move(Op), "",
      [Ids = std::move(AIds)](const TWorker& AWorker) {
        TResult R;
        for (const std::string& Id : Ids) {
          if (AWorker.Stopper->StopRequested()) break;
          TCliOutcome Outcome = AWorker.Run(WorkspaceStatusCommand(Id));
          if (!Outcome.Started()) continue;
          const std::string State = WorkspaceState(ExtractJson(Outcome.Output));
          if (!State.empty()) R.Script += WorkspaceDotCall(Id, State);
        }
        // The sweep's own outcome: one workspace that could not be read leaves its dot grey
        // and is no failure of the whole.
        R.Outcome.End = AWorker.Stopper->StopRequested() ? ECliEnd::Stopped : ECliEnd::Exited;
        R.Outcome.ExitCode = 0;
        return R;
      },
      [](TFrameActions& ASelf, const TOperation&, TResult& R) {
        if (!R.Script.empty()) ASelf.FPage.ExecuteScript(R.Script);
      });
}

void TFrameActions::DoLogin(const std::string& AToken) {
  if (!FCli || FClosing) return;
  StartingText(kLoginStarted);
  TCliArgs Args = LoginCommand(AToken);
  TOperation Op = MakeOperation(EOperationKind::Login, "", CommandLineForDisplay(Args));
  Launch(
      std::move(Op), "",
      [Args = std::move(Args)](const TWorker& AWorker) {
        TResult R;
        R.Outcome = AWorker.Run(Args);
        return R;
      },
      [](TFrameActions& ASelf, const TOperation&, TResult& R) {
        // A CLI that exits with an error has not signed in, whatever its words say.
        const bool SignedIn = R.Outcome.Succeeded() && LoginSucceeded(R.Outcome.Output);
        if (!SignedIn) {
          // The card and its sign-in form stay, so another token can be pasted.
          ASelf.FPage.SetStatus(kLoginFailed);
          const std::string Reason =
              R.Outcome.Started() ? FirstLine(R.Outcome.Output) : CliNotFoundTitle();
          ASelf.FPage.ExecuteScript(LoginFailedScript(Reason));
          return;
        }
        ASelf.FPage.HideError();
        ASelf.FPage.SetStatus(kLoginOk);
        ASelf.LoadWorkspaces();
        ASelf.RefreshStatus(ASelf.FShown);
      });
}

void TFrameActions::CloneWorkspace(const std::string& AWorkspaceId) {
  if (!FCli || FClosing) return;
  if (const TOperation* Running = ChangeInWorkspace(AWorkspaceId)) {
    FPage.SetStatus(AlreadyRunningText(OperationKindName(Running->Kind), AWorkspaceId));
    return;
  }
  StartingText("  cloning workspace " + AWorkspaceId + " ...");
  TCliArgs Args = CloneCommand(AWorkspaceId);
  TOperation Op = MakeOperation(EOperationKind::Clone, AWorkspaceId, CommandLineText(Args));
  Launch(
      std::move(Op), "",
      [Args = std::move(Args), Id = AWorkspaceId](const TWorker& AWorker) {
        // Only the newest progress line waits on the main thread: a CLI that floods progress
        // costs one queued update, not one per read. The latest line still wins, and every
        // update arrives before the completion, which the same queue carries.
        struct TSlot {
          std::mutex Mutex;
          std::string Latest;
          bool Queued = false;
        };
        auto Slot = std::make_shared<TSlot>();
        // Each read costs what it added: the finder remembers how far it has looked.
        TProgressFinder Finder;
        const auto OnProgress = [&AWorker, &Finder, Slot](const std::string& AOutputSoFar) {
          const std::optional<std::string_view> Line = Finder.Find(AOutputSoFar);
          if (!Line) return;
          std::lock_guard Lock(Slot->Mutex);
          Slot->Latest.assign(*Line);
          if (Slot->Queued) return;
          Slot->Queued = true;
          AWorker.Poster.Post([Slot](TFrameActions& ASelf) {
            std::string Text;
            {
              std::lock_guard Lock(Slot->Mutex);
              Slot->Queued = false;
              Text = Slot->Latest;
            }
            ASelf.FPage.SetStatus("  cloning: " + Text);
          });
        };
        TResult R;
        R.Outcome = AWorker.Run(Args, OnProgress);
        R.Text = SummaryLine(R.Outcome.Output, kCloneDefault);
        R.ResultsScript = ResultsScriptIn(R.Outcome.Output, Id);
        return R;
      },
      [](TFrameActions& ASelf, const TOperation& AOp, TResult& R) {
        if (!R.Outcome.Started()) {
          ASelf.FPage.SetStatus(kCloneFailed);
          return;
        }
        if (!R.ResultsScript.empty()) ASelf.FPage.ExecuteScript(R.ResultsScript);
        if (R.Outcome.End == ECliEnd::Stopped) {
          ASelf.ShowCancelled("clone");
        } else if (!R.Outcome.Succeeded()) {
          ASelf.ShowFailure(FailedText("clone", FailureReason(R.Outcome)));
        } else {
          ASelf.FPage.SetStatus("  " + R.Text);
        }
        ASelf.LoadWorkspaces();
        ASelf.RefreshStatusIn(AOp.WorkspaceId);
        // A clone into a start folder that held no workspace may have made it the cloned one.
        if (ASelf.FStartFolderHeldNothing) ASelf.ReadStartFolderQuietly();
      });
}

void TFrameActions::PullWorkspace() {
  if (!FCli || FClosing) return;
  const std::optional<std::string> Folder = FolderForChange(true);
  if (!Folder) return;
  StartingText(kPullStarted);
  TCliArgs Args = UpdateCommand();
  TOperation Op = MakeOperation(EOperationKind::Pull, ShownKey(), CommandLineText(Args));
  Launch(
      std::move(Op), *Folder,
      [Args = std::move(Args), Id = ShownKey()](const TWorker& AWorker) {
        TResult R;
        R.Outcome = AWorker.Run(Args);
        R.Text = SummaryLine(R.Outcome.Output, kPullDefault);
        R.ResultsScript = ResultsScriptIn(R.Outcome.Output, Id);
        return R;
      },
      [](TFrameActions& ASelf, const TOperation&, TResult& R) {
        if (!R.Outcome.Started()) {
          ASelf.FPage.SetStatus(kPullFailed);
          return;
        }
        if (!R.ResultsScript.empty()) ASelf.FPage.ExecuteScript(R.ResultsScript);
        if (R.Outcome.End == ECliEnd::Stopped) {
          ASelf.ShowCancelled("pull");
        } else if (!R.Outcome.Succeeded()) {
          ASelf.ShowFailure(FailedText("pull", FailureReason(R.Outcome)));
        } else {
          ASelf.FPage.SetStatus("  " + R.Text);
        }
        ASelf.RefreshStatusIn(ASelf.FShown);
      });
}

void TFrameActions::CommitWorkspace(const std::string& AMessage) {
  if (!FCli || FClosing) return;
  const std::optional<std::string> Folder = FolderForChange(true);
  if (!Folder) return;
  StartingText(kCommitStarted);
  TCliArgs Args = CommitCommand(AMessage);
  TOperation Op = MakeOperation(EOperationKind::Commit, ShownKey(), CommandLineText(Args));
  Launch(
      std::move(Op), *Folder,
      [Args = std::move(Args), Id = ShownKey()](const TWorker& AWorker) {
        TResult R;
        R.Outcome = AWorker.Run(Args);
        R.Text = SummaryLine(R.Outcome.Output, kCommitDefault);
        R.ResultsScript = ResultsScriptIn(R.Outcome.Output, Id);
        return R;
      },
      [](TFrameActions& ASelf, const TOperation&, TResult& R) {
        if (!R.Outcome.Started()) {
          ASelf.FPage.SetStatus(kCommitFailed);
          return;
        }
        if (!R.ResultsScript.empty()) ASelf.FPage.ExecuteScript(R.ResultsScript);
        if (R.Outcome.End == ECliEnd::Stopped) {
          ASelf.ShowCancelled("commit");
        } else if (!R.Outcome.Succeeded()) {
          ASelf.ShowFailure(FailedText("commit", FailureReason(R.Outcome)));
        } else {
          ASelf.FPage.SetStatus("  " + R.Text);
        }
        ASelf.RefreshStatusIn(ASelf.FShown);
      });
}

void TFrameActions::ShowDiff() {
  if (!FCli || FClosing) return;
  const std::optional<std::string> Folder = FolderForChange(false);
  if (!Folder) return;
  StartingText(kDiffStarted);
  TCliArgs Args = DiffCommand();
  TOperation Op = MakeOperation(EOperationKind::Diff, ShownKey(), CommandLineText(Args));
  Launch(
      std::move(Op), *Folder,
      [Args = std::move(Args)](const TWorker& AWorker) {
        TResult R;
        R.Outcome = AWorker.Run(Args);
        // A large diff's script is built here, not on the main thread.
        const std::string Json = ExtractJson(R.Outcome.Output);
        if (!Json.empty()) R.Script = LoadDiffScript(Json);
        return R;
      },
      [](TFrameActions& ASelf, const TOperation&, TResult& R) {
        if (R.Outcome.End == ECliEnd::Stopped) {
          ASelf.ShowCancelled("diff");
          return;
        }
        if (!R.Outcome.Started() || R.Script.empty()) {
          ASelf.FPage.SetStatus(kDiffNoOutput);
          return;
        }
        ASelf.FPage.ExecuteScript(R.Script);
        ASelf.FPage.SetStatus(kDiffLoaded);
      });
}

void TFrameActions::RunNodeAction(const std::string& AAction, const std::string& ANode) {
  if (FClosing) return;
  if (!FCli) {
    FPage.SetStatus(CliNotFoundStatus());
    return;
  }
  const std::optional<std::string> Folder = FolderForChange(true);
  if (!Folder) return;
  StartingText("  running: tw workspace " + AAction + " ...");
  TCliArgs Args = NodeActionCommand(AAction, ANode);
  TOperation Op =
      MakeOperation(EOperationKind::Node, ShownKey(), CommandLineText(Args), ANode, AAction);
  Launch(
      std::move(Op), *Folder,
      [Args = std::move(Args), Id = ShownKey()](const TWorker& AWorker) {
        TResult R;
        R.Outcome = AWorker.Run(Args);
        R.Text = FirstLine(R.Outcome.Output);
        R.ResultsScript = ResultsScriptIn(R.Outcome.Output, Id);
        return R;
      },
      [](TFrameActions& ASelf, const TOperation& AOp, TResult& R) {
        if (!R.Outcome.Started()) {
          ASelf.FPage.SetStatus(CliNotFoundStatus());
          return;
        }
        if (!R.ResultsScript.empty()) ASelf.FPage.ExecuteScript(R.ResultsScript);
        const std::string Text = "  " + AOp.Action + "(" + AOp.RepoId + ")  ->  " + R.Text;
        if (R.Outcome.End == ECliEnd::Stopped) {
          ASelf.ShowCancelled(AOp.Action + "(" + AOp.RepoId + ")");
        } else if (!R.Outcome.Succeeded()) {
          ASelf.ShowFailure(Text);
        } else {
          ASelf.FPage.SetStatus(Text);
        }
        ASelf.FPage.PostWebMessage(ResultMessage(AOp.RepoId, AOp.Action, R.Outcome.Succeeded()));
        // A stopped action may have left its repository half done: the graph shows how.
        if (R.Outcome.End == ECliEnd::Stopped) ASelf.RefreshStatusIn(ASelf.FShown);
      });
}

void TFrameActions::CancelOperation(const std::string& AId) {
  uint64_t Id = 0;
  const auto [End, Error] = std::from_chars(AId.data(), AId.data() + AId.size(), Id);
  if (Error != std::errc() || End != AId.data() + AId.size()) return;
  if (const TOperation* Op = FOperations.Find(Id)) Op->Stopper->Stop();
}

void TFrameActions::Remember(const TOperation& AOperation, const TCliOutcome& AOutcome) {
  // Reads that went well would crowd out the actions the user wants to look back at.
  const bool Read = !IsChange(AOperation.Kind) && AOperation.Kind != EOperationKind::Login;
  if (Read && AOutcome.Succeeded()) return;
  if (AOperation.Kind == EOperationKind::Sweep) return;
  TRecord Record{AOperation, AOutcome, std::chrono::steady_clock::now() - AOperation.StartedAt};
  std::string& Output = Record.Outcome.Output;
  if (Output.size() > kHistoryOutputBytes) {
    Output = "[earlier output left out]\n" + TailOf(Output, kHistoryOutputBytes);
  }
  FHistory.push_front(std::move(Record));
  if (FHistory.size() > kHistoryLength) FHistory.pop_back();
}

void TFrameActions::ShowDetails() {
  rapidjson::StringBuffer Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> Writer(Buffer);
  Writer.StartObject();
  Writer.Key("actions");
  Writer.StartArray();
  for (const TRecord& Record : FHistory) {
    Writer.StartObject();
    WriteOperation(Writer, Record.Operation);
    Writer.Key("durationMs");
    Writer.Int64(std::chrono::duration_cast<std::chrono::milliseconds>(Record.Took).count());
    Writer.Key("end");
    WriteText(Writer, EndName(Record.Outcome.End));
    Writer.Key("exitCode");
    Writer.Int(Record.Outcome.ExitCode);
    Writer.Key("signal");
    Writer.Int(Record.Outcome.Signal);
    // A day of large outputs would make one script of hundreds of megabytes: the view gets the
    // end of each output (where a failure says why), and the whole of one when asked.
    const std::string& Output = Record.Outcome.Output;
    Writer.Key("output");
    if (Output.size() > kDetailsTailBytes) {
      WriteText(Writer, TailOf(Output, kDetailsTailBytes));
      Writer.Key("outputCut");
      Writer.Bool(true);
      Writer.Key("outputBytes");
      Writer.Uint64(Output.size());
    } else {
      WriteText(Writer, Output);
    }
    Writer.EndObject();
  }
  Writer.EndArray();
  Writer.EndObject();
  FPage.ExecuteScript(LoadDetailsScript(std::string_view(Buffer.GetString(), Buffer.GetSize())));
}

void TFrameActions::ShowDetailOutput(const std::string& AId) {
  for (const TRecord& Record : FHistory) {
    if (std::to_string(Record.Operation.Id) != AId) continue;
    FPage.ExecuteScript(LoadDetailOutputScript(AId, Record.Outcome.Output));
    return;
  }
}

void TFrameActions::SendRunning() {
  rapidjson::StringBuffer Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> Writer(Buffer);
  Writer.StartArray();
  for (const TOperation& Op : FOperations.All()) {
    Writer.StartObject();
    WriteOperation(Writer, Op);
    Writer.Key("change");
    Writer.Bool(IsChange(Op.Kind));
    Writer.EndObject();
  }
  Writer.EndArray();
  FPage.ExecuteScript(SetRunningScript(std::string_view(Buffer.GetString(), Buffer.GetSize())));
}

}  // namespace twdesktop
