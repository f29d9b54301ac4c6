// Each hint of the shipped content (assets/config/hints.xml) against the
// screens the real program builds, with the debug keys off: the first
// garden's shop, entered over the map, and its laboratory, opened with the
// garden's button. Every hint that is not forced names the screen it shows
// over (the laboratory closed or open), and each of its arrows names what it
// points at: a thing of that screen, drawn at the arrow's tip. A broken copy
// of the file (an arrow aimed at a name the screen lacks, a screen condition
// misspelled or naming no screen) is reported with the hint's name. The
// cards of every garden's play (the later gardens' helper plants, spells and
// stings, the shop's upgrades) stand in the band above the beds, over no bed
// and no bud of any garden; the first shop's cards that wait for a tool to
// be taken leave the first garden's beds and its buildings' panels in sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/xml.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "game/framework/objects/game_object.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/flower_storage.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/buildings/water_barrel.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/garden/hint_place.h"
#include "tests/support/source_dir.h"

namespace hintscreens {
namespace {

// How far from the thing it names an arrow's tip may stop.
constexpr int kTipReach = 16;
// The variable whose value tells the screen a hint shows over.
constexpr const char* kScreenVariable = "pnl_sell_screen_state";

// Where a name is drawn on a screen: true when the thing of that name lies
// at the point; found false when the screen has no such thing.
using Drawn = std::function<bool(const std::string& name, TPoint at, bool* found)>;

std::string ShippedHints() {
  std::ifstream in(thornmere_test::SourceDir() + "/assets/config/hints.xml", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsMarkup(const TString& name) { return name.CStr()[0] == '!' || name.CStr()[0] == '?'; }

// Whether something named lies within reach of the tip.
bool WithinReach(const Drawn& drawn, const std::string& name, TPoint tip, bool* found) {
  for (int dy = -kTipReach; dy <= kTipReach; dy += 2)
    for (int dx = -kTipReach; dx <= kTipReach; dx += 2) {
      if (dx * dx + dy * dy > kTipReach * kTipReach) continue;
      if (drawn(name, TPoint(tip.x + dx, tip.y + dy), found)) return true;
      if (!*found) return false;
    }
  return false;
}

// What is wrong with the hints of the document against the two screens
// (screen 0: the garden, 1: the laboratory), one line a fault, each naming
// its hint. Forced hints are placed with their arrows by the game code that
// forces them: only their file's arrows (none) are checked.
// Only the tutorials that `only` takes are looked at, when it is given.
std::vector<std::string> HintFaults(const std::string& text, const std::map<int, Drawn>& screens,
                                    const std::function<bool(const std::string&)>& only = nullptr) {
  std::vector<std::string> faults;
  TXmlNode document;
  document.ParseString(text.c_str());
  TXmlNode* root = document.FindChild("hints");
  TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  if (!tutorials) return {"no hints"};
  tutorials->ResetChildIterator();
  TString tutorialName, hintName;
  TXmlNode* tutorial = nullptr;
  TXmlNode* hint = nullptr;
  while (tutorials->NextChild(tutorialName, tutorial)) {
    if (IsMarkup(tutorialName) || (only && !only(tutorialName.CStr()))) continue;
    tutorial->ResetChildIterator();
    while (tutorial->NextChild(hintName, hint)) {
      if (IsMarkup(hintName)) continue;
      const std::string name = hintName.CStr();
      TXmlNode* activation = hint->FindChild("activation");
      bool forced = false;
      int screen = -1;
      if (activation) {
        activation->ResetAttributeIterator();
        TString variable, value;
        while (activation->NextAttribute(variable, value)) {
          if (variable == "hint_forced") forced = true;
          if (variable == kScreenVariable) screen = value.ToInt();
        }
      }
      TXmlNode* arrows = hint->FindChild("arrows");
      if (forced && !arrows) continue;
      const auto drawn = screens.find(screen);
      if (drawn == screens.end()) {
        faults.push_back(name + ": its activation names no screen it shows over (" + kScreenVariable +
                         (screen < 0 ? " missing" : " " + std::to_string(screen) + ", no such screen") + ")");
        continue;
      }
      if (!arrows) continue;
      arrows->ResetChildIterator();
      TString arrowName;
      TXmlNode* arrow = nullptr;
      while (arrows->NextChild(arrowName, arrow)) {
        const std::string target = arrow->GetAttribute("target").CStr();
        const std::string where = name + ": its arrow " + arrowName.CStr();
        if (target.empty()) {
          faults.push_back(where + " names nothing it points at");
          continue;
        }
        int x = 0, y = 0;
        std::sscanf(arrow->GetAttribute("position").CStr(), "%d,%d", &x, &y);
        bool found = true;
        if (WithinReach(drawn->second, target, TPoint(x, y), &found)) continue;
        faults.push_back(where + (found ? " at " + std::to_string(x) + "," + std::to_string(y) +
                                              " stops short of \"" + target + "\""
                                        : " points at \"" + target + "\", which its screen does not have"));
      }
    }
  }
  return faults;
}

// A window of the screen by name: a picture button where it takes a press
// (its hit polygon), any other window over its rectangle.
bool WindowAt(TWindow* screen, const std::string& name, TPoint at, bool* found) {
  TWindow* window = screen ? screen->FindChild(TString(name.c_str()), -1) : nullptr;
  *found = window != nullptr;
  if (!window) return false;
  if (const auto* object = dynamic_cast<const cGameObject*>(window)) return object->HitTest(at);
  const TRect r = window->GetScreenRect();
  return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

// The garden's buildings an arrow may name.
template <typename Kind>
bool BuildingAt(TPoint at, bool* found) {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  *found = false;
  if (!objects) return false;
  for (cGameObject* object : objects->GetObjects())
    if (dynamic_cast<Kind*>(object)) {
      *found = true;
      if (object->HitTest(at)) return true;
    }
  return false;
}

bool GardenAt(const std::string& name, TPoint at, bool* found) {
  if (name == "gates") return BuildingAt<cGardenGatesBuilding>(at, found);
  if (name == "water_barrel") return BuildingAt<cGardenWaterBarrel>(at, found);
  if (name == "storage") return BuildingAt<cFlowerStorageBuilding>(at, found);
  return WindowAt(shelltest::GardenWindow(), name, at, found);
}

bool LaboratoryAt(const std::string& name, TPoint at, bool* found) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  TWindow* lab = top && top->GetName() == TString("laboratory") ? top : nullptr;
  return WindowAt(lab, name, at, found);
}

// The cards of every garden's play, past the first garden's lessons: those
// of the later gardens' tutorial (the helper plants, the spells, the stings)
// and the shop's offers of an upgrade. Each stands in the band above the
// beds: its panel (as the overlay lays it) over no bed and no bud of any
// garden. One line a card that does not.
std::vector<std::string> CardsOverBeds(const std::string& text) {
  std::vector<std::string> faults;
  TXmlNode document;
  document.ParseString(text.c_str());
  TXmlNode* root = document.FindChild("hints");
  TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  if (!tutorials) return {"no hints"};
  std::vector<std::pair<std::string, TPoint>> cards;
  tutorials->ResetChildIterator();
  TString tutorialName, hintName;
  TXmlNode* tutorial = nullptr;
  TXmlNode* hint = nullptr;
  while (tutorials->NextChild(tutorialName, tutorial)) {
    if (IsMarkup(tutorialName)) continue;
    tutorial->ResetChildIterator();
    while (tutorial->NextChild(hintName, hint)) {
      if (IsMarkup(hintName)) continue;
      const std::string name = hintName.CStr();
      if (tutorialName != "later_gardens" && name.rfind("hint_upgrade_", 0) != 0) continue;
      int x = 0, y = 0;
      std::sscanf(hint->GetAttribute("position").CStr(), "%d,%d", &x, &y);
      cards.emplace_back(name, TPoint(x, y));
    }
  }
  for (const auto& [name, at] : cards) {
    const int w = cHintManager::kPanelWidth, h = cHintManager::kPanelHeight;
    const int left = std::clamp(at.x - w / 2, 0, 1024 - w), top = std::clamp(at.y - h / 2, 0, 768 - h);
    const thornmere_test::PlaceBox panel{left, top, left + w, top + h};
    for (int garden = 1; garden <= 5; ++garden) {
      for (const thornmere_test::GardenBed& bed : thornmere_test::GardenBedsOf(garden))
        if (thornmere_test::BoxesOverlap(panel, bed.click))
          faults.push_back(name + ": its panel " + thornmere_test::DescribeBox(panel) + " lies over bed " +
                           std::to_string(bed.number) + " of garden " + std::to_string(garden));
      for (const TPoint& bud : thornmere_test::BudPointsOf(garden))
        if (bud.x >= panel.left && bud.x < panel.right && bud.y >= panel.top && bud.y < panel.bottom)
          faults.push_back(name + ": its panel " + thornmere_test::DescribeBox(panel) +
                           " lies over a bud of garden " + std::to_string(garden));
    }
  }
  if (cards.empty()) faults.push_back("no card of the later gardens or of the shop's upgrades");
  return faults;
}

// The first shop's cards that wait for a tool to be taken (the shovel, the
// camomile) stand while the player looks round the shop, the pointer on the
// buildings: each panel lies over no bed and no bud of the first garden and
// over no building's panel of the shop as the screen builds it. One line a
// card that does.
std::vector<std::string> ShopLessonsOverTheShop(const std::string& text) {
  const std::vector<std::string> lessons = {"hint_shovel", "hint_camomile"};
  std::vector<std::string> faults;
  TXmlNode document;
  document.ParseString(text.c_str());
  TXmlNode* root = document.FindChild("hints");
  TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  TXmlNode* garden = tutorials ? tutorials->FindChild("garden_1") : nullptr;
  TWindow* screen = shelltest::GardenWindow();
  if (!garden || !screen) return {"no first garden's tutorial or no garden screen"};
  for (const std::string& name : lessons) {
    TXmlNode* hint = garden->FindChild(name.c_str());
    if (!hint) {
      faults.push_back(name + ": not in the first garden's tutorial");
      continue;
    }
    int x = 0, y = 0;
    std::sscanf(hint->GetAttribute("position").CStr(), "%d,%d", &x, &y);
    const int w = cHintManager::kPanelWidth, h = cHintManager::kPanelHeight;
    const int left = std::clamp(x - w / 2, 0, 1024 - w), top = std::clamp(y - h / 2, 0, 768 - h);
    const thornmere_test::PlaceBox panel{left, top, left + w, top + h};
    const std::string where = name + ": its panel " + thornmere_test::DescribeBox(panel);
    for (const thornmere_test::GardenBed& bed : thornmere_test::GardenBedsOf(1))
      if (thornmere_test::BoxesOverlap(panel, bed.click))
        faults.push_back(where + " lies over bed " + std::to_string(bed.number));
    for (const TPoint& bud : thornmere_test::BudPointsOf(1))
      if (bud.x >= panel.left && bud.x < panel.right && bud.y >= panel.top && bud.y < panel.bottom)
        faults.push_back(where + " lies over a bud's place");
    for (const char* building :
         {"storage_rollover", "water_rollover", "fountain_rollover", "magic_rollover", "gates_rollover"}) {
      TWindow* window = screen->FindChild(TString(building), -1);
      if (!window) {
        faults.push_back(std::string("the shop has no ") + building);
        continue;
      }
      const TRect r = window->GetScreenRect();
      if (thornmere_test::BoxesOverlap(panel, {r.left, r.top, r.right, r.bottom}))
        faults.push_back(where + " lies over " + building + " " +
                         thornmere_test::DescribeBox({r.left, r.top, r.right, r.bottom}));
    }
  }
  return faults;
}

// The shipped text with one piece replaced (the case is wrong, not the
// check, when the piece is not there).
std::string Broken(const std::string& shipped, const std::string& piece, const std::string& instead) {
  const std::size_t at = shipped.find(piece);
  EXPECT_NE(at, std::string::npos) << piece;
  if (at == std::string::npos) return shipped;
  return shipped.substr(0, at) + instead + shipped.substr(at + piece.size());
}

class HintScreenProgram : public shelltest::InProcessProgram {
 protected:
  HintScreenProgram() : InProcessProgram("hint-screen-program", Display::kRecording) {
    returningPlayer_ = true;
    cheatMode_ = false;
  }
};

TEST_F(HintScreenProgram, EveryHintsArrowsPointAtThingsOfTheScreenItShowsOver) {
  const std::string shipped = ShippedHints();
  ASSERT_FALSE(shipped.empty());
  std::vector<std::string> gardenFaults, labFaults, bedFaults, brokenBedFaults, lessonFaults,
      brokenLessonFaults;
  std::map<std::string, std::vector<std::string>> broken;
  // The broken copies, each with the hint its fault must name.
  const std::map<std::string, std::string> copies = {
      {"hint_start_day", Broken(shipped, "target=\"start_day\"", "target=\"start_the_day\"")},
      {"hint_water_reserve",
       Broken(shipped, "<arrow_click position=\"936,565\"", "<arrow_click position=\"236,565\"")},
      {"hint_go_back", Broken(shipped, "target=\"lab_close\"", "target=\"close_lab\"")},
      {"hint_close", Broken(shipped, "hint_buy_water=\"1\" hint_close=\"0\" pnl_sell_screen_state=\"0\"",
                            "hint_buy_water=\"1\" hint_close=\"0\" pnl_sell_screen_stat=\"0\"")},
      {"hint_enter_lab", Broken(shipped, "hint_enter_lab=\"1\" pnl_sell_screen_state=\"1\"",
                                "hint_enter_lab=\"1\" pnl_sell_screen_state=\"2\"")},
  };
  // Each screen checks the hints that show over it: the other screen is
  // given as one where nothing is drawn.
  auto check = [&](int screen, std::vector<std::string>* faults) {
    const Drawn here = screen == 0 ? Drawn(GardenAt) : Drawn(LaboratoryAt);
    const Drawn elsewhere = [](const std::string&, TPoint, bool* found) {
      *found = true;
      return true;
    };
    const std::map<int, Drawn> screens = {{0, screen == 0 ? here : elsewhere},
                                          {1, screen == 1 ? here : elsewhere}};
    *faults = HintFaults(shipped, screens);
    for (const auto& [hint, copy] : copies)
      for (const std::string& fault : HintFaults(copy, screens)) broken[hint].push_back(fault);
  };
  std::vector<Step> steps = Then(
      ToTheFirstGarden(PastTheFirstStory),
      {
          {kGardenModal, [] { return shelltest::GardenPhase() == cGameWindow::kShop; },
           [&](TWindow* m) {
             check(0, &gardenFaults);
             bedFaults = CardsOverBeds(shipped);
             brokenBedFaults =
                 CardsOverBeds(Broken(shipped, "<hint_attack_golem close_hint=\"1\" position=\"445,85\">",
                                      "<hint_attack_golem close_hint=\"1\" position=\"512,300\">"));
             lessonFaults = ShopLessonsOverTheShop(shipped);
             brokenLessonFaults = ShopLessonsOverTheShop(std::regex_replace(
                 shipped, std::regex("<hint_shovel skip_tutorial=\"1\" position=\"[0-9]+,[0-9]+\">"),
                 "<hint_shovel skip_tutorial=\"1\" position=\"512,440\">"));
             RestClick(m, "btn_laboratory");
           }},
          {"laboratory", nullptr,
           [&](TWindow*) {
             check(1, &labFaults);
             Signal();
           }},
      });
  StepPlay play;
  play.maxWaits = 20000;
  ASSERT_TRUE(PlaySteps(steps, play));
  EXPECT_EQ(gardenFaults, std::vector<std::string>{});
  EXPECT_EQ(labFaults, std::vector<std::string>{});
  // The cards of every garden's play stand clear of the beds; one moved
  // over them is reported.
  EXPECT_EQ(bedFaults, std::vector<std::string>{});
  ASSERT_FALSE(brokenBedFaults.empty());
  // The first shop's tool lessons leave the beds and the buildings' panels
  // in sight; the shovel's card put back over the middle of the field is
  // reported, by its name.
  EXPECT_EQ(lessonFaults, std::vector<std::string>{});
  ASSERT_FALSE(brokenLessonFaults.empty());
  for (const std::string& fault : brokenLessonFaults) EXPECT_EQ(fault.rfind("hint_shovel: ", 0), 0u) << fault;
  for (const std::string& fault : brokenBedFaults)
    EXPECT_EQ(fault.rfind("hint_attack_golem: ", 0), 0u) << fault;
  // Every broken copy is reported, by the hint broken and nothing else.
  for (const auto& [hint, copy] : copies) {
    SCOPED_TRACE(hint);
    ASSERT_FALSE(broken[hint].empty()) << "not reported";
    for (const std::string& fault : broken[hint]) EXPECT_EQ(fault.rfind(hint + ": ", 0), 0u) << fault;
  }
}

// The cards every garden shows over its shop and its day (the shop's offers
// of an upgrade, the later gardens' helper plants, spells and stings), in
// each garden past the first entered over the map: each arrow's tip lies on
// the thing it names as that garden builds it, and each offer of an upgrade
// points at its building and names it (the barrel's was told with no arrow,
// as a jug).
TEST_F(HintScreenProgram, EveryGardensCardsPointAtThingsOfItsOwnShop) {
  const std::string shipped = ShippedHints();
  ASSERT_FALSE(shipped.empty());
  const auto everyGardens = [](const std::string& tutorial) {
    return tutorial == "shop" || tutorial == "later_gardens";
  };
  // Each offer of an upgrade, with the building its arrow names.
  std::map<std::string, std::string> offers;
  {
    TXmlNode document;
    document.ParseString(shipped.c_str());
    TXmlNode* tutorials =
        document.FindChild("hints") ? document.FindChild("hints")->FindChild("tutorials") : nullptr;
    TXmlNode* shop = tutorials ? tutorials->FindChild("shop") : nullptr;
    ASSERT_NE(shop, nullptr);
    shop->ResetChildIterator();
    TString name;
    TXmlNode* hint = nullptr;
    while (shop->NextChild(name, hint)) {
      if (IsMarkup(name) || std::string(name.CStr()).rfind("hint_upgrade_", 0) != 0) continue;
      TXmlNode* arrows = hint->FindChild("arrows");
      TXmlNode* arrow = nullptr;
      TString arrowName;
      if (arrows) arrows->ResetChildIterator();
      offers[name.CStr()] =
          arrows && arrows->NextChild(arrowName, arrow) ? arrow->GetAttribute("target").CStr() : "";
    }
  }
  ASSERT_FALSE(offers.empty());
  // Their words, as the game's string table has them.
  std::map<std::string, std::string> words;
  const struct {
    int garden;
    TPoint onMap;
  } gardens[] = {{2, TPoint(350, 340)}, {3, TPoint(540, 560)}, {4, TPoint(730, 330)}, {5, TPoint(880, 570)}};
  for (const auto& g : gardens) {
    SCOPED_TRACE("garden " + std::to_string(g.garden));
    std::vector<std::string> faults;
    const Drawn nowhere = [](const std::string&, TPoint, bool* found) {
      *found = true;
      return true;
    };
    std::vector<Step> steps = {
        {kMenu, nullptr,
         [&](TWindow*) {
           cContextManager* vars = cContextManager::GetInstance();
           vars->SetItemCount(TString::Format("garden_%d_progress", g.garden), 1);
           vars->SetItemCount(TString::Format("cutscene_seen_%d", g.garden), 1);
           vars->SetItemCount(TString("curr_garden"), 0);
           Click(kMenuX, kMenuPlayY);
         }},
        {kMap, nullptr, [&](TWindow*) { Click(g.onMap.x, g.onMap.y); }},
        {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
        {kGardenModal, [] { return shelltest::GardenPhase() == cGameWindow::kShop; },
         [&](TWindow*) {
           faults = HintFaults(shipped, {{0, Drawn(GardenAt)}, {1, nowhere}}, everyGardens);
           for (const auto& [name, target] : offers)
             words[name] = GetStringTable()->GetString(TString(name.c_str())).CStr();
           Signal();
         }},
    };
    StepPlay play;
    play.maxWaits = 20000;
    ASSERT_TRUE(PlaySteps(steps, play));
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  for (const auto& [name, target] : offers) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(target.empty()) << "the offer points at nothing";
    // Its words name the building the arrow points at.
    const std::string building = target.substr(target.rfind('_') + 1);
    EXPECT_NE(words[name].find(building), std::string::npos) << words[name];
  }
}

}  // namespace
}  // namespace hintscreens
