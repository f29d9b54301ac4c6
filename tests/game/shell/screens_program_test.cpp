// Each screen shows only itself, in the real program on a hidden OpenGL
// surface: a returning player walks from the main menu over the world map
// into a garden, answers its welcome and presses its Laboratory button like
// a player. Once the laboratory has drawn, the screen is read back; then the
// garden is taken away from under it (the garden screen hidden, every
// sprite of the world's layers but the laboratory's own hidden) and the
// screen is read again. The two pictures must be the same: nothing of the
// garden may show through the laboratory or be drawn over it. The first,
// second and fifth gardens are tried (the second and the fifth have falls
// and mist, the first its tutorial).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/render_host.h"
#include "engine/ui/window_manager.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/control.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/world/world.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"

namespace {

class ScreensProgram : public shelltest::InProcessProgram {
 protected:
  ScreensProgram() : InProcessProgram("screens-program") { cheatMode_ = false; }
};

cSellScreen* OpenLab() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* found = wm ? wm->GetRootWindow()->FindChild(TString("sell_screen"), -1) : nullptr;
  return found && found->IsKindOf(cSellScreen::GetCreator()) ? static_cast<cSellScreen*>(found) : nullptr;
}

TWindow* ScreenPanel(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
}

bool ScreenPanelShown(const char* name) {
  TWindow* w = ScreenPanel(name);
  if (!w || !w->IsVisible()) return false;
  const cWindowExt* control = w->IsKindOf(cWindowExt::GetCreator()) ? static_cast<cWindowExt*>(w) : nullptr;
  return !control || control->GetState() == cControl::kShowed;
}

rtest::Image ReadScreen() {
  TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
  rtest::Image image = rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, 1024, 768));
  for (uint32_t& px : image.px) px |= 0xFF000000u;
  return image;
}

// Hides (or shows again) every sprite of the world's layers but the
// laboratory's own: all of the garden that the world holds.
void ShowTheGardensSprites(std::vector<std::shared_ptr<TSprite>>& hidden, bool show) {
  if (show) {
    for (const auto& sprite : hidden) sprite->SetVisible(true);
    hidden.clear();
    return;
  }
  cWorld* world = cWorld::GetInstance();
  for (const char* layer : {"pre-terrain", "back", "terrain", "buildings", "objects", "night", "effect_upg",
                            "effect", "interface", "interface_post_draw", "mirror_post_draw"}) {
    auto holder = world->GetHolder(TString(layer));
    if (!holder) continue;
    for (const auto& sprite : holder->GetSprites())
      if (sprite->IsVisible()) {
        sprite->SetVisible(false);
        hidden.push_back(sprite);
      }
  }
}

TEST_F(ScreensProgram, TheLaboratoryShowsNothingOfTheGardenBeneathIt) {
  // The gardens tried and their places on the world map.
  const struct {
    int garden;
    TPoint onMap;
  } gardens[] = {{1, TPoint(170, 560)}, {2, TPoint(350, 340)}, {5, TPoint(880, 570)}};
  for (const auto& g : gardens) {
    SCOPED_TRACE(g.garden);
    enum Stage { kWalk, kShop, kWelcome, kLabButton, kLab, kTakeAway, kWithout, kDone } stage = kWalk;
    GardenWalk walk{g.garden, g.onMap};
    std::string lastTop, name;
    uint64_t settled = 0;
    int frames = 0, seen = 0;
    rtest::Image with, without;
    std::vector<std::shared_ptr<TSprite>> hidden;
    auto frame = [&] { return shelltest::NewFrameSince(&frames); };
    const int status = Run(
        [&] {
          TWindow* top = WatchTop(name, lastTop, settled);
          const bool rested = clock_.GetMilliseconds() >= settled + 300;
          if (PointerResting()) return true;
          switch (stage) {
            case kWalk:
              if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
              return true;
            case kShop:
              if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !frame()) return true;
              stage = kWelcome;
              return true;
            case kWelcome:
              // The fresh garden's welcome is answered as a player does.
              if (!frame()) return true;
              if (ScreenPanelShown("blight_mirror_dlg")) {
                const TRect ok = ScreenPanel("blight_ok")->GetScreenRect();
                PointAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2, true);
                return true;
              }
              if (ScreenPanel("blight_mirror_dlg") && ScreenPanel("blight_mirror_dlg")->IsVisible())
                return true;
              stage = kLabButton;
              return true;
            case kLabButton:
              if (!OpenLab()) {
                PointAt(76, 610, true);  // the garden's Laboratory button
                return ++seen < 20;
              }
              seen = 0;
              // The pointer rests where nothing of the laboratory answers it.
              source_.Push(sys::MessageType::kMouseMove, 0, 0, 520, 60);
              stage = kLab;
              return true;
            case kLab:
              if (!frame() || ++seen < 5) return true;
              with = ReadScreen();
              Garden()->SetVisible(false);
              ShowTheGardensSprites(hidden, false);
              seen = 0;
              stage = kWithout;
              return true;
            case kWithout:
              if (!frame() || ++seen < 2) return true;
              without = ReadScreen();
              ShowTheGardensSprites(hidden, true);
              Garden()->SetVisible(true);
              stage = kDone;
              return false;
            default: return false;
          }
        },
        100000);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " on " << name;
    EXPECT_TRUE(rtest::MatchesImage("lab_over_garden_" + std::to_string(g.garden), with, without, 0, false))
        << "the laboratory's picture changes when the garden beneath it goes";
  }
}

}  // namespace
