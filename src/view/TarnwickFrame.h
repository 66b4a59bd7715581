#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/CliRunner.h"
#include "view/MainThreadQueue.h"
#include "view/Operations.h"
#include "view/TarnwickContext.h"
#include "view/WebSurface.h"

namespace twdesktop {

// What a platform shell hands the frame when it makes one.
struct TFramePlatform {
  std::unique_ptr<IWebSurface> Surface;     // the web view and the status strip; the frame owns it
  std::shared_ptr<IMainThreadQueue> Queue;  // shared with the workers, which may outlive the frame
  std::function<std::string()> UserDataFolder;  // the per-user folder for the web view's data
  std::function<std::string()> LoadViewHtml;    // the page text; empty when the program has none
  // Shows a modal error box with the program's caption; may be empty (tests).
  std::function<void(const std::string&)> ShowErrorBox;
  // The clock that tells a page that keeps stopping from one that stopped once; the steady
  // clock when empty.
  std::function<std::chrono::steady_clock::time_point()> Now;
  // Whether the start folder's status is read while the page loads, once the web view exists
  // (TFrameActions::ReadStartStatusAhead). The applications want it; tests that count runs
  // leave it off.
  bool ReadStatusAhead = false;
};

// The view frame: loads the page into the web surface, reads the page's messages and runs each
// action as a CLI command on a worker thread, answering the page on the main thread.
// Every public operation is for the main thread.
class TTarnwickFrame final : private IWebSurfaceListener {
 public:
  explicit TTarnwickFrame(TFramePlatform APlatform);
  ~TTarnwickFrame() override;
  TTarnwickFrame(const TTarnwickFrame&) = delete;
  TTarnwickFrame& operator=(const TTarnwickFrame&) = delete;

  void SetContext(std::shared_ptr<ITarnwickContext> AContext);
  void Activate();

  // Everything that runs now: what it is, where, since when, and how to stop it.
  const TOperationTable& Operations() const;
  // The window is closing: asks every running action to stop, and starts nothing new, also not
  // what their completions would start. The completions still arrive.
  void StopAll();

  // The refresh the shell starts by itself (files changed, the window is back in front): see
  // TFrameActions::RefreshShownIfIdle. Each graph shown is told to AOnGraphShown, so that the
  // shell knows which folders to watch.
  bool RefreshShownIfIdle();
  void SetOnGraphShown(
      std::function<void(const std::optional<std::string>&, const std::string&)> AOnGraphShown);
  // The page's switch for that refresh: AOn is its state as the shell keeps it, which the page
  // is told after "ready"; AOnChanged hears every change the user makes to it.
  void SetAutoRefreshSwitch(bool AOn, std::function<void(bool)> AOnChanged);

 private:
  // The rest of the frame (fields, dispatcher, actions) is private; see TarnwickFrame.cpp.
  void WebViewCreated(bool ASucceeded) override;
  void WebMessageReceived(const std::optional<std::string>& AText) override;
  void WebProcessEnded() override;

  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace twdesktop
