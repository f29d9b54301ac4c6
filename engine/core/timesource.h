// Millisecond time sources.
//
// Everything that keeps time reads it through a TTimeSource, so tests can
// drive time by hand. The platform time (the engine's millisecond timer) is
// one process-wide source: the system layer installs its timer at start-up;
// until then a steady-clock source counting from the first reading stands in.
#pragma once

#include <atomic>
#include <cstdint>

class TTimeSource {
 public:
  virtual ~TTimeSource() = default;
  // Milliseconds, wrapping modulo 2^32.
  virtual uint32_t GetMilliseconds() const = 0;
};

// A source that moves only when told to: for tests and replays.
class TManualTimeSource : public TTimeSource {
 public:
  explicit TManualTimeSource(uint32_t start = 0) : now_(start) {}
  uint32_t GetMilliseconds() const override { return now_.load(std::memory_order_relaxed); }
  void Set(uint32_t ms) { now_.store(ms, std::memory_order_relaxed); }
  void Advance(uint32_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }

 private:
  // Other threads (the drawn cursor's) may read it as the platform time.
  std::atomic<uint32_t> now_;
};

// Installs the platform time source (not owned; null restores the built-in
// steady-clock one) and returns the one it replaces.
TTimeSource* SetPlatformTimeSource(TTimeSource* source);
// The current platform time source (never null).
TTimeSource& GetPlatformTimeSource();
// The platform time in milliseconds.
uint32_t GetPlatformTime();

// Installs a source for the lifetime of the object and puts the previous one
// back afterwards.
class TScopedPlatformTimeSource {
 public:
  explicit TScopedPlatformTimeSource(TTimeSource* source) : previous_(SetPlatformTimeSource(source)) {}
  ~TScopedPlatformTimeSource() { SetPlatformTimeSource(previous_); }
  TScopedPlatformTimeSource(const TScopedPlatformTimeSource&) = delete;
  TScopedPlatformTimeSource& operator=(const TScopedPlatformTimeSource&) = delete;

 private:
  TTimeSource* previous_;
};
