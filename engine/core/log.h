// The engine's log file and failure reporter.
//
// Every line goes to "logfile.txt" (or another name given with the folder)
// in the log folder as the local time (as ctime writes it, with the
// milliseconds after the seconds: "Sun Dec 13 08:17:02.125 2026"), ": " and
// the message. The log is deleted when its folder is set, so each run starts
// a new one; once the
// write offset reaches 102401 the next line is written at 51200 after a
// wrap-around banner, so the file stays near 100 KB. Lines logged before a
// folder is set are dropped. Any thread may log: building and writing a line
// happen under one lock, so lines never interleave.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The log's file name in its folder.
inline constexpr const char* kLogFileName = "logfile.txt";

// Sets the log folder: creates it when missing (one level), deletes an old
// log of that name there and starts writing at offset 0. Null stops the log.
// Returns false when the folder does not exist and could not be created
// (lines are then skipped).
bool SetLogDirectory(const char* folder, const char* fileName = kLogFileName);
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

// Time source of the log's time stamps, in milliseconds since 1970
// (nullptr: the system clock).
using TLogClock = std::function<std::int64_t()>;
void SetLogClock(TLogClock clock);

// A time (milliseconds since 1970) as the log writes it:
// "Sun Dec 13 08:17:02.125 2026" (local time).
TString FormatLogTime(std::int64_t milliseconds);

// The longest message a line holds: a longer one is cut there (on a
// character boundary) and ends with " ... [N more bytes cut]", so that no
// line outgrows the wrap-around below.
constexpr std::size_t kLogLineMax = 4096;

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
