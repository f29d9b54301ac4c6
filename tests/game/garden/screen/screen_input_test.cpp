// The garden screen's input and update: edge scrolling from the pointer and
// from the pointer leaving the window, clicks inside and below the screen,
// the cancelling button, the window messages it answers, the pause key, the
// debug keys with the setting "cheatmode" off and on, and the order of the
// work one update does.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/script/message.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/tools/player_tools.h"
#include "tests/support/garden/garden_screen_fixture.h"

namespace {

using thornmere_test::StandInBed;

const char* const kInputStyle = R"(
  config_seedbed = 'config/world1/seedbed.ini',
  config_fountain = 'config/world1/fountain.ini',
  config_magic_object = 'config/world1/magic_object.ini',
  config_garden_gates = 'config/world1/gates.ini',
  config_plant_1 = 'config/world1/plant_1.ini',
)";

// A pause button that counts its clicks (a click runs inside the waiting
// script), and the children the garden expects.
const char* const kInputChildren = R"(
  ButtonVisual { name = 'pause', x = 984, y = 34, w = 40, h = 40, on_click = function()
    gPauses = (gPauses or 0) + 1
  end },
  Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
  Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
)";

class ScreenInput : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    WriteAsset("config/world1/seedbed.ini",
               "[LAYOUT]\ncount = 2\nposition_1 = 500,760\nposition_2 = 200,300\n");
    WriteAsset("config/world1/initial_resources.lua", "initial_resources = { level_time = 60 }");
    screen = OpenGarden(kInputStyle, kInputChildren);
    ASSERT_NE(screen, nullptr);
    // The script waits for messages, as the game's main script does.
    Run("return function() while true do WaitForMessage() end end");
    Objects()->StartAction(new cActPersistent(TString("ShopClick")));
    Tick(10);
    garden->log.Take();
  }
  void TearDown() override {
    SetConfig(kSettingCheatMode, "0");
    GardenScreenTest::TearDown();
  }
  void Move(int x, int y) { Send(wtest::Event(kEventMouseMove, x, y)); }
  // A key pressed and released on the screen.
  void Key(uint8_t key) {
    Send(wtest::Event(kEventKeyDown, 0, 0, key));
    Send(wtest::Event(kEventKeyUp, 0, 0, key));
  }
  // Only the release: the press went to a question or the pause over it.
  void Release(uint8_t key) { Send(wtest::Event(kEventKeyUp, 0, 0, key)); }
  void Message(int kind) {
    manager->PostMessage(new TMessage(kind, TString(), nullptr));
    Idle();
  }
  int Pauses() { return Global("gPauses") == "<nil>" ? 0 : std::stoi(Global("gPauses")); }

  cGameWindow* screen = nullptr;
};

TEST_F(ScreenInput, PointerAtTheEdgesScrollsTheView) {
  struct Case {
    int x, y;
    float dx, dy;
  };
  const Case cases[] = {{1021, 300, 0, 0}, {1022, 300, -1, 0}, {2, 300, 1, 0},   {3, 300, 0, 0},
                        {500, 2, 0, 1},    {500, 3, 0, 0},     {500, 765, 0, 0}, {500, 766, 0, -1},
                        {0, 767, 1, -1},   {1023, 0, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Move(c.x, c.y);
    EXPECT_EQ(screen->GetScrollDirection(), TVec2(c.dx, c.dy));
  }
}

TEST_F(ScreenInput, PointerLeavingTheWindowScrollsFromWideBands) {
  struct Case {
    int x, y;
    float dx, dy;
  };
  const Case cases[] = {{650, 300, 0, 0}, {50, 550, 1, -1},   {100, 100, 1, 1},
                        {101, 101, 0, 0}, {700, 500, -1, -1}, {699, 499, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Move(c.x, c.y);
    screen->OnMouseLeave();
    EXPECT_EQ(screen->GetScrollDirection(), TVec2(c.dx, c.dy));
  }
}

// The screen's bottom row is y = 767; the garden still takes y = 768 (the
// window manager routes no point outside the screen, so the screen is
// called directly here).
TEST_F(ScreenInput, ClicksBelowTheScreenReachNoObject) {
  struct Case {
    int y;
    bool reached;
  };
  for (const Case& c : {Case{768, true}, Case{769, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.y);
    Move(500, 760);
    Tick(10);  // the update moves the hover under the still pointer
    garden->log.Take();
    const TPoint at(500, c.y);
    screen->OnMouseDown(&at);
    screen->OnMouseUp(&at);
    EXPECT_EQ(garden->log.Has("bed1:ShopClick:3"), c.reached) << garden->log.Take();
    garden->log.Take();
  }
}

TEST_F(ScreenInput, OnlyButtonOneCancelsTheTool) {
  Objects()->StartAction(new cActRemoveWeed(5));
  Send(wtest::Event(kEventMouseButton, 500, 300, 2));
  EXPECT_EQ(Objects()->GetActionName(), TString("RemoveWeed"));
  Send(wtest::Event(kEventMouseButton, 500, 300, 1));
  EXPECT_EQ(Objects()->GetActionName(), TString("ShopClick"));
}

TEST_F(ScreenInput, WindowMessagesForgetThePointer) {
  struct Case {
    int kind;
    bool overlay;  // the social overlay holds the game
    TVec2 scroll;
    int pauses;
    bool ignored;
  };
  const Case cases[] = {{cGameWindow::kMsgPointerLeft, false, TVec2(1, 1), 0, false},
                        {cGameWindow::kMsgCloseAsked, false, TVec2(0, 0), 0, false},
                        {cGameWindow::kMsgDeactivated, false, TVec2(0, 0), 1, false},
                        {cGameWindow::kMsgDeactivated, true, TVec2(0, 0), 0, true},
                        {1012, false, TVec2(0, 0), 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.overlay ? "under the social overlay" : "");
    Move(500, 760);
    Tick(10);
    ASSERT_NE(Objects()->GetHoveredObject(), nullptr);
    const int before = Pauses();
    SetFacebookOverrideActive(c.overlay);
    Message(c.kind);
    SetFacebookOverrideActive(false);
    if (c.ignored) {
      EXPECT_EQ(screen->GetPointer(), TPoint(500, 760));
      EXPECT_NE(Objects()->GetHoveredObject(), nullptr);
      EXPECT_EQ(Pauses(), before);
      continue;
    }
    EXPECT_EQ(screen->GetPointer(), TPoint(-1, -1));
    EXPECT_EQ(Objects()->GetHoveredObject(), nullptr);
    EXPECT_EQ(screen->GetScrollDirection(), c.scroll);
    // A message without a target reaches the screen as a listener and as
    // the focus window: the pause may be asked twice (the pause opens once).
    if (c.pauses) {
      EXPECT_GE(Pauses() - before, c.pauses);
    } else {
      EXPECT_EQ(Pauses(), before);
    }
  }
}

TEST_F(ScreenInput, EscapePausesOutsideTheLaboratory) {
  Key(27);
  EXPECT_EQ(Pauses(), 1);
  Set("pnl_sell_screen_state", 1);
  Key(27);
  EXPECT_EQ(Pauses(), 1);
  Set("pnl_sell_screen_state", 0);
  Key(27);
  EXPECT_EQ(Pauses(), 2);
  // Escape that answered a question (or closed the pause) over the garden
  // is released here: it acts once, so no pause follows.
  Release(27);
  EXPECT_EQ(Pauses(), 2);
}

// Each debug key with the setting off changes nothing; with it on, what the
// key does and whether the cheat sound plays.
TEST_F(ScreenInput, DebugKeysTable) {
  const char* const kCheat = "audio/sfx/main_menu/cheat.ogg";
  struct Case {
    char key;
    std::vector<std::pair<const char*, int>> before, after;
    bool sound;
  };
  const std::vector<Case> cases = {
      {'M', {{"money", 5}, {"money_total", 7}}, {{"money", 105}, {"money_total", 107}}, true},
      {'W', {{"water", 1}}, {{"water", 51}}, true},
      {'D',
       {{"bud_collected", 2}, {"camomile_bud_1", 0}},
       {{"bud_collected", 3}, {"camomile_bud_1", 1}},
       true},
      {'G', {{"lvl_gates", 5}}, {{"lvl_gates", 6}}, true},
      {'G', {{"lvl_gates", 6}}, {{"lvl_gates", 6}}, false},
      {'F',
       {{"lvl_gates", 2}, {"garden_1_progress", 1}},
       {{"lvl_gates", 6}, {"garden_1_progress", 2}},
       false},
      {'J', {{"lvl_gates", 2}, {"garden_2_progress", 0}}, {{"lvl_gates", 6}, {"garden_2_progress", 1}}, true},
      // The trophy is taken back and the count reaches 1000 again: the
      // garden's trophy manager awards it once more.
      {'H',
       {{"trophy_1000pests", 4}, {"pest_killed_total", 3}},
       {{"trophy_1000pests", 1}, {"pest_killed_total", 1000}},
       false},
      {'Q', {{"gates_increment_count", 3}}, {{"gates_increment_count", 2}}, true},
      {'I',
       {{"day_elapsed", 4},
        {"max_day_g1", 4},
        {"plant_count", 1},
        {"day_plant_survive", 0},
        {"quest_day_active", 0},
        {"quest_deadline", 2}},
       {{"day_elapsed", 5},
        {"max_day_g1", 5},
        {"day_plant_survive", 1},
        {"quest_day_active", 1},
        {"quest_deadline", 1}},
       true},
      {'I',
       {{"day_elapsed", 2},
        {"max_day_g1", 9},
        {"plant_count", 1},
        {"day_plant_survive", 0},
        {"quest_deadline", 0}},
       {{"day_elapsed", 3}, {"max_day_g1", 9}, {"day_plant_survive", 0}, {"quest_deadline", 0}},
       true},
      {'1',
       {{"lvl_magic_object", 2}, {"magic_object_slot_1", 3}, {"magic_object_slot_count_1", 0}},
       {{"magic_object_slot_1", 1}, {"magic_object_slot_count_1", 6}},
       true},
      {'1',
       {{"lvl_magic_object", 3},
        {"magic_object_slot_1", 2},
        {"magic_object_slot_2", 0},
        {"magic_object_slot_count_2", 0}},
       {{"magic_object_slot_1", 3},
        {"magic_object_slot_2", 2},
        {"magic_object_slot_count_2", 6},
        {"magic_object_slot_count_1", 6}},
       true},
      {'A',
       {{"potion_4", 1}, {"rose_bud_3", 0}, {"bud_collected", 0}, {"lock_rose_lvl_2", 1}, {"hint_shovel", 0}},
       {{"potion_4", 11},
        {"rose_bud_3", 10},
        {"bud_collected", 90},
        {"lock_rose_lvl_2", 0},
        {"rose_top_level", 3},
        {"lock_potion_water", 0},
        {"hint_shovel", 2}},
       true},
      {'S',
       {{"camomile_top_level", 2},
        {"cornflower_top_level", 0},
        {"rose_top_level", 1},
        {"bud_collected", 0},
        {"camomile_bud_2", 0},
        {"camomile_bud_3", 0},
        {"rose_bud_1", 0},
        {"cornflower_bud_1", 0}},
       {{"bud_collected", 30},
        {"camomile_bud_2", 10},
        {"camomile_bud_3", 0},
        {"rose_bud_1", 10},
        {"cornflower_bud_1", 0}},
       false},
      {'U',
       {{"day_elapsed", 7}, {"lock_camomile_lvl_1", 1}, {"lock_cornflower_lvl_2", 1}},
       {{"lock_camomile_lvl_1", 1},
        {"lock_cornflower_lvl_2", 0},
        {"lvl_fountain", 2},
        {"lvl_magic_object", 2},
        {"day_unlock_rose", 7},
        {"day_unlock_cornflower", 7}},
       true},
      {'K', {{"money", 1}}, {{"money", 1}}, false},
  };
  for (bool cheats : {false, true}) {
    SetConfig(kSettingCheatMode, cheats ? "1" : "0");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, c.key) + (cheats ? " with cheats" : " without"));
      for (const auto& [name, value] : c.before) Set(name, value);
      std::map<std::string, int> untouched;
      for (const auto& [name, value] : c.after) untouched[name] = Get(name);
      TakeSounds();
      Key(static_cast<uint8_t>(c.key));
      for (const auto& [name, value] : c.after)
        EXPECT_EQ(Get(name), cheats ? value : untouched[name]) << name;
      EXPECT_EQ(TakeSounds().find(kCheat) != std::string::npos, cheats && c.sound);
    }
  }
}

TEST_F(ScreenInput, DebugKeysForPestsAndPlants) {
  SetConfig(kSettingCheatMode, "1");
  // Z X C V: one pest of each type; B stops the schedule's own pests.
  for (char key : {'Z', 'X', 'C', 'V'}) Key(static_cast<uint8_t>(key));
  ASSERT_EQ(screen->GetPests().size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(static_cast<thornmere_test::StandInPest*>(screen->GetPests()[i].get())->type, i + 1);
  ASSERT_NE(garden->Schedule(), nullptr);
  EXPECT_FALSE(garden->Schedule()->IsSkipping());
  Key('B');
  EXPECT_TRUE(garden->Schedule()->IsSkipping());
  // L: every plant whose next level is open grows one.
  StandInBed* first = garden->Beds()[0];
  StandInBed* second = garden->Beds()[1];
  first->PlantFlower(TString("config/world1/plant_1.ini"), true);
  second->PlantFlower(TString("config/world1/plant_1.ini"), true);
  second->plant->locked = true;
  Key('L');
  EXPECT_EQ(first->plant->level, 2);
  EXPECT_EQ(second->plant->level, 1);
  // P: the fertiliser reaches the plants between 10 and 2000 from (0, 0).
  garden->log.Take();
  Key('P');
  Objects()->GM_ProcessGOActions();
  EXPECT_TRUE(garden->log.Has("bed1.plant:FertilizePlants:1")) << garden->log.Take();
}

// One update, in order: the butterflies, the object manager (its actions),
// the hover under the still pointer, the scroll; the effects step on their
// own clock first.
TEST_F(ScreenInput, UpdateRunsItsStepsInOrder) {
  std::vector<std::string> trace;
  struct Tracer : aAction {
    std::vector<std::string>* trace;
    explicit Tracer(std::vector<std::string>* t) : trace(t) {}
    bool OnObjectEvent(cGameObject*, int) override { return true; }
    bool Update(float) override {
      trace->push_back("actions");
      return true;
    }
    bool IsPersistent() const override { return true; }
    void OnStartPersistent() override {}
    TString GetName() const override { return TString("Tracer"); }
  };
  Objects()->StartAction(new Tracer(&trace));
  Move(500, 760);
  garden->log.Take();
  const int npcBefore = garden->Npc()->updates;
  Tick(10);
  // The butterflies before the actions, the hover after them.
  ASSERT_EQ(garden->Npc()->updates, npcBefore + 1);
  ASSERT_EQ(trace, std::vector<std::string>({"actions"}));
  EXPECT_TRUE(garden->log.Has("bed1:ShopClick:4")) << garden->log.Take();
  // Scrolling follows the direction at 400 pixels a second of game time,
  // held by the world's bounds (this world has the screen's size).
  Move(0, 300);
  Tick(10);
  EXPECT_EQ(cWorld::GetInstance()->GetScroll(), TVec2(0, 0));
  // Paused game timers stop the screen's updates.
  cTimerManager::FindInstance()->PauseTimerCategory(TString("game"));
  const int npc = garden->Npc()->updates;
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(garden->Npc()->updates, npc);
  cTimerManager::FindInstance()->StartTimerCategory(TString("game"));
  Tick(10);
  Tick(10);
  EXPECT_GT(garden->Npc()->updates, npc);
}

}  // namespace
