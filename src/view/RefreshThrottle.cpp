/*
 * Turns file changes and a returning focus into one due time. Asks gather into a burst that falls
 * due a settle time after its first ask, and never sooner than a gap after the last refresh.
 * Refreshed, ReadShown and Deferred answer the burst or put it off. TStatusReadStarts takes a
 * snapshot of the running status reads at each Look, so that it can hand ReadShown the earliest
 * start the shown read may have had.
 */
#include "view/RefreshThrottle.h"

#include <algorithm>

namespace twdesktop {

void TRefreshThrottle::FilesChanged(TClock::time_point ANow) {
  if (!FFirstAsk) FFirstAsk = ANow;
  FLastAsk = ANow;
}

void TRefreshThrottle::FocusLost(TClock::time_point ANow) {
  if (!FFocusLostAt) FFocusLostAt = ANow;
}

void TRefreshThrottle::FocusGained(TClock::time_point ANow) {
  if (!FFocusLostAt) return;
  const bool LongAway = ANow - *FFocusLostAt >= kMinAway;
  FFocusLostAt.reset();
  if (!LongAway) return;
  if (!FFirstAsk) FFirstAsk = ANow;
  FLastAsk = ANow;
}

std::optional<TRefreshThrottle::TClock::time_point> TRefreshThrottle::DueAt() const {
  if (!FFirstAsk) return std::nullopt;
  TClock::time_point Due = *FFirstAsk + kSettle;
  // Example: a change at 0, a refresh at 500 and a change at 600 give 600+500 = 1100, but 500+4000
  // = 4500 wins.
  if (FLastRefresh) Due = std::max(Due, *FLastRefresh + kMinGap);
  return Due;
}

void TRefreshThrottle::Refreshed(TClock::time_point ANow) {
  FFirstAsk.reset();
  FLastAsk.reset();
  FLastRefresh = ANow;
}

void TRefreshThrottle::ReadShown(TClock::time_point AStartedAt) {
  if (!FLastRefresh || *FLastRefresh < AStartedAt) FLastRefresh = AStartedAt;
  if (!FFirstAsk || !FLastAsk) return;
  // Example: changes at 0 and 200 and a read that started at 100. The burst now counts from 100,
  // so it falls due at 100+4000 = 4100.
  if (*FLastAsk < AStartedAt) {
    FFirstAsk.reset();
    FLastAsk.reset();
    return;
  }
  // The asks before the read's start are answered; the rest came at the start or later.
  FFirstAsk = std::max(*FFirstAsk, AStartedAt);
}

void TRefreshThrottle::Deferred(TClock::time_point ANow) {
  FLastRefresh = ANow;
}

void TStatusReadStarts::Look(const TOperationTable& AOperations, TClock::time_point ANow) {
  FRunning.clear();
  for (const TOperation& Op : AOperations.All()) {
    if (Op.Kind == EOperationKind::Status) FRunning.emplace(Op.Id, Op.StartedAt);
  }
  FLookedAt = ANow;
}

std::optional<TStatusReadStarts::TClock::time_point> TStatusReadStarts::ShownReadStart(
    const TOperationTable& AOperations, TClock::time_point ANow) {
  // A read never seen started after the last look, and so after every ask made up to it.
  std::optional<TClock::time_point> Earliest;
  // The start is one tick past the look, so an ask made at the very moment of the look counts as
  // coming before this unseen read, and the read answers it.
  if (FLookedAt) Earliest = *FLookedAt + TClock::duration(1);
  for (const auto& [Id, StartedAt] : FRunning) {
    if (AOperations.Find(Id) != nullptr) continue;
    if (!Earliest || StartedAt < *Earliest) Earliest = StartedAt;
  }
  Look(AOperations, ANow);
  return Earliest;
}

}  // namespace twdesktop
