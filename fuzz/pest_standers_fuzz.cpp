// Bytes become the pest sections of the spider and of the walk-and-stand
// pests (the small beetle, the golem, the lizard); each kind is built by
// the pest factory in a small garden (two beds on a path graph, three
// decoy places) and lives through up to 500 steps: frames of odd lengths,
// whacks and hovers through the object manager's protocol, the might
// power, the magnet at odd points, the bug-killing potion, a freeze,
// flowers that die and grow again, and the pest deleted and built anew.
// Nothing may crash, hang, come back from Gone, count "bug_count" below
// zero, or leave a sprite in a layer.
//
// Input: the bugs.ini text up to a NUL byte; then one byte for the kind;
// then one step per byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "engine/platform/platform.h"
#include "fuzz/garden_fuzz_support.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/pest_factories.h"

namespace {

using garden_fuzz::GetVar;
using garden_fuzz::SetVar;

// Each garden's four types name the sections a, b, c and d of bugs.ini.
constexpr const char* kManager =
    "[BUG1]\nbeetle_type = a\ncost = 7\nappear_fx = fx/standers_fuzz.lua\n"
    "[BUG2]\nbeetle_type = b\ncost = 9\nappear_fx = fx/standers_fuzz.lua\n"
    "[BUG3]\nbeetle_type = c\ncost = 11\nappear_fx = \n"
    "[BUG4]\nbeetle_type = d\ncost = 2147483647\n";

// The kinds: garden and type of the factory's table.
const int kKinds[][2] = {{5, 2}, {1, 4}, {2, 2}, {4, 2}, {3, 1}, {3, 3}};

struct Fixture : garden_fuzz::GardenProcess {
  Fixture() {
    for (int g = 1; g <= 5; ++g)
      garden_fuzz::AddFile("config/world" + std::to_string(g) + "/bug_manager.ini", kManager);
    garden_fuzz::AddPestGarden("fx/standers_fuzz.lua");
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
  const std::string bugs = garden_fuzz::TakeText(data, size, at);
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  garden_fuzz::AddFile("config/common/bugs.ini", bugs);
  cResourceManager::CreateWithTable({});
  const std::size_t held = HeldSprites();
  const int kind = next() % (sizeof kKinds / sizeof kKinds[0]);
  SetVar("curr_garden", kKinds[kind][0]);
  SetVar("hint_pest", next() % 3);
  SetVar("hint_click_magnet_plant", next() % 2);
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
    if (!pest) std::abort();
    objects->GM_ProcessGOActions();
    bool gone = false;
    for (int steps = 0; at < size && steps < 500; ++steps) {
      const uint8_t step = data[at++];
      const TPoint where = pest->GetPosition();
      switch (step % 12) {
        case 0:
        case 1:
        case 2: {
          const float dt = garden_fuzz::kPestFrames[(step / 12) % std::size(garden_fuzz::kPestFrames)];
          fixture.time.Advance(static_cast<uint32_t>((step / 12) * 20));
          TPlatform::GetInstance()->GetTaskList().DoAll(0);
          pest->Update(dt);
          break;
        }
        case 3:
          objects->OnMouseMove(where);
          objects->OnMouseDown(where);
          objects->OnMouseUp(where);
          break;
        case 4: pest->OnAction(TString("GameClick"), 3 + (step / 12) % 3); break;
        case 5:
          cursor->StartMight(TString((step / 12) % 2 ? "cursor/might_aura" : ""),
                             (step / 12) % 2 ? 5.0f : 0.0f);
          break;
        case 6: {
          const auto& points = garden_fuzz::kPestPoints;
          const std::size_t n = std::size(points);
          pest->MoveTo(TVec2(points[(step / 12) % n], points[(step / 60) % n]));
          break;
        }
        case 7: pest->Killed(); break;
        case 8: static_cast<cBeetleBase*>(pest.get())->Stop(); break;
        case 9: beds[(step / 12) % 2].Kill(); break;
        case 10: beds[(step / 12) % 2].Replant(3.0f); break;
        case 11:
          if ((step / 12) % 4 != 0) break;  // now and then (a new pest is costly)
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
    }
    pest.reset();
    objects->GM_ProcessGOActions();
  }
  cursor->StartMight(TString(), 0.0f);
  DeleteAllEffects();
  if (HeldSprites() != held) std::abort();
  cResourceManager::Destroy();
  garden_fuzz::RemoveFile("config/common/bugs.ini");
  return 0;
}
