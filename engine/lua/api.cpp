// The public native interface: stack manipulation, value access, tables,
// calls, chunks and the dialect's additions (wide strings, per-type tables,
// table sizes, boxed pointers, the registry integer-key index range).
#include <climits>
#include <cstring>

#include "engine/lua/calls.h"
#include "engine/lua/chunk.h"
#include "engine/lua/debuginfo.h"
#include "engine/lua/func.h"
#include "engine/lua/gc.h"
#include "engine/lua/lua.h"
#include "engine/lua/metamethods.h"
#include "engine/lua/state.h"
#include "engine/lua/stream.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"
#include "engine/lua/vm.h"

namespace {

// ---- index resolution -----------------------------------------------------------

// Integer registry key addressed by an index below LUA_REGISTRYINTBASE.
inline bool is_registry_int(int idx) { return idx < LUA_REGISTRYINTBASE; }
// The first index below the base gives key 1 and the fifth gives key 5, so keys reached this way
// are always positive.
inline int registry_int_key(int idx) { return LUA_REGISTRYINTBASE - idx; }

// The value an index addresses, or null when it addresses nothing (beyond
// the top, 0, an upvalue the running native function does not have). A
// registry integer key that is absent reads as the shared nil object: the
// result may therefore be read-only, and callers write through it only
// after finding a non-nil value there (in-place conversion of a number).
TObject* value_at(lua_State* L, int idx) {
  // Positive indices count from the base: 1 is the slot at base and 3 is base + 2. The top itself
  // is already outside.
  if (idx > 0) {
    StkId o = L->base + (idx - 1);
    return o < L->top ? o : nullptr;
  }
  // Negative indices count from the top, -1 being the last value. With three values, -3 is the
  // lowest valid index and -4 gives null.
  if (idx > LUA_REGISTRYINDEX) {
    if (idx == 0 || -idx > L->top - L->base) return nullptr;
    return L->top + idx;
  }
  if (idx == LUA_REGISTRYINDEX) return registry(L);
  if (idx == LUA_GLOBALSINDEX) return gt(L);
  // Has to be tested before the upvalue case, which would otherwise take such an index for a very
  // large upvalue number. The registry can be overwritten through lua_replace, hence the check
  // that it is still a table.
  if (is_registry_int(idx)) {
    if (!ttistable(registry(L))) return const_cast<TObject*>(&luaO_nilobject);
    return const_cast<TObject*>(luaH_getnum(hvalue(registry(L)), registry_int_key(idx)));
  }
  // Upvalues of the running native function.
  const TObject* func = L->base - 1;
  // The index just below LUA_GLOBALSINDEX gives n = 1, which is upvalue[0]. The function itself
  // sits in the slot under the base, and only a native closure is accepted.
  int n = LUA_GLOBALSINDEX - idx;
  if (!ttisfunction(func) || !clvalue(func)->isC) return nullptr;
  CClosure* cl = toC(clvalue(func));
  return n <= cl->nupvalues ? &cl->upvalue[n - 1] : nullptr;
}

// As value_at, with nil for an index that addresses nothing.
inline const TObject* value_or_nil(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  return o != nullptr ? o : &luaO_nilobject;
}

// A stack slot between base and top, or null.
StkId stack_slot(lua_State* L, int idx) {
  // Resolves the same stack indices as value_at but refuses every pseudo-index. lua_remove and
  // lua_insert need this because they shift the neighbouring slots, and lua_pcall because it keeps
  // a stack offset.
  if (idx > 0) {
    StkId o = L->base + (idx - 1);
    return o < L->top ? o : nullptr;
  }
  if (idx < 0 && idx > LUA_REGISTRYINDEX && -idx <= L->top - L->base) return L->top + idx;
  return nullptr;
}

// The table an index addresses, or null.
inline Table* table_at(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  return (o != nullptr && ttistable(o)) ? hvalue(o) : nullptr;
}

// Pushes the value just stored at L->top. The stack grows on demand, so
// native functions need no reservation for what they push.
inline void api_push(lua_State* L) {
  // The value is written before the top moves, and the frame's limit is raised along with it so
  // that ci->top never falls below the top.
  incr_top(L);
  if (L->top > L->ci->top) L->ci->top = L->top;
}

// Copies before api_push can grow the stack, so o may itself point into the stack.
inline void push_object(lua_State* L, const TObject* o) {
  setobj(L->top, o);
  api_push(L);
}

}  // namespace

// ---- states ----------------------------------------------------------------------------

lua_State* lua_newthread(lua_State* L) {
  // The new thread is anchored by its place on the caller's stack; once popped, with no other
  // reference to it, it can be collected.
  lua_State* L1 = luaE_newthread(L);
  setthvalue(L->top, L1);
  api_push(L);
  return L1;
}

lua_State* lua_mainthread(lua_State* L) { return G(L)->mainthread; }

// Hands back the previous handler so that the caller can restore it.
lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf) {
  lua_CFunction old = G(L)->panic;
  G(L)->panic = panicf;
  return old;
}

// ---- stack -------------------------------------------------------------------------------

int lua_gettop(lua_State* L) { return static_cast<int>(L->top - L->base); }

void lua_settop(lua_State* L, int idx) {
  if (idx >= 0) {
    // Computed as a distance because luaD_checkstack may move the stack; the code after it reads
    // L->base afresh. Newly exposed slots are filled with nil.
    std::ptrdiff_t more = (L->base + idx) - L->top;
    if (more > 0) {
      luaD_checkstack(L, static_cast<int>(more));
      while (L->top < L->base + idx) setnilvalue(L->top++);
      if (L->top > L->ci->top) L->ci->top = L->top;
    }
    L->top = L->base + idx;
  } else {
    // An index of -1 drops nothing and -2 drops one value. The drop is limited to what the frame
    // holds, so the top cannot sink below the base.
    std::ptrdiff_t drop = -static_cast<std::ptrdiff_t>(idx) - 1;
    if (drop > L->top - L->base) drop = L->top - L->base;
    L->top -= drop;
  }
}

void lua_pushvalue(lua_State* L, int idx) { push_object(L, value_or_nil(L, idx)); }

// Closes the gap by moving each higher value down one slot. Pseudo-indices and empty positions
// leave the stack untouched.
void lua_remove(lua_State* L, int idx) {
  StkId p = stack_slot(L, idx);
  if (p == nullptr) return;
  while (++p < L->top) setobj(p - 1, p);
  L->top--;
}

void lua_insert(lua_State* L, int idx) {
  StkId p = stack_slot(L, idx);
  if (p == nullptr) return;
  // The top value is saved first because the shift overwrites its slot. Inserting at 2 turns a, b,
  // c, d into a, d, b, c.
  TObject v = *(L->top - 1);
  for (StkId q = L->top - 1; q > p; q--) setobj(q, q - 1);
  setobj(p, &v);
}

void lua_replace(lua_State* L, int idx) {
  // With an empty frame there is no value to take and nothing to pop. On the other paths the value
  // is popped even when the target accepts no write.
  if (L->top <= L->base) return;
  const TObject* v = L->top - 1;
  if (is_registry_int(idx)) {
    // The registry entry under an integer key; created when absent (never
    // written through the shared nil of an absent key).
    if (ttistable(registry(L))) {
      Table* reg = hvalue(registry(L));
      int key = registry_int_key(idx);
      const TObject* old = luaH_getnum(reg, key);
      // The collector is told before the table changes, as in the other table writers here.
      luaC_barriert(L, reg);
      if (old != &luaO_nilobject) {
        setobj(const_cast<TObject*>(old), v);
      } else if (!ttisnil(v)) {
        // Assigning nil to an absent key creates no entry. A new entry clears the table's flags,
        // the cache of metamethods known to be absent.
        TObject* slot = luaH_setnum(L, reg, key);
        setobj(slot, L->top - 1);
        reg->flags = 0;
      }
    }
  } else if (idx == LUA_GLOBALSINDEX) {
    if (ttistable(v)) setobj(gt(L), v);  // the globals must stay a table
  } else {
    TObject* o = value_at(L, idx);
    if (o != nullptr) {
      // An upvalue of the running native closure.
      if (idx < LUA_GLOBALSINDEX) luaC_barrier(L, clvalue(L->base - 1), v);
      setobj(o, v);
    }
  }
  L->top--;
}

// Returns 0 without growing anything when the frame would exceed LUA_MAXCSTACK values. Otherwise
// it makes room and raises the frame's limit; a zero or negative count changes nothing.
int lua_checkstack(lua_State* L, int extra) {
  if ((L->top - L->base) + extra > LUA_MAXCSTACK) return 0;
  if (extra > 0) {
    luaD_checkstack(L, extra);
    if (L->ci->top < L->top + extra) L->ci->top = L->top + extra;
  }
  return 1;
}

void lua_xmove(lua_State* from, lua_State* to, int n) {
  if (from == to || n <= 0) return;
  if (n > from->top - from->base) n = static_cast<int>(from->top - from->base);
  luaD_checkstack(to, n);  // room for all of them at once (only `to` may move)
  // Lowering the top leaves the values in place, so they can still be copied from there in their
  // original order. The destination pointer is taken only after the stack of `to` has grown.
  from->top -= n;
  StkId dest = to->top;
  for (int j = 0; j < n; j++) setobj(dest + j, from->top + j);
  to->top = dest + n;
  if (to->top > to->ci->top) to->ci->top = to->top;
}

// ---- reading values --------------------------------------------------------------------

int lua_type(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  return o != nullptr ? ttype(o) : LUA_TNONE;
}

const char* lua_typename(lua_State*, int tag) {
  if (tag < 0 || tag > LUA_TUPVAL) return "no value";
  return luaT_typename(tag);
}

// A convertible string counts as a number. The conversion goes into tmp, so the stack value keeps
// its type.
int lua_isnumber(lua_State* L, int idx) {
  TObject tmp;
  const TObject* o = value_at(L, idx);
  return o != nullptr && luaV_tonumber(o, &tmp) != nullptr;
}

// Numbers count as strings because lua_tostring and lua_towstring can convert them.
int lua_isstring(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  return t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TWSTRING;
}

int lua_iscfunction(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  return o != nullptr && ttisfunction(o) && clvalue(o)->isC;
}

int lua_isuserdata(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  return o != nullptr && (ttisuserdata(o) || ttislightuserdata(o));
}

// An index that addresses nothing is never equal to anything, not even to another such index.
// Unlike lua_rawequal, this may run metamethods.
int lua_equal(lua_State* L, int idx1, int idx2) {
  const TObject* o1 = value_at(L, idx1);
  const TObject* o2 = value_at(L, idx2);
  return o1 != nullptr && o2 != nullptr && luaV_equalobj(L, o1, o2);
}

int lua_rawequal(lua_State* L, int idx1, int idx2) {
  const TObject* o1 = value_at(L, idx1);
  const TObject* o2 = value_at(L, idx2);
  return o1 != nullptr && o2 != nullptr && luaO_rawequalObj(o1, o2);
}

int lua_lessthan(lua_State* L, int idx1, int idx2) {
  const TObject* o1 = value_at(L, idx1);
  const TObject* o2 = value_at(L, idx2);
  return o1 != nullptr && o2 != nullptr && luaV_lessthan(L, o1, o2);
}

// Returns 0 for anything that does not convert, so a caller that must tell this from a real zero
// asks lua_isnumber first.
lua_Number lua_tonumber(lua_State* L, int idx) {
  TObject tmp;
  const TObject* o = value_at(L, idx);
  const TObject* n = o != nullptr ? luaV_tonumber(o, &tmp) : nullptr;
  return n != nullptr ? nvalue(n) : 0;
}

// Only nil and false are false; the number 0 and the empty string are true. An index that
// addresses nothing is false as well.
int lua_toboolean(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  return o != nullptr && !l_isfalse(o);
}

// A number is converted in place, so the slot afterwards holds a string. Doing this to a key
// during a lua_next traversal would break the traversal. The returned pointer stays valid only
// while the string is still referenced, here by that slot, which also protects it from the
// collection step.
const char* lua_tostring(lua_State* L, int idx) {
  TObject* o = value_at(L, idx);
  if (o == nullptr) return nullptr;
  if (ttisstring(o)) return svalue(o);
  if (!ttisnumber(o)) return nullptr;  // wide strings have no narrow form
  luaV_tostring(L, o);                 // a number: never the shared nil
  const char* s = svalue(o);
  luaC_checkGC(L);
  return s;
}

// The wide counterpart of lua_tostring: numbers become wide strings in place, and narrow strings
// give null because they are not widened.
const lua_WChar* lua_towstring(lua_State* L, int idx) {
  TObject* o = value_at(L, idx);
  if (o == nullptr) return nullptr;
  if (ttiswstring(o)) return wsvalue(o);
  if (!ttisnumber(o)) return nullptr;
  luaV_towstring(L, o);
  const lua_WChar* s = wsvalue(o);
  luaC_checkGC(L);
  return s;
}

// Accepts narrow and wide strings alike. A number is first turned into a string in place, just as
// by lua_tostring.
size_t lua_strlen(lua_State* L, int idx) {
  TObject* o = value_at(L, idx);
  if (o == nullptr) return 0;
  if (ttisanystring(o)) return tsvalue(o)->len;
  if (!ttisnumber(o)) return 0;
  luaV_tostring(L, o);
  return tsvalue(o)->len;
}

lua_CFunction lua_tocfunction(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  if (o == nullptr || !ttisfunction(o) || !clvalue(o)->isC) return nullptr;
  return toC(clvalue(o))->f;
}

void* lua_touserdata(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  if (o == nullptr) return nullptr;
  if (ttisuserdata(o)) return udata_pointer(uvalue(o));
  if (ttislightuserdata(o)) return pvalue(o);
  return nullptr;
}

lua_State* lua_tothread(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  return (o != nullptr && ttisthread(o)) ? thvalue(o) : nullptr;
}

// Gives an identity for comparison or display. Strings, numbers, booleans and nil have none here
// and give null.
const void* lua_topointer(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  if (o == nullptr) return nullptr;
  switch (ttype(o)) {
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TTHREAD: return gcvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: return lua_touserdata(L, idx);
    default: return nullptr;
  }
}

// ---- pushing values -------------------------------------------------------------------

void lua_pushnil(lua_State* L) {
  setnilvalue(L->top);
  api_push(L);
}

void lua_pushnumber(lua_State* L, lua_Number n) {
  setnvalue(L->top, n);
  api_push(L);
}

// The collection step runs before the string exists; run afterwards, it could free a string that
// is not yet on the stack. With a zero length s is not read and may be null.
void lua_pushlstring(lua_State* L, const char* s, size_t len) {
  luaC_checkGC(L);
  TLuaString* ts = luaS_newlstr(L, len > 0 ? s : "", len);
  setsvalue(L->top, ts);
  api_push(L);
}

// A null pointer pushes nil, so the stack always grows by exactly one value.
void lua_pushstring(lua_State* L, const char* s) {
  if (s == nullptr) {
    lua_pushnil(L);
    return;
  }
  luaC_checkGC(L);
  setsvalue(L->top, luaS_newcstr(L, s));
  api_push(L);
}

void lua_pushlwstring(lua_State* L, const lua_WChar* s, size_t len) {
  // Unlike lua_pushlstring, no collection step first.
  TLuaString* ts = luaS_newlwstr(L, len > 0 ? s : u"", len);
  setwsvalue(L->top, ts);
  api_push(L);
}

void lua_pushwstring(lua_State* L, const lua_WChar* s) {
  if (s == nullptr) {
    lua_pushnil(L);
    return;
  }
  // Counts wide units up to the terminating zero, which is not part of the length.
  size_t len = 0;
  while (s[len] != 0) len++;
  lua_pushlwstring(L, s, len);
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  luaC_checkGC(L);
  const char* s = luaO_pushvfstring(L, fmt, argp);
  // luaO_pushvfstring pushes its result itself, so only the frame's limit has to catch up here.
  if (L->top > L->ci->top) L->ci->top = L->top;
  return s;
}

const char* lua_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* s = lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  return s;
}

// The count is limited to the values the frame holds, and more than UCHAR_MAX raises an error. The
// values stay on the stack until the closure exists, so they are still reachable during the
// collection step. They are then popped and copied in order: the lowest becomes upvalue[0].
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
  if (n < 0) n = 0;
  if (n > L->top - L->base) n = static_cast<int>(L->top - L->base);
  if (n > UCHAR_MAX) luaG_runerror(L, "too many upvalues");
  luaC_checkGC(L);
  Closure* cl = luaF_newCclosure(L, n, gt(L));
  toC(cl)->f = fn;
  L->top -= n;
  for (int j = 0; j < n; j++) setobj(&toC(cl)->upvalue[j], L->top + j);
  setclvalue(L->top, cl);
  api_push(L);
}

void lua_pushboolean(lua_State* L, int b) {
  setbvalue(L->top, b != 0);
  api_push(L);
}

void lua_pushlightuserdata(lua_State* L, void* p) {
  setpvalue(L->top, p);
  api_push(L);
}

void lua_pushboxedpointer(lua_State* L, void* p) {
  luaC_checkGC(L);
  setuvalue(L->top, luaS_newboxed(L, p));
  api_push(L);
}

// ---- reading from tables and other values ------------------------------------------------

void lua_gettable(lua_State* L, int idx) {
  const TObject* t = value_or_nil(L, idx);
  luaV_gettable(L, t, L->top - 1, L->top - 1);
}

// Replaces the key with the stored value without metamethods. Anything that is not a table yields
// nil instead of an error.
void lua_rawget(lua_State* L, int idx) {
  Table* h = table_at(L, idx);
  if (h != nullptr)
    setobj(L->top - 1, luaH_get(h, L->top - 1));
  else
    setnilvalue(L->top - 1);
}

// Always pushes one value, nil when the index holds no table.
void lua_rawgeti(lua_State* L, int idx, int n) {
  Table* h = table_at(L, idx);
  push_object(L, h != nullptr ? luaH_getnum(h, n) : &luaO_nilobject);
}

void lua_newtable(lua_State* L) {
  luaC_checkGC(L);
  sethvalue(L->top, luaH_new(L, 0, 0));
  api_push(L);
}

void* lua_newuserdata(lua_State* L, size_t size) {
  luaC_checkGC(L);
  Udata* u = luaS_newudata(L, size);
  setuvalue(L->top, u);
  api_push(L);
  return udata_area(u);
}

// Pushes a table and returns 1, or pushes nothing and returns 0; callers must pop only in the
// first case.
int lua_getmetatable(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  if (o == nullptr) return 0;
  // Values without a metatable of their own answer with the per-type table
  // of their tag (nil has none).
  TMetaSource m = luaT_metasource(L, o);
  Table* mt = m.own != nullptr ? m.own : ttistable(m.shared) ? hvalue(m.shared) : nullptr;
  if (mt == nullptr) return 0;
  sethvalue(L->top, mt);
  api_push(L);
  return 1;
}

// Only a function written in Lua answers with its own environment; everything else gets the
// current globals.
void lua_getfenv(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  if (o != nullptr && ttisfunction(o) && !clvalue(o)->isC)
    push_object(L, &clvalue(o)->g);
  else
    push_object(L, gt(L));
}

void lua_pushtypetable(lua_State* L, int tag) {
  if (tag >= 1 && tag < LUA_NUMTYPETABLES)
    push_object(L, typetable(L, tag));
  else
    lua_pushnil(L);  // tag 0 (nil) has no table
}

// ---- writing to tables and other values ----------------------------------------------------

void lua_settable(lua_State* L, int idx) {
  const TObject* t = value_or_nil(L, idx);
  luaV_settable(L, t, L->top - 2, L->top - 1);
  L->top -= 2;
}

// Key and value are popped even when the target is not a table. Clearing the flags is needed
// because the new entry may be a metamethod that the table had cached as absent.
void lua_rawset(lua_State* L, int idx) {
  Table* h = table_at(L, idx);
  if (h != nullptr) {
    luaC_barriert(L, h);
    TObject* slot = luaH_set(L, h, L->top - 2);
    setobj(slot, L->top - 1);
    h->flags = 0;
  }
  L->top -= 2;
}

// The counterpart of lua_rawset for an integer key given as an argument, so only the value is
// popped.
void lua_rawseti(lua_State* L, int idx, int n) {
  Table* h = table_at(L, idx);
  if (h != nullptr) {
    luaC_barriert(L, h);
    TObject* slot = luaH_setnum(L, h, n);
    setobj(slot, L->top - 1);
    h->flags = 0;
  }
  L->top--;
}

// Only tables and full userdata can take a metatable of their own. Any other target, or a top
// value that is neither nil nor a table, gives 0; the top value is popped either way.
int lua_setmetatable(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  const TObject* mtv = L->top - 1;
  Table* mt = nullptr;
  if (ttisnil(mtv))
    mt = hvalue(defaultmeta(L));  // "no metatable" is the default metatable
  else if (ttistable(mtv))
    mt = hvalue(mtv);
  int res = 0;
  if (o != nullptr && mt != nullptr) {
    if (ttistable(o)) {
      luaC_barriert(L, hvalue(o));
      hvalue(o)->metatable = mt;
      res = 1;
    } else if (ttisuserdata(o)) {
      // The general barrier takes a value rather than a table, so the metatable is wrapped in a
      // temporary object.
      TObject mtobj;
      sethvalue(&mtobj, mt);
      luaC_barrier(L, uvalue(o), &mtobj);
      uvalue(o)->metatable = mt;
      res = 1;
    }
  }
  L->top--;
  return res;
}

// Succeeds only for a function written in Lua and a table as environment. A native function is
// refused with 0, and the environment is popped in both cases.
int lua_setfenv(lua_State* L, int idx) {
  const TObject* o = value_at(L, idx);
  const TObject* env = L->top - 1;
  int res = 0;
  if (o != nullptr && ttisfunction(o) && !clvalue(o)->isC && ttistable(env)) {
    luaC_barrier(L, clvalue(o), env);
    setobj(&clvalue(o)->g, env);
    res = 1;
  }
  L->top--;
  return res;
}

// Ignores a tag out of range or a value that is not a table, but pops the value regardless.
void lua_settypetable(lua_State* L, int tag) {
  if (tag >= 0 && tag < LUA_NUMTYPETABLES && ttistable(L->top - 1)) setobj(typetable(L, tag), L->top - 1);
  L->top--;
}

// ---- calls and chunks --------------------------------------------------------------------

void lua_call(lua_State* L, int nargs, int nresults) { luaD_call(L, L->top - (nargs + 1), nresults); }

namespace {

// Carries the call through luaD_pcall's single user pointer. The function is kept as an offset
// because a growing stack moves and would invalidate a pointer.
struct CallArgs {
  std::ptrdiff_t func;  // stack offset of the function
  int nresults;
};

void protected_call(lua_State* L, void* ud) {
  CallArgs* c = static_cast<CallArgs*>(ud);
  luaD_call(L, restorestack(L, c->func), c->nresults);
}

}  // namespace

// An offset of 0 means no handler, and that is also what an errfunc without a stack slot results
// in. The function lies below its arguments: with two arguments it is at top - 3. Its offset is
// also given to luaD_pcall as the level to return to after an error.
int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
  std::ptrdiff_t handler = 0;
  if (errfunc != 0) {
    // Only a stack slot can hold the handler (its offset is kept).
    StkId h = stack_slot(L, errfunc);
    if (h != nullptr) handler = savestack(L, h);
  }
  CallArgs c{savestack(L, L->top - (nargs + 1)), nresults};
  return luaD_pcall(L, protected_call, &c, c.func, handler);
}

int lua_load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname) {
  if (chunkname == nullptr) chunkname = "?";
  ZIO z;
  luaZ_init(L, &z, reader, data, chunkname);
  // Peeks at the first byte without consuming it. The escape character 0x1B opens a precompiled
  // chunk; anything else is parsed as source text.
  int c = luaZ_lookahead(&z);
  return luaD_protectedparser(L, &z, c == 0x1B);
}

int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data) {
  const TObject* o = L->top - 1;
  // Only a Lua function without upvalues can be dumped; otherwise nothing is written and the
  // result is 0. The function stays on the stack either way.
  if (L->top <= L->base || !ttisfunction(o) || clvalue(o)->isC || clvalue(o)->nupvalues != 0) return 0;
  luaU_dump(L, toL(clvalue(o))->p, writer, data);
  return 1;
}

// ---- collector ----------------------------------------------------------------------------

namespace {

// Byte counts shown in kilobytes; counts beyond the 32-bit range (the
// "never collect" threshold among them) show as its largest value.
int kilobytes(lu_mem bytes) {
  constexpr lu_mem kMax32 = 0xFFFFFFFFu;
  // After the cap the largest result is 0xFFFFFFFF >> 10 = 4194303, which fits an int. The shift
  // rounds down, so 2047 bytes show as 1.
  if (bytes > kMax32) bytes = kMax32;
  return static_cast<int>(bytes >> 10);
}

}  // namespace

int lua_getgcthreshold(lua_State* L) { return kilobytes(G(L)->GCthreshold); }

int lua_getgccount(lua_State* L) { return kilobytes(G(L)->nblocks); }

void lua_setgcthreshold(lua_State* L, int newthreshold) {
  // 4194304 KB and more (or a negative count) do not fit 32 bits of bytes:
  // no collection is ever triggered.
  unsigned int kb = static_cast<unsigned int>(newthreshold);
  // A setting of 100 becomes 102400 bytes. A negative count turns into a huge unsigned one and so
  // lands in the first case.
  const lu_mem threshold = kb >= 4194304u ? static_cast<lu_mem>(-1) : static_cast<lu_mem>(kb) << 10;
  // Memory in use already reaches the limit, so a full collection runs at once. A threshold of 0
  // always takes this branch.
  if (G(L)->nblocks >= threshold) {
    luaC_setthreshold(G(L), threshold);
    luaC_fullgc(L);
  } else {
    // A mark in progress ends first: the new threshold applies after it.
    luaC_finishmark(L);
    luaC_setthreshold(G(L), threshold);
    luaC_checkGC(L);
  }
}

// ---- miscellaneous ----------------------------------------------------------------------------

int lua_error(lua_State* L) { luaG_errormsg(L); }

// Replaces the key on top with the next key and leaves its value in the slot above, which api_push
// then takes in. At the end of the table, or without a table, the key is popped and 0 returned, so
// a finished loop leaves nothing behind.
int lua_next(lua_State* L, int idx) {
  Table* h = table_at(L, idx);
  if (h == nullptr) {
    L->top--;
    return 0;
  }
  int more = luaH_next(L, h, L->top - 1);
  if (more)
    api_push(L);
  else
    L->top--;
  return more;
}

void lua_concat(lua_State* L, int n) {
  // A count of 1 needs no work, since the single value is already the result.
  if (n >= 2) {
    if (n > L->top - L->base) n = static_cast<int>(L->top - L->base);
    if (n < 2) return;
    luaC_checkGC(L);
    // The last argument is the position of the top value counted from the base. The result lands
    // in the lowest operand's slot: with five values and n = 3 it is 4, and dropping two values
    // leaves the result at index 3.
    luaV_concat(L, n, static_cast<int>(L->top - L->base) - 1);
    L->top -= n - 1;
  } else if (n == 0) {
    // Concatenating nothing yields the empty string, so one value is pushed.
    setsvalue(L->top, luaS_newlstr(L, "", 0));
    api_push(L);
  }
}

// Gives 0 for anything that is not a table, which looks the same as an empty one.
int lua_tablesize(lua_State* L, int idx) {
  Table* h = table_at(L, idx);
  return h != nullptr ? luaH_tablesize(L, h) : 0;
}
