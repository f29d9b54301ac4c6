// Tasks and task lists.
//
// A task is a readiness test plus a run step. A TTaskList runs its tasks
// once per idle tick (pass 0) and once per drawn frame (pass 1); the tasks
// it runs may change the list: additions count at once (an added task is
// visited later in the same run), removals and deletions wait until the run
// has ended. TAnimTask adds timing on a TClock (or the platform time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

class TClock;

class TTask {
 public:
  virtual ~TTask() = default;
  // Whether the task wants to run in this pass (0 idle, 1 frame).
  virtual bool Ready(int pass);
  // The work. Returning false asks the owning list to unlink and delete the
  // task.
  virtual bool Run() = 0;
};

class TTaskList {
 public:
  TTaskList() = default;
  ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  // Appends a task; the list owns it from then on.
  void AddTask(TTask* task);
  // Unlinks a task without deleting it (after the current run when called
  // from inside one). False when the task is not in the list.
  bool RemoveTask(TTask* task);
  // Runs every ready task once, in order of addition.
  void DoAll(int pass);
  // Deletes every task (after the current run when called from inside one;
  // tasks the run has not reached yet are then skipped).
  void DeleteAll();

  bool IsBusy() const { return depth_ > 0; }
  bool Contains(const TTask* task) const;
  std::size_t Size() const { return tasks_.size(); }

 private:
  bool IsPendingRemoval(const TTask* task) const;

  // Depth of nested DoAll calls: a task may run a loop that runs this very
  // list again; only the outermost run unlinks and deletes.
  int depth_ = 0;
  std::list<TTask*> tasks_;
  std::vector<TTask*> pendingRemovals_;
  std::vector<TTask*> pendingDeletions_;
};

// A task run at scheduled times. The due time is in milliseconds of its
// clock (or of the platform time without one); a task is due at
// construction, until it is stopped or scheduled.
class TAnimTask : public TTask {
 public:
  // Marks "no due time".
  static constexpr uint32_t kNotScheduled = 0xFFFFFFFFu;

  // clock: not owned; null = the platform time. A clock that dies before
  // the task moves it to the platform time.
  explicit TAnimTask(TClock* clock = nullptr);
  ~TAnimTask() override;
  TAnimTask(const TAnimTask&) = delete;
  TAnimTask& operator=(const TAnimTask&) = delete;

  // Pass 1: the run-every-frame flag. Other passes: scheduled and due.
  bool Ready(int pass) override;
  // Advances the due time and calls Step, repeatedly when catching up.
  bool Run() override;
  // The subclass's work; false ends the task.
  virtual bool Step() = 0;

  uint32_t GetTime() const;
  // Due after delay ms, counted from now (fromNow, or when not scheduled) or
  // from the previous due time; repeat keeps that period. catchUp runs the
  // missed firings of a late task in one go. Returns delay.
  int Schedule(int delay, bool repeat, bool fromNow, bool catchUp);
  // No due time, and not run every frame.
  void Stop();
  void SetRunEveryFrame(bool on) { runEveryFrame_ = on; }
  // now - due, or -1 when not scheduled.
  int GetTimeSinceDue() const;
  // Moves the task to another clock keeping the time left (or overdue).
  void SetClock(TClock* clock);

  TClock* GetClock() const { return clock_; }
  bool IsScheduled() const { return due_ != kNotScheduled; }
  bool GetRunEveryFrame() const { return runEveryFrame_; }
  uint32_t GetDueTime() const { return due_; }
  int GetPeriod() const { return period_; }

 private:
  bool runEveryFrame_ = false;
  uint32_t due_;
  int period_ = 0;
  bool fromNow_ = false;
  bool catchUp_ = false;
  TClock* clock_;
};
