// Building and taking down the garden screen against stand-ins for the
// plants and pests: the layout's beds with their hint tags, the saved state
// coming back (dug beds without effects, plants at their levels and water
// times), the buildings and the order of what the screen asks of them, the
// notifications around the entry, and what is left after the screen goes:
// no script function of it, no sprite of it in the world, none of the
// singletons that live with a garden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/screen/game_window.h"
#include "tests/support/garden/garden_screen_fixture.h"

namespace {

using thornmere_test::StandInBed;

// Three of the places are written oddly on purpose, to pin down how a position is read. Position 3
// has a space after its comma and still gives 340,200. Position 7 has no y, which becomes 0.
// Position 8 has a third number, 99, which is dropped, leaving 460,420.
const char* const kLayout8 = R"([LAYOUT]
count = 8
position_1 = 100,200
position_2 = 220,200
position_3 = 340, 200
position_4 = 460,200
position_5 = 100,420
position_6 = 220,420
position_7 = 340
position_8 = 460,420,99
name_1 = west_1
name_2 = west_2
name_3 = west_3
name_4 = west_4
name_5 = east_1
name_6 = east_2
name_7 = east_3
name_8 = east_4
)";

// Attributes pasted into the GameWindow's declaration, so every line needs its closing comma.
// Plants 1 and 2 are the only kinds given a configuration here, and the saved-garden test relies
// on that when it plants kind 5.
const char* const kStyle = R"(
  config_seedbed = 'config/world1/seedbed.ini',
  config_fountain = 'config/world1/fountain.ini',
  config_storage = 'config/world1/storage.ini',
  config_water_barrel = 'config/world1/water_barrel.ini',
  config_magic_object = 'config/world1/magic_object.ini',
  config_garden_gates = 'config/world1/gates.ini',
  config_plant_1 = 'config/world1/plant_1.ini',
  config_plant_2 = 'config/world1/plant_2.ini',
  npc_config = 'config/world1/npc.ini',
  timer_position = '930,650',
)";

// The two children the screen looks for by name. A test that leaves them out gets a log line for
// each, so the others pass them along to keep the log to their own subject.
const char* const kChildren = R"(
  Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
  Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
)";

// A listener that counts what it hears.
struct Hearing : cContextListener {
  // One entry for each notice, in the order of arrival, written as "name old->new".
  std::vector<std::string> heard;
  // A notice is kept even when both values are equal. Entries such as "money 50->50" are how a
  // test tells a plain announcement from a real change.
  void OnContextChanged(const TString& name, int oldValue, int newValue) override {
    heard.push_back(std::string(name.CStr()) + " " + std::to_string(oldValue) + "->" +
                    std::to_string(newValue));
  }
};

// Gives every test the same eight-bed layout and starting resources on disk before a garden is
// opened. A test that wants another layout writes over the file itself.
class ScreenBuild : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    WriteAsset("config/world1/seedbed.ini", kLayout8);
    // These two numbers come back in the entry test: money stands at 50 once the garden is open,
    // and the day timer lasts 90.
    WriteAsset("config/world1/initial_resources.lua", "initial_resources = { money = 50, level_time = 90 }");
  }
  std::vector<StandInBed*> Beds() { return garden->Beds(); }
};

TEST_F(ScreenBuild, LayoutBedsComeInOrderWithTheirPlacesPathsAndHintTags) {
  cGameWindow* screen = OpenGarden(kStyle, kChildren);
  ASSERT_NE(screen, nullptr);
  const std::vector<StandInBed*> beds = Beds();
  ASSERT_EQ(beds.size(), 8u);
  // What the layout's texts should be read as, by bed: the seventh has the missing y as 0, and the
  // eighth is without its third number.
  const TPoint places[] = {{100, 200}, {220, 200}, {340, 200}, {460, 200},
                           {100, 420}, {220, 420}, {340, 0},   {460, 420}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(beds[i]->number, i + 1);
    EXPECT_EQ(beds[i]->layout, TString("config/world1/seedbed.ini"));
    EXPECT_EQ(beds[i]->GetPosition(), places[i]);
    // Beds 1 to 4 take west_1 to west_4 and beds 5 to 8 take east_1 to east_4. For the seventh bed
    // i is 6, so the name is "east_" with 6 % 4 + 1 = 3.
    EXPECT_EQ(beds[i]->paths, TString(i < 4 ? "west_" : "east_") + TString::Format("%d", i % 4 + 1));
    // The tutorial's free dig and its planting take any bed.
    EXPECT_TRUE(beds[i]->HasActionTag(TString("ActHintCamomilePlant_1")));
    EXPECT_TRUE(beds[i]->HasActionTag(TString("ActHintDig")));
  }
  // The buildings in their order, each from its path; the butterflies read
  // their configuration; the schedule knows the beds.
  const std::string log = garden->log.Take();
  // A chosen selection of the log, not all of it: other lines may stand between two steps, but the
  // steps themselves must follow one another in this order.
  const std::vector<std::string> order = {"npc",
                                          "fountain(config/world1/fountain.ini)",
                                          "storage(config/world1/storage.ini)",
                                          "barrel(config/world1/water_barrel.ini)",
                                          "magic(config/world1/magic_object.ini)",
                                          "gates(config/world1/gates.ini)",
                                          "bed1:PlaceAt(100,200)",
                                          "bed8:LoadBedPaths(east_4)",
                                          "schedule:SetBeds(8)"};
  std::size_t at = 0;
  for (const std::string& step : order) {
    // Each search starts where the last step was found, so a step that was logged only earlier
    // counts as missing. After a miss the position stays put, and the remaining steps are still
    // checked against the last one that matched.
    const std::size_t found = log.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << " after position " << at << " in\n" << log;
    if (found != std::string::npos) at = found;
  }
  // Searched from the start of the log, because only the loading of this configuration matters
  // here and not its place among the buildings.
  EXPECT_NE(log.find("npc:Load(config/world1/npc.ini)"), std::string::npos) << log;
  ASSERT_NE(garden->Schedule(), nullptr);
  EXPECT_EQ(garden->Schedule()->beds.size(), 8u);
  // The between-days notice reaches the beds with the manager's queue, once.
  Tick(10);
  // The second tick is there to catch a repeat: a notice sent again on the next update would make
  // the count 2.
  Tick(10);
  int notices = 0;
  // The comparison adds 1 for a line that matches as a whole. Bed 3 stands for all the beds.
  for (const std::string& line : garden->log.lines) notices += line == "bed3:EndDay:1";
  EXPECT_EQ(notices, 1);
}

TEST_F(ScreenBuild, LayoutCountsTable) {
  // A null logged text means the case makes no demand on the log.
  struct Case {
    const char* count;
    std::size_t beds;
    const char* logged;
  };
  // An empty, negative or non-numeric count gives no beds, and a count above 64 is cut to 64 with
  // a message. The screen itself must open in each case.
  const Case cases[] = {{"4", 4, nullptr},
                        {"", 0, nullptr},
                        {"-3", 0, nullptr},
                        {"zero", 0, nullptr},
                        {"65", 64, "asks for 65 beds; 64 are made"}};
  // The 64 beds store state the game's eight never have.
  for (int bed = 9; bed <= 64; ++bed)
    for (const char* form : {"seedbed_%d_digged", "flower_%d", "flower_%d_level", "flower_%d_water"})
      acceptedCounters.insert(TString::Format(form, bed).CStr());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    WriteAsset("config/world1/seedbed.ini",
               std::string("[LAYOUT]\ncount = ") + c.count + "\nposition_2 = 5,6\n");
    // Every case rewrites the same path, and the resources keep what they have read. Without the
    // reload, later cases would see the first case's layout.
    cResourceManager::GetInstance()->ReloadAssets();
    cGameWindow* screen = OpenGarden(kStyle, kChildren);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetBeds().size(), c.beds);
    for (std::size_t i = 0; i < screen->GetBeds().size(); ++i) {
      EXPECT_TRUE(screen->GetBeds()[i]->HasActionTag(TString("ActHintCamomilePlant_1")));
      EXPECT_TRUE(screen->GetBeds()[i]->HasActionTag(TString("ActHintDig")));
    }
    if (c.beds >= 2) {
      // The layout gives a place to bed 2 alone, so this also shows that positions are matched by
      // number and not by their order in the file.
      EXPECT_EQ(screen->GetBeds()[1]->GetPosition(), TPoint(5, 6));
    }
    if (c.logged) {
      EXPECT_TRUE(Contains(c.logged)) << LogText();
    }
    CloseGarden();
  }
  // Without a layout at all: no beds.
  cGameWindow* screen = OpenGarden("", kChildren);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->GetBeds().empty());
}

TEST_F(ScreenBuild, SavedBedsAndPlantsComeBack) {
  // One row for each bed. The rows cover a dug bed with a plant, a dug bed without one, an
  // untouched bed, and a plant whose kind has no configuration.
  struct Bed {
    int dug, kind, level, water;
  };
  // The quest is under way, so the garden resumes from its last day.
  const Bed saved[8] = {{1, 1, 3, 40}, {1, 2, 1, 0}, {0, 0, 0, 0}, {1, 1, 2, 1},
                        {1, 0, 0, 0},  {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 5, 1, 7}};
  // The counters must be set before the copy below, since the copy is what puts them into the
  // garden's last-day snapshot.
  for (int i = 0; i < 8; ++i) {
    Set(TString::Format("seedbed_%d_digged", i + 1).CStr(), saved[i].dug);
    Set(TString::Format("flower_%d", i + 1).CStr(), saved[i].kind);
    Set(TString::Format("flower_%d_level", i + 1).CStr(), saved[i].level);
    Set(TString::Format("flower_%d_water", i + 1).CStr(), saved[i].water);
  }
  Set("curr_quest", 2);
  Set("g1_q2_state", 2);
  Set("tutorial_skipped", 1);
  (*vars)->CopyGameState(TString("current_"), TString("g1_last_"), false);
  // Set after the snapshot was copied, so the 7 expected at the end cannot have come from that
  // copy.
  Set("hint_group_welcome", 7);
  cGameWindow* screen = OpenGarden(kStyle, kChildren);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->GetEntry().restored);
  const std::vector<StandInBed*> beds = Beds();
  ASSERT_EQ(beds.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(beds[i]->dug, saved[i].dug == 1);
    // An assertion rather than an expectation, because the lines below follow the plant's pointer.
    // Bed 5 is dug with kind 0 and must have no plant.
    ASSERT_EQ(beds[i]->plant != nullptr, saved[i].kind != 0);
    if (!beds[i]->plant) continue;
    // Kind 5 has no config_plant_5 in the style, so its plant is still made, but with an empty
    // configuration path.
    EXPECT_EQ(beds[i]->plant->config,
              saved[i].kind == 5 ? TString() : TString::Format("config/world1/plant_%d.ini", saved[i].kind));
    EXPECT_EQ(beds[i]->plant->level, saved[i].level == 3 ? 3 : saved[i].level == 2 ? 2 : 1);
    EXPECT_EQ(beds[i]->plant->waterTime, saved[i].water > 1 ? static_cast<float>(saved[i].water) : -1.0f);
  }
  // Dug quietly, planted quietly; the welcome hint is back as it was.
  EXPECT_TRUE(garden->log.Has("bed1:RemoveWeedNoFx:0"));
  // The ordinary weed removal must not appear: a bed dug in an earlier session comes back without
  // the effects of digging.
  EXPECT_FALSE(garden->log.Has("bed1:RemoveWeed:2"));
  EXPECT_TRUE(garden->log.Has("bed1:PlantFlower(config/world1/plant_1.ini,quiet)"));
  EXPECT_EQ(Get("hint_group_welcome"), 7);
}

TEST_F(ScreenBuild, FreshGardenPlantsWithoutWaterTimesAndSkipsPlantsNotMade) {
  // No quest is under way here, so the garden is not restored from a snapshot, yet the plant
  // counters still count. Plant 1 keeps its level 3, but its saved water time of 30 is not used.
  Set("flower_1", 1);
  Set("flower_1_level", 3);
  Set("flower_1_water", 30);
  Set("flower_2", 2);
  garden.reset();
  garden = std::make_unique<thornmere_test::StandInGarden>();
  // Bed 2 will refuse: its plant is not made and the garden goes on.
  garden_makers::SetBedMaker([this](const TString& layout, int number) {
    auto bed = std::make_unique<StandInBed>(&garden->log, layout, number, nullptr);
    // Only bed 2 refuses, so bed 1 shows that a refusal does not stop the other planting.
    bed->refusePlanting = number == 2;
    return bed;
  });
  cGameWindow* screen = OpenGarden(kStyle, kChildren);
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->GetEntry().restored);
  // The cast holds because the maker above is what produced this bed, and it makes nothing but
  // StandInBed.
  auto* first = static_cast<StandInBed*>(screen->GetBeds()[0].get());
  ASSERT_NE(first->plant, nullptr);
  EXPECT_EQ(first->plant->level, 3);
  EXPECT_EQ(first->plant->waterTime, -1.0f);
  EXPECT_EQ(static_cast<StandInBed*>(screen->GetBeds()[1].get())->plant, nullptr);
  EXPECT_TRUE(Contains("bed 2 made no plant of kind 2")) << LogText();
}

TEST_F(ScreenBuild, EntryTellsNobodyThenEveryoneOnce) {
  // Both listeners live on the stack, so they are taken off the variables at the end, before they
  // go out of scope.
  Hearing money, buds;
  (*vars)->AddListener(TString("money"), &money);
  (*vars)->AddListener(TString("bud_collected"), &buds);
  Set("money", 3);
  // Setting money to 3 may itself be heard. Clearing here leaves only what the entry causes.
  money.heard.clear();
  cGameWindow* screen = OpenGarden(kStyle, kChildren);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(Get("money"), 50);
  // The resources changed money silently; the one notice is NotifyAll's.
  EXPECT_EQ(money.heard, std::vector<std::string>({"money 50->50"}));
  EXPECT_EQ(buds.heard, std::vector<std::string>({"bud_collected 0->0"}));
  EXPECT_EQ(Get("loading_flag"), 0);
  // The day's money record starts level with the running total, so nothing counts as earned before
  // the day begins.
  EXPECT_EQ(Get("day_money"), Get("money_total"));
  EXPECT_EQ(screen->GetProgressName(), TString("garden_1_progress"));
  EXPECT_EQ(screen->GetDayTimer().GetDuration(), 90.0f);
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kCreated);
  EXPECT_TRUE((*vars)->GetNotify());
  (*vars)->RemoveListener(TString("money"), &money);
  (*vars)->RemoveListener(TString("bud_collected"), &buds);
}

// The 20 functions live while the screen does; the 22 names of the
// teardown (the sell tool's and the scripts' own among them) are nil after.
TEST_F(ScreenBuild, TeardownLeavesNoFunctionSpriteOrSingleton) {
  const char* const bound[] = {"StartDay",
                               "ProcessQuestAvailability",
                               "StartRemoveWeed",
                               "StartSellFlower",
                               "StartPlantFlower",
                               "StartBuyPotion",
                               "MagicPotionCollectHarvest",
                               "MagicPotionFreezeBugs",
                               "MagicPotionWaterFlowers",
                               "SeedbedOnEnter",
                               "SeedbedOnExit",
                               "GetCurrGardenPath",
                               "GetCurrGardenString",
                               "IsDay",
                               "Dump",
                               "GenerateBug",
                               "MakeSunShine",
                               "SetAllowQuestInfo",
                               "ResetShopStarted",
                               "CreateScreenshot",
                               "GardenCovered"};
  cGameWindow* screen = OpenGarden(kStyle, kChildren);
  ASSERT_NE(screen, nullptr);
  for (const char* name : bound) EXPECT_EQ(Global(name), "<function>") << name;
  // Neither global is bound by the screen. One is a function and the other a number, so finding
  // both nil later shows that the teardown clears these names whatever they hold.
  Run("SellPlant = function() end; StartShopAction = 1");
  Run("GenerateBug(1); GenerateBug(3)");
  EXPECT_EQ(screen->GetPests().size(), 2u);
  EXPECT_NE(garden->Npc(), nullptr);
  cWorld* world = cWorld::GetInstance();
  auto held = [&](const char* layer) { return world->GetHolder(TString(layer))->Size(); };
  // Guards the zero checks after closing: if the layers had been empty all along, those would pass
  // without proving anything.
  EXPECT_GT(held("interface_post_draw") + held("back") + held("night") + held("terrain") + held("interface"),
            0u);

  CloseGarden();
  for (const char* name : bound) EXPECT_EQ(Global(name), "<nil>") << name;
  EXPECT_EQ(Global("SellPlant"), "<nil>");
  EXPECT_EQ(Global("StartShopAction"), "<nil>");
  for (const char* layer : {"back", "interface_post_draw", "terrain", "interface", "night"})
    EXPECT_EQ(held(layer), 0u) << layer;
  EXPECT_TRUE(garden->Beds().empty());
  EXPECT_TRUE(garden->Pests().empty());
  EXPECT_EQ(garden->Schedule(), nullptr);
  EXPECT_EQ(cNPCManager::GetInstance(), nullptr);
  // Two pests were alive when the garden closed, so the counter has to come back down with them.
  EXPECT_EQ(Get("bug_count"), 0);
  EXPECT_EQ(cGameWindow::GetLiveCount(), 0);
  EXPECT_EQ(Objects()->GetObjectCount(), 0u);
}

TEST_F(ScreenBuild, ScreenGoingAfterTheWorldStillFreesEverything) {
  cGameWindow* screen = OpenGarden(kStyle, kChildren);
  ASSERT_NE(screen, nullptr);
  Run("GenerateBug(2)");
  // The world goes first, the reverse of the usual order, so the screen must free its beds, pests
  // and singletons with no world to take its sprites from.
  cWorld::Destroy();
  CloseGarden();
  EXPECT_TRUE(garden->Beds().empty());
  EXPECT_TRUE(garden->Pests().empty());
  EXPECT_EQ(cNPCManager::GetInstance(), nullptr);
  EXPECT_EQ(Global("Dump"), "<nil>");
}

// A screen that replaces another one while the old one waits for its
// deletion: the new one keeps its functions and the garden's singletons.
TEST_F(ScreenBuild, ReplacedScreenLeavesTheNewOneWhole) {
  cGameWindow* first = OpenGarden(kStyle, kChildren);
  ASSERT_NE(first, nullptr);
  // Frees the name 'GameWindow' for the second screen, so that a lookup by that name does not find
  // the old one.
  first->SetName(TString("OldWindow"));
  Run("MakeDialog { GameWindow { name = 'GameWindow', x = 0, y = 0, w = 1024, h = 768, " +
      std::string(kStyle) + kChildren + " } }");
  cGameWindow* second = Screen();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(cGameWindow::GetLiveCount(), 2);
  // Taken while both screens are alive, then compared after the first has gone. The same pointer
  // shows that the old screen's end did not destroy the manager the new one uses.
  cNPCManager* npc = cNPCManager::GetInstance();
  manager->DeleteWindowLater(first);
  // Deletion is only queued by the call before; this carries it out, and the live count falls from
  // 2 to 1.
  manager->FlushDeletedWindows();
  EXPECT_EQ(cGameWindow::GetLiveCount(), 1);
  EXPECT_EQ(cNPCManager::GetInstance(), npc);
  EXPECT_EQ(Global("Dump"), "<function>");
  Run("GenerateBug(4)");
  // The function is not merely still defined: the pest it makes lands in the second screen.
  EXPECT_EQ(second->GetPests().size(), 1u);
  CloseGarden();
  EXPECT_EQ(cNPCManager::GetInstance(), nullptr);
  EXPECT_EQ(Global("Dump"), "<nil>");
}

// Each added attribute names something that does not exist. The garden must open with its eight
// beds, a night length of 0 and no ruled sprite.
TEST_F(ScreenBuild, MissingArtCurvesAndEffectsStillBuildTheGarden) {
  cGameWindow* screen = OpenGarden(std::string(kStyle) + R"(
    config_environment = 'config/world1/no_such_environment.ini',
    tex_background = 'game/garden_1/no_such_back',
    ruled_sprite = 'no_such_sprite',
  )",
                                   kChildren);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetBeds().size(), 8u);
  EXPECT_EQ(screen->GetNightLength(), 0.0f);
  EXPECT_EQ(screen->GetRuledSprite(), nullptr);
  Run("MakeSunShine()");
  EXPECT_TRUE(Contains("no sprite \"no_such_sprite\"")) << LogText();
  // No expectation follows: the updates and the closing only have to run through with the art
  // missing.
  for (int i = 0; i < 5; ++i) Tick(10);
  CloseGarden();
}

TEST_F(ScreenBuild, MissingSellChildrenAreLoggedOnce) {
  // Opened without the children, so both names must show up in the log while the screen is still
  // built.
  cGameWindow* screen = OpenGarden(kStyle);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(Contains("no child \"sell_flowers\"")) << LogText();
  EXPECT_TRUE(Contains("no child \"pic_sell_flowers\"")) << LogText();
}

}  // namespace
