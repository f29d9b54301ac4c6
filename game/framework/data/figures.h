// Balance figures of the content: prices, bounties, amounts of water, times,
// counts and weights that scripts, INI files and sheets give as numbers.
//
// A figure is taken when it is a finite number within its field's range, and
// a whole one where the field counts things (coins, water, pests). Anything
// else is refused: a figure the content does not give, text that is no
// number ("abc", a table, "5x"), NaN or an infinity, a number outside the
// range (a negative price, 1e40, a number past an int) or a fraction where a
// whole number is asked. A refused figure gives the field's fallback (the
// value its reader documents) and one log line that names the file, the
// field, the text and the value used; the same line is written once a run,
// however often the file is read again.
//
// Numbers are read without the C locale: an optional sign, digits, an
// optional fraction and exponent, nothing before or after.
#pragma once

#include "engine/core/tstring.h"

class TLuaTable;
class cIniFile;

struct cFigureRange {
  double low;
  double high;
  bool whole;
};

// The field's range for a price or a bounty in coins: whole, 0 to a million.
inline constexpr cFigureRange kCoinFigure{0.0, 1000000.0, true};
// An amount of water or a count of things: whole, 0 to ten thousand.
inline constexpr cFigureRange kCountFigure{0.0, 10000.0, true};
// A time in seconds: a day's worth or less, never negative.
inline constexpr cFigureRange kSecondsFigure{0.0, 86400.0, false};

// Writes a line about a refused figure once a run, for a reader that words
// its own (it should name the file, the field and the value used).
void TellFigureOnce(const TString& line);
// Forgets which refusals were told, so that each is told again the next
// time (a test that reads its own log from the start).
void ForgetToldFigures();

// The text read as a number (see above for what is one), or false.
bool ParseFigure(const TString& text, double& value);

// The figure of a field whose text the caller read: present is false when
// the content gives none. file and field name it in the log line.
double CheckFigure(const TString& file, const TString& field, bool present, const TString& text,
                   const cFigureRange& range, double fallback);
// The same for a whole-number field, as an int (the range must lie within
// an int's).
int CheckWholeFigure(const TString& file, const TString& field, bool present, const TString& text,
                     const cFigureRange& range, int fallback);

// table[key] of a script (its number or its text); field names it in the
// log line, as the script writes it ("lvl_2.sell_cost").
double GetScriptFigure(const TLuaTable& table, const char* key, const TString& file, const TString& field,
                       const cFigureRange& range, double fallback);
int GetScriptWholeFigure(const TLuaTable& table, const char* key, const TString& file, const TString& field,
                         const cFigureRange& range, int fallback);

// [section] key of an INI file; the line names it "[section] key".
double GetIniFigure(const cIniFile& ini, const TString& section, const TString& key,
                    const cFigureRange& range, double fallback);
int GetIniWholeFigure(const cIniFile& ini, const TString& section, const TString& key,
                      const cFigureRange& range, int fallback);
