// Entering and leaving a garden on the real game-variable store, with real
// preferences in a scratch data folder: the entry's choice between fresh
// resources, a quest's checkpoint and the last day's snapshot, the tutorial
// repairs, the exit's hint resets and the day's snapshot as the next start
// reads it back.
#include "game/garden/screen/garden_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/vars/context_manager.h"
#include "tests/support/garden/garden_vars.h"
#include "tests/support/garden/tutorial_steps.h"
#include "tests/support/log_capture.h"

namespace {

using Values = std::vector<std::pair<const char*, int>>;

// Resources of the gardens the cases enter: a plain value, a real to be
// truncated, a hint key and a number written as text.
const char* const kResources = R"(
initial_resources = {
  money = 250,
  water = 12.9,
  level_time = 90,
  hint_upgrade_storage = 1,
  storage_capacity = "30",
}
)";

class GardenEntry : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    for (int g = 1; g <= 5; ++g)
      vars_.WriteAsset("config/world" + std::to_string(g) + "/initial_resources.lua", kResources);
    // The first garden's tutorial's one list, as shipped.
    vars_.WriteAsset(TutorialFile().CStr(), thornmere_test::ShippedTutorialFile());
  }
  void Set(const Values& values) {
    for (const auto& [name, value] : values) vars_->SetItemCount(TString(name), value);
  }
  int Get(const char* name) { return vars_->GetCount(TString(name)); }
  // Writes the live values into a snapshot prefix, then moves the live
  // ones away from them.
  void MakeSnapshot(const char* prefix, const Values& snapshot, const Values& live) {
    Set(snapshot);
    vars_->CopyGameState(TString("current_"), TString(prefix), false);
    Set(live);
  }
  cGardenEntry Enter() {
    vars_->SetNotify(false);
    const cGardenEntry entry = EnterGardenState(vars_.Store());
    vars_->SetNotify(true);
    return entry;
  }

  thornmere_test::GardenVars vars_;
};

struct Listener : cContextListener {
  int calls = 0;
  void OnContextChanged(const TString&, int, int) override { ++calls; }
};

TEST_F(GardenEntry, FirstVisitOfTheFirstGardenTakesEveryResource) {
  Set({{"curr_garden", 1}, {"curr_quest", 1}, {"day_elapsed", 4}, {"potions_assembled", 5}});
  const cGardenEntry entry = Enter();
  EXPECT_TRUE(entry.initialResources);
  EXPECT_FALSE(entry.restored);
  EXPECT_FALSE(entry.tutorialQuestRestart);
  EXPECT_FALSE(entry.restoredFromDay);
  EXPECT_EQ(Get("money"), 250) << LogText();
  EXPECT_EQ(Get("water"), 12);
  EXPECT_EQ(Get("level_time"), 90);
  EXPECT_EQ(Get("hint_upgrade_storage"), 1);
  EXPECT_EQ(Get("storage_capacity"), 30);
  EXPECT_EQ(Get("potions_assembled"), 0);
  // Reached from the first entry on, so the next entry resumes the garden.
  EXPECT_EQ(Get("g1_q1_state"), 2);
  EXPECT_EQ(Get("day_garden_start"), 4);
}

// The fresh-garden rule over the first quest's state and the tutorial.
TEST_F(GardenEntry, FirstQuestEntriesApplyHintKeysOnlyWhileTheTutorialMatters) {
  struct Case {
    const char* what;
    int state, skipped, newPlant;
    bool applied, hints;
    int stateAfter, potions;
  };
  const Case cases[] = {
      {"untouched garden", 0, 0, 0, true, true, 2, 0},
      {"first quest offered", 1, 0, 0, true, true, 2, 0},
      {"done, tutorial skipped", 3, 1, 0, true, false, 3, 7},
      {"done, tutorial never begun", 3, 0, 0, true, true, 3, 0},
      {"done, tutorial finished", 4, 0, 2, true, false, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set({{"curr_garden", 2},
         {"curr_quest", 1},
         {"quest_offered", 0},
         {"g2_q1_state", c.state},
         {"tutorial_skipped", c.skipped},
         {"hint_new_plant", c.newPlant},
         {"potions_assembled", 7},
         {"money", 3},
         {"hint_upgrade_storage", 9}});
    const cGardenEntry entry = Enter();
    EXPECT_EQ(entry.initialResources, c.applied);
    EXPECT_EQ(Get("money"), c.applied ? 250 : 3);
    EXPECT_EQ(Get("hint_upgrade_storage"), c.hints ? 1 : 9);
    EXPECT_EQ(Get("g2_q1_state"), c.stateAfter);
    EXPECT_EQ(Get("potions_assembled"), c.potions);
    // The first quest is offered, not accepted, until the board's Accept:
    // a snapshot of its shop resumes it offered.
    EXPECT_EQ(Get("quest_offered"), 1);
  }
}

TEST_F(GardenEntry, QuestUnderWayResumesFromTheDaySnapshotKeepingListeners) {
  Set({{"curr_garden", 3}, {"curr_quest", 2}, {"g3_q2_state", 2}, {"tutorial_skipped", 1}});
  MakeSnapshot("g3_last_", {{"money", 77}, {"flower_2", 3}, {"day_elapsed", 6}},
               {{"money", 5}, {"flower_2", 0}, {"day_elapsed", 9}});
  Listener listener;
  vars_->AddListener(TString("money"), &listener);
  const cGardenEntry entry = Enter();
  EXPECT_TRUE(entry.restored);
  EXPECT_TRUE(entry.restoredFromDay);
  EXPECT_FALSE(entry.initialResources);
  EXPECT_EQ(Get("money"), 77);
  EXPECT_EQ(Get("flower_2"), 3);
  EXPECT_EQ(Get("day_elapsed"), 6);
  // The listener stays on the live counter (copied without moving).
  vars_->SupplyItem(TString("money"), 1);
  EXPECT_EQ(listener.calls, 1);
}

// A day's hint left at 1 (the program ended during that day, or the day's
// snapshot kept it) does not open in the shop the garden is entered in; a
// step done stays done.
TEST_F(GardenEntry, DayHintsLeftShowingAreDueAgainAfterTheEntry) {
  Set({{"curr_garden", 3}, {"curr_quest", 2}, {"g3_q2_state", 2}, {"tutorial_skipped", 1}});
  MakeSnapshot("g3_last_", {{"money", 77}}, {{"money", 5}});
  Set({{"hint_attack_scorpion", 1}, {"hint_click_fertilizer_plant", 1}, {"hint_pest_die", 2}});
  ASSERT_TRUE(Enter().restoredFromDay);
  EXPECT_EQ(Get("hint_attack_scorpion"), 0);
  EXPECT_EQ(Get("hint_click_fertilizer_plant"), 0);
  EXPECT_EQ(Get("hint_pest_die"), 2);
}

TEST_F(GardenEntry, LaterQuestDoneRestartsAtItsCheckpointMovingListeners) {
  Set({{"curr_garden", 4}, {"curr_quest", 3}, {"g4_q3_state", 3}, {"tutorial_skipped", 1}});
  MakeSnapshot("g4_q3_", {{"money", 41}}, {{"money", 2}});
  Listener listener;
  vars_->AddListener(TString("money"), &listener);
  const cGardenEntry entry = Enter();
  EXPECT_TRUE(entry.restored);
  EXPECT_FALSE(entry.restoredFromDay);
  EXPECT_EQ(Get("money"), 41);
  vars_->SupplyItem(TString("money"), 1);
  EXPECT_EQ(listener.calls, 1);
}

// A tutorial quest (2 to 4) offered again in the first garden.
TEST_F(GardenEntry, OfferedTutorialQuestComesBackAtItsCheckpoint) {
  struct Case {
    int quest;
    int potions;
    int water;  // "hint_group_water" afterwards
  };
  for (const Case& c : {Case{2, 0, 0}, Case{3, 0, 0}, Case{4, 2, 0}}) {
    SCOPED_TRACE(c.quest);
    const std::string state = "g1_q" + std::to_string(c.quest) + "_state";
    Set({{"curr_garden", 1},
         {"curr_quest", c.quest},
         {state.c_str(), 1},
         {"hint_new_plant", 0},
         {"tutorial_skipped", 0},
         {"hint_group_water", 5},
         {"hint_start_day", 0},
         {"hint_enter_lab", 0}});
    MakeSnapshot(("g1_q" + std::to_string(c.quest) + "_").c_str(), {{"money", 60 + c.quest}}, {{"money", 1}});
    const cGardenEntry entry = Enter();
    EXPECT_TRUE(entry.tutorialQuestRestart);
    EXPECT_FALSE(entry.restored);
    EXPECT_EQ(Get("money"), 60 + c.quest);
    EXPECT_EQ(Get(state.c_str()), 2);
    EXPECT_EQ(Get("hint_group_welcome"), 2);
    EXPECT_EQ(Get("hint_start_day"), 2);
    EXPECT_EQ(Get("potions_assembled"), c.potions);
    // The untouched tutorial rule runs after the checkpoint and wins.
    EXPECT_EQ(Get("hint_group_water"), c.water);
    EXPECT_EQ(Get("hint_enter_lab"), c.quest == 4 ? 2 : 0);
  }
}

TEST_F(GardenEntry, RestartTable) {
  struct Case {
    const char* what;
    int quest, state;
    bool resources, restored, tutorial;
    int stateAfter, potions, money;
  };
  const Case cases[] = {
      {"first quest offered", 1, 1, true, false, false, 2, 9, 250},
      {"first quest done", 1, 3, true, false, false, 3, 9, 250},
      {"tutorial quest 3 offered", 3, 1, false, false, true, 2, 0, 33},
      {"tutorial quest 4 offered", 4, 1, false, false, true, 2, 2, 34},
      {"quest 3 under way", 3, 2, false, true, false, 2, 9, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string state = "g1_q" + std::to_string(c.quest) + "_state";
    Set({{"curr_garden", 1},
         {"curr_quest", c.quest},
         {state.c_str(), c.state},
         {"restart_flag", 1},
         {"quest_offered", 0},
         {"potions_assembled", 9},
         {"day_elapsed", 3},
         {"hint_upgrade_storage", 5}});
    MakeSnapshot(("g1_q" + std::to_string(c.quest) + "_").c_str(), {{"money", 30 + c.quest}}, {{"money", 1}});
    const cGardenEntry entry = Enter();
    EXPECT_EQ(entry.initialResources, c.resources);
    EXPECT_EQ(entry.restored, c.restored);
    EXPECT_EQ(entry.tutorialQuestRestart, c.tutorial);
    EXPECT_FALSE(entry.restoredFromDay);
    EXPECT_EQ(Get(state.c_str()), c.stateAfter);
    EXPECT_EQ(Get("potions_assembled"), c.potions);
    EXPECT_EQ(Get("money"), c.money);
    EXPECT_EQ(Get("restart_flag"), 0);
    // Hint keys of the resources only while the first quest is not done.
    EXPECT_EQ(Get("hint_upgrade_storage"), c.quest == 1 && c.state < 3 ? 1 : 5);
    if (c.resources) {
      EXPECT_EQ(Get("day_garden_start"), 3);
      EXPECT_EQ(Get("quest_offered"), 1) << "the first quest starts over offered";
    }
  }
}

TEST_F(GardenEntry, BrokenResourceFilesApplyWhatTheyCanAndSayWhy) {
  struct Case {
    const char* what;
    const char* text;  // null: no file
    int money;
    const char* logged;
  };
  const Case cases[] = {
      {"no file", nullptr, 3, "could not be run"},
      {"does not compile", "initial_resources = {", 3, "could not be run"},
      {"no table", "resources = { money = 1 }", 3, "no table"},
      {"not a number", "initial_resources = { money = 'lots', water = 4 }", 0, "not a number"},
      {"a table as a value", "initial_resources = { money = {}, water = 4 }", 0, "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text)
      vars_.WriteAsset("config/world5/initial_resources.lua", c.text);
    else
      std::filesystem::remove(vars_.Root() / "assets/config/world5/initial_resources.lua");
    Set({{"curr_garden", 5}, {"curr_quest", 1}, {"money", 3}, {"water", 1}});
    ApplyInitialResources(vars_.Store(), 5, true);
    EXPECT_EQ(Get("money"), c.money);
    EXPECT_TRUE(Contains(c.logged)) << LogText();
  }
  EXPECT_EQ(Get("water"), 4);
}

// The start every garden shares runs before the garden's own file, which sets
// its entries over it; a common start that cannot run leaves the variables as
// they were.
TEST_F(GardenEntry, TheCommonStartRunsBeforeTheGardensOwnEntries) {
  const std::string startWith =
      "function StartWith(entries) for k, v in pairs(entries) do initial_resources[k] = v end end\n";
  struct Case {
    const char* what;
    std::string common;
    const char* garden;
    int money, water, level;
    const char* logged;  // null: nothing about the resources
  };
  const Case cases[] = {
      {"the garden's entries over the common ones",
       "initial_resources = { money = 5, water = 6, lvl_gates = 1 }\n" + startWith,
       "StartWith { money = 250, lvl_gates = 2 }", 250, 6, 2, nullptr},
      {"a garden's own whole table", "initial_resources = { money = 5, water = 6 }\n" + startWith,
       "initial_resources = { money = 250 }", 250, 1, 0, nullptr},
      {"a common start that does not compile", "initial_resources = {", "initial_resources = { money = 250 }",
       3, 1, 0, "common initial resources"},
      {"a common start without StartWith", "initial_resources = { water = 6 }", "StartWith { money = 250 }",
       3, 1, 0, "could not be run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vars_.WriteAsset("config/common/initial_resources.lua", c.common);
    vars_.WriteAsset("config/world2/initial_resources.lua", c.garden);
    Set({{"money", 3}, {"water", 1}, {"lvl_gates", 0}});
    const size_t logged = LogText().size();
    ApplyInitialResources(vars_.Store(), 2, false);
    EXPECT_EQ(Get("money"), c.money);
    EXPECT_EQ(Get("water"), c.water);
    EXPECT_EQ(Get("lvl_gates"), c.level);
    const std::string log = LogText().substr(logged);
    if (c.logged)
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("initial_resources.lua"), std::string::npos) << log;
  }
}

TEST_F(GardenEntry, ShippedResourcesAreNumbersForDeclaredVariables) {
  thornmere_test::GardenVars shipped;
  for (int g = 1; g <= 5; ++g) {
    SCOPED_TRACE(g);
    const std::string name = "config/world" + std::to_string(g) + "/initial_resources.lua";
    const std::string common = CommonResourcesFile().CStr();
    for (const std::string& file : {common, name}) {
      std::ifstream in(std::filesystem::path(thornmere_test::SourceDir()) / "assets" / file);
      ASSERT_TRUE(in) << file;
      shipped.WriteAsset(file, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Buds and potions held from the garden before: the storage and the
    // shelf start from what this garden names, and the storage's count is
    // its buds'.
    std::vector<std::string> buds, potions;
    for (const char* flower : {"camomile", "cornflower", "rose"})
      for (int level = 1; level <= 3; ++level)
        buds.push_back(std::string(flower) + "_bud_" + std::to_string(level));
    for (int potion = 1; potion <= 9; ++potion) potions.push_back("potion_" + std::to_string(potion));
    // Buds put into the laboratory's potion slots in the garden before: every
    // slot starts empty.
    std::vector<std::string> slotted;
    for (int slot = 1; slot <= 9; ++slot)
      for (const std::string& bud : buds) slotted.push_back("Slot" + std::to_string(slot) + bud);
    for (const auto* names : {&buds, &potions, &slotted})
      for (const std::string& held : *names) shipped->SetItemCount(TString(held.c_str()), 7);
    ApplyInitialResources(shipped.Store(), g, true);
    for (const std::string& slot : slotted) EXPECT_EQ(shipped->GetCount(TString(slot.c_str())), 0) << slot;
    int inStorage = 0;
    for (const std::string& bud : buds) inStorage += shipped->GetCount(TString(bud.c_str()));
    EXPECT_EQ(inStorage, shipped->GetCount(TString("bud_collected")));
    for (const std::string& potion : potions)
      EXPECT_NE(shipped->GetCount(TString(potion.c_str())), 7) << potion;
    EXPECT_GT(shipped->GetCount(TString("level_time")), 0);
    EXPECT_GT(shipped->GetCount(TString("money")), 0);
    EXPECT_EQ(shipped->GetCount(TString("quest_line_2")), 1);
  }
  EXPECT_FALSE(Contains("not a number")) << LogText();
  EXPECT_EQ(shipped.UndeclaredCounters(), std::vector<std::string>());
  EXPECT_EQ(shipped.DuplicateDeclarations(), std::vector<std::string>());
}

// ---- leaving ------------------------------------------------------------------------

class GardenExit : public GardenEntry {
 protected:
  int dumps_ = 0;
  void Leave(int phase) {
    LeaveGardenState(vars_.Store(), phase, [this] { ++dumps_; });
  }
};

// The steps of an unfinished tutorial show again at the next entry; the
// quest under way and the day count stay, so nothing played is lost.
TEST_F(GardenExit, UnfinishedTutorialShowsItsStepsAgainAndKeepsItsQuest) {
  for (const char* state : {"g1_q1_state", "g1_q2_state", "g1_q3_state", "g1_q4_state"}) {
    SCOPED_TRACE(state);
    Set({{"curr_garden", 1},
         {"hint_new_plant", 0},
         {"tutorial_skipped", 0},
         {"g1_q1_state", 3},
         {"g1_q2_state", 3},
         {"g1_q3_state", 3},
         {"g1_q4_state", 0},
         {state, 2},
         {"day_elapsed", 7},
         {"hint_gate", 3},
         {"hint_last_harvest", 0},
         {"hint_enter_lab", 2},
         {"potions_assembled", 9}});
    Leave(3);
    EXPECT_EQ(Get(state), 2);
    EXPECT_EQ(Get("day_elapsed"), 7);
    EXPECT_EQ(Get("potions_assembled"), 0);
    EXPECT_EQ(Get("hint_gate"), 0);
    EXPECT_EQ(Get("hint_enter_lab"), 0);
    EXPECT_EQ(Get("hint_last_harvest"), 2);
  }
}

// The tutorial counts as finished once its closing hint showed, or once its
// last quest was handed in (its closing hint unread).
TEST_F(GardenExit, FinishedTutorialMarksEveryStepDone) {
  const Values starts[] = {{{"hint_new_plant", 1}, {"g1_q4_state", 2}},
                           {{"hint_new_plant", 0}, {"g1_q4_state", 3}}};
  for (const Values& start : starts) {
    SCOPED_TRACE(start[0].second);
    Set({{"curr_garden", 1},
         {"tutorial_skipped", 0},
         {"g1_q3_state", 2},
         {"day_elapsed", 7},
         {"hint_gate", 0}});
    Set(start);
    Leave(3);
    // Every step at its value in the tutorial's list, as Lua 5.1 reads it.
    const auto list = thornmere_test::LuaTutorialSteps(thornmere_test::ShippedTutorialFile());
    if (list.noLua) GTEST_SKIP() << "no /usr/bin/lua5.1";
    ASSERT_TRUE(list.error.empty()) << list.error;
    ASSERT_FALSE(list.steps.empty());
    for (const auto& [name, value] : list.steps) EXPECT_EQ(Get(name.c_str()), value) << name;
    EXPECT_EQ(Get("g1_q3_state"), 2);
    EXPECT_EQ(Get("day_elapsed"), 7);
  }
}

// Over, the first garden's tutorial stays over at every entry: a later
// garden, or the first one finished and entered again, finds every step at
// its done value, whatever was left of it (garden 2's first days showed the
// first garden's cards, the finished first garden its harvest card).
TEST_F(GardenEntry, AnOverTutorialIsDoneAtEveryEntry) {
  const auto list = thornmere_test::LuaTutorialSteps(thornmere_test::ShippedTutorialFile());
  if (list.noLua) GTEST_SKIP() << "no /usr/bin/lua5.1";
  ASSERT_TRUE(list.error.empty()) << list.error;
  const thornmere_test::TutorialSteps* steps = &list.steps;
  const Values overs[] = {
      {{"curr_garden", 2}, {"curr_quest", 1}, {"garden_1_progress", 2}},
      {{"curr_garden", 1}, {"curr_quest", 6}, {"garden_1_progress", 2}, {"g1_q6_state", 4}},
      {{"curr_garden", 1}, {"curr_quest", 5}, {"g1_q4_state", 3}}};
  for (const Values& over : overs) {
    SCOPED_TRACE(over[0].second);
    for (const auto& [name, value] : *steps) vars_->SetItemCount(TString(name.c_str()), 0);
    Set({{"garden_1_progress", 1}, {"g1_q4_state", 0}, {"tutorial_skipped", 0}, {"hint_new_plant", 0}});
    Set(over);
    Enter();
    for (const auto& [name, value] : *steps) EXPECT_EQ(Get(name.c_str()), value) << name;
  }
  // A tutorial under way keeps its steps.
  for (const auto& [name, value] : *steps) vars_->SetItemCount(TString(name.c_str()), 0);
  Set({{"curr_garden", 1},
       {"curr_quest", 1},
       {"g1_q1_state", 2},
       {"g1_q4_state", 0},
       {"garden_1_progress", 1}});
  Enter();
  EXPECT_EQ(Get("hint_harvest"), 0);
  EXPECT_EQ(Get("hint_group_lab"), 0);
}

// The tutorial's list as the game reads it is Lua 5.1's reading of it; an
// entry that is no name and whole number is left out with its place and the
// file named, the others are read; a file that cannot be run gives none.
TEST_F(GardenEntry, TheTutorialsListIsReadAsLuaReadsItAndABrokenEntryIsLeftOut) {
  const auto list = thornmere_test::LuaTutorialSteps(thornmere_test::ShippedTutorialFile());
  if (list.noLua) GTEST_SKIP() << "no /usr/bin/lua5.1";
  ASSERT_TRUE(list.error.empty()) << list.error;
  const thornmere_test::TutorialSteps* steps = &list.steps;
  thornmere_test::TutorialSteps read;
  for (const cTutorialStep& step : ReadTutorialSteps()) read.emplace_back(step.name.CStr(), step.done);
  EXPECT_EQ(read, *steps);

  vars_.WriteAsset(TutorialFile().CStr(),
                   "tutorial_done = { { 'hint_a', 2 }, { 'hint_b', 'two' }, 'hint_c', { 'hint_d', 2.5 }, "
                   "{ 'hint_e', 1 } }");
  read.clear();
  for (const cTutorialStep& step : ReadTutorialSteps()) read.emplace_back(step.name.CStr(), step.done);
  EXPECT_EQ(read, (thornmere_test::TutorialSteps{{"hint_a", 2}, {"hint_e", 1}}));
  for (int entry : {2, 3, 4})
    EXPECT_TRUE(Contains("\"config/tutorial.lua\": entry " + std::to_string(entry) + " of \"tutorial_done\""))
        << entry << "\n"
        << LogText();
  vars_.WriteAsset(TutorialFile().CStr(), "tutorial_done = ");
  EXPECT_TRUE(ReadTutorialSteps().empty());
  EXPECT_TRUE(Contains("could not be run")) << LogText();
}

// Left before their introduction was read, the second and third gardens
// show it again; their quest records stay as they were.
TEST_F(GardenExit, SecondAndThirdGardensShowTheirIntroductionAgainKeepingTheirQuests) {
  struct Case {
    int garden;
    const char* hint;
    int hintValue;
    bool reset;
  };
  const Case cases[] = {{2, "hint_mech_plants_buy", 0, true},
                        {2, "hint_mech_plants_buy", 1, false},
                        {3, "hint_place_spell", 2, true},
                        {3, "hint_place_spell", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.garden) + " " + c.hint + "=" + std::to_string(c.hintValue));
    const std::string q = "g" + std::to_string(c.garden) + "_q";
    Set({{"curr_garden", c.garden},
         {c.hint, c.hintValue},
         {"hint_mech_plants", 4},
         {"hint_spells", 4},
         {(q + "1_state").c_str(), 4},
         {(q + "2_state").c_str(), 3},
         {(q + "3_state").c_str(), 2}});
    Leave(3);
    EXPECT_EQ(Get((q + "1_state").c_str()), 4);
    EXPECT_EQ(Get((q + "2_state").c_str()), 3);
    EXPECT_EQ(Get((q + "3_state").c_str()), 2);
    if (c.garden == 2) {
      EXPECT_EQ(Get("hint_mech_plants"), c.reset ? 0 : 4);
    } else {
      EXPECT_EQ(Get("hint_spells"), c.reset ? 0 : 4);
      EXPECT_EQ(Get("hint_place_spell"), c.reset ? 0 : 3);
    }
  }
}

// Left during a day, the garden resets the hints that were showing and
// keeps what the day brought so far in its snapshot.
TEST_F(GardenExit, LeavingDuringADayResetsShowingHintsAndKeepsTheDay) {
  Set({{"curr_garden", 4},
       {"quest_line_2", 1},
       {"g4_q1_state", 2},
       {"hint_pest_die", 1},
       {"hint_watering_dry", 2},
       {"hint_click_magnet_plant", 3},
       {"hint_bug_final_blow", 1},
       {"hint_click_butterfly_plant", 3},
       {"hint_click_butterfly_target", 0},
       {"hint_upgrade_storage", 1},
       {"money", 12}});
  Leave(1);
  EXPECT_EQ(dumps_, 1);
  EXPECT_EQ(Get("hint_pest_die"), 0);
  EXPECT_EQ(Get("hint_watering_dry"), 2);
  EXPECT_EQ(Get("hint_click_magnet_plant"), 0);
  EXPECT_EQ(Get("hint_bug_final_blow"), 0);
  EXPECT_EQ(Get("hint_click_butterfly_plant"), 3);
  EXPECT_EQ(Get("hint_upgrade_storage"), 1);
  vars_.Reload();
  vars_->SetPrefix(TString("g4_last_"), false);
  EXPECT_EQ(Get("money"), 12);
}

// Outside a day the garden stores its seedbeds and, with the quest of line
// 2 under way, the day's snapshot, which the next start of the game reads.
TEST_F(GardenExit, DaySnapshotIsWrittenAndReadBackByTheNextStart) {
  struct Case {
    int questState;
    bool stored;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.questState);
    dumps_ = 0;
    Set({{"curr_garden", 2},
         {"quest_line_2", 3},
         {"g2_q3_state", c.questState},
         {"hint_mech_plants_buy", 1},
         {"money", 321},
         {"flower_4", 2},
         {"hint_sell_plant", 1},
         {"hint_upgrade_storage", 2}});
    Leave(3);
    EXPECT_EQ(dumps_, 1);
    EXPECT_EQ(Get("hint_sell_plant"), 0);
    EXPECT_EQ(Get("hint_upgrade_storage"), 2);
    vars_.Reload();
    vars_->SetPrefix(TString("g2_last_"), false);
    EXPECT_EQ(Get("money"), c.stored ? 321 : 0);
    EXPECT_EQ(Get("flower_4"), c.stored ? 2 : 0);
    vars_->SetPrefix(TString("current_"), false);
  }
}

}  // namespace
