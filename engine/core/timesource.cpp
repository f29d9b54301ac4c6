/*
 * Keeps one process-wide time source behind an atomic pointer and answers every reading of the
 * platform time through it. While the pointer is null, readings go to a steady-clock source that
 * is built on first use and counts from then.
 */
#include "engine/core/timesource.h"

#include <atomic>
#include <chrono>

namespace {

class TSteadyTimeSource : public TTimeSource {
 public:
  TSteadyTimeSource() : origin_(std::chrono::steady_clock::now()) {}
  uint32_t GetMilliseconds() const override {
    const auto elapsed = std::chrono::steady_clock::now() - origin_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Keeps the low 32 bits, so the count returns to 0 after about 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
  }

 private:
  std::chrono::steady_clock::time_point origin_;
};

TSteadyTimeSource& FallbackSource() {
  static TSteadyTimeSource source;
  return source;
}

// Atomic: the cursor thread may read the time while the main thread installs
// the source.
std::atomic<TTimeSource*> g_platformSource{nullptr};

}  // namespace

TTimeSource* SetPlatformTimeSource(TTimeSource* source) { return g_platformSource.exchange(source); }

TTimeSource& GetPlatformTimeSource() {
  TTimeSource* source = g_platformSource.load();
  return source != nullptr ? *source : FallbackSource();
}

uint32_t GetPlatformTime() { return GetPlatformTimeSource().GetMilliseconds(); }
