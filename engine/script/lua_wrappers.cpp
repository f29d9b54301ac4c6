/*
 * Holds Lua values for native code by storing each one in the registry under its holder's address,
 * and pushes them back when they are needed. Table reads place the key on the main thread's stack,
 * run a small cached C function under lua_pcall, and turn a nil or failed result into the caller's
 * fallback. Stack guards drop whatever a read leaves behind, so the getters keep the stack height
 * they found. The alert counter and the last alert text are shared by all states of the process.
 */
#include "engine/script/lua_wrappers.h"

#include "engine/core/log.h"
#include "engine/script/state_record.h"

namespace {

// Registry keys of the cached helper functions: these variables' addresses.
char gGetBodyKey;
char gNextBodyKey;

// (table, key) -> table[key], metamethods included.
int GetBody(lua_State* L) {
  lua_settop(L, 2);
  lua_gettable(L, 1);
  return 1;
}

// (table, key) -> next key and value, or nothing at the end.
int NextBody(lua_State* L) {
  lua_settop(L, 2);
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  if (lua_next(L, 1) == 0) return 0;
  return 2;
}

// Leaves one function on the stack by either path. The first call for a key stores the function in
// the registry and later calls reuse it, so a read does not build a new closure each time. A key
// must go with one function only, since f is ignored once the entry exists.
void PushCachedFunction(lua_State* L, char* key, lua_CFunction f) {
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, f);
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void LogReadFailure(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  LogPrintf("Script value read failed: %s", message ? message : "(no message)");
}

}  // namespace

// ---- error handler ---------------------------------------------------------------

namespace {

unsigned gAlertCount = 0;
TString gLastAlert;

}  // namespace

int LuaAlert(lua_State* L) {
  int n = lua_gettop(L);
  const char* message = n > 0 ? lua_tostring(L, n) : nullptr;
  // An error value without a text form is reported by its type: error({}) gives "(table)", and an
  // empty stack gives "(nil)".
  gLastAlert = message ? TString(message)
                       : TString::Format("(%s)", lua_typename(L, n > 0 ? lua_type(L, n) : LUA_TNIL));
  ++gAlertCount;
  LogPrintf("Lua error: %s", gLastAlert);
  return 0;
}

unsigned LuaAlertCount() { return gAlertCount; }

TString LastLuaAlert() { return gLastAlert; }

void PushLuaErrorHandler(lua_State* L) {
  lua_pushliteral(L, "_ALERT");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, LuaAlert);
}

// ---- TLuaObjectWrapper -----------------------------------------------------------

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : record_(GetLuaStateRecord(L)) {
  lua_checkstack(L, 2);
  if (lua_gettop(L) <= 0) lua_pushnil(L);
  lua_pushlightuserdata(L, this);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
  lua_State* L = GetState();
  if (!L) return;
  lua_checkstack(L, 2);
  lua_pushlightuserdata(L, this);
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

lua_State* TLuaObjectWrapper::GetState() const { return record_->GetMainThread(); }

bool TLuaObjectWrapper::Push() const {
  lua_State* L = GetState();
  if (!L || !lua_checkstack(L, 2)) return false;
  lua_pushlightuserdata(L, const_cast<TLuaObjectWrapper*>(this));
  lua_rawget(L, LUA_REGISTRYINDEX);
  return true;
}

// Pushes exactly one value whatever the result, so a caller has to pop it on failure too.
// Comparing main threads keeps the key of one state from being looked up in the registry of
// another.
bool TLuaObjectWrapper::PushTo(lua_State* L) const {
  lua_State* main = GetState();
  if (!main || lua_mainthread(L) != main) {
    lua_pushnil(L);
    return false;
  }
  lua_pushlightuserdata(L, const_cast<TLuaObjectWrapper*>(this));
  lua_rawget(L, LUA_REGISTRYINDEX);
  return true;
}

TString TLuaObjectWrapper::ToString() const {
  lua_State* L = GetState();
  if (!L) return TString();
  TLuaStackGuard guard(L);
  if (!Push()) return TString();
  // lua_tostring turns a number into a string in place, which here changes only the pushed copy.
  // The explicit length keeps embedded zero bytes.
  const char* text = lua_tostring(L, -1);
  if (!text) return TString();
  return TString(text, static_cast<int>(lua_strlen(L, -1)));
}

void TLuaObjectWrapper::ReleaseLater() { record_->ReleaseLater(this); }

// ---- TLuaFunction ----------------------------------------------------------------

bool TLuaFunction::Call() const {
  lua_State* L = GetState();
  if (!L || !lua_checkstack(L, 3)) return false;
  TLuaStackGuard guard(L);
  PushLuaErrorHandler(L);
  int handler = lua_gettop(L);
  Push();
  if (!lua_isfunction(L, -1)) return false;
  TLuaRunScope run(Record());
  return lua_pcall(L, 0, 0, handler) == 0;
}

// ---- TLuaTable -------------------------------------------------------------------

TLuaTable* TLuaTable::FromStack(lua_State* L, int index) {
  lua_checkstack(L, 1);
  int top = lua_gettop(L);
  // Pseudo-indices, LUA_REGISTRYINDEX and below, are let through to lua_pushvalue. With two values
  // on the stack, 3 and -3 give nil, while 2 and -2 copy the upper and the lower one.
  if (index > top || (index < 0 && index > LUA_REGISTRYINDEX && -index > top) || index == 0)
    lua_pushnil(L);
  else
    lua_pushvalue(L, index);
  auto* table = new TLuaTable(L);
  table->ReleaseLater();
  return table;
}

// The key is used up on every path where the state is open, even the one without stack room, so
// callers must not pop it themselves. A true result means one value now stands in its place,
// possibly nil; PushField and PushElement turn that nil into false.
bool TLuaTable::PushProtectedGet() const {
  lua_State* L = GetState();
  if (!L || !lua_checkstack(L, 4)) {
    if (L) lua_pop(L, 1);
    return false;
  }
  int key = lua_gettop(L);
  Push();
  int kind = lua_type(L, -1);
  if (kind != LUA_TTABLE && kind != LUA_TUSERDATA) {
    // Nothing to index: a plain nil, without a log line.
    lua_settop(L, key - 1);
    lua_pushnil(L);
    return true;
  }
  PushCachedFunction(L, &gGetBodyKey, GetBody);
  lua_insert(L, key);      // f key t
  lua_insert(L, key + 1);  // f t key
  int status;
  {
    TLuaRunScope run(Record());
    // No handler is given, so the error text itself comes back for LogReadFailure and _ALERT does
    // not hear of it.
    status = lua_pcall(L, 2, 1, 0);
  }
  if (status != 0) {
    LogReadFailure(L);
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  return true;
}

bool TLuaTable::PushField(const char* name) const {
  lua_State* L = GetState();
  if (!L || !lua_checkstack(L, 1)) return false;
  lua_pushstring(L, name);
  if (!PushProtectedGet()) return false;
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

bool TLuaTable::PushElement(int index) const {
  lua_State* L = GetState();
  if (!L || !lua_checkstack(L, 1)) return false;
  lua_pushnumber(L, index);
  if (!PushProtectedGet()) return false;
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

namespace {

TString TopAsString(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  return text ? TString(text, static_cast<int>(lua_strlen(L, -1))) : TString();
}

}  // namespace

TString TLuaTable::GetString(const char* name, const TString& fallback) const {
  lua_State* L = GetState();
  if (!L) return fallback;
  TLuaStackGuard guard(L);
  return PushField(name) ? TopAsString(L) : fallback;
}

TString TLuaTable::GetStringAt(int index, const TString& fallback) const {
  lua_State* L = GetState();
  if (!L) return fallback;
  TLuaStackGuard guard(L);
  return PushElement(index) ? TopAsString(L) : fallback;
}

double TLuaTable::GetNumber(const char* name, double fallback) const {
  lua_State* L = GetState();
  if (!L) return fallback;
  TLuaStackGuard guard(L);
  return PushField(name) ? lua_tonumber(L, -1) : fallback;
}

double TLuaTable::GetNumberAt(int index, double fallback) const {
  lua_State* L = GetState();
  if (!L) return fallback;
  TLuaStackGuard guard(L);
  return PushElement(index) ? lua_tonumber(L, -1) : fallback;
}

bool TLuaTable::GetBool(const char* name, bool fallback) const {
  lua_State* L = GetState();
  if (!L) return fallback;
  TLuaStackGuard guard(L);
  return PushField(name) ? lua_toboolean(L, -1) != 0 : fallback;
}

std::unique_ptr<TLuaFunction> TLuaTable::GetFunction(const char* name) const {
  lua_State* L = GetState();
  if (!L) return nullptr;
  TLuaStackGuard guard(L);
  if (!PushField(name) || !lua_isfunction(L, -1)) return nullptr;
  return std::make_unique<TLuaFunction>(L);
}

std::unique_ptr<TLuaTable> TLuaTable::GetTable(const char* name) const {
  lua_State* L = GetState();
  if (!L) return nullptr;
  TLuaStackGuard guard(L);
  if (!PushField(name) || !lua_istable(L, -1)) return nullptr;
  return std::make_unique<TLuaTable>(L);
}

std::unique_ptr<TLuaTable> TLuaTable::GetTableAt(int index) const {
  lua_State* L = GetState();
  if (!L) return nullptr;
  TLuaStackGuard guard(L);
  if (!PushElement(index) || !lua_istable(L, -1)) return nullptr;
  return std::make_unique<TLuaTable>(L);
}

TColor TLuaTable::GetColorAt(int index, const TColor& fallback) const {
  std::unique_ptr<TLuaTable> sub = GetTableAt(index);
  if (!sub) return fallback;
  // The fallback fills nil elements one by one: {1, 0.5} with a fallback of (0, 0, 0, 1) gives (1,
  // 0.5, 0, 1). An element that lua_tonumber cannot convert gives 0.
  return TColor(static_cast<float>(sub->GetNumberAt(1, fallback.r)),
                static_cast<float>(sub->GetNumberAt(2, fallback.g)),
                static_cast<float>(sub->GetNumberAt(3, fallback.b)),
                static_cast<float>(sub->GetNumberAt(4, fallback.a)));
}

std::unique_ptr<TLuaObjectWrapper> TLuaTable::Next(std::unique_ptr<TLuaObjectWrapper>& key) const {
  lua_State* L = GetState();
  if (!L || !lua_checkstack(L, 4)) {
    key.reset();
    return nullptr;
  }
  TLuaStackGuard guard(L);
  PushCachedFunction(L, &gNextBodyKey, NextBody);
  Push();
  if (key)
    key->Push();
  else
    lua_pushnil(L);
  // The old key is already on the stack as an argument of the call, so its wrapper can go before
  // the run. The exits below that set no new key then leave it empty, as the caller expects.
  key.reset();
  int status;
  {
    TLuaRunScope run(Record());
    // Two results are asked for, so when NextBody returns nothing lua_pcall pads with nils, and a
    // nil key at -2 marks the end. A wrapped value that is not a table ends the traversal the same
    // way.
    status = lua_pcall(L, 2, 2, 0);
  }
  if (status != 0) {
    LogReadFailure(L);
    return nullptr;
  }
  if (lua_isnil(L, -2)) return nullptr;
  // The value is on top and must be taken first; the key lies beneath it.
  auto value = std::make_unique<TLuaObjectWrapper>(L);
  key = std::make_unique<TLuaObjectWrapper>(L);
  return value;
}

// ---- TLuaThread ------------------------------------------------------------------

TLuaThread::TLuaThread(lua_State* L)
    : thread_(lua_newthread(L)), wrapper_(std::make_unique<TLuaObjectWrapper>(L)) {}
