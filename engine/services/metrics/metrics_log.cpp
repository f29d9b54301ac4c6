/*
 * Keeps play timers, last values and play time in memory and turns them into CSV rows and a small
 * play-time file. Now feeds the timers, the run length and the seconds in each row, so all of them
 * share one 64-bit clock. Rows are dropped until SetUserDataDir has supplied a folder.
 * ReadPlayTime belongs before the first WritePlayTime: without it the stored total is replaced by
 * this run alone, and reading back a total written in the same run would count that run twice. The
 * destructor still writes rows, so the time source must outlive the log.
 */
#include "engine/services/metrics/metrics_log.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/sys/posix/atomic_file.h"
#include "engine/sys/posix/system.h"

namespace {

constexpr char kElapsedPrefix[] = "elapsed-time";
constexpr int kElapsedPrefixLength = 12;

// A text shorter than the prefix simply fails, because strncmp stops at its terminating zero.
bool HasPrefix(const TString& text, const char* prefix, int length) {
  return std::strncmp(text.CStr(), prefix, static_cast<std::size_t>(length)) == 0;
}

// The timer an "elapsed-time" key names: the text after the separator.
TString ElapsedTimerName(const TString& key) {
  // "elapsed-time-level" has 18 characters, so the text from index 13, "level", is the name. With
  // nothing after the separator the name is empty, which is a timer of its own.
  return key.Length() > kElapsedPrefixLength + 1 ? key.Substring(kElapsedPrefixLength + 1) : TString();
}

// The C library's atoi, without its undefined overflow: leading blanks, a
// sign, digits; saturating at the ends of int.
int32_t ReadInt(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Clamping after each digit keeps the next multiplication far inside 64 bits. The cap is one
    // above INT32_MAX so that "-2147483648" still reaches INT32_MIN; line end handling for the
    // positive case follows below.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int32_t ClampToInt(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool NeedsQuotes(const TString& text) {
  for (unsigned i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
    if (c == ',' || c == '\r' || c == '\n') return true;
  }
  return false;
}

TString DoubleQuotes(const TString& text) {
  std::string out;
  out.reserve(text.Length() + 2);
  for (unsigned i = 0; i < text.Length(); ++i) {
    const char c = text.CStr()[i];
    out += c;
    if (c == '"') out += '"';
  }
  return TString(std::string_view(out));
}

}  // namespace

// So 12 stays bare, while 1,5 and menu and -3 are each enclosed, the last because a minus sign is
// not a digit.
TString MetricsField(const TString& value) {
  const char first = value.CharAt(0);
  const bool quote = !(first >= '0' && first <= '9') || NeedsQuotes(value);
  const TString body = DoubleQuotes(value);
  return quote ? TString("\"") + body + "\"" : body;
}

TMetricsLog::TMetricsLog(const TMetricsClocks& clocks)
    : clocks_(clocks), timer_(clocks.timer ? clocks.timer : &GetPlatformTimeSource()) {
  // The first reading must be stored before Now is called, or the timer's value so far would count
  // as elapsed time. As it is, start_ becomes 1.
  lastReading_ = timer_->GetMilliseconds();
  start_ = Now();
}

TMetricsLog::~TMetricsLog() {
  // A report still pending is taken first, since WriteSystemInfo uses whatever report_ holds.
  if (probePending_) Probe();
  WriteSystemInfo();
}

int64_t TMetricsLog::Now() const {
  const uint32_t reading = timer_->GetMilliseconds();
  // Unsigned subtraction carries the count over a wrap of the 32-bit timer: from 4294967290 to 4
  // gives 10. This holds only if less than one full wrap, about 49 days, passes between two calls.
  elapsed_ += static_cast<uint32_t>(reading - lastReading_);
  lastReading_ = reading;
  return elapsed_ + 1;
}

void TMetricsLog::SetUserDataDir(const TString& folder) {
  userDataDir_ = folder;
  // outputFile_ starts with a slash, so the folder is expected without one at its end.
  outputPath_ = userDataDir_ + outputFile_;
  playTimePath_ = userDataDir_ + "/time.dat";
  probePending_ = true;
  ProbeWhenDisplayIsUp();
}

void TMetricsLog::ProbeWhenDisplayIsUp() {
  if (!probePending_) return;
  if (!(clocks_.displayUp ? clocks_.displayUp() : IsDisplayUp())) return;
  Probe();
}

void TMetricsLog::Probe() {
  // Cleared before the attempt, so a probe that fails is not repeated; report_ then keeps its
  // earlier content.
  probePending_ = false;
  auto report = std::make_unique<TSystemReport>();
  const bool known = clocks_.probe ? clocks_.probe(report.get()) : ProbeSystemReport(report.get());
  if (known) report_ = std::move(report);
}

bool TMetricsLog::SetOutputFile(const TString& name) {
  // An empty name turns into "/" here and is then refused by the length test.
  const TString file = !name.IsEmpty() && name.CharAt(0) == '/' ? name : TString("/") + name;
  // A single file in the user data folder, nothing else.
  if (file.Length() < 2 || file.Find("..") >= 0 || file.FindChar('/', 0, 1) >= 0 ||
      file.FindChar('\\') >= 0) {
    LogPrintf("Metrics: output file \"%s\" refused: a plain file name in the user data folder is expected",
              name);
    return false;
  }
  outputFile_ = file;
  // Without a user data folder the name alone would point at the top of the
  // file system: the path waits for the folder.
  if (!userDataDir_.IsEmpty()) outputPath_ = userDataDir_ + outputFile_;
  return true;
}

void TMetricsLog::ReadPlayTime() {
  if (playTimePath_.IsEmpty()) return;
  std::string bytes;
  if (!sys::ReadSmallFile(playTimePath_.CStr(), bytes, 5)) return;
  if (bytes.size() != 4) {
    LogPrintf("Metrics: play-time file %s ignored: it is not 4 bytes long", playTimePath_);
    return;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // Assembling the bytes by shifts makes the result independent of the machine's byte order: 16,
  // 39, 0, 0 gives 10000 ms. The bytes are read as unsigned so that values above 127 are not
  // sign-extended.
  storedPlayTime_ = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void TMetricsLog::WritePlayTime() {
  if (playTimePath_.IsEmpty()) return;
  // storedPlayTime_ is left alone, so writing repeatedly during a run does not add the run twice.
  const uint32_t total = GetTotalMs();
  const unsigned char bytes[4] = {static_cast<unsigned char>(total), static_cast<unsigned char>(total >> 8),
                                  static_cast<unsigned char>(total >> 16),
                                  static_cast<unsigned char>(total >> 24)};
  std::string why;
  if (!sys::ReplaceFileAtomically(playTimePath_.CStr(), bytes, sizeof bytes, &why) &&
      !playTimeFailureLogged_) {
    playTimeFailureLogged_ = true;
    LogPrintf("Metrics: play-time file %s not written: %s", playTimePath_, why.c_str());
  }
}

uint32_t TMetricsLog::GetRunMs() const {
  const int64_t run = Now() - start_;
  return run > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(run);
}

uint32_t TMetricsLog::GetTotalMs() const {
  // The sum is formed in 64 bits so that the overflow can be seen and clamped.
  const uint64_t total = uint64_t(GetRunMs()) + storedPlayTime_;
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

// An unknown name is inserted with 0, which reads as a stopped timer with no time on it.
int64_t& TMetricsLog::TimerWord(const TString& name) { return timers_[name]; }

// An "elapsed-time" key sets a timer's milliseconds directly; otherwise the key itself names the
// timer, "0" stops it, "restart" starts it from zero and other values resume it. Started at 1000
// the word is -1000; stopped at 4000 it is 3000; resumed at 5000 it is -2000, so at 6000 it reads
// 4000. Stopping a stopped timer or resuming a running one changes nothing.
void TMetricsLog::UpdateTimer(const TString& key, const TString& value) {
  if (HasPrefix(key, kElapsedPrefix, kElapsedPrefixLength)) {
    TimerWord(ElapsedTimerName(key)) = ReadInt(value.CStr());
    return;
  }
  int64_t& word = TimerWord(key);
  const int64_t now = Now();
  if (value == TString("0")) {
    if (word < 0) word += now;
  } else if (HasPrefix(value, "restart", 7)) {
    word = -now;
  } else if (word >= 0) {
    word -= now;
  }
}

TString TMetricsLog::GetTimerText(const TString& key, const TString& current) {
  if (!HasPrefix(key, kElapsedPrefix, kElapsedPrefixLength)) return current;
  const int64_t word = TimerWord(ElapsedTimerName(key));
  const int64_t elapsed = word < 0 ? word + Now() : word;
  return TString::Format("%12d", ClampToInt(elapsed));
}

// Uses find rather than TimerWord, so asking about an unknown timer does not create it.
int64_t TMetricsLog::GetTimerElapsed(const TString& name) const {
  const auto found = timers_.find(name);
  if (found == timers_.end()) return 0;
  return found->second < 0 ? found->second + Now() : found->second;
}

TString TMetricsLog::GetStateValue(const TString& key) const {
  const auto found = states_.find(key);
  return found == states_.end() ? TString() : found->second;
}

TString TMetricsLog::FormatTimestamp() const {
  const std::time_t now = clocks_.wallClock ? clocks_.wallClock() : std::time(nullptr);
  std::tm parts{};
  // If the conversion fails, the cleared parts print as day 00, month 01, year 1900 instead of
  // indeterminate values.
  if (!localtime_r(&now, &parts)) parts = std::tm{};
  return TString::Format("%02d.%02d.%04d,%02d:%02d:%02d,%d", parts.tm_mday, parts.tm_mon + 1,
                         parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec,
                         static_cast<int>(GetTotalMs() / 1000));
}

// The timestamp goes in unquoted because its commas are meant to separate three fields: date, time
// and seconds. The file is opened and closed for each row, so no handle is held between calls.
void TMetricsLog::WriteRow(const TString& name, const std::vector<TString>& values) {
  if (outputPath_.IsEmpty()) return;
  // A row name is bare unless it would break the row apart.
  bool quoteName = NeedsQuotes(name) || name.FindChar('"') >= 0;
  TString row = quoteName ? TString("\"") + DoubleQuotes(name) + "\"" : name;
  row += TString(",") + FormatTimestamp();
  for (const TString& value : values) row += TString(",") + MetricsField(value);
  row += "\r\n";
  std::FILE* file = std::fopen(outputPath_.CStr(), "ab");
  bool written = false;
  if (file) {
    written = std::fwrite(row.CStr(), 1, row.Length(), file) == row.Length();
    // fclose stands first so that it runs even after a short write. Its result counts because
    // buffered bytes may fail to reach the file only at this point.
    written = std::fclose(file) == 0 && written;
  }
  if (!written && !rowFailureLogged_) {
    rowFailureLogged_ = true;
    LogPrintf("Metrics: rows cannot be written to %s", outputPath_);
  }
}

void TMetricsLog::WriteSystemInfo() {
  // Stands in when no probe succeeded, so the three rows are written either way.
  static const TSystemReport kNothing;
  const TSystemReport& report = report_ ? *report_ : kNothing;
  WriteRow("DxInfo", DeviceInfoValues(report));
  std::vector<TString> names, values;
  DiagnosticValues(*report.tree, &names, &values);
  WriteRow("DxDiagNames", names);
  WriteRow("DxDiag", values);
}
