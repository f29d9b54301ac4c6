// Named game timers: pausable game clocks, not alarms.
//
// Each cTimer owns a TClock and reports the seconds between its last two
// updates and its total running time. cTimerManager keeps the timers by
// (name, category), updates all of them every 10 ms on the platform's task
// list, and pauses or resumes one timer or a whole category. Tasks and
// windows put on a timer's clock stand still while the timer is paused.
//
// Script globals (bound once into the window manager's script when the
// manager is made, and never taken away; they act on the manager of the
// moment and do nothing without one):
//   StartTimer(name, category), PauseTimer(name, category),
//   StartTimerCategory(category), PauseTimerCategory(category)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/core/clock.h"
#include "engine/core/task.h"
#include "engine/core/tstring.h"

class TTimeSource;

class cTimer {
 public:
  // Running from construction, at time 0. source: where the clock reads
  // real time (null: the platform time); not owned.
  explicit cTimer(const TTimeSource* source = nullptr);
  virtual ~cTimer() = default;

  cTimer(const cTimer&) = delete;
  cTimer& operator=(const cTimer&) = delete;

  // Unless paused: delta = seconds since the last update, elapsed = the
  // clock's time in seconds.
  void Update();
  float GetDelta() const { return delta_; }
  float GetElapsed() const { return elapsed_; }
  TClock* GetClock() { return &clock_; }
  // Pausing freezes the clock and zeroes the delta; resuming runs the clock
  // on without counting the paused time.
  void SetPaused(bool paused);
  bool IsPaused() const { return paused_; }

 private:
  TClock clock_;
  uint32_t last_ = 0;
  float delta_ = 0.0f;
  float elapsed_ = 0.0f;
  bool paused_ = false;
};

class cTimerManager : public TAnimTask {
 public:
  static constexpr int kPeriod = 10;

  // Makes the singleton (unless there is one), lists it on the platform's
  // tasks every 10 ms and binds the script globals.
  static cTimerManager* Create();
  // The singleton, made first when there is none.
  static cTimerManager* GetInstance();
  // The singleton or null; never makes one.
  static cTimerManager* FindInstance();
  // Takes the manager off the task list and deletes it; nothing when there
  // is none, or when the platform that lists it is gone (at exit).
  static void Destroy();

  ~cTimerManager() override;

  // A running timer under the key unless one exists (left as it is).
  cTimer* AddTimer(const TString& name, const TString& category);
  // The timer of the key, or null.
  cTimer* GetTimer(const TString& name, const TString& category) const;
  void StartTimer(const TString& name, const TString& category);
  void PauseTimer(const TString& name, const TString& category);
  void StartTimerCategory(const TString& category);
  void PauseTimerCategory(const TString& category);

  // Updates every timer, category by category.
  bool Step() override;

  // The clock the manager's new timers read (tests); null: the platform time.
  void SetTimeSource(const TTimeSource* source) { source_ = source; }

  // Category first, then name.
  struct KeyLess {
    bool operator()(const std::pair<TString, TString>& a, const std::pair<TString, TString>& b) const {
      if (a.second != b.second) return a.second < b.second;
      return a.first < b.first;
    }
  };
  using Table = std::map<std::pair<TString, TString>, std::unique_ptr<cTimer>, KeyLess>;
  const Table& GetTable() const { return table_; }

 private:
  cTimerManager();
  void SetCategoryPaused(const TString& category, bool paused);

  Table table_;
  const TTimeSource* source_ = nullptr;
  bool listed_ = false;
};
