// Bytes become a garden's bed files: a seedbed INI (picture, offset, hit
// outline) and a bed path INI; the game's maker builds two beds of them,
// each placed and given a section of the bed paths; then up to 300 steps
// drawn from the rest of the bytes act on them: frames of odd lengths, the
// tools' and the day's notices with every event, plantings (of a flower
// and of a broken script, quiet or not), death notices (also stale ones),
// lock and tutorial variables, saving, bites, the butterfly's click mode,
// moves and reloaded paths. After every step "available_beds" must equal
// the number of dug beds without a flower. The flower storage is built
// beside them from a third file, its graphics INI, and a script whose click
// layer and three capacities come from four bytes; its steps set the level,
// the count, the planted kinds and the bud counters to odd values (below 0,
// beyond the capacity, the ends of the integers), bring it the shop's and
// the day's events, notify every variable at once, and delete it and build
// it again. When the beds and the storage are deleted nothing may stay
// counted, registered or in a layer.
//
// Input: the seedbed INI up to the first NUL byte, the bed path INI up to
// the next, the storage INI up to the next, four bytes of the storage's
// table, then one step per pair of bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "fuzz/garden_fuzz_support.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/plants/plant_factories.h"

namespace {

constexpr const char* kFiles[][2] = {
    {"flower.lua",
     "plant = { graphics = 'flower.ini', id = 1, max_level = 3, bud_list = '', reached_level = 'top', "
     "lvl_1 = { hitpoints = 3, water_consumption = 1, actions_to_upgrade = 1, bud_places = 0, "
     "key_lock_next_lvl = 'lock1', time_water_consuming = 2, time_water_requesting = 1 }, "
     "lvl_2 = { hitpoints = 4, key_lock_next_lvl = 'lock2', time_water_consuming = 3, "
     "time_water_requesting = 2 }, lvl_3 = { hitpoints = 5 } }"},
    {"flower.ini",
     "[GRAPHICS]\nstem_off = 0, -10\n[STEM_LEVEL_1_RECT]\nv0 = -20,-60\nv1 = 20,-60\nv2 = 0,5\n"},
    {"broken.lua", "plant = 3"},
};

const float kFrames[] = {0.0f,
                         0.01f,
                         0.25f,
                         1.0f,
                         7.5f,
                         1e6f,
                         -2.0f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};

const char* const kNotices[] = {
    "RemoveWeed", "ActHintDig", "RemoveWeedNoFx", "DestroyPlant", "PlantFlower", "ActHintCamomilePlant_1",
    "Butterfly",  "StartDay",   "EndDay",         "NullAction",   "ShopClick",   "WrongPlanting"};
constexpr std::size_t kNoticeCount = sizeof kNotices / sizeof kNotices[0];
const char* const kModes[] = {"ShopClick", "Butterfly", "HintClickMe1", "RemoveWeed", "PlantFlower"};
const char* const kBedNames[] = {"bed_1", "bed_2", "", "missing", "bed_1 "};

// The storage's steps: counts, the variables it reads, the events it hears.
const int kCounts[] = {0,
                       1,
                       2,
                       3,
                       5,
                       10,
                       19,
                       20,
                       21,
                       40,
                       80,
                       81,
                       -1,
                       -7,
                       std::numeric_limits<int>::max(),
                       std::numeric_limits<int>::min()};
const char* const kStorageVars[] = {"planted_camomile", "planted_cornflower", "planted_rose",
                                    "camomile_bud_1",   "camomile_bud_2",     "camomile_bud_3",
                                    "cornflower_bud_1", "cornflower_bud_2",   "cornflower_bud_3",
                                    "rose_bud_1",       "rose_bud_2",         "rose_bud_3"};
const char* const kStorageEvents[] = {"ShopClick",    "UIClick",    "StartDay", "EndDay",
                                      "FinishGarden", "NullAction", "GameClick"};
constexpr const char* kUpgradeEffect =
    "SetTexture('spark.png')\npAge = Allocate(1)\nSetNumParticles(4)\npAge:Anim(pAge + fAge())\n"
    "Anim(fExpire(fLess(100, pAge)))\nlocal fired = false\n"
    "function Update(s) if not fired then fired = true CreateParticles(4) end end\n";

struct Fixture : garden_fuzz::GardenProcess {
  Fixture() {
    for (const auto& f : kFiles) garden_fuzz::AddFile(f[0], f[1]);
    garden_fuzz::AddFile("fx/fuzz_upgrade.lua", kUpgradeEffect);
    cGameObjectManager::Create()->StartAction(new cActPersistent(TString("ShopClick")));
    RegisterPlantFactories();
  }
};

std::size_t HeldSprites() {
  return garden_fuzz::HeldSprites({"back", "buildings", "objects", "effect_upg", "effect", "interface"});
}

cContextManager& Vars() { return *cContextManager::GetInstance(); }
void Set(const std::string& name, int value) { garden_fuzz::SetVar(name, value); }
int Get(const char* name) { return garden_fuzz::GetVar(name); }

// The storage's script from its four table bytes (missing ones read 0):
// the click layer, then per level no table, a capacity of 0, or one from
// -60 to 195, some with a fraction.
std::string StorageScript(const uint8_t* v, std::size_t n) {
  auto at = [&](std::size_t i) -> int { return i < n ? v[i] : 0; };
  std::string s =
      "storage = { rollover_pnl_name = 'fuzz_rollover', graphics = 'fuzz_storage.ini', click_layer = " +
      std::to_string(at(0) - 128);
  for (int level = 1; level <= 3; ++level) {
    const int value = at(static_cast<std::size_t>(level));
    if (value % 7 == 0) continue;
    s += ", lvl_" + std::to_string(level) +
         " = { capacity = " + std::to_string(value % 3 == 0 ? 0 : value - 60) +
         (value % 5 == 0 ? ".75" : "") + " }";
  }
  return s + " }";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<Fixture>();
  std::size_t at = 0;
  const std::string bedIni = garden_fuzz::TakeText(data, size, at);
  const std::string pathIni = garden_fuzz::TakeText(data, size, at);
  const std::string storageIni = garden_fuzz::TakeText(data, size, at);
  const std::size_t tableBytes = std::min<std::size_t>(4, size - at);
  const std::string storageScript = StorageScript(data + at, tableBytes);
  at += tableBytes;
  const std::pair<const char*, const std::string&> files[] = {{"fuzz_storage.ini", storageIni},
                                                              {"fuzz_storage.lua", storageScript},
                                                              {"fuzz_bed.ini", bedIni},
                                                              {"config/world1/bed_path.ini", pathIni}};
  for (const auto& [name, text] : files) garden_fuzz::AddFile(name, text);
  cResourceManager::CreateWithTable({});
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  const std::size_t held = HeldSprites();
  for (const char* name :
       {"loading_flag", "available_beds", "plant_count", "seedbed_1_locked", "seedbed_2_locked",
        "hint_click_butterfly_plant", "hint_click_butterfly_target", "lock1", "lock2"})
    Set(name, 0);
  for (const char* name : kStorageVars) Set(name, 0);
  Set("lvl_storage", 0);
  Set("bud_collected", 0);
  Set("curr_garden", 1);
  {
    std::unique_ptr<cPlantBed> beds[2];
    for (int i = 0; i < 2; ++i) {
      beds[i] = garden_makers::MakeBed(TString("fuzz_bed.ini"), i + 1);
      if (!beds[i]) std::abort();
      beds[i]->PlaceAt(TPoint(200 + 300 * i, 400));
      beds[i]->LoadBedPaths(TString(kBedNames[i]));
    }
    std::unique_ptr<cFlowerStorage> storage = garden_makers::MakeStorage(TString("fuzz_storage.lua"));
    if (!storage) std::abort();
    objects->GM_ProcessGOActions();
    int steps = 0;
    for (; at + 1 < size && steps < 300; at += 2, ++steps) {
      const uint8_t arg = data[at + 1];
      cPlantBed& bed = *beds[arg >> 7];
      switch (data[at] % 18) {
        case 0: bed.Update(kFrames[arg % std::size(kFrames)]); break;
        case 1: bed.OnAction(TString(kNotices[arg % kNoticeCount]), arg / kNoticeCount % 6); break;
        case 2: bed.PlantFlower(TString(arg & 1 ? "flower.lua" : "broken.lua"), arg & 2); break;
        case 3:
          // A death notice for the bed's flower, or for none.
          objects->BroadcastAction(new cActDestroyPlant(arg & 1 ? bed.GetCurrentPlant() : nullptr));
          break;
        case 4: Set("seedbed_" + std::to_string(arg % 3) + "_locked", arg / 3 % 4 - 1); break;
        case 5:
          Set("hint_click_butterfly_target", arg / 4 % 2);
          Set("hint_click_butterfly_plant", arg % 4);
          break;
        case 6: bed.SaveState(arg % 3); break;
        case 7: bed.DamagePlant(static_cast<float>(arg % 8) * 0.75f); break;
        case 8: bed.HideLifeBar(); break;
        case 9:
          objects->StartAction(new cActPersistent(TString(kModes[arg % 5])));
          objects->GM_ProcessGOActions();
          bed.HitTest(TPoint(arg * 5, 300 + arg));
          objects->OnMouseMove(TPoint(arg * 5, 300 + arg));
          break;
        case 10: bed.PlaceAt(TPoint(arg * 4 - 100, 700 - arg * 3)); break;
        case 11: bed.LoadBedPaths(TString(kBedNames[arg % 5])); break;
        case 13: Set("lvl_storage", arg % 7 - 2); break;
        case 14: Set("bud_collected", kCounts[arg % std::size(kCounts)]); break;
        case 15: Set(kStorageVars[arg % std::size(kStorageVars)], arg / 16 % 4 - 1); break;
        case 16:
          if (storage) storage->OnAction(TString(kStorageEvents[arg % 7]), arg / 7 % 6);
          if (arg >= 252) Vars().NotifyAll();
          break;
        case 17:
          storage.reset();
          objects->GM_ProcessGOActions();
          if (arg & 1) storage = garden_makers::MakeStorage(TString("fuzz_storage.lua"));
          break;
        default:
          if (arg & 1)
            Set("loading_flag", arg / 2 % 2);
          else
            Set("lock" + std::to_string(arg / 2 % 3), arg / 6 % 2);
          if (cProductivePlant* plant = bed.GetCurrentPlant(); plant && (arg & 4)) plant->LevelUp();
      }
      objects->GM_ProcessGOActions();
      UpdateGardenEffects(0.05f);
      int free = 0;
      for (const auto& b : beds) free += b->IsDug() && !b->GetCurrentPlant();
      if (Get("available_beds") != free) std::abort();
    }
    beds[0]->SaveState(1);
  }
  objects->GM_ProcessGOActions();
  DeleteAllEffects();
  if (Get("available_beds") != 0 || Get("plant_count") != 0) std::abort();
  if (HeldSprites() != held) std::abort();
  if (objects->GetObjectCount() != 0) std::abort();
  objects->StartAction(new cActPersistent(TString("ShopClick")));
  cResourceManager::Destroy();
  for (const auto& file : files) garden_fuzz::RemoveFile(file.first);
  return 0;
}
