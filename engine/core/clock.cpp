#include "engine/core/clock.h"

TClock::TClock(const TTimeSource* source) : source_(source) {}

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
