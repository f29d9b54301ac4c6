// What the score windows share: the current player's high-score tables and
// the window script they bind their functions into.
#pragma once

class TLkHiscores;
struct lua_State;

namespace score_services {

// The bytes a high-score service's error text may take, the zero included.
constexpr int kErrorBytes = 512;

// The high scores of the player profiles, or null without profiles.
TLkHiscores* ProfileHiscores();

// The window manager's script state, or null without a window script.
lua_State* ScriptState();

}  // namespace score_services
