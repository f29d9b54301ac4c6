// Bytes become the water barrel's and the fountain's graphics INIs and the
// numbers of their configuration tables, then their life in a garden: built,
// given their levels (odd ones too) and water, updated with odd frame
// times, hovered and clicked through the object manager, sent the phases'
// actions, deleted and built again. Nothing may crash, hang, read freed
// memory or leave a sprite in a layer, and no click may lower "water".
//
// Input: the barrel's INI text up to the first NUL byte, the fountain's up
// to the second; after that, twelve bytes of table numbers (three
// capacities, three productions, six fill durations), then each pair of
// bytes is one operation (kind, argument).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/garden_fuzz_support.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/plants/buildings/fountain.h"
#include "game/plants/buildings/water_barrel.h"

namespace {

// A particle script the INIs may name.
constexpr const char* kEffect =
    "SetNumParticles(4)\npAge = Allocate(1)\npAge:Anim(pAge + fAge())\nAnim(fExpire(fLess(100, pAge)))\n"
    "function Update(s) if gActive then CreateParticles(1) end end\n";

const float kFrames[] = {0.0f,
                         0.01f,
                         0.04f,
                         0.5f,
                         1.0f,
                         7.0f,
                         1e6f,
                         -1.0f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
const int kValues[] = {0, 1, 2, 3, 4, -1, 5, 10, 20, 1000000, -2147483647 - 1, 2147483647};
const char* const kActions[] = {"ShopClick", "GameClick",    "HintClickMe", "UIClick",         "StartDay",
                                "EndDay",    "FinishGarden", "NullAction",  "ActWaterTutorial"};

struct WaterFixture : garden_fuzz::GardenProcess {
  WaterFixture() {
    garden_fuzz::AddFile("fx/w.lua", kEffect);
    cGameObjectManager::Create();
    cCursorManager::Create();
  }
};

std::size_t HeldWaterSprites() { return garden_fuzz::HeldSprites({"interface", "buildings", "effect_upg"}); }

cContextManager& Vars() { return *cContextManager::GetInstance(); }
void Set(const char* name, int value) { garden_fuzz::SetVar(name, value); }
int Get(const char* name) { return garden_fuzz::GetVar(name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<WaterFixture>();
  std::size_t at = 0;
  const std::string barrelIni = garden_fuzz::TakeText(data, size, at);
  const std::string fountainIni = garden_fuzz::TakeText(data, size, at);
  auto number = [&]() { return at < size ? static_cast<int>(data[at++]) : 0; };
  std::string barrel = "waterbarrel = { rollover_pnl_name = 'r', click_layer = 5, graphics = 'b.ini'";
  for (int level = 1; level <= 3; ++level)
    barrel += ", lvl_" + std::to_string(level) + " = { capacity = " + std::to_string(number() - 8) + " }";
  barrel += " }";
  std::string fountain = "fountain = { rollover_pnl_name = 'f', click_layer = 6, graphics = 'f.ini'";
  for (int level = 1; level <= 3; ++level) {
    const int production = number() - 4;
    const int a = number(), b = number();
    fountain += ", lvl_" + std::to_string(level) + " = { production = " + std::to_string(production) +
                ", production_time = { " + std::to_string(a % 40) + ", " + std::to_string(b / 8.0) + " } }";
  }
  fountain += " }";
  garden_fuzz::AddFile("b.ini", barrelIni);
  garden_fuzz::AddFile("f.ini", fountainIni);
  garden_fuzz::AddFile("b.lua", barrel);
  garden_fuzz::AddFile("f.lua", fountain);
  // A fresh manager each time, so that the INI files are read anew.
  cResourceManager::CreateWithTable({});
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  objects->StartAction(new cActPersistent(TString("GameClick")));
  const std::size_t held = HeldWaterSprites();
  Set("lvl_water_barrel", 1);
  Set("lvl_fountain", 1);
  Set("water", 0);
  Set("loading_flag", 0);
  {
    std::unique_ptr<cGardenWaterBarrel> waterBarrel = std::make_unique<cGardenWaterBarrel>(TString("b.lua"));
    std::unique_ptr<cGardenFountain> gardenFountain = std::make_unique<cGardenFountain>(TString("f.lua"));
    Vars().NotifyAll();
    objects->GM_ProcessGOActions();
    for (; at + 1 < size; at += 2) {
      const uint8_t arg = data[at + 1];
      const int value = kValues[arg % (sizeof kValues / sizeof kValues[0])];
      const int water = Get("water");
      bool click = false;
      switch (data[at] % 10) {
        case 0: Set("lvl_water_barrel", value); break;
        case 1: Set("lvl_fountain", value); break;
        case 2: Set(arg & 1 ? "water" : "waterbarrel_capacity", value); break;
        case 3: {
          const float dt = kFrames[arg % (sizeof kFrames / sizeof kFrames[0])];
          if (gardenFountain) gardenFountain->Update(dt);
          UpdateGardenEffects(dt);
          break;
        }
        case 4: {
          const TPoint where(arg * 4, 300 + arg);
          objects->OnMouseMove(where);
          objects->OnMouseDown(where);
          objects->OnMouseUp(where);
          click = true;
          break;
        }
        case 5:
          objects->StartAction(
              new cActPersistent(TString(kActions[arg % (sizeof kActions / sizeof kActions[0])])));
          break;
        case 6: {
          const TString name(kActions[arg % (sizeof kActions / sizeof kActions[0])]);
          const int event = arg % 6;
          if (waterBarrel) waterBarrel->OnAction(name, event);
          if (gardenFountain) gardenFountain->OnAction(name, event);
          click = event == 3;
          break;
        }
        case 7:
          if (arg & 1)
            waterBarrel.reset();
          else
            gardenFountain.reset();
          break;
        case 8:
          Set("loading_flag", arg & 1);
          Set("fountain_charge", value);
          if (!waterBarrel) waterBarrel = std::make_unique<cGardenWaterBarrel>(TString("b.lua"));
          if (!gardenFountain) gardenFountain = std::make_unique<cGardenFountain>(TString("f.lua"));
          Vars().NotifyAll();
          Set("loading_flag", 0);
          break;
        default: Set(arg & 1 ? "lock_fountain" : "hint_click_fountain", value % 4); break;
      }
      objects->GM_ProcessGOActions();
      if (click && Get("water") < water) std::abort();
    }
  }
  objects->GM_ProcessGOActions();
  objects->OnMouseMove(TPoint(-100, -100));
  for (int i = 0; i < 20; ++i) UpdateGardenEffects(0.1f);
  DeleteAllEffects();
  if (HeldWaterSprites() != held) std::abort();
  if (objects->GetObjectCount() != 0) std::abort();
  cResourceManager::Destroy();
  for (const char* name : {"b.ini", "f.ini", "b.lua", "f.lua"}) garden_fuzz::RemoveFile(name);
  return 0;
}
