// Bytes become the ambient butterflies' INI, their graph and the gates' INI,
// then their life in a garden: the butterflies loaded and flown for 2,000
// frames of odd lengths, the gates given levels (odd ones too), updated,
// sent the manager's events, deleted and built again. Nothing may crash,
// hang, read freed memory, leave a sprite in the world's layers or an
// object registered, and no two butterflies may own one point.
//
// Input: the butterflies' INI text up to the first NUL byte, the graph's XML
// up to the second, the gates' INI up to the third; then each pair of bytes
// is one operation (kind, argument).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "fuzz/garden_fuzz_support.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/paths/graph.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/npc/npc_butterflies.h"

namespace {

const float kFrames[] = {0.0f,
                         0.016f,
                         0.1f,
                         0.5f,
                         3.0f,
                         1e6f,
                         -1.0f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
const int kLevels[] = {0, 1, 2, 3, 4, 5, 6, 6, 7, -1, 100, -2147483647 - 1, 2147483647};
const char* const kActions[] = {"ShopClick", "GameClick", "StartDay", "EndDay", "FinishGarden", "NullAction"};

struct NpcGatesFixture : garden_fuzz::GardenProcess {
  NpcGatesFixture() {
    cGameObjectManager::Create();
    cCursorManager::Create();
  }
};

std::size_t HeldBuildingSprites() { return garden_fuzz::HeldSprites({"buildings"}); }

void CheckOwnedOnce(const cNPCButterflyManager& flock) {
  std::set<const cGraphPoint*> owned;
  for (const auto& butterfly : flock.GetButterflies())
    if (!owned.insert(butterfly->GetPoint()).second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<NpcGatesFixture>();
  std::size_t at = 0;
  // The memory files point into these until the end of the run.
  static std::string npcIni, graphXml, gatesIni;
  npcIni = garden_fuzz::TakeText(data, size, at);
  graphXml = garden_fuzz::TakeText(data, size, at);
  gatesIni = garden_fuzz::TakeText(data, size, at);
  garden_fuzz::AddFile("n.ini", npcIni);
  garden_fuzz::AddFile("g.xml", graphXml);
  garden_fuzz::AddFile("gates.ini", gatesIni);
  // A fresh manager each time, so that the files are read anew.
  cResourceManager::CreateWithTable({});
  cContextManager& vars = *cContextManager::GetInstance();
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  objects->StartAction(new cActPersistent(TString("ShopClick")));
  const std::size_t held = HeldBuildingSprites();
  vars.SetItemCount(TString("lvl_gates"), 1);
  vars.SetItemCount(TString("curr_garden"), 1);
  {
    auto flock = std::make_unique<cNPCButterflyManager>();
    flock->Load(TString("n.ini"));
    auto gates = std::make_unique<cGardenGatesBuilding>(TString("gates.ini"));
    vars.NotifyAll();
    objects->GM_ProcessGOActions();
    int frames = 0;
    for (; at + 1 < size; at += 2) {
      const uint8_t arg = data[at + 1];
      const float dt = kFrames[arg % std::size(kFrames)];
      switch (data[at] % 8) {
        case 0:
          // A run of frames: 2,000 in all over the input.
          for (int i = 0; i < 1 + arg % 16 && frames < 2000; ++i, ++frames) flock->Update(dt);
          CheckOwnedOnce(*flock);
          break;
        case 1: vars.SetItemCount(TString("lvl_gates"), kLevels[arg % std::size(kLevels)]); break;
        case 2:
          if (gates) gates->Update(dt);
          break;
        case 3:
          if (gates) gates->OnAction(TString(kActions[arg % std::size(kActions)]), arg % 6);
          break;
        case 4: {
          const TPoint where(arg * 4, 300 + arg);
          objects->OnMouseMove(where);
          objects->OnMouseDown(where);
          objects->OnMouseUp(where);
          break;
        }
        case 5: objects->StartAction(new cActPersistent(TString(kActions[arg % std::size(kActions)]))); break;
        case 6:
          if (arg & 1)
            gates.reset();
          else if (!gates) {
            vars.SetItemCount(TString("curr_garden"), 1 + arg % 3);
            gates = std::make_unique<cGardenGatesBuilding>(TString("gates.ini"));
            vars.NotifyAll();
          }
          break;
        default:
          // The flock again: a second load adds to the first, a new one
          // starts empty.
          if (arg & 1) flock = std::make_unique<cNPCButterflyManager>();
          flock->Load(TString("n.ini"));
          CheckOwnedOnce(*flock);
          break;
      }
      objects->GM_ProcessGOActions();
    }
    for (; frames < 2000; ++frames) flock->Update(0.05f);
    CheckOwnedOnce(*flock);
  }
  objects->GM_ProcessGOActions();
  objects->OnMouseMove(TPoint(-100, -100));
  if (HeldBuildingSprites() != held) std::abort();
  if (objects->GetObjectCount() != 0) std::abort();
  cGraphManager::Destroy();
  cResourceManager::Destroy();
  for (const char* name : {"n.ini", "g.xml", "gates.ini"}) garden_fuzz::RemoveFile(name);
  return 0;
}
