// The garden screen's script functions, called by one script of the game's
// dialect with edge values: numbers truncated toward zero and held to their
// range, missing arguments, texts where numbers belong; what each one
// starts, shows, stores and plays.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/tools/player_tools.h"
#include "tests/support/garden/garden_screen_fixture.h"

namespace {

using thornmere_test::StandInPest;

// Style entries for OpenGarden. The seedbed path must stay the same as the file SetUp writes,
// whose layout gives the two beds the tests reach as Beds()[0] and Beds()[1].
const char* const kApiStyle = R"(
  config_seedbed = 'config/world3/seedbed.ini',
  config_fountain = 'config/world3/fountain.ini',
)";

// The pop-ups sit inside 'panel', and the body of plant_info_pop_up one window deeper still, so a
// lookup limited to direct children would miss them. sell_pop_up has no body at all, which is why
// its words are not compared.
const char* const kApiChildren = R"(
  Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
  Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
  Window { name = 'panel', x = 100, y = 100, w = 400, h = 300,
    Window { name = 'dig_pop_up', x = 0, y = 0, w = 100, h = 30, Text { name = 'body', w = 100, h = 30, label = '#' } },
    Window { name = 'plant_pop_up', x = 0, y = 0, w = 100, h = 30, Text { name = 'body', w = 100, h = 30, label = '#' } },
    Window { name = 'sell_pop_up', x = 0, y = 0, w = 100, h = 30 },
    Window { name = 'plant_info_pop_up', x = 0, y = 0, w = 100, h = 30,
      Window { name = 'deeper', w = 100, h = 30, Text { name = 'body', w = 100, h = 30, label = '#' } } },
  },
)";

// Each test gets a freshly opened screen of garden 3 and drives it through Run with script text,
// then reads the result from the windows, the current action, the game variables or the sounds.
class ScreenScript : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    // The garden number, the settings files and the fountain's charge are laid down before
    // OpenGarden, so the screen opens with them in place.
    Set("curr_garden", 3);
    WriteAsset("config/world3/seedbed.ini",
               "[LAYOUT]\ncount = 2\nposition_1 = 100,100\nposition_2 = 300,100\n");
    WriteAsset("config/world3/initial_resources.lua", "initial_resources = { level_time = 60, money = 10 }");
    garden->fountainCharge = 2.1f;
    screen = OpenGarden(kApiStyle, kApiChildren);
    ASSERT_NE(screen, nullptr);
    // All four pop-ups start hidden, so one that is visible later was shown by the call under
    // test.
    Run("for _, n in ipairs({'dig_pop_up', 'plant_pop_up', 'sell_pop_up', 'plant_info_pop_up'}) do "
        "EnableWindow(n, false) end");
  }
  // The -1 lets the search go below the direct children. The name has to exist in kApiChildren,
  // since callers use the result without a null check.
  TWindow* Child(const char* name) { return screen->FindChild(TString(name), -1); }
  std::string Body(const char* popUp) {
    TWindow* body = Child(popUp)->FindChild(TString("body"), -1);
    TText* text = body ? body->CastToText() : nullptr;
    return text ? std::string(text->GetText().CStr()) : "<none>";
  }
  // Null when the tool in hand is of another class. Callers that read through the result must
  // first know which action is current.
  template <class Tool>
  Tool* Current() {
    return dynamic_cast<Tool*>(Objects()->GetCurrentAction());
  }

  cGameWindow* screen = nullptr;
};

TEST_F(ScreenScript, GardenNamesAndTheDayQuestion) {
  // The same garden number 3 appears in two spellings: with an underscore and a closing slash in
  // the path, with neither in the name.
  Run("gPath, gName, gDay = GetCurrGardenPath(), GetCurrGardenString(), IsDay()");
  EXPECT_EQ(Global("gPath"), "game/garden_3/");
  EXPECT_EQ(Global("gName"), "garden3");
  struct Case {
    int phase;
    const char* day;
  };
  // Only phase 1 answers true; phases 0, 2, 3 and 4 are all no day. The phase is set on the open
  // screen and the question is asked again each time, so an answer kept from an earlier phase
  // would fail.
  for (const Case& c :
       {Case{0, "false"}, Case{1, "true"}, Case{2, "false"}, Case{3, "false"}, Case{4, "false"}}) {
    screen->SetGamePhase(c.phase);
    Run("gDay = IsDay()");
    EXPECT_EQ(Global("gDay"), c.day) << c.phase;
  }
}

TEST_F(ScreenScript, ToolsStartWithTheirArgumentsConverted) {
  struct Case {
    const char* call;
    const char* name;
    std::function<void()> check;
  };
  // Prices are cut toward zero, so -7.9 gives -7 where rounding down would give -8. 1e300 is held
  // at INT32_MAX, a missing price is 0, and the text '15' counts as the number 15.
  const Case cases[] = {
      {"StartRemoveWeed(12.9)", "RemoveWeed", [&] { EXPECT_EQ(Current<cActRemoveWeed>()->GetPrice(), 12); }},
      {"StartRemoveWeed(-7.9)", "RemoveWeed", [&] { EXPECT_EQ(Current<cActRemoveWeed>()->GetPrice(), -7); }},
      {"StartRemoveWeed(1e300)", "RemoveWeed",
       [&] { EXPECT_EQ(Current<cActRemoveWeed>()->GetPrice(), INT32_MAX); }},
      {"StartRemoveWeed()", "RemoveWeed", [&] { EXPECT_EQ(Current<cActRemoveWeed>()->GetPrice(), 0); }},
      {"StartRemoveWeed('15')", "RemoveWeed", [&] { EXPECT_EQ(Current<cActRemoveWeed>()->GetPrice(), 15); }},
      {"StartSellFlower(1, 2, 3)", "SellFlower", [&] { EXPECT_NE(Current<cActSellPlant>(), nullptr); }},
      {"StartPlantFlower('config/world3/plant_2.ini', 'eden', 30.7)", "PlantFlower",
       [&] {
         EXPECT_EQ(Current<cActPlantFlower>()->GetPlantConfig(), TString("config/world3/plant_2.ini"));
         EXPECT_EQ(Current<cActPlantFlower>()->GetPrice(), 30);
       }},
      {"StartPlantFlower(7)", "PlantFlower",
       [&] {
         // A number where the path belongs is taken as its text, and the price left out becomes 0.
         EXPECT_EQ(Current<cActPlantFlower>()->GetPlantConfig(), TString("7"));
         EXPECT_EQ(Current<cActPlantFlower>()->GetPrice(), 0);
       }},
      {"StartBuyPotion(2.99, 'poison0', -0.5)", "BuyPotion",
       [&] {
         // 2.99 is cut to kind 2, and -0.5 is cut to a price of 0. The kind is also stored in
         // "selected_potion" as soon as the tool starts.
         EXPECT_EQ(Current<cActBuyPotion>()->GetPotionKind(), 2);
         EXPECT_EQ(Current<cActBuyPotion>()->GetPrice(), 0);
         EXPECT_EQ(Get("selected_potion"), 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(c.call);
    // This has to stop the test on a mismatch: the checks read through Current, which is null for
    // a tool of another class.
    ASSERT_EQ(Objects()->GetActionName(), TString(c.name));
    c.check();
  }
}

TEST_F(ScreenScript, SeedbedPopUpsFollowTheCurrentAction) {
  struct Case {
    const char* action;
    const char* shown;  // null: none
  };
  // The tutorial name of the planting tool leads to the same pop-up as its plain name. ShopClick,
  // with no tool in hand, brings the information pop-up, while GameClick and NullAction bring
  // none.
  const Case cases[] = {{"RemoveWeed", "dig_pop_up"},
                        {"PlantFlower", "plant_pop_up"},
                        {"ActHintCamomilePlant_1", "plant_pop_up"},
                        {"SellFlower", "sell_pop_up"},
                        {"ShopClick", "plant_info_pop_up"},
                        {"GameClick", nullptr},
                        {"NullAction", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Needed in each round because SeedbedOnExit leaves the information pop-up up: without it the
    // GameClick case would still see the one from ShopClick.
    Run("for _, n in ipairs({'dig_pop_up', 'plant_pop_up', 'sell_pop_up', 'plant_info_pop_up'}) do "
        "EnableWindow(n, false) end");
    // A bare cActPersistent carrying just the name is enough here, so the pop-up is chosen by the
    // action's name and not by the tool's class.
    Objects()->StartAction(new cActPersistent(TString(c.action)));
    // The position is cut toward zero, 40.9 to 40 and -12.5 to -12. The brackets and quotes in the
    // words must reach the body unchanged.
    Run("SeedbedOnEnter(40.9, -12.5, 'Dig [[here]] \\'now\\'')");
    for (const char* popUp : {"dig_pop_up", "plant_pop_up", "sell_pop_up", "plant_info_pop_up"})
      EXPECT_EQ(Child(popUp)->IsVisible(), c.shown && std::string(popUp) == c.shown) << popUp;
    if (!c.shown) continue;
    EXPECT_EQ(Child(c.shown)->GetRect().left, 40);
    EXPECT_EQ(Child(c.shown)->GetRect().top, -12);
    if (std::string(c.shown) != "sell_pop_up") {
      EXPECT_EQ(Body(c.shown), "Dig [[here]] 'now'");
    }
    // Leaving hides every pop-up but the information one.
    Run("SeedbedOnExit()");
    EXPECT_EQ(Child(c.shown)->IsVisible(), std::string(c.shown) == "plant_info_pop_up");
  }
}

// A bed names no words of its own: the pop-up of the action shows its
// label's words, and with no words to show (no such label) no empty card
// comes up at all.
TEST_F(ScreenScript, ABedsPopUpWithoutWordsOfItsOwnShowsItsLabelOrNothing) {
  WriteAsset("popups.xml",
             "<Workbook><Worksheet><Table><Row><Cell><Data>GARDEN_POPUP_DIG</Data></Cell><Cell><Data>Dig "
             "here</Data></Cell></Row></Table></Worksheet></Workbook>");
  TStringTable strings;
  ASSERT_TRUE(strings.Load(TString("popups.xml")));
  // The table is a local of this test, so it must be taken out again before the test returns. The
  // ASSERT above comes first, so a failed load leaves nothing set.
  SetStringTable(&strings);
  struct Case {
    const char* action;
    const char* popUp;
    const char* words;  // null: not shown
  } const cases[] = {{"RemoveWeed", "dig_pop_up", "Dig here"}, {"PlantFlower", "plant_pop_up", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Shown beforehand, so the case without words proves that the call hides a pop-up and does not
    // merely fail to show it.
    Child(c.popUp)->SetVisible(true);
    Objects()->StartAction(new cActPersistent(TString(c.action)));
    Run("SeedbedOnEnter(40, 10)");
    EXPECT_EQ(Child(c.popUp)->IsVisible(), c.words != nullptr);
    if (c.words) {
      EXPECT_EQ(Body(c.popUp), c.words);
    }
  }
  SetStringTable(nullptr);
}

TEST_F(ScreenScript, PestsComeFromTheFactoryAndFreezeOnce) {
  // Pest kinds run from 1 to 4: the values on either side, a negative one and a text that is no
  // number create nothing.
  Run("GenerateBug(0); GenerateBug(5); GenerateBug(-1); GenerateBug('x')");
  EXPECT_TRUE(screen->GetPests().empty());
  // 2.9 is cut to kind 2, and 1 and 4 are the two ends of the range.
  Run("GenerateBug(2.9); GenerateBug(1); GenerateBug(4)");
  ASSERT_EQ(screen->GetPests().size(), 3u);
  EXPECT_EQ(static_cast<StandInPest*>(screen->GetPests()[0].get())->type, 2);
  // The second pest is already gone when the potion is used, so it must be passed over: the kills
  // come out as 1, 0, 1.
  static_cast<StandInPest*>(screen->GetPests()[1].get())->state = cBeetle::kGone;
  const int money = Get("money");
  // Drops the sounds made so far, so the comparison below sees the potion's alone.
  TakeSounds();
  Run("MagicPotionFreezeBugs()");
  std::vector<int> kills;
  for (const auto& pest : screen->GetPests()) kills.push_back(static_cast<StandInPest*>(pest.get())->kills);
  EXPECT_EQ(kills, std::vector<int>({1, 0, 1}));
  EXPECT_EQ(Get("money"), money + 10);
  EXPECT_EQ(screen->GetPests().size(), 3u) << "the killed stay until the day ends";
  EXPECT_EQ(TakeSounds(), "audio/sfx/game/bugkilling_potion_effect.ogg");
  EXPECT_EQ(screen->GetBugsSpell()->fxState, TFxSprite::kActive);
}

TEST_F(ScreenScript, PotionsPlayTheirSoundsAndReachTheGarden) {
  auto* bed = garden->Beds()[0];
  bed->PlantFlower(TString("config/world3/plant_1.ini"), true);
  bed->plant->GrowBud();
  // Planting and growing are processed, and the log and sounds emptied, before the potion is used;
  // what is found afterwards comes from the potion.
  Objects()->GM_ProcessGOActions();
  garden->log.Take();
  TakeSounds();
  Run("MagicPotionCollectHarvest()");
  Objects()->GM_ProcessGOActions();
  const std::string harvest = TakeSounds();
  // rfind with position 0 tests for a beginning: the potion's own sound comes first, then a fruit
  // sound whose number varies.
  EXPECT_EQ(harvest.rfind("audio/sfx/game/harvest_potion_effect.ogg audio/sfx/game/player_harvest_fruit", 0),
            0u)
      << harvest;
  // The fifth character from the end stands just before ".ogg", so a name ending in "fruit3.ogg"
  // yields '3'. Numbers 1 to 5 are accepted.
  const char last = harvest.back() == 'g' ? harvest[harvest.size() - 5] : '?';
  EXPECT_TRUE(last >= '1' && last <= '5') << harvest;
  EXPECT_TRUE(garden->log.Has("bed1.plant.bud:CollectHarvest:1")) << garden->log.Take();
  EXPECT_EQ(screen->GetHarvestSpell()->fxState, TFxSprite::kActive);

  Run("MagicPotionWaterFlowers()");
  Objects()->GM_ProcessGOActions();
  const std::string rain = TakeSounds();
  // Counts the occurrences by searching on from one past the last hit; the rain sound has to be
  // played exactly twice.
  std::size_t rains = 0;
  for (std::size_t at = rain.find("rain_potion_effect"); at != std::string::npos;
       at = rain.find("rain_potion_effect", at + 1))
    ++rains;
  EXPECT_EQ(rains, 2u) << rain;
  EXPECT_TRUE(garden->log.Has("bed1.plant:WaterPlants:1"));
  EXPECT_EQ(screen->GetWaterSpell()->fxState, TFxSprite::kActive);
}

TEST_F(ScreenScript, DumpStoresBedsAndTheFountainRoundedUp) {
  struct Case {
    float charge;
    int stored;
  };
  // A started unit counts as a whole one: 2.1 is stored as 3, while 2.0 stays 2. -0.5 rounds up to
  // 0, and 1e12, too large for an int, is held at INT32_MAX.
  for (const Case& c :
       {Case{2.1f, 3}, Case{2.0f, 2}, Case{0.0f, 0}, Case{-0.5f, 0}, Case{1e12f, INT32_MAX}}) {
    SCOPED_TRACE(c.charge);
    garden->Fountain()->charge = c.charge;
    // The list counts from 0 and the variables from 1, so Beds()[1] is stored as
    // "seedbed_2_digged".
    garden->Beds()[1]->dug = true;
    Run("Dump()");
    EXPECT_EQ(Get("fountain_charge"), c.stored);
    EXPECT_EQ(Get("seedbed_2_digged"), 1);
    EXPECT_EQ(Get("seedbed_1_digged"), 0);
  }
}

TEST_F(ScreenScript, QuestInfoSwitchShopAndSunshine) {
  // The argument follows the script language's own truth: an empty text allows the information,
  // while nil and a missing argument forbid it.
  Run("SetAllowQuestInfo(1)");
  EXPECT_TRUE(screen->IsQuestInfoAllowed());
  Run("SetAllowQuestInfo(nil)");
  EXPECT_FALSE(screen->IsQuestInfoAllowed());
  Run("SetAllowQuestInfo('')");
  EXPECT_TRUE(screen->IsQuestInfoAllowed());
  Run("SetAllowQuestInfo()");
  EXPECT_FALSE(screen->IsQuestInfoAllowed());
  // A tool is taken first, so that ShopClick afterwards can only come from ResetShopStarted.
  Run("StartRemoveWeed(1); ResetShopStarted()");
  EXPECT_EQ(Objects()->GetActionName(), TString("ShopClick"));
  Run("MakeSunShine()");
  ASSERT_NE(screen->GetNightCurve(), nullptr);
  EXPECT_EQ(screen->GetNightCurve()->GetDirection(), 1);
}

}  // namespace
