// The platform's display operations as the engine's start-up will use them: a
// live platform, the default render host, and the renderer registered with the
// platform. Display set-up with its device test and clip, the display mode,
// presenting state, the low-memory switch, "vsync", and the system cursor a
// game that sets none of its own shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/files/system_cursor.h"
#include "engine/render/software_cursor.h"
#include "render_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using rtest::Image;
using rtest::LogCapture;
using rtest::MatchesGolden;

// What every fixture here shares: a platform on a manual clock, an empty
// file index, and nothing test-only between the platform and the display.
class LivePlatform : public ::testing::Test {
 protected:
  TPlatformOptions Options() {
    TPlatformOptions o;
    o.time = &clock_;
    o.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
    return o;
  }
  void TearDown() override { ForgetRenderPointerPosition(); }
  TDxDisplayHandler* Handler() { return TRenderer::GetInstance()->GetDisplayHandler(); }

  TManualTimeSource clock_{0};
  thornmere_test::TEngineScope scope_;
};

class PlatformDisplay : public LivePlatform {
 protected:
  void SetUp() override {
    scope_.UseRecordingDevice(&config_, &device_).UseFileIndex().UsePlatform(Options());
    platform_ = scope_.Platform();
  }
  void Frame() {
    TRenderer* r = TRenderer::GetInstance();
    ASSERT_TRUE(r->BeginDraw(false));
    r->EndDraw(true);
  }

  TRecordingConfig config_;
  TRecordingDevice* device_ = nullptr;
  TPlatform* platform_ = nullptr;
};

TEST_F(PlatformDisplay, InitDisplaySetsUpTestsTheDeviceAndClipsToTheWholeDisplay) {
  TRenderer* r = TRenderer::GetInstance();
  ASSERT_NE(platform_->GetDisplay(), nullptr);
  platform_->InitDisplay(800, 600, false);
  ASSERT_TRUE(Handler()->IsReady());
  EXPECT_TRUE(Handler()->Data().deviceTested);
  EXPECT_EQ(r->GetClipRect(), TRect(0, 0, 800, 600));
  int width = 0, height = 0;
  bool fullScreen = true;
  platform_->GetDisplayMode(&width, &height, &fullScreen);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_FALSE(fullScreen);
  EXPECT_TRUE(platform_->IsPresentDone());

  // Another size: the clip follows it, and the set-up starts unscaled again.
  SetConfig("viewportscale", "0.5");
  EXPECT_EQ(platform_->GetViewportScale().x, 0.5f);
  platform_->InitDisplay(640, 480, false);
  EXPECT_EQ(r->GetClipRect(), TRect(0, 0, 640, 480));
  EXPECT_EQ(platform_->GetViewportScale().x, 1.0f);
  platform_->GetDisplayMode(&width, &height, &fullScreen);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST_F(PlatformDisplay, DisplayOperationsWithoutARendererDoNothing) {
  LogCapture log;
  platform_->InitDisplay(800, 600, false);
  EXPECT_EQ(log.CountOf("InitDisplay: no display to set up"), 1);
  int width = -1, height = -1;
  bool fullScreen = true;
  platform_->GetDisplayMode(&width, &height, &fullScreen);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_FALSE(fullScreen);
  EXPECT_TRUE(platform_->IsPresentDone());
  platform_->OutOfVideoMemory();  // nothing to switch
  platform_->SetMouseCursor(nullptr, 0, 0, false);
  // The renderer, once made and gone again, leaves nothing registered.
  TRenderer::GetInstance();
  EXPECT_NE(platform_->GetDisplay(), nullptr);
  TRenderer::DestroyInstance();
  EXPECT_EQ(platform_->GetDisplay(), nullptr);
}

TEST_F(PlatformDisplay, VSyncSettingReachesTheDisplay) {
  SetConfig("vsync", "1");  // stored before the display exists: applied when it comes
  TRenderer::GetInstance();
  platform_->InitDisplay(800, 600, false);
  const int waits = device_->Count("WaitForVerticalBlank");
  Frame();
  EXPECT_EQ(device_->Count("WaitForVerticalBlank"), waits + 1);
  SetConfig("vsync", "0");
  Frame();
  EXPECT_EQ(device_->Count("WaitForVerticalBlank"), waits + 1);
  SetConfig("vsync", "2");
  Frame();
  EXPECT_EQ(device_->Count("WaitForVerticalBlank"), waits + 2);
}

TEST_F(PlatformDisplay, OutOfVideoMemorySwitchesTheDisplayToLowMemoryMode) {
  const fs::path folder = thornmere_test::ScratchFolder("thornmere-oovm");
  fs::create_directories(folder);
  SetFileRoots(folder.c_str(), folder.c_str(), folder.c_str());
  TRenderer::GetInstance();
  platform_->InitDisplay(800, 600, false);
  ASSERT_TRUE(Handler()->IsReady());
  platform_->OutOfVideoMemory();
  EXPECT_TRUE(Handler()->Data().lowMemoryVideo);
  EXPECT_FALSE(Handler()->IsReady());
  EXPECT_TRUE(fs::exists(folder / "display.xml"));
  fs::remove_all(folder);
}

TEST_F(PlatformDisplay, GameWithoutACursorGetsTheSystemCursorAndItsSlotStaysEmpty) {
  BuildFileIndex();  // registers the built-in image first
  EXPECT_TRUE(FileExists(kSystemCursorFileName));
  TRenderer::GetInstance();
  SetRenderPointerPosition(TPoint(100, 100));
  platform_->InitDisplay(800, 600, false);
  TSoftwareCursor& cursor = Handler()->GetContext()->Cursor();
  EXPECT_TRUE(cursor.HasCursorImage());
  // The slot is still empty, so a refresh leaves the cursor as it is.
  const int made = device_->Count("CreateSurface");
  platform_->RefreshCursors();
  EXPECT_EQ(device_->Count("CreateSurface"), made);
  // A game's own cursor replaces it, and is shown again after a refresh.
  std::shared_ptr<TTexture> own = TTexture::CreateEmpty(8, 8, true);
  ASSERT_NE(own, nullptr);
  platform_->SetMouseCursor(own, 1, 1, false);
  platform_->RefreshCursors();
  EXPECT_GT(device_->Count("CreateSurface"), made);
  // While the cursor is hidden a new normal image is only stored.
  platform_->SetCursorVisible(false);
  const int hidden = device_->Count("CreateSurface");
  platform_->SetMouseCursor(nullptr, 2, 2, false);
  EXPECT_EQ(device_->Count("CreateSurface"), hidden);
}

TEST_F(PlatformDisplay, DamagedCursorImageFallsBackToTheBuiltInArrow) {
  static const char kNotAnImage[] = "this is not a PNG file";
  AddMemoryFile(kSystemCursorFileName, kNotAnImage, sizeof kNotAnImage);
  LogCapture log;
  TRenderer::GetInstance();
  platform_->InitDisplay(800, 600, false);
  EXPECT_EQ(
      log.CountOf("The cursor image \"__systemcursor__.png\" cannot be read; the built-in arrow is used"), 1);
  EXPECT_TRUE(Handler()->GetContext()->Cursor().HasCursorImage());
}

class PlatformDisplayGl : public LivePlatform {
 protected:
  void SetUp() override {
    scope_.UseHiddenGlWindow().UseFileIndex().UsePlatform(Options());
    platform_ = scope_.Platform();
  }
  Image ReadFront(const TRect& area) {
    Image img;
    img.width = int(area.Width());
    img.height = int(area.Height());
    TGfxDevice* dev = Handler()->GetDevice();
    TGfxSurfaceId surface = Handler()->GetContext()->GetFrontBuffer();
    TGfxLockedRect lr;
    TGfxRect r{area.left, area.top, area.right, area.bottom};
    EXPECT_EQ(dev->Lock(surface, &r, &lr), kGfxOk);
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * 4;
        img.px.push_back(GfxUnpackToArgb(lr.format, GfxReadPixel(p, 4)));
      }
    }
    dev->Unlock(surface);
    return img;
  }
  TPlatform* platform_ = nullptr;
};

// The arrow is composed on the CPU over a filled background: tolerance 0.
TEST_F(PlatformDisplayGl, GameWithoutACursorShowsTheBuiltInArrowAtThePointer) {
  BuildFileIndex();
  TRenderer* r = TRenderer::GetInstance();
  SetRenderPointerPosition(TPoint(40, 30));
  platform_->InitDisplay(1024, 768, false);
  ASSERT_TRUE(Handler()->IsReady());
  ASSERT_TRUE(r->BeginDraw(false));
  ASSERT_TRUE(r->Begin2d());
  r->FillRect(TRect(0, 0, 96, 64), TColor(0, 0, 1, 1), nullptr);
  r->End2d();
  r->EndDraw(true);
  EXPECT_TRUE(MatchesGolden("render_cursor_builtin", ReadFront(TRect(0, 0, 96, 64)), 0, false));
}

}  // namespace
