/*
 * Turns the stream of game-state pairs into rows of a metrics log. A "begin-" line opens a block,
 * the lines up to an "end-" line fill it, and pairs outside blocks set up the log or update its
 * timers and stored values. A status block is written when it closes, a session block in Finish,
 * and an elapsed block once the total time reaches its minute. No thread watches the time:
 * SetState, GetValue and the queries each run the scheduler first, and it writes nothing until a
 * data folder or an accepted output file has been set.
 */
#include "engine/services/metrics/metrics_handler.h"

#include <cstring>
#include <new>

namespace {

bool StartsWith(const TString& text, const char* prefix) {
  return std::strncmp(text.CStr(), prefix, std::strlen(prefix)) == 0;
}

// The minute count of a "begin-elapsed" line: the number at the start of the
// key from its fifteenth character (blanks, a sign, digits). Huge counts
// saturate; *negative tells a negative one apart from none.
uint32_t ReadMinutes(const TString& key, bool* negative) {
  *negative = false;
  // "begin-elapsed" fills indexes 0 to 12 and a separator index 13, so "begin-elapsed 15" is read
  // from index 14 and gives 15.
  if (key.Length() <= 14) return 0;
  const char* p = key.CStr() + 14;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool minus = false;
  if (*p == '+' || *p == '-') minus = *p++ == '-';
  uint64_t count = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    count = count * 10 + static_cast<uint64_t>(*p - '0');
    // Capping at each digit keeps count small enough that the next multiplication cannot overflow
    // 64 bits.
    if (count > UINT32_MAX) count = UINT32_MAX;
  }
  if (minus && count != 0) *negative = true;
  return static_cast<uint32_t>(count);
}

}  // namespace

TString TStatusValue::ValueAsString(const TMetricsLog& log) const { return log.GetStateValue(key_); }

TString TElapsedTimeValue::ValueAsString(const TMetricsLog& log) const {
  return TString::Format("%lld", static_cast<long long>(log.GetTimerElapsed(timer_) / 1000));
}

std::vector<TString> TStatusBlock::CollectValues(const TMetricsLog& log) const {
  std::vector<TString> texts;
  texts.reserve(values_.size());
  // The values are read now, when the row is written, not when they were added to the block.
  for (const auto& value : values_) texts.push_back(value->ValueAsString(log));
  return texts;
}

TMetricsGameStateHandler::TMetricsGameStateHandler(const TMetricsClocks& clocks) : log_(clocks) {}

TMetricsGameStateHandler::~TMetricsGameStateHandler() {
  // WriteBlock belongs to the class being destroyed first, so nothing can be
  // written from here: the concrete destructor wrote what was due.
  current_ = nullptr;
  statusBlock_.reset();
  scheduled_.clear();
  sessions_.clear();
}

void TMetricsGameStateHandler::RunScheduler() {
  if (!ready_) return;
  // At 125000 ms the whole minute is 2: blocks for minutes 1 and 2 are written in this order, and
  // the one for 3 waits. The early return relies on begin() being the lowest minute.
  while (!scheduled_.empty()) {
    auto first = scheduled_.begin();
    if (log_.GetTotalMs() / 60000 < first->first) return;
    // Taken out of the map first: a block being filled is due as well.
    std::unique_ptr<TStatusBlock> block = std::move(first->second);
    scheduled_.erase(first);
    // The block dies at the end of this pass, so current_ must not keep pointing at it; the rest
    // of its lines are swallowed up to the "end-" line.
    if (current_ == block.get()) {
      current_ = nullptr;
      state_ = BlockState::kSkipping;
    }
    WriteBlock(*block, log_);
  }
}

void TMetricsGameStateHandler::WriteAtExit() {
  RunScheduler();
  log_.WritePlayTime();
}

void TMetricsGameStateHandler::ReportError(const TString& message) {
  log_.WriteRow("TForeglanceHandlerError", {message});
}

bool TMetricsGameStateHandler::SetState(const TString& key, const TString& value) {
  // Runs before the pair is applied, so a due block shows the values from before this change.
  RunScheduler();
  log_.ProbeWhenDisplayIsUp();
  if (ReadBlockLine(key, value)) return true;
  if (key == TString("commondatadir")) return false;
  if (key == TString("userdatadir")) {
    log_.SetUserDataDir(value);
    log_.ReadPlayTime();
    ready_ = true;
  } else if (key == TString("outputfile")) {
    if (log_.SetOutputFile(value)) {
      log_.ReadPlayTime();
      ready_ = true;
    }
  } else {
    log_.UpdateTimer(key, value);
    log_.SetStateValue(key, value);
  }
  return false;
}

bool TMetricsGameStateHandler::ReadBlockLine(const TString& key, const TString& value) {
  switch (state_) {
    case BlockState::kIdle:
      if (key == TString("begin-status")) {
        statusBlock_ = std::make_unique<TStatusBlock>(value);
        current_ = statusBlock_.get();
        state_ = BlockState::kStatus;
        return true;
      }
      if (key == TString("begin-session")) {
        // A name seen before reuses its block, and the new values are added to the old ones.
        auto& block = sessions_[value];
        if (!block) block = std::make_unique<TStatusBlock>(value);
        block->SetName(value);
        current_ = block.get();
        state_ = BlockState::kSession;
        return true;
      }
      if (StartsWith(key, "begin-elapsed")) {
        BeginElapsed(key, value);
        return true;
      }
      return false;
    case BlockState::kSkipping:
      if (StartsWith(key, "end-")) state_ = BlockState::kIdle;
      return true;
    case BlockState::kSession:
    case BlockState::kStatus:
    case BlockState::kElapsed:
      if (StartsWith(key, "end-")) {
        if (state_ == BlockState::kStatus && statusBlock_) {
          WriteBlock(*statusBlock_, log_);
          statusBlock_.reset();
        }
        current_ = nullptr;
        state_ = BlockState::kIdle;
      } else if (current_ && key == TString("add-state")) {
        current_->AddValue(std::make_shared<TStatusValue>(value));
      } else if (current_ && key == TString("add-timer")) {
        current_->AddValue(std::make_shared<TElapsedTimeValue>(value));
      } else if (current_ && key == TString("add-value")) {
        current_->AddValue(std::make_shared<TConstValue>(value));
      }
      // Unknown lines inside a block, a second "begin-" included, are consumed too and reach
      // neither the log nor a later handler.
      return true;
  }
  return false;
}

void TMetricsGameStateHandler::BeginElapsed(const TString& key, const TString& value) {
  bool negative = false;
  const uint32_t minutes = ReadMinutes(key, &negative);
  if (minutes == 0 || negative) {
    ReportError(TString("Incorrect time value in: ") + key);
    state_ = BlockState::kSkipping;
    return;
  }
  // The minute must still lie ahead: at 180000 ms (3 minutes) "begin-elapsed 3" is skipped without
  // an error row, while 4 is scheduled.
  if (minutes > log_.GetTotalMs() / 60000) {
    auto& block = scheduled_[minutes];
    if (!block) block = std::make_unique<TStatusBlock>(value);
    block->SetName(value);
    current_ = block.get();
    state_ = BlockState::kElapsed;
    return;
  }
  state_ = BlockState::kSkipping;
}

TString TMetricsGameStateHandler::GetValue(const TString& key, const TString& current) {
  RunScheduler();
  return log_.GetTimerText(key, current);
}

bool TMetricsGameStateHandler::QueryRestartMode() {
  RunScheduler();
  return false;
}

bool TMetricsGameStateHandler::QueryJumpToMenu() {
  RunScheduler();
  return false;
}

bool TMetricsGameStateHandler::QueryMuteGame() {
  RunScheduler();
  return false;
}

bool TMetricsGameStateHandler::IsBusy() {
  RunScheduler();
  return false;
}

void TMetricsGameStateHandler::Finish() {
  for (const auto& [name, block] : sessions_) WriteBlock(*block, log_);
  TGameStateHandler::Finish();
}

// Gives null when there is no memory for the object, so the caller must check the result.
TForeglanceHandler* TForeglanceHandler::Create(const TMetricsClocks& clocks) {
  return new (std::nothrow) TForeglanceHandler(clocks);
}

// WriteAtExit runs while this class's WriteBlock is still in force; from the base destructor the
// call would no longer reach it.
TForeglanceHandler::~TForeglanceHandler() { WriteAtExit(); }

void TForeglanceHandler::WriteBlock(const TStatusBlock& block, TMetricsLog& log) {
  if (log.GetOutputPath().IsEmpty()) return;
  log.WriteRow(block.GetName(), block.CollectValues(log));
}

TPostMetricsHandler* TPostMetricsHandler::Create(const TMetricsClocks& clocks) {
  return new (std::nothrow) TPostMetricsHandler(clocks);
}
