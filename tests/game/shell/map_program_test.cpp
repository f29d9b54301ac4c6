// The world map in the real program: each garden's button is lit while the
// pointer is on it and shows its plain picture again once the pointer has
// left it, whether for the map around it, out of the game's window, or
// through the garden's panel and its Back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/vars/context_manager.h"
#include "tests/game/shell/program_fixture.h"

namespace {

constexpr const char* kMap = "dialogs/map.lua";
constexpr const char* kPanel = "dialogs/map_panel.lua";

class MapProgram : public shelltest::InProcessProgram {
 protected:
  // Nothing is looked at but the buttons' states: the recording display.
  MapProgram() : InProcessProgram("map-program", Display::kRecording) {}
};

TEST_F(MapProgram, AGardensButtonIsLitOnlyWhileThePointerIsOnIt) {
  // Each garden's button is visited in turn; each move is followed by a look
  // at the button's state once the map has stood still for a moment.
  enum Move { kOnto, kAway, kOntoAgain, kOutOfTheWindow, kOntoOnceMore, kPress, kOntoAfterPanel, kDone };
  struct Look {
    int garden;
    Move move;
    int state;
  };
  std::vector<Look> looks;
  int garden = 1, move = kOnto;
  bool onMap = false, panelBacked = false;
  uint64_t settledAt = 0;
  std::string last;
  const int status = Run([&] {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    if (!top || source_.Pending() > 0) return true;
    const std::string name = top->GetName().CStr();
    const uint64_t now = clock_.GetMilliseconds();
    if (name != last) last = name, settledAt = now;
    if (now < settledAt + 300) return true;
    if (name == "dialogs/mainmenu.lua" && !onMap) {
      // Every garden reached, none left just now (the map would open its
      // panel by itself), every story seen.
      cContextManager* vars = cContextManager::GetInstance();
      for (int g = 1; g <= 5; ++g) {
        vars->SetItemCount(TString::Format("garden_%d_progress", g), 1);
        vars->SetItemCount(TString::Format("cutscene_seen_%d", g), 1);
      }
      vars->SetItemCount(TString("curr_garden"), 0);
      onMap = true;
      Click(512, 300);  // play
      return true;
    }
    if (name == kPanel) {
      ClickChild(top, "back");
      panelBacked = true;
      return true;
    }
    if (name != kMap) return true;
    auto* button = dynamic_cast<cButtonVisual*>(top->FindChild(TString::Format("btn_world_%d", garden), -1));
    if (!button) return false;
    const TRect r = button->GetScreenRect();
    const TPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (move > kOnto) looks.push_back({garden, static_cast<Move>(move - 1), button->GetState()});
    switch (move) {
      case kOnto:
      case kOntoAgain:
      case kOntoOnceMore:
      case kOntoAfterPanel: source_.Push(sys::MessageType::kMouseMove, 0, 0, centre.x, centre.y); break;
      // Above the button, where the map shows nothing but its ground.
      case kAway: source_.Push(sys::MessageType::kMouseMove, 0, 0, centre.x, r.top - 60); break;
      case kOutOfTheWindow: source_.Push(sys::MessageType::kMouseLeave, 0, 0, centre.x, centre.y); break;
      case kPress:
        // Opens the garden's panel; its Back (above) returns to the map.
        panelBacked = false;
        Click(centre.x, centre.y);
        break;
      case kDone:
        if (!panelBacked) return false;
        move = kOnto;
        return ++garden <= 5;
    }
    ++move;
    return true;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(garden, 6) << "stopped at garden " << garden << " with the top " << last << "\n" << LogText();
  for (const Look& look : looks) {
    const bool lit = look.move == kOnto || look.move == kOntoAgain || look.move == kOntoOnceMore ||
                     look.move == kOntoAfterPanel;
    EXPECT_EQ(look.state, lit ? cButtonVisual::kOver : cButtonVisual::kNormal)
        << "garden " << look.garden << " after move " << look.move;
  }
}

}  // namespace
