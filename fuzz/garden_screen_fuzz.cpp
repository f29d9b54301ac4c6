// Bytes become a garden: a seedbed layout INI, the garden's initial
// resources script and the texts of the screen's style keys; the screen is
// built from them (stand-ins for the beds, plants, buildings and pests),
// runs 100 updates with mouse and key input the remaining bytes choose, and
// is torn down. Nothing may crash, hang or touch freed memory, and no
// garden screen may outlive its window.
//
// Layout: the layout INI up to the first zero byte, the resources script
// up to the next, the style texts (one per line, in kStyleKeys order) up to
// the next, then a garden number byte and the input bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/script/script_literal.h"
#include "engine/sys/gl/recording_device.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/world/world.h"
#include "tests/support/clock_host.h"
#include "tests/support/garden/garden_standins.h"

namespace {

const char* const kStyleKeys[] = {
    "timer_position", "sell_particle_position", "config_environment", "tex_background", "ruled_sprite",
    "npc_config",     "config_fountain",        "config_plant_1",     "config_plant_2", "quest_set"};

const char kContexts[] =
    "<contexts><independent><curr_garden/><curr_quest/><money/><level_time/></independent>"
    "<game_state/></contexts>";

// What lives for the whole process: the display, the platform, the window
// manager with its script and the game's managers that outlive a garden.
struct Process {
  TManualTimeSource clock{1000};
  thornmere_test::ClockHost host{&clock};
  std::unique_ptr<TPlatform> platform;
  std::unique_ptr<TAssetManager> assets;
  std::unique_ptr<TWindowManager> manager;
  std::unique_ptr<TWindowScript> script;
  std::unique_ptr<thornmere_test::StandInGarden> garden;

  Process() {
    SetRenderHost(&host);
    SetGfxDeviceFactory([] { return std::make_unique<TRecordingDevice>(); });
    TPlatformOptions options;
    options.time = &clock;
    platform = std::make_unique<TPlatform>(options);
    assets = std::make_unique<TAssetManager>();
    TRenderer* r = TRenderer::GetInstance();
    r->GetDisplayHandler()->SetDisplay(1024, 768, false, true, true, false);
    r->GetDisplayHandler()->TestDevice();
    r->PushClipRect(TRect(0, 0, 1024, 768));
    manager = std::make_unique<TWindowManager>();
    script = std::make_unique<TWindowScript>();
    manager->SetScript(script.get());
    auto* root = new TScreen();
    root->SetSize(1024, 768);
    manager->SetRootWindow(root);
    AddMemoryFile(TString("config/contexts.xml"), kContexts, sizeof kContexts - 1);
    cTimerManager* timers = cTimerManager::Create();
    for (const char* name : {"game", "effects"}) timers->AddTimer(TString(name), TString("game"));
    cControlCommands::Create();
    cAudioManager::Create([](const TString&) -> cExtendedSound* { return nullptr; });
    CreateGardenWorld();
    cGameObjectManager::Create();
    RegisterFrameworkWindows(manager.get());
    RegisterGardenWindows(manager.get());
    garden = std::make_unique<thornmere_test::StandInGarden>();
  }

  void Send(int type, int x = 0, int y = 0, int code = 0) {
    TPlatformEvent e;
    e.type = type;
    e.code = code;
    e.x = x;
    e.y = y;
    manager->HandleEvent(e);
  }
};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The bytes up to the next zero byte (or the end), as text.
  std::string Text() {
    std::string out;
    while (pos_ < size_ && data_[pos_] != 0) out += static_cast<char>(data_[pos_++]);
    if (pos_ < size_) ++pos_;
    return out;
  }
  uint32_t Next(uint32_t bound) {
    if (bound == 0 || pos_ >= size_) return 0;
    return data_[pos_++] % bound;
  }
  bool More() const { return pos_ < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once and kept to the end of the process (never torn down).
  static Process& process = *new Process;
  Bytes bytes(data, size);
  const std::string layout = bytes.Text();
  const std::string resources = bytes.Text();
  const std::string styles = bytes.Text();
  const int gardenNumber = 1 + static_cast<int>(bytes.Next(5));

  // The files the garden reads live until it is gone; the named resources
  // (which keep what they read) are made afresh for each input.
  const std::string resourcesName = "config/world" + std::to_string(gardenNumber) + "/initial_resources.lua";
  AddMemoryFile(TString("config/fuzz/seedbed.ini"), layout.data(), static_cast<unsigned long>(layout.size()));
  AddMemoryFile(TString(resourcesName.c_str()), resources.data(),
                static_cast<unsigned long>(resources.size()));
  static const cAssetRow kNoRows[1] = {};
  cResourceManager::CreateWithTable(std::span<const cAssetRow>(kNoRows, 0));
  cContextManager* vars = cContextManager::Create();
  vars->SetPrefix(TString("current_"), false);
  vars->SetItemCount(TString("curr_garden"), gardenNumber);

  std::string style = "config_seedbed = 'config/fuzz/seedbed.ini',";
  size_t start = 0;
  for (const char* key : kStyleKeys) {
    if (start > styles.size()) break;
    size_t end = styles.find('\n', start);
    if (end == std::string::npos) end = styles.size();
    style += std::string(key) + " = " +
             ScriptStringLiteral(TString(styles.substr(start, end - start).c_str())).CStr() + ",";
    start = end + 1;
  }
  process.script->DoLuaString(TString("PushModal('garden')"));
  process.script->DoLuaString(TString(
      ("MakeDialog { GameWindow { name = 'GameWindow', x = 0, y = 0, w = 1024, h = 768, " + style + " } }")
          .c_str()));

  for (int update = 0; update < 100; ++update) {
    switch (bytes.Next(6)) {
      case 0: break;
      case 1:
        process.Send(kEventMouseMove, static_cast<int>(bytes.Next(256)) * 4,
                     static_cast<int>(bytes.Next(256)) * 3);
        break;
      case 2:
        process.Send(kEventMouseDown, static_cast<int>(bytes.Next(256)) * 4,
                     static_cast<int>(bytes.Next(256)) * 3);
        break;
      case 3:
        process.Send(kEventMouseUp, static_cast<int>(bytes.Next(256)) * 4,
                     static_cast<int>(bytes.Next(256)) * 3);
        break;
      case 4: {
        const int key = static_cast<int>("1ABZXCDFGHIJLMPQSUW\x1b"[bytes.Next(20)]);
        process.Send(kEventKeyDown, 0, 0, key);
        process.Send(kEventKeyUp, 0, 0, key);
        break;
      }
      case 5: process.Send(kEventMouseLeave); break;
    }
    process.clock.Advance(10);
    process.platform->GetTaskList().DoAll(0);
    process.Send(kEventIdle);
  }

  for (TWindow* modal : process.manager->GetModalStack())
    if (modal->GetName() == TString("garden")) {
      process.script->DoLuaString(TString("DoPopModal('garden')"));
      break;
    }
  process.manager->FlushDeletedWindows();
  if (cGameWindow::GetLiveCount() != 0) {
    std::fprintf(stderr, "a garden screen outlived its window\n");
    std::abort();
  }
  DeleteAllEffects();
  cContextManager::Destroy();
  cResourceManager::Destroy();
  AddMemoryFile(TString("config/fuzz/seedbed.ini"), nullptr, 0);
  AddMemoryFile(TString(resourcesName.c_str()), nullptr, 0);
  return 0;
}
