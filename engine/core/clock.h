// TClock: a pausable millisecond clock running on a time source (the
// platform time unless one is given). It starts paused at 0; the first
// Start sets it to 0 and runs it. All arithmetic wraps modulo 2^32.
//
// A clock knows the timed tasks that run on it: when it dies first, they
// move to the platform time (keeping the time left to their due times), so
// a task never reads a freed clock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/timesource.h"

class TAnimTask;

class TClock {
 public:
  // source: where the clock reads real time; null = the platform time. Not
  // owned; it must outlive the clock.
  explicit TClock(const TTimeSource* source = nullptr);
  // Moves the tasks still on the clock to the platform time.
  virtual ~TClock();
  // A copy keeps the time but none of the tasks.
  TClock(const TClock& other);
  TClock& operator=(const TClock& other);

  // The frozen time while paused, else the running time.
  uint32_t GetTime() const;
  // Sets the clock to t, counting from now; forgets earlier pauses.
  void SetTime(uint32_t t);
  // Runs a paused clock (from 0 the first time); a running clock is left
  // alone. The time spent paused is not counted.
  void Start();
  // Freezes the clock. Returns true when it was already paused.
  bool Pause();
  // Time 0, paused.
  void Reset();

  bool IsPaused() const { return paused_; }
  bool IsStarted() const { return started_; }

 private:
  friend class TAnimTask;
  void Attach(TAnimTask* task) { tasks_.push_back(task); }
  void Detach(TAnimTask* task);

  uint32_t SourceTime() const;
  uint32_t RunningTime() const;

  const TTimeSource* source_;
  bool paused_ = true;
  bool started_ = false;
  uint32_t startTime_ = 0;         // source time when the clock was last set
  uint32_t baseTime_ = 0;          // clock time at that moment
  uint32_t frozenTime_ = 0;        // clock time while paused
  uint32_t pausedTotal_ = 0;       // ms spent paused since the clock was last set
  std::vector<TAnimTask*> tasks_;  // tasks timed by this clock
};
