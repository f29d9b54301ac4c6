// The planted flower on the garden scene: built from the shipped plant
// scripts and from test scripts (and refused when the script is broken),
// its levels and counters, saving and restoring as the garden does, the
// information panel, the water cycle, watering, fertilizing and damage
// through a test seedbed that deletes the plant when it dies, and the
// plant's single death.
#include "game/plants/flower/planted_flower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/support/log_capture.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

// A seedbed that holds one flower and deletes it when told its plant died.
class TestBed : public cPlantBed {
 public:
  // The number goes on to cPlantedFlower::Load and ends up in the names of the flower's variables:
  // the flower of bed 1 counts in "actions_plant_1" and saves to "flower_1_level". Registering the
  // bed is what lets broadcast actions such as "DestroyPlant" reach it.
  explicit TestBed(int number) : number_(number) {
    SetHitPolygon(cHitPolygon());
    Register();
  }
  // The flower is deleted first, while its bed is still registered. Left to the member's own
  // destruction, it would go after Unregister().
  ~TestBed() override {
    plant.reset();
    Unregister();
  }
  // The flower is deleted inside this call, so a test that holds a reference to it must not use it
  // once the notice has been delivered. The count goes up even when the bed is already empty, so a
  // second notice for one death would show as 2.
  void OnAction(const TString& name, int) override {
    if (name == "DestroyPlant") {
      ++destroyed;
      plant.reset();
    }
  }
  void PlaceAt(const TPoint& p) override { SetPosition(p); }
  void LoadBedPaths(const TString&) override {}
  // Load gives null for a script it refuses; the bed then stays empty and there is nothing to
  // place. The flower takes the bed's position at this moment, so the bed has to be placed before
  // it is planted.
  void PlantFlower(const TString& config, bool) override {
    plant = cPlantedFlower::Load(config, number_);
    if (plant) plant->PlaceAt(GetPosition().x, GetPosition().y);
  }
  void SaveState(int bed) override {
    if (plant) plant->SaveState(bed);
  }
  // A flower that dies in its update still exists when this returns: the bed deletes it when the
  // queued notice arrives, which in these tests happens in Apply().
  void Update(float seconds) override {
    if (plant) plant->Update(seconds);
  }
  bool IsDug() const override { return true; }
  // The bed keeps ownership; the pointer is null before planting, after a refused script and after
  // the flower's death.
  cProductivePlant* GetCurrentPlant() const override { return plant.get(); }

  std::unique_ptr<cPlantedFlower> plant;
  // Notices of death received over the bed's whole life; planting again does not reset it.
  int destroyed = 0;
  int GetNumber() const { return number_; }

 private:
  int number_;
};

// Fixture that plants flowers in numbered TestBeds and moves the time by hand. A test writes a
// script with Script() and Level(), plants it with Plant() or PlantPath(), and then calls the
// flower directly or runs Frame(). What the flower broadcasts takes effect in Apply(), so a death
// is seen in two steps: first IsDead(), then an empty bed.
class PlantedFlower : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    for (const char* name : {"planted_cornflower",
                             "planted_rose",
                             "planted_camomile_lvl_2",
                             "planted_cornflower_lvl_2",
                             "planted_rose_lvl_2",
                             "planted_rose_lvl_3",
                             "day_unlock_camomile",
                             "planted_butterfly_plant",
                             "day_unlock_butterfly_plant",
                             "planted_water_plant",
                             "day_unlock_water_plant",
                             "planted_fertilizer_plant",
                             "day_unlock_fertilizer_plant",
                             "planted_magnet_plant",
                             "day_unlock_magnet_plant",
                             "planted_might_plant",
                             "day_unlock_might_plant",
                             "max_camomile_lvl",
                             "max_rose_lvl",
                             "plant_sell_cost",
                             "",
                             "actions_plant_2",
                             "flower_2_action",
                             "flower_2_charge"})
      acceptedCounters.insert(name);
    // The variables most tests start from: a normal planting rather than a restored one, water in
    // store, and the hints at 2. A test that wants a hint sets it back itself, as the pest hint's
    // test does with 0.
    Set("loading_flag", 0);
    Set("water", 10);
    Set("hint_watering", 2);
    Set("hint_watering_dry", 2);
    Set("hint_pest_die", 2);
    Set("day_elapsed", 5);
    // This timer does not move on its own in these tests: Frame() and the model test update it
    // after advancing the clock.
    waterProgress = cTimerManager::GetInstance()->AddTimer(TString("water_progress"), TString("game"));
  }
  // The beds go while the scene still stands, because deleting them unregisters the beds and
  // lowers counters such as "plant_count".
  void TearDown() override {
    beds.clear();
    PlantScene::TearDown();
  }

  // A plant script of the test graphics with the fields given (Lua), id 1
  // and three levels unless they say otherwise.
  static std::string Script(const std::string& fields) {
    // The given fields come last in the table, followed by the closing brace, so they may end in a
    // comma. Text appended after the returned string is Lua of its own, which is how some tests
    // exchange the graphics file.
    return "plant = { graphics = 'flower.ini', reached_level = 'camomile_top_level', "
           "info_normal = 'plant_info_normal', info_upgrade_locked = 'plant_info_locked', "
           "info_upgrade_maximal = 'plant_info_maximal', bud_list = 'BUD_1, BUD_2, BUD_3', " +
           fields + " }";
  }
  // The figures grow with the level so that a test can tell which one is in use: hit points are
  // 10, 14 and 18, selling prices 10, 20 and 30. The lock named is that of the level after this
  // one: level 1 names "lock_camomile_lvl_2", level 3 "lock_max_level". As extra stands last, a
  // field repeated there replaces the one above it, and "= nil" takes it away.
  static std::string Level(int n, const std::string& extra = "") {
    return "lvl_" + std::to_string(n) + " = { hitpoints = " + std::to_string(6 + 4 * n) +
           ", sell_cost = " + std::to_string(10 * n) + ", water_consumption = " + std::to_string(n) +
           ", actions_to_upgrade = 3, bud_places = " + std::to_string(n) + ", plant_name = 'camomile', " +
           "key_lock_next_lvl = '" +
           (n < 3 ? "lock_camomile_lvl_" + std::to_string(n + 1) : "lock_max_level") +
           "', time_harvest = { 4 }, time_water_consuming = { 10 }, time_water_requesting = { 5 }, " + extra +
           " },";
  }
  // The level tables can simply be joined, since Level() ends its text with a comma.
  static std::string ThreeLevels(int id = 1) {
    return "id = " + std::to_string(id) + ", max_level = 3, " + Level(1) + Level(2) + Level(3);
  }
  // A bed at (x, y) planted with the script text (written as "plants/p<n>.lua").
  TestBed& Plant(const std::string& script, int x = 400, int y = 500) {
    // Each script gets a file name of its own, so what the game remembers about one script's name
    // does not touch the next. The first script of a test is "plants/p0.lua", a name the stale
    // notice's test relies on.
    const std::string name = "plants/p" + std::to_string(scripts++) + ".lua";
    WriteAsset(name, script);
    return PlantPath(name, x, y);
  }
  // Bed numbers follow the size of the list, so after beds.clear() the next bed is number 1 again
  // and its flower uses "actions_plant_1" once more. The returned reference survives further
  // plantings, because the list holds pointers and the beds themselves do not move; it ends with
  // beds.clear().
  TestBed& PlantPath(const std::string& path, int x = 400, int y = 500) {
    beds.push_back(std::make_unique<TestBed>(static_cast<int>(beds.size()) + 1));
    TestBed& bed = *beds.back();
    bed.PlaceAt(TPoint(x, y));
    bed.PlantFlower(TString(path.c_str()), false);
    Apply();
    return bed;
  }
  // One frame of dt seconds, with the water progress timer moving as much.
  void Frame(TestBed& bed, float dt) {
    // The clock takes whole milliseconds: 0.25 s advances it by 250. The progress timer is updated
    // before the bed so that the flower sees this frame's time, and Apply() comes last to deliver
    // a death of this frame. After the call bed.plant may therefore be null.
    clock.Advance(static_cast<uint32_t>(std::lround(dt * 1000.0f)));
    waterProgress->Update();
    bed.Update(dt);
    Apply();
  }
  // Frames of dt until the plant asks for water (or dies, or `limit` frames).
  int FramesUntilRequest(TestBed& bed, float dt, int limit = 1000) {
    // The result is the number of frames run, counted from 1: a 10 s wait in frames of 0.5 s gives
    // 20. A death returns its frame as well, so a caller that must tell the two apart looks at
    // bed.plant. Reaching the limit gives -1.
    for (int i = 1; i <= limit; ++i) {
      Frame(bed, dt);
      if (!bed.plant || bed.plant->IsRequestingWater()) return i;
    }
    return -1;
  }
  int Count(const char* name) { return Get(name); }

  // Owns the beds, and through them the flowers.
  std::vector<std::unique_ptr<TestBed>> beds;
  cTimer* waterProgress = nullptr;
  // Shared by Plant() and the test of unusable figures, so their file names do not meet within a
  // test.
  int scripts = 0;
};

// ---- building ---------------------------------------------------------------------

TEST_F(PlantedFlower, ShippedScriptsBuildEveryFlowerOfEveryGarden) {
  // Garden 4 is tried with plants 1 and 3, the other four gardens with all three kinds. The tables
  // below are indexed by the kind, which starts at 1, hence their empty first entries.
  struct Case {
    int garden, kind;
  } const cases[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1},
                     {3, 2}, {3, 3}, {4, 1}, {4, 3}, {5, 1}, {5, 2}, {5, 3}};
  const char* kPlanted[] = {"", "planted_camomile", "planted_cornflower", "planted_rose"};
  const char* kTop[] = {"", "camomile_top_level", "cornflower_top_level", "rose_top_level"};
  for (const Case& c : cases) {
    SCOPED_TRACE("garden " + std::to_string(c.garden) + ", plant " + std::to_string(c.kind));
    // Cleared before planting, so that the 1 expected below comes from this flower and not from an
    // earlier garden's flower of the same kind.
    Set(kTop[c.kind], 0);
    TestBed& bed =
        PlantPath("config/world" + std::to_string(c.garden) + "/plant_" + std::to_string(c.kind) + ".lua");
    ASSERT_TRUE(bed.plant);
    cPlantedFlower& plant = *bed.plant;
    EXPECT_EQ(plant.GetId(), c.kind);
    EXPECT_EQ(plant.GetMaxLevel(), 3);
    EXPECT_EQ(plant.GetPlaceCount(), 1);
    EXPECT_EQ(plant.GetPlace(0).GetBuds().size(), 3u);
    // The fourth place already has its buds although one place is in use at level 1: the buds of
    // later levels' places are built with the flower.
    EXPECT_EQ(plant.GetPlace(3).GetBuds().size(), 3u);
    EXPECT_EQ(plant.GetLevelHitPoints(), 10.0f);
    EXPECT_EQ(Count(kPlanted[c.kind]), 1);
    EXPECT_EQ(Count(kTop[c.kind]), 1);
    EXPECT_EQ(Count("plant_count"), 1);
    // A new flower's action counter starts at the figure its level asks for and counts down from
    // there.
    EXPECT_EQ(Count(plant.GetActionCounter().CStr()), plant.GetActionsToUpgrade());
    EXPECT_GT(plant.GetActionsToUpgrade(), 0);
    EXPECT_EQ(plant.GetPlantName(), TString(c.kind == 1 ? "camomile" : c.kind == 2 ? "cornflower" : "rose"));
    // The index of the lock keys starts at 0, so 2 is the key of the third and last level.
    EXPECT_EQ(plant.GetLockKey(2), TString("lock_max_level"));
    EXPECT_TRUE(plant.GetStem()->GetTexture()) << "the stem's picture";
    // Deleting the bed deletes its flower, which has to take back what it added to the counters.
    beds.clear();
    EXPECT_EQ(Count(kPlanted[c.kind]), 0);
    EXPECT_EQ(Count("plant_count"), 0);
  }
}

// A refused script must leave no trace: no flower, no counter raised, no object registered. The
// second case gives no id, which its label calls 0.
TEST_F(PlantedFlower, BrokenScriptsPlantNothing) {
  struct Case {
    const char* what;
    std::string script;
  } const cases[] = {
      {"no table", "flower = { id = 1 }"},
      {"id 0", Script("max_level = 1, " + Level(1))},
      {"id 9", Script("id = 9, max_level = 1, " + Level(1))},
      {"not a script", "plant = {"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, since the beds of the earlier cases are still registered.
    const std::size_t objects = Objects()->GetObjectCount();
    TestBed& bed = Plant(c.script);
    EXPECT_FALSE(bed.plant);
    EXPECT_EQ(Count("plant_count"), 0);
    EXPECT_EQ(Count("planted_camomile"), 0);
    EXPECT_EQ(Objects()->GetObjectCount(), objects + 1) << "only the bed";
  }
  // A script file that does not exist is refused in the same way as a broken one.
  EXPECT_FALSE(PlantPath("plants/no_such_script.lua").plant);
  const std::string log = LogText();
  EXPECT_NE(log.find("defines no table \"plant\""), std::string::npos);
  EXPECT_NE(log.find("has the plant id 9"), std::string::npos);
}

// A level's figure that is not given, is negative, is no number, or lies
// past its field's range is refused: the plant takes the documented
// fallback (the first garden's level-1 camomile's figure) and one log line
// names the script, the field, the text and the value used, however often
// the script is planted.
TEST_F(PlantedFlower, ALevelsFigureThatCannotBeUsedFallsBackAndIsToldOnce) {
  // A figure's name in the script, the fallback expected for it, and how to read it back from a
  // flower. The time lists are read with at(0), so an empty list throws and fails the test instead
  // of reading past its end.
  struct Field {
    const char* name;
    float fallback;
    float (*read)(const cPlantedFlower&);
  };
  const Field fields[] = {
      {"hitpoints", cPlantedFlower::kFallbackHitPoints,
       [](const cPlantedFlower& p) { return p.GetLevelHitPoints(); }},
      {"sell_cost", cPlantedFlower::kFallbackSellCost,
       [](const cPlantedFlower& p) { return static_cast<float>(p.GetSellCost()); }},
      {"water_consumption", cPlantedFlower::kFallbackWaterConsumption,
       [](const cPlantedFlower& p) { return static_cast<float>(p.GetWaterConsumption()); }},
      {"actions_to_upgrade", cPlantedFlower::kFallbackActionsToUpgrade,
       [](const cPlantedFlower& p) { return static_cast<float>(p.GetActionsToUpgrade()); }},
      {"time_water_consuming", cPlantedFlower::kFallbackConsumingTime,
       [](const cPlantedFlower& p) { return p.GetConsumptionTimer().GetValues().at(0); }},
      {"time_water_requesting", cPlantedFlower::kFallbackRequestingTime,
       [](const cPlantedFlower& p) { return p.GetRequestTimer().GetValues().at(0); }},
      {"time_harvest", cPlantedFlower::kFallbackHarvestTime,
       [](const cPlantedFlower& p) { return p.GetPlace(0).GetHarvestTimer(0).GetValues().at(0); }},
  };
  struct Text {
    const char* lua;     // the field's value in the script
    const char* logged;  // what the line says of it
  };
  // The ways a figure can be unusable. The two large numbers are logged as Lua prints them, with
  // 14 digits, which is why the expected text differs from what the script says. A bad list entry
  // is named by its Lua index, which starts at 1.
  const Text texts[] = {
      {"nil", " is not given; "},
      {"-5", " = \"-5\" is not "},
      {"0/0", " is not "},  // NaN, however the script prints it
      {"'abc'", " = \"abc\" is not "},
      {"1e40", " = \"1e+40\" is not "},
      {"66666666666666666666666662", " = \"6.6666666666667e+25\" is not "},
      {"{ 'abc' }", "[1] = \"abc\" is not "},
  };
  for (const Field& f : fields) {
    for (const Text& t : texts) {
      // The list text suits just the three time fields; the six plain texts are tried on each of
      // the seven fields. That makes 7 * 6 + 3 = 45 cases.
      const bool list = t.lua[0] == '{';
      if (list && std::string(f.name).rfind("time_", 0) != 0) continue;
      SCOPED_TRACE(std::string(f.name) + " = " + t.lua);
      const std::string name = "plants/figure" + std::to_string(scripts++) + ".lua";
      WriteAsset(name, Script("id = 1, max_level = 1, " + Level(1, std::string(f.name) + " = " + t.lua)));
      // A log of the case's own: planting logs much, and the log wraps.
      thornmere_test::LogCapture log;
      // Planted twice from one file to show that the second planting adds no line. The file name
      // has to be new for each case: a name already complained about would stay silent.
      for (int again = 0; again < 2; ++again) {
        TestBed& bed = PlantPath(name, 300 + 100 * again);
        ASSERT_TRUE(bed.plant);
        EXPECT_EQ(f.read(*bed.plant), f.fallback);
      }
      const std::string said = log.LogText();
      // The line is found by script and field together, for example "plants/figure0.lua:
      // lvl_1.hitpoints".
      const std::string field = name + ": lvl_1." + f.name;
      std::size_t lines = 0;
      // Each search starts one character after the last hit, so repeated lines are counted one by
      // one and the loop ends.
      for (std::size_t at = said.find(field); at != std::string::npos; at = said.find(field, at + 1)) ++lines;
      EXPECT_EQ(lines, 1u) << said;
      const std::size_t at = said.find(field);
      if (at != std::string::npos) {
        // Cut down to the one line, so that the text and the value must stand in it and not
        // somewhere else in the log.
        const std::string line = said.substr(at, said.find('\n', at) - at);
        EXPECT_NE(line.find(t.logged), std::string::npos) << line;
        char used[32];
        // %g writes a fallback of 10 as "10", without decimals, which is the form the log uses.
        std::snprintf(used, sizeof used, "; %g is used", static_cast<double>(f.fallback));
        EXPECT_NE(line.find(used), std::string::npos) << line;
      }
      // The next case then starts again with bed number 1 and an empty scene.
      beds.clear();
    }
  }
  // A figure of the field's range is taken as written, with no line.
  thornmere_test::LogCapture log;
  TestBed& good = Plant(Script("id = 1, max_level = 1, " +
                               Level(1,
                                     "hitpoints = 7.5, sell_cost = 0, water_consumption = 4, "
                                     "actions_to_upgrade = 9, time_water_consuming = { 0, 12.5 }")));
  ASSERT_TRUE(good.plant);
  EXPECT_EQ(good.plant->GetLevelHitPoints(), 7.5f);
  EXPECT_EQ(good.plant->GetSellCost(), 0);
  EXPECT_EQ(good.plant->GetWaterConsumption(), 4);
  EXPECT_EQ(good.plant->GetActionsToUpgrade(), 9);
  // Zero lies within a waiting time's range, and the list is kept whole and in its order.
  EXPECT_EQ(good.plant->GetConsumptionTimer().GetValues(), (std::vector<float>{0.0f, 12.5f}));
  EXPECT_FALSE(log.Contains("is used")) << log.LogText();
}

TEST_F(PlantedFlower, OutOfRangeLevelsAndPlacesAreHeldToWhatIsRead) {
  // Five levels and six places would write past the per-level arrays.
  TestBed& big = Plant(Script("id = 1, max_level = 5, " + Level(1, "bud_places = 6") + Level(2) + Level(3)));
  ASSERT_TRUE(big.plant);
  // Five levels are held to three and the six places of level 1 to four.
  EXPECT_EQ(big.plant->GetMaxLevel(), 3);
  EXPECT_EQ(big.plant->GetPlaceCount(), 4);
  // A plant of two levels stops at its second.
  TestBed& small = Plant(Script("id = 1, max_level = 2, " + Level(1, "actions_to_upgrade = 0") + Level(2)));
  ASSERT_TRUE(small.plant);
  small.plant->LevelUp();
  small.plant->LevelUp();
  // Levels count from 0 here, so 1 is the second level; the next LevelUp() finds no third one and
  // changes nothing. Its hit points are 6 + 4 * 2 = 14.
  EXPECT_EQ(small.plant->GetLevel(), 1);
  EXPECT_EQ(small.plant->GetLevelHitPoints(), 14.0f);
  // A missing level table gives no figures: each is logged and its fallback
  // used; the level has no bud places.
  TestBed& bare = Plant(Script("id = 2, max_level = 3, " + Level(1)));
  ASSERT_TRUE(bare.plant);
  // The script promises three levels but describes one, so this step goes to a level without a
  // table.
  bare.plant->LevelUp();
  EXPECT_EQ(bare.plant->GetLevelHitPoints(), cPlantedFlower::kFallbackHitPoints);
  EXPECT_EQ(bare.plant->GetPlaceCount(), 0);
  EXPECT_NE(LogText().find("lvl_2.hitpoints is not given; 10 is used"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("max_level 5 taken as 3"), std::string::npos);
}

// Offsets of the graphics file as large as an int holds (a number beyond it
// is read as the largest): the drop, the life bar, the stem and the buds
// stand at the int's edge, and no sum runs past it.
TEST_F(PlantedFlower, GraphicsOffsetsAtTheIntsEdgeStayThere) {
  // The usual test graphics are read as text and four of their offsets exchanged, so the rest of
  // the file stays valid.
  std::ifstream in(thornmere_test::SourceDir() + "/tests/data/plants/flower.ini");
  std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened also gives an empty text, so this catches it.
  ASSERT_FALSE(ini.empty());
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"stem_off = 0, -10", "stem_off = 2000000000, -2000000000"},
           {"water_off = 0, -130", "water_off = 555555555550, -130"},
           {"life_off = -24, 16", "life_off = -24, 2147483647"},
           {"place_1_off = 0, -80", "place_1_off = 2147483647, -2147483648"}}) {
    // Without this check a changed line in the graphics file would leave an ordinary offset in
    // place and the test would no longer reach the int's edge.
    const std::size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
  }
  WriteAsset("far_flower.ini", ini);
  // The line after the table runs once the table exists and points it at the changed graphics.
  TestBed& bed = Plant(Script(ThreeLevels()) + "\nplant.graphics = 'far_flower.ini'");
  ASSERT_TRUE(bed.plant);
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  // The bed stands at (400, 500). Across, 400 plus the largest int would overflow and is held at
  // the largest; down, 500 - 130 = 370 is an ordinary sum. The life bar below has it the other way
  // round: 400 - 24 across, held at the edge down.
  EXPECT_EQ(bed.plant->GetWaterBar()->GetPositionPoint(), TPoint(kMax, 500 - 130));
  EXPECT_EQ(bed.plant->GetLifeBack()->GetPositionPoint(), TPoint(400 - 24, kMax));
  // These sums still fit an int: 2000000400 and -1999999500. They matter for the bud place, which
  // adds its own offset to them and passes the limit in both directions.
  EXPECT_EQ(bed.plant->GetPosition(), TPoint(2000000400, 500 - 2000000000));
  // The stem's point; the first level's bud place, the stem's point moved by
  // its own offset.
  const cBudPlace& place = bed.plant->GetPlace(0);
  ASSERT_FALSE(place.GetBuds().empty());
  EXPECT_EQ(place.GetBuds().front()->GetPosition(), TPoint(kMax, kMin));
}

// ---- levels -----------------------------------------------------------------------

TEST_F(PlantedFlower, LevelCountersFollowTheFlowerAndGoWithIt) {
  // Each flower is one object of "planted_..." whatever its level, while the level counters tell
  // where it stands now: a rose raised twice leaves the level-2 counter and enters the level-3
  // one, giving 1, 0, 1. Five level-ups end where two do.
  struct Case {
    int id;
    int levelUps;
    // planted, level-2 and level-3 counters after the level-ups
    const char* planted;
    int counts[3];
  } const cases[] = {
      {3, 0, "planted_rose", {1, 0, 0}},       {3, 1, "planted_rose", {1, 1, 0}},
      {3, 2, "planted_rose", {1, 0, 1}},       {3, 5, "planted_rose", {1, 0, 1}},
      {2, 1, "planted_cornflower", {1, 1, 0}}, {2, 2, "planted_cornflower", {1, 0, 0}},
      {1, 1, "planted_camomile", {1, 1, 0}},   {1, 2, "planted_camomile", {1, 0, 0}},
  };
  const char* kLevel2[] = {"", "planted_camomile_lvl_2", "planted_cornflower_lvl_2", "planted_rose_lvl_2"};
  for (const Case& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + ", " + std::to_string(c.levelUps) + " level-ups");
    TestBed& bed = Plant(Script(ThreeLevels(c.id)));
    TakeSounds();
    for (int i = 0; i < c.levelUps; ++i) bed.plant->LevelUp();
    EXPECT_EQ(bed.plant->GetLevel(), std::min(c.levelUps, 2));
    EXPECT_EQ(Count(c.planted), c.counts[0]);
    EXPECT_EQ(Count(kLevel2[c.id]), c.counts[1]);
    EXPECT_EQ(Count("planted_rose_lvl_3"), c.counts[2]);
    // The test script names "camomile_top_level" for every id, and the variable counts levels from
    // 1: two level-ups give 3.
    EXPECT_EQ(Count("camomile_top_level"), std::min(c.levelUps, 2) + 1);
    const std::string sounds = TakeSounds();
    EXPECT_EQ(sounds.find("plant_level_ups") != std::string::npos, c.levelUps > 0) << sounds;
    beds.clear();
    for (const char* name : {c.planted, kLevel2[c.id], "planted_rose_lvl_3", "plant_count"})
      EXPECT_EQ(Count(name), 0) << name;
    // The reached level is a record and not a count of living flowers, so it is set back by hand
    // before the next case.
    Set("camomile_top_level", 0);
  }
}

// A level-up needs two things, the action counter at 0 and the next level's lock at 0, and either
// may come last. The first half does the actions and then opens the lock; the second half opens
// the lock first and lets the counter reach 0.
TEST_F(PlantedFlower, TendingLevelsUpWhenTheNextLevelIsOpen) {
  Set("lock_camomile_lvl_2", 1);
  TestBed& bed = Plant(Script(ThreeLevels()));
  cPlantedFlower& plant = *bed.plant;
  EXPECT_EQ(Count("actions_plant_1"), 3) << "a new planting starts the level's actions";
  Set("actions_plant_1", 0);
  EXPECT_EQ(plant.GetLevel(), 0) << "locked";
  EXPECT_TRUE(plant.IsNextLevelLocked());
  Set("lock_camomile_lvl_2", 0);
  EXPECT_EQ(plant.GetLevel(), 1) << "unlocked after the actions were done";
  // The new level starts its own count of three actions.
  EXPECT_EQ(Count("actions_plant_1"), 3);
  EXPECT_EQ(plant.GetPlaceCount(), 2);
  EXPECT_EQ(plant.GetPlace(1).GetBuds()[0]->GetPosition(), TPoint(420, 420)) << "place 2 of level 2";
  Set("lock_camomile_lvl_3", 0);
  Set("actions_plant_1", 0);
  EXPECT_EQ(plant.GetLevel(), 2);
  plant.LevelUp();
  EXPECT_EQ(plant.GetLevel(), 2) << "level 3 is the last";
  // At the last level nothing is left to do, so the figure reported is 0 although the script gives
  // 3.
  EXPECT_EQ(plant.GetActionsToUpgrade(), 0);
}

// ---- saving -----------------------------------------------------------------------

TEST_F(PlantedFlower, SavedStateComesBackAsTheGardenRestoresIt) {
  // The water time is saved in whole seconds, rounded up: 2.2 becomes 3 and 0.4 becomes 1, so a
  // flower with a little time left does not come back with none.
  struct Case {
    int levelUps;
    float waterLeft;
    int savedWater;
  } const cases[] = {{0, 2.2f, 3}, {1, 7.0f, 7}, {2, 0.4f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levelUps) + " level-ups");
    // The variables outlive each case, so the locks and the loading flag are set again every time.
    Set("lock_camomile_lvl_2", 0);
    Set("lock_camomile_lvl_3", 0);
    Set("loading_flag", 0);
    TestBed& bed = Plant(Script(ThreeLevels()));
    for (int i = 0; i < c.levelUps; ++i) bed.plant->LevelUp();
    Set("actions_plant_1", 2);
    bed.plant->SetWaterTime(c.waterLeft);
    bed.SaveState(1);
    // The level is saved counting from 1, while GetLevel() counts from 0.
    EXPECT_EQ(Count("flower_1_level"), c.levelUps + 1);
    EXPECT_EQ(Count("flower_1_water"), c.savedWater);
    EXPECT_EQ(Count("flower_1_action"), 2);
    beds.clear();
    // Effects left by the first flower's level-ups would otherwise be counted as the restored
    // one's below.
    DeleteAllEffects();

    // As the garden plants its saved beds: quietly, then the level and water.
    Set("loading_flag", 1);
    TakeSounds();
    TestBed& restored = Plant(Script(ThreeLevels()));
    // The saved count is put back before the level-ups and must survive them: with the loading
    // flag set, a level-up does not start the counter again at the level's three.
    Set("actions_plant_1", Count("flower_1_action"));
    // Starts at 1 because planting already gives level 1: a saved level of 3 needs two level-ups.
    for (int level = 1; level < Count("flower_1_level"); ++level) restored.plant->LevelUp();
    restored.plant->SetWaterTime(static_cast<float>(Count("flower_1_water")));
    Set("loading_flag", 0);
    EXPECT_EQ(restored.plant->GetLevel(), c.levelUps);
    EXPECT_EQ(restored.plant->GetActionsToUpgrade(), c.levelUps < 2 ? 2 : 0);
    const cRandomPool& water = restored.plant->GetConsumptionTimer();
    // What is left of the wait, its length less the time passed, is what was saved; 2.2 s has
    // become 3 s.
    EXPECT_EQ(water.GetDuration() - water.GetElapsed(), static_cast<float>(c.savedWater));
    EXPECT_EQ(TakeSounds().find("plant_level_ups"), std::string::npos) << "silent";
    EXPECT_EQ(CountAllEffects(), 0u) << "no leaves";
    beds.clear();
  }
}

TEST_F(PlantedFlower, SpecialPlantsKeepTheirCharge) {
  TestBed& bed = Plant(Script("id = 7, max_level = 1, " + Level(1)));
  ASSERT_TRUE(bed.plant);
  // A wait of 9 s less an update of 2.5 s leaves 6.5 s, which is saved rounded up as 7.
  bed.plant->GetPlace(0).SetHarvestWait(9);
  bed.plant->Update(2.5f);
  bed.SaveState(1);
  EXPECT_EQ(Count("flower_1_charge"), 7);
  beds.clear();
  // With the flag set, planting alone brings the charge back; unlike the water time above, the
  // test hands nothing over.
  Set("loading_flag", 1);
  TestBed& restored = Plant(Script("id = 7, max_level = 1, " + Level(1)));
  const cRandomPool& wait = restored.plant->GetPlace(0).GetHarvestTimer(0);
  // The whole saved wait is still ahead, with none of it counted as passed.
  EXPECT_EQ(wait.GetDuration() - wait.GetElapsed(), 7.0f);
  // Special plants never ask for water.
  EXPECT_EQ(FramesUntilRequest(restored, 1.0f, 60), -1);
}

// ---- the panel --------------------------------------------------------------------

TEST_F(PlantedFlower, InfoPanelBesideThePlant) {
  // The panel is a small one made for the test. Its two texts start as "#", so the words compared
  // below must come from ShowInfoPanel().
  Run("MakeDialog { WindowExt { name = 'plant_info_panel', x = 0, y = 0, w = 200, h = 80, "
      "Text { name = 'title', x = 0, y = 0, w = 200, h = 20, label = '#' }, "
      "Text { name = 'body', x = 0, y = 20, w = 200, h = 60, label = '#' } } }");
  auto* panel =
      static_cast<cWindowExt*>(manager->GetRootWindow()->FindChild(TString("plant_info_panel"), -1));
  // The cast above is unchecked; this makes sure that the window was found and is of the expected
  // class before it is used.
  ASSERT_TRUE(panel && panel->IsKindOf(cWindowExt::GetCreator()));
  auto text = [&](const char* name) {
    return std::string(static_cast<TText*>(panel->FindChild(TString(name), -1))->GetText().CStr());
  };
  // The cases move the flower across the scene and through the three texts. Near the right edge
  // the panel stands left of the flower (810 gives 730), near the left edge right of it (200 gives
  // 250), and between them at the flower's own x. The last case shows that the final level has its
  // own text although its lock is closed.
  struct Case {
    int x;
    int levelUps;
    bool locked;
    int expectedX;
    const char* body;
  } const cases[] = {
      {810, 0, false, 730, "Level 1. Harvest it 3 more times to grow."},
      {750, 0, true, 720, "Level 1. The next level is still closed."},
      {400, 0, false, 400, "Level 1. Harvest it 3 more times to grow."},
      {200, 1, true, 250, "Level 2. The next level is still closed."},
      {500, 2, true, 500, "Level 3. It has grown as tall as it can."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x));
    Set("lock_camomile_lvl_2", 0);
    Set("lock_camomile_lvl_3", 0);
    Set("lock_max_level", 1);
    TestBed& bed = Plant(Script(ThreeLevels()), c.x, 500);
    for (int i = 0; i < c.levelUps; ++i) bed.plant->LevelUp();
    // The lock belonging to the level the flower now has: after one level-up, index 1, which is
    // "lock_camomile_lvl_3".
    Set(bed.plant->GetLockKey(c.levelUps).CStr(), c.locked ? 1 : 0);
    bed.plant->ShowInfoPanel(true);
    // This flag is set while the panel is shown and gone after ShowInfoPanel(false).
    EXPECT_TRUE(panel->GetFlags() & 0x100);
    EXPECT_EQ(panel->GetPosition().x, static_cast<float>(c.expectedX));
    EXPECT_EQ(panel->GetPosition().y, 390.0f);
    EXPECT_EQ(text("title"), "Camomile");
    EXPECT_EQ(text("body"), c.body);
    bed.plant->ShowInfoPanel(false);
    EXPECT_FALSE(panel->GetFlags() & 0x100);
    beds.clear();
  }
}

// ---- water, fertilizer and damage --------------------------------------------------

TEST_F(PlantedFlower, WaterCycle) {
  TestBed& bed = Plant(Script(ThreeLevels()));
  cPlantedFlower& plant = *bed.plant;
  TakeSounds();
  // The 10 s consumption: a request after 10 s of updates, not before.
  EXPECT_EQ(FramesUntilRequest(bed, 0.5f), 20);
  // The flower takes clicks because it asks for water and there is water in store; further down
  // the same request without water has no such tag.
  EXPECT_TRUE(plant.HasActionTag(TString("GameClick")));
  EXPECT_NE(TakeSounds().find("water_request_appear"), std::string::npos);
  // The drop plays its sequence "frames" over the request's wait.
  EXPECT_EQ(plant.GetWaterBar()->GetSequenceName(), TString("frames"));
  EXPECT_EQ(plant.GetWaterBar()->GetFrameList(), (std::vector<int32_t>{1, 2, 3, 4}));
  // The drop keeps its size while more than 3 s remain, then swings.
  float low = 1.0f, high = 1.0f;
  // Five frames of 0.25 s leave 3.75 s of the 5 s request, still above the limit of 3 s.
  for (int i = 0; i < 5; ++i) {
    Frame(bed, 0.25f);
    EXPECT_EQ(plant.GetPulseScale(), 1.0f) << i;
  }
  // Ten more frames go from 3.5 s down to 1.25 s left: long enough to see both ends of the swing,
  // short enough that the flower does not die.
  for (int i = 0; i < 10; ++i) {
    Frame(bed, 0.25f);
    low = std::min(low, plant.GetPulseScale());
    high = std::max(high, plant.GetPulseScale());
  }
  EXPECT_FLOAT_EQ(high, 1.1f);
  EXPECT_FLOAT_EQ(low, 0.9f);
  // With water 1 and a consumption of 3 (level 3), a click uses 1 and satisfies it.
  plant.LevelUp();
  plant.LevelUp();
  Set("water", 1);
  // The full 10 frames show that the level-ups ended the running request and began a new wait; a
  // request still open would have given 1.
  EXPECT_EQ(FramesUntilRequest(bed, 1.0f), 10);
  Press(plant.GetPosition());
  EXPECT_EQ(Count("water"), 0);
  EXPECT_FALSE(plant.IsRequestingWater());
  EXPECT_NE(TakeSounds().find("player_water_plant"), std::string::npos);
  // Without water the request goes on; water coming back makes it clickable.
  EXPECT_EQ(FramesUntilRequest(bed, 1.0f), 10);
  Press(plant.GetPosition());
  // The press found no "GameClick" tag to act on, so nothing was used and the request stands.
  EXPECT_TRUE(plant.IsRequestingWater());
  EXPECT_FALSE(plant.HasActionTag(TString("GameClick")));
  Set("water", 2);
  EXPECT_TRUE(plant.HasActionTag(TString("GameClick")));
  // "EndDay" forgives a running request.
  plant.OnAction(TString("EndDay"), 1);
  EXPECT_FALSE(plant.IsRequestingWater());
  // Left alone, a 5 s request kills the plant once, 5 s after it appeared.
  ASSERT_EQ(FramesUntilRequest(bed, 1.0f), 10);
  // Four of the request's five seconds pass and the flower still lives; the frame after the check
  // is the fifth. From then on the reference plant refers to a deleted object and is no longer
  // used.
  for (int i = 0; i < 4; ++i) Frame(bed, 1.0f);
  ASSERT_TRUE(bed.plant);
  Frame(bed, 1.0f);
  EXPECT_FALSE(bed.plant);
  EXPECT_EQ(bed.destroyed, 1);
  EXPECT_EQ(Count("day_plant_survive"), 0);
}

TEST_F(PlantedFlower, FertilizerRipensTheNextBuds) {
  // Two beds, an ordinary flower and a special one whose bud would take 100 s, so that a ripe bud
  // there can come only from the fertilizer. The actions are sent to each flower by itself.
  TestBed& flower = Plant(Script(ThreeLevels()));
  TestBed& special = Plant(Script("id = 4, max_level = 1, " + Level(1, "time_harvest = { 100 }")), 700, 500);
  // A ripe bud on every active place: nothing changes.
  flower.plant->OnAction(TString("FertilizePlants"), 1);
  // GetCurrent() is an index into the buds and -1 while none is out; the first fertilizing made
  // sure there is one. The address is kept to show that the second fertilizing leaves this very
  // bud in place.
  const aBud* out = flower.plant->GetPlace(0).GetBuds()[flower.plant->GetPlace(0).GetCurrent()].get();
  flower.plant->OnAction(TString("FertilizePlants"), 1);
  EXPECT_EQ(flower.plant->GetPlace(0).GetBuds()[flower.plant->GetPlace(0).GetCurrent()].get(), out);
  EXPECT_TRUE(out->IsRipe());
  // The plain fertilizer leaves special plants alone; the super one ripens them.
  special.plant->OnAction(TString("FertilizePlants"), 1);
  EXPECT_EQ(special.plant->GetPlace(0).GetCurrent(), -1);
  special.plant->OnAction(TString("SuperFertilize"), 1);
  EXPECT_EQ(special.plant->GetPlace(0).GetCurrent(), 0);
}

// TakeDamage() tells whether the flower is still alive afterwards. The bites run through level 1's
// ten hit points: 5 leaves half, 2 more leave 3, and the next 5 is held at 0.
TEST_F(PlantedFlower, DamageCropsTheLifeBarAndKillsOnce) {
  TestBed& bed = Plant(Script(ThreeLevels()));
  cPlantedFlower& plant = *bed.plant;
  const std::shared_ptr<TTexture> bar = plant.GetLifeBar()->GetTexture();
  ASSERT_TRUE(bar);
  const int full = bar->GetWidth();
  EXPECT_TRUE(plant.TakeDamage(5.0f));
  EXPECT_TRUE(plant.GetLifeBack()->IsVisible());
  // The bar is cropped from the right in proportion to the hit points: 5 of 10 shows the left half
  // of the picture.
  EXPECT_EQ(plant.GetLifeBar()->GetSourceRect().right, full / 2);
  EXPECT_TRUE(plant.TakeDamage(2.0f));
  // Five more on three: dead, an empty bar.
  EXPECT_FALSE(plant.TakeDamage(5.0f));
  EXPECT_EQ(plant.GetLifeBar()->GetSourceRect().right, 0);
  // A second pest's bite and the drought in the same frame report nothing more.
  EXPECT_FALSE(plant.TakeDamage(1.0f));
  // Longer than the 10 s wait and the 5 s request together, so a living flower would die of thirst
  // here; a dead one must not die again.
  plant.Update(100.0f);
  plant.OnAction(TString("EndDay"), 1);
  EXPECT_TRUE(plant.IsDead());
  EXPECT_EQ(plant.GetHitPoints(), 0.0f) << "the day's end does not heal the dead";
  EXPECT_EQ(Heard(TakeSounds(), "plant_is_dead"), 1);
  // Until this call the dead flower still exists, which is why it could be asked above. Now the
  // bed gets the notice and deletes it, and plant must not be used any more.
  Apply();
  EXPECT_FALSE(bed.plant);
  EXPECT_EQ(bed.destroyed, 1);
}

// A plant's death says why over it, where the player looks: a line of the
// string table rises from the plant (drought: "fly_text_plant_thirst", a
// pest's last bite: "fly_text_plant_eaten"), and the log names the garden,
// the day, the flower, the bed and the cause.
TEST_F(PlantedFlower, ADeathSaysWhyOverThePlantAndInTheLog) {
  const struct {
    const char* cause;
    const char* label;
    const char* logged;
  } cases[] = {
      {"thirst", cPlantedFlower::kThirstLabel, "died: of thirst"},
      {"a bite", cPlantedFlower::kEatenLabel, "died: eaten by pests"},
  };
  // Set to a number other than the usual 1, so that the log line shows whether the garden's number
  // is really read.
  Set("curr_garden", 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    // The texts found below are then those of this case's death alone.
    cFxFlyText::DeleteAll();
    thornmere_test::LogCapture log;
    // The first case's bed is kept, so the second flower stands at x 400 in bed 2, and both the
    // place and the bed's number in the log differ between the cases.
    TestBed& bed = Plant(Script(ThreeLevels()), 300 + 100 * static_cast<int>(beds.size()), 480);
    // Copied now because the flower is gone by the time the text is looked for.
    const TPoint at = bed.plant->GetPosition();
    if (std::string(c.cause) == "thirst") {
      ASSERT_EQ(FramesUntilRequest(bed, 1.0f), 10);
      // The request lasts five frames of 1 s. The loop also stops as soon as the bed is empty,
      // since Frame() delivers the death.
      for (int i = 0; i < 5 && bed.plant; ++i) Frame(bed, 1.0f);
    } else {
      EXPECT_FALSE(bed.plant->TakeDamage(100.0f));
      Apply();
    }
    EXPECT_FALSE(bed.plant) << "the plant died";
    const TString said = GetStringTable()->GetString(TString(c.label));
    // The label itself coming back counts as a missing entry of the string table.
    EXPECT_NE(said, TString(c.label)) << "the string table has the line";
    std::vector<std::string> texts;
    // A death's text starts at the flower's point, which tells it from texts raised elsewhere.
    cFxFlyText::Registry().ForEachActiveMutable([&](cFxFlyText& text) {
      if (text.GetStart().x == at.x && text.GetStart().y == at.y)
        texts.push_back(text.GetSprite()->GetTextGraphic().GetText().CStr());
    });
    // Comparing the whole list also catches a text shown twice.
    EXPECT_EQ(texts, std::vector<std::string>{said.CStr()});
    // The first case's line reads "garden 3, day 5: the camomile of bed 1 died: of thirst".
    const std::string line = "garden " + std::to_string(Count("curr_garden")) + ", day " +
                             std::to_string(Count("day_elapsed")) + ": the camomile of bed " +
                             std::to_string(bed.GetNumber()) + " " + c.logged;
    EXPECT_TRUE(log.Contains(line.c_str())) << log.LogText();
  }
  cFxFlyText::DeleteAll();
}

TEST_F(PlantedFlower, AStaleDeathNoticeReachesNoNewPlant) {
  TestBed& bed = Plant(Script(ThreeLevels()));
  // Kept just to make the notice. The flower it names is deleted before the notice is delivered,
  // so the pointer may be compared but not followed.
  cPlantedFlower* old = bed.plant.get();
  // The notice of a plant that was already taken out (sold) before it was applied.
  Objects()->BroadcastAction(new cActDestroyPlant(old));
  bed.plant.reset();
  bed.PlantFlower(TString("plants/p0.lua"), false);
  ASSERT_TRUE(bed.plant);
  // The notice waits until here, when another flower stands in the bed; passing it on to the bed
  // would delete the wrong one.
  Apply();
  EXPECT_TRUE(bed.plant);
  EXPECT_EQ(bed.destroyed, 0);
}

// Zero hit points are a usable figure and not replaced by the fallback. The flower stands until it
// is bitten, and the life bar, with 0 of 0 left, must come out empty.
TEST_F(PlantedFlower, ALevelWithoutHitPointsDiesAtTheFirstBite) {
  TestBed& bed = Plant(Script("id = 1, max_level = 1, " + Level(1, "hitpoints = 0")));
  EXPECT_FALSE(bed.plant->TakeDamage(0.5f));
  EXPECT_EQ(bed.plant->GetLifeBar()->GetSourceRect().right, 0);
}

// The first bite takes the flower from 10 to 1 and shows no hint. The hint belongs to the next
// bite, which finds the one point left, and it appears although that bite kills.
TEST_F(PlantedFlower, PestHintOnTheBiteThatFindsOneHitPoint) {
  Set("hint_pest_die", 0);
  TestBed& bed = Plant(Script(ThreeLevels()));
  EXPECT_TRUE(bed.plant->TakeDamage(9.0f));
  EXPECT_EQ(Hints(), "");
  EXPECT_FALSE(bed.plant->TakeDamage(1.0f));
  EXPECT_EQ(Hints(), "hint_pest_die@400,85 arrow_click@400,575/180");
}

// ---- against the model --------------------------------------------------------------

// Random plants and days in the model's language (tools/garden_model/plant.py).
std::string MakePlantScripts(int runs) {
  // A fixed seed writes the same days on each run, so a difference from the model can be repeated.
  std::mt19937 gen(1215);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  // One to three numbers from low up to low + spread - 1, about every third with ".5" added, as in
  // "4,7.5". They are joined without spaces because the test reads each list as one word and puts
  // it between Lua braces as it stands.
  auto list = [&](int low, int spread) {
    std::string out;
    for (int n = 1 + pick(3); n > 0; --n)
      out += (out.empty() ? "" : ",") + std::to_string(low + pick(spread)) + (pick(3) == 0 ? ".5" : "");
    return out;
  };
  std::ostringstream out;
  for (int run = 0; run < runs; ++run) {
    // A quarter of the flowers are special ones with ids 4 to 8, the others ordinary ones with ids
    // 1 to 3.
    const int id = pick(4) == 0 ? 4 + pick(5) : 1 + pick(3);
    const int maxLevel = 1 + pick(3);
    // The order of these figures is the format: seed, id, levels, the two hints, day, water and
    // garden. The test below reads them back by position, so a change here has to be made there
    // too.
    out << "run " << gen() << " " << id << " " << maxLevel << " " << (pick(3) == 0 ? 1 : 2) << " "
        << (pick(3) == 0 ? 0 : 2) << " " << pick(6) << " " << pick(5) << " " << (pick(3) == 0 ? 4 : 1)
        << "\n";
    for (int n = 1; n <= maxLevel; ++n)
      out << "lvl " << n << " " << 4 + pick(12) << " " << 1 + pick(3) << " " << pick(3) << " " << 1 + pick(4)
          << " " << list(0, 6) << " " << list(1, 12) << " " << list(2, 8) << "\n";
    out << "plant\n";
    // Nine of the twenty choices let time pass, so that waits run out between the other events.
    for (int op = 40 + pick(40); op > 0; --op) {
      switch (pick(20)) {
        case 0:
        case 1: out << "water\n"; break;
        // Steps of 0.75 are exact in binary, so both sides take off the same amount.
        case 2: out << "bite " << pick(8) * 0.75 << "\n"; break;
        case 3: out << "endday\n"; break;
        case 4: out << "startday\n"; break;
        case 5: out << "fert\n"; break;
        case 6: out << "super\n"; break;
        case 7: out << "force " << pick(30) << "\n"; break;
        case 8: out << "lock " << 1 + pick(3) << " " << pick(2) << "\n"; break;
        case 9: out << "counter " << pick(3) << "\n"; break;
        case 10: out << "setwater " << pick(4) << "\n"; break;
        default: {
          static const int kFrames[] = {16, 33, 100, 250, 500, 1000, 2000};
          out << "update " << (pick(4) == 0 ? 1 + pick(3000) : kFrames[pick(7)]) << "\n";
        }
      }
    }
    out << "end\n";
  }
  return out.str();
}

// The same script is played twice, by the Python model and by the real flower, and the two traces
// are compared line by line. A "run" line resets the world, the "lvl" lines gather the level
// tables, "plant" builds the flower from them, and each later line is one event followed by one
// line of trace.
TEST_F(PlantedFlower, MatchesTheModelOverRandomDays) {
  const std::string model = thornmere_test::SourceDir() + "/tools/garden_model/plant.py";
  const std::string script = MakePlantScripts(500);
  std::optional<std::string> expected =
      thornmere_test::RunPython("import runpy, sys\nsys.argv = ['plant.py', sys.argv[1]]\nrunpy.run_path('" +
                                    model + "', run_name='__main__')\n",
                                script);
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  Run("function SeedbedOnExit() end");
  Set("hint_harvest", 2);
  Set("hint_last_harvest", 2);
  Set("hint_pest_die", 2);
  std::ostringstream trace;
  std::string level;
  int id = 1, maxLevel = 1, tick = 0;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op == "run") {
      uint32_t seed = 0;
      int hintWatering = 0, hintDry = 0, day = 0, water = 0, garden = 1;
      words >> seed >> id >> maxLevel >> hintWatering >> hintDry >> day >> water >> garden;
      // The last run's flower and effects go before the generator is seeded and the variables set,
      // so that they can neither draw from the new sequence nor answer to the new values.
      beds.clear();
      DeleteAllEffects();
      GetGameRandom().Seed(seed);
      Set("hint_watering", hintWatering);
      Set("hint_watering_dry", hintDry);
      Set("day_elapsed", day);
      Set("water", water);
      Set("curr_garden", garden);
      // Each run starts with the locks closed; the "lock" lines open and close them.
      for (const char* lock : {"lock_camomile_lvl_2", "lock_camomile_lvl_3", "lock_max_level"}) Set(lock, 1);
      level.clear();
      tick = 0;
      continue;
    }
    if (op == "lvl") {
      int n = 0, hp = 0, use = 0, actions = 0, places = 0;
      std::string harvest, consume, request;
      words >> n >> hp >> use >> actions >> places >> harvest >> consume >> request;
      // The tables are gathered as Lua text until the "plant" line. The selling price is left out,
      // as the trace does not show it.
      level += "lvl_" + std::to_string(n) + " = { hitpoints = " + std::to_string(hp) +
               ", water_consumption = " + std::to_string(use) +
               ", actions_to_upgrade = " + std::to_string(actions) +
               ", bud_places = " + std::to_string(places) +
               ", plant_name = 'camomile', key_lock_next_lvl = '" +
               (n < 3 ? "lock_camomile_lvl_" + std::to_string(n + 1) : std::string("lock_max_level")) +
               "', time_harvest = { " + harvest + " }, time_water_consuming = { " + consume +
               " }, time_water_requesting = { " + request + " } }, ";
      continue;
    }
    if (op == "end") {
      // The next random number is compared too: it differs if one side drew more or fewer numbers
      // than the other, even where the states agree.
      trace << "rng " << GetGameRandom().Next() << "\n";
      continue;
    }
    ++tick;
    TestBed* bed = beds.empty() ? nullptr : beds.back().get();
    // Looked up again for each line, because the flower may have been deleted by the line before.
    cPlantedFlower* plant = bed ? bed->plant.get() : nullptr;
    if (op == "plant") {
      bed = &Plant(
          Script("id = " + std::to_string(id) + ", max_level = " + std::to_string(maxLevel) + ", " + level) +
          "\nplant.graphics = 'plain_flower.ini'");
      waterProgress->Update();
    } else if (op == "update") {
      int ms = 0;
      words >> ms;
      // Clock, timer and flower move in the same order as in Frame(). The clock goes on even when
      // the flower is dead.
      clock.Advance(static_cast<uint32_t>(ms));
      waterProgress->Update();
      if (plant) plant->Update(static_cast<float>(ms) / 1000.0f);
    } else if (!plant) {
      // The plant is gone: nothing reaches it.
    } else if (op == "water") {
      // Sent whether or not the flower asks for water, so the script also covers clicks that must
      // do nothing.
      plant->OnAction(TString("GameClick"), 3);
    } else if (op == "bite") {
      float amount = 0;
      words >> amount;
      plant->TakeDamage(amount);
    } else if (op == "endday" || op == "startday") {
      plant->OnAction(TString(op == "endday" ? "EndDay" : "StartDay"), 1);
    } else if (op == "fert" || op == "super") {
      plant->OnAction(TString(op == "fert" ? "FertilizePlants" : "SuperFertilize"), 1);
    } else if (op == "force") {
      float seconds = 0;
      words >> seconds;
      plant->ForceTimers(seconds);
    } else if (op == "lock") {
      int n = 0, value = 0;
      words >> n >> value;
      // The script counts levels from 1, GetLockKey() from 0.
      Set(plant->GetLockKey(n - 1).CStr(), value);
    } else if (op == "counter" || op == "setwater") {
      int value = 0;
      words >> value;
      Set(op == "counter" ? "actions_plant_1" : "water", value);
    }
    // A death in this event empties the bed here, so the flower is looked up once more below
    // before its state is written.
    Apply();
    StepEffects(0.05f);
    plant = bed ? bed->plant.get() : nullptr;
    trace << tick << " ";
    if (!plant) {
      // Written again for each further event of the run, so a death one event too early or too
      // late shows as a difference.
      trace << "dead\n";
      continue;
    }
    char state[160];
    // Level, hit points, request, drop size, water and actions. The fixed decimals hide the tiny
    // differences between float and Python's arithmetic, and the check at the end looks for
    // "1.100000" in just this form.
    std::snprintf(state, sizeof state, "%d %.4f %d %.6f %d %d", plant->GetLevel(),
                  static_cast<double>(plant->GetHitPoints()), plant->IsRequestingWater() ? 1 : 0,
                  static_cast<double>(plant->GetPulseScale()), Get("water"), Get("actions_plant_1"));
    trace << state;
    for (int p = 0; p < cPlantedFlower::kPlaces; ++p) {
      const cBudPlace& place = plant->GetPlace(p);
      const int current = place.GetCurrent();
      // A bud that is out but not ripe is written as -1, like a place without one. The index is
      // tested first, since -1 would reach outside the list.
      trace << " " << (current >= 0 && place.GetBuds()[current]->IsRipe() ? current : -1);
    }
    trace << "\n";
  }
  beds.clear();
  EXPECT_TRUE(thornmere_test::SameLines(*expected, trace.str()));
  // The scripts reach every state: deaths, levels 2 and 3, requests, pulses.
  for (const char* seen : {" dead\n", " 1 ", " 2 ", " 1.100000 ", " 0.900000 "})
    EXPECT_NE(expected->find(seen), std::string::npos) << seen;
}

}  // namespace
