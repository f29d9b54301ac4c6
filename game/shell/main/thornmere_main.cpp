// Entry point of the game executable: the game's fixed settings, then the
// engine, which runs the game's main function and returns the exit status.
#include "engine/entry/command_line.h"
#include "engine/entry/engine_main.h"
#include "game/shell/game_main.h"

int main(int argc, char** argv) {
  SetPreInitSettings();
  const std::string line = JoinCommandLine(argc, argv);
  return EngineMain(line.c_str(), &GameMain);
}
