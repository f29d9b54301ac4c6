// The shipped hints (assets/config/hints.xml) with scripts/hint.lua and the
// string table: the file is well-formed for xmllint, every name game code
// forces and every arrow it shows exists, every hint has its text, forced
// hints wait to be forced, no hint shows once every step is done, and the
// skip control marks the tutorial skipped and its steps done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "tests/game/garden/hints/hint_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

// Every hint variable at the value a finished or skipped tutorial leaves it
// with (the garden's own list for the first garden's steps; the closing
// value of the hint for the others).
const std::map<std::string, int> kDone = {
    {"hint_group_welcome", 2},
    {"hint_start_day", 2},
    {"hint_harvest", 2},
    {"hint_watering", 2},
    {"hint_last_harvest", 2},
    {"hint_gate", 3},
    {"hint_camomile", 3},
    {"hint_plant_flower", 2},
    {"hint_plant_flower_success", 2},
    {"hint_pest", 2},
    {"hint_group_water", 2},
    {"hint_group_lab", 2},
    {"hint_water_reserve", 2},
    {"hint_buy_water", 1},
    {"hint_close", 1},
    {"hint_force_lab", 2},
    {"hint_enter_lab", 2},
    {"hint_see_harvest", 1},
    {"hint_potion_make", 2},
    {"hint_click_potion", 2},
    {"hint_potion_make_2", 2},
    {"hint_click_potion_2", 2},
    {"hint_good_job", 2},
    {"hint_great_job", 2},
    {"hint_harvest_more", 1},
    {"hint_go_back", 1},
    {"hint_new_plant", 2},
    {"hint_shovel", 3},
    {"hint_dig", 2},
    {"hint_sell_plant", 2},
    {"hint_sell_click", 2},
    {"hint_sell_plant2", 3},
    {"hint_sell_click2", 2},
    {"hint_upgrade_storage", 2},
    {"hint_upgrade_water_jug", 2},
    {"hint_mech_plants", 2},
    {"hint_mech_plants_buy", 1},
    {"hint_place_spell", 3},
    {"hint_spells", 2},
    {"hint_attack_scorpion", 2},
    {"hint_watering_dry", 2},
    {"hint_pest_die", 2},
    {"hint_bug_final_blow", 2},
    {"hint_click_water_plant", 2},
    {"hint_click_fertilizer_plant", 2},
    {"hint_click_power_plant", 2},
    {"hint_click_butterfly_plant", 3},
    {"hint_click_butterfly_target", 2},
    {"hint_click_magnet_plant", 3},
    {"hint_click_fountain", 2},
    {"hint_click_water_spell", 2},
    {"hint_click_bugs_spell", 2},
    {"hint_click_harvest_spell", 2},
    {"hint_sell_buds", 2},
    {"hint_sample", 1},
};

// The hints game code shows by name beside what they point at.
const char* const kForced[] = {
    "hint_harvest",
    "hint_last_harvest",
    "hint_watering",
    "hint_watering_dry",
    "hint_pest_die",
    "hint_bug_final_blow",
    "hint_click_water_plant",
    "hint_click_fertilizer_plant",
    "hint_click_power_plant",
    "hint_click_butterfly_plant",
    "hint_click_butterfly_target",
    "hint_click_magnet_plant",
    "hint_click_fountain",
    "hint_click_water_spell",
    "hint_click_bugs_spell",
    "hint_click_harvest_spell",
    "hint_sell_click2",
    "hint_sell_buds",
    "hint_sample",
};

class ShippedHints : public hint_test::HintFixture {
 protected:
  std::string Document() const override { return hint_test::ReadSourceFile("assets/config/hints.xml"); }
};

TEST_F(ShippedHints, FileIsWellFormedForXmllint) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  for (const char* file : {"assets/config/hints.xml", "assets/config/contexts.xml", "assets/strings.xml",
                           "assets/interface/game/pnl_tutorial/arrow.xml"}) {
    const std::string command = "xmllint --noout '" + thornmere_test::SourceDir() + "/" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << file;
  }
}

TEST_F(ShippedHints, ForcedNamesArrowsAndLabelsExist) {
  for (const char* name : kForced) EXPECT_NE(hints->FindHint(TString(name)), nullptr) << name;
  for (const char* arrow : {"arrow_click", "arrow_point"})
    EXPECT_EQ(overlay->GetArrows().count(TString(arrow)), 1u) << arrow;
  EXPECT_TRUE(table.Has(TString("HINT_SKIP_TUTORIAL")));
  std::set<std::string> seen;
  for (const auto& hint : hints->GetHints()) {
    const std::string name = hint->GetName().CStr();
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    EXPECT_TRUE(table.Has(hint->GetName())) << name;
    for (const cHintArrow& arrow : hint->GetArrows())
      EXPECT_EQ(overlay->GetArrows().count(arrow.name), 1u) << name << " " << arrow.name.CStr();
    // Every variable a hint closes on is listed with its done value (a
    // panel's state, "pnl_...", is the screen's, not a step).
    for (const auto& [variable, value] : hint->GetDeactivation()) {
      if (std::string(variable.CStr()).rfind("pnl_", 0) == 0) continue;
      EXPECT_EQ(kDone.count(variable.CStr()), 1u) << name << " " << variable.CStr();
    }
  }
}

// Every hint element of the file becomes a hint, in the file's order (a hint
// lacking one of its three required elements is skipped with a log line, so a
// gap here is a tutorial step the player never sees), and no comment is read
// as a hint. Python's ElementTree lists them.
TEST_F(ShippedHints, EveryHintOfTheFileLoads) {
  const auto listed = thornmere_test::RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "print(' '.join(h.tag for t in root.find('tutorials') for h in t))\n",
      Document());
  if (!listed) GTEST_SKIP() << "no /usr/bin/python3";
  std::string loaded;
  for (const auto& hint : hints->GetHints())
    loaded += (loaded.empty() ? "" : " ") + std::string(hint->GetName().CStr());
  EXPECT_EQ(loaded + "\n", *listed);
  // Nothing was skipped, the file's comments included.
  EXPECT_FALSE(Contains("is skipped")) << LogText();
}

// Attached with every variable at 0 (a new player) nothing forced shows; at
// the done values nothing at all shows, also when every listener is told.
TEST_F(ShippedHints, ForcedHintsWaitAndDoneStepsStayQuiet) {
  hints->AttachHints();
  store->NotifyAll();
  for (const char* name : kForced) EXPECT_EQ(hints->FindHint(TString(name))->GetState(), 0) << name;

  for (const auto& [name, value] : kDone) store->SetItemCount(TString(name.c_str()), value);
  Run("HM_HintSkipPress()");  // whatever the walk above showed goes
  hints->AttachHints();
  TakeSounds();
  store->NotifyAll();
  EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  EXPECT_EQ(TakeSounds(), "");
  for (const auto& hint : hints->GetHints()) EXPECT_EQ(hint->GetState(), 0) << hint->GetName().CStr();
}

// The tutorial's skip control: the tutorial counts as skipped, each of its
// steps is done and the panel goes.
TEST_F(ShippedHints, SkipMarksTheTutorialSkippedAndItsStepsDone) {
  hints->AttachHints();
  store->SetItemCount(TString("hint_group_welcome"), 1);
  ASSERT_EQ(overlay->GetCurrentHint(), hints->FindHint(TString("hint_group_welcome")));
  EXPECT_TRUE(PartVisible("skip_tutorial"));
  Run("HM_HintSkipPress()");
  EXPECT_EQ(store->GetCount(TString("tutorial_skipped")), 1);
  for (const char* step : {"hint_group_welcome", "hint_gate", "hint_buy_water", "hint_new_plant"})
    EXPECT_EQ(store->GetCount(TString(step)), kDone.at(step)) << step;
  EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  EXPECT_FALSE(PartVisible("hint"));
}

}  // namespace
