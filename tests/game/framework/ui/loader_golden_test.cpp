// The loading dialog and the vertical progress bar drawn headless on the
// OpenGL device (Mesa llvmpipe under the offscreen video driver) with the
// placeholder pictures the build lays out in bin/assets, read back and
// compared with tests/golden/loader_*.png and progress_bar_*.png, which
// tools/golden/make_loader_golden.py computes from the placeholder sheets and
// the drawing rules. The constants here and there must agree.
//
// Tolerance 2 per channel: the GPU blends in 8 bits and may round a step
// differently from exact arithmetic.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/render/animated_sprite.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/ui/resource_loader.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

using rtest::Image;

constexpr int kTolerance = 2;
const TColor kGround(40 / 255.0f, 60 / 255.0f, 50 / 255.0f, 1.0f);

class LoaderGolden : public fwtest::GoldenWindowTest {
 protected:
  void SetUp() override {
    GoldenWindowTest::SetUp();
    if (HasFatalFailure()) return;
    cControlCommands::Create();
    RegisterFrameworkWindows(manager.get());
    Run("PushModal('dlg')");
  }
  void TearDown() override {
    cControlCommands::Destroy();
    GoldenWindowTest::TearDown();
  }

  // The window drawn over the ground colour, read back from the screen.
  Image Render(TWindow* window) {
    const TRect area = window->GetScreenRect();
    EXPECT_TRUE(renderer->BeginDraw(false));
    {
      TBegin2dGuard block;
      renderer->SetTextureFilter(kFilterPoint);
      renderer->FillRect(area, kGround, nullptr);
      renderer->SetBlendMode(kBlendNormal);
    }
    window->DrawTree(0);
    renderer->EndDraw(false);
    return ReadBack(area);
  }
  Image ReadBack(const TRect& area) { return rtest::ReadBackBuffer(renderer->GetDisplayHandler(), area); }
};

// The sample dialog as the build lays it out, without its show request: the
// control stays put, so no swap starts and the icon keeps its first frame.
TEST_F(LoaderGolden, SampleDialogAtFourMeterReadingsAndAfterTheHide) {
  std::ifstream in(thornmere_test::BuildDir() + "/bin/assets/dialogs/loading.lua");
  std::stringstream text;
  text << in.rdbuf();
  std::string dialog = text.str();
  const size_t show = dialog.find("ShowControl(\"loader\")");
  ASSERT_NE(show, std::string::npos);
  dialog.erase(show);
  AddDialog("assets/dialogs/loading_still.lua", dialog);
  Run("ReadFile('dialogs/loading_still.lua')");
  auto* loader = dynamic_cast<TResourceLoader*>(Find("loader"));
  ASSERT_NE(loader, nullptr);
  ASSERT_EQ(loader->GetProgressSprite()->GetFrameCount(), 20) << "the placeholder progress picture";
  loader->SetRange(0.0f, 100.0f, 1.0f);
  int at = 0;
  for (int percent : {0, 25, 50, 75}) {
    for (; at < percent; ++at) loader->Advance();
    loader->Update();
    EXPECT_TRUE(rtest::MatchesGolden("loader_" + std::to_string(percent), Render(loader), kTolerance, false));
  }
  for (; at < 100; ++at) loader->Advance();
  loader->Update();
  Idle();  // the hide arrives: the last frame
  ASSERT_EQ(loader->GetState(), cControl::kHiding);
  EXPECT_TRUE(rtest::MatchesGolden("loader_hidden", Render(loader), kTolerance, false));
}

TEST_F(LoaderGolden, ProgressBarFilledFromTheBottom) {
  Run("MakeDialog{ WndProgressVertical{ name = 'bar', x = 100, y = 100, w = 40, h = 200,"
      " picture_back = 'game/common/progress/flower_back', picture_progress = "
      "'game/common/progress/flower_bar',"
      " progress_x = '0', progress_y = 0 } }");
  auto* bar = dynamic_cast<cWndProgressV*>(Find("bar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetProgressHeight(), 200) << "the placeholder bar is 40 x 200";
  struct Case {
    float fraction;
    const char* golden;
  } cases[] = {{0.0f, "progress_bar_0"},
               {0.25f, "progress_bar_25"},
               {0.5f, "progress_bar_50"},
               {1.0f, "progress_bar_100"}};
  for (const Case& c : cases) {
    bar->_Fill(c.fraction);
    EXPECT_TRUE(rtest::MatchesGolden(c.golden, Render(bar), kTolerance, false));
  }
}

// The golden images in the tree are the ones the script computes.
TEST(LoaderGoldenImages, AreTheScriptsOwn) {
  for (const char* name : {"loader_0", "loader_25", "loader_50", "loader_75", "loader_hidden",
                           "progress_bar_0", "progress_bar_25", "progress_bar_50", "progress_bar_100"}) {
    auto hex = thornmere_test::RunPython(
        "import runpy, sys\n"
        "sys.argv = ['make_loader_golden.py', '--print', '" +
        std::string(name) +
        "']\n"
        "runpy.run_path('" +
        thornmere_test::SourceDir() + "/tools/golden/make_loader_golden.py', run_name='__main__')\n");
    if (!hex) GTEST_SKIP() << "no /usr/bin/python3";
    Image golden;
    ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath(name), &golden)) << name;
    ASSERT_EQ(hex->size(), size_t(golden.width) * golden.height * 6 + 1) << name;
    for (size_t i = 0; i < golden.px.size(); ++i) {
      const uint32_t want = uint32_t(std::stoul(hex->substr(i * 6, 6), nullptr, 16));
      ASSERT_EQ(golden.px[i] & 0xFFFFFF, want) << name << " pixel " << i;
    }
  }
}

}  // namespace
