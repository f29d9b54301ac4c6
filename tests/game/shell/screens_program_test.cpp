// Each screen shows only itself, in the real program on a hidden OpenGL
// surface: a returning player walks from the main menu over the world map
// into a garden, answers its welcome and presses its Laboratory button like
// a player. Once the laboratory has drawn, the screen is read back; then the
// garden is taken away from under it (the garden screen hidden, every
// sprite of the world's layers but the laboratory's own hidden) and the
// screen is read again. The two pictures must be the same: nothing of the
// garden may show through the laboratory or be drawn over it; and no
// picture the laboratory draws is one the garden's world draws (the
// garden's barn stood for the store's fill on the laboratory's strip). The
// first, second, third and fifth gardens are tried (the second and the
// fifth have falls and mist, the first its tutorial); in the first and
// the third the laboratory is opened three times, with buds brought into
// the store before the second and the third.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/render/render_host.h"
#include "engine/render/texture.h"
#include "engine/ui/image_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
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

rtest::Image ReadScreen() {
  TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
  rtest::Image image = rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, 1024, 768));
  for (uint32_t& px : image.px) px |= 0xFF000000u;
  return image;
}

// The world's layers of the garden: all but the laboratory's own.
constexpr const char* kGardensLayers[] = {
    "pre-terrain", "back",   "terrain",   "buildings",           "objects",         "night",
    "effect_upg",  "effect", "interface", "interface_post_draw", "mirror_post_draw"};

// Hides (or shows again) every sprite of the world's layers but the
// laboratory's own: all of the garden that the world holds.
void ShowTheGardensSprites(std::vector<std::shared_ptr<TSprite>>& hidden, bool show) {
  if (show) {
    for (const auto& sprite : hidden) sprite->SetVisible(true);
    hidden.clear();
    return;
  }
  cWorld* world = cWorld::GetInstance();
  for (const char* layer : kGardensLayers) {
    auto holder = world->GetHolder(TString(layer));
    if (!holder) continue;
    for (const auto& sprite : holder->GetSprites())
      if (sprite->IsVisible()) {
        sprite->SetVisible(false);
        hidden.push_back(sprite);
      }
  }
}

// The names of the pictures a window tree draws: every shown window's
// picture (plain pictures, picture buttons and pictures of the game).
void DrawnPictures(TWindow* window, std::set<std::string>& names) {
  if (!window || !window->IsVisible()) return;
  std::shared_ptr<TTexture> texture;
  if (cBitmapVisual* picture = ToBitmapVisual(window)) {
    if (picture->GetSprite() && picture->GetSprite()->IsVisible())
      texture = picture->GetSprite()->GetTexture();
  } else if (cButtonVisual* button = ToButtonVisual(window)) {
    if (button->GetSprite() && button->GetSprite()->IsVisible()) texture = button->GetSprite()->GetTexture();
  } else if (window->IsKindOf(TImage::GetCreator())) {
    texture = static_cast<TImage*>(window)->GetTexture();
  }
  if (texture) names.insert(texture->GetName().CStr());
  for (TWindow* child : window->GetChildren()) DrawnPictures(child, names);
}

// The names of the pictures the garden's world draws (its scenery,
// buildings, plants and pests).
std::set<std::string> GardensPictures() {
  std::set<std::string> names;
  cWorld* world = cWorld::GetInstance();
  for (const char* layer : kGardensLayers) {
    auto holder = world->GetHolder(TString(layer));
    if (!holder) continue;
    for (const auto& sprite : holder->GetSprites())
      if (sprite->GetTexture()) names.insert(sprite->GetTexture()->GetName().CStr());
  }
  return names;
}

// At its first, second and third opening in a garden (the store empty, then
// a third full, then over three quarters full, so that the laboratory shows
// the store's picture), closed with its own button between them.
TEST_F(ScreensProgram, TheLaboratoryShowsNothingOfTheGardenBeneathIt) {
  // The gardens tried, their places on the world map and how often the
  // laboratory is opened in each.
  const struct {
    int garden;
    TPoint onMap;
    int openings;
  } gardens[] = {
      {1, TPoint(170, 560), 3}, {2, TPoint(350, 340), 1}, {3, TPoint(540, 560), 3}, {5, TPoint(880, 570), 1}};
  for (const auto& g : gardens) {
    SCOPED_TRACE(g.garden);
    enum Stage {
      kWalk,
      kShop,
      kWelcome,
      kLabButton,
      kLab,
      kTakeAway,
      kWithout,
      kClosing,
      kDone
    } stage = kWalk;
    GardenWalk walk{g.garden, g.onMap};
    std::string lastTop, name;
    uint64_t settled = 0;
    int frames = 0, seen = 0, opening = 0;
    struct Opening {
      rtest::Image with, without;
      std::set<std::string> shared;  // pictures of the garden the laboratory draws
      int stored = 0;
    };
    std::vector<Opening> openings;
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
              if (!frame() || AnsweringTheWelcome()) return true;
              stage = kLabButton;
              return true;
            case kLabButton:
              if (!OpenLab()) {
                if (!frame()) return true;
                if (opening > 0 && seen == 0) {
                  // Buds brought in since the last opening: a third of the
                  // store, then over three quarters.
                  const int room = Count("storage_capacity");
                  const int want = opening == 1 ? room / 3 : room * 4 / 5;
                  cContextManager* vars = cContextManager::GetInstance();
                  const int more = want - Count("bud_collected");
                  vars->SupplyItem(TString("camomile_bud_1"), more);
                  vars->SupplyItem(TString("bud_collected"), more);
                }
                PointAt(76, 610, true);  // the garden's Laboratory button
                return ++seen < 20;
              }
              seen = 0;
              // The pointer rests where nothing of the laboratory answers it.
              source_.Push(sys::MessageType::kMouseMove, 0, 0, 520, 60);
              stage = kLab;
              return true;
            case kLab: {
              if (!frame() || ++seen < 5) return true;
              Opening o;
              o.with = ReadScreen();
              o.stored = Count("bud_collected");
              const std::set<std::string> garden = GardensPictures();
              std::set<std::string> lab;
              DrawnPictures(OpenLab(), lab);
              for (const std::string& picture : lab)
                if (garden.count(picture)) o.shared.insert(picture);
              openings.push_back(std::move(o));
              Garden()->SetVisible(false);
              ShowTheGardensSprites(hidden, false);
              seen = 0;
              stage = kWithout;
              return true;
            }
            case kWithout:
              if (!frame() || ++seen < 2) return true;
              openings.back().without = ReadScreen();
              ShowTheGardensSprites(hidden, true);
              Garden()->SetVisible(true);
              seen = 0;
              if (++opening == g.openings) {
                stage = kDone;
                return false;
              }
              stage = kClosing;
              return true;
            case kClosing:
              // Closed with its own button, as a player does.
              if (OpenLab()) {
                if (!frame()) return true;
                PointAt(944, 34, true);
                return ++seen < 20;
              }
              seen = 0;
              stage = kLabButton;
              return true;
            default: return false;
          }
        },
        100000);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " on " << name;
    ASSERT_EQ(openings.size(), static_cast<size_t>(g.openings));
    for (size_t k = 0; k < openings.size(); ++k) {
      const Opening& o = openings[k];
      SCOPED_TRACE("opening " + std::to_string(k + 1) + " with " + std::to_string(o.stored) + " buds stored");
      EXPECT_TRUE(
          rtest::MatchesImage("lab_over_garden_" + std::to_string(g.garden) + "_" + std::to_string(k + 1),
                              o.with, o.without, 0, false))
          << "the laboratory's picture changes when the garden beneath it goes";
      for (const std::string& picture : o.shared)
        ADD_FAILURE() << "the laboratory shows the garden's " << picture;
    }
    if (g.openings > 1) {
      EXPECT_GT(openings.back().stored, 0) << "the store's picture was never shown";
    }
  }
}

}  // namespace
