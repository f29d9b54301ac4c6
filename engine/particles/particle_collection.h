// TParticleCollection: the particles of one system, runs of floats in one
// block, on a free list and a live list.
//
// Both lists are index links kept beside the block (made once by Init), so
// spawning, dying and walking the particles allocate nothing. The live list
// keeps spawn order; dying runs go to the end of the free list, and
// spawning takes the first free run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TParticleCollection {
 public:
  TParticleCollection() = default;
  virtual ~TParticleCollection() = default;
  TParticleCollection(TParticleCollection&&) = default;
  TParticleCollection& operator=(TParticleCollection&&) = default;

  // Drops both lists and an owned block; then views n runs of
  // floatsPerParticle floats in the given block (not owned), or in a new
  // zeroed block of its own. All n runs are free, in block order.
  void Init(int n, int floatsPerParticle, float* block = nullptr);
  // No block, no runs, nothing alive.
  void Clear();
  // The same runs and lists over another block (not owned) of the same size.
  TParticleCollection CloneOnto(float* block) const;

  int GetCount() const { return liveCount_; }
  int GetCapacity() const { return capacity_; }
  int GetFloatsPerParticle() const { return floats_; }
  int GetStrideBytes() const { return floats_ * 4; }
  bool HasStorage() const { return capacity_ > 0; }

  float* Run(int index) { return block_ + static_cast<size_t>(index) * floats_; }
  const float* Run(int index) const { return block_ + static_cast<size_t>(index) * floats_; }

  // Unlinks the first free run and returns its index (-1 when none).
  int TakeFree();
  // Appends a run taken from the free list to the live list.
  void AppendLive(int index);
  // Unlinks a live run and appends it to the free list.
  void Kill(int index);

  // Walks: first index, then the next (-1 at the end).
  int FirstLive() const { return liveHead_; }
  int NextLive(int index) const { return next_[index]; }
  int FirstFree() const { return freeHead_; }
  int NextFree(int index) const { return next_[index]; }

 private:
  std::unique_ptr<float[]> owned_;
  float* block_ = nullptr;
  int capacity_ = 0;
  int floats_ = 0;
  // One link pair per run: next_ serves whichever list holds the run,
  // prev_ only the live list.
  std::vector<int32_t> next_;
  std::vector<int32_t> prev_;
  int liveHead_ = -1, liveTail_ = -1;
  int freeHead_ = -1, freeTail_ = -1;
  int liveCount_ = 0;
};
