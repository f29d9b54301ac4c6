// The seedbed on the garden scene with the game's own makers: the beds the
// maker builds from the first garden's shipped layout, driven by the
// screen's tools (shovel, planting, the butterfly's click mode) through the
// real object manager and by the death notices and lock variables the game
// sends: digging, planting, planting an undug bed, the free-bed count up and
// down (never twice), bites on an empty bed, the butterfly's hits and level
// up, locking and unlocking, and a second flower refused; what a bed says
// to the garden script; broken bed files; and every layout bed of the five
// gardens reached from each of its approach points.
#include "game/plants/seedbed/seedbed.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "game/framework/data/game_math.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/seedbed_layout.h"
#include "game/garden/tools/player_tools.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/plants/plant_scene.h"

namespace {

const char* const kLayout = "config/world1/seedbed.ini";
const char* const kCamomile = "config/world1/plant_1.lua";

// The garden script's side: the bed hooks and the dialog record their calls.
const char* const kScriptSide = R"(
gCalls = ''
function SeedbedOnEnter(x, y) gCalls = gCalls .. 'enter(' .. x .. ',' .. y .. ') ' end
function SeedbedOnExit() gCalls = gCalls .. 'exit ' end
function DisplayDialog(t) gCalls = gCalls .. 'dialog(' .. t[1] .. ',' .. t.body .. ') ' end
function ResetShopStarted() end
)";

class Seedbeds : public thornmere_test::PlantScene {
 protected:
  Seedbeds() { realPlants = true; }
  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    Run(kScriptSide);
    Set("money", 100);
    Set("loading_flag", 0);
    // What a planted camomile counts on its own.
    for (const char* name : {"max_camomile_lvl", "day_unlock_camomile", "planted_camomile_lvl_2"})
      acceptedCounters.insert(name);
  }
  void TearDown() override {
    beds.clear();
    PlantScene::TearDown();
  }

  // Bed n of the first garden's layout, placed and given its paths as the
  // garden screen does.
  cSeedbed* AddBed(int n) {
    const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(TString(kLayout));
    const std::vector<cSeedbedPlace> places = ReadSeedbedLayout(&ini, TString(kLayout));
    std::unique_ptr<cPlantBed> made = garden_makers::MakeBed(TString(kLayout), n);
    auto* bed = dynamic_cast<cSeedbed*>(made.get());
    EXPECT_NE(bed, nullptr) << "the game's maker builds cSeedbed";
    if (!bed) return nullptr;
    made->PlaceAt(places.at(n - 1).position);
    made->LoadBedPaths(places.at(n - 1).name);
    beds.push_back(std::move(made));
    Apply();
    return bed;
  }
  std::string Calls() {
    const std::string out = Global("gCalls");
    Run("gCalls = ''");
    return out;
  }
  void Tool(aAction* tool) {
    Objects()->StartAction(tool);
    Apply();
  }
  // A point on the bed away from its flower, and one on the flower above
  // the bed.
  static TPoint OnBed(const cSeedbed& bed) {
    return TPoint(bed.GetPosition().x + 50, bed.GetPosition().y + 20);
  }
  static TPoint OnFlower(const cSeedbed& bed) {
    return TPoint(bed.GetPosition().x, bed.GetPosition().y - 70);
  }

  // The bed as the table reads it.
  std::string State(const cSeedbed& bed) {
    std::string tags;
    for (const TString& tag : bed.GetActionTags())
      tags += (tags.empty() ? "" : ",") + std::string(tag.CStr());
    std::string plant = "-";
    if (const cPlantedFlower* p = bed.GetPlant())
      plant = "k" + std::to_string(p->GetId()) + "L" + std::to_string(p->GetLevel() + 1);
    return std::string(bed.IsDug() ? "dug" : "undug") + " plant=" + plant +
           " free=" + std::to_string(Get("available_beds")) + " money=" + std::to_string(Get("money")) +
           (bed.GetBedSprite()->IsVisible() ? " shown" : " hidden") + " tags=" + tags;
  }

  std::vector<std::unique_ptr<cPlantBed>> beds;
};

// The edge cases of a bed, each a run of steps on bed 1 (bed 5 for the
// tutorial's planting) from a fresh garden, then the bed's state and what
// the probes and the garden script saw.
TEST_F(Seedbeds, EdgeCaseTable) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string state;
    std::string seen;
  };
  const std::string fresh = "tags=EndDay,PlantFlower,RemoveWeed,StartDay,WrongPlanting";
  const std::string dugEmpty = "tags=EndDay,PlantFlower,StartDay,WrongPlanting";
  const std::string planted = "tags=EndDay,StartDay,WrongPlanting";
  const std::string flying = "tags=Butterfly,EndDay,StartDay,WrongPlanting";
  // A bed emptied by a death takes the tutorial's planting again (every bed
  // of a garden carries its tag until a flower is in it).
  const std::string emptied = "tags=ActHintCamomilePlant_1,EndDay,PlantFlower,StartDay,WrongPlanting";
  const Case cases[] = {
      {"dig", {"dig"}, "dug plant=- free=1 money=95 shown " + dugEmpty, ""},
      {"dig, then plant", {"dig", "plant"}, "dug plant=k1L1 free=0 money=85 shown " + planted, ""},
      {"plant on an undug bed",
       {"plant"},
       "undug plant=- free=0 money=100 shown " + fresh,
       "dialog(scripts/ok.lua,dig_first)"},
      {"the flower dies", {"dig", "plant", "die"}, "dug plant=- free=1 money=85 shown " + emptied, ""},
      {"a second death notice reaches the emptied bed",
       {"dig", "plant", "die", "stale"},
       "dug plant=- free=1 money=85 shown " + emptied,
       ""},
      {"a death notice on a bed never planted",
       {"dig", "stale"},
       "dug plant=- free=1 money=95 shown " + dugEmpty,
       ""},
      {"bites",
       {"bite", "dig", "plant", "bite"},
       "dug plant=k1L1 free=0 money=85 shown " + planted,
       "bite=0 bite=1"},
      {"the butterfly's click mode hits the flower only",
       {"hits", "dig", "plant", "day", "butterfly", "hits"},
       "dug plant=k1L1 free=0 money=85 shown " + flying,
       "bed=1,flower=0 bed=0,flower=1"},
      {"an empty bed is never hit by the butterfly",
       {"dig", "butterfly", "hits"},
       "dug plant=- free=1 money=95 shown " + dugEmpty,
       "bed=0,flower=0"},
      {"the butterfly lifts the flower a level",
       {"dig", "plant", "day", "arrive"},
       "dug plant=k1L2 free=0 money=85 shown " + flying,
       ""},
      {"a locked next level keeps the flower as it is",
       {"dig", "plant", "lock next", "day", "arrive"},
       "dug plant=k1L1 free=0 money=85 shown " + planted,
       ""},
      {"locked", {"lock 1"}, "undug plant=- free=0 money=100 hidden tags=PlantFlower,WrongPlanting", ""},
      {"locked, then unlocked", {"lock 1", "lock 0"}, "undug plant=- free=0 money=100 shown " + fresh, ""},
      {"0 to 2 changes nothing", {"lock 2"}, "undug plant=- free=0 money=100 shown " + fresh, ""},
      {"a dug bed unlocked is not offered to the shovel again",
       {"dig", "lock 1", "lock 0"},
       "dug plant=- free=1 money=95 shown " + dugEmpty,
       ""},
      {"a second flower through the tutorial's tag",
       {"bed 5", "dig", "tutorial plant", "tutorial plant", "plant again"},
       "dug plant=k1L1 free=0 money=85 shown " + planted,
       "camomiles=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("money", 100);
    Set("hint_plant_flower", 0);
    Set("lock_camomile_lvl_2", 0);
    Set("seedbed_1_locked", 0);
    Tool(new cActPersistent(TString("ShopClick")));
    cSeedbed* bed = nullptr;
    std::string seen;
    auto note = [&](const std::string& s) { seen += (seen.empty() ? "" : " ") + s; };
    Calls();
    for (const std::string& step : c.steps) {
      if (step == "bed 5") {
        bed = AddBed(5);
        bed->AddActionTag(TString("ActHintCamomilePlant_1"));
        continue;
      }
      if (!bed) bed = AddBed(1);
      ASSERT_NE(bed, nullptr);
      if (step == "dig") {
        Tool(new cActRemoveWeed(5));
        Press(OnBed(*bed));
      } else if (step == "plant" || step == "tutorial plant") {
        Set("hint_plant_flower", step == "plant" ? 0 : 1);
        Tool(new cActPlantFlower(TString(kCamomile), TString("plant1"), 10));
        Press(OnBed(*bed));
        Tool(new cActPersistent(TString("ShopClick")));
      } else if (step == "plant again") {
        bed->PlantFlower(TString(kCamomile), false);
        note("camomiles=" + std::to_string(Get("planted_camomile")));
        EXPECT_TRUE(Contains("bed 5 already holds a flower")) << LogText();
      } else if (step == "die") {
        Objects()->BroadcastAction(new cActDestroyPlant(bed->GetPlant()));
        Apply();
      } else if (step == "stale") {
        bed->OnAction(TString("DestroyPlant"), kActionApplied);
      } else if (step == "bite") {
        note(std::string("bite=") + (bed->DamagePlant(1.0f) ? "1" : "0"));
      } else if (step == "day") {
        Objects()->BroadcastAction(new cActBypass(TString("StartDay")));
        Apply();
      } else if (step == "butterfly") {
        Tool(new cActPersistent(TString("Butterfly")));
      } else if (step == "hits") {
        note(std::string("bed=") + (bed->HitTest(OnBed(*bed)) ? "1" : "0") +
             ",flower=" + (bed->HitTest(OnFlower(*bed)) ? "1" : "0"));
      } else if (step == "arrive") {
        bed->OnAction(TString("Butterfly"), kActionEffectArrived);
      } else if (step == "lock next") {
        Set("lock_camomile_lvl_2", 1);
      } else if (step.rfind("lock ", 0) == 0) {
        Set("seedbed_1_locked", std::stoi(step.substr(5)));
      } else {
        FAIL() << "unknown step " << step;
      }
    }
    // What reached the dialog joins the probes.
    const std::string calls = Calls();
    for (std::size_t at = calls.find("dialog("); at != std::string::npos; at = calls.find("dialog(", at + 1))
      note(calls.substr(at, calls.find(')', at) + 1 - at));
    EXPECT_EQ(State(*bed), c.state);
    EXPECT_EQ(seen, c.seen);
    beds.clear();
    Apply();
    // Every bed gone: nothing is counted free any more.
    EXPECT_EQ(Get("available_beds"), 0);
    EXPECT_EQ(Get("planted_camomile"), 0);
  }
}

// Every bed of each garden's layout has its point in the garden's path
// graph where the layout puts it, named as the bed; each approach point in
// its bed path section is in the graph and leads there.
TEST_F(Seedbeds, EveryLayoutBedIsReachedFromEachOfItsApproachPoints) {
  for (int g = 1; g <= 5; ++g) {
    SCOPED_TRACE("garden " + std::to_string(g));
    Set("curr_garden", g);
    const TString layout = TString::Format("config/world%d/seedbed.ini", g);
    const std::vector<cSeedbedPlace> places =
        ReadSeedbedLayout(&cResourceManager::GetInstance()->GetIniFile(layout), layout);
    ASSERT_EQ(places.size(), 8u);
    TXmlNode document;
    document.ParseFile(TString::Format("config/world%d/garden_path.xml", g));
    cGraph graph;
    ASSERT_TRUE(graph.Load(document));
    for (std::size_t i = 0; i < places.size(); ++i) {
      std::unique_ptr<cPlantBed> bed = garden_makers::MakeBed(layout, static_cast<int>(i + 1));
      ASSERT_NE(bed, nullptr);
      bed->PlaceAt(places[i].position);
      bed->LoadBedPaths(places[i].name);
      SCOPED_TRACE(bed->GetBedName().CStr());
      const cGraphPoint* target = graph.FindPointByProperty(TString("name"), bed->GetBedName());
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(Vec2ToPoint(target->GetPosition()), places[i].position);
      EXPECT_FALSE(bed->GetLongPathPoints().empty());
      EXPECT_FALSE(bed->GetShortPathPoints().empty());
      for (const auto* list : {&bed->GetLongPathPoints(), &bed->GetShortPathPoints()})
        for (const TString& entry : *list) {
          const cGraphPoint* from = graph.FindPointByProperty(TString("name"), entry);
          ASSERT_NE(from, nullptr) << entry.CStr();
          std::list<TVec2> path;
          ASSERT_TRUE(graph.FindPath(from->GetPosition(), target->GetPosition(), path, false))
              << entry.CStr();
          EXPECT_EQ(Vec2ToPoint(path.back()), places[i].position) << entry.CStr();
        }
    }
  }
  Set("curr_garden", 1);
}

// A bed whose files are missing or broken is still a bed: no picture, no
// outline (so never hovered), no approach points, each missing part said.
TEST_F(Seedbeds, BrokenBedFilesGiveAnEmptyBedThatStillDigsAndPlants) {
  WriteAsset("config/world1/broken_bed.ini", "[GRAPHICS]\noff = x,\n[RECT]\nv0 = 1,2\nv2 = 3,4\n");
  Set("curr_garden", 1);
  for (const char* ini : {"config/world1/broken_bed.ini", "config/world1/no_such_bed.ini"}) {
    SCOPED_TRACE(ini);
    std::unique_ptr<cPlantBed> made = garden_makers::MakeBed(TString(ini), 1);
    auto* bed = dynamic_cast<cSeedbed*>(made.get());
    ASSERT_NE(bed, nullptr);
    bed->PlaceAt(TPoint(300, 400));
    bed->LoadBedPaths(TString("bed_99"));
    Apply();
    EXPECT_EQ(bed->GetOffset(), TPoint(0, 0));
    EXPECT_FALSE(bed->HitTest(TPoint(300, 400)));
    EXPECT_TRUE(bed->GetLongPathPoints().empty());
    EXPECT_TRUE(bed->GetShortPathPoints().empty());
    EXPECT_TRUE(Contains("has no section \"bed_99\"")) << LogText();
    bed->OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
    bed->PlantFlower(TString(kCamomile), true);
    ASSERT_NE(bed->GetPlant(), nullptr);
    EXPECT_EQ(bed->GetPlant()->GetPosition(), TPoint(300, 390));
    made.reset();
    Apply();
  }
  EXPECT_EQ(Get("available_beds"), 0);
}

// The garden script hears of the pointer on a bed the tool can use, and the
// seedbed sparkle marks those beds while the tool is held.
TEST_F(Seedbeds, HooksAndSparkleFollowTheToolInHand) {
  cSeedbed* bed = AddBed(1);
  cSeedbed* other = AddBed(2);
  ASSERT_TRUE(bed && other);
  const TPoint away(900, 100);
  Calls();
  Tool(new cActRemoveWeed(5));
  EXPECT_EQ(bed->GetSeedbedEffect()->fxState, TFxSprite::kActive);
  MoveTo(OnBed(*bed));
  EXPECT_EQ(Cursor(), "hover+shovel");
  EXPECT_TRUE(bed->GetHighlight()->IsVisible());
  MoveTo(away);
  EXPECT_FALSE(bed->GetHighlight()->IsVisible());
  // (250,336) less (80,120).
  EXPECT_EQ(Calls(), "enter(170,216) exit ");
  Press(OnBed(*bed));
  EXPECT_EQ(bed->GetSeedbedEffect()->fxState, TFxSprite::kDeactivated);
  EXPECT_EQ(bed->GetPlantingEffect()->fxState, TFxSprite::kActive);
  EXPECT_EQ(Heard(TakeSounds(), "new_bed_dug"), 1);
  // The planting tool marks the dug bed only and passes over the undug one.
  Tool(new cActPlantFlower(TString(kCamomile), TString("plant1"), 10));
  EXPECT_EQ(bed->GetSeedbedEffect()->fxState, TFxSprite::kActive);
  EXPECT_NE(other->GetSeedbedEffect()->fxState, TFxSprite::kActive);
  MoveTo(away);
  Calls();
  MoveTo(OnBed(*other));
  MoveTo(away);
  EXPECT_EQ(Calls(), "");
  Press(OnBed(*bed));
  EXPECT_EQ(Heard(TakeSounds(), "new_plant_planted"), 1);
  // The day shows dug beds only; the end of the day every bed, an undug one
  // faded.
  Objects()->BroadcastAction(new cActBypass(TString("StartDay")));
  Apply();
  EXPECT_TRUE(bed->GetBedSprite()->IsVisible());
  EXPECT_FALSE(other->GetBedSprite()->IsVisible());
  Objects()->BroadcastAction(new cActBypass(TString("EndDay")));
  Apply();
  EXPECT_TRUE(other->GetBedSprite()->IsVisible());
  EXPECT_FLOAT_EQ(other->GetBedSprite()->GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(bed->GetBedSprite()->GetAlpha(), 1.0f);
}

}  // namespace
