// The player's tools on the real object manager, game variables and window
// script, against stand-in seedbeds, plants and buds: what each click does
// to money, beds, slots and tutorial steps, which click mode follows, the
// questions asked of the script and their answers, and what happens when
// the object a tool remembers dies first.
#include "game/garden/tools/player_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/string_table.h"
#include "engine/ui/window_script.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "tests/engine/script/script_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/support/garden/garden_standins.h"
#include "tests/support/garden/garden_vars.h"
#include "tests/support/log_capture.h"

namespace {

using thornmere_test::GardenLog;
using thornmere_test::StandInBed;
using thornmere_test::StandInBud;
using thornmere_test::StandInPlant;

// The scripts' side of the questions: each records what it was asked.
const char* const kQuestions = R"(
gAsked = {}
function AskForSell(name) table.insert(gAsked, 'sell:' .. name) end
function AskForPotionReplace(name) table.insert(gAsked, 'potion:' .. name) end
function ResetShopStarted() table.insert(gAsked, 'reset') end
)";

// Runs the tools against a real Lua state. The questions they ask land in kQuestions' functions,
// and the answers come back as script calls such as SellPlant(true). The game variables are built
// on the same state, so scripts and tests see the same values.
class PlayerTools : public wtest::ManagerTest, protected thornmere_test::LogCapture {
 protected:
  // Swaps the fake's window script for a real one, whose state L() hands to the helpers and to the
  // game variables.
  struct RealScript : wtest::FakeScript {
    TWindowScript window;
    TWindowScript* GetWindowScript() override { return &window; }
  };
  void SetUp() override {
    wtest::ManagerTest::SetUp();
    manager->SetScript(&real_);
    vars_ = std::make_unique<thornmere_test::GardenVars>(L());
    // The object manager is a global instance; TearDown must destroy it so that no tool or object
    // is carried into the next test.
    objects_ = cGameObjectManager::Create();
    ASSERT_EQ(Run(kQuestions), "");
    Set("money", 100);
    // The shipped texts, for the names of potions.
    std::ifstream shipped(std::filesystem::path(thornmere_test::SourceDir()) / "assets" / "strings.xml");
    // Copies the shipped file whole into the test's assets, where the Load below finds it by its
    // short name.
    vars_->WriteAsset("strings.xml", std::string(std::istreambuf_iterator<char>(shipped), {}));
    ASSERT_TRUE(strings_.Load(TString("strings.xml")));
    SetStringTable(&strings_);
  }
  void TearDown() override {
    // The global pointer to strings_ goes first, because the table dies with this fixture.
    SetStringTable(nullptr);
    DeleteAllEffects();
    // Has to be read while vars_ still exists. A counter reported here fails the test even if its
    // own checks passed.
    EXPECT_EQ(vars_->UndeclaredCounters(), std::vector<std::string>());
    // The beds and their plants are destroyed while the object manager still exists; destroying
    // the manager first would turn this order round.
    beds_.clear();
    cGameObjectManager::Destroy();
    vars_.reset();
    // real_ is a member of this fixture, so the manager gets the base fixture's script back before
    // the base tears itself down.
    if (manager) manager->SetScript(&script);
    wtest::ManagerTest::TearDown();
  }
  lua_State* L() { return real_.window.GetState(); }
  // Gives the error's text, or an empty string when the code ran, which is why the callers compare
  // with "".
  std::string Run(const std::string& code) { return script_test::RunLua(L(), code); }
  std::string Global(const char* name) { return script_test::Global(L(), name); }
  // Joins the recorded questions with '|' and empties the list, so each call reports just what was
  // asked since the last one. An empty result means that nothing was asked.
  std::string Asked() {
    std::string out;
    Run("gAskedText = table.concat(gAsked, '|'); gAsked = {}");
    return Global("gAskedText");
  }
  void Set(const char* name, int value) { (*vars_)->SetItemCount(TString(name), value); }
  int Get(const char* name) { return (*vars_)->GetCount(TString(name)); }
  // Beds are numbered from 1 by their place in beds_, so numbering starts again after
  // beds_.clear(). Everything the creation logged is dropped. The pointer is borrowed and is dead
  // once beds_ is cleared.
  StandInBed* Bed(bool dug) {
    beds_.push_back(
        std::make_unique<StandInBed>(&log_, TString("layout"), static_cast<int>(beds_.size()) + 1, nullptr));
    beds_.back()->dug = dug;
    beds_.back()->PlaceAt(TPoint(200, 300));
    objects_->GM_ProcessGOActions();
    log_.Take();
    return beds_.back().get();
  }
  // Puts a first plant into the bed without a tool and clears the log of it. The plant belongs to
  // the bed and goes with it, so the pointer must not be used after a sale or after beds_.clear().
  StandInPlant* Planted(StandInBed* bed) {
    bed->PlantFlower(TString("config/world1/plant_1.ini"), true);
    objects_->GM_ProcessGOActions();
    log_.Take();
    return bed->plant.get();
  }
  // Starts the tool as the shop's script would, then one click's event.
  void Start(aAction* tool) {
    // The tool is made with new and left to the manager; no test deletes it.
    objects_->StartAction(tool);
    objects_->GM_ProcessGOActions();
  }
  TString Current() { return objects_->GetActionName(); }

  // Declared before vars_, which is built on its Lua state. Members are destroyed in reverse
  // order, so the state outlives its user.
  RealScript real_;
  TStringTable strings_;
  std::unique_ptr<thornmere_test::GardenVars> vars_;
  cGameObjectManager* objects_ = nullptr;
  GardenLog log_;
  std::vector<std::unique_ptr<StandInBed>> beds_;
};

// ---- names ---------------------------------------------------------------------------

TEST_F(PlayerTools, NamesFollowTheTutorialVariablesAsTheyChange) {
  struct Case {
    const char* variable;
    int value;
    std::unique_ptr<aAction> tool;
    const char* plain;
    const char* tutorial;
  };
  // Filled with push_back because a Case owns its tool through a unique_ptr and can only be moved,
  // which an initializer list does not allow. These tools are never started and stay owned by the
  // table.
  std::vector<Case> cases;
  cases.push_back({"hint_plant_flower", 1, std::make_unique<cActPlantFlower>(TString("p"), TString("c"), 1),
                   "PlantFlower", "ActHintCamomilePlant_1"});
  cases.push_back({"hint_dig", 1, std::make_unique<cActRemoveWeed>(1), "RemoveWeed", "ActHintDig"});
  cases.push_back(
      {"hint_sell_click", 1, std::make_unique<cActSellPlant>(), "SellFlower", "ActHintSellClick"});
  // Both selling lessons lead to the same tutorial name, so either variable alone is enough to
  // change it.
  cases.push_back(
      {"hint_sell_click2", 1, std::make_unique<cActSellPlant>(), "SellFlower", "ActHintSellClick"});
  cases.push_back({"hint_place_spell", 1, std::make_unique<cActBuyPotion>(1, TString("c"), 1), "BuyPotion",
                   "BuyPotion_1"});
  cases.push_back({"hint_click_butterfly_target", 1, std::make_unique<cActButterfly>(nullptr, TPoint(0, 0)),
                   "Butterfly", "HintClickMe1"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.variable);
    // The same tool object is asked three times: plain at 0, the tutorial's name at 1, plain again
    // at 2. The name is therefore worked out at each call and not fixed when the tool is made.
    Set(c.variable, 0);
    EXPECT_EQ(c.tool->GetName(), TString(c.plain));
    Set(c.variable, c.value);
    EXPECT_EQ(c.tool->GetName(), TString(c.tutorial));
    Set(c.variable, 2);
    EXPECT_EQ(c.tool->GetName(), TString(c.plain));
  }
}

// ---- planting and digging ------------------------------------------------------------

TEST_F(PlayerTools, PlantingOnAnUndugBedIsTheWrongPlace) {
  StandInBed* bed = Bed(false);
  Start(new cActPlantFlower(TString("config/world1/plant_2.ini"), TString("plant2"), 30));
  log_.Take();
  objects_->DispatchEvent(bed, kActionMouseUp);
  // The whole log is compared, so the order counts too: the shop's click mode is announced both
  // before and after the wrong planting, and the tool's own name comes last.
  EXPECT_EQ(log_.Take(), "bed1:ShopClick:1 bed1:WrongPlanting:1 bed1:ShopClick:1 bed1:PlantFlower:2");
  EXPECT_EQ(Get("money"), 100);
  EXPECT_EQ(bed->plant, nullptr);
  EXPECT_EQ(Current(), TString("ShopClick"));
  // The list is already empty here without an Update in between.
  EXPECT_EQ(objects_->GetPersistentCount(), 0u);
}

TEST_F(PlayerTools, PlantingTable) {
  struct Case {
    const char* what;
    bool occupied, refuses;
    int hintBefore, hintAfter;
    int money;
    bool planted;
  };
  // A flower planted is the planting lesson, taught (1) or not (0); a
  // refused one is none.
  const Case cases[] = {
      {"a dug bed", false, false, 0, 2, 70, true},
      {"the planting tutorial's step", false, false, 1, 2, 70, true},
      {"an occupied bed refuses", true, false, 1, 1, 100, false},
      {"a bed that makes no plant", false, true, 0, 0, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Variables outlast a case, so each one sets everything it depends on.
    Set("money", 100);
    Set("hint_plant_flower", c.hintBefore);
    Set("loading_flag", 0);
    StandInBed* bed = Bed(true);
    // While the variable is 1 the tool goes by its tutorial name, so the bed is given the tag of
    // that name.
    if (c.hintBefore == 1) bed->AddActionTag(TString("ActHintCamomilePlant_1"));
    StandInPlant* old = c.occupied ? Planted(bed) : nullptr;
    bed->refusePlanting = c.refuses;
    Start(new cActPlantFlower(TString("config/world1/plant_2.ini"), TString("plant2"), 30));
    objects_->DispatchEvent(bed, kActionMouseUp);
    EXPECT_EQ(Get("money"), c.money);
    EXPECT_EQ(Get("hint_plant_flower"), c.hintAfter);
    if (c.occupied) {
      // Compares the pointer, so a replacement of the same kind would not pass for the old plant.
      EXPECT_EQ(bed->plant.get(), old);
    }
    if (c.planted) {
      ASSERT_NE(bed->plant, nullptr);
      // The tool was given plant_2.ini, while Planted uses plant_1.ini; kind 2 shows that the
      // tool's own flower went in.
      EXPECT_EQ(bed->plant->kind, 2);
    }
    // The tool ends: the shop's click mode is current and the shop is told.
    EXPECT_EQ(Current(), TString("ShopClick"));
    EXPECT_EQ(Asked(), "reset");
    // The tool no longer is the current action, but it may stay in the persistent list until the
    // next update.
    objects_->Update(0.01f);
    EXPECT_EQ(objects_->GetPersistentCount(), 0u);
  }
  // Checked after the loop: the bed that made no plant must also have left this line in the log.
  EXPECT_TRUE(Contains("made no plant; nothing is charged")) << LogText();
}

TEST_F(PlayerTools, DiggingTable) {
  struct Case {
    const char* what;
    int dig, shovel;
    int money, digAfter, shovelAfter;
  };
  // The shovel costs 12 in each row, so 88 of 100 is left whether or not a lesson is on. In the
  // last row both steps go straight from 0 to 2, so the lesson does not come up after the bed is
  // already dug.
  const Case cases[] = {
      {"plain", 2, 2, 88, 2, 2},
      {"the dig lesson's bed costs what the tip says", 1, 2, 88, 2, 2},
      {"the first dig of a new player, before the lesson: the lesson is done", 0, 0, 88, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("money", 100);
    Set("hint_dig", c.dig);
    Set("hint_shovel", c.shovel);
    StandInBed* bed = Bed(false);
    // During the dig lesson the tool is named ActHintDig, and the bed has to carry that tag.
    if (c.dig == 1) bed->AddActionTag(TString("ActHintDig"));
    Start(new cActRemoveWeed(12));
    log_.Take();
    objects_->DispatchEvent(bed, kActionMouseUp);
    EXPECT_TRUE(bed->dug);
    EXPECT_EQ(Get("money"), c.money);
    EXPECT_EQ(Get("hint_dig"), c.digAfter);
    EXPECT_EQ(Get("hint_shovel"), c.shovelAfter);
    EXPECT_EQ(Current(), TString("ShopClick"));
  }
}

// A flower or a dig the money does not cover is refused on the bed too (the
// shop's buttons ask first, but a tool in hand outlives a purchase between
// them): nothing is charged and the bed stays as it was.
TEST_F(PlayerTools, ABedRefusesWhatTheMoneyDoesNotCover) {
  // All lessons are set aside, so the tools keep their plain names and the beds need no tutorial
  // tag. What is left to decide is the money alone.
  Set("hint_plant_flower", 0);
  Set("hint_dig", 2);
  Set("hint_shovel", 2);
  Set("loading_flag", 0);
  // One below the price of 30, the nearest amount that must be refused; 11 against 12 does the
  // same for digging.
  Set("money", 29);
  StandInBed* dug = Bed(true);
  Start(new cActPlantFlower(TString("config/world1/plant_2.ini"), TString("plant2"), 30));
  objects_->DispatchEvent(dug, kActionMouseUp);
  EXPECT_EQ(Get("money"), 29);
  EXPECT_EQ(dug->plant, nullptr);
  Set("money", 11);
  StandInBed* weeds = Bed(false);
  Start(new cActRemoveWeed(12));
  objects_->DispatchEvent(weeds, kActionMouseUp);
  EXPECT_EQ(Get("money"), 11);
  EXPECT_FALSE(weeds->dug);
}

// The first shop's lessons: the shovel taken while its card shows asks for a
// bed, the camomile taken for the dug bed; outside them taking a tool
// changes no step.
TEST_F(PlayerTools, TakingTheLessonsToolMovesTheLessonOn) {
  // make is a function and not a tool, because the manager takes over what Start is given and
  // every case needs a fresh one.
  struct Case {
    const char* what;
    std::function<aAction*()> make;
    std::vector<std::pair<const char*, int>> before, after;
  };
  // In a lesson, taking the tool closes the step that asked for it and opens the one that asks for
  // a bed: "hint_shovel" goes from 1 to 2 and "hint_dig" from 0 to 1. Outside it both values must
  // come back as they were.
  const Case cases[] = {
      {"the shovel in its lesson",
       [] { return new cActRemoveWeed(1); },
       {{"hint_shovel", 1}, {"hint_dig", 0}},
       {{"hint_shovel", 2}, {"hint_dig", 1}}},
      {"the shovel outside it",
       [] { return new cActRemoveWeed(1); },
       {{"hint_shovel", 2}, {"hint_dig", 2}},
       {{"hint_shovel", 2}, {"hint_dig", 2}}},
      {"the camomile in its lesson",
       [] { return new cActPlantFlower(TString("p"), TString("c"), 1); },
       {{"hint_camomile", 1}, {"hint_plant_flower", 0}},
       {{"hint_camomile", 2}, {"hint_plant_flower", 1}}},
      {"a flower outside it",
       [] { return new cActPlantFlower(TString("p"), TString("c"), 1); },
       {{"hint_camomile", 0}, {"hint_plant_flower", 0}},
       {{"hint_camomile", 0}, {"hint_plant_flower", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : c.before) Set(name, value);
    Start(c.make());
    for (const auto& [name, value] : c.after) EXPECT_EQ(Get(name), value) << name;
    // Puts the tool away, so the next case again starts from the shop's click mode.
    objects_->StartAction(new cActPersistent(TString("ShopClick")));
  }
}

TEST_F(PlayerTools, CancellingDuringTutorialsLeavesNoClickMode) {
  struct Case {
    const char* what;
    std::function<aAction*()> make;
    std::vector<std::pair<const char*, int>> before, after;
    const char* current;
  };
  // Cancelling takes a lesson one step back: the step waiting for a click returns to 0 and the one
  // asking for the tool is 1 again. Which click mode follows depends on the tool: selling and
  // spell lessons leave NullAction, digging and planting ShopClick, and the butterfly GameClick.
  const Case cases[] = {
      {"dig tutorial: the shovel is asked for again, the shop takes presses",
       [] { return new cActRemoveWeed(1); },
       {{"hint_dig", 1}},
       {{"hint_dig", 0}, {"hint_shovel", 1}},
       "ShopClick"},
      {"first sell tutorial",
       [] { return new cActSellPlant(); },
       {{"hint_sell_click", 1}},
       {{"hint_sell_click", 0}, {"hint_sell_plant", 1}},
       "NullAction"},
      {"second sell tutorial",
       [] { return new cActSellPlant(); },
       {{"hint_sell_click2", 1}},
       {{"hint_sell_click2", 0}, {"hint_sell_plant2", 1}},
       "NullAction"},
      {"spell placing tutorial",
       [] { return new cActBuyPotion(2, TString("c"), 5); },
       {{"hint_place_spell", 2}},
       {{"hint_place_spell", 0}, {"hint_spells", 1}},
       "NullAction"},
      {"planting outside the tutorial",
       [] { return new cActPlantFlower(TString("p"), TString("c"), 1); },
       {{"hint_plant_flower", 0}},
       {},
       "ShopClick"},
      {"planting tutorial: the flower is asked for again",
       [] { return new cActPlantFlower(TString("p"), TString("c"), 1); },
       {{"hint_plant_flower", 1}, {"hint_camomile", 2}},
       {{"hint_plant_flower", 0}, {"hint_camomile", 1}},
       "ShopClick"},
      {"butterfly", [] { return new cActButterfly(nullptr, TPoint(0, 0)); }, {}, {}, "GameClick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears away what the case before left in hand, so the mode checked at the end is the result
    // of this cancel.
    objects_->StartAction(new cActPersistent(TString("NullAction")));
    objects_->CancelAction(false);
    // The steps are set before the tool starts, since taking a tool can move a lesson by itself.
    for (const auto& [name, value] : c.before) Set(name, value);
    Start(c.make());
    objects_->CancelAction(true);
    for (const auto& [name, value] : c.after) EXPECT_EQ(Get(name), value) << name;
    EXPECT_EQ(Current(), TString(c.current));
  }
}

// ---- selling --------------------------------------------------------------------------

TEST_F(PlayerTools, SellingAsksAndWaitsForTheAnswer) {
  for (bool sell : {false, true}) {
    SCOPED_TRACE(sell);
    // Set again in each pass, because the click moves it on to 2 whatever the answer will be.
    Set("hint_sell_click", 1);
    StandInBed* bed = Bed(true);
    StandInPlant* plant = Planted(bed);
    plant->name = TString("Rose of the third level");
    // Here the plant is the thing clicked, so the plant and not the bed carries the lesson's tag.
    plant->AddActionTag(TString("ActHintSellClick"));
    auto* tool = new cActSellPlant();
    Start(tool);
    objects_->DispatchEvent(plant, kActionMouseUp);
    EXPECT_EQ(Asked(), "sell:Rose of the third level");
    EXPECT_EQ(Get("hint_sell_click"), 2);
    // The answer function exists only while the question is open: it appears with the question and
    // is nil again once answered.
    EXPECT_EQ(Global("SellPlant"), "<function>");
    // The tool waits in the persistent list for as long as no answer came.
    for (int i = 0; i < 3; ++i) objects_->Update(0.5f);
    EXPECT_EQ(objects_->GetPersistentCount(), 1u);
    ASSERT_EQ(Run(sell ? "SellPlant(true)" : "SellPlant(false)"), "");
    EXPECT_EQ(Global("SellPlant"), "<nil>");
    // The answer's actions are processed before the bed is looked at; for a sale this is where the
    // plant has to be gone.
    objects_->GM_ProcessGOActions();
    EXPECT_EQ(bed->plant == nullptr, sell);
    // The bed is the second one in the second pass, so its name in the log is put together from
    // its number.
    EXPECT_EQ(log_.Has("bed" + std::to_string(bed->number) + ":DestroyPlant:1"), sell);
    objects_->Update(0.01f);
    EXPECT_EQ(objects_->GetPersistentCount(), 0u);
    log_.Take();
  }
}

TEST_F(PlayerTools, PlantNamesReachTheQuestionAsTheyAre) {
  // Names with quotes, closing brackets, a backslash, a line break, a comment mark, and an empty
  // one. If a name were pasted into script text, the first could end the string early and set
  // gHit.
  const std::string names[] = {"It's ]] '; gHit=1 --", "back\\slash\nline", "\"quoted\"", "[[long]]", ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    StandInPlant* plant = Planted(Bed(true));
    plant->name = TString(name.c_str());
    Start(new cActSellPlant());
    objects_->DispatchEvent(plant, kActionMouseUp);
    EXPECT_EQ(Asked(), "sell:" + name);
    EXPECT_EQ(Global("gHit"), "<nil>");
    // Closes the question, so the next name meets a new tool and a new answer function.
    ASSERT_EQ(Run("SellPlant(false)"), "");
  }
}

TEST_F(PlayerTools, QuestionsThatCannotRunEndTheirTools) {
  // Two ways in which a question cannot be asked: the function is missing, or the name holds
  // something that cannot be called.
  ASSERT_EQ(Run("AskForSell = nil; AskForPotionReplace = 'not a function'"), "");
  StandInPlant* plant = Planted(Bed(true));
  Start(new cActSellPlant());
  objects_->DispatchEvent(plant, kActionMouseUp);
  // No answer function may stay behind when its question never reached the player.
  EXPECT_EQ(Global("SellPlant"), "<nil>");
  Set("selected_slot", 1);
  Set("magic_object_slot_1", 2);
  Start(new cActBuyPotion(3, TString("potion3"), 20));
  objects_->DispatchEvent(plant, kActionMouseUp);
  EXPECT_EQ(Global("DoBuyPotion"), "<nil>");
  objects_->Update(0.01f);
  EXPECT_EQ(objects_->GetPersistentCount(), 0u);
  // The potion already held and the money are untouched, since no replacement was agreed to.
  EXPECT_EQ(Get("magic_object_slot_1"), 2);
  EXPECT_EQ(Get("money"), 100);
}

TEST_F(PlayerTools, ObjectsThatDieBeforeTheAnswerEndTheToolWithNothingDone) {
  // Three rounds follow: a sale answered after the plant is gone, a sale never answered, and a
  // potion answered after its target is gone.
  StandInBed* bed = Bed(true);
  StandInPlant* plant = Planted(bed);
  Start(new cActSellPlant());
  objects_->DispatchEvent(plant, kActionMouseUp);
  // The garden closes: the bed and its plant go while the question is open.
  beds_.clear();
  // An answer that still arrives sells nothing.
  ASSERT_EQ(Run("local f = SellPlant; f(true)"), "");
  EXPECT_EQ(CountAllEffects(), 0u);
  objects_->Update(0.01f);
  EXPECT_EQ(objects_->GetPersistentCount(), 0u);

  // Without an answer the tool ends at the next update.
  plant = Planted(Bed(true));
  Start(new cActSellPlant());
  objects_->DispatchEvent(plant, kActionMouseUp);
  // From here plant points to a destroyed object; the tool has to notice that by itself at the
  // update.
  beds_.clear();
  objects_->Update(0.01f);
  EXPECT_EQ(objects_->GetPersistentCount(), 0u);
  EXPECT_EQ(Global("SellPlant"), "<nil>");

  // The potion slot's object dies: the answer replaces nothing.
  Set("selected_slot", 2);
  // The slot must hold a potion already, otherwise the tool would buy at once and ask nothing.
  Set("magic_object_slot_2", 1);
  plant = Planted(Bed(true));
  plant->AddActionTag(TString("BuyPotion"));
  Start(new cActBuyPotion(3, TString("potion3"), 20));
  objects_->DispatchEvent(plant, kActionMouseUp);
  beds_.clear();
  ASSERT_EQ(Run("DoBuyPotion(true)"), "");
  // Even a yes changes neither the slot nor the money.
  EXPECT_EQ(Get("magic_object_slot_2"), 1);
  EXPECT_EQ(Get("money"), 100);
}

// ---- potions ---------------------------------------------------------------------------

TEST_F(PlayerTools, BuyingPotionsTable) {
  // slot is the value of "selected_slot", held1 and held2 are the potions there before the click,
  // and the last four fields are the state expected afterwards.
  struct Case {
    const char* what;
    int slot, held1, held2;
    const char* answer;  // null: no question is expected
    int slot1, count1, slot2, money;
  };
  // A purchase puts kind 3 into the slot and takes 20, leaving 80; in slot 1 the count also
  // becomes 6. Slots 0 and 5 buy nothing. In the last row the slot is unselected in the same
  // script that says yes, so the choice must be read again when the answer comes.
  const Case cases[] = {
      {"empty slot 1", 1, 0, 0, nullptr, 3, 6, 0, 80},
      {"empty slot 2", 2, 1, 0, nullptr, 1, 0, 3, 80},
      {"no slot chosen", 0, 0, 0, nullptr, 0, 0, 0, 100},
      {"a slot above 2", 5, 0, 0, nullptr, 0, 0, 0, 100},
      {"replace slot 1", 1, 2, 0, "DoBuyPotion(true)", 3, 6, 0, 80},
      {"keep slot 1", 1, 2, 0, "DoBuyPotion(false)", 2, 0, 0, 100},
      {"the slot was unselected before the answer", 1, 2, 0,
       "SetItemCount('selected_slot', 0); DoBuyPotion(true)", 2, 0, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("money", 100);
    Set("selected_slot", c.slot);
    Set("magic_object_slot_1", c.held1);
    Set("magic_object_slot_2", c.held2);
    Set("magic_object_slot_count_1", 0);
    StandInPlant* target = Planted(Bed(true));
    // Outside its lesson the tool is named BuyPotion, and the target carries that tag.
    target->AddActionTag(TString("BuyPotion"));
    auto* tool = new cActBuyPotion(3, TString("potion3"), 20);
    Start(tool);
    // The kind is stored on taking the tool, before a slot is clicked.
    EXPECT_EQ(Get("selected_potion"), 3);
    objects_->DispatchEvent(target, kActionMouseUp);
    if (c.answer) {
      // The question carries the name from the shipped texts, not the "potion3" the tool was made
      // with.
      EXPECT_EQ(Asked(), "potion:Bug-bane potion");
      objects_->Update(0.01f);
      EXPECT_EQ(Get("magic_object_slot_1"), c.held1) << "unchanged before the answer";
      ASSERT_EQ(Run(c.answer), "");
    } else {
      EXPECT_EQ(Asked(), "");
      // An empty slot is filled without asking, so no answer function may be registered.
      EXPECT_EQ(Global("DoBuyPotion"), "<nil>");
    }
    EXPECT_EQ(Get("magic_object_slot_1"), c.slot1);
    EXPECT_EQ(Get("magic_object_slot_count_1"), c.count1);
    EXPECT_EQ(Get("magic_object_slot_2"), c.slot2);
    EXPECT_EQ(Get("money"), c.money);
    objects_->Update(0.01f);
    // Slot 5 is refused but still ends the tool, while with no slot chosen it stays in hand and
    // the player can go on to choose one.
    if (c.slot >= 1) {
      EXPECT_EQ(objects_->GetPersistentCount(), 0u) << "the tool ended";
      EXPECT_EQ(Current(), TString("ShopClick"));
    } else {
      EXPECT_EQ(objects_->GetCurrentAction(), tool) << "still in hand";
    }
    // Drops the tool that the unselected case leaves in hand, so that the next case starts without
    // it.
    objects_->CancelAction(false);
  }
}

// ---- the butterfly ----------------------------------------------------------------------

TEST_F(PlayerTools, ButterflyTargetHearsOfTheLandingOnce) {
  for (bool targetDies : {false, true}) {
    SCOPED_TRACE(targetDies);
    Set("hint_click_butterfly_target", 1);
    // The tool is given a pointer to this local, so the flight has to be over before the pass
    // ends; the loop below runs it out.
    StandInBud bud(&log_, "bud", nullptr);
    StandInBed* target = Bed(true);
    target->AddActionTag(TString("HintClickMe1"));
    target->PlaceAt(TPoint(400, 300));
    Start(new cActButterfly(&bud, TPoint(100, 100)));
    log_.Take();
    // The butterfly answers to the press, where the other tools here are sent the release.
    objects_->DispatchEvent(target, kActionMouseDown);
    EXPECT_EQ(Get("hint_click_butterfly_target"), 2);
    EXPECT_TRUE(bud.hidden);
    // The normal click mode is back at once, while the butterfly flies on in the persistent list.
    EXPECT_EQ(Current(), TString("GameClick"));
    // The target goes after the click and before the landing, so the flight must finish without
    // it.
    if (targetDies) beds_.clear();
    int updates = 0;
    // At 0.02 a step, 2000 updates make 40 seconds of game time; the limit turns a flight that
    // never ends into a failure instead of a hang.
    while (objects_->GetPersistentCount() > 0 && updates < 2000) {
      objects_->Update(0.02f);
      ++updates;
    }
    EXPECT_LT(updates, 2000) << "the butterfly never left";
    int landings = 0;
    // Each matching line adds 1. The log was emptied just before the click, so only landings of
    // this flight are counted.
    for (const std::string& line : log_.lines) landings += line.find(":Butterfly:0") != std::string::npos;
    EXPECT_EQ(landings, targetDies ? 0 : 1) << log_.Take();
    // The message above is built only on failure, so the log is emptied here for the next pass in
    // either case.
    log_.Take();
  }
}

}  // namespace
