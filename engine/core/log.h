// The engine's log file and failure reporter.
//
// Every line goes to "logfile.txt" in the log folder as the local time (as
// ctime writes it, without its line feed), ": " and the message. The log is
// deleted when its folder is set, so each run starts a new one; once the
// write offset reaches 102401 the next line is written at 51200 after a
// wrap-around banner, so the file stays near 100 KB. Lines logged before a
// folder is set are dropped. Any thread may log: building and writing a line
// happen under one lock, so lines never interleave.
#pragma once

#include <ctime>
#include <functional>

#include "engine/core/tstring.h"

// Appends one preformatted line.
void LogWrite(const TString& message);
void LogWrite(const char* message);

// Appends one line (no trailing line feed in the message). The arguments are
// checked like TString::Format's.
template <class... A>
void LogPrintf(const char* format, const A&... args) {
  LogWrite(TString::Format(format, args...));
}

// Sets the log folder: creates it when missing (one level), deletes an old
// "logfile.txt" there and starts writing at offset 0. Null stops the log.
// Returns false when the folder does not exist and could not be created
// (lines are then skipped).
bool SetLogDirectory(const char* folder);
TString GetLogFilePath();

// Offset at which the next line will be written.
long GetLogWriteOffset();

// Memory figures shown by the renderer's debug display. Nothing updates the
// counters, so the first two are always 0.
int GetMemoryUsed();
int GetMaxMemoryUsed();
int GetMemoryLimit();
// The memory limit (bytes) the setting "memorymax" gives.
void SetLogMemoryLimit(int bytes);

// Time source of the log's time stamps (nullptr: the system clock).
using TLogClock = std::function<std::time_t()>;
void SetLogClock(TLogClock clock);

// The time as the log writes it: "Sun Dec 13 08:17:02 2026" (local time).
TString FormatLogTime(std::time_t when);

// Sizes of the log's wrap-around.
constexpr long kLogWrapThreshold = 102400;  // wrap when the offset is above this
constexpr long kLogWrapOffset = 51200;      // where the banner goes
extern const char* const kLogWrapBanner;    // " ****************** LOG WRAP AROUND ******************"

// The process-wide failure reporter.
class TFailure {
 public:
  constexpr TFailure() = default;
  virtual ~TFailure() = default;
  // Logs "file(line): message".
  virtual void ReportWithLocation(const char* message, int line, const char* file);
  // Logs the message.
  virtual void Report(const char* message);
};

// The reporter used by the engine (a static instance unless replaced).
TFailure* GetFailureReporter();
// Replaces the reporter (nullptr restores the static one).
void SetFailureReporter(TFailure* reporter);
