// The game-state store's script functions: GetState, _SetState,
// QueryMuteGame, QueryRestartMode and QueryJumpToMenu. Each call fetches the
// store afresh; without one they answer "" and false and change nothing.
// The store itself knows nothing of scripts: the engine's start-up registers
// these in the window manager's script state.
#pragma once

#include "engine/lua/lua.h"

void RegisterGameStateGlobals(lua_State* L);
