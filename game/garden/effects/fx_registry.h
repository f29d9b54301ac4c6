// cFxRegistry: the owner of every live effect of one class.
//
// A creator makes an effect with new and forgets it: the effect's
// constructor enters it here, the screens that show effects step every
// registry once per frame (UpdateAll, then PurgeFinished), and an effect
// that is done says so in its own step (Finish); the purge that follows
// deletes it. Deleting a screen deletes every live effect of the kinds it
// serves (DeleteAll), so the work of their destructors (counter changes,
// script text) still happens for flights cut short.
//
// Members are kept in creation order (a serial number per effect), so two
// runs step and delete them in the same order whatever addresses the
// allocator hands out. Destructors may run script text and counter
// listeners that create or delete effects, this kind included: every
// member is taken out of the sets before it is deleted, and walks move on
// by serial number, never through an iterator the callee could invalidate.
// Main thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// The serial number an effect is listed under; set by Enter.
class cFxEntry {
 public:
  uint64_t GetFxSerial() const { return fxSerial_; }

 private:
  template <class T>
  friend class cFxRegistry;
  uint64_t fxSerial_ = 0;
};

// Serial numbers shared by every kind: unique over the process.
uint64_t NextFxSerial();

template <class T>
class cFxRegistry {
 public:
  // DeleteAll repeats while destructors keep adding members; after this many
  // rounds the rest is left listed (logged by the caller's kind).
  static constexpr int kMaxDeleteRounds = 16;

  cFxRegistry() = default;
  cFxRegistry(const cFxRegistry&) = delete;
  cFxRegistry& operator=(const cFxRegistry&) = delete;

  // The constructor of an effect lists it.
  void Enter(T* fx) {
    fx->fxSerial_ = NextFxSerial();
    active_.emplace(fx->fxSerial_, fx);
  }
  // The effect's own step says it is done; it stays live until the purge.
  void Finish(T* fx) {
    if (!IsActive(fx)) return;
    if (std::find(finished_.begin(), finished_.end(), fx) == finished_.end()) finished_.push_back(fx);
  }

  // One step of every member listed when the walk starts and still listed
  // when its turn comes.
  void UpdateAll(float dt) {
    if (active_.empty()) return;
    const uint64_t last = active_.rbegin()->first;
    uint64_t next = 0;
    for (auto it = active_.lower_bound(next); it != active_.end() && it->first <= last;
         it = active_.lower_bound(next)) {
      next = it->first + 1;
      it->second->Update(dt);
    }
  }

  // Deletes the members that finished since the last purge, in creation
  // order. They leave the live set before any of them is deleted.
  void PurgeFinished() {
    if (finished_.empty()) return;
    std::vector<T*> batch;
    batch.swap(finished_);
    std::sort(batch.begin(), batch.end(), [](const T* a, const T* b) { return a->fxSerial_ < b->fxSerial_; });
    for (T* fx : batch) active_.erase(fx->fxSerial_);
    for (T* fx : batch) delete fx;
    // Hand the storage back for the next frame unless a destructor finished
    // something meanwhile (it cannot step, but keep whatever it listed).
    batch.clear();
    if (finished_.empty()) finished_.swap(batch);
  }

  // Deletes every member, first to last, each taken out before its
  // destructor runs; members that destructors add meanwhile go too, for a
  // bounded number of rounds. Answers false when members are left.
  bool DeleteAll() {
    for (int round = 0; round < kMaxDeleteRounds && !active_.empty(); ++round) {
      const uint64_t last = active_.rbegin()->first;
      while (!active_.empty() && active_.begin()->first <= last) {
        T* fx = active_.begin()->second;
        active_.erase(active_.begin());
        finished_.erase(std::remove(finished_.begin(), finished_.end(), fx), finished_.end());
        delete fx;
      }
    }
    if (active_.empty()) finished_.clear();
    return active_.empty();
  }

  bool IsActive(const T* fx) const {
    auto it = active_.find(fx->fxSerial_);
    return it != active_.end() && it->second == fx;
  }
  std::size_t GetActiveCount() const { return active_.size(); }
  std::size_t GetFinishedCount() const { return finished_.size(); }

  // Calls f(const T&) for every live member in creation order; f must not
  // create or delete effects of this kind.
  template <class F>
  void ForEachActive(F&& f) const {
    for (const auto& [serial, fx] : active_) f(static_cast<const T&>(*fx));
  }
  template <class F>
  void ForEachActiveMutable(F&& f) {
    for (const auto& [serial, fx] : active_) f(*fx);
  }

 private:
  std::map<uint64_t, T*> active_;
  std::vector<T*> finished_;
};
