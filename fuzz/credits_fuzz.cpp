// Bytes become a credits file (after four bytes that pick the roll's time,
// intro pause, font size and height) read by a credits window made through
// the window script, then frames at clock times the bytes also steer. The
// scroll offset must stay inside one copy of the text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/render/render_host.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/shell/frontend/credits_window.h"
#include "game/shell/frontend/frontend_windows.h"

namespace {

struct Setup {
  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  std::unique_ptr<TWindowManager> manager;
  std::unique_ptr<TWindowScript> script;
  Setup() {
    manager = std::make_unique<TWindowManager>();
    script = std::make_unique<TWindowScript>();
    manager->SetScript(script.get());
    auto* root = new TScreen();
    root->SetSize(800, 600);
    manager->SetRootWindow(root);
    RegisterFrontEndWindows(manager.get());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup();
  if (size < 4) return 0;
  static const int kTimes[] = {0, -5, 1, 977, 20000, 2147483647};
  static const int kFonts[] = {0, -1, 1, 3, 16, 40};
  const int time = kTimes[data[0] % 6];
  const int pause = data[1] * 7;
  const int font = kFonts[data[2] % 6];
  const int height = data[3] * 3;
  static std::string file;
  file.assign(reinterpret_cast<const char*>(data + 4), size - 4);
  AddMemoryFile(TString("fuzz/credits.txt"), file.data(), static_cast<unsigned long>(file.size()));

  setup->script->DoLuaString(TString("PushModal('f')"));
  const std::string code =
      "MakeDialog{ CreditsWindow{ name = 'roll', w = 300, h = " + std::to_string(height) +
      ", time = " + std::to_string(time) + ", intropause = " + std::to_string(pause) +
      ", fontsize = " + std::to_string(font) +
      ", columnwidth = 120, columngap = 10, headercolor = { 2, -1, 0.5, 1 },"
      " file = 'fuzz/credits.txt' } }";
  setup->script->DoLuaString(TString(code.c_str()));
  TWindow* top = setup->manager->GetTopModal();
  auto* roll = top ? dynamic_cast<TCredits*>(top->FindChild(TString("roll"), -1)) : nullptr;
  if (roll) {
    for (size_t i = 4; i < size && i < 12; ++i) {
      setup->clock.Advance(static_cast<uint32_t>(data[i]) * 997u);
      roll->Draw();
      const double offset = roll->GetLastOffset();
      if (!(offset >= 0.0) || offset > roll->GetLoopHeight()) std::abort();
    }
  }
  setup->script->DoLuaString(TString("PopModal('f')"));
  TPlatformEvent idle;
  idle.type = kEventIdle;
  setup->manager->HandleEvent(idle);
  return 0;
}
