/*
 * Remembers what lately came on the screen and checks the start of a press against it. An arrival
 * is recorded with its time and area, and a button going down looks for the newest one that is
 * still fresh and covers the point. The verdict is kept per button, so the release follows its own
 * press even when the arrival has gone stale meanwhile. Ages are unsigned differences, so they
 * stay right across a clock wrap: from 0xFFFFFF9C to 50 is 150 ms.
 */
#include "engine/ui/press_guard.h"

#include "engine/core/log.h"

namespace {

bool Contains(const TRect& r, TPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Milliseconds from `from` to `to` on the wrapping clock.
uint32_t Since(uint32_t from, uint32_t to) { return to - from; }

}  // namespace

void TPressGuard::Arrived(const TString& what, const TRect* area, uint32_t now) {
  // Arrivals a reaction time old refuse nothing any more.
  std::erase_if(arrivals_, [now](const Arrival& a) { return Since(a.at, now) >= kReactionMs; });
  Arrival arrival;
  arrival.what = what;
  arrival.whole = area == nullptr;
  if (area) arrival.area = *area;
  arrival.at = now;
  arrivals_.push_back(arrival);
  lapseTold_ = false;
}

// An arrival at 1000 gives null at 1299, its name at 1300 and null after that, until Arrived
// clears lapseTold_ again. The pointer leads into arrivals_, so the next Arrived can invalidate
// it.
const TString* TPressGuard::TakeLapse(uint32_t now) {
  if (lapseTold_ || arrivals_.empty() || Since(arrivals_.back().at, now) < kReactionMs) return nullptr;
  lapseTold_ = true;
  return &arrivals_.back().what;
}

const TPressGuard::Arrival* TPressGuard::Find(TPoint at, uint32_t now) const {
  for (auto it = arrivals_.rbegin(); it != arrivals_.rend(); ++it)
    if (Since(it->at, now) < kReactionMs && (it->whole || Contains(it->area, at))) return &*it;
  return nullptr;
}

const TString* TPressGuard::LatestArrival(uint32_t now) const {
  return !arrivals_.empty() && Since(arrivals_.back().at, now) < kReactionMs ? &arrivals_.back().what
                                                                             : nullptr;
}

const TString* TPressGuard::RefusedFor(TPoint at, uint32_t now) const {
  const Arrival* arrival = Find(at, now);
  return arrival ? &arrival->what : nullptr;
}

bool TPressGuard::RefusesDown(Button button, TPoint at, uint32_t now) {
  const Arrival* arrival = Find(at, now);
  held_[button] = arrival != nullptr;
  if (!arrival) return false;
  ++refused_;
  LogPrintf("input: a press at %d,%d, %u ms after %s came by itself, is not taken", at.x, at.y,
            Since(arrival->at, now), arrival->what);
  return true;
}

bool TPressGuard::RefusesUp(Button button) {
  const bool held = held_[button];
  held_[button] = false;
  return held;
}
