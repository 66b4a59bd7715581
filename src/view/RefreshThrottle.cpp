#include "view/RefreshThrottle.h"

#include <algorithm>

namespace twdesktop {

void TRefreshThrottle::FilesChanged(TClock::time_point ANow) {
  if (!FFirstAsk) FFirstAsk = ANow;
}

void TRefreshThrottle::FocusLost(TClock::time_point ANow) {
  if (!FFocusLostAt) FFocusLostAt = ANow;
}

void TRefreshThrottle::FocusGained(TClock::time_point ANow) {
  if (!FFocusLostAt) return;
  const bool LongAway = ANow - *FFocusLostAt >= kMinAway;
  FFocusLostAt.reset();
  if (LongAway && !FFirstAsk) FFirstAsk = ANow;
}

std::optional<TRefreshThrottle::TClock::time_point> TRefreshThrottle::DueAt() const {
  if (!FFirstAsk) return std::nullopt;
  TClock::time_point Due = *FFirstAsk + kSettle;
  if (FLastRefresh) Due = std::max(Due, *FLastRefresh + kMinGap);
  return Due;
}

void TRefreshThrottle::Refreshed(TClock::time_point ANow) {
  FFirstAsk.reset();
  FLastRefresh = ANow;
}

void TRefreshThrottle::Deferred(TClock::time_point ANow) {
  FLastRefresh = ANow;
}

}  // namespace twdesktop
