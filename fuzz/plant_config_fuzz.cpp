// Bytes become a plant: its graphics INI and the values of its script's
// table "plant" (id, level count, and per level hit points, water use,
// actions, bud places, harvest and water times), then its life in a bed:
// 300 steps drawn from the rest of the bytes (frames of odd lengths, bites,
// waterings with or without water, fertilizers, day events, level-ups,
// forced timers, lock and action changes, saving), then the bed deletes it.
// Nothing may crash, hang, read freed memory or leave a sprite in a layer.
//
// Input: the INI text up to the first NUL byte; then 24 bytes of table
// values; then one step per pair of bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/garden_fuzz_support.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/plants/flower/planted_flower.h"

namespace {

constexpr const char* kFiles[][2] = {
    {"curves/b.xml",
     "<Curves><Curve name=\"scale\" point_count=\"2\">"
     "<Point1 position=\"0,0\" left_anchor=\"0,0\" right_anchor=\"0.1,50\"/>"
     "<Point2 position=\"0.3,100\" left_anchor=\"-0.1,0\" right_anchor=\"0,0\"/></Curve></Curves>"},
    {"s.ini", "[GRAPHICS]\nposition = 800, 600\n"},
};

const float kFrames[] = {0.0f,
                         0.01f,
                         0.04f,
                         0.25f,
                         1.0f,
                         3.0f,
                         7.5f,
                         1e6f,
                         -2.0f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
const float kTimes[] = {0.0f, 0.5f, 2.0f, 5.0f, 12.0f, -1.0f, 1e9f};

// A bed that deletes its plant when told that the plant died.
class FuzzBed : public cPlantBed {
 public:
  FuzzBed() { Register(); }
  ~FuzzBed() override {
    plant.reset();
    Unregister();
  }
  void OnAction(const TString& name, int) override {
    if (name == "DestroyPlant") plant.reset();
  }
  void PlaceAt(const TPoint& p) override { SetPosition(p); }
  void LoadBedPaths(const TString&) override {}
  void PlantFlower(const TString& config, bool) override { plant = cPlantedFlower::Load(config, 1); }
  void SaveState(int bed) override {
    if (plant) plant->SaveState(bed);
  }
  void Update(float seconds) override {
    if (plant) plant->Update(seconds);
  }
  bool IsDug() const override { return true; }
  cProductivePlant* GetCurrentPlant() const override { return plant.get(); }
  std::unique_ptr<cPlantedFlower> plant;
};

struct Fixture : garden_fuzz::GardenProcess {
  Fixture() {
    for (const auto& f : kFiles) garden_fuzz::AddFile(f[0], f[1]);
    cGameObjectManager::Create()->StartAction(new cActPersistent(TString("GameClick")));
  }
};

std::size_t HeldSprites() { return garden_fuzz::HeldSprites({"objects", "effect"}); }

void Set(const std::string& name, int value) { garden_fuzz::SetVar(name, value); }

std::string Number(float v) {
  if (!std::isfinite(v)) return v > 0 ? "1e300" : "-1e300";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// The plant script from the table bytes (missing ones read 0).
std::string Script(const uint8_t* v, std::size_t n) {
  auto at = [&](std::size_t i) -> int { return i < n ? v[i] : 0; };
  std::string s =
      "plant = { graphics = 'fuzz_plant.ini', reached_level = 'top', info_normal = 'a', "
      "bud_list = 'B1, B2,, B3 ', id = " +
      std::to_string(at(0) % 10) + ", max_level = " + std::to_string(at(1) % 7 - 1) +
      ", radius = 50, aura_time = 2, ";
  for (int level = 1; level <= 4; ++level) {
    const std::size_t b = 2 + static_cast<std::size_t>(level - 1) * 5;
    if (at(b) % 5 == 0) continue;  // no table for this level
    s += "lvl_" + std::to_string(level) + " = { hitpoints = " + std::to_string(at(b) % 12) +
         ", water_consumption = " + std::to_string(at(b + 1) % 5) +
         ", actions_to_upgrade = " + std::to_string(at(b + 2) % 4) +
         ", bud_places = " + std::to_string(at(b + 3) % 7 - 1) + ", key_lock_next_lvl = 'lock" +
         std::to_string(level) + "', time_harvest = { " + Number(kTimes[at(b + 4) % 7]) + ", 3 }, " +
         "time_water_consuming = " + Number(kTimes[(at(b + 4) / 7) % 7]) + ", time_water_requesting = { " +
         Number(kTimes[(at(b + 1) / 5) % 7]) + " } },";
  }
  return s + " }";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<Fixture>();
  std::size_t values = 0;
  const std::string ini = garden_fuzz::TakeText(data, size, values);
  const std::size_t valueCount = std::min<std::size_t>(24, size - values);
  const std::string script = Script(data + values, valueCount);
  garden_fuzz::AddFile("fuzz_plant.ini", ini);
  garden_fuzz::AddFile("fuzz_plant.lua", script);
  cResourceManager::CreateWithTable({});
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  const std::size_t held = HeldSprites();
  for (const char* name :
       {"loading_flag", "hint_watering", "hint_watering_dry", "hint_pest_die", "day_elapsed"})
    Set(name, 0);
  Set("water", 3);
  Set("curr_garden", 1);
  {
    FuzzBed bed;
    bed.PlaceAt(TPoint(400, 500));
    bed.PlantFlower(TString("fuzz_plant.lua"), false);
    if (bed.plant) bed.plant->PlaceAt(400, 500);
    objects->GM_ProcessGOActions();
    static const char* const kActions[] = {
        "SellFlower", "SuperFertilize", "FertilizePlants",   "WaterPlants", "GameClick", "HintClickMe",
        "UIClick",    "ShopClick",      "UpdatePlantsLevel", "EndDay",      "StartDay",  "ActHintSellClick"};
    int steps = 0;
    for (std::size_t at = values + valueCount; at + 1 < size && steps < 300; at += 2, ++steps) {
      const uint8_t arg = data[at + 1];
      cPlantedFlower* plant = bed.plant.get();
      switch (data[at] % 12) {
        case 0:
        case 1: bed.Update(kFrames[arg % std::size(kFrames)]); break;
        case 2:
          if (plant) plant->TakeDamage(static_cast<float>(arg % 8) * 0.75f);
          break;
        case 3:
          if (plant) plant->OnAction(TString(kActions[arg % 12]), arg / 12 % 6);
          break;
        case 4: Set("water", arg % 5); break;
        case 5:
          if (plant) plant->LevelUp();
          break;
        case 6:
          if (plant) plant->ForceTimers(kTimes[arg % 7]);
          break;
        case 7:
          if (plant) plant->SetWaterTime(kTimes[arg % 7]);
          break;
        case 8: Set("lock" + std::to_string(arg % 4), arg / 4 % 2); break;
        case 9: Set("actions_plant_1", arg % 4 - 1); break;
        case 10: bed.SaveState(1); break;
        default:
          if (plant) {
            plant->ShowInfoPanel(arg & 1);
            plant->SetHighlight(arg & 2);
            plant->PlaceAt(arg * 3, 600 - arg);
          }
          objects->OnMouseMove(TPoint(arg * 3, 600 - arg));
      }
      objects->GM_ProcessGOActions();
      UpdateGardenEffects(0.05f);
    }
    bed.SaveState(1);
  }
  objects->GM_ProcessGOActions();
  DeleteAllEffects();
  if (HeldSprites() != held) std::abort();
  if (objects->GetObjectCount() != 0) std::abort();
  cResourceManager::Destroy();
  garden_fuzz::RemoveFile("fuzz_plant.ini");
  garden_fuzz::RemoveFile("fuzz_plant.lua");
  return 0;
}
