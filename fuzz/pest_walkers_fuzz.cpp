// Bytes become the walking pests' world: a section of the pest
// configuration, the garden's location box and pest types, a path graph,
// a decoy graph and a list of beds with flowers; then every walking kind of
// the first and fourth gardens is built and lives through up to 500 steps
// of frames of odd lengths, whacks, the might, the magnet, dying and new
// flowers, and is deleted. Nothing may crash, hang, overflow the stack,
// read freed memory or leave a sprite in a layer.
//
// Input: three texts, each up to a NUL byte (the pests' section body, the
// path graph, the decoy graph); then a box byte, 8 bytes of variables, a
// bed byte; then one step per byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/garden_fuzz_support.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/wanderers.h"

namespace {

using garden_fuzz::PestBed;
using garden_fuzz::SetVar;

const float kWalkerFrames[] = {0.0f,
                               0.016f,
                               0.035f,
                               0.1f,
                               0.5f,
                               3.0f,
                               -1.0f,
                               1e6f,
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};

std::size_t HeldWalkerSprites() { return garden_fuzz::HeldSprites({"objects"}); }

std::unique_ptr<cBeetleBase> MakeWalker(int kind, int type, cBugManager* manager) {
  switch (kind) {
    case 0: return std::make_unique<cStagBeetle>(type, manager);
    case 1: return std::make_unique<cBeetle2>(type, manager);
    case 2: return std::make_unique<cBeetle3>(type, manager);
    default: return std::make_unique<cRatBeetle>(type, manager);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<garden_fuzz::GardenProcess>();
  std::size_t at = 0;
  std::string texts[3];
  for (std::string& text : texts) text = garden_fuzz::TakeText(data, size, at);
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  const int garden = next() % 2 == 0 ? 1 : 4;
  const std::string bugs = "[fuzzed]\n" + texts[0] + "\n";
  const int box = next();
  const std::string boxes[] = {"box = 100,300;900,300;900,700;100,700", "box = 500,500;520,500",
                               "box = 400,400;410,400;410,410;400,410", "", "box = -5,x;;;7"};
  std::string manager = "[LOCATION_BOX]\n" + boxes[box % 5] + "\n";
  for (int t = 1; t <= 4; ++t)
    manager +=
        garden_fuzz::IniSection("BUG" + std::to_string(t), {{"beetle_type", "fuzzed"},
                                                            {"cost", std::to_string(box % 40)},
                                                            {"appear_fx", "fx/world1/bug_appear.lua"}});
  const std::string world = "config/world" + std::to_string(garden) + "/";
  const std::string files[][2] = {{"config/common/bugs.ini", bugs},
                                  {world + "bug_manager.ini", manager},
                                  {world + "garden_path.xml", texts[1]},
                                  {world + "fake_beetle.xml", texts[2]},
                                  {world + "bug_manager.xml", ""}};
  for (const auto& [name, text] : files) garden_fuzz::AddFile(name, text);
  cResourceManager::CreateWithTable({});
  const std::size_t held = HeldWalkerSprites();
  SetVar("curr_garden", garden);
  SetVar("hint_pest", next() % 3);
  SetVar("hint_click_magnet_plant", next() % 3);
  SetVar("hint_bug_final_blow", next() % 3);
  SetVar("count_rat_kills", next() % 2);
  GetGameRandom().Seed(static_cast<uint32_t>(next() | next() << 8 | next() << 16 | next() << 24));
  {
    garden_fuzz::NoReleases owner;
    cPestSpawnManager schedule(&owner);
    schedule.PlanDay(60.0f);
    const int bedByte = next();
    std::vector<std::unique_ptr<PestBed>> beds;
    for (int i = 0; i < bedByte % 4; ++i) {
      std::vector<TString> entries;
      if (bedByte & (16 << i)) entries.emplace_back(TString::Format("p%d", i));
      beds.push_back(std::make_unique<PestBed>(TString::Format("bed_%d", i + 1), entries,
                                               static_cast<float>((bedByte >> 2) % 5)));
    }
    std::vector<cPlantBed*> list;
    for (const auto& bed : beds) list.push_back(bed.get());
    schedule.SetBeds(list);
    std::vector<std::unique_ptr<cBeetleBase>> pests;
    for (int kind = 0; kind < 4; ++kind) pests.push_back(MakeWalker(kind, 1 + kind % 3, &schedule));
    for (int steps = 0; at < size && steps < 500; ++at, ++steps) {
      const uint8_t step = data[at];
      cBeetleBase& pest = *pests[step % pests.size()];
      switch (step >> 5) {
        case 0:
        case 1:
        case 2:
          for (const auto& p : pests) p->Update(kWalkerFrames[step % std::size(kWalkerFrames)]);
          break;
        case 3:
          if (pest.HasActionTag(TString("GameClick"))) pest.OnAction(TString("GameClick"), 3);
          break;
        case 4: pest.MoveTo(TVec2(static_cast<float>(step * 7), static_cast<float>(step * 3))); break;
        case 5:
          if (!beds.empty()) beds[step % beds.size()]->Kill();
          break;
        case 6:
          if (!beds.empty()) beds[step % beds.size()]->Replant(static_cast<float>(step % 7));
          break;
        default: pest.Killed(); break;
      }
    }
    pests.clear();
  }
  if (HeldWalkerSprites() != held) std::abort();
  cResourceManager::Destroy();
  for (const auto& file : files) garden_fuzz::RemoveFile(file[0]);
  return 0;
}
