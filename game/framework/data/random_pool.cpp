#include "game/framework/data/random_pool.h"

#include "engine/core/log.h"

TMersenneTwister& GetGameRandom() {
  static TMersenneTwister generator;
  return generator;
}

void cRandomPool::Draw() {
  if (queue_.empty()) {
    TMersenneTwister& random = GetGameRandom();
    for (float value : values_) {
      if (random.RandomFloat() > 0.5f)
        queue_.push_back(value);
      else
        queue_.push_front(value);
    }
  }
  elapsed_ = 0.0f;
  if (queue_.empty()) {
    LogPrintf("Random pool: drawn without values; the duration stays %g", duration_);
    return;
  }
  duration_ = queue_.front();
  queue_.pop_front();
}

void cRandomPool::SetSingle(float value) {
  values_.assign(1, value);
  queue_.assign(1, value);
  Draw();
}

void cRandomPool::PushNext(float value) { queue_.push_front(value); }

void cRandomPool::Clear() {
  values_.clear();
  queue_.clear();
}

void cRandomPool::SetValues(std::vector<float> values) {
  values_ = std::move(values);
  queue_.clear();
  Draw();
}
