// Bytes become a garden's pest schedule: its INI, its wave curves, its path
// graph and its decoy graph, and the game variables the plan reads; then a
// plan of a day of odd length and the day's updates (frames of odd lengths,
// a second plan half way, the skip switch), with the eyes of type 4 made
// for real. Nothing may crash, hang, read freed memory, plan more than
// the manager's limit or leave a sprite in a layer.
//
// Input: four texts, each up to a NUL byte (INI, curves, path graph, decoy
// graph); then 8 bytes of variables; then one step per byte.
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
#include "game/framework/resources/resource_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/beetle_fake.h"

namespace {

using garden_fuzz::SetVar;

constexpr const char* kBugs = "[eyes]\nhitpoints = 3\nprogress_eyes_off = -20,-60\n";

const float kLengths[] = {0.0f,
                          1.0f,
                          25.0f,
                          60.0f,
                          90.5f,
                          600.0f,
                          -10.0f,
                          1e9f,
                          1e-3f,
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
const float kFrames[] = {0.0f,
                         0.016f,
                         0.1f,
                         0.5f,
                         2.0f,
                         10.0f,
                         -1.0f,
                         1e6f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};

struct Fixture : garden_fuzz::GardenProcess {
  Fixture() { garden_fuzz::AddFile("config/common/bugs.ini", kBugs); }
};

std::size_t HeldSprites() { return garden_fuzz::HeldSprites({"objects"}); }

// The garden's screen as far as the schedule sees it: its pests.
struct Owner : IPestOwner {
  cBugManager* manager = nullptr;
  std::vector<std::unique_ptr<cBeetleBase>> pests;
  void GenerateBug(int type) override {
    if (type < 1 || type > 4) std::abort();
    if (type == 4 && pests.size() < 200) pests.push_back(std::make_unique<cBeetleFake>(type, manager));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<Fixture>();
  std::size_t at = 0;
  std::string texts[4];
  for (std::string& text : texts) text = garden_fuzz::TakeText(data, size, at);
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  const int garden = next() % 6;
  const std::string world = "config/world" + std::to_string(garden) + "/";
  const char* const names[] = {"bug_manager.ini", "bug_manager.xml", "garden_path.xml", "fake_beetle.xml"};
  for (int i = 0; i < 4; ++i) garden_fuzz::AddFile(world + names[i], texts[i]);
  cResourceManager::CreateWithTable({});
  const std::size_t held = HeldSprites();
  SetVar("curr_garden", garden);
  SetVar("day_elapsed", next() % 5);
  SetVar("plant_count", next() % 14 - 1);
  SetVar("rose_top_level", next() % 7 - 1);
  SetVar("cornflower_top_level", next() % 7 - 1);
  SetVar("camomile_top_level", next() % 7 - 1);
  const float length = kLengths[next() % std::size(kLengths)];
  {
    Owner owner;
    cPestSpawnManager manager(&owner);
    owner.manager = &manager;
    manager.PlanDay(length);
    if (manager.GetTimeline().size() > cPestSpawnManager::kMaxArrivals + 1) std::abort();
    int steps = 0;
    for (; at < size && steps < 2000; ++at, ++steps) {
      const uint8_t step = data[at];
      if (step == 0xff) {
        manager.PlanDay(length);  // a second start of the day
      } else if (step == 0xfe) {
        manager.ToggleSkip();
      } else {
        manager.Update(kFrames[step % std::size(kFrames)]);
        for (const auto& pest : owner.pests) pest->Update(0.05f);
      }
    }
    for (int i = 0; i < 4000 && !manager.GetTimeline().empty(); ++i) manager.Update(1.0f);
    owner.pests.clear();
  }
  if (HeldSprites() != held) std::abort();
  cResourceManager::Destroy();
  for (const char* name : names) garden_fuzz::RemoveFile(world + name);
  return 0;
}
