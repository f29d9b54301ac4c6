// The screenshot of a dialog, drawn headless on the OpenGL device: the JPEG,
// decoded by djpeg, against the frame the window manager drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/services/social/social_manager.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "tests/engine/services/loopback_fixture.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Draws a dialog of flat colour rectangles into a hidden OpenGL window and checks that the JPEG
// written by SaveScreenshot shows the same picture. The frame comes from the back buffer through
// ReadFrame and the JPEG through Decode; both end as Rgb, so a pixel has the same index in either.
// An idle event has to draw the frame before ReadFrame can supply the reference. Both helpers
// return an empty Rgb on failure, which the size assertions catch before a pixel is read.
class Filled : public TModalWindow {
 public:
  explicit Filled(TColor color) : color_(color) {}
  void Draw() override { TRenderer::GetExistingInstance()->FillRect(GetLocalRect(), color_, nullptr); }

 private:
  TColor color_;
};

class Panel : public TWindow {
 public:
  explicit Panel(TColor color) : color_(color) {}
  void Draw() override { TRenderer::GetExistingInstance()->FillRect(GetLocalRect(), color_, nullptr); }

 private:
  TColor color_;
};

class Host : public TWindowRenderHost {
 public:
  explicit Host(TManualTimeSource* clock) : clock_(clock) {}
  // The same manual clock is also the platform's time source and is never advanced here, so no
  // time passes between the frame and the screenshot.
  uint32_t GetTimer() override { return clock_->GetMilliseconds(); }
  bool IsForeground() override { return true; }

 private:
  TManualTimeSource* clock_;
};

// RGB bytes per pixel, row by row.
struct Rgb {
  int width = 0, height = 0;
  std::string bytes;
  const unsigned char* At(int x, int y) const {
    // In a picture 160 wide, pixel (40, 50) starts at byte (50 * 160 + 40) * 3 = 24120. Nothing
    // checks the range, so callers keep x and y inside the picture.
    return reinterpret_cast<const unsigned char*>(bytes.data()) + (std::size_t(y) * width + x) * 3;
  }
};

// The back buffer as the frame shows it.
Rgb ReadFrame(TRenderer* renderer, int width, int height) {
  TDxDisplayHandler* handler = renderer->GetDisplayHandler();
  TGfxDevice* device = handler->GetDevice();
  const TGfxSurfaceId back = handler->GetContext()->GetBackBuffer();
  TGfxLockedRect locked;
  TGfxRect area{0, 0, width, height};
  Rgb out;
  if (device->Lock(back, &area, &locked) != kGfxOk) return out;
  out.width = width;
  out.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
      const uint32_t argb = GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4));
      out.bytes += static_cast<char>((argb >> 16) & 0xff);
      out.bytes += static_cast<char>((argb >> 8) & 0xff);
      out.bytes += static_cast<char>(argb & 0xff);
    }
  }
  device->Unlock(back);
  return out;
}

// A JPEG decoded by djpeg into binary PPM.
Rgb Decode(const fs::path& jpeg, const fs::path& ppm) {
  Rgb out;
  const std::string command = "/usr/bin/djpeg -pnm -outfile '" + ppm.string() + "' '" + jpeg.string() + "'";
  if (std::system(command.c_str()) != 0) return out;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> out.width >> out.height >> maxValue;
  // Exactly one whitespace byte separates the PPM header from the pixels. Skipping more, as >>
  // would, could swallow a first pixel byte that happens to be 0x20 or 0x0a.
  in.get();
  out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (magic != "P6" || maxValue != 255 || out.bytes.size() != std::size_t(out.width) * out.height * 3)
    out = Rgb();
  return out;
}

TEST(SocialScreenshot, DialogPictureMatchesTheFrame) {
  if (!fs::exists("/usr/bin/djpeg")) GTEST_SKIP() << "no djpeg";
  services_test::TScratch scratch;
  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  Host host{&clock};
  thornmere_test::TEngineScope scope;
  scope.UsePlatform().UseFileIndex().UseHost(&host).UseHiddenGlWindow();
  SetFileRoots(scratch.Path().string().c_str(), TString(), TString());
  constexpr int kWidth = 160, kHeight = 120;
  TRenderer* renderer = scope.OpenDisplay(kWidth, kHeight);
  ASSERT_NE(renderer, nullptr);
  thornmere_test::LogCapture log;
  {
    TWindowManager manager;
    auto* root = new TScreen();
    root->SetClearColor(TColor(0, 0, 0.5f, 1));
    manager.SetRootWindow(root);
    auto* dialog = new Filled(TColor(0.5f, 0.5f, 0.5f, 1));
    // The dialog covers x 20 to 119 and y 30 to 89. Child positions count from its corner, so the
    // panel at (10, 10) starts at (30, 40) on screen and the button at (80, 60).
    dialog->SetPosition(20, 30);
    dialog->SetSize(100, 60);
    manager.PushModal(dialog);
    auto* panel = new Panel(TColor(1, 0.25f, 0, 1));
    panel->SetPosition(10, 10);
    panel->SetSize(40, 20);
    dialog->AddChild(panel, false);
    auto* button = new Panel(TColor(0, 0.75f, 0.25f, 1));
    button->SetPosition(60, 30);
    button->SetSize(30, 20);
    dialog->AddChild(button, false);
    TPlatformEvent idle;
    idle.type = kEventIdle;
    manager.HandleEvent(idle);
    const Rgb frame = ReadFrame(renderer, kWidth, kHeight);
    ASSERT_EQ(frame.width, kWidth);

    // The panel is passed, not the dialog: the call has to find the modal window above it, and the
    // picture still has the size of the whole screen.
    ASSERT_TRUE(CWFacebook::SaveScreenshot(panel, 0.95f));
    const Rgb shot = Decode(scratch.Path() / "screenshot.jpg", scratch.Path() / "screenshot.ppm");
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    // Inside the dialog (two pixels in from every colour edge, where JPEG
    // blurs) the picture is the frame within JPEG's error.
    long total = 0, count = 0;
    int worst = 0;
    // These 56 rows of 96 pixels also cross the edges of the panel and the button. A single
    // channel may be off by up to 63, while the mean over the 16128 samples has to stay below 3.
    for (int y = 32; y < 88; ++y) {
      for (int x = 22; x < 118; ++x) {
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(int(frame.At(x, y)[c]) - int(shot.At(x, y)[c]));
          total += d;
          ++count;
          worst = std::max(worst, d);
        }
      }
    }
    EXPECT_LT(double(total) / count, 3.0);
    EXPECT_LT(worst, 64);
    // The colours themselves, away from edges.
    EXPECT_NEAR(shot.At(40, 50)[0], 255, 8);  // panel
    EXPECT_NEAR(shot.At(95, 70)[1], 191, 8);  // button
    // The point lies left of both children. 0.5 * 255 is 127.5, and the tolerance absorbs the
    // rounding as well as JPEG's error.
    EXPECT_NEAR(shot.At(25, 85)[2], 128, 8);  // dialog

    // A window without a modal ancestor has nothing to draw.
    EXPECT_FALSE(CWFacebook::SaveScreenshot(root, 0.9f));
    EXPECT_TRUE(log.Contains("no modal window to draw"));
  }
  SetFileRoots(TString(), TString(), TString());
}

}  // namespace
