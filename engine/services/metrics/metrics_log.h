// TMetricsLog: the recording and file side of the metrics handler.
//
// It keeps the last value of every ordinary game-state key, a set of named
// play timers and the player's play time summed over runs, and writes two
// files in the user data folder: the metrics file (CSV rows appended one at a
// time, each ended by CR LF: row name, the local date, time and total play
// seconds, then one field per value) and "time.dat" (the total play time in
// milliseconds, 4 bytes little-endian, saturating at 2^32 - 1 and replaced
// atomically). When it goes away it appends the rows that describe the
// machine (see system_report.h).
//
// Timers: a word per name. A negative word runs (elapsed = word + now), a
// word of zero or more is stopped at that many milliseconds. The log's own
// clock starts at 1 ms and counts in 64 bits, so a timer started at once
// still reads as running and nothing wraps.
//
// A file that cannot be written is skipped and logged once per kind; rows
// wait in nothing. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/core/tstring.h"
#include "engine/services/metrics/system_report.h"

// The clocks a log reads; defaults are the platform timer and the system's
// calendar clock. Tests pass their own.
struct TMetricsClocks {
  const TTimeSource* timer = nullptr;         // null: the platform time source
  std::function<std::time_t()> wallClock;     // empty: std::time
  std::function<bool(TSystemReport*)> probe;  // empty: the machine's own report
  std::function<bool()> displayUp;            // empty: whether the renderer's display is there
};

// One value as the metrics file writes it: double quotes doubled, and the
// whole enclosed in double quotes when it is empty, does not start with a
// digit, or holds a comma, CR or LF.
TString MetricsField(const TString& value);

class TMetricsLog {
 public:
  explicit TMetricsLog(const TMetricsClocks& clocks = {});
  // Writes the system-information rows.
  ~TMetricsLog();
  TMetricsLog(const TMetricsLog&) = delete;
  TMetricsLog& operator=(const TMetricsLog&) = delete;

  // The folder the files go to. The machine report is taken once the
  // display is up (the folder arrives during start-up, before the game sets
  // the display up): here when it is, else at a later ProbeWhenDisplayIsUp,
  // and at the latest when the log ends (without the display then).
  void SetUserDataDir(const TString& folder);
  // Takes the pending machine report when the display is up now.
  void ProbeWhenDisplayIsUp();
  // The metrics file's name inside the user data folder ("/" put in front
  // when missing). A name with ".." or a folder part is refused (false,
  // logged) and the old name kept.
  bool SetOutputFile(const TString& name);
  // Reads "time.dat" (exactly 4 bytes; another size is ignored and logged).
  void ReadPlayTime();
  // Writes the total play time to "time.dat".
  void WritePlayTime();

  // Milliseconds of this run, and with the stored play time; both saturate.
  uint32_t GetRunMs() const;
  uint32_t GetTotalMs() const;

  void UpdateTimer(const TString& key, const TString& value);
  // For an "elapsed-time" key the timer's milliseconds right-aligned in 12
  // places, otherwise current.
  TString GetTimerText(const TString& key, const TString& current);
  // Elapsed milliseconds of a timer; 0 for one the log does not know.
  int64_t GetTimerElapsed(const TString& name) const;

  void SetStateValue(const TString& key, const TString& value) { states_[key] = value; }
  // The value last recorded for a key; empty when none.
  TString GetStateValue(const TString& key) const;

  TString FormatTimestamp() const;
  // Appends one row (nothing while the output path is unknown).
  void WriteRow(const TString& name, const std::vector<TString>& values);
  void WriteSystemInfo();

  const TString& GetOutputPath() const { return outputPath_; }
  const TString& GetPlayTimePath() const { return playTimePath_; }

 private:
  // Takes the machine report now.
  void Probe();
  // Milliseconds of the log's clock, never 0.
  int64_t Now() const;
  int64_t& TimerWord(const TString& name);

  TMetricsClocks clocks_;
  const TTimeSource* timer_;
  mutable uint32_t lastReading_ = 0;
  mutable int64_t elapsed_ = 0;
  int64_t start_ = 0;
  uint32_t storedPlayTime_ = 0;

  std::map<TString, TString, TStringLess> states_;
  std::map<TString, int64_t, TStringLess> timers_;
  TString userDataDir_;
  TString outputFile_ = "/metrics.txt";
  TString outputPath_;
  TString playTimePath_;
  std::unique_ptr<TSystemReport> report_;
  bool probePending_ = false;
  bool rowFailureLogged_ = false;
  bool playTimeFailureLogged_ = false;
};
