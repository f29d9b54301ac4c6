#include "engine/script/binding.h"

#include "engine/lua/lauxlib.h"
#include "engine/script/state_record.h"

void PrepareLuaState(lua_State* L) { GetLuaStateRecord(L); }

void PushLuaString(lua_State* L, const TString& s) { lua_pushlstring(L, s.CStr(), s.Length()); }

TString GetLuaString(lua_State* L, int index) {
  if (index > lua_gettop(L)) return TString();
  const char* text = lua_tostring(L, index);
  if (!text) return TString();
  return TString(text, static_cast<int>(lua_strlen(L, index)));
}

namespace lua_binding {

void RaiseDeadBinding(lua_State* L) {
  const char* name = lua_tostring(L, lua_upvalueindex(2));
  luaL_error(L, "%s: called after its object was destroyed", name ? name : "?");
}

TBindingRunScope::TBindingRunScope(lua_State* L) : record_(GetLuaStateRecord(L)) { record_->EnterRun(); }

TBindingRunScope::~TBindingRunScope() { record_->LeaveRun(); }

}  // namespace lua_binding

// ---- TLuaBindingScope ------------------------------------------------------------

TLuaBindingScope::TLuaBindingScope(lua_State* L) : record_(GetLuaStateRecord(L)) {}

TLuaBindingScope::~TLuaBindingScope() { Unbind(); }

lua_State* TLuaBindingScope::GetState() const { return record_->GetMainThread(); }

void TLuaBindingScope::Register(const char* name, lua_binding::RecordHeader* header) {
  lua_State* L = GetState();
  lua_checkstack(L, 3);
  lua_pushstring(L, name);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
  entries_.push_back(Entry{TString(name), header, std::make_unique<TLuaObjectWrapper>(L)});
}

void TLuaBindingScope::Unbind() {
  lua_State* L = GetState();
  std::vector<Entry> entries;
  entries.swap(entries_);
  if (!L) return;  // the state is closed: the wrappers are inert
  lua_checkstack(L, 3);
  for (Entry& e : entries) {
    // The wrapper keeps the closure, and so the record, alive until here.
    e.header->alive = false;
    PushLuaString(L, e.name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    e.closure->Push();
    bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (ours) {
      PushLuaString(L, e.name);
      lua_pushnil(L);
      lua_rawset(L, LUA_GLOBALSINDEX);
    }
  }
}
