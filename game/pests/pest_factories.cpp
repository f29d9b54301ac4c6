/*
 * Picks the class of a new pest from the current garden and the pest's type, and hands the garden
 * screen the functions that build pests and their spawn manager. Registration only stores the
 * makers; the garden number is read afresh at each pest made, so a change of garden needs no new
 * registration.
 */
#include "game/pests/pest_factories.h"

#include <memory>

#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/aura_beetle.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/spider_beetle.h"
#include "game/pests/kinds/walk_stand_beetle.h"
#include "game/pests/kinds/wanderers.h"

namespace {

using KindMaker = std::unique_ptr<cBeetle> (*)(int type, cBugManager* manager);

template <class Kind>
std::unique_ptr<cBeetle> Make(int type, cBugManager* manager) {
  // The type is passed on because one kind can fill several cells, as cBeetle3 does for types 3
  // and 4 of garden 2.
  return std::make_unique<Kind>(type, manager);
}

// The pest kind of each garden (rows 1-5) and type (columns 1-4); null
// where no kind is built.
constexpr KindMaker kKinds[5][4] = {
    {&Make<cStagBeetle>, &Make<cBeetle2>, &Make<cBeetle3>, &Make<cBeetle5>},
    {&Make<cBeetle4>, &Make<cBeetle5>, &Make<cBeetle3>, &Make<cBeetle3>},
    {&Make<cGolemBeetle>, &Make<cBurningGolemBeetle>, &Make<cLizardBeetle>, &Make<cBeetle3>},
    {&Make<cToadBeetle>, &Make<cBeetle5>, &Make<cRatBeetle>, &Make<cBeetleFake>},
    {&Make<cFireflyBeetle>, &Make<cSpiderBeetle>, &Make<cBeetle3>, &Make<cBeetleFake>},
};

std::unique_ptr<cBeetle> MakePest(int type, cBugManager* manager) {
  cContextManager* vars = cContextManager::GetInstance();
  const int garden = vars ? vars->GetCount(TString("curr_garden")) : 0;
  if (garden < 1 || garden > 5 || type < 1 || type > 4) return nullptr;
  // Garden 4 with type 3 reads row 3, column 2: cRatBeetle. Without a context manager the garden
  // is 0 and the check above has already returned null.
  const KindMaker maker = kKinds[garden - 1][type - 1];
  return maker ? maker(type, manager) : nullptr;
}

}  // namespace

void RegisterPestFactories() {
  garden_makers::SetBugManagerMaker([](IPestOwner* owner) -> std::unique_ptr<cBugManager> {
    return std::make_unique<cPestSpawnManager>(owner);
  });
  garden_makers::SetBeetleMaker(&MakePest);
}
