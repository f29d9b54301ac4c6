// thornmere-sprite-demo: the game framework's sprites on one screen (see
// sprite_demo.h). Runs under the engine's own entry; "--frames N" quits
// after N drawn frames, "--multiple" runs beside another copy.
#include "engine/entry/command_line.h"
#include "engine/entry/engine_main.h"
#include "tools/sprite-demo/sprite_demo.h"

int main(int argc, char** argv) {
  SetSpriteDemoSettings();
  const std::string line = JoinCommandLine(argc, argv);
  TEngineOptions options;
  options.program = SpriteDemoProgram();
  return EngineMain(
      line.c_str(),
      [](TPlatform* platform, const char* commandLine) { return SpriteDemoMain(platform, commandLine); },
      options);
}
