/*
 * Exposes the game-state store to Lua by binding native functions under script names. The
 * functions ask TGameState for its instance on each call and keep no pointer, so a script may call
 * them while no store exists. Values pass in both directions as strings, and the queries answer
 * with booleans.
 */
#include "engine/script/gamestate_globals.h"

#include "engine/platform/gamestate.h"
#include "engine/script/binding.h"

namespace {

TString GetStateValue(const TString& key) {
  TGameState* store = TGameState::GetInstance();
  return store ? store->GetState(key) : TString();
}

void SetStateValue(const TString& key, const TString& value) {
  if (TGameState* store = TGameState::GetInstance()) store->SetState(key, value);
}

bool QueryMute() {
  TGameState* store = TGameState::GetInstance();
  return store && store->QueryMuteGame();
}

bool QueryRestart() {
  TGameState* store = TGameState::GetInstance();
  return store && store->QueryRestartMode();
}

bool QueryJump() {
  TGameState* store = TGameState::GetInstance();
  return store && store->QueryJumpToMenu();
}

}  // namespace

void RegisterGameStateGlobals(lua_State* L) {
  LuaBindFunction(L, "GetState", &GetStateValue);
  LuaBindFunction(L, "_SetState", &SetStateValue);
  LuaBindFunction(L, "QueryMuteGame", &QueryMute);
  LuaBindFunction(L, "QueryRestartMode", &QueryRestart);
  LuaBindFunction(L, "QueryJumpToMenu", &QueryJump);
}
