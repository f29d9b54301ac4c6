// The interpreter and the value operations it is built from: conversions,
// indexing and assignment with metamethods, comparison and concatenation.
#pragma once

#include "engine/lua/state.h"

// ---- conversions ---------------------------------------------------------------

// A number in *obj becomes its "%.14g" string, in place. True when *obj is
// (now) a string; false for every other value, wide strings included.
bool luaV_tostring(lua_State* L, StkId obj);
// A number in *obj becomes its "%.14g" text as a wide string, in place. True
// when *obj is (now) a wide string.
bool luaV_towstring(lua_State* L, StkId obj);
// Numeric value of *obj: numbers directly, strings and wide strings that read
// as numbers through the text readers. Null when it does not convert; else
// obj itself (a number) or `tmp` holding the converted number.
const TObject* luaV_tonumber(const TObject* obj, TObject* tmp);

// Integer bit pattern of a number as the bit operators see it: truncated
// toward zero to 64 bits and cut to the low 32 bits; values outside the
// 64-bit range (infinities, NaN included) give 0.
std::uint32_t luaV_tobits(lua_Number n);

// ---- indexing -----------------------------------------------------------------

// *res := t[key], with "__index" metamethods and per-type tables. `t` and
// `key` may point anywhere (stack, registry, table slots); `res` must be a
// stack slot. The stack may move during the call.
void luaV_gettable(lua_State* L, const TObject* t, const TObject* key, StkId res);
// t[key] := *val with "__newindex" metamethods and per-type tables.
void luaV_settable(lua_State* L, const TObject* t, const TObject* key, const TObject* val);

// ---- comparison -----------------------------------------------------------------

// Equality of two values of the same tag (tables and userdata may call "__eq").
bool luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2);
inline bool luaV_equalobj(lua_State* L, const TObject* t1, const TObject* t2) {
  return t1->tt == t2->tt && luaV_equalval(L, t1, t2);
}
bool luaV_lessthan(lua_State* L, const TObject* l, const TObject* r);
bool luaV_lessequal(lua_State* L, const TObject* l, const TObject* r);

// ---- concatenation ----------------------------------------------------------------

// Joins the `total` values ending at stack slot base + last into the slot
// base + last - total + 1 (narrow or wide mode, "__concat" for the rest).
void luaV_concat(lua_State* L, int total, int last);

// ---- the interpreter --------------------------------------------------------------

// Makes a prototype ready to run, before a frame is set up (every frame
// set-up calls it while p->cleartop is kClearUnknown): code that did
// not come from the compiler or the chunk verifier has its opcode numbers
// above 38 turned into no-ops, and p->cleartop is computed. A frame is
// cleared only up to the highest register that some path through the code
// may read before writing it (missing arguments always), which for compiled
// code is none: the other registers hold what earlier frames left there,
// values the collector keeps valid (it clears the whole stack above the top
// of every thread it traverses), and the code overwrites them before use.
// Returns the register below which this entry must clear the frame (the
// whole frame for the first kEntriesBeforeAnalysis entries: the analysis
// pays off only for functions that run often).
inline constexpr int kEntriesBeforeAnalysis = 32;
int luaV_prepare(Proto* p);

// Runs the script frame L->ci from its savedpc until that frame returns
// (performing its luaD_poscall), or returns early when a native function
// it called yields (L->ci is then that function's record, flagged
// CI_YIELD, and the caller's pc is saved). Script-to-script calls inside
// the loop push records without CI_LOOPENTRY; the return of a record with
// it leaves the loop.
void luaV_execute(lua_State* L);
