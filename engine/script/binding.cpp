#include "engine/script/binding.h"

#include <cstdint>
#include <cstring>
#include <thread>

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

TString GetLuaArgString(lua_State* L, int index) {
  if (index > lua_gettop(L)) return TString();
  const char* text = lua_tostring(L, index);
  if (!text) return TString();
  const std::size_t length = lua_strlen(L, index);
  // A few slots by the text's address (a script's constants stay where
  // they are while the script lives); a slot is used only when its text
  // has the same bytes, so an address taken over by another text is
  // harmless. Kept for the process's life (calls come during exit too);
  // copies share the buffer and a change makes a private one. Reference
  // counts belong to one thread: other threads make their own.
  constexpr std::size_t kSlots = 64;
  constexpr std::size_t kLongest = 64;
  static TString* const slots = new TString[kSlots];
  static const std::thread::id owner = std::this_thread::get_id();
  if (length > kLongest || std::this_thread::get_id() != owner)
    return TString(text, static_cast<int>(length));
  TString& slot = slots[(reinterpret_cast<std::uintptr_t>(text) >> 4) % kSlots];
  if (slot.Length() != length || std::memcmp(slot.CStr(), text, length) != 0)
    slot = TString(text, static_cast<int>(length));
  // A zero byte inside the text ends it, as in GetLuaString.
  return slot;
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
