// The garden's day cycle on the manual clock: the first update opens the
// shop (or clicks "pause" while the program is in the background), a day
// runs on the dial and ends when its time is up, the medals and the shop
// follow, the gates finish the garden. Each update of a day (arrow, night
// and last-seconds ticks) is checked against tools/garden_day_model.py;
// the edge cases of the day's length, the ticks, the tutorial hints and
// potions, and the bookkeeping at the start and end of a day are tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

using thornmere_test::StandInBed;

const char* const kDayStyle = R"(
  config_seedbed = 'config/world1/seedbed.ini',
  config_fountain = 'config/world1/fountain.ini',
  config_magic_object = 'config/world1/magic_object.ini',
  config_garden_gates = 'config/world1/gates.ini',
  config_plant_1 = 'config/world1/plant_1.ini',
  quest_set = 'config/world1/quest.xml',
  on_create = function() gCreated = (gCreated or 0) + 1 end,
)";

// Buttons that count their clicks, the children the garden shows and hides,
// and the interface functions the day calls.
const char* const kDayChildren = R"(
  ButtonVisual { name = 'pause', x = 984, y = 34, w = 40, h = 40, on_click = function()
    gPauses = (gPauses or 0) + 1
  end },
  ButtonVisual { name = 'new_quest', x = 900, y = 34, w = 40, h = 40, on_click = function()
    gBoards = (gBoards or 0) + 1
  end },
  Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
  Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
  Text { name = 'quest_counter', x = 100, y = 130, w = 220, h = 24, label = '#' },
  BitmapVisual { name = 'scroll', x = 40, y = 130, w = 40, h = 40 },
  BitmapVisual { name = 'scroll_picture', x = 40, y = 130, w = 40, h = 40 },
)";

const char* const kPanels = R"(
  function fn_InterfacePanels_Hide() gPanels = (gPanels or '') .. 'H' end
  function fn_InterfacePanels_Show() gPanels = (gPanels or '') .. 'S' end
)";

// A line-2 quest of five camomile buds over three days.
const char* const kQuests = R"(<quests>
  <line_1 count="0"/>
  <line_2 count="1">
    <quest_1 track_msg="DAY_TEST_TRACK">
      <activation/>
      <requested_item name="camomile_bud_1" count="5" time="3" tex="quest/item" tex_status="quest/status" mirror_scale="1" tag_scale="0.5"/>
      <rewards><coins tex="quest/reward" scale="1" destination="940,40" command=""/></rewards>
      <messages><msg_1 id="DAY_TEST_ASK"/></messages>
      <complete_messages><msg_1 id="DAY_TEST_THANKS"/></complete_messages>
    </quest_1>
  </line_2>
  <line_3 count="0"/>
</quests>)";

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::filesystem::path(thornmere_test::SourceDir()) / relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DayCycle : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    WriteAsset("config/world1/seedbed.ini",
               "[LAYOUT]\ncount = 2\nposition_1 = 500,700\nposition_2 = 200,300\n");
    WriteAsset("config/world1/quest.xml", kQuests);
    Run(kPanels);
    // The script waits for messages, as the game's main script does (a
    // button's click runs inside the waiting script).
    Run("return function() while true do WaitForMessage() end end");
  }
  // A garden entered afresh whose days last levelTime seconds, with beds
  // planted when planted is set.
  cGameWindow* Open(int levelTime, bool planted = true, const std::string& extra = "") {
    // Each garden entered afresh (leaving a garden may move its first quest on).
    Set(("g" + std::to_string(Get("curr_garden")) + "_q1_state").c_str(), 0);
    WriteAsset("config/world1/initial_resources.lua",
               "initial_resources = { level_time = " + std::to_string(levelTime) + ", flower_1 = " +
                   (planted ? "1" : "0") + ", flower_2 = " + (planted ? "1" : "0") + extra + " }");
    screen = OpenGarden(kDayStyle, kDayChildren);
    return screen;
  }
  // The first update: the shop opens.
  void OpenShop() {
    Tick(10);
    ASSERT_EQ(screen->GetPhase(), cGameWindow::kShop);
  }
  int Counter(const char* name) {
    const std::string value = Global(name);
    return value == "<nil>" ? 0 : std::stoi(value);
  }
  // Updates of step ms until the day is over (at most limit updates).
  void RunOutTheDay(uint32_t step = 500, int limit = 1000) {
    for (int i = 0; i < limit && screen->GetPhase() == cGameWindow::kDay; ++i) Tick(step);
  }
  int Sounds(const std::string& taken, const std::string& name) {
    int n = 0;
    for (size_t at = taken.find(name); at != std::string::npos; at = taken.find(name, at + 1)) ++n;
    return n;
  }

  cGameWindow* screen = nullptr;
};

TEST_F(DayCycle, PhasesFromCreationToTheFinishedGarden) {
  thornmere_test::LogCapture log;
  ASSERT_NE(Open(4), nullptr);
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kCreated);
  OpenShop();
  EXPECT_EQ(Counter("gCreated"), 1);
  EXPECT_EQ(Counter("gPauses"), 0);
  EXPECT_TRUE(log.Contains("garden: phase 0 -> 3"));

  TakeSounds();
  Run("StartDay()");
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kDay);
  // The first shop of a fresh garden shows the welcome instead of the panels.
  EXPECT_EQ(Global("gPanels"), "H");
  EXPECT_TRUE(screen->GetDial()->IsVisible());
  EXPECT_EQ(Get("day_elapsed"), 1);
  EXPECT_NE(TakeSounds().find("audio/sfx/game/level_start.ogg"), std::string::npos);
  // A tutorial day of the first garden: 25 seconds.
  EXPECT_EQ(screen->GetDayTimer().GetDuration(), 25.0f);
  RunOutTheDay();
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kDayOver);
  EXPECT_FALSE(screen->GetDial()->IsVisible());
  EXPECT_NE(TakeSounds().find("audio/sfx/game/level_end.ogg"), std::string::npos);
  Tick(10);  // no medal waits: the shop opens
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kShop);
  EXPECT_EQ(Global("gPanels"), "HS");
  EXPECT_EQ(Counter("gCreated"), 1);

  Set("lvl_gates", 6);
  Tick(10);
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kFinished);
  EXPECT_NE(TakeSounds().find("audio/sfx/game/garden_done.ogg"), std::string::npos);
  for (StandInBed* bed : garden->Beds()) EXPECT_EQ(bed->plant->forcedTimers, 1000000.0f);
  // A script may still start a day in a finished garden.
  Run("StartDay()");
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kDay);
  for (const char* line : {"garden: phase 3 -> 1", "garden: phase 1 -> 2", "garden: phase 2 -> 3",
                           "garden: phase 3 -> 4", "garden: phase 4 -> 1"})
    EXPECT_TRUE(log.Contains(line)) << line;
}

// In the background the first update clicks "pause" and the garden waits
// in phase 0, asking again at every update; the creation function runs once.
TEST_F(DayCycle, BackgroundGardenPausesAndWaits) {
  ASSERT_NE(Open(30), nullptr);
  TEventPump& pump = scope.Platform()->GetEventPump();
  pump.SetAppActive(false);
  for (int i = 1; i <= 3; ++i) {
    Tick(10);
    EXPECT_EQ(screen->GetPhase(), cGameWindow::kCreated);
    EXPECT_EQ(Counter("gPauses"), i);
  }
  pump.SetAppActive(true);
  Tick(10);
  EXPECT_EQ(screen->GetPhase(), cGameWindow::kShop);
  EXPECT_EQ(Counter("gPauses"), 3);
  EXPECT_EQ(Counter("gCreated"), 1);
}

// A garden without its "pause" and "new_quest" buttons (or with a plain
// window in place of one): the clicks the garden makes on them (the
// background's pause, the Escape key, the board after a day with a quest
// to take) do nothing, and each missing or mistyped button is logged once.
TEST_F(DayCycle, MissingPauseAndQuestButtonsAreLoggedOnce) {
  struct Case {
    const char* name;
    std::string children;
    const char* pauseLine;
    const char* questLine;
  };
  const std::string others = R"(
    Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
    Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
  )";
  const Case cases[] = {
      {"missing", others, "no child \"pause\"", "no child \"new_quest\""},
      {"plain windows",
       others + "Window { name = 'pause', x = 984, y = 34, w = 40, h = 40 },"
                "Window { name = 'new_quest', x = 900, y = 34, w = 40, h = 40 },",
       "child \"pause\" is no picture button", "child \"new_quest\" is no picture button"},
  };
  WriteAsset("config/world1/initial_resources.lua", "initial_resources = { level_time = 1 }");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thornmere_test::LogCapture log;
    Set("g1_q1_state", 0);
    screen = OpenGarden(kDayStyle, c.children);
    ASSERT_NE(screen, nullptr);
    // In the background the garden asks for the pause at every update.
    TEventPump& pump = scope.Platform()->GetEventPump();
    pump.SetAppActive(false);
    for (int i = 0; i < 3; ++i) {
      Tick(10);
      EXPECT_EQ(screen->GetPhase(), cGameWindow::kCreated);
    }
    pump.SetAppActive(true);
    Tick(10);
    ASSERT_EQ(screen->GetPhase(), cGameWindow::kShop);
    Send(wtest::Event(kEventKeyUp, 0, 0, 27));
    // Two days whose shop would open the board for the quest to take.
    ASSERT_TRUE(cQuestManager::FindInstance()->ForceNeeded());
    for (int day = 0; day < 2; ++day) {
      Set("hint_group_welcome", 2);
      Set("day_elapsed", 5);
      Run("StartDay()");
      RunOutTheDay();
      Tick(10);
      EXPECT_EQ(screen->GetPhase(), cGameWindow::kShop);
    }
    EXPECT_EQ(log.CountOf(c.pauseLine), 1) << log.LogText();
    EXPECT_EQ(log.CountOf(c.questLine), 1) << log.LogText();
    EXPECT_EQ(Counter("gPauses") + Counter("gBoards"), 0);
    CloseGarden();
  }
}

// The day's length: the first garden's first two days are 25-second days
// (the pests planned over the normal length), the end of the second puts
// "level_time" back; other gardens always use it. A length of 0 ends the
// day at its first update with the arrow at a full turn.
TEST_F(DayCycle, DayLengthTable) {
  struct Case {
    int garden, dayBefore, levelTime;
    float length;
    float planned;
    float lengthAfter;  // the timer after the day's end
  };
  const Case cases[] = {
      {1, 0, 40, 25, 40, 40}, {1, 1, 40, 25, 40, 40}, {1, 2, 40, 40, 40, 40},
      {2, 0, 40, 40, 40, 40}, {1, 5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("garden " + std::to_string(c.garden) + " day " + std::to_string(c.dayBefore + 1));
    Set("curr_garden", c.garden);
    if (c.garden != 1)
      WriteAsset("config/world" + std::to_string(c.garden) + "/initial_resources.lua",
                 "initial_resources = { level_time = " + std::to_string(c.levelTime) + " }");
    ASSERT_NE(Open(c.levelTime), nullptr);
    OpenShop();
    Set("day_elapsed", c.dayBefore);
    Run("StartDay()");
    EXPECT_EQ(screen->GetDayTimer().GetDuration(), c.length);
    EXPECT_EQ(garden->Schedule()->planned, c.planned);
    int updates = 0;
    while (screen->GetPhase() == cGameWindow::kDay && updates < 1000) {
      Tick(250);
      ++updates;
      const float turn = screen->GetArrow()->GetRotation();
      ASSERT_TRUE(std::isfinite(turn));
      ASSERT_LE(turn, cGameWindow::kFullTurn);
    }
    EXPECT_EQ(updates, std::max(1, static_cast<int>(c.length * 4)));
    EXPECT_EQ(screen->GetArrow()->GetRotation(), cGameWindow::kFullTurn);
    EXPECT_EQ(screen->GetDayTimer().GetDuration(), c.lengthAfter);
    CloseGarden();
  }
}

// A garden without its night curve: the night's length is 0 and the night
// stays as it is through the day and its end; with the curve the same day
// moves it.
TEST_F(DayCycle, WithoutANightCurveTheNightStaysAsItIs) {
  for (const bool curve : {false, true}) {
    SCOPED_TRACE(curve ? "with the curve" : "without the curve");
    // The first garden has no night curve here; the second is given one.
    if (curve) {
      WriteAsset("curves/night_2.xml", ReadSource("assets/curves/night_1.xml"));
      Set("curr_garden", 2);
      WriteAsset("config/world2/initial_resources.lua", "initial_resources = { level_time = 40 }");
    }
    ASSERT_NE(Open(40), nullptr);
    EXPECT_EQ(screen->GetNightLength() > 0.0f, curve);
    OpenShop();
    Set("day_elapsed", 2);
    const float before = screen->GetNightSprite()->GetAlpha();
    Run("StartDay()");
    bool moved = false;
    for (int i = 0; i < 400 && screen->GetPhase() == cGameWindow::kDay; ++i) {
      Tick(250);
      moved = moved || screen->GetNightSprite()->GetAlpha() != before;
    }
    EXPECT_NE(screen->GetPhase(), cGameWindow::kDay);
    Tick(250);
    moved = moved || screen->GetNightSprite()->GetAlpha() != before;
    EXPECT_EQ(moved, curve);
    CloseGarden();
  }
}

// The countdown: it runs only while less than 5 and more than 0.8 seconds
// are left, ticks at once the first time (it starts at 0), then once a
// second, and keeps its value from one day to the next.
TEST_F(DayCycle, LastSecondsTicksTable) {
  struct Day {
    uint32_t firstMs, stepMs;
    std::vector<float> ticksAtRemaining;
  };
  struct Case {
    const char* name;
    int levelTime;
    std::vector<Day> days;
  };
  const Case cases[] = {
      {"exactly 5 s left plays nothing, 4.875 plays at once",
       6,
       {{1000, 125, {4.875f, 3.875f, 2.875f, 1.875f, 0.875f}}}},
      {"whole seconds", 10, {{1000, 1000, {4, 3, 2, 1}}}},
      {"the countdown carries into the next day",
       6,
       {{500, 500, {4.5f, 3.5f, 2.5f, 1.5f}}, {250, 250, {4.5f, 3.5f, 2.5f, 1.5f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("curr_garden", 2);
    WriteAsset("config/world2/initial_resources.lua",
               "initial_resources = { level_time = " + std::to_string(c.levelTime) + " }");
    ASSERT_NE(Open(c.levelTime), nullptr);
    OpenShop();
    for (const Day& day : c.days) {
      Run("StartDay()");
      TakeSounds();
      std::vector<float> ticks;
      Tick(day.firstMs);
      for (int i = 0; i < 1000 && screen->GetPhase() == cGameWindow::kDay; ++i) {
        const float remaining = screen->GetDayTimer().GetDuration() - screen->GetDayTimer().GetElapsed();
        if (Sounds(TakeSounds(), "last_seconds.ogg") == 1) ticks.push_back(remaining);
        Tick(day.stepMs);
      }
      EXPECT_EQ(ticks, day.ticksAtRemaining);
      Tick(10);  // the shop
    }
    CloseGarden();
  }
}

// Every update of a day against the model: the arrow, the night overlay's
// alpha (the shipped night of the first garden), the ticks and the end, over
// uneven steps.
TEST_F(DayCycle, DayUpdatesMatchTheModel) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  WriteAsset("curves/night_2.xml", ReadSource("assets/curves/night_1.xml"));
  Set("curr_garden", 2);
  WriteAsset("config/world2/initial_resources.lua", "initial_resources = { level_time = 13 }");
  ASSERT_NE(Open(13), nullptr);
  OpenShop();
  ASSERT_GT(screen->GetNightLength(), 0.0f);
  Run("StartDay()");
  TakeSounds();
  const uint32_t pattern[] = {10, 16, 33, 250, 17, 100, 10, 500, 40};
  std::vector<uint32_t> steps;
  std::ostringstream trace;
  for (int i = 0; screen->GetPhase() == cGameWindow::kDay && i < 2000; ++i) {
    const uint32_t ms = pattern[i % 9];
    steps.push_back(ms);
    Tick(ms);
    const bool ended = screen->GetPhase() != cGameWindow::kDay;
    char line[160];
    std::snprintf(line, sizeof line, "%d %.7g %.7g %d %d\n", i, screen->GetArrow()->GetRotation(),
                  ended ? -1.0 : screen->GetNightSprite()->GetAlpha(),
                  Sounds(TakeSounds(), "last_seconds.ogg"), ended ? 1 : 0);
    trace << line;
  }
  std::string input =
      "{\"duration\": 13, \"tick\": 0, \"night\": \"" +
      (std::filesystem::path(thornmere_test::SourceDir()) / "assets/curves/night_1.xml").string() +
      "\", \"steps\": [";
  for (size_t i = 0; i < steps.size(); ++i) input += (i ? "," : "") + std::to_string(steps[i]);
  input += "]}";
  const auto model = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['m', sys.argv[1]]\nrunpy.run_path('" +
          (std::filesystem::path(thornmere_test::SourceDir()) / "tools/garden_day_model.py").string() +
          "', run_name='__main__')\n",
      input);
  ASSERT_TRUE(model.has_value());
  std::istringstream ours(trace.str()), theirs(*model);
  std::string a, b;
  int lines = 0;
  while (std::getline(theirs, b)) {
    ASSERT_TRUE(static_cast<bool>(std::getline(ours, a))) << "the model has more updates: " << b;
    ++lines;
    int i1, i2, s1, s2, e1, e2;
    double arrow1, arrow2, alpha1;
    char alpha2[32];
    ASSERT_EQ(std::sscanf(a.c_str(), "%d %lf %lf %d %d", &i1, &arrow1, &alpha1, &s1, &e1), 5);
    ASSERT_EQ(std::sscanf(b.c_str(), "%d %lf %31s %d %d", &i2, &arrow2, alpha2, &s2, &e2), 5);
    SCOPED_TRACE(a + " | " + b);
    EXPECT_NEAR(arrow1, arrow2, 1e-5);
    if (!e1) {
      EXPECT_NEAR(alpha1, std::atof(alpha2), 1e-5);
    }
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(e1, e2);
  }
  EXPECT_FALSE(static_cast<bool>(std::getline(ours, a))) << "we have more updates: " << a;
  EXPECT_GT(lines, 50);
}

// The start of a day: the quest days move on only after the day the quest
// was accepted, the deadline stays at 0 or above; the day's money; the
// shop children hide. The end: the highest day and the days with plants
// count only new days; the pests go; the shop children and "start_day"
// come back.
TEST_F(DayCycle, BookkeepingAtTheStartAndEndOfADayTable) {
  struct Case {
    int dayBefore, accepted, questDay, deadline, maxDay, plants;
    int questDayAfter, deadlineAfter, maxDayAfter, surviveAfter;
  };
  const Case cases[] = {
      {3, 4, 1, 3, 5, 2, 1, 3, 5, 0},  // the day the quest was accepted
      {4, 3, 1, 3, 4, 2, 2, 2, 5, 1},  // the next day, a new highest day
      {4, 3, 5, 0, 4, 0, 6, 0, 5, 0},  // deadline spent; no plants
      {2, 9, 1, 1, 7, 3, 1, 1, 7, 0},  // a repeated day counts nothing
  };
  Set("curr_garden", 2);
  WriteAsset("config/world2/initial_resources.lua", "initial_resources = { level_time = 2 }");
  ASSERT_NE(Open(2), nullptr);
  OpenShop();
  for (const Case& c : cases) {
    SCOPED_TRACE("day " + std::to_string(c.dayBefore + 1));
    Set("day_elapsed", c.dayBefore);
    Set("day_accept_quest", c.accepted);
    Set("quest_day_active", c.questDay);
    Set("quest_deadline", c.deadline);
    Set("max_day_g2", c.maxDay);
    Set("plant_count", c.plants);
    Set("day_plant_survive", 0);
    Set("money_total", 321);
    Run("StartDay()");
    EXPECT_EQ(Get("quest_day_active"), c.questDayAfter);
    EXPECT_EQ(Get("quest_deadline"), c.deadlineAfter);
    EXPECT_EQ(Get("day_money"), 321);
    EXPECT_FALSE(screen->FindChild(TString("sell_flowers"), -1)->IsVisible());
    Run("GenerateBug(1) GenerateBug(2)");
    EXPECT_EQ(screen->GetPests().size(), 2u);
    RunOutTheDay();
    EXPECT_EQ(Get("max_day_g2"), c.maxDayAfter);
    EXPECT_EQ(Get("day_plant_survive"), c.surviveAfter);
    EXPECT_TRUE(screen->GetPests().empty());
    EXPECT_EQ(Get("bug_count"), 0);
    EXPECT_TRUE(screen->FindChild(TString("sell_flowers"), -1)->IsVisible());
    EXPECT_EQ(Objects()->GetActionName(), TString("NullAction"));
    // Phase 2 has no timer: the day ends once.
    for (int i = 0; i < 3; ++i) Tick(500);
    EXPECT_EQ(Get("max_day_g2"), c.maxDayAfter);
    EXPECT_EQ(screen->GetPhase(), cGameWindow::kShop);
  }
}

// The potion tutorial at the start of a day (until the tutorial is
// skipped): each potion in a slot shows its use once.
TEST_F(DayCycle, PotionTutorialTable) {
  struct Case {
    const char* name;
    int skipped, slot1, slot2;
    int pests;  // after the first day; none more on the second
    float water;
    bool fertilized;
  };
  const Case cases[] = {
      {"bugs in both slots: seven pests once", 0, 2, 2, 7, -1, false},
      {"rain", 0, 3, 0, 0, 1, false},
      {"harvest", 0, 0, 1, 0, -1, true},
      {"all three kinds", 0, 1, 3, 0, 1, true},
      {"tutorial skipped", 1, 2, 3, 0, -1, false},
  };
  Set("curr_garden", 2);
  WriteAsset("config/world2/initial_resources.lua", "initial_resources = { level_time = 1, flower_1 = 1 }");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Open(1), nullptr);
    OpenShop();
    Set("tutorial_skipped", c.skipped);
    for (const char* hint : {"hint_click_water_spell", "hint_click_bugs_spell", "hint_click_harvest_spell"})
      Set(hint, 0);
    Set("magic_object_slot_1", c.slot1);
    Set("magic_object_slot_2", c.slot2);
    garden->log.Take();
    for (int day = 0; day < 2; ++day) {
      Run("StartDay()");
      EXPECT_EQ(screen->GetPests().size(), day == 0 ? static_cast<size_t>(c.pests) : 0u) << day;
      Tick(10);  // the broadcast reaches the plants
      const std::string log = garden->log.Take();
      EXPECT_EQ(log.find("plant:FertilizePlants") != std::string::npos, c.fertilized && day == 0) << log;
      RunOutTheDay();
      Tick(10);
    }
    ASSERT_FALSE(garden->Beds().empty());
    ASSERT_NE(garden->Beds()[0]->plant, nullptr);
    EXPECT_EQ(garden->Beds()[0]->plant->waterTime, c.water);
    CloseGarden();
  }
}

// "hint_last_harvest" goes to 0 at the last call for the buds of the first
// garden's first two days (kLastHarvestCallSeconds before their end) when
// too few buds were gathered, and back to 2 in the medal phase; other
// values stay.
TEST_F(DayCycle, LastHarvestHintTable) {
  struct Case {
    int day, buds, hint;
    int lastSecond, afterMedals;
  };
  const Case cases[] = {
      {1, 2, 2, 0, 2}, {1, 3, 2, 2, 2}, {2, 5, 2, 0, 2}, {2, 6, 2, 2, 2}, {3, 0, 2, 2, 2}, {1, 0, 1, 1, 1},
  };
  ASSERT_NE(Open(30, false), nullptr);
  OpenShop();
  for (const Case& c : cases) {
    SCOPED_TRACE("day " + std::to_string(c.day) + " buds " + std::to_string(c.buds));
    Set("day_elapsed", c.day - 1);
    Set("bud_collected", c.buds);
    Set("hint_last_harvest", c.hint);
    Run("StartDay()");
    const float length = screen->GetDayTimer().GetDuration();
    const float call = cGameWindow::kLastHarvestCallSeconds;
    Tick(static_cast<uint32_t>((length - call - 0.5f) * 1000));
    EXPECT_EQ(Get("hint_last_harvest"), c.hint);
    Tick(500);  // the last call
    EXPECT_EQ(Get("hint_last_harvest"), c.lastSecond);
    RunOutTheDay();
    Tick(10);
    EXPECT_EQ(Get("hint_last_harvest"), c.afterMedals);
  }
}

// The shop phase after a day: a forced quest opens the board when the
// welcome is done; without one, the upgrade hints.
TEST_F(DayCycle, ShopPhaseOpensTheBoardOrTheUpgradeHints) {
  ASSERT_NE(Open(1, false), nullptr);
  OpenShop();
  ASSERT_NE(cQuestManager::FindInstance(), nullptr);
  ASSERT_TRUE(cQuestManager::FindInstance()->ForceNeeded());  // the quest is available
  struct Case {
    int welcome;
    int boards;
  };
  int before = Counter("gBoards");
  for (const Case& c : {Case{2, 1}, Case{1, 0}}) {
    Set("hint_group_welcome", c.welcome);
    Set("day_elapsed", 5);
    Run("StartDay()");
    RunOutTheDay();
    Tick(10);
    EXPECT_EQ(Counter("gBoards") - before, c.boards) << c.welcome;
    before = Counter("gBoards");
  }
  // Without a forced quest: the storage hint first, then the water jug.
  cQuestManager::FindInstance()->GetLine(1)[0]->Accept();
  Set("hint_group_welcome", 2);
  Set("hint_upgrade_storage", 0);
  Set("hint_upgrade_water_jug", 0);
  Set("storage_capacity", 10);
  Set("bud_collected", 10);
  Set("water", 20);
  Set("waterbarrel_capacity", 20);
  Set("lvl_water_barrel", 1);
  Run("StartDay()");
  RunOutTheDay();
  Tick(10);
  EXPECT_EQ(Get("hint_upgrade_storage"), 1);
  EXPECT_EQ(Get("hint_upgrade_water_jug"), 0);
  Run("StartDay()");
  RunOutTheDay();
  Tick(10);
  EXPECT_EQ(Get("hint_upgrade_water_jug"), 1);
}

// The first garden's water hints start at the shop after the first day that
// empties the barrel, once, also when water came back before dusk; not after
// a day that never empties it, not in another garden, not once the tutorial
// was skipped.
TEST_F(DayCycle, AnEmptyBarrelAtDuskBringsTheWaterHintsOnceInTheFirstGarden) {
  ASSERT_NE(Open(1, false), nullptr);
  OpenShop();
  cQuestManager::FindInstance()->GetLine(1)[0]->Accept();
  struct Case {
    int garden;
    int skipped;
    int waterMidDay;
    int waterAtDusk;
    int group;  // "hint_group_water" in the shop after the day
  };
  for (const Case& c : {Case{1, 0, 1, 2, 0}, Case{4, 0, 0, 0, 0}, Case{1, 1, 0, 0, 0}, Case{1, 0, 0, 5, 1}}) {
    SCOPED_TRACE(testing::Message() << "garden " << c.garden << " skipped " << c.skipped << " water "
                                    << c.waterMidDay << " then " << c.waterAtDusk);
    Set("hint_group_welcome", 2);
    Set("hint_group_water", 0);
    Set("curr_garden", c.garden);
    Set("tutorial_skipped", c.skipped);
    Set("water", 3);
    Run("StartDay()");
    Tick(10);
    Set("water", c.waterMidDay);
    Tick(10);
    Set("water", c.waterAtDusk);
    RunOutTheDay();
    Tick(10);
    ASSERT_EQ(screen->GetPhase(), cGameWindow::kShop);
    EXPECT_EQ(Get("hint_group_water"), c.group);
  }
  // Done once: the next dry day leaves the finished step alone.
  Set("hint_group_water", 2);
  Run("StartDay()");
  Set("water", 0);
  RunOutTheDay();
  Tick(10);
  EXPECT_EQ(Get("hint_group_water"), 2);
}

// The quest scroll follows the accepted quest while quest info is allowed.
TEST_F(DayCycle, QuestScrollShowsTheAcceptedQuest) {
  ASSERT_NE(Open(30, false), nullptr);
  OpenShop();
  TWindow* counter = screen->FindChild(TString("quest_counter"), -1);
  cBitmapVisual* scroll = ToBitmapVisual(screen->FindChild(TString("scroll"), -1));
  cBitmapVisual* picture = ToBitmapVisual(screen->FindChild(TString("scroll_picture"), -1));
  ASSERT_TRUE(counter && scroll && picture);
  cQuest* quest = cQuestManager::FindInstance()->GetLine(1)[0].get();
  ASSERT_EQ(quest->GetState(), cQuest::kAvailable);

  // Switched off: nothing changes, whatever the quests do.
  counter->SetVisible(true);
  quest->Accept();
  Tick(10);
  EXPECT_TRUE(counter->IsVisible());
  EXPECT_FALSE(scroll->IsShownFlag());

  Run("SetAllowQuestInfo(true)");
  Set("camomile_bud_1", 2);
  Tick(10);
  EXPECT_TRUE(counter->IsVisible());
  EXPECT_TRUE(scroll->IsShownFlag());
  // The label is missing from the string table: its placeholder.
  EXPECT_EQ(counter->CastToText()->GetText(),
            GetStringTable()->GetString(TString("DAY_TEST_TRACK"), TString("2"), TString("5")));
  EXPECT_EQ(picture->GetScale(), TVec2(0.5f, 0.5f));

  // No accepted quest (available only): hidden.
  cQuestManager::Destroy();
  Tick(10);
  EXPECT_FALSE(counter->IsVisible());
  EXPECT_FALSE(scroll->IsShownFlag());
}

// The day's calls into the scripts ("fn_InterfacePanels_Hide" at the start
// of a day, "fn_InterfacePanels_Show" when the shop opens, "AcceptQuest"
// when a garden comes back from its day record) with one or more of them
// missing: each failed call goes to the scripts' error handler, which logs
// it, and the garden goes on exactly as with them: the same phases, money,
// counters and windows at every step.
TEST_F(DayCycle, MissingScriptFunctionsAreReportedAndChangeNothingElseTable) {
  struct Case {
    const char* name;
    const char* removal;  // run after each opening of the garden
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"all there", "", {}},
      {"no panels",
       "fn_InterfacePanels_Hide = nil fn_InterfacePanels_Show = nil",
       {"fn_InterfacePanels_Hide", "fn_InterfacePanels_Show"}},
      {"no AcceptQuest", "AcceptQuest = nil", {"AcceptQuest"}},
      {"none of them",
       "fn_InterfacePanels_Hide = nil fn_InterfacePanels_Show = nil AcceptQuest = nil",
       {"fn_InterfacePanels_Hide", "fn_InterfacePanels_Show", "AcceptQuest"}},
  };
  // The quest board (without its children) binds AcceptQuest.
  const std::string children =
      std::string(kDayChildren) +
      "QuestMirror { name = 'quest_mirror_dlg', x = 512, y = 384, w = 410, h = 420 },";
  const char* const kCounters[] = {
      "day_elapsed",      "money",           "money_total",      "quest_line_2",
      "curr_quest",       "g1_q1_state",     "day_accept_quest", "quest_day_active",
      "quest_deadline",   "max_day_g1",      "bud_collected",    "hint_harvest",
      "upgrade_possible", "tutorial_skipped"};
  const char* const kWindows[] = {"sell_flowers", "pic_sell_flowers", "quest_counter", "quest_mirror_dlg"};
  // Everything the garden shows and counts now, as one line.
  auto state = [&](const char* step) {
    std::string out = std::string(step) + ": phase " + std::to_string(screen->GetPhase());
    for (const char* name : kCounters) out += " " + std::string(name) + "=" + std::to_string(Get(name));
    for (const char* name : kWindows) {
      TWindow* w = screen->FindChild(TString(name), -1);
      out += " " + std::string(name) + (w && w->IsVisible() ? "+" : "-");
    }
    out += std::string(" dial") + (screen->GetDial()->IsVisible() ? "+" : "-");
    out += std::string(" arrow") + (screen->GetArrow()->IsVisible() ? "+" : "-");
    return out + "\n";
  };
  // Every counter (independent and of every game state) as it was before
  // the first case, put back at the start of each.
  std::map<std::string, int> before;
  auto counters = [&](const std::function<void(const std::string&, cContextCounter&)>& f) {
    for (const auto* map : {&(*vars)->GetIndependentCounters(), &(*vars)->GetGameStateCounters()})
      for (const auto& [key, counter] : *map)
        if (counter) f(key.CStr(), *counter);
  };
  counters([&](const std::string& key, cContextCounter& counter) { before[key] = counter.GetValue(); });
  WriteAsset("config/world1/initial_resources.lua",
             "initial_resources = { level_time = 30, flower_1 = 1, flower_2 = 1 }");
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thornmere_test::LogCapture log;
    counters([&](const std::string& key, cContextCounter& counter) {
      auto it = before.find(key);
      counter.SetValue(it == before.end() ? 0 : it->second);
    });
    Run(kPanels);
    Run("gPanels = nil");
    Set("tutorial_skipped", 1);
    Set("curr_quest", 1);
    // A fresh garden at its first quest (which its entry puts under way),
    // with the board; its first update opens the shop.
    Set("g1_q1_state", 1);
    screen = OpenGarden(kDayStyle, children);
    ASSERT_NE(screen, nullptr);
    Run(c.removal);
    std::string seen;
    Tick(10);
    seen += state("shop");
    // The board's quest accepted, a day played out to the shop again.
    cQuestManager::FindInstance()->GetLine(1)[0]->Accept();
    seen += state("accepted");
    Run("StartDay()");
    seen += state("day");
    RunOutTheDay();
    seen += state("dusk");
    Tick(10);
    seen += state("evening");
    // Out and in again: the garden comes back from its day record and
    // accepts its quest again at its first update.
    CloseGarden();
    screen = OpenGarden(kDayStyle, children);
    ASSERT_NE(screen, nullptr);
    Run(c.removal);
    ASSERT_TRUE(screen->GetEntry().restoredFromDay) << seen;
    Tick(10);
    seen += state("again");
    // AcceptQuest's own work: the quest is taken on again, or (without the
    // function) stays offered.
    const bool acceptGone = std::find(c.missing.begin(), c.missing.end(), "AcceptQuest") != c.missing.end();
    EXPECT_EQ(cQuestManager::FindInstance()->GetLine(1)[0]->GetState(),
              acceptGone ? cQuest::kAvailable : cQuest::kAccepted);
    Run("StartDay()");
    seen += state("second day");
    // The panels' calls that ran: Hide at each day, Show at each shop but
    // the fresh garden's first (the welcome instead).
    const bool panelsGone =
        std::find(c.missing.begin(), c.missing.end(), "fn_InterfacePanels_Hide") != c.missing.end();
    EXPECT_EQ(Global("gPanels"), panelsGone ? "<nil>" : "HSSH");
    if (expected.empty())
      expected = seen;
    else
      EXPECT_EQ(seen, expected);

    // The handler's log lines: one for each failed call, none for the
    // functions there.
    for (const char* name : {"fn_InterfacePanels_Hide", "fn_InterfacePanels_Show", "AcceptQuest"}) {
      const bool gone = std::find(c.missing.begin(), c.missing.end(), name) != c.missing.end();
      const std::string text = log.LogText();
      int reports = 0;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        reports += line.find("Lua error:") != std::string::npos && line.find(name) != std::string::npos;
      // Hide at each of the two days, Show at the evening's shop and at the
      // shop of the garden entered again, AcceptQuest once.
      const int calls = std::string(name) == "AcceptQuest" ? 1 : 2;
      EXPECT_EQ(reports, gone ? calls : 0) << name << "\n" << text;
    }
    if (c.missing.empty()) {
      EXPECT_EQ(log.CountOf("Lua error:"), 0) << log.LogText();
    }
    CloseGarden();
  }
}

// The sell button sparkles between days while buds are gathered.
TEST_F(DayCycle, SellSparkleFollowsTheBudsInTheShop) {
  ASSERT_NE(Open(1, false), nullptr);
  OpenShop();
  struct Case {
    bool inDay;
    int buds;
    bool active;
  };
  for (const Case& c : {Case{false, 3, true}, Case{false, 0, false}, Case{true, 4, false}}) {
    if (c.inDay) Run("StartDay()");
    Set("bud_collected", c.buds);
    EXPECT_EQ(screen->GetSellSparkle()->fxState == TFxSprite::kActive, c.active) << c.buds;
  }
}

// The keys come back to the garden when a dialog over it closes: Escape
// pressed and released there pauses again.
TEST_F(DayCycle, KeysComeBackAfterADialogOverTheGarden) {
  ASSERT_NE(Open(30, false), nullptr);
  OpenShop();
  Run("PushModal('over') MakeDialog { Window { name = 'over', x = 0, y = 0, w = 100, h = 100 } }");
  Idle();
  Send(wtest::Event(kEventKeyDown, 0, 0, 27));
  Send(wtest::Event(kEventKeyUp, 0, 0, 27));
  EXPECT_EQ(Counter("gPauses"), 0);
  // Pressed over the dialog, which closes before the release: the release
  // alone does not pause.
  Send(wtest::Event(kEventKeyDown, 0, 0, 27));
  Run("DoPopModal('over')");
  manager->FlushDeletedWindows();
  Idle();
  Send(wtest::Event(kEventKeyUp, 0, 0, 27));
  EXPECT_EQ(Counter("gPauses"), 0);
  Send(wtest::Event(kEventKeyDown, 0, 0, 27));
  Send(wtest::Event(kEventKeyUp, 0, 0, 27));
  EXPECT_EQ(Counter("gPauses"), 1);
}

}  // namespace
