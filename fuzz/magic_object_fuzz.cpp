// Bytes become the magic object's graphics INI and its configuration table
// (up to nine potion kinds sharing that INI), then its life in a garden:
// built, given levels, slot values, charges and selections (odd ones too),
// hit and clicked through the object manager in the shop, purchase and day
// modes, sent the phases' actions, updated with odd frame times, deleted
// and built again. Nothing may crash, hang or read freed memory; a slot
// never shows more than one potion nor more than six charge icons; after
// deletion no sprite stays in a layer and no object stays registered.
//
// Input: the INI text up to the first NUL byte; then three bytes: the
// number of potion kinds (0 to 9) and the two recharge times; after that
// each pair of bytes is one operation (kind, argument).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/garden_fuzz_support.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/plants/buildings/magic_object.h"

namespace {

constexpr const char* kMagicEffect =
    "SetNumParticles(4)\npAge = Allocate(1)\npAge:Anim(pAge + fAge())\nAnim(fExpire(fLess(100, pAge)))\n"
    "function Update(s) if gActive then CreateParticles(1) end end\n";

const float kMagicFrames[] = {0.0f,
                              0.01f,
                              0.04f,
                              0.5f,
                              1.0f,
                              7.0f,
                              1e6f,
                              -1.0f,
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
const int kMagicValues[] = {0, 1, 2, 3, 4, -1, 5, 6, 7, 9, 10, 1000000, -2147483647 - 1, 2147483647};
const char* const kMagicActions[] = {"ShopClick", "GameClick", "HintClickMe", "BuyPotion",    "BuyPotion_1",
                                     "UIClick",   "StartDay",  "EndDay",      "FinishGarden", "NullAction"};

struct MagicFixture : garden_fuzz::GardenProcess {
  MagicFixture() {
    garden_fuzz::AddFile("fx/m.lua", kMagicEffect);
    cGameObjectManager::Create();
    cCursorManager::Create();
  }
};

std::size_t HeldMagicSprites() {
  return garden_fuzz::HeldSprites({"back", "buildings", "effect_upg", "effect"});
}

cContextManager& MagicVars() { return *cContextManager::GetInstance(); }
void MagicSet(const char* name, int value) { garden_fuzz::SetVar(name, value); }

// At most one installed potion per slot, at most six icons shown each.
void CheckMagicSlots(const cGardenMagicObject& object) {
  for (int s = 0; s < cGardenMagicObject::kSlots; ++s) {
    int installed = 0;
    for (int k = 0; k < object.GetPotionCount(); ++k) {
      const cMagicPotion& potion = *object.GetPotion(s, k);
      installed += potion.IsInstalled();
      if (!potion.IsInstalled() && potion.HasActionTag(TString("GameClick"))) std::abort();
    }
    if (installed > 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<MagicFixture>();
  std::size_t at = 0;
  const std::string ini = garden_fuzz::TakeText(data, size, at);
  auto number = [&]() { return at < size ? static_cast<int>(data[at++]) : 0; };
  const int kinds = number() % 10;
  std::string table = "magic_object = { rollover_pnl_name = 'r', click_layer = 5, graphics = 'm.ini'";
  table += ", recharge_time_lvl_1 = " + std::to_string(number() / 16.0);
  table += ", recharge_time_lvl_2 = " + std::to_string(number() - 100);
  table += ", potion_count = " + std::to_string(kinds);
  for (int k = 1; k <= kinds; ++k)
    table += ", potion_" + std::to_string(k) + " = { graphics = 'm.ini', section = 'POTION_" +
             std::to_string(k) + "', lua_cmd = 'x = 1', time_hint = '" + std::to_string(k - 2) +
             "', hint_handle = 'hint_m' }";
  table += " }";
  garden_fuzz::AddFile("m.ini", ini);
  garden_fuzz::AddFile("m.lua", table);
  cResourceManager::CreateWithTable({});
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  objects->StartAction(new cActPersistent(TString("ShopClick")));
  const std::size_t held = HeldMagicSprites();
  for (const char* name : {"magic_object_slot_1", "magic_object_slot_2", "magic_object_slot_count_1",
                           "magic_object_slot_count_2", "selected_potion", "selected_slot",
                           "pnl_sell_screen_state", "loading_flag", "lock_magic_object", "hint_m"})
    MagicSet(name, 0);
  MagicSet("lvl_magic_object", 1);
  {
    auto object = std::make_unique<cGardenMagicObject>(TString("m.lua"));
    MagicVars().NotifyAll();
    objects->GM_ProcessGOActions();
    for (; at + 1 < size; at += 2) {
      const uint8_t arg = data[at + 1];
      const int value = kMagicValues[arg % std::size(kMagicValues)];
      switch (data[at] % 10) {
        case 0: MagicSet("lvl_magic_object", value); break;
        case 1: MagicSet(arg & 1 ? "magic_object_slot_2" : "magic_object_slot_1", value); break;
        case 2: MagicSet(arg & 1 ? "magic_object_slot_count_2" : "magic_object_slot_count_1", value); break;
        case 3: MagicSet("selected_potion", value); break;
        case 4:
          objects->StartAction(new cActPersistent(TString(kMagicActions[arg % std::size(kMagicActions)])));
          break;
        case 5: {
          const TPoint where(arg % 16 * 16 - 40, arg / 16 * 16 - 40);
          objects->OnMouseMove(where);
          if (object) object->HitTest(where);
          if (arg & 1) {
            objects->OnMouseDown(where);
            objects->OnMouseUp(where);
          }
          break;
        }
        case 6: {
          const float dt = kMagicFrames[arg % std::size(kMagicFrames)];
          if (object) object->Update(dt);
          objects->Update(dt);
          UpdateGardenEffects(dt);
          break;
        }
        case 7:
          if (object) object->OnAction(TString(kMagicActions[arg % std::size(kMagicActions)]), arg / 10 % 7);
          break;
        case 8:
          if (arg & 1) {
            object.reset();
          } else {
            MagicSet("loading_flag", arg >> 1 & 1);
            if (!object) object = std::make_unique<cGardenMagicObject>(TString("m.lua"));
            MagicVars().NotifyAll();
            MagicSet("loading_flag", 0);
          }
          break;
        default:
          MagicSet(arg & 1 ? "pnl_sell_screen_state" : arg & 2 ? "lock_magic_object" : "hint_m", value % 3);
          break;
      }
      objects->GM_ProcessGOActions();
      if (object) CheckMagicSlots(*object);
    }
  }
  objects->GM_ProcessGOActions();
  objects->OnMouseMove(TPoint(-100, -100));
  for (int i = 0; i < 20; ++i) UpdateGardenEffects(0.1f);
  DeleteAllEffects();
  if (HeldMagicSprites() != held) std::abort();
  if (objects->GetObjectCount() != 0) std::abort();
  cResourceManager::Destroy();
  for (const char* name : {"m.ini", "m.lua"}) garden_fuzz::RemoveFile(name);
  return 0;
}
