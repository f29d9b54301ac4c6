// A card keeps the screen it was shown on, in the real program headless on
// a recording display: the first garden entered from the main menu, past
// its tutorial, its laboratory opened with the garden's button; right after
// a frame, when the next is not yet due, a card comes up on the laboratory
// (as the cards' turns on the platform's tasks bring one between frames)
// and the laboratory's close is pressed at once. The card belongs to the
// laboratory: back in the garden it is gone with it (nothing of the garden
// holds it), not left standing over the garden.
#include <gtest/gtest.h>

#include <string>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_cover.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"

namespace {

// A card no step of the garden's is at: shown by force, nothing of the
// laboratory holds it.
constexpr const char* kCard = "hint_level_up";

class CardScreenProgram : public shelltest::InProcessProgram {
 protected:
  CardScreenProgram() : InProcessProgram("card-screen-program", Display::kRecording) {}
};

TEST_F(CardScreenProgram, ACardShownOnTheLaboratoryJustBeforeItsCloseGoesWithIt) {
  enum Stage { kAtMenu, kShop, kLab, kCardAndClose, kBack, kDone } stage = kAtMenu;
  uint64_t since = 0;
  int frames = -1, framesBack = 0, waits = 0;
  std::string cardOnLab, cardBack = "?";
  bool panelBack = true;
  const int status = Run(
      [&] {
        ++waits;
        if (PointerResting()) return true;
        const uint64_t now = clock_.GetMilliseconds();
        cHintManager* hints = cHintManager::FindInstance();
        cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
        switch (stage) {
          case kAtMenu:
            if (shelltest::TopDialog() != kMenu) return waits < 4000;
            if (since == 0) since = now;
            if (now < since + 300) return true;
            cContextManager::GetInstance()->SetItemCount(TString("tutorial_skipped"), 1);
            TWindowManager::GetInstance()->GetScript()->DoLuaString(
                TString("SetItemCount('curr_garden', 1); DoModal('scripts/garden.lua')"));
            stage = kShop;
            since = 0;
            return true;
          case kShop: {
            cGameWindow* garden = Garden();
            if (!garden || garden->GetPhase() != cGameWindow::kShop || garden::CoveringPanel(garden))
              return waits < 4000;
            if (since == 0) since = now;
            if (now < since + 500) return true;
            RestClick(76, 610);  // the garden's laboratory button
            stage = kLab;
            since = 0;
            return true;
          }
          case kLab: {
            TWindowManager* wm = TWindowManager::GetInstance();
            TWindow* top = wm->GetTopModal();
            if (!top || top->GetName() != TString("laboratory") || !top->FindChild(TString("lab_close"), -1))
              return waits < 4000;
            if (since == 0) since = now;
            if (now < since + 500 || overlay->GetCurrentHint()) return waits < 4000;
            frames = shelltest::FramesBegun();
            stage = kCardAndClose;
            return true;
          }
          case kCardAndClose: {
            // Right after a frame: the next is not due before the press.
            if (!shelltest::NewFrameSince(&frames)) return waits < 4000;
            hints->HM_ForceHint(TString(kCard), 512, 300);
            cHintWrapper* up = overlay->GetCurrentHint();
            cardOnLab = up ? up->GetName().CStr() : "";
            TWindow* close =
                TWindowManager::GetInstance()->GetTopModal()->FindChild(TString("lab_close"), -1);
            const TRect r = close->GetScreenRect();
            const TPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
            source_.Push(sys::MessageType::kLButtonDown, 0, 0, at.x, at.y);
            source_.Push(sys::MessageType::kLButtonUp, 0, 0, at.x, at.y);
            stage = kBack;
            return true;
          }
          case kBack: {
            // The garden on top again, a few frames drawn.
            if (shelltest::TopDialog() != kGardenModal) return waits < 4000;
            if (shelltest::NewFrameSince(&frames)) ++framesBack;
            if (framesBack < 5) return waits < 4000;
            cHintWrapper* up = overlay->GetCurrentHint();
            cardBack = up ? up->GetName().CStr() : "";
            TWindow* panel = overlay->FindChild(TString("hint"), -1);
            panelBack = panel && panel->IsShown();
            stage = kDone;
            return false;
          }
          case kDone: return false;
        }
        return false;
      },
      8000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " under " << shelltest::TopDialog();
  EXPECT_EQ(cardOnLab, kCard) << "the card did not come up on the laboratory";
  EXPECT_EQ(cardBack, "")
      << "the card shown on the laboratory stayed over the garden after the laboratory closed";
  EXPECT_FALSE(panelBack);
}

}  // namespace
