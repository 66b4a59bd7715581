#pragma once

#include <chrono>
#include <optional>

namespace twdesktop {

// When the shown workspace is read again by itself: after its files changed or the window
// came back to the front. Changes come in bursts (a checkout, a build, an editor's save), so a
// burst is gathered for a moment, and refreshes keep a gap between them, so that files that
// change all the time cost one status run every few seconds and no more. The clock is passed
// in, so the rule is the same in a test and on screen.
class TRefreshThrottle {
 public:
  using TClock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kSettle{500};
  static constexpr std::chrono::milliseconds kMinGap{4000};
  // The focus must have been away this long for its return to count: a window that is mapped,
  // or flicked past by the user, hands the focus back and forth within moments.
  static constexpr std::chrono::milliseconds kMinAway{1000};

  // Something in the workspace's folders changed.
  void FilesChanged(TClock::time_point ANow);
  // The window lost or gained the focus. Gaining it asks for a refresh only after it was lost
  // for a while: the window's first showing already loads the page.
  void FocusLost(TClock::time_point ANow);
  void FocusGained(TClock::time_point ANow);

  // When a refresh is due (now or in the past: at once); none while nothing asks for one.
  std::optional<TClock::time_point> DueAt() const;

  // A refresh of the shown workspace started (from here or at the user's request).
  void Refreshed(TClock::time_point ANow);
  // A refresh was due but could not start: the workspace's status is being read already, or a
  // change runs in it. That run counts as a refresh for the gap; the request stays.
  void Deferred(TClock::time_point ANow);

 private:
  std::optional<TClock::time_point> FFirstAsk;  // the start of the burst not yet refreshed
  std::optional<TClock::time_point> FLastRefresh;
  std::optional<TClock::time_point> FFocusLostAt;
};

}  // namespace twdesktop
