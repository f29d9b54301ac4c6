// Bytes become the pest section of the pests with an aura (the scorpion,
// the toad, the burning golem, the firefly) and the attack and always-on
// effects their garden's bug_manager.ini names; each kind is built by the
// pest factory in a small garden (two beds on a path graph, three decoy
// places) and lives through up to 500 steps: frames of odd lengths (the
// object manager's too, so a bite's poisoned cursor runs and ends), presses
// through the object manager and straight to the pest, the might power,
// the magnet at odd points, the bug-killing potion, a freeze, flowers that
// die and grow again, and the pest deleted (its poison left running) and
// built anew. Nothing may crash, hang, come back from Gone, count
// "bug_count" below zero, show its aura with an alpha or a turn that is not
// a number, leave a sprite in a layer, or keep the mouse off once every
// poison has run out.
//
// Input: the bugs.ini text, the attack effect's name and the always-on
// effect's name, each up to a NUL byte; then one byte for the kind; then
// one step per byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "engine/platform/platform.h"
#include "fuzz/garden_fuzz_support.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/aura_beetle.h"
#include "game/pests/pest_factories.h"

namespace {

using garden_fuzz::GetVar;
using garden_fuzz::SetVar;

// The kinds: garden and type of the factory's table.
const int kKinds[][2] = {{2, 1}, {4, 1}, {3, 2}, {5, 1}};

struct Fixture : garden_fuzz::GardenProcess {
  // The texts the memory files point into, kept while the files name them.
  std::string bugs;
  std::string manager;

  Fixture() {
    garden_fuzz::AddPestGarden("fx/aura_fuzz.lua");
    cGameObjectManager::Create()->StartAction(new cActPersistent(TString("GameClick")));
    cCursorManager::Create();
    RegisterPestFactories();
  }
};

std::size_t HeldSprites() { return garden_fuzz::HeldSprites({"objects"}); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fixture = garden_fuzz::Once<Fixture>();
  std::size_t at = 0;
  fixture.bugs = garden_fuzz::TakeText(data, size, at);
  const std::string attack = garden_fuzz::TakeText(data, size, at);
  const std::string always = garden_fuzz::TakeText(data, size, at);
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  fixture.manager.clear();
  for (int type = 1; type <= 4; ++type)
    fixture.manager += garden_fuzz::IniSection("BUG" + std::to_string(type),
                                               {{"beetle_type", std::string(1, char('a' + type - 1))},
                                                {"cost", std::to_string(type == 4 ? 2147483647 : 5 * type)},
                                                {"appear_fx", "fx/aura_fuzz.lua"},
                                                {"attack_fx", attack},
                                                {"always_fx", always}});
  garden_fuzz::AddFile("config/common/bugs.ini", fixture.bugs);
  for (int g = 1; g <= 5; ++g)
    garden_fuzz::AddFile("config/world" + std::to_string(g) + "/bug_manager.ini", fixture.manager);
  cResourceManager::CreateWithTable({});
  const std::size_t held = HeldSprites();
  const int kind = next() % (sizeof kKinds / sizeof kKinds[0]);
  SetVar("curr_garden", kKinds[kind][0]);
  const int hints = next();
  SetVar("hint_pest", hints % 3);
  SetVar("hint_click_magnet_plant", (hints / 3) % 2);
  SetVar("hint_bug_final_blow", (hints / 6) % 2);
  SetVar("count_scorpion_kills", (hints / 12) % 2);
  SetVar("count_golem_kills", (hints / 24) % 2);
  SetVar("bug_count", 0);
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  cCursorManager* cursor = cCursorManager::GetInstance();
  {
    garden_fuzz::NoReleases owner;
    cPestSpawnManager manager(&owner);
    manager.PlanDay(60.0f);
    garden_fuzz::PestBeds beds;
    if (next() % 4 != 0) manager.SetBeds({&beds[0], &beds[1]});
    std::unique_ptr<cBeetle> pest = cBeetle::Create(kKinds[kind][1], &manager);
    if (!pest || !dynamic_cast<cAuraBeetle*>(pest.get())) std::abort();
    objects->GM_ProcessGOActions();
    bool gone = false;
    for (int steps = 0; at < size && steps < 500; ++steps) {
      const uint8_t step = data[at++];
      const int arg = step / 13;
      const TPoint where = pest->GetPosition();
      switch (step % 13) {
        case 0:
        case 1:
        case 2: {
          const float dt = garden_fuzz::kPestFrames[arg % std::size(garden_fuzz::kPestFrames)];
          fixture.time.Advance(static_cast<uint32_t>(arg * 20));
          TPlatform::GetInstance()->GetTaskList().DoAll(0);
          pest->Update(dt);
          objects->Update(dt);
          break;
        }
        case 3:
          objects->OnMouseMove(where);
          objects->OnMouseDown(where);
          objects->OnMouseUp(where);
          break;
        case 4: pest->OnAction(TString("GameClick"), 2 + arg % 4); break;
        case 5: pest->OnAction(TString("HintClickMe"), 3); break;
        case 6: cursor->StartMight(TString(arg % 2 ? "cursor/might_aura" : ""), arg % 2 ? 5.0f : 0.0f); break;
        case 7: {
          const auto& points = garden_fuzz::kPestPoints;
          const std::size_t n = std::size(points);
          pest->MoveTo(TVec2(points[arg % n], points[(arg / n) % n]));
          break;
        }
        case 8: pest->Killed(); break;
        case 9: static_cast<cBeetleBase*>(pest.get())->Stop(); break;
        case 10: beds[arg % 2].Kill(); break;
        case 11: beds[arg % 2].Replant(3.0f); break;
        case 12:
          if (arg % 4 != 0) break;  // now and then (a new pest is costly)
          pest.reset();
          objects->GM_ProcessGOActions();
          pest = cBeetle::Create(kKinds[kind][1], &manager);
          gone = false;
          break;
      }
      objects->GM_ProcessGOActions();
      if (gone && pest->GetState() != cBeetle::kGone) std::abort();  // Gone is final
      gone = pest->GetState() == cBeetle::kGone;
      if (GetVar("bug_count") < 0) std::abort();
      const auto* aura = static_cast<const cAuraBeetle*>(pest.get());
      const float alpha = aura->GetAura()->GetAlpha();
      if (!std::isfinite(alpha) || !std::isfinite(aura->GetAura()->GetRotation())) std::abort();
    }
    pest.reset();
    objects->GM_ProcessGOActions();
  }
  // Every poison runs out; then the mouse is back.
  objects->Update(std::numeric_limits<float>::max());
  objects->GM_ProcessGOActions();
  if (!objects->IsMouseEnabled() || !cursor->IsCursorAllowed()) std::abort();
  cursor->StartMight(TString(), 0.0f);
  DeleteAllEffects();
  if (HeldSprites() != held) std::abort();
  cResourceManager::Destroy();
  garden_fuzz::RemoveFile("config/common/bugs.ini");
  for (int g = 1; g <= 5; ++g)
    garden_fuzz::RemoveFile("config/world" + std::to_string(g) + "/bug_manager.ini");
  return 0;
}
