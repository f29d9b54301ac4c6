// The words of the garden's panels against what they are drawn on, in the
// real program on a hidden OpenGL surface: the first garden's shop (the key
// G on the start screen), where each roll-over panel, pop-up and board of
// the garden's interface is shown in its turn over the garden and every
// text in it must stand out from its ground by at least 4.5 : 1 on the
// rendered screen. A panel whose words the game writes as the pointer
// comes (a flower's name, a price) is given a line of such words first:
// what is measured is the panel's ink against its card.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/render_host.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/screen/game_window.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/text_contrast.h"

namespace {

class GardenContrastProgram : public shelltest::InProcessProgram {
 protected:
  GardenContrastProgram() : InProcessProgram("garden-contrast-program") {}
};

// The garden interface's panels that carry words: the buildings' roll-overs,
// the shop's tip, the tools' pop-ups, the garden's question and the boards.
// Each panel is hidden again before the next is shown; the boards come
// last (once shown, the garden brings its board back while a quest waits),
// the welcome of a fresh garden before the board it stands on.
// The flower's panel is placed by the flower the pointer is on and is left
// to the flower tests.
const char* const kPanels[] = {
    "storage_rollover", "water_rollover",    "fountain_rollover", "magic_rollover", "gates_rollover",
    "shop_tip",         "dig_pop_up",        "plant_pop_up",      "sell_pop_up",    "plant_info_pop_up",
    "garden_question",  "blight_mirror_dlg", "quest_mirror_dlg",
};

// The garden's question (and its notice, the same panel) is a dialog of its
// own the interface script opens over the garden and closes as it is
// answered.
const char* const kQuestion = "garden_question";

void RunScript(const char* text) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  const int top = lua_gettop(L);
  script->DoLuaString(TString(text));
  lua_settop(L, top);
}

TWindow* Panel(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
}

cWindowExt* AsControl(TWindow* w) {
  return w && w->IsKindOf(cWindowExt::GetCreator()) ? static_cast<cWindowExt*>(w) : nullptr;
}

void ShowPanel(TWindow* w, bool show) {
  // The buildings' panels are controls that take no commands of their own
  // (their building shows them as the pointer comes): forced, as it does.
  if (AsControl(w)) {
    if (show)
      cControlCommands::ForceShowControl(w->GetName());
    else
      cControlCommands::ForceHideControl(w->GetName());
  } else {
    w->SetVisible(show);
  }
}

bool PanelShown(TWindow* w) {
  const cWindowExt* control = AsControl(w);
  return w->IsVisible() && (!control || control->GetState() == cControl::kShowed);
}

TEST_F(GardenContrastProgram, EveryTextOfTheGardensPanelsStandsOutFromItsGround) {
  enum Stage { kStartScreen, kEntering, kShowing, kReading, kHiding, kDone } stage = kStartScreen;
  StartScreenEntry entry{TPoint(512, 600)};
  std::size_t panel = 0;
  bool asked = false;
  int frames = 0, waits = 0, shownFor = 0, stillWaits = 0;
  struct Reading {
    std::string panel, text;
    double contrast;
    int64_t textHeight, boxHeight;
  };
  std::vector<Reading> readings;
  std::vector<std::string> missing;
  auto newFrame = [&] {
    const int now = shelltest::FramesBegun();
    if (now <= frames) return false;
    frames = now;
    return true;
  };
  const int status = Run([&] {
    switch (stage) {
      case kStartScreen:
        if (EnterFromStartScreen(entry)) stage = kEntering;
        return true;
      case kEntering:
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !newFrame()) return true;
        // The panels come and go on the clock: it moves on faster.
        extraMs_ = 60;
        stage = kShowing;
        return true;
      case kShowing: {
        if (panel == std::size(kPanels)) {
          stage = kDone;
          return false;
        }
        TWindow* w = Panel(kPanels[panel]);
        if (!w && kPanels[panel] == std::string(kQuestion) && !asked) {
          asked = true;
          RunScript("AskForSell('Camomile')");
          return true;
        }
        if (!w) {
          missing.push_back(kPanels[panel++]);
          return true;
        }
        for (TWindow* child : w->GetChildren())
          if (TText* text = child->CastToText();
              text && (text->GetText().IsEmpty() || text->GetText() == "#"))
            text->SetText(TString("Camomile, level 2: 45 coins"));
        // The panels a flower or a tool places beside the pointer stand in
        // the middle of the garden.
        if (!AsControl(w) && kPanels[panel] != std::string(kQuestion)) w->SetPosition(400, 300);
        ShowPanel(w, true);
        waits = shownFor = stillWaits = 0;
        stage = kReading;
        return true;
      }
      case kReading: {
        TWindow* w = Panel(kPanels[panel]);
        // Two frames once it is in: the screen then holds it whole. Over a
        // garden that waits for an answer nothing moves and no frame comes
        // after the one that drew the question: that one stands.
        if (!newFrame()) {
          if (shownFor == 0 || ++stillWaits < 100) return true;
        } else {
          stillWaits = 0;
          if (++waits > 300) return false;
          if (!PanelShown(w)) return true;
          if (shownFor++ < 2) return true;
        }
        TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
        const rtest::Image screen =
            rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, 1024, 768));
        std::vector<TText*> texts;
        textcontrast::VisibleTexts(w, &texts);
        if (texts.empty()) missing.push_back(kPanels[panel]);
        for (TText* text : texts)
          readings.push_back({kPanels[panel], text->GetText().CStr(),
                              textcontrast::DrawnTextContrast(screen, text->GetScreenRect()),
                              text->MeasureText().Height(), text->GetScreenRect().Height()});
        if (kPanels[panel] == std::string(kQuestion))
          RunScript("DoPopModal('garden_question')");
        else
          ShowPanel(w, false);
        waits = 0;
        stage = kHiding;
        return true;
      }
      case kHiding: {
        TWindow* w = Panel(kPanels[panel]);
        if (!w) {  // the question, closed
          ++panel;
          stage = kShowing;
          return true;
        }
        if (!newFrame()) return true;
        const cWindowExt* control = AsControl(w);
        if (w->IsVisible() && control && control->GetState() != cControl::kHidden) return ++waits < 300;
        ++panel;
        stage = kShowing;
        return true;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at panel " << panel;
  EXPECT_TRUE(missing.empty()) << "panels without words: " << ::testing::PrintToString(missing);
  // The first garden's magic object is at its first level: one more slot.
  bool magicUpgrade = false;
  for (const Reading& r : readings)
    magicUpgrade |= r.panel == "magic_rollover" && r.text == "Upgrade: 80 coins, 1 potion slot";
  EXPECT_TRUE(magicUpgrade) << "the magic object's upgrade in the singular";
  for (const Reading& r : readings) {
    EXPECT_GE(r.contrast, 4.5) << "\"" << r.text << "\" in " << r.panel;
    // Every word is read whole: a text taller than its box is cut short.
    EXPECT_LE(r.textHeight, r.boxHeight) << "\"" << r.text << "\" in " << r.panel;
  }
}

}  // namespace
