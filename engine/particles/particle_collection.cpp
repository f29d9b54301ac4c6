/*
 * Moves run indices between a free list and a live list that share one forward-link array, while
 * the floats stay in place in the block. Init threads the runs onto the free list; a spawn calls
 * TakeFree and then AppendLive, and Kill sends the run back.
 */
#include "engine/particles/particle_collection.h"

#include <algorithm>

void TParticleCollection::Init(int n, int floatsPerParticle, float* block) {
  Clear();
  n = std::max(n, 0);
  floatsPerParticle = std::max(floatsPerParticle, 0);
  if (block) {
    block_ = block;
  } else {
    // The extra float keeps the allocation non-empty when there are no runs or no floats per run.
    owned_.reset(new float[static_cast<size_t>(n) * floatsPerParticle + 1]());
    block_ = owned_.get();
  }
  capacity_ = n;
  floats_ = floatsPerParticle;
  next_.assign(static_cast<size_t>(n), -1);
  prev_.assign(static_cast<size_t>(n), -1);
  for (int i = 0; i + 1 < n; ++i) next_[i] = i + 1;
  if (n > 0) {
    freeHead_ = 0;
    freeTail_ = n - 1;
  }
}

void TParticleCollection::Clear() {
  owned_.reset();
  block_ = nullptr;
  capacity_ = 0;
  floats_ = 0;
  next_.clear();
  prev_.clear();
  liveHead_ = liveTail_ = freeHead_ = freeTail_ = -1;
  liveCount_ = 0;
}

int TParticleCollection::TakeFree() {
  const int index = freeHead_;
  if (index < 0) return -1;
  freeHead_ = next_[index];
  if (freeHead_ < 0) freeTail_ = -1;
  next_[index] = -1;
  return index;
}

void TParticleCollection::AppendLive(int index) {
  prev_[index] = liveTail_;
  next_[index] = -1;
  if (liveTail_ >= 0)
    next_[liveTail_] = index;
  else
    liveHead_ = index;
  liveTail_ = index;
  ++liveCount_;
}

// The index must be live. A walk has to read NextLive before killing the current run, because its
// forward link is overwritten here.
void TParticleCollection::Kill(int index) {
  const int before = prev_[index];
  const int after = next_[index];
  if (before >= 0)
    next_[before] = after;
  else
    liveHead_ = after;
  if (after >= 0)
    prev_[after] = before;
  else
    liveTail_ = before;
  --liveCount_;
  prev_[index] = -1;
  next_[index] = -1;
  if (freeTail_ >= 0)
    next_[freeTail_] = index;
  else
    freeHead_ = index;
  freeTail_ = index;
}

TParticleCollection TParticleCollection::CloneOnto(float* block) const {
  TParticleCollection copy;
  // Only the links and counters are duplicated: the floats are not copied, and owned_ stays empty,
  // so the caller keeps the block alive.
  copy.block_ = block;
  copy.capacity_ = capacity_;
  copy.floats_ = floats_;
  copy.next_ = next_;
  copy.prev_ = prev_;
  copy.liveHead_ = liveHead_;
  copy.liveTail_ = liveTail_;
  copy.freeHead_ = freeHead_;
  copy.freeTail_ = freeTail_;
  copy.liveCount_ = liveCount_;
  return copy;
}
