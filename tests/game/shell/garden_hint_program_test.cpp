// A day of the third and of the fourth garden in the real program, with the
// debug keys off: the player's file is prepared at the main menu with the
// gardens before finished and this one reached, the garden is entered over
// the map, its welcome and its board answered, two beds dug in the shop,
// the garden's special plant set in the first (with a flower beside it in
// the fourth garden, whose butterfly helps a flower that can grow) and the
// day started. Every frame of the day that shows a hint's panel is read: the
// panel lies over none of the garden's beds (its click outline, from the
// garden's own layout), on the garden's own screen, in its own garden. A
// hint with an OK is closed with it; every other one is gone at dusk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/garden/hint_place.h"

namespace gardenhints {
namespace {

using shelltest::ControlUp;
using shelltest::Showed;

constexpr const char* kBoard = "quest_mirror_dlg";
constexpr const char* kWelcome = "blight_mirror_dlg";

int Phase() { return shelltest::GardenPhase(); }

cPlantBed* Bed(std::size_t i) {
  cGameWindow* garden = shelltest::GardenWindow();
  return garden && garden->GetBeds().size() > i ? garden->GetBeds()[i].get() : nullptr;
}

cWndOverlay* Overlay() {
  cHintManager* hints = cHintManager::FindInstance();
  return hints ? hints->GetOverlay() : nullptr;
}

// A garden and how its day is set going.
struct GardenCase {
  int garden;
  TPoint onMap;
  // The flower planted beside the special plant (0: none).
  int flowerKind;
};

// A hint's panel seen in a frame.
struct Sight {
  std::string hint;
  thornmere_test::PlaceBox panel;
  int garden = 0, phase = -1;
  std::string top;
};

class GardenHintProgram : public shelltest::InProcessProgram {
 protected:
  GardenHintProgram() : InProcessProgram("garden-hint-program", Display::kRecording) {
    returningPlayer_ = true;
    cheatMode_ = false;
  }

  // The player's file with the gardens before this one finished and this
  // one reached (its story seen), as the game loads it from the main menu.
  static void PrepareThePlayer(int garden) {
    cContextManager* vars = cContextManager::GetInstance();
    std::vector<std::pair<std::string, int>> state = {
        {"already_played", 1}, {"tutorial_skipped", 1}, {"curr_garden", 0}, {"curr_quest", 1}};
    for (int g = 1; g <= garden; ++g) {
      state.push_back({"cutscene_seen_" + std::to_string(g), 1});
      state.push_back({"garden_" + std::to_string(g) + "_progress", g < garden ? 2 : 1});
      if (g < garden)
        for (int q = 1; q <= 6; ++q)
          state.push_back({"g" + std::to_string(g) + "_q" + std::to_string(q) + "_state", 4});
    }
    for (const auto& [name, value] : state) vars->SetItemCount(TString(name.c_str()), value);
    // The first garden's tutorial done, every step at the value its end
    // leaves (scripts/hint.lua).
    TWindowManager::GetInstance()->GetScript()->DoLuaString(TString("SkipTutorial()"));
    vars->SavePersistent();
    vars->SaveItems();
  }

  void RestClickBed(std::size_t i) {
    const TPoint at = Bed(i)->GetPosition();
    RestClick(at.x, at.y);
  }

  // The day of the garden; every frame's hint panel goes to *sights, the
  // hints closed with their OK to *closed, those showing once the shop is
  // back to *atDusk. False when the run stopped early.
  bool PlayADay(const GardenCase& c, std::vector<Sight>* sights, std::set<std::string>* closed,
                std::string* atDusk, std::vector<thornmere_test::GardenBed>* beds) {
    StepPlay play;
    const bool flower = c.flowerKind != 0;
    std::vector<Step> steps = {
        {kMenu, nullptr,
         [&](TWindow*) {
           PrepareThePlayer(c.garden);
           Click(kMenuX, kMenuPlayY);
         }},
        {kMap, nullptr, [&](TWindow*) { Click(c.onMap.x, c.onMap.y); }},
        {kPanel, nullptr, [&](TWindow* m) { ClickChild(m, "play"); }},
        // In the shop with money for the day's purchases (and, in the
        // fourth garden, the flower's second level open for the butterfly).
        {kGardenModal, [] { return Phase() == cGameWindow::kShop && Bed(1); },
         [&](TWindow*) {
           // The garden's beds as its own layout gives them.
           *beds = thornmere_test::GardenBedsOf(c.garden);
           cContextManager* vars = cContextManager::GetInstance();
           vars->SetItemCount(TString("money"), 2000);
           if (flower)
             for (const char* lock : {"lock_camomile_lvl_1", "lock_camomile_lvl_2"})
               vars->SetItemCount(TString(lock), 0);
           RestClick("btn_remove_weed");
         }},
        {kGardenModal, [] { return ActionName() == "RemoveWeed"; }, [&](TWindow*) { RestClickBed(0); }},
        {kGardenModal, [] { return Bed(0)->IsDug(); },
         [&](TWindow*) {
           if (ActionName() == "RemoveWeed")
             RestClickBed(1);
           else
             RestClick("btn_remove_weed");
         }},
        {kGardenModal,
         [&] {
           if (ActionName() == "RemoveWeed" && !Bed(1)->IsDug() && !PressToCome()) RestClickBed(1);
           return Bed(1)->IsDug();
         },
         [&](TWindow*) { RestClick("btn_special_plant"); }},
        {kGardenModal, [] { return ActionName() == "PlantFlower"; }, [&](TWindow*) { RestClickBed(0); }},
        {kGardenModal, [] { return Bed(0)->GetCurrentPlant() != nullptr; },
         [&](TWindow*) {
           if (flower)
             RestClick(("btn_plant_" + std::to_string(c.flowerKind)).c_str());
           else
             RestClick("start_day");
         }},
    };
    if (flower) {
      steps.push_back(
          {kGardenModal, [] { return ActionName() == "PlantFlower"; }, [&](TWindow*) { RestClickBed(1); }});
      steps.push_back({kGardenModal, [] { return Bed(1)->GetCurrentPlant() != nullptr; },
                       [&](TWindow*) { RestClick("start_day"); }});
    }
    // The day runs to dusk; a day whose helper plant's bud did not ripen
    // in time (the garden's draws) is followed by the next, up to three.
    bool dayBegun = false;
    int days = 0;
    auto seenPlantHint = [&] {
      for (const Sight& s : *sights)
        if (s.hint.rfind("hint_click_", 0) == 0) return true;
      return false;
    };
    steps.push_back({kGardenModal,
                     [&] {
                       dayBegun = dayBegun || Phase() == cGameWindow::kDay;
                       return dayBegun && Phase() == cGameWindow::kShop;
                     },
                     [&](TWindow*) {
                       cWndOverlay* overlay = Overlay();
                       cHintWrapper* current = overlay ? overlay->GetCurrentHint() : nullptr;
                       *atDusk = current ? current->GetName().CStr() : "";
                       if (!seenPlantHint() && ++days < 3 && atDusk->empty()) {
                         dayBegun = false;
                         --play.next;
                         RestClick("start_day");
                         return;
                       }
                       Signal();
                     }});

    std::string okHint;
    int okWaits = 0;
    play.maxWaits = kMaxWaits;
    play.dayStrideMs = 60;
    play.where = [] {
      return "top " + shelltest::TopDialog() + ", phase " + std::to_string(Phase()) + ", action " +
             ActionName();
    };
    // What each frame shows of a hint.
    play.everyWait = [&] {
      cWndOverlay* overlay = Overlay();
      if (!overlay || !overlay->GetCurrentHint() || overlay->IsCovered()) return;
      TWindow* panel = overlay->FindChild(TString("hint"), -1);
      if (!panel || !panel->IsVisible()) return;
      const TRect r = panel->GetScreenRect();
      TWindowManager* wm = TWindowManager::GetInstance();
      TWindow* top = wm ? wm->GetTopModal() : nullptr;
      const std::string name = overlay->GetCurrentHint()->GetName().CStr();
      sights->push_back({name,
                         {r.left, r.top, r.right, r.bottom},
                         shelltest::GameCount("curr_garden"),
                         Phase(),
                         top ? top->GetName().CStr() : ""});
      // A hint with an OK is read for a while, then closed with it.
      if (overlay->GetCurrentHint()->HasClose() && !PressToCome() && source_.Pending() == 0) {
        if (okHint != name) {
          okHint = name;
          okWaits = 0;
        } else if (++okWaits == 60) {
          ClickChild(overlay, "hint_ok");
          closed->insert(name);
        }
      }
    };
    play.onMedal = [](TWindow*) {};
    // The garden's welcome and its board, answered as a player does.
    play.answer = [this](TWindow*, const std::string& top, uint64_t, bool settled) {
      if (!settled || top != kGardenModal) return false;
      if (Showed(kWelcome)) {
        RestClick("blight_ok");
        return true;
      }
      if (Showed(kBoard)) {
        if (ControlUp("accept_quest", kBoard))
          RestClick("accept_quest");
        else if (ControlUp("close_mirror", kBoard))
          RestClick("close_mirror");
        return true;
      }
      return false;
    };
    // A shop press that came while a panel was still going (a medal, the
    // welcome, the board) is made again.
    play.notReady = [&](TWindow* modal) {
      if (!dayBegun && play.next > 0 && Phase() == cGameWindow::kShop && waits_ > play.inputWait + 600) {
        play.inputWait = waits_;
        steps[play.next - 1].input(modal);
      }
    };
    return PlaySteps(steps, play);
  }

  static constexpr int kMaxWaits = 150000;
};

// The hints of the helper plants come in the day of the third and of the
// fourth garden; none lies over a bed the player can use, each shows only
// on its own garden's screen, and each is closed with its OK or gone at dusk.
TEST_F(GardenHintProgram, TheDaysHintsLeaveEveryBedInSightInTheThirdAndFourthGardens) {
  for (const GardenCase& c : {GardenCase{3, TPoint(540, 560), 0}, GardenCase{4, TPoint(730, 330), 1}}) {
    SCOPED_TRACE("garden " + std::to_string(c.garden));
    std::filesystem::remove_all(root_ / "data");
    std::filesystem::create_directories(root_ / "data");
    std::vector<Sight> sights;
    std::set<std::string> closed;
    std::string atDusk = "-";
    std::vector<thornmere_test::GardenBed> beds;
    if (!PlayADay(c, &sights, &closed, &atDusk, &beds)) continue;
    EXPECT_EQ(beds.size(), 8u);
    std::set<std::string> dayHints, faults;
    for (const Sight& s : sights) {
      if (s.hint.rfind("hint_click_", 0) != 0) continue;  // the plants' and buildings' hints
      dayHints.insert(s.hint);
      for (const thornmere_test::GardenBed& bed : beds)
        if (thornmere_test::BoxesOverlap(s.panel, bed.click))
          faults.insert(s.hint + ": panel " + thornmere_test::DescribeBox(s.panel) + " over bed " +
                        std::to_string(bed.number) + " " + thornmere_test::DescribeBox(bed.click));
      if (s.garden != c.garden) faults.insert(s.hint + " shown in garden " + std::to_string(s.garden));
      if (s.top != kGardenModal) faults.insert(s.hint + " shown over " + s.top);
    }
    EXPECT_TRUE(faults.empty()) << [&] {
      std::string all;
      for (const std::string& f : faults) all += f + "\n";
      return all;
    }();
    EXPECT_FALSE(dayHints.empty()) << "no plant hint came in the day; the log's hints:\n"
                                   <<
        [&] {
          std::string lines;
          std::istringstream log(LogText());
          for (std::string line; std::getline(log, line);)
            if (line.find("hints:") != std::string::npos || line.find("garden: phase") != std::string::npos)
              lines += line + "\n";
          return lines;
        }();
    for (const std::string& hint : dayHints) {
      EXPECT_TRUE(closed.count(hint) == 1 || atDusk != hint) << hint << " neither closed nor gone at dusk";
    }
    EXPECT_EQ(atDusk.rfind("hint_click_", 0), std::string::npos) << "a day's hint at dusk: " << atDusk;
  }
}

}  // namespace
}  // namespace gardenhints
