#include "view/TarnwickFrame.h"

#include <iostream>
#include <utility>

#include "core/BridgeMessage.h"
#include "view/BridgeRoute.h"
#include "view/FrameActions.h"
#include "view/FrameTexts.h"
#include "view/PageChannel.h"
#include "view/PageScripts.h"

namespace twdesktop {

struct TTarnwickFrame::TState {
  explicit TState(TFramePlatform&& APlatform)
      : Page(std::move(APlatform.Surface)),
        Actions(Page, std::move(APlatform.Queue)),
        UserDataFolder(std::move(APlatform.UserDataFolder)),
        LoadViewHtml(std::move(APlatform.LoadViewHtml)),
        ShowErrorBox(std::move(APlatform.ShowErrorBox)),
        Now(APlatform.Now ? std::move(APlatform.Now)
                          : [] { return std::chrono::steady_clock::now(); }),
        ReadStatusAhead(APlatform.ReadStatusAhead) {}

  // Declared before the actions so that the actions, and with them every completion still on
  // its way, are shut off before the surface goes.
  TPageChannel Page;
  TFrameActions Actions;
  std::function<std::string()> UserDataFolder;
  std::function<std::string()> LoadViewHtml;
  std::function<void(const std::string&)> ShowErrorBox;
  std::function<std::chrono::steady_clock::time_point()> Now;
  std::shared_ptr<ITarnwickContext> Context;
  std::string ViewHtml;  // kept from activation for the navigation once the web view exists
  bool ReadStatusAhead = false;
  bool Activated = false;
  bool AutoRefresh = true;
  std::function<void(bool)> OnAutoRefreshChanged;
  // When the page was last loaded again after its process ended.
  std::optional<std::chrono::steady_clock::time_point> Reloaded;
};

TTarnwickFrame::TTarnwickFrame(TFramePlatform APlatform)
    : FState(std::make_unique<TState>(std::move(APlatform))) {}

TTarnwickFrame::~TTarnwickFrame() = default;

void TTarnwickFrame::SetContext(std::shared_ptr<ITarnwickContext> AContext) {
  FState->Context = std::move(AContext);
}

void TTarnwickFrame::Activate() {
  TState& S = *FState;
  // Without a context there is no CLI to run and no page to show: the frame stays inert.
  if (!S.Context || S.Activated) return;
  S.Activated = true;
  std::string CliPath = S.Context->CliPath();
  std::string WorkspacePath = S.Context->WorkspacePath();
  // The runner is in place before the web view can exist, so before any message can arrive.
  S.Actions.SetRunner(std::make_shared<TCliRunner>(std::move(CliPath), WorkspacePath),
                      WorkspacePath);
  const std::string Folder = S.UserDataFolder ? S.UserDataFolder() : std::string();
  S.ViewHtml = S.LoadViewHtml ? S.LoadViewHtml() : std::string();
  S.Page.StartCreation(Folder, *this);
}

const TOperationTable& TTarnwickFrame::Operations() const {
  return FState->Actions.Operations();
}

void TTarnwickFrame::StopAll() {
  FState->Actions.StopAll();
}

bool TTarnwickFrame::RefreshShownIfIdle() {
  return FState->Actions.RefreshShownIfIdle();
}

void TTarnwickFrame::SetOnGraphShown(
    std::function<void(const std::optional<std::string>&, const std::string&)> AOnGraphShown) {
  FState->Actions.SetOnGraphShown(std::move(AOnGraphShown));
}

void TTarnwickFrame::SetAutoRefreshSwitch(bool AOn, std::function<void(bool)> AOnChanged) {
  FState->AutoRefresh = AOn;
  FState->OnAutoRefreshChanged = std::move(AOnChanged);
}

void TTarnwickFrame::WebViewCreated(bool ASucceeded) {
  TState& S = *FState;
  if (S.Page.CreationEnded(ASucceeded)) {
    // The web process takes a good part of a second to start and load the page: the status
    // the page asks for first is read meanwhile. Without a web view nothing is read at all.
    if (S.ReadStatusAhead) S.Actions.ReadStartStatusAhead();
    S.Page.NavigateToHtml(S.ViewHtml);
    return;
  }
  if (ASucceeded) return;
  // Nothing is retried, but the user learns why the window stays empty: "ready" would be a lie.
  std::string Reason = S.Page.CreationError();
  if (Reason.empty()) Reason = "the web view could not be created";
  S.Page.SetStatus(WebViewFailedText(Reason));
  if (S.ShowErrorBox) S.ShowErrorBox("The page cannot be shown: " + Reason + ".");
}

namespace {

// A page whose process ends again this soon after it was loaded anew would most likely keep
// ending (a page that exhausts memory, a broken graphics driver): reloading it would only loop.
constexpr std::chrono::seconds kQuickRepeat{10};

}  // namespace

void TTarnwickFrame::WebProcessEnded() {
  TState& S = *FState;
  if (S.Page.State() != EWebViewState::Created) return;
  const auto Now = S.Now();
  if (S.Reloaded && Now - *S.Reloaded < kQuickRepeat) {
    S.Page.PageLost();
    S.Page.HoldStatus(kPageLost);
    if (S.ShowErrorBox) S.ShowErrorBox(std::string(kPageLostBox));
    return;
  }
  S.Reloaded = Now;
  // The reloaded page says "ready", which loads the workspaces and the graph again. Their texts
  // would replace the notice within moments, so it stays until the user acts.
  S.Page.HoldStatus(kPageReloaded);
  S.Page.NavigateToHtml(S.ViewHtml);
}

namespace {

std::string OneLine(std::string AText) {
  for (char& C : AText) {
    if (C == '\n' || C == '\r') C = ' ';
  }
  return AText;
}

}  // namespace

void TTarnwickFrame::WebMessageReceived(const std::optional<std::string>& AText) {
  const TBridgeReadResult Read = ReadBridgeMessage(AText);
  if (Read.Kind == EBridgeRead::Ignored) return;
  if (Read.Kind == EBridgeRead::Rejected) {
    // Nothing runs and nothing reaches the page or the strip; the next message is handled as
    // usual. The line is there for whoever debugs the page.
    std::cerr << "twdesktop: page message rejected: " << OneLine(Read.Error) << '\n';
    return;
  }
  TFrameActions& Actions = FState->Actions;
  for (const TActionCall& Call : RouteBridgeMessage(Read.Message)) {
    // The start-up load keeps a notice on the strip; whatever the user asks for next shows.
    if (Call.Action != EFrameAction::LoadWorkspaces && Call.Action != EFrameAction::RefreshStatus &&
        Call.Action != EFrameAction::TellAutoRefresh) {
      FState->Page.ReleaseStatus();
    }
    switch (Call.Action) {
      case EFrameAction::LoadWorkspaces:
        Actions.LoadWorkspaces();
        break;
      case EFrameAction::RefreshStatus:
      case EFrameAction::SwitchWorkspace:
        Actions.RefreshStatus(Call.Argument);
        break;
      case EFrameAction::RefreshShown:
        Actions.RefreshShown();
        break;
      case EFrameAction::CancelOperation:
        Actions.CancelOperation(Call.Argument);
        break;
      case EFrameAction::ShowDetails:
        Actions.ShowDetails();
        break;
      case EFrameAction::ShowDetailOutput:
        Actions.ShowDetailOutput(Call.Argument);
        break;
      case EFrameAction::PullWorkspace:
        Actions.PullWorkspace();
        break;
      case EFrameAction::CommitWorkspace:
        Actions.CommitWorkspace(Call.Argument);
        break;
      case EFrameAction::ShowDiff:
        Actions.ShowDiff();
        break;
      case EFrameAction::CloneWorkspace:
        Actions.CloneWorkspace(Call.Argument);
        break;
      case EFrameAction::DoLogin:
        Actions.DoLogin(Call.Argument);
        break;
      case EFrameAction::RunNodeAction:
        Actions.RunNodeAction(Call.Argument, Call.Node);
        break;
      case EFrameAction::SetAutoRefresh:
        // Only the two words move the switch; anything else leaves it where it is.
        if (Call.Argument != "on" && Call.Argument != "off") break;
        FState->AutoRefresh = Call.Argument == "on";
        if (FState->OnAutoRefreshChanged) FState->OnAutoRefreshChanged(FState->AutoRefresh);
        break;
      case EFrameAction::TellAutoRefresh:
        FState->Page.ExecuteScript(SetAutoRefreshScript(FState->AutoRefresh));
        break;
    }
  }
}

}  // namespace twdesktop
