// The visuals sampler (assets/dialogs/visuals.lua with the pictures
// tools/gen-visual-assets draws at build time) drawn headless on the OpenGL
// device after its first tick, compared with the picture
// tools/golden/make_visual_golden.py computes from the pictures' pixels and
// the placement rules: five button states, pictures with default and own
// centres, in a holder, at twice their size, turned a quarter, additive over
// a checker, the first animation frame and the curve at 0.5 s. Text and the
// ordinary "Back" button are hidden.
//
// Tolerance 2 per channel: the GPU blends in 8 bits and may round the
// half-transparent and additive pixels differently from exact arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "tests/game/framework/ui/visual_test_support.h"

namespace {

// The sampler's panel is centred on the 800 x 600 screen.
constexpr int kLeft = 80, kTop = 100, kWidth = 640, kHeight = 400;

// Draws the world's "effect" layer with its origin on the screen's, as the
// garden screen draws its layers (a window at the screen's origin).
class HolderLayer : public TWindow {
 public:
  explicit HolderLayer(std::shared_ptr<cSpriteHolder> holder) : holder_(std::move(holder)) {
    SetSize(800, 600);
  }
  void Draw() override {
    TBegin2dGuard guard;
    holder_->Draw();
  }

 private:
  std::shared_ptr<cSpriteHolder> holder_;
};

class VisualGolden : public vtest::VisualTest {
 protected:
  void SetUp() override {
    dir = thornmere_test::ScratchFolder("thornmere-visual-golden");
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options).UseHost(&host).UseHiddenGlWindow().UseAssetManager();
    LibraryTest::SetUp();
    renderer = scope.OpenDisplay(800, 600);
    ASSERT_NE(renderer, nullptr);
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScanAssetDirectory(TString((std::string(bin) + "/assets").c_str()), TString("."));
    SetGameObjectManager(&objects);
    world.holders["effect"] = std::make_shared<cSpriteHolder>(7);
    SetWorldHolders(&world);
    cResourceManager::CreateWithTable({});
    cTimerManager::Create()->SetTimeSource(&clock);
    RegisterFrameworkWindows(manager.get());
    root->SetClearColor(TColor(0.2f, 0.4f, 0.6f, 1));
    root->SetAlwaysClear(true);
    root->AddChild(new HolderLayer(world.holders["effect"]), false);
  }

  static void HideText(TWindow* w) {
    for (TWindow* c : w->GetChildren()) {
      if (c->CastToText() || c->CastToButton()) c->SetVisible(false);
      HideText(c);
    }
  }

  rtest::Image Shoot(const TRect& area) {
    manager->Invalidate();
    clock.Advance(20);
    Idle();
    EXPECT_FALSE(manager->IsRedrawRequested());
    TDxDisplayHandler* h = renderer->GetDisplayHandler();
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    rtest::Image shot;
    shot.width = area.right - area.left;
    shot.height = area.bottom - area.top;
    TGfxLockedRect locked;
    TGfxRect r{area.left, area.top, area.right, area.bottom};
    EXPECT_EQ(dev->Lock(back, &r, &locked), kGfxOk);
    if (!locked.bits) return shot;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint8_t* p =
            static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
        shot.px.push_back(GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)));
      }
    }
    dev->Unlock(back);
    return shot;
  }

  TRenderer* renderer = nullptr;
};

TEST_F(VisualGolden, SamplerAfterItsFirstTick) {
  Run("return function() result = DoModal('dialogs/visuals.lua') end");
  TWindow* panel = manager->GetTopModal()->FindChild(TString("visuals"), -1);
  ASSERT_NE(panel, nullptr) << LogText();
  ASSERT_EQ(panel->GetScreenRect(), TRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight));
  // The first tick: on_create disables and locks two buttons, the slider's
  // curve reaches 0.5 s, the animation shows its first frame. Then the
  // sampler's own timers stand still.
  Advance(10);
  cTimerManager::GetInstance()->PauseTimerCategory(TString("visuals"));
  auto* over = Get<cButtonVisual>("btn_over");
  auto* push = Get<cButtonVisual>("btn_push");
  ASSERT_NE(over, nullptr);
  ASSERT_NE(push, nullptr);
  over->OnAction(TString("GameClick"), cButtonVisual::kEnter);
  push->OnAction(TString("GameClick"), cButtonVisual::kMouseDown);
  ASSERT_EQ(Get<cButtonVisual>("btn_disabled")->GetState(), cButtonVisual::kDisabled);
  ASSERT_EQ(Get<cButtonVisual>("btn_locked")->GetState(), cButtonVisual::kLocked);
  ASSERT_EQ(world.holders["effect"]->Size(), 1u);
  HideText(manager->GetTopModal());
  EXPECT_TRUE(rtest::MatchesGolden("visuals_dialog", Shoot(panel->GetScreenRect()), 2, false));
  EXPECT_TRUE(objects.Holds(Get<cBitmapVisual>("pic_centre"))) << "eat_mouse";
  EXPECT_FALSE(objects.Holds(Get<cBitmapVisual>("pic_plain")));
}

}  // namespace
