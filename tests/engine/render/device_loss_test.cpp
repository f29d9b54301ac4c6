// A lost device on the OpenGL backend: every texture comes back with its
// content (reloaded from its image file, or remade empty), whichever way the
// restore goes, and the cursor is drawn again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "engine/core/settings.h"
#include "render_test_support.h"

namespace {

using rtest::Image;
using rtest::TestHost;

// Loads PNG files into texture surfaces (the texture loader's job, reduced to
// what the restore needs: the file's pixels in a surface of the file's size).
bool LoadPng(TTextureData& data, const TString& name, const TString&) {
  // Serves both the first load and the reload after a loss, so a picture's file has to stay on
  // disk for as long as it should come back. A file that cannot be read returns false before data
  // is touched.
  Image img;
  if (!rtest::ReadPng(name.CStr(), &img)) return false;
  bool alpha = false;
  // One pixel that is not fully opaque is enough to mark the whole texture as having alpha.
  for (uint32_t p : img.px) alpha = alpha || (p >> 24) != 0xFF;
  if (alpha) data.flags |= TTextureData::kAlpha;
  data.firstName = name;
  if (!data.CreateSurface(uint32_t(img.width), uint32_t(img.height), false)) return false;
  data.imageWidth = uint32_t(img.width);
  data.imageHeight = uint32_t(img.height);
  data.UploadPixels(img.width, img.height, reinterpret_cast<const uint8_t*>(img.px.data()));
  return true;
}

// Runs against a real OpenGL context in a hidden window. Tests write their pictures to a folder of
// their own, load them through LoadPng, lose the device and compare what Restore brings back.
class DeviceLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.UseHost(&host_).UseHiddenGlWindow().UseTextureLoader(LoadPng);
    // Unique per process and test: tests of this file may run side by side.
    folder_ = std::filesystem::temp_directory_path() /
              ("thornmere-device-loss-" + std::to_string(std::random_device{}()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
    r_ = TRenderer::GetInstance();
    h_ = r_->GetDisplayHandler();
    h_->SetDisplay(1024, 768, false, true, true, false);
    ASSERT_TRUE(h_->IsReady());
    r_->PushClipRect(TRect(0, 0, 1024, 768));
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw, so a file that cannot be deleted does not fail the
    // test.
    std::filesystem::remove_all(folder_, ec);
  }

  // Fills the picture with noise from wrapping 32-bit products, starting at seed in the top left
  // corner, so that shifted, swapped or stale content shows up in the comparison. Without alpha
  // the top byte is forced to 0xFF.
  std::shared_ptr<TTexture> FromFile(const std::string& file, int w, int h, uint32_t seed, bool alpha) {
    return FromFile(file, w, h, [&](int x, int y) {
      uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ seed;
      return alpha ? v : (v | 0xFF000000u);
    });
  }

  // Writes the picture, enters it in the host's file list, then registers a texture under the same
  // path and loads it. The path is what leads a later restore back to the file, so all of these
  // use the same string.
  template <class F>
  std::shared_ptr<TTexture> FromFile(const std::string& file, int w, int h, F pixel) {
    Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) img.px.push_back(pixel(x, y));
    }
    const std::string path = (folder_ / file).string();
    EXPECT_TRUE(rtest::WritePng(path, img));
    host_.files[path] = "png";
    std::shared_ptr<TTexture> t = TTexture::CreateRegistered(path.c_str());
    EXPECT_TRUE(t->GetTextureData()->Load(path.c_str(), TString()));
    return t;
  }

  // Copies the content row by row, as the pitch may exceed the width. A texture that cannot be
  // locked gives an empty vector, so check the size before indexing.
  static std::vector<uint32_t> Pixels(const std::shared_ptr<TTexture>& t) {
    std::vector<uint32_t> out;
    uint32_t* px = nullptr;
    int pitch = 0;
    if (!t->Lock(&px, &pitch)) return out;
    for (int y = 0; y < t->GetHeight(); ++y) {
      for (int x = 0; x < t->GetWidth(); ++x) out.push_back(px[size_t(y) * pitch + x]);
    }
    t->Unlock();
    return out;
  }

  // Draws the textures in a row with 4 pixels between them: widths 20, 8 and 33 start at x 0, 24
  // and 36. The number of frames matters as well, because Restore goes by how many were drawn
  // since set-up.
  void Frames(int n, const std::vector<std::shared_ptr<TTexture>>& textures) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(r_->BeginDraw(false));
      ASSERT_TRUE(r_->Begin2d());
      float x = 0;
      for (const auto& t : textures) {
        t->Draw(TDrawSpec(TVec2(x, 0), 1.0f, 1.0f, TDrawSpec::kAnchorOffset));
        x += float(t->GetWidth() + 4);
      }
      r_->End2d();
      r_->EndDraw(true);
    }
  }

  // Assumes 4 bytes per pixel, while the channel order is taken from the locked format. The pitch
  // counts bytes here.
  uint32_t FrontPixel(int x, int y) {
    TGfxDevice* dev = h_->GetDevice();
    TGfxSurfaceId front = h_->GetContext()->GetFrontBuffer();
    TGfxLockedRect lr;
    EXPECT_EQ(dev->Lock(front, nullptr, &lr), kGfxOk);
    uint32_t v =
        GfxUnpackToArgb(lr.format, GfxReadPixel(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, 4));
    dev->Unlock(front);
    return v;
  }

  // framesBeforeLoss picks the way the restore goes. A null expectedLogLine means surfaces are
  // restored in place and no new set-up may be logged; otherwise that line has to appear.
  void CheckEverythingComesBack(int framesBeforeLoss, const char* expectedLogLine) {
    rtest::LogCapture log;
    std::vector<std::shared_ptr<TTexture>> files = {FromFile("a.png", 20, 12, 0x1234u, true),
                                                    FromFile("b.png", 8, 8, 0xBEEFu, false),
                                                    FromFile("c.png", 33, 17, 0x77u, true)};
    std::shared_ptr<TTexture> empty = TTexture::CreateEmpty(32, 32, true);
    ASSERT_NE(empty, nullptr);
    // Painted red so that zero pixels after the restore prove the texture was remade, not kept.
    r_->FillRect(TRect(0, 0, 32, 32), TColor(1, 0, 0, 1), empty);
    std::shared_ptr<TTexture> cursor = FromFile("cursor.png", 8, 8, [](int, int) { return 0xFF00FF00u; });
    host_.mouse = TPoint(200, 200);
    ASSERT_TRUE(h_->SetCursorImage(cursor, 0, 0, false));
    Frames(framesBeforeLoss, files);
    // (203, 203) lies inside the 8 x 8 cursor at (200, 200) and well away from the row of pictures
    // at the top.
    EXPECT_EQ(FrontPixel(203, 203) & 0xFFFFFF, 0x00FE00u);  // green composed at 255/256
    std::vector<std::vector<uint32_t>> before;
    // Read back from the textures before the loss, so the later comparison covers every pixel,
    // alpha included.
    for (const auto& t : files) before.push_back(Pixels(t));

    h_->SimulateDeviceLoss();
    // The refused frame comes before Restore, and by then the display is neither ready nor free of
    // the broken mark.
    EXPECT_FALSE(r_->BeginDraw(false));
    EXPECT_FALSE(h_->IsReady());
    EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
    h_->Restore();
    if (expectedLogLine) {
      EXPECT_TRUE(log.Contains(expectedLogLine)) << log.LogText();
    } else {
      EXPECT_FALSE(log.Contains("Calling SetDisplay")) << log.LogText();
    }

    ASSERT_TRUE(h_->IsReady());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(Pixels(files[i]), before[i]) << "texture " << i;
    }
    // The drawing target is made again, empty.
    std::vector<uint32_t> remade = Pixels(empty);
    // Has to be an ASSERT: the next line indexes the vector, which is empty if the lock failed.
    ASSERT_EQ(remade.size(), 32u * 32u);
    EXPECT_EQ(remade[0], 0u);
    // Frames draw again, with the restored pictures and the cursor.
    Frames(1, files);
    // The opaque picture, drawn second (at x 24), is on screen pixel for pixel.
    EXPECT_EQ(FrontPixel(24 + 3, 2), before[1][2 * 8 + 3]);
    EXPECT_EQ(FrontPixel(203, 203) & 0xFFFFFF, 0x00FE00u);  // green composed at 255/256
  }

  TestHost host_;
  thornmere_test::TEngineScope scope_;
  std::filesystem::path folder_;
  TRenderer* r_ = nullptr;
  TDxDisplayHandler* h_ = nullptr;
};

// Three frames before the loss are enough for the in-place way.
TEST_F(DeviceLoss, RestoringSurfacesInPlaceBringsBackEveryTexture) { CheckEverythingComesBack(3, nullptr); }

TEST_F(DeviceLoss, LossRightAfterSetUpRebuildsTheDisplayAndEveryTexture) {
  // The 1 in the expected line is the single frame drawn before the loss.
  CheckEverythingComesBack(1, "Working count too small (1). Calling SetDisplay()");
}

TEST_F(DeviceLoss, TextureWhoseFileIsGoneStaysWithoutSurfaceAndDoesNotBreakTheDisplay) {
  std::shared_ptr<TTexture> t = FromFile("gone.png", 4, 4, 1u, false);
  const std::string path = t->GetTextureData()->firstName.CStr();
  // The picture goes from the disk and from the host's list, so neither can supply it again.
  std::filesystem::remove(path);
  host_.files.erase(path);
  Frames(3, {t});
  h_->SimulateDeviceLoss();
  r_->BeginDraw(false);
  h_->Restore();
  ASSERT_TRUE(h_->IsReady());
  // A missing picture costs only its own texture: it has no surface, while the display is ready
  // and no longer marked broken.
  EXPECT_EQ(static_cast<TDxTextureData*>(t->GetTextureData())->GetSurface(), kGfxNoSurface);
  EXPECT_EQ(GetConfig("dxbroken"), TString("0"));
}

}  // namespace
