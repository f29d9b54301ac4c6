// The log file, the memory figures and the failure reporter.
#include "engine/core/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

const char* const kLogWrapBanner = " ****************** LOG WRAP AROUND ******************";

namespace {

// Everything the log shares between threads, behind one lock. Built on
// first use so that static objects may log before main.
struct LogState {
  // Guards the other members; each function below that touches them takes it first.
  std::mutex lock;
  std::string path;  // empty: lines are dropped
  long offset = 0;
  TLogClock clock;
};

LogState& State() {
  static LogState* state = new LogState;  // never destroyed: logging works during exit
  return *state;
}

std::atomic<int> gMemoryLimit{0};

std::int64_t SystemMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A short write counts as a failure.
bool WriteAll(std::FILE* file, const char* bytes, std::size_t n) {
  return std::fwrite(bytes, 1, n, file) == n;
}

}  // namespace

TString FormatLogTime(std::int64_t milliseconds) {
  // Whole seconds rounded down, so that times before 1970 keep 0-999 ms.
  std::int64_t seconds = milliseconds / 1000;
  int millis = static_cast<int>(milliseconds % 1000);
  // The division truncates toward zero: -1 ms gives 0 s and -1 ms, which becomes -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::time_t when = static_cast<std::time_t>(seconds);
  static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm parts{};
  if (!localtime_r(&when, &parts)) return TString("??? ??? ?? ??:??:??.??? ????");
  // The range checks here and on the month keep the table lookups inside their arrays.
  const int day = parts.tm_wday >= 0 && parts.tm_wday < 7 ? parts.tm_wday : 0;
  const int month = parts.tm_mon >= 0 && parts.tm_mon < 12 ? parts.tm_mon : 0;
  char text[64];
  std::snprintf(text, sizeof(text), "%s %s %2d %02d:%02d:%02d.%03d %d", kDays[day], kMonths[month],
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis, parts.tm_year + 1900);
  return TString(text);
}

// Opens, writes and closes the file for every line, so a finished line does not wait in a buffer
// of this process. The position comes from state.offset and not from the file's end, because after
// a wrap the new lines overwrite older ones in the middle of the file.
void LogWrite(const char* message) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.path.empty()) return;
  // "r+b" keeps the contents and allows writing at any offset, but fails on a missing file; "w+b"
  // then creates it. Append mode would force each write to the end and defeat the wrap-around.
  std::FILE* file = std::fopen(state.path.c_str(), "r+b");
  if (!file) file = std::fopen(state.path.c_str(), "w+b");
  if (!file) return;  // a log that cannot be opened skips this line

  // The clock is called with the lock held, so it must not log: the mutex is not recursive.
  const std::int64_t now = state.clock ? state.clock() : SystemMilliseconds();
  std::string line(FormatLogTime(now).CStr());
  line += ": ";
  const char* text = message ? message : "";
  const std::size_t length = std::strlen(text);
  if (length <= kLogLineMax) {
    line.append(text, length);
  } else {
    // Cut before a UTF-8 continuation byte's lead, never inside a character.
    std::size_t keep = kLogLineMax;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    // text[keep] is the first byte dropped. If a three-byte character starts at 4095, keep steps
    // back from 4096 to 4095, and a 5000-byte message reports 905 bytes cut.
    line.append(text, keep);
    line += " ... [" + std::to_string(length - keep) + " more bytes cut]";
  }
  line += '\n';

  bool ok;
  // An offset of exactly 102400 still appends; 102401 wraps.
  if (state.offset > kLogWrapThreshold) {
    ok = std::fseek(file, kLogWrapOffset, SEEK_SET) == 0;
    ok = ok && WriteAll(file, "\n\n\n\n", 4);
    ok = ok && WriteAll(file, kLogWrapBanner, std::strlen(kLogWrapBanner));
    ok = ok && WriteAll(file, "\n\n\n\n", 4);
  } else {
    ok = std::fseek(file, state.offset, SEEK_SET) == 0;
  }
  // The offset moves only after a complete write. After a failure the next line starts from the
  // same offset, or tries the wrap again.
  if (ok && WriteAll(file, line.data(), line.size())) {
    const long position = std::ftell(file);
    if (position >= 0) state.offset = position;
  }
  std::fflush(file);
  std::fclose(file);
}

void LogWrite(const TString& message) { LogWrite(message.CStr()); }

bool SetLogDirectory(const char* folder, const char* fileName) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!folder) {
    state.path.clear();
    return true;
  }
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path dir(folder);
  // The error_code overloads report failures through their results, so a bad folder does not
  // throw.
  bool exists = fs::is_directory(dir, error);
  if (!exists) {
    fs::create_directory(dir, error);
    // Asked again because the folder's presence decides the result, whoever created it.
    exists = fs::is_directory(dir, error);
  }
  // The path is set even when the folder is missing; LogWrite then fails to open the file and
  // skips the line, and tries again with the next one.
  state.path = std::string(folder) + "/" + (fileName && *fileName ? fileName : kLogFileName);
  fs::remove(fs::path(state.path), error);
  state.offset = 0;
  return exists;
}

TString GetLogFilePath() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return TString(state.path.c_str());
}

long GetLogWriteOffset() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.offset;
}

void SetLogClock(TLogClock clock) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.clock = std::move(clock);
}

int GetMemoryUsed() { return 0; }

int GetMaxMemoryUsed() { return 0; }

int GetMemoryLimit() { return gMemoryLimit; }

void SetLogMemoryLimit(int bytes) { gMemoryLimit = bytes; }

// ---------------------------------------------------------------------------
// Failure reporter

void TFailure::ReportWithLocation(const char* message, int line, const char* file) {
  LogPrintf("%s(%d): %s", file, line, message);
}

void TFailure::Report(const char* message) { LogPrintf("%s", message); }

namespace {
// The constexpr constructor makes this ready before any dynamic initialization, so static objects
// may report failures too.
TFailure gStaticFailure;
std::atomic<TFailure*> gFailure{nullptr};
}  // namespace

TFailure* GetFailureReporter() {
  // Loaded once, so that a concurrent reset to null cannot come between the test and the return.
  TFailure* reporter = gFailure.load();
  return reporter ? reporter : &gStaticFailure;
}

// Only the pointer is kept: the reporter must stay alive while it is installed or still in use by
// a caller.
void SetFailureReporter(TFailure* reporter) { gFailure.store(reporter); }
