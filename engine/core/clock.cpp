/*
 * Derives the clock's time on demand from a reading of its source, so nothing has to tick. SetTime
 * records a starting point; the running time is the base plus what has elapsed since then, less
 * the paused time. Pause stores a frozen value that GetTime returns until Start. Tasks are not
 * copied, and the destructor releases those still attached.
 */
#include "engine/core/clock.h"

#include <algorithm>

#include "engine/core/task.h"

TClock::TClock(const TTimeSource* source) : source_(source) {}

TClock::TClock(const TClock& other)
    : source_(other.source_),
      paused_(other.paused_),
      started_(other.started_),
      startTime_(other.startTime_),
      baseTime_(other.baseTime_),
      frozenTime_(other.frozenTime_),
      pausedTotal_(other.pausedTotal_) {}

// tasks_ is left alone: tasks already on this clock stay and follow the new time.
TClock& TClock::operator=(const TClock& other) {
  if (this == &other) return *this;
  source_ = other.source_;
  paused_ = other.paused_;
  started_ = other.started_;
  startTime_ = other.startTime_;
  baseTime_ = other.baseTime_;
  frozenTime_ = other.frozenTime_;
  pausedTotal_ = other.pausedTotal_;
  return *this;
}

TClock::~TClock() {
  // SetClock detaches each task, so take them from the back.
  while (!tasks_.empty()) tasks_.back()->SetClock(nullptr);
}

void TClock::Detach(TAnimTask* task) {
  const auto it = std::find(tasks_.begin(), tasks_.end(), task);
  if (it != tasks_.end()) tasks_.erase(it);
}

uint32_t TClock::SourceTime() const {
  return source_ != nullptr ? source_->GetMilliseconds() : GetPlatformTime();
}

uint32_t TClock::RunningTime() const { return baseTime_ + (SourceTime() - startTime_) - pausedTotal_; }

uint32_t TClock::GetTime() const { return paused_ ? frozenTime_ : RunningTime(); }

void TClock::SetTime(uint32_t t) {
  startTime_ = SourceTime();
  baseTime_ = t;
  frozenTime_ = t;
  pausedTotal_ = 0;
}

void TClock::Start() {
  if (!paused_) return;
  paused_ = false;
  if (!started_) {
    started_ = true;
    SetTime(0);
  } else {
    // Frozen at 500 with the running time now at 800, 300 joins the pause total, so the clock
    // continues from 500.
    pausedTotal_ += RunningTime() - frozenTime_;
  }
}

bool TClock::Pause() {
  if (paused_) return true;
  frozenTime_ = RunningTime();
  paused_ = true;
  return false;
}

void TClock::Reset() {
  SetTime(0);
  paused_ = true;
}
