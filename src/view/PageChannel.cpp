/*
 * Wraps a web surface in a creation state that runs from NotCreated to Creating, then to Created
 * or Failed, and passes navigation, scripts and messages on only in Created. A lost page turns
 * Created into Failed. Separately, a held status notice withholds later strip texts until it is
 * released, keeping only the last one.
 */
#include "view/PageChannel.h"

#include <utility>

#include "view/PageScripts.h"
#include "view/StatusStripText.h"

namespace twdesktop {

TPageChannel::TPageChannel(std::unique_ptr<IWebSurface> ASurface) : FSurface(std::move(ASurface)) {}

void TPageChannel::StartCreation(const std::string& AUserDataFolder,
                                 IWebSurfaceListener& AListener) {
  // Calls after the first do nothing, even after Failed, so creation is never retried.
  if (FState != EWebViewState::NotCreated) return;
  // Set before the call: the outcome must find the channel waiting for it.
  FState = EWebViewState::Creating;
  FSurface->StartCreation(AUserDataFolder, AListener);
}

bool TPageChannel::CreationEnded(bool ASucceeded) {
  // An outcome that arrives with no creation pending is ignored and returns false.
  if (FState != EWebViewState::Creating) return false;
  FState = ASucceeded ? EWebViewState::Created : EWebViewState::Failed;
  return ASucceeded;
}

void TPageChannel::NavigateToHtml(const std::string& AHtml) {
  if (FState == EWebViewState::Created) FSurface->NavigateToHtml(AHtml);
}

void TPageChannel::ExecuteScript(const std::string& AScript) {
  if (FState == EWebViewState::Created) FSurface->ExecuteScript(AScript);
}

void TPageChannel::PostWebMessage(const std::string& AMessage) {
  if (FState == EWebViewState::Created) FSurface->PostWebMessage(AMessage);
}

void TPageChannel::PageLost() {
  if (FState == EWebViewState::Created) FState = EWebViewState::Failed;
}

void TPageChannel::SetStatus(std::string_view AText) {
  // Only the latest text is kept: if A and then B arrive while a notice is held, release shows B.
  if (FHeld) {
    FWithheld = std::string(AText);
    return;
  }
  FSurface->SetStatusText(StatusStripText(AText));
}

void TPageChannel::HoldStatus(std::string_view AText) {
  // Unholds first so this notice reaches the strip even while another is held, and drops texts
  // withheld for that earlier notice.
  FHeld = false;
  FWithheld.reset();
  SetStatus(AText);
  FHeld = true;
}

void TPageChannel::ReleaseStatus() {
  // Without a page, a notice held is the last word: no user action can follow it.
  if (!FHeld || FState == EWebViewState::Failed) return;
  FHeld = false;
  // The exchange empties FWithheld before SetStatus shows the text. Because FHeld is already
  // false, the text goes straight to the strip.
  if (FWithheld) SetStatus(*std::exchange(FWithheld, std::nullopt));
}

void TPageChannel::ShowError(std::string_view ATitle, std::string_view AHint, bool AShowSignIn) {
  ExecuteScript(ShowErrorScript(ATitle, AHint, AShowSignIn));
}

void TPageChannel::HideError() {
  ExecuteScript(HideErrorScript());
}

}  // namespace twdesktop
