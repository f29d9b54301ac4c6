// TWindowStyle: the native view of a window's style table. A key missing
// from the window's own table is looked up in the script's current default
// style (the global gCurrentDefaultStyle) and along that table's chain of
// "parent" tables; the "parent" of the window's own table is not followed.
// A chain of any length is searched whole; a cycle in it (a style appended
// to a chain that holds it already) ends the search once every table of the
// chain was asked: the key counts as missing and the cycle is logged once.
//
// Every getter leaves the script stack as it found it. A missing key gives
// the default; a value of an unexpected type gives what its conversion gives
// (a table read as a number is 0, a string read as a boolean is false and
// logged).
#pragma once

#include <memory>

#include "engine/core/color.h"
#include "engine/core/tstring.h"
#include "engine/lua/lua.h"
#include "engine/script/lua_wrappers.h"

class TWindowStyle {
 public:
  // A chain that neither ends nor repeats (a "parent" that a metamethod
  // makes anew each time) is given up after this many links.
  static constexpr long kMaxStyleChainLinks = 1000000;

  // The table is not owned; null reads every key as missing.
  explicit TWindowStyle(const TLuaTable* table) : table_(table) {}
  virtual ~TWindowStyle() = default;

  const TLuaTable* GetTable() const { return table_; }

  bool Has(const char* key) const;
  double GetNumber(const char* key, double fallback) const;
  // The number truncated toward zero.
  int GetInt(const char* key, int fallback) const;
  TString GetString(const char* key, const TString& fallback) const;
  // Elements 1 to 4 of the table found as red, green, blue, alpha (0 for a
  // missing element or a value that is not a table).
  TColor GetColor(const char* key, const TColor& fallback) const;
  // nil false, booleans as they are, numbers true unless 0; strings and
  // other types false, logged.
  bool GetBool(const char* key, bool fallback) const;
  // New handles on the value found when it is a table (function); the
  // caller owns them.
  std::unique_ptr<TLuaTable> GetTable(const char* key) const;
  std::unique_ptr<TLuaFunction> GetFunction(const char* key) const;

  // Pushes the value of key onto the table's state (its main thread) and
  // returns that state; null (nothing pushed) when the key is found nowhere.
  lua_State* Find(const char* key) const;

 private:
  const TLuaTable* table_;
};
