/*
 * Keeps two process-wide records, each behind its own mutex: a queue of notices and the reason why
 * writing is off. Reporting adds to both the waiting queue and the list of everything given so
 * far. Taking shortens only the queue, so a notice already taken still blocks its repeat until the
 * reset.
 */
#include "engine/core/player_data.h"

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct NoticeState {
  std::mutex lock;
  std::deque<TPlayerDataNotice> waiting;
  // Every notice queued in this run, to keep one of each.
  std::vector<std::pair<TPlayerDataProblem, TString>> given;
};

NoticeState& Notices() {
  static NoticeState* const state = new NoticeState;  // lives as long as the process
  return *state;
}

std::mutex gReadOnlyLock;
// An empty text stands for writing allowed, so there is no separate flag; callers hold
// gReadOnlyLock while they use the pointer.
TString* ReadOnlyReason() {
  static TString* const reason = new TString;  // lives as long as the process
  return reason;
}

}  // namespace

void ReportPlayerDataProblem(TPlayerDataProblem problem, const TString& subject) {
  NoticeState& state = Notices();
  std::lock_guard<std::mutex> hold(state.lock);
  for (const auto& [kind, about] : state.given)
    if (kind == problem && about == subject) return;
  state.given.emplace_back(problem, subject);
  state.waiting.push_back(TPlayerDataNotice{problem, subject});
}

bool TakePlayerDataNotice(TPlayerDataNotice* out) {
  NoticeState& state = Notices();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.waiting.empty()) return false;
  // A null out still removes the oldest notice, discarding it.
  if (out) *out = state.waiting.front();
  state.waiting.pop_front();
  return true;
}

// The answer can be stale once the lock is released, so rely on the result of
// TakePlayerDataNotice.
bool HasPlayerDataNotice() {
  NoticeState& state = Notices();
  std::lock_guard<std::mutex> hold(state.lock);
  return !state.waiting.empty();
}

void ResetPlayerDataNotices() {
  NoticeState& state = Notices();
  std::lock_guard<std::mutex> hold(state.lock);
  state.waiting.clear();
  state.given.clear();
}

void SetPlayerDataReadOnly(const TString& reason) {
  std::lock_guard<std::mutex> hold(gReadOnlyLock);
  *ReadOnlyReason() = reason;
}

bool IsPlayerDataReadOnly() {
  std::lock_guard<std::mutex> hold(gReadOnlyLock);
  return !ReadOnlyReason()->IsEmpty();
}

TString PlayerDataReadOnlyReason() {
  std::lock_guard<std::mutex> hold(gReadOnlyLock);
  return *ReadOnlyReason();
}
