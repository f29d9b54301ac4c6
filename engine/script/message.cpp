/*
 * Hands native messages to Lua as userdata that hold a single pointer, and turns values posted by
 * scripts back into native messages. Ownership depends on the direction: a pushed message belongs
 * to the collector, while a wrapper copies the message's fields and keeps the script's userdata
 * alive through the registry. Reads from the stack go through the metatable check first, so a
 * foreign userdata is not taken for a message pointer.
 */
#include "engine/script/message.h"

#include <string_view>

namespace {

// Null means the value is not a script message. A slot that was found can still hold a null
// message once __gc has emptied it, so it does not promise a message.
TMessage** Slot(lua_State* L, int index) {
  if (!IsLuaMessage(L, index)) return nullptr;
  return static_cast<TMessage**>(lua_touserdata(L, index));
}

// __gc: deletes the message once; the emptied slot makes a second call
// harmless.
int MessageCollect(lua_State* L) {
  if (TMessage** slot = Slot(L, 1)) {
    delete *slot;
    *slot = nullptr;
  }
  return 0;
}

// __index: "type" and "name"; nil for every other key.
int MessageIndex(lua_State* L) {
  TMessage** slot = Slot(L, 1);
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  const TMessage* message = slot ? *slot : nullptr;
  const std::string_view field = key ? key : "";
  if (message && field == "type") {
    lua_pushnumber(L, message->GetKind());
  } else if (message && field == "name") {
    const TString& name = message->GetName();
    lua_pushlstring(L, name.CStr(), name.Length());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// Pushes the metatable, creating it on first use.
void PushMessageMetatable(lua_State* L) {
  lua_pushstring(L, kLuaMessageMetatable);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushliteral(L, "__gc");
  lua_pushcfunction(L, MessageCollect);
  lua_rawset(L, -3);
  lua_pushliteral(L, "__index");
  lua_pushcfunction(L, MessageIndex);
  lua_rawset(L, -3);
  lua_pushliteral(L, "__metatable");
  // False is not nil, so getmetatable returns it in place of the table.
  lua_pushboolean(L, 0);
  lua_rawset(L, -3);
  lua_pushstring(L, kLuaMessageMetatable);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

const char* TMessage::ClassId() { return "TMessage"; }
const char* TLuaMessageWrapper::ClassId() { return "TLuaMessageWrapper"; }

void PushLuaMessage(lua_State* L, TMessage* message) {
  if (!message) {
    lua_pushnil(L);
    return;
  }
  lua_checkstack(L, 3);
  // The slot is filled only once the metatable is set, so a failure in
  // between leaves nothing for the finaliser to delete twice.
  // The userdata holds the pointer itself, not a message.
  auto** slot =
      static_cast<TMessage**>(lua_newuserdata(L, sizeof(TMessage*)));  // NOLINT(bugprone-sizeof-expression)
  *slot = nullptr;
  PushMessageMetatable(L);
  lua_setmetatable(L, -2);
  *slot = message;
}

bool IsLuaMessage(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA) return false;
  lua_checkstack(L, 2);
  if (!lua_getmetatable(L, index)) return false;
  lua_pushstring(L, kLuaMessageMetatable);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // Compares identity, not contents. While the metatable has not been created the registry gives
  // nil, and nothing matches.
  bool same = lua_istable(L, -1) && lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

TMessage* GetLuaMessage(lua_State* L, int index) {
  TMessage** slot = Slot(L, index);
  return slot ? *slot : nullptr;
}

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L)
    : TMessage(kGeneric, TString(), nullptr), luaMessage_(L) {
  lua_checkstack(L, 1);
  if (!luaMessage_.PushTo(L)) {
    lua_pop(L, 1);
    return;
  }
  if (TMessage* source = GetLuaMessage(L, -1)) {
    isScriptMessage_ = true;
    SetKind(source->GetKind());
    SetName(source->GetName());
    SetTarget(source->GetTarget());
  }
  lua_pop(L, 1);
}

TMessage* TLuaMessageWrapper::GetScriptMessage() const {
  lua_State* L = luaMessage_.GetState();
  if (!isScriptMessage_ || !L) return nullptr;
  lua_checkstack(L, 1);
  if (!luaMessage_.Push()) return nullptr;
  TMessage* message = GetLuaMessage(L, -1);
  lua_pop(L, 1);
  // The pointer outlives the pop because luaMessage_ still holds the userdata in the registry.
  return message;
}

void PushMessageForScript(lua_State* L, TMessage* message) {
  if (!message) {
    lua_pushnil(L);
    return;
  }
  if (message->IsKindOf(&TLuaMessageWrapper::ClassId)) {
    auto* wrapper = static_cast<TLuaMessageWrapper*>(message);
    // The push must come before the delete: the object then has a reference on the stack when the
    // wrapper's destructor clears its registry entry. The caller must not use the message pointer
    // after this.
    wrapper->PushScriptObject(L);
    delete wrapper;
    return;
  }
  PushLuaMessage(L, message);
}
