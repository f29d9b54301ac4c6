/*
 * Decides when a bud ripens at one spot of a plant and which one it is. SetLevel picks the timer
 * and shuffles the indices that take part; Update then either runs the wait or looks after the bud
 * that is out, and RipenNext moves from the first to the second. At most one bud is out, its index
 * held in current_, with -1 for none.
 */
#include "game/plants/buds/bud_place.h"

#include <algorithm>

#include "engine/core/log.h"
#include "game/garden/actions/garden_objects.h"

cBudPlace::cBudPlace() = default;

// Defined here because the header only declares aBud, and destroying the owned buds needs the full
// type.
cBudPlace::~cBudPlace() = default;

void cBudPlace::AddBud(std::unique_ptr<aBud> bud) {
  if (bud) buds_.push_back(std::move(bud));
}

void cBudPlace::FillHarvestPool(int levelIndex, const TLuaTable& level, const TString& key,
                                const TString& file, float fallback) {
  if (levelIndex < 0 || levelIndex >= kLevels) {
    LogPrintf("buds: harvest times for level index %d ignored (levels are 0 to %d)", levelIndex, kLevels - 1);
    return;
  }
  timers_[levelIndex].FillFigures(level, key.CStr(), file, TString::Format("lvl_%d.%s", levelIndex + 1, key),
                                  kSecondsFigure, fallback);
}

void cBudPlace::SetLevel(int levelNumber, float angle, bool flip) {
  const int clamped = std::clamp(levelNumber, 1, kLevels);
  if (clamped != levelNumber) LogPrintf("buds: level %d taken as %d", levelNumber, clamped);
  levelIndex_ = clamped - 1;
  order_.clear();
  // A list shorter than the level would index past its end: only the buds
  // that exist take part.
  cycleSize_ = std::min(clamped, static_cast<int>(buds_.size()));
  if (cycleSize_ < clamped && !reportedShortList_) {
    reportedShortList_ = true;
    LogPrintf("buds: a bud place with %d buds at level %d grows only those", static_cast<int>(buds_.size()),
              clamped);
  }
  RefillOrder();
  for (const std::unique_ptr<aBud>& bud : buds_) {
    bud->SetFlip(flip);
    bud->SetAngle(angle);
  }
}

// Adds to order_ without clearing it, so callers make sure it is empty. With three buds and the
// flips back, front, back it grows from 0 to 1, 0 and then 1, 0, 2; the last index always lands at
// one of the ends.
void cBudPlace::RefillOrder() {
  TMersenneTwister& random = GetGameRandom();
  for (int i = 0; i < cycleSize_; ++i) {
    if (random.RandomFloat() > 0.5f)
      order_.push_back(i);
    else
      order_.push_front(i);
  }
}

void cBudPlace::PlaceBuds(int x, int y, int layer) {
  for (const std::unique_ptr<aBud>& bud : buds_) bud->PlaceAt(TPoint(x, y), layer + kBudLayerOffset);
}

void cBudPlace::SetHarvestWait(int seconds) {
  cRandomPool& timer = timers_[levelIndex_];
  timer.PushNext(static_cast<float>(seconds));
  timer.Draw();
}

void cBudPlace::ForceHarvestWait(float seconds) {
  cRandomPool& timer = timers_[levelIndex_];
  timer.PushNext(seconds);
  // The draw below uses up the first of the two values; the second stays queued for the draw in
  // RipenNext.
  timer.PushNext(seconds);
  timer.Draw();
}

void cBudPlace::DropBud() {
  if (current_ < 0) return;
  aBud& bud = *buds_[current_];
  bud.Hide();
  for (const char* tag : {"GameClick", "CollectHarvest", "HintClickMe"}) bud.RemoveActionTag(TString(tag));
  current_ = -1;
}

void cBudPlace::DropBudAndRestart() {
  if (current_ < 0) return;
  DropBud();
  cRandomPool& timer = timers_[levelIndex_];
  timer.PushNext(0.0f);
  timer.Draw();
}

void cBudPlace::RipenNext() {
  if (current_ >= 0 || order_.empty()) return;
  timers_[levelIndex_].Draw();
  current_ = order_.front();
  order_.pop_front();
  // Refilled at once, so order_ runs empty only when no bud takes part. A new cycle may start with
  // the bud that closed the old one.
  if (order_.empty()) RefillOrder();
  buds_[current_]->Ripen();
}

void cBudPlace::Update(float dt) {
  if (current_ < 0) {
    cRandomPool& timer = timers_[levelIndex_];
    // Checked before the timer advances, so a bud ripens on the update after the one in which its
    // wait ran out.
    if (timer.IsExpired())
      RipenNext();
    else
      timer.Advance(dt);
    return;
  }
  if (!buds_[current_]->IsRipe()) current_ = -1;
  if (current_ >= 0) buds_[current_]->Update(dt);
}
