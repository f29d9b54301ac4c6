#include "engine/script/state_record.h"

#include <unordered_map>

#include "engine/script/lua_wrappers.h"

namespace {

// Registry key of the finaliser userdata: the address of this variable.
char gSentinelKey;

std::unordered_map<lua_State*, std::shared_ptr<TLuaStateRecord>>& Records() {
  static auto* records = new std::unordered_map<lua_State*, std::shared_ptr<TLuaStateRecord>>();
  return *records;
}

int OnStateClosing(lua_State* L) {
  auto& records = Records();
  auto it = records.find(lua_mainthread(L));
  if (it != records.end()) {
    // Holders keep the record alive; the map forgets it.
    std::shared_ptr<TLuaStateRecord> record = it->second;
    records.erase(it);
    record->MarkClosed();
  }
  return 0;
}

bool HasSentinel(lua_State* L) {
  lua_checkstack(L, 1);
  lua_pushlightuserdata(L, &gSentinelKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool present = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return present;
}

void InstallSentinel(lua_State* L) {
  lua_checkstack(L, 4);
  lua_pushlightuserdata(L, &gSentinelKey);
  lua_newuserdata(L, 8);
  lua_newtable(L);
  lua_pushliteral(L, "__gc");
  lua_pushcfunction(L, OnStateClosing);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

TLuaStateRecord::~TLuaStateRecord() { ReleasePending(); }

void TLuaStateRecord::ReleaseLater(TLuaObjectWrapper* wrapper) {
  if (!wrapper) return;
  if (IsOpen()) {
    pending_.push_back(wrapper);
    return;
  }
  // Released while its state is being closed (by a finaliser that called a
  // binding). The caller may still use it for the rest of that call, and it
  // holds this record, so it cannot wait here: it is kept, inert, until the
  // process ends.
  static std::vector<std::unique_ptr<TLuaObjectWrapper>> orphans;
  orphans.emplace_back(wrapper);
}

void TLuaStateRecord::ReleasePendingIfIdle() {
  if (runDepth_ == 0) ReleasePending();
}

void TLuaStateRecord::ReleasePending() {
  // Deleting a wrapper never runs script code, but take the list first so
  // that a wrapper released meanwhile waits for the next round.
  std::vector<TLuaObjectWrapper*> list;
  list.swap(pending_);
  for (TLuaObjectWrapper* w : list) delete w;
}

void TLuaStateRecord::MarkClosed() {
  main_ = nullptr;
  mainScript_ = nullptr;
  // The wrappers are inert now; deleting them touches nothing of the state.
  ReleasePending();
}

std::shared_ptr<TLuaStateRecord> GetLuaStateRecord(lua_State* L) {
  lua_State* main = lua_mainthread(L);
  auto& records = Records();
  auto it = records.find(main);
  if (it != records.end()) return it->second;
  if (HasSentinel(main)) {
    // The state is inside lua_close (its finaliser has run, the registry
    // still holds it): whatever is made now is inert from the start.
    auto closed = std::make_shared<TLuaStateRecord>(main);
    closed->MarkClosed();
    return closed;
  }
  auto record = std::make_shared<TLuaStateRecord>(main);
  InstallSentinel(main);
  records.emplace(main, record);
  return record;
}
