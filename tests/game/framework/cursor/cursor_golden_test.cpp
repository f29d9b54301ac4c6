// The drawn cursor's five looks on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver), with the pictures and the action-cursor
// configuration the build lays out in bin/assets, read back and compared with
// tests/golden/cursor_looks.png, which tools/golden/make_cursor_golden.py
// computes from the pictures' pixels and the drawing rules. The scene
// constants here and there must agree.
//
// Tolerance 2 per channel: the GPU blends in 8 bits and may round a step
// differently from exact arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "engine/files/file_index.h"
#include "engine/platform/platform_event.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

using rtest::Image;

constexpr int kWidth = 240, kHeight = 64, kSquare = 8;
const TColor kLight(96 / 255.0f, 144 / 255.0f, 104 / 255.0f, 1.0f);
const TColor kDark(56 / 255.0f, 96 / 255.0f, 64 / 255.0f, 1.0f);

class CursorGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay();
    ASSERT_NE(r_, nullptr);
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    cCursorManager::Destroy();
    cResourceManager::Destroy();
  }
  static void Send(cCursorManager& m, int type, int x = 0, int y = 0) {
    TPlatformEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    m.HandleEvent(e);
  }

  TManualTimeSource time_{0};
  rtest::TestHost host_;
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
};

TEST_F(CursorGolden, DefaultHoverPressedActionAndAuraOverAChecker) {
  cCursorManager* m = cCursorManager::Create();
  ASSERT_NE(m->GetImage(cCursorManager::kDefaultImage, false), nullptr);
  ASSERT_TRUE(r_->BeginDraw(false));
  {
    TBegin2dGuard block;
    ASSERT_TRUE(block.Began());
    for (int y = 0; y < kHeight; y += kSquare)
      for (int x = 0; x < kWidth; x += kSquare)
        r_->FillRect(TRect(x, y, x + kSquare, y + kSquare), ((x + y) / kSquare) % 2 ? kDark : kLight,
                     nullptr);
  }
  // The arrow.
  Send(*m, kEventMouseMove, 20, 16);
  m->Draw();
  // The hand, then the hand pressed.
  m->SwitchToHover();
  Send(*m, kEventMouseMove, 68, 16);
  m->Draw();
  Send(*m, kEventMouseMove, 116, 16);
  Send(*m, kEventMouseDown, 116, 16);
  m->Draw();
  Send(*m, kEventMouseUp, 116, 16);
  // The arrow carrying the shovel.
  m->CR_SwitchToDefault();
  m->SetActionCursor("shovel");
  ASSERT_TRUE(m->GetActionSprite()->IsVisible());
  Send(*m, kEventMouseMove, 164, 16);
  m->Draw();
  // The arrow with the might aura, not turned yet.
  m->SetActionCursor("");
  m->StartMight("cursor/might_aura", 1.0f);
  Send(*m, kEventMouseMove, 212, 18);
  m->Draw();
  r_->EndDraw(false);
  EXPECT_TRUE(rtest::MatchesGolden(
      "cursor_looks", rtest::ReadBackBuffer(r_->GetDisplayHandler(), TRect(0, 0, kWidth, kHeight)), 2,
      false));
}

// The golden image in the tree is the one the script computes.
TEST_F(CursorGolden, GoldenImageIsTheScriptsOwn) {
  auto hex = thornmere_test::RunPython(
      "import runpy, sys\n"
      "sys.argv = ['make_cursor_golden.py', '--print']\n"
      "runpy.run_path('" +
      thornmere_test::SourceDir() + "/tools/golden/make_cursor_golden.py', run_name='__main__')\n");
  if (!hex) GTEST_SKIP() << "no /usr/bin/python3";
  Image golden;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("cursor_looks"), &golden));
  ASSERT_EQ(hex->size(), size_t(golden.width) * golden.height * 6 + 1);
  for (size_t i = 0; i < golden.px.size(); ++i) {
    const uint32_t want = uint32_t(std::stoul(hex->substr(i * 6, 6), nullptr, 16));
    ASSERT_EQ(golden.px[i] & 0xFFFFFF, want) << "pixel " << i;
  }
}

}  // namespace
