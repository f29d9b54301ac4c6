// The metrics handler: the game-state handler that records play metrics.
//
// Ordinary keys become recorded values (and timers) in its TMetricsLog. A
// small block language, sent by the game's scripts as game-state keys and
// values, defines status blocks: named lists of values written as one row
// each. The handler takes (and so hides from later handlers) every key of a
// block:
//   begin-status NAME     a block written at its end line
//   begin-session NAME    a block shared by name, written once at Finish
//   begin-elapsed-N NAME  a block written once N minutes of play (over all
//                         runs) are reached; skipped when they already are
//   add-state KEY         the value last recorded for KEY
//   add-timer NAME        the timer's elapsed whole seconds
//   add-value TEXT        the text itself
//   end-...               ends the block
// A bad minute count gives a "TForeglanceHandlerError" row and skips the
// block. The scheduler runs at the start of every handler call and looks
// only at the smallest pending count.
//
// TForeglanceHandler and TPostMetricsHandler differ only in the setting that
// selects them. Due blocks and the play time are written once, by the
// concrete class's destructor; the base class only discards what is left.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/platform/gamestate.h"
#include "engine/services/metrics/metrics_log.h"

class TGameStateValue {
 public:
  virtual ~TGameStateValue() = default;
  virtual TString ValueAsString(const TMetricsLog& log) const = 0;
};

// The value recorded for a game-state key.
class TStatusValue final : public TGameStateValue {
 public:
  explicit TStatusValue(const TString& key) : key_(key) {}
  TString ValueAsString(const TMetricsLog& log) const override;

 private:
  TString key_;
};

// A timer's elapsed whole seconds.
class TElapsedTimeValue final : public TGameStateValue {
 public:
  explicit TElapsedTimeValue(const TString& timer) : timer_(timer) {}
  TString ValueAsString(const TMetricsLog& log) const override;

 private:
  TString timer_;
};

class TConstValue final : public TGameStateValue {
 public:
  explicit TConstValue(const TString& text) : text_(text) {}
  TString ValueAsString(const TMetricsLog&) const override { return text_; }

 private:
  TString text_;
};

class TStatusBlock {
 public:
  explicit TStatusBlock(const TString& name) : name_(name) {}
  virtual ~TStatusBlock() = default;
  void SetName(const TString& name) { name_ = name; }
  const TString& GetName() const { return name_; }
  void AddValue(std::shared_ptr<TGameStateValue> value) { values_.push_back(std::move(value)); }
  std::vector<TString> CollectValues(const TMetricsLog& log) const;

 private:
  TString name_;
  std::vector<std::shared_ptr<TGameStateValue>> values_;
};

class TMetricsGameStateHandler : public TGameStateHandler {
 public:
  // Discards the blocks left (nothing is written here).
  ~TMetricsGameStateHandler() override;

  bool SetState(const TString& key, const TString& value) override;
  TString GetValue(const TString& key, const TString& current) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool IsBusy() override;
  // Writes every session block, in name order; they stay in the map.
  void Finish() override;
  virtual void WriteBlock(const TStatusBlock& block, TMetricsLog& log) = 0;

  // A "TForeglanceHandlerError" row holding the message.
  void ReportError(const TString& message);
  TMetricsLog& GetLog() { return log_; }

 protected:
  explicit TMetricsGameStateHandler(const TMetricsClocks& clocks);
  void RunScheduler();
  // The end of the run, for the concrete destructor: due blocks, play time.
  void WriteAtExit();

 private:
  enum class BlockState { kIdle, kSession, kStatus, kElapsed, kSkipping };

  // True when the line belongs to the block language (and is consumed).
  bool ReadBlockLine(const TString& key, const TString& value);
  void BeginElapsed(const TString& key, const TString& value);

  TMetricsLog log_;
  BlockState state_ = BlockState::kIdle;
  bool ready_ = false;
  TStatusBlock* current_ = nullptr;
  std::unique_ptr<TStatusBlock> statusBlock_;
  std::map<TString, std::unique_ptr<TStatusBlock>, TStringLess> sessions_;
  std::map<uint32_t, std::unique_ptr<TStatusBlock>> scheduled_;
};

class TForeglanceHandler : public TMetricsGameStateHandler {
 public:
  // A new handler (the caller owns it); null when memory runs out.
  static TForeglanceHandler* Create(const TMetricsClocks& clocks = {});
  ~TForeglanceHandler() override;
  void WriteBlock(const TStatusBlock& block, TMetricsLog& log) override;

 protected:
  explicit TForeglanceHandler(const TMetricsClocks& clocks) : TMetricsGameStateHandler(clocks) {}
};

class TPostMetricsHandler : public TForeglanceHandler {
 public:
  static TPostMetricsHandler* Create(const TMetricsClocks& clocks = {});
  ~TPostMetricsHandler() override = default;

 protected:
  explicit TPostMetricsHandler(const TMetricsClocks& clocks) : TForeglanceHandler(clocks) {}
};
