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
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/world/world.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/wanderers.h"

namespace {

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

struct WalkerFixture {
  TManualTimeSource time{1};
  TScopedPlatformTimeSource platformTime{&time};
  std::unique_ptr<TPlatform> platform;
  TXmlNode contexts;

  WalkerFixture() {
    TPlatformOptions options;
    options.time = &time;
    platform = std::make_unique<TPlatform>(options);
    contexts.ParseString("<contexts><independent/><game_state/><phases/></contexts>");
    cContextManager::CreateFrom(contexts, nullptr)->SetNotify(true);
    CreateGardenWorld();
  }
};

WalkerFixture& GetWalkerFixture() {
  static WalkerFixture* fixture = new WalkerFixture;
  return *fixture;
}

std::size_t HeldWalkerSprites() {
  std::size_t n = 0;
  if (auto holder = cWorld::GetInstance()->GetHolder(TString("objects"))) n += holder->Size();
  return n;
}

void SetWalkerVar(const char* name, int value) {
  cContextManager::GetInstance()->SetItemCount(TString(name), value);
}

// The flower of a bed: only there or not.
class FuzzFlower : public cProductivePlant {
 public:
  const char* GetClassName() const override { return "FuzzFlower"; }
  void OnAction(const TString&, int) override {}
  void LevelUp() override {}
  void SetWaterTime(float) override {}
  void ForceTimers(float) override {}
  void Update(float) override {}
  bool IsNextLevelLocked() const override { return false; }
  TString GetPlantName() const override { return TString("fuzz"); }
};

// A bed with a flower of hit points.
class FuzzBed : public cPlantBed {
 public:
  FuzzBed(TString name, std::vector<TString> entries, float hitPoints)
      : name_(std::move(name)), entries_(std::move(entries)), hitPoints_(hitPoints) {}
  const char* GetClassName() const override { return "FuzzBed"; }
  void OnAction(const TString&, int) override {}
  void PlaceAt(const TPoint& p) override { SetPosition(p); }
  void LoadBedPaths(const TString&) override {}
  void PlantFlower(const TString&, bool) override {}
  void SaveState(int) override {}
  void Update(float) override {}
  bool IsDug() const override { return true; }
  cProductivePlant* GetCurrentPlant() const override {
    return hitPoints_ > 0.0f ? const_cast<FuzzFlower*>(&flower_) : nullptr;
  }
  bool DamagePlant(float amount) override {
    if (!(hitPoints_ > 0.0f)) return false;
    hitPoints_ -= amount;
    return hitPoints_ > 0.0f;
  }
  const TString& GetBedName() const override { return name_; }
  const std::vector<TString>& GetLongPathPoints() const override { return entries_; }
  const std::vector<TString>& GetShortPathPoints() const override { return entries_; }
  void Replant(float hitPoints) { hitPoints_ = hitPoints; }
  void Kill() { hitPoints_ = 0.0f; }

 private:
  TString name_;
  std::vector<TString> entries_;
  float hitPoints_;
  FuzzFlower flower_;
};

struct NoWalkerReleases : IPestOwner {
  void GenerateBug(int) override {}
};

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
  GetWalkerFixture();
  std::size_t at = 0;
  std::string texts[3];
  for (std::string& text : texts) {
    const std::size_t start = at;
    while (at < size && data[at] != 0) ++at;
    text.assign(reinterpret_cast<const char*>(data + start), at - start);
    if (at < size) ++at;
  }
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  const int garden = next() % 2 == 0 ? 1 : 4;
  const std::string bugs = "[fuzzed]\n" + texts[0] + "\n";
  const int box = next();
  const std::string boxes[] = {"box = 100,300;900,300;900,700;100,700", "box = 500,500;520,500",
                               "box = 400,400;410,400;410,410;400,410", "", "box = -5,x;;;7"};
  std::string manager = "[LOCATION_BOX]\n" + boxes[box % 5] + "\n";
  for (int t = 1; t <= 4; ++t)
    manager += "[BUG" + std::to_string(t) + "]\nbeetle_type = fuzzed\ncost = " + std::to_string(box % 40) +
               "\nappear_fx = fx/world1/bug_appear.lua\n";
  const std::string world = "config/world" + std::to_string(garden) + "/";
  const std::string files[][2] = {{"config/common/bugs.ini", bugs},
                                  {world + "bug_manager.ini", manager},
                                  {world + "garden_path.xml", texts[1]},
                                  {world + "fake_beetle.xml", texts[2]},
                                  {world + "bug_manager.xml", ""}};
  for (const auto& [name, text] : files)
    AddMemoryFile(TString(name.c_str()), text.data(), static_cast<unsigned long>(text.size()));
  cResourceManager::CreateWithTable({});
  const std::size_t held = HeldWalkerSprites();
  SetWalkerVar("curr_garden", garden);
  SetWalkerVar("hint_pest", next() % 3);
  SetWalkerVar("hint_click_magnet_plant", next() % 3);
  SetWalkerVar("hint_bug_final_blow", next() % 3);
  SetWalkerVar("count_rat_kills", next() % 2);
  GetGameRandom().Seed(static_cast<uint32_t>(next() | next() << 8 | next() << 16 | next() << 24));
  {
    NoWalkerReleases owner;
    cPestSpawnManager schedule(&owner);
    schedule.PlanDay(60.0f);
    const int bedByte = next();
    std::vector<std::unique_ptr<FuzzBed>> beds;
    for (int i = 0; i < bedByte % 4; ++i) {
      std::vector<TString> entries;
      if (bedByte & (16 << i)) entries.emplace_back(TString::Format("p%d", i));
      beds.push_back(std::make_unique<FuzzBed>(TString::Format("bed_%d", i + 1), entries,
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
          for (const auto& p : pests)
            p->Update(kWalkerFrames[step % (sizeof kWalkerFrames / sizeof kWalkerFrames[0])]);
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
  for (const auto& file : files) AddMemoryFile(TString(file[0].c_str()), nullptr, 0);
  return 0;
}
