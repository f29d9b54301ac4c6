#include "engine/core/task.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "engine/core/clock.h"
#include "engine/core/timesource.h"

namespace {

void AddOnce(std::vector<TTask*>& list, TTask* task) {
  if (std::find(list.begin(), list.end(), task) == list.end()) list.push_back(task);
}

void DropAll(std::vector<TTask*>& list, const TTask* task) {
  list.erase(std::remove(list.begin(), list.end(), task), list.end());
}

}  // namespace

bool TTask::Ready(int) { return true; }

TTaskList::~TTaskList() { DeleteAll(); }

void TTaskList::AddTask(TTask* task) {
  if (task != nullptr) tasks_.push_back(task);
}

bool TTaskList::Contains(const TTask* task) const {
  return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

bool TTaskList::IsPendingRemoval(const TTask* task) const {
  return std::find(pendingRemovals_.begin(), pendingRemovals_.end(), task) != pendingRemovals_.end();
}

bool TTaskList::RemoveTask(TTask* task) {
  const auto it = std::find(tasks_.begin(), tasks_.end(), task);
  if (it == tasks_.end()) return false;
  if (IsBusy()) {
    pendingRemovals_.push_back(task);
  } else {
    tasks_.erase(it);
  }
  return true;
}

void TTaskList::DoAll(int pass) {
  ++depth_;
  auto it = tasks_.begin();
  while (it != tasks_.end()) {
    TTask* task = *it;
    bool keep = true;
    if (!IsPendingRemoval(task) && task->Ready(pass)) keep = task->Run();
    // Nothing but this loop unlinks while the list is busy, so the successor
    // read after the run is valid, and it sees tasks appended by the run.
    auto next = std::next(it);
    if (!keep) {
      if (depth_ == 1) {
        tasks_.erase(it);
        DropAll(pendingDeletions_, task);
        DropAll(pendingRemovals_, task);
        delete task;
      } else {
        // An outer run may be standing on this task: leave the unlinking and
        // the deletion to the outermost run.
        pendingRemovals_.push_back(task);
        AddOnce(pendingDeletions_, task);
      }
    }
    it = next;
  }
  if (--depth_ > 0) return;

  std::vector<TTask*> removals;
  removals.swap(pendingRemovals_);
  for (TTask* task : removals) RemoveTask(task);
  std::vector<TTask*> deletions;
  deletions.swap(pendingDeletions_);
  for (TTask* task : deletions) delete task;
}

void TTaskList::DeleteAll() {
  if (IsBusy()) {
    for (TTask* task : tasks_) {
      // A task its owner has already taken back is not the list's to delete.
      if (IsPendingRemoval(task)) continue;
      pendingRemovals_.push_back(task);
      AddOnce(pendingDeletions_, task);
    }
    return;
  }
  // Take everything out first: a destructor may call back into the list.
  std::list<TTask*> tasks;
  tasks.swap(tasks_);
  std::vector<TTask*> removals;
  removals.swap(pendingRemovals_);
  std::vector<TTask*> deletions;
  deletions.swap(pendingDeletions_);

  std::unordered_set<TTask*> deleted;
  for (TTask* task : tasks) {
    if (std::find(removals.begin(), removals.end(), task) != removals.end()) continue;
    if (deleted.insert(task).second) delete task;
  }
  for (TTask* task : deletions) {
    if (deleted.insert(task).second) delete task;
  }
}

TAnimTask::TAnimTask(TClock* clock) : clock_(clock) {
  due_ = GetTime();
  if (clock_ != nullptr) clock_->Attach(this);
}

TAnimTask::~TAnimTask() {
  if (clock_ != nullptr) clock_->Detach(this);
}

uint32_t TAnimTask::GetTime() const { return clock_ != nullptr ? clock_->GetTime() : GetPlatformTime(); }

bool TAnimTask::Ready(int pass) {
  if (pass == 1) return runEveryFrame_;
  return IsScheduled() && static_cast<int32_t>(GetTime() - due_) >= 0;
}

bool TAnimTask::Run() {
  const uint32_t now = GetTime();
  if (!IsScheduled()) {
    // Run for its every-frame flag alone: the step runs once and the task
    // stays unscheduled.
    return Step();
  }
  // More than a second late: drop the backlog.
  if (static_cast<int32_t>(now - due_) > 1000) due_ = GetTime();
  bool result;
  do {
    due_ = fromNow_ ? now + static_cast<uint32_t>(period_) : due_ + static_cast<uint32_t>(period_);
    result = Step();
    // Only a repeating task has firings to catch up on: without a period the
    // due time never moves. Times compare across the 32-bit wrap.
  } while (result && catchUp_ && period_ > 0 && IsScheduled() && static_cast<int32_t>(due_ - now) < 0);
  return result;
}

int TAnimTask::Schedule(int delay, bool repeat, bool fromNow, bool catchUp) {
  fromNow_ = fromNow;
  catchUp_ = catchUp;
  const uint32_t base = (fromNow || !IsScheduled()) ? GetTime() : due_;
  due_ = base + static_cast<uint32_t>(delay);
  period_ = repeat ? delay : 0;
  return delay;
}

void TAnimTask::Stop() {
  due_ = kNotScheduled;
  runEveryFrame_ = false;
}

int TAnimTask::GetTimeSinceDue() const {
  if (!IsScheduled()) return -1;
  return static_cast<int32_t>(GetTime() - due_);
}

void TAnimTask::SetClock(TClock* clock) {
  const bool scheduled = IsScheduled();
  const uint32_t sinceDue = scheduled ? GetTime() - due_ : 0;
  if (clock_ != nullptr) clock_->Detach(this);
  clock_ = clock;
  if (clock_ != nullptr) clock_->Attach(this);
  if (scheduled) due_ = GetTime() - sinceDue;
}
