// The shipped hints (assets/config/hints.xml) with scripts/hint.lua and the
// string table: the file is well-formed for xmllint, every name game code
// forces and every arrow it shows exists, every hint has its text, forced
// hints wait to be forced, no hint shows once every step is done, no hint
// that is not forced can close where it shows, no hint's own activation
// command takes away what its arrows point at, and the skip control marks
// the tutorial skipped and its steps done at the values of the tutorial's
// one list (assets/config/tutorial.lua, read by Debian's Lua 5.1), which
// names every step of the first garden's tutorial once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/framework/ui/control.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "tests/game/garden/hints/hint_test_support.h"
#include "tests/support/edited_copy.h"
#include "tests/support/garden/tutorial_steps.h"
#include "tests/support/python_oracle.h"

namespace {

// Every hint variable outside the first garden's tutorial at the value that
// closes its hint for good; the tutorial's steps take theirs from its list
// (Done()).
const std::map<std::string, int> kOthersDone = {
    {"hint_sell_plant", 2},
    {"hint_sell_click", 2},
    {"hint_sell_plant2", 3},
    {"hint_sell_click2", 2},
    {"hint_upgrade_storage", 2},
    {"hint_upgrade_water_jug", 2},
    {"hint_level_up", 2},
    {"hint_mech_plants", 2},
    {"hint_mech_plants_buy", 1},
    {"hint_place_spell", 3},
    {"hint_spells", 2},
    {"hint_attack_scorpion", 2},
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

// The first garden's tutorial's list, as Lua 5.1 reads the shipped file.
const thornmere_test::LuaTutorialList& TutorialList() {
  static const thornmere_test::LuaTutorialList list =
      thornmere_test::LuaTutorialSteps(thornmere_test::ShippedTutorialFile());
  return list;
}

// Every hint variable at its done value: the tutorial's from its list, the
// others from kOthersDone.
std::map<std::string, int> Done() {
  std::map<std::string, int> done = kOthersDone;
  for (const auto& [name, value] : TutorialList().steps) done[name] = value;
  return done;
}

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

using thornmere_test::EditedCopy;

class ShippedHints : public hint_test::HintFixture {
 protected:
  std::string Document() const override { return hint_test::ReadSourceFile("assets/config/hints.xml"); }

  // The hint manager made anew from the text, on the same overlay (not
  // attached).
  void ReadHints(const std::string& text) {
    cHintManager::Destroy();
    read_ = std::make_unique<TXmlNode>();
    read_->ParseString(text.c_str());
    hints = cHintManager::CreateFrom(*read_, L);
    hints->SetOverlay(overlay);
  }

  // Every hint that is not forced whose activation and deactivation can hold
  // at once, one line each, with a state where both hold: closed there, it
  // is shown again in the same notification (cHintWrapper::React) and never
  // goes. The conditions are tried, with the store's own test, at every
  // state of the variables they name, each at every value either names and
  // at one neither names: a condition holds or not alike for every value it
  // does not name, so no state where both hold is missed.
  std::vector<std::string> ClosingWhereTheyShow() {
    std::vector<std::string> faults;
    store->SetNotify(false);
    for (const auto& hint : hints->GetHints()) {
      const auto& on = hint->GetActivation();
      const auto& off = hint->GetDeactivation();
      if (on.count(TString("hint_forced"))) continue;
      // The variables as the conditions key them.
      std::map<TString, std::set<int>, TStringLess> named;
      for (const auto* conditions : {&on, &off})
        for (const auto& [variable, value] : *conditions) named[variable].insert(value);
      std::vector<std::pair<std::string, std::vector<int>>> choices;
      for (const auto& [variable, values] : named) {
        std::vector<int> tried(values.begin(), values.end());
        tried.push_back(*values.rbegin() + 1);
        choices.emplace_back(variable.CStr(), tried);
      }
      std::vector<std::size_t> pick(choices.size(), 0);
      for (;;) {
        std::string state;
        for (std::size_t i = 0; i < choices.size(); ++i) {
          const int value = choices[i].second[pick[i]];
          store->SetItemCount(TString(choices[i].first.c_str()), value);
          state += (i ? " " : "") + choices[i].first + "=" + std::to_string(value);
        }
        if (cHintWrapper::CheckConditions(on) && cHintWrapper::CheckConditions(off)) {
          faults.push_back(std::string(hint->GetName().CStr()) +
                           ": its activation and its deactivation both hold at " + state +
                           ": closed there, it shows again at once and never goes");
          break;
        }
        std::size_t i = 0;
        while (i < pick.size() && ++pick[i] == choices[i].second.size()) pick[i++] = 0;
        if (i == pick.size()) break;
      }
    }
    store->SetNotify(true);
    return faults;
  }

  // Every hint whose own activation command takes away a thing its arrows
  // point at, one line each. Each hint with arrows is shown over a stand-in
  // screen: a control of the framework named as each arrow's target, over
  // the arrow's tip. Its activation command runs as the game runs it (the
  // window script with the window library, the control commands and the
  // store), the screen lives two frames on, and each target must still be
  // there, shown, and under its arrow's tip. A command that does not run
  // there cannot be told safe and is reported too.
  // Only the hint of that name, when given.
  std::vector<std::string> ArrowTargetsTakenAway(const std::string& only = "") {
    RegisterFrameworkWindows(manager.get());
    cControlCommands::Create();
    std::vector<std::string> faults;
    auto frames = [this](int count) {
      for (int i = 0; i < count; ++i) {
        clock.Advance(200);
        manager->Invalidate();
        Idle();
      }
    };
    // The script errors logged so far ("Lua Error: ..." by the run, "Lua
    // error: ..." by the script's handler).
    auto errors = [this] {
      std::string text = LogText();
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      int n = 0;
      for (std::size_t at = text.find("lua error"); at != std::string::npos;
           at = text.find("lua error", at + 1))
        ++n;
      return n;
    };
    for (const auto& hint : hints->GetHints()) {
      const std::string name = hint->GetName().CStr();
      if (hint->GetArrows().empty() || (!only.empty() && name != only)) continue;
      std::map<std::string, TPoint> targets;
      std::string screen = "PushModal('stand_in') MakeDialog{ ";
      for (const cHintArrow& arrow : hint->GetArrows()) {
        const std::string target = TargetOf(name, arrow.name.CStr());
        if (target.empty()) continue;
        targets[target] = TPoint(arrow.x, arrow.y);
        screen += "WindowExt{ name = '" + target + "', x = " + std::to_string(arrow.x) +
                  ", y = " + std::to_string(arrow.y) + ", w = 48, h = 48 }, ";
      }
      screen += "}";
      Run(screen);
      frames(1);
      for (const auto& [target, tip] : targets)
        EXPECT_TRUE(StandsUnder(target, tip))
            << "the stand-in screen has no \"" << target << "\" under the tip";
      const int before = errors();
      hint->Show();
      frames(2);
      if (errors() != before)
        faults.push_back(name + ": its activation command does not run beside its arrows' targets (" +
                         hint->GetActivateCommand().CStr() + ")");
      for (const auto& [target, tip] : targets)
        if (!StandsUnder(target, tip))
          faults.push_back(name + ": its activation command takes away \"" + target +
                           "\", which its arrow points at");
      hints->ClearHint();
      Run("DoPopModal('stand_in')");
      frames(1);
    }
    return faults;
  }

  // Whether the window of that name on the screen on top is shown (a
  // control neither hiding nor hidden) and lies under the point.
  bool StandsUnder(const std::string& target, TPoint tip) {
    TWindow* top = manager->GetTopModal();
    TWindow* window = top ? top->FindChild(TString(target.c_str()), -1) : nullptr;
    if (!window || !window->IsShown()) return false;
    if (const auto* control = dynamic_cast<const cControl*>(window))
      if (control->GetState() == cControl::kHiding || control->GetState() == cControl::kHidden) return false;
    const TRect r = window->GetScreenRect();
    return tip.x >= r.left && tip.x < r.right && tip.y >= r.top && tip.y < r.bottom;
  }

  // The "target" of a hint's arrow in the text the manager was made from
  // last.
  std::string TargetOf(const std::string& hint, const std::string& arrow) {
    const TXmlNode* root = read_ ? read_->FindChild("hints") : nullptr;
    const TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
    if (!tutorials) return "";
    auto* walker = const_cast<TXmlNode*>(tutorials);
    walker->ResetChildIterator();
    TString tutorialName;
    TXmlNode* tutorial = nullptr;
    while (walker->NextChild(tutorialName, tutorial)) {
      const TXmlNode* element = tutorial->FindChild(hint.c_str());
      const TXmlNode* arrows = element ? element->FindChild("arrows") : nullptr;
      const TXmlNode* found = arrows ? arrows->FindChild(arrow.c_str()) : nullptr;
      if (found) return found->GetAttribute("target").CStr();
    }
    return "";
  }

  void SetUp() override {
    HintFixture::SetUp();
    if (HasFatalFailure()) return;
    // Only a missing Lua skips: a tutorial file that does not run fails
    // every case, by its name.
    if (TutorialList().noLua) GTEST_SKIP() << "no /usr/bin/lua5.1 to read the tutorial's list";
    ASSERT_TRUE(TutorialList().error.empty()) << TutorialList().error;
    done_ = Done();
    // In the first garden, where its tutorial shows.
    store->SetItemCount(TString("curr_garden"), 1);
  }
  std::map<std::string, int> done_;
  std::unique_ptr<TXmlNode> read_;
};

// A tutorial file that does not run under Lua is an error naming the file,
// in Lua's words, not a missing Lua: the cases above fail by it instead of
// skipping. A list that is not there is no list either.
TEST(TutorialListByLua, AFileThatDoesNotRunIsAnErrorNamingIt) {
  const thornmere_test::LuaTutorialList fine =
      thornmere_test::LuaTutorialSteps("tutorial_done = { { 'hint_a', 2 } }");
  if (fine.noLua) GTEST_SKIP() << "no /usr/bin/lua5.1";
  EXPECT_EQ(fine.error, "");
  EXPECT_EQ(fine.steps, (thornmere_test::TutorialSteps{{"hint_a", 2}}));
  for (const char* text : {"tutorial_done = { { 'hint_a', 2 }", "tutorial_list = { { 'hint_a', 2 } }"}) {
    SCOPED_TRACE(text);
    const thornmere_test::LuaTutorialList broken = thornmere_test::LuaTutorialSteps(text);
    EXPECT_FALSE(broken.noLua);
    EXPECT_EQ(broken.error.rfind("assets/config/tutorial.lua does not run under Lua 5.1", 0), 0u)
        << broken.error;
    EXPECT_TRUE(broken.steps.empty());
  }
}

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
      EXPECT_EQ(done_.count(variable.CStr()), 1u) << name << " " << variable.CStr();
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

  for (const auto& [name, value] : done_) store->SetItemCount(TString(name.c_str()), value);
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
  store->SetItemCount(TString("curr_garden"), 1);
  store->SetItemCount(TString("hint_group_welcome"), 1);
  ASSERT_EQ(overlay->GetCurrentHint(), hints->FindHint(TString("hint_group_welcome")));
  EXPECT_TRUE(PartVisible("skip_tutorial"));
  Run("HM_HintSkipPress()");
  EXPECT_EQ(store->GetCount(TString("tutorial_skipped")), 1);
  for (const auto& [step, value] : TutorialList().steps)
    EXPECT_EQ(store->GetCount(TString(step.c_str())), value) << step;
  EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  EXPECT_FALSE(PartVisible("hint"));
}

// Bad input the check reports by the hint's name: a hint that is not forced
// whose activation and deactivation can hold at once (on one variable or on
// two), and a hint whose own activation command takes away what its arrow
// points at (hidden, deleted or put down as a control) or that does not run
// where it would. The shipped file has neither; each broken copy is
// reported, by its hint and nothing else.
TEST_F(ShippedHints, NoHintClosesWhereItShowsNorTakesAwayWhatItPointsAt) {
  const std::string shipped = Document();
  ReadHints(shipped);
  EXPECT_EQ(ClosingWhereTheyShow(), std::vector<std::string>{});
  EXPECT_EQ(ArrowTargetsTakenAway(), std::vector<std::string>{});

  const std::vector<std::pair<std::string, std::string>> closing = {
      {"hint_start_day",
       EditedCopy(shipped, "<deactivation hint_start_day=\"2\"/>", "<deactivation hint_start_day=\"1\"/>")},
      {"hint_buy_water",
       EditedCopy(shipped, "<deactivation hint_buy_water=\"1\"/>", "<deactivation hint_close=\"0\"/>")},
  };
  for (const auto& [hint, copy] : closing) {
    SCOPED_TRACE(hint);
    ReadHints(copy);
    const std::vector<std::string> faults = ClosingWhereTheyShow();
    ASSERT_FALSE(faults.empty()) << "not reported";
    for (const std::string& fault : faults) EXPECT_EQ(fault.rfind(hint + ": ", 0), 0u) << fault;
  }

  const std::string startDay = "cmd_on_close_hint=\"SetItemCount('hint_start_day', 2);\"";
  const std::string goBack = "cmd_on_close_hint=\"SetItemCount('hint_go_back', 1);\"";
  const std::string buyWater = "cmd_on_close_hint=\"SetItemCount('hint_buy_water', 1);\"";
  const std::string gate = "cmd_on_close_hint=\"SetItemCount('hint_gate', 2);\"";
  const std::vector<std::pair<std::string, std::string>> takingAway = {
      {"hint_start_day",
       EditedCopy(shipped, startDay, "cmd_on_activate=\"EnableWindow('start_day', false);\" " + startDay)},
      {"hint_go_back",
       EditedCopy(shipped, goBack, "cmd_on_activate=\"HideControl('lab_close');\" " + goBack)},
      {"hint_buy_water",
       EditedCopy(shipped, buyWater, "cmd_on_activate=\"DestroyWindow('btn_water_plant');\" " + buyWater)},
      {"hint_gate", EditedCopy(shipped, gate, "cmd_on_activate=\"OpenTheGates();\" " + gate)},
  };
  for (const auto& [hint, copy] : takingAway) {
    SCOPED_TRACE(hint);
    ReadHints(copy);
    const std::vector<std::string> faults = ArrowTargetsTakenAway(hint);
    ASSERT_FALSE(faults.empty()) << "not reported";
    for (const std::string& fault : faults) EXPECT_EQ(fault.rfind(hint + ": ", 0), 0u) << fault;
  }
}

// The first garden's tutorial has one list of its steps' done values: it
// names each step once; every variable a hint of the tutorials bound to the
// first garden closes on is in it (a step left out would come back after the
// skip and after the tutorial's end), and every name in it is a variable
// such a hint shows or closes on (a name of nothing is a step the list would
// mark done in vain). At its values nothing of the tutorial shows in the
// first garden, whatever its hints are told, and no card the game forces.
TEST_F(ShippedHints, TheTutorialsOneListNamesEveryStepOnceAndLeavesNothingToShow) {
  std::set<std::string> listed, tutorialVariables, closingVariables;
  for (const auto& [name, value] : TutorialList().steps) {
    EXPECT_TRUE(listed.insert(name).second) << "twice in the list: " << name;
    EXPECT_GE(value, 1) << name;
  }
  std::vector<cHintWrapper*> tutorial;
  for (const auto& hint : hints->GetHints()) {
    if (hint->GetGarden() != 1) continue;
    tutorial.push_back(hint.get());
    for (const auto* conditions : {&hint->GetActivation(), &hint->GetDeactivation()})
      for (const auto& [variable, value] : *conditions) tutorialVariables.insert(variable.CStr());
    for (const auto& [variable, value] : hint->GetDeactivation())
      if (std::string(variable.CStr()).rfind("pnl_", 0) != 0) closingVariables.insert(variable.CStr());
  }
  ASSERT_FALSE(tutorial.empty()) << "no tutorial bound to the first garden";
  for (const std::string& variable : closingVariables)
    EXPECT_EQ(listed.count(variable), 1u) << "not in the list: " << variable;
  for (const std::string& name : listed)
    EXPECT_EQ(tutorialVariables.count(name), 1u) << "no step of the tutorial: " << name;

  store->SetItemCount(TString("curr_garden"), 1);
  for (const auto& [name, value] : TutorialList().steps) store->SetItemCount(TString(name.c_str()), value);
  hints->AttachHints();
  TakeSounds();
  store->NotifyAll();
  EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  for (cHintWrapper* hint : tutorial) {
    if (hint->GetActivation().count(TString("hint_forced")) == 0) continue;
    SCOPED_TRACE(hint->GetName().CStr());
    Run("HM_ForceHint('" + std::string(hint->GetName().CStr()) + "', 512, 300)");
    hints->ForceGardenHint(hint->GetName(), 300);
    EXPECT_EQ(overlay->GetCurrentHint(), nullptr) << "shown at its done value";
    EXPECT_EQ(hint->GetState(), 0);
  }
  EXPECT_EQ(TakeSounds(), "");
}

// The tutorial's closing card ("hint_new_plant", once its last quest is
// handed in) ends it: as it comes, every other step of the list takes its
// done value, whichever were left (a laboratory card that went with the
// laboratory unanswered, the pest's and the water's lessons never met),
// with no other card asked for on the way (no appear sound but its own);
// after its OK no card of the tutorial shows, in the garden or the
// laboratory (the next laboratory opening after the closing card showed
// "hint_harvest_more" and "hint_go_back").
TEST_F(ShippedHints, TheTutorialsClosingCardDoesEveryOtherStep) {
  struct LeftOver {
    std::map<std::string, int> steps;
    const char* closedWithTheLaboratory;  // shown there and left unanswered
  };
  const LeftOver leftOvers[] = {
      {{{"hint_great_job", 2}}, "hint_harvest_more"},
      {{{"hint_group_water", 2},
        {"hint_water_reserve", 2},
        {"hint_potion_make_2", 2},
        {"hint_click_potion_2", 1}},
       nullptr},
      {{}, nullptr},  // everything from the first shop on left at 0
  };
  const TString screen("pnl_sell_screen_state");
  for (const LeftOver& left : leftOvers) {
    SCOPED_TRACE(left.steps.size());
    hints->AttachHints();
    store->SetItemCount(screen, 0);
    store->SetItemCount(TString("tutorial_skipped"), 0);
    store->SetItemCount(TString("g1_q5_state"), 0);
    for (const auto& [name, value] : TutorialList().steps) store->SetItemCount(TString(name.c_str()), 0);
    for (const auto& [name, value] : left.steps) store->SetItemCount(TString(name.c_str()), value);
    if (left.closedWithTheLaboratory) {
      store->SetItemCount(screen, 1);
      ASSERT_EQ(overlay->GetCurrentHint(), hints->FindHint(TString(left.closedWithTheLaboratory)));
      store->SetItemCount(screen, 0);
    }
    // What the steps left called up went unanswered (a card the day put
    // aside, say).
    hints->ClearHint();
    TakeSounds();
    store->SetItemCount(TString("g1_q5_state"), 2);
    ASSERT_EQ(overlay->GetCurrentHint(), hints->FindHint(TString("hint_new_plant")));
    const std::string sounds = TakeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 'A'), 1)
        << "another card asked on the way: " << sounds;
    for (const auto& [name, value] : TutorialList().steps)
      EXPECT_EQ(store->GetCount(TString(name.c_str())), name == "hint_new_plant" ? 0 : value) << name;
    Run("HM_HintOkPress()");
    EXPECT_EQ(store->GetCount(TString("hint_new_plant")), 2);
    EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
    for (const int on : {1, 0, 1}) {
      store->SetItemCount(screen, on);
      store->NotifyAll();
      const cHintWrapper* up = overlay->GetCurrentHint();
      EXPECT_EQ(up, nullptr) << up->GetName().CStr() << " over screen " << on;
      hints->ClearHint();
    }
  }
}

// The first garden's tutorial shows only in the first garden: the welcome
// due and every card forced in the second garden, nothing shows (garden 2's
// first days showed garden 1's cards, each with the tutorial's skip).
TEST_F(ShippedHints, TheFirstGardensTutorialShowsNowhereElse) {
  store->SetItemCount(TString("curr_garden"), 2);
  hints->AttachHints();
  for (const auto& hint : hints->GetHints()) {
    if (hint->GetGarden() != 1) continue;
    SCOPED_TRACE(hint->GetName().CStr());
    for (const auto& [variable, value] : hint->GetActivation()) store->SetItemCount(variable, value);
    hints->ForceGardenHint(hint->GetName(), 300);
    const cHintWrapper* up = overlay->GetCurrentHint();
    EXPECT_TRUE(!up || up->GetGarden() != 1) << up->GetName().CStr();
    hints->ClearHint();
  }
  // In the first garden they do show, over the shop the welcome names (the
  // loop above left the screen at the last card's).
  hints->AttachHints();
  store->SetItemCount(TString("pnl_sell_screen_state"), 0);
  store->SetItemCount(TString("curr_garden"), 1);
  store->SetItemCount(TString("hint_group_welcome"), 0);
  store->SetItemCount(TString("hint_group_welcome"), 1);
  EXPECT_EQ(overlay->GetCurrentHint(), hints->FindHint(TString("hint_group_welcome")));
}

}  // namespace

namespace {

struct Box {
  int left, top, right, bottom;
};

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(const Box& b) {
  return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
         std::to_string(b.bottom) + ")";
}

// The 64 x 64 arrow cell drawn for an arrow whose tip is at (x, y): the cell
// hangs above the tip and turns about it (0 points down, 90 left, -90 right,
// 180 up).
Box ArrowBody(const cHintArrow& arrow) {
  const int x = arrow.x, y = arrow.y;
  const int turn = static_cast<int>(arrow.rotation);
  if (turn == 90) return {x, y - 32, x + 64, y + 32};
  if (turn == -90) return {x - 64, y - 32, x, y + 32};
  if (turn == 180 || turn == -180) return {x - 32, y, x + 32, y + 64};
  return {x - 32, y - 64, x + 32, y};
}

Box ScreenBox(TWindow* window) {
  const TRect r = window->GetScreenRect();
  return {r.left, r.top, r.right, r.bottom};
}

// How each hint without an OK goes away. "day": forced during a day, gone at
// dusk and reset when the garden is left or entered; "lab": bound to the open
// laboratory, which takes it along when it closes; "do": a step that closes
// the moment the player does it, with the tutorial's skip beside it; "tool":
// the shop's free first dig or sale, which ends with the deed or when the tool
// is put down (the tools' own tests); "sample": the start screen's own.
const std::map<std::string, std::string> kEndsWithoutOk = {
    {"hint_shovel", "do"},
    {"hint_camomile", "do"},
    {"hint_plant_flower", "do"},
    {"hint_force_lab", "do"},
    {"hint_sell_click", "tool"},
    {"hint_potion_make", "lab"},
    {"hint_click_potion", "lab"},
    {"hint_potion_make_2", "lab"},
    {"hint_click_potion_2", "lab"},
    {"hint_gather_buds", "lab"},
    {"hint_gather_buds_2", "lab"},
    {"hint_dig", "do"},
    {"hint_sell_click", "do"},
    {"hint_harvest", "day"},
    {"hint_last_harvest", "day"},
    {"hint_watering", "day"},
    {"hint_watering_dry", "day"},
    {"hint_pest_die", "day"},
    {"hint_bug_final_blow", "day"},
    {"hint_click_butterfly_target", "day"},
    {"hint_click_fountain", "day"},
    {"hint_click_water_spell", "day"},
    {"hint_click_bugs_spell", "day"},
    {"hint_click_harvest_spell", "day"},
    {"hint_sell_click2", "do"},
    {"hint_sample", "sample"},
};

// The things a hint points at that its panel must leave in sight: the first
// recipe slot of the laboratory (scripts/laboratory_slots.lua) and the water
// barrel (config/common/waterbarrel.ini).
const std::map<std::string, Box> kTargets = {
    {"hint_potion_make", {310, 96, 420, 236}},     {"hint_click_potion", {310, 96, 420, 236}},
    {"hint_potion_make_2", {310, 96, 420, 236}},   {"hint_click_potion_2", {310, 96, 420, 236}},
    {"hint_gather_buds", {310, 96, 420, 236}},     {"hint_gather_buds_2", {310, 96, 420, 236}},
    {"hint_water_reserve", {940, 515, 1010, 615}},
};

}  // namespace

// Every hint of the file can be closed with its OK or ends by itself as the
// table says; a hint bound to the laboratory waits for it to be open; a day
// hint waits to be forced. Where a hint stands, its panel leaves its arrows
// and what it points at in sight, and its OK and skip lie off its arrows.
TEST_F(ShippedHints, EveryHintEndsAndItsPanelLeavesItsArrowsAndTargetInSight) {
  for (const auto& hint : hints->GetHints()) {
    const std::string name = hint->GetName().CStr();
    SCOPED_TRACE(name);
    const auto ending = kEndsWithoutOk.find(name);
    if (hint->HasClose()) {
      EXPECT_EQ(ending, kEndsWithoutOk.end()) << "has an OK: leave it out of the table";
      EXPECT_FALSE(hint->GetCloseCommand().IsEmpty()) << "an OK that changes nothing shows the hint again";
    } else {
      ASSERT_NE(ending, kEndsWithoutOk.end()) << "no OK and no listed way to end";
      const auto& on = hint->GetActivation();
      const auto lab = on.find(TString("pnl_sell_screen_state"));
      const bool forced = on.count(TString("hint_forced")) == 1;
      if (ending->second == "lab") {
        EXPECT_TRUE(lab != on.end() && lab->second == 1) << "shows outside the laboratory";
      }
      if (ending->second == "day" || ending->second == "sample") {
        EXPECT_TRUE(forced) << "shows unforced";
      }
      if (ending->second == "do") {
        EXPECT_TRUE(hint->HasSkip() || forced) << "a step with nothing to leave it by";
      }
    }
    // Forced hints are placed by the code that forces them.
    if (hint->GetActivation().count(TString("hint_forced")) == 1) continue;
    overlay->ShowHint(hint.get());
    const Box panel = ScreenBox(Part("hint"));
    const Box ok = ScreenBox(Part("hint_ok"));
    const Box skip = ScreenBox(Part("skip_tutorial"));
    for (const cHintArrow& arrow : hint->GetArrows()) {
      const Box body = ArrowBody(arrow);
      EXPECT_FALSE(Overlap(panel, body))
          << "panel " << Describe(panel) << " over its arrow " << Describe(body);
      if (hint->HasClose()) {
        EXPECT_FALSE(Overlap(ok, body)) << "OK " << Describe(ok) << " over its arrow";
      }
      if (hint->HasSkip()) {
        EXPECT_FALSE(Overlap(skip, body)) << "skip " << Describe(skip) << " over its arrow";
      }
    }
    if (const auto target = kTargets.find(name); target != kTargets.end()) {
      EXPECT_FALSE(Overlap(panel, target->second))
          << "panel " << Describe(panel) << " over what it points at " << Describe(target->second);
    }
    overlay->ClearHint();
  }
}

// The hints of a day: the sting waits while the laboratory is open and the
// shop's storage and barrel hints do not open inside it.
TEST_F(ShippedHints, DayAndShopHintsWaitOutTheLaboratory) {
  hints->AttachHints();
  store->SetItemCount(TString("curr_garden"), 2);  // the first garden with a pest that stings
  for (const char* name : {"hint_attack_scorpion", "hint_upgrade_storage", "hint_upgrade_water_jug"}) {
    SCOPED_TRACE(name);
    store->SetItemCount(TString("pnl_sell_screen_state"), 1);
    store->SetItemCount(TString(name), 1);
    EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
    store->SetItemCount(TString("pnl_sell_screen_state"), 0);
    ASSERT_EQ(overlay->GetCurrentHint(), hints->FindHint(TString(name)));
    Run("HM_HintOkPress()");
    EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  }
}

// A pest that stings in its aura poisons the hand in the second to fifth
// gardens (the scorpion, the burning golem, the toad, the firefly): the card
// that says so names the garden's own pest, and none of another garden's;
// the first garden has none to name.
TEST_F(ShippedHints, EachGardensStingCardNamesItsOwnPest) {
  const std::map<int, std::string> stinger = {{2, "scorpion"}, {3, "golem"}, {4, "toad"}, {5, "firefly"}};
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    hints->AttachHints();
    store->SetItemCount(TString("pnl_sell_screen_state"), 0);
    store->SetItemCount(TString("curr_garden"), garden);
    store->SetItemCount(TString("hint_attack_scorpion"), 0);
    store->SetItemCount(TString("hint_attack_scorpion"), 1);
    cHintWrapper* card = overlay->GetCurrentHint();
    const auto own = stinger.find(garden);
    if (own == stinger.end()) {
      EXPECT_EQ(card, nullptr);
      continue;
    }
    ASSERT_NE(card, nullptr);
    const std::string text = card->GetText().CStr();
    for (const auto& [g, pest] : stinger)
      EXPECT_EQ(text.find(pest) != std::string::npos, g == garden) << pest << " in \"" << text << "\"";
    // Its OK closes it for good: the next sting says nothing more.
    Run("HM_HintOkPress()");
    EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
    store->SetItemCount(TString("hint_attack_scorpion"), store->GetCount(TString("hint_attack_scorpion")));
    EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  }
}

// Every hint that names its screen shows only over it: with all else of its
// activation holding it waits while the other screen is up (the first
// garden's water cards came up over the open laboratory), and shows as its
// own screen comes back.
TEST_F(ShippedHints, EveryHintWaitsForTheScreenItSpeaksOf) {
  const TString screen("pnl_sell_screen_state");
  int named = 0;
  for (const auto& hint : hints->GetHints()) {
    const auto& on = hint->GetActivation();
    const auto own = on.find(screen);
    if (own == on.end()) continue;
    SCOPED_TRACE(hint->GetName().CStr());
    ++named;
    hints->DetachHints();
    hint->Attach();
    store->SetItemCount(screen, 1 - own->second);
    for (const auto& [variable, value] : on)
      if (variable != screen) store->SetItemCount(variable, value);
    EXPECT_NE(hint->GetState(), cHintWrapper::kShown) << "over the other screen";
    store->SetItemCount(screen, own->second);
    EXPECT_EQ(hint->GetState(), cHintWrapper::kShown);
    hint->Detach();
    Run("HM_HintSkipPress()");
  }
  EXPECT_GT(named, 30);
}

// The laboratory's press steps: "you have the buds" only while the
// laboratory says the first recipe is covered, the gather step otherwise,
// switching as that changes, both gone with the step. The second round waits
// while its brew's card, the great job, is under way (the first brew's good
// job done or not).
TEST_F(ShippedHints, ThePressStepClaimsTheBudsOnlyWhileTheRecipeIsCovered) {
  hints->AttachHints();
  const TString ready("pnl_lab_first_potion_state");
  auto says = [this]() {
    cHintWrapper* current = overlay->GetCurrentHint();
    return current ? std::string(current->GetName().CStr()) : std::string("(none)");
  };
  store->SetItemCount(TString("pnl_sell_screen_state"), 1);
  store->SetItemCount(ready, 0);
  store->SetItemCount(TString("hint_potion_make"), 1);
  EXPECT_EQ(says(), "hint_potion_make");
  store->SetItemCount(TString("hint_potion_make"), 2);
  EXPECT_EQ(says(), "hint_gather_buds");
  EXPECT_EQ(std::string(overlay->GetCurrentHint()->GetText().CStr()).find("You have"), std::string::npos);
  store->SetItemCount(ready, 1);
  EXPECT_EQ(says(), "hint_click_potion");
  store->SetItemCount(ready, 0);
  EXPECT_EQ(says(), "hint_gather_buds");
  store->SetItemCount(TString("hint_click_potion"), 0);
  EXPECT_EQ(says(), "(none)");

  store->SetItemCount(TString("hint_good_job"), 2);
  for (const int greatJob : {1, 0}) {
    SCOPED_TRACE(greatJob);
    store->SetItemCount(TString("hint_great_job"), greatJob);
    store->SetItemCount(TString("hint_potion_make_2"), 1);
    EXPECT_EQ(says(), greatJob ? "(none)" : "hint_potion_make_2");
    store->SetItemCount(TString("hint_potion_make_2"), 2);
    EXPECT_EQ(says(), greatJob ? "(none)" : "hint_gather_buds_2");
    store->SetItemCount(TString("hint_click_potion_2"), 0);
    store->SetItemCount(TString("hint_potion_make_2"), 0);
  }
}

// The garden's hints are placed by the size of the panel scripts/hint.lua
// builds (the band above the beds is as tall as that panel).
TEST_F(ShippedHints, GardenHintsArePlacedByTheScriptsPanelSize) {
  TWindow* panel = Part("hint");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetWidth(), cHintManager::kPanelWidth);
  EXPECT_EQ(panel->GetHeight(), cHintManager::kPanelHeight);
}
