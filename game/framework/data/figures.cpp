/*
 * Turns the text of a content number into a checked value or a fallback. The script and INI
 * readers fetch a field's text and hand it to CheckFigure, which parses it with ParseFigure, tests
 * it against the range and returns the value or the fallback. Refusals go through TellFigureOnce,
 * which shares one locked set of told lines with ForgetToldFigures. The int variants follow the
 * same path in double and cast at the end.
 */
#include "game/framework/data/figures.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/script/lua_wrappers.h"
#include "game/framework/data/ini_file.h"

namespace {

std::mutex toldLock;
std::set<std::string>& Told() {
  static std::set<std::string> told;
  return told;
}

// What a script field reads as when the script does not give it: no
// number's text starts with this byte.
constexpr const char* kNotGiven = "\x01";

}  // namespace

void TellFigureOnce(const TString& line) {
  {
    // The lock covers only the insert and is released before the log is written. insert reports
    // false in second when the line was already there.
    std::lock_guard<std::mutex> guard(toldLock);
    if (!Told().insert(line.CStr()).second) return;
  }
  LogWrite(line);
}

void ForgetToldFigures() {
  std::lock_guard<std::mutex> guard(toldLock);
  Told().clear();
}

bool ParseFigure(const TString& text, double& value) {
  const char* begin = text.CStr();
  const char* end = begin + text.Length();
  if (begin == end) return false;
  // from_chars takes a leading minus but no plus; a sign before another
  // sign is no number.
  if (*begin == '+') {
    ++begin;
    if (begin == end || *begin == '-') return false;
  }
  double parsed = 0.0;
  const auto [stop, error] = std::from_chars(begin, end, parsed, std::chars_format::general);
  // from_chars stops at the first byte it cannot use, so "5x" leaves stop short of end and is
  // refused. It also accepts "inf" and "nan", which isfinite turns away. value is untouched on
  // failure.
  if (error != std::errc() || stop != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

double CheckFigure(const TString& file, const TString& field, bool present, const TString& text,
                   const cFigureRange& range, double fallback) {
  if (!present) {
    TellFigureOnce(TString::Format("%s: %s is not given; %.15g is used", file, field, fallback));
    return fallback;
  }
  double value = 0.0;
  // For a whole field from 0 to 10000, "1e3" is taken as 1000, while "2.5" is in range but differs
  // from its floor, 2, and is refused.
  if (ParseFigure(text, value) && value >= range.low && value <= range.high &&
      (!range.whole || value == std::floor(value)))
    return value == 0.0 ? 0.0 : value;  // no negative zero
  TellFigureOnce(TString::Format("%s: %s = \"%s\" is not %s from %.15g to %.15g; %.15g is used", file, field,
                                 text, range.whole ? "a whole number" : "a number", range.low, range.high,
                                 fallback));
  return fallback;
}

int CheckWholeFigure(const TString& file, const TString& field, bool present, const TString& text,
                     const cFigureRange& range, int fallback) {
  // The range lies within an int's, so the taken value converts exactly.
  return static_cast<int>(CheckFigure(file, field, present, text, range, fallback));
}

double GetScriptFigure(const TLuaTable& table, const char* key, const TString& file, const TString& field,
                       const cFigureRange& range, double fallback) {
  // An empty text differs from the marker, so it counts as given and is refused as no number.
  const TString text = table.GetString(key, TString(kNotGiven));
  return CheckFigure(file, field, text != TString(kNotGiven), text, range, fallback);
}

int GetScriptWholeFigure(const TLuaTable& table, const char* key, const TString& file, const TString& field,
                         const cFigureRange& range, int fallback) {
  return static_cast<int>(GetScriptFigure(table, key, file, field, range, fallback));
}

double GetIniFigure(const cIniFile& ini, const TString& section, const TString& key,
                    const cFigureRange& range, double fallback) {
  // A missing key and an empty value both come back empty here, so both are told as not given.
  const TString text = ini.GetValue(section, key, TString(), TString());
  return CheckFigure(ini.GetName(), TString::Format("[%s] %s", section, key), !text.IsEmpty(), text, range,
                     fallback);
}

int GetIniWholeFigure(const cIniFile& ini, const TString& section, const TString& key,
                      const cFigureRange& range, int fallback) {
  return static_cast<int>(GetIniFigure(ini, section, key, range, fallback));
}
