#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "view/Operations.h"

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

  // A refresh of the shown workspace started here. It answers whatever asked until now, even
  // if it goes wrong: a CLI that fails is not asked again and again.
  void Refreshed(TClock::time_point ANow);
  // A status read of the shown workspace ended and its graph is shown; it started at
  // AStartedAt. Whoever started it (the user's Refresh, the reload after a change, this
  // throttle), it answers what asked before it started. What asked since still asks: the read
  // may have missed it. It counts for the gap as a refresh started then.
  void ReadShown(TClock::time_point AStartedAt);
  // A refresh was due but could not start: the workspace's status is being read already, or a
  // change runs in it. That run counts as a refresh for the gap; the request stays.
  void Deferred(TClock::time_point ANow);

 private:
  std::optional<TClock::time_point> FFirstAsk;  // the start of the burst not yet refreshed
  std::optional<TClock::time_point> FLastAsk;   // and its latest ask
  std::optional<TClock::time_point> FLastRefresh;
  std::optional<TClock::time_point> FFocusLostAt;
};

// When the status read whose graph has just been shown started, as far as the shell can tell.
// The frame only says that a graph is shown, and it has taken the read out of its operations
// table by then; the shell looks at the table itself whenever something asks for a refresh and
// whenever it starts one. A read it saw running that is gone now started when the table said;
// a read it never saw started after its last look. The earliest of those is the answer, so that
// no change is taken as answered by a read that may have started before it.
class TStatusReadStarts {
 public:
  using TClock = TRefreshThrottle::TClock;

  void Look(const TOperationTable& AOperations, TClock::time_point ANow);
  // A graph is shown now: when its read started at the earliest; none before any look. Looks
  // again.
  std::optional<TClock::time_point> ShownReadStart(const TOperationTable& AOperations,
                                                   TClock::time_point ANow);

 private:
  std::map<uint64_t, TClock::time_point> FRunning;  // the status reads of the last look
  std::optional<TClock::time_point> FLookedAt;
};

}  // namespace twdesktop
