#include "engine/ui/window_script.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/lua/lauxlib.h"

namespace {

const char kQueueMessage[] = "table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;";
const char kQueueCommand[] = "table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;";

void SetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

}  // namespace

TWindowScript::TWindowScript() : bindings_(GetState()) {
  bindings_.Bind("HandleGetMessage", this, &TWindowScript::HandleGetMessage);
  bindings_.Bind("CreateNamedMessage", &TWindowScript::CreateNamedMessage);
  bindings_.Bind("CreateCloseMessage", this, &TWindowScript::CreateCloseMessage);
  bindings_.Bind("PostMessage", this, &TWindowScript::PostMessage);
  bindings_.Bind("PostMessageToParent", this, &TWindowScript::PostMessageToParent);
}

TWindowScript::~TWindowScript() {
  // Collect now, so message finalisers run while the engine still exists.
  if (lua_State* L = GetState()) lua_setgcthreshold(L, 0);
}

TMessage* TWindowScript::CreateNamedMessage(int kind, TString name) {
  return new TMessage(kind, name, nullptr);
}

TMessage* TWindowScript::CreateCloseMessage() {
  return new TMessage(kCloseWindow, GetTopParentIdString(), nullptr);
}

int TWindowScript::HandleGetMessage(lua_State* L) {
  int argc = lua_gettop(L);
  int timeout = argc == 1 ? LuaNumberToInt(lua_tonumber(L, 1)) : 0;
  lua_checkstack(L, 2);
  lua_pushliteral(L, "gYieldResult");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // lua_yield raises a script error where the caller cannot yield; the
  // task and the flag change only once the yield is certain.
  int result = lua_yield(L, 1);
  if (argc == 1)
    Schedule(timeout, true, true, false);
  else
    Stop();
  waitFlag_ = kWaiting;
  return result;
}

int TWindowScript::PostMessage(lua_State* L) { return Post(L, false); }

int TWindowScript::PostMessageToParent(lua_State* L) { return Post(L, true); }

int TWindowScript::Post(lua_State* L, bool toParent) {
  lua_checkstack(L, 1);
  if (lua_gettop(L) >= 1)
    lua_pushvalue(L, 1);
  else
    lua_pushnil(L);
  auto* message = new TLuaMessageWrapper(L);
  if (!message->IsScriptMessage()) {
    LogPrintf("%s: the argument is not a message (a %s value); nothing posted",
              toParent ? "PostMessageToParent" : "PostMessage", lua_typename(L, lua_type(L, 1)));
    delete message;
    return 0;
  }
  if (!poster_) {
    LogPrintf("%s: no window manager; message dropped", toParent ? "PostMessageToParent" : "PostMessage");
    delete message;
    return 0;
  }
  if (toParent) message->SetTarget(poster_->GetTopModalParent());
  poster_->PostMessage(message);
  return 0;
}

bool TWindowScript::StartClosure() {
  lua_State* L = GetState();
  if (!L || !IsSuspended() || waitFlag_ != kWaiting) {
    if (L) lua_pop(L, 1);
    return false;
  }
  lua_checkstack(L, 1);
  lua_pushnil(L);
  lua_insert(L, -2);
  if (Resume(2) != 0) {
    waitFlag_ = 0;
    return false;
  }
  return true;
}

void TWindowScript::RunQueueText(const char* text) {
  lua_State* L = GetState();
  PushLuaErrorHandler(L);
  int handler = lua_gettop(L);
  // Each text is compiled once per state and kept in the registry under its
  // own address: a delivery then costs a call, not a compilation.
  lua_pushlightuserdata(L, const_cast<char*>(text));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, text, std::strlen(text), text) != 0) {
      lua_settop(L, handler - 1);
      return;
    }
    lua_pushlightuserdata(L, const_cast<char*>(text));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pcall(L, 0, 0, handler);
  lua_settop(L, handler - 1);
}

void TWindowScript::DeliverToScript(TMessage* message, const TLuaFunction* command) {
  lua_State* L = GetState();
  if (!L) {
    delete message;
    return;
  }
  lua_checkstack(L, 4);
  if (!IsSuspended()) {
    TLuaStackGuard guard(L);
    if (message) {
      PushMessageForScript(L, message);
      SetGlobal(L, "gMessageToQueue");
      RunQueueText(kQueueMessage);
    }
    if (command) {
      command->PushTo(L);
      SetGlobal(L, "gMessageCommand");
      RunQueueText(kQueueCommand);
    }
    return;
  }
  if (waitFlag_ == kWaiting) {
    if (message)
      PushMessageForScript(L, message);
    else
      PushLuaMessage(L, new TMessage(kCommandOnly, TString(), nullptr));
    int count = 1;
    if (command) {
      command->PushTo(L);
      count = 2;
    }
    if (Resume(count) != 0) waitFlag_ = 0;
    return;
  }
  // Suspended, but not waiting for messages: run the command, drop the
  // message.
  if (command) command->Call();
  delete message;
}
