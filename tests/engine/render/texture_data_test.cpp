// Texture surfaces and the textured quad, on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/settings.h"
#include "render_test_support.h"

namespace {

using rtest::TestHost;

// Checks surfaces and textured quads on a device that records its calls, so a test can read back a
// surface's fields as well as the arguments and vertices that reached the device. Start() sets the
// display up; device descriptions and settings that set-up depends on have to be changed before
// it. Surface tests drive TDxTextureData directly, while drawing tests go through a BeginDraw and
// Begin2d pair on the renderer and then inspect the recorded DrawPrimitive calls. The quad builder
// is tested as plain arithmetic, without a display.
class TextureData : public rtest::RecordingDisplayTest {
 protected:
  TDxDisplayHandler* Start() {
    TDxDisplayHandler* h = TRenderer::GetInstance()->GetDisplayHandler();
    h->SetDisplay(1024, 768, false, true, true, false);
    EXPECT_TRUE(h->IsReady());
    return h;
  }
};

TEST_F(TextureData, BeforeTheDisplayExistsOnlyEmptyTexturesReportSuccess) {
  TDxTextureData d;
  // The call fails for want of a display, yet the sizes are still filled in, rounded up to powers
  // of two: 300 becomes 512 and 100 becomes 128.
  EXPECT_FALSE(d.CreateSurface(300, 100, false));
  EXPECT_EQ(d.imageWidth, 512u);
  EXPECT_EQ(d.imageHeight, 128u);
  d.flags |= TTextureData::kEmptyTexture;
  // An empty texture has nothing to upload, so it succeeds without a surface. The smallest side is
  // 2: a height of 1 gives 2, although 1 is itself a power of two.
  EXPECT_TRUE(d.CreateSurface(3, 1, true));
  EXPECT_EQ(d.imageWidth, 4u);
  EXPECT_EQ(d.imageHeight, 2u);
}

TEST_F(TextureData, DevicesThatNeedSquareTexturesGetCentredSquares) {
  TGfxDeviceDesc dev = TRecordingDevice().EnumerateDevices()[0];
  dev.squareTexturesOnly = true;
  // Goes into config_ before Start(), so that display set-up finds the altered description.
  config_.devices = {dev};
  Start();
  ASSERT_TRUE(TRenderer::GetInstance()->RequiresSquareTextures());
  TDxTextureData t;
  ASSERT_TRUE(t.CreateSurface(300, 100, false));
  EXPECT_EQ(t.surfaceWidth, 512u);
  EXPECT_EQ(t.surfaceHeight, 512u);
  // Half of what is left over on each axis: (512 - 300) / 2 = 106 and (512 - 100) / 2 = 206.
  EXPECT_EQ(t.borderX, 106);
  EXPECT_EQ(t.borderY, 206);
  EXPECT_EQ(t.imageWidth, 300u);
  EXPECT_EQ(t.GetSurfaceSize(), TPoint(512, 512));
  TDxTextureData plain;
  // A plain surface escapes both the squaring and the rounding, so 300 by 100 is made as asked and
  // needs no border.
  plain.flags = TTextureData::kPlainSurface;
  ASSERT_TRUE(plain.CreateSurface(300, 100, false));
  EXPECT_EQ(plain.surfaceWidth, 300u);
  EXPECT_EQ(plain.surfaceHeight, 100u);
  EXPECT_EQ(plain.borderX, 0);
}

TEST_F(TextureData, PlainSurfaceThatFailsInVideoMemoryIsMadeInSystemMemory) {
  Start();
  // The injected failure is used up by the first attempt. The retry then succeeds, and Last()
  // below returns the retry's arguments.
  device_->FailNext("CreateSurface", kGfxErrFail);
  TDxTextureData t;
  t.flags = TTextureData::kPlainSurface;
  ASSERT_TRUE(t.CreateSurface(64, 32, false));
  EXPECT_NE(t.GetSurface(), kGfxNoSurface);
  const TRecordedCall* last = device_->Last("CreateSurface");
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->args[2] & kGfxCapsSystemMemory);
  EXPECT_FALSE(last->args[2] & kGfxCapsVideoMemory);
}

TEST_F(TextureData, LockOfASurfaceWithoutAlphaHandsOutOpaquePixels) {
  Start();
  TDxTextureData t;
  ASSERT_TRUE(t.CreateSurface(4, 4, true));  // X8R8G8B8: the copy path
  uint32_t* px = nullptr;
  int pitch = 0;
  ASSERT_TRUE(t.Lock(&px, &pitch));
  // The pitch counts pixels, not bytes, so px[5] is the pixel at x = 1, y = 1.
  EXPECT_EQ(pitch, 4);
  EXPECT_EQ(px[5], 0xFF000000u);
  // The alpha byte 0x12 must not survive: the next lock shows the written colour with alpha forced
  // to 0xFF.
  px[5] = 0x12345678u;
  t.Unlock();
  ASSERT_TRUE(t.Lock(&px, &pitch));
  EXPECT_EQ(px[5], 0xFF345678u);
  t.Unlock();
}

TEST_F(TextureData, SixteenBitSurfacesConvertThroughTheirMasks) {
  // Set ahead of Start(), because the surface made afterwards is expected to be 16-bit.
  TRenderer::GetInstance()->GetDisplayHandler()->Data().lowMemoryVideo = true;
  Start();
  TDxTextureData t;
  t.flags = TTextureData::kAlpha | TTextureData::kPlainSurface;
  ASSERT_TRUE(t.CreateSurface(2, 1, false));
  TGfxSurfaceDesc d;
  device_->GetSurfaceDesc(t.GetSurface(), &d);
  // Of the 16-bit alpha formats the one with more alpha bits wins.
  EXPECT_EQ(d.format, GfxFormatA4R4G4B4());
  const uint8_t bgra[8] = {0x1C, 0x8F, 0xFF, 0x7F, 0, 0, 0, 0};  // B G R A
  ASSERT_TRUE(t.UploadPixels(2, 1, bgra));
  uint8_t out[8] = {};
  ASSERT_TRUE(t.CopyToBuffer(2, out));
  // Each channel keeps its top four bits, read back with the mask's top bit at bit 7.
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(out[1], 0x80);
  // The four bits are not repeated into the low half, so a full 0xFF comes back as 0xF0.
  EXPECT_EQ(out[2], 0xF0);
  EXPECT_EQ(out[3], 0x70);
}

TEST_F(TextureData, RestoreWithTheFilePresentButUnloadableFlagsTheDisplay) {
  TDxDisplayHandler* h = Start();
  auto t = TTexture::CreateRegistered("art/tree.png?alpha");
  t->GetTextureData()->firstName = "art/tree.png?alpha";
  // One byte is enough for the file to exist but is no PNG. That pairing, present yet not
  // loadable, is what marks the display as broken.
  host_.files["art/tree.png"] = "x";
  EXPECT_FALSE(t->RestoreSurface());
  EXPECT_FALSE(h->IsReady());
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  // Missing file: no flag.
  h->Data().broken = false;
  host_.files.clear();
  host_.now += 1000;
  // Reset by hand so that the check after the next attempt proves the attempt left it alone.
  SetConfig("dxbroken", "0");
  EXPECT_FALSE(t->RestoreSurface());
  EXPECT_EQ(GetConfig("dxbroken"), TString("0"));
  // Found under an added extension.
  host_.files["art/bush.jpg"] = "x";
  t->GetTextureData()->firstName = "art/bush";
  host_.now += 1000;
  EXPECT_FALSE(t->RestoreSurface());
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
}

TEST_F(TextureData, EmptyTexturesComeBackAsClearedSurfaces) {
  Start();
  auto t = TTexture::CreateEmpty(16, 8, true);
  ASSERT_NE(t, nullptr);
  // Drops the surface but keeps the size, from which the restore below builds a new one, as there
  // is no file to read.
  t->Release();
  EXPECT_EQ(static_cast<TDxTextureData*>(t->GetTextureData())->GetSurface(), kGfxNoSurface);
  EXPECT_TRUE(t->RestoreSurface());
  EXPECT_NE(static_cast<TDxTextureData*>(t->GetTextureData())->GetSurface(), kGfxNoSurface);
  EXPECT_EQ(t->GetWidth(), 16);
  EXPECT_EQ(t->GetHeight(), 8);
}

TEST(VertexSet, QuadBuilderTransformsCornersAndClampsAlpha) {
  TDrawSpec spec(TVec2(10, 20), 1.0f, 2.0f, 0);
  TVec2 corners[4] = {TVec2(0, 0), TVec2(4, 0), TVec2(4, 3), TVec2(0, 3)};
  const TVec2 uv[2] = {TVec2(0.25f, 0.5f), TVec2(0.75f, 1.0f)};
  TColoredVertex v[4];
  struct Case {
    float alpha;
    // Alpha is clamped to 0..1, scaled by 255 and truncated: 0.5 gives 127.5, hence 127.
    // Not-a-number counts as 0.
    uint32_t a;
  } cases[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 127}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    // The builder transforms the corners in place, so each run needs a fresh copy.
    TVec2 cs[4] = {corners[0], corners[1], corners[2], corners[3]};
    BuildTexturedQuad(TVec2(1, 1), v, cs, uv, spec, c.alpha, TColor(1, 0.5f, 0, 1));
    EXPECT_EQ(v[0].diffuse, (c.a << 24) | 0x00FF7F00u) << c.alpha;
  }
  TVec2 cs[4] = {corners[0], corners[1], corners[2], corners[3]};
  BuildTexturedQuad(TVec2(1, 1), v, cs, uv, spec, 1.0f, TColor(1, 1, 1, 1));
  EXPECT_EQ(cs[2], TVec2(18, 26));  // scaled by 2, moved to (10, 20)
  // The first argument is added to the vertices but not to the corners: (4, 3) doubled and moved
  // is (18, 26), and adding (1, 1) gives (19, 27).
  EXPECT_EQ(v[2].x, 19.0f);
  EXPECT_EQ(v[2].y, 27.0f);
  // uv[0] holds left and top, uv[1] right and bottom, so the top right corner takes u from the
  // second and v from the first.
  EXPECT_EQ(v[1].u, 0.75f);
  EXPECT_EQ(v[1].v, 0.5f);
  EXPECT_EQ(v[3].u, 0.25f);
  EXPECT_EQ(v[3].v, 1.0f);
  EXPECT_EQ(v[0].z, 0.1f);
  EXPECT_EQ(v[0].w, 0.5f);
  EXPECT_EQ(v[0].specular, 0xFF000000u);
}

TEST_F(TextureData, SoftwareCullingSkipsSpritesOutsideTheClipOnceTheDisplayIsSetUp) {
  SetConfig("softwaretextureculling", "1");
  Start();
  TRenderer* r = TRenderer::GetInstance();
  r->PushClipRect(TRect(0, 0, 200, 100));
  auto t = TTexture::CreateEmpty(8, 4, true);
  // A failed ASSERT in here leaves the lambda but not the test.
  auto drawBoth = [&] {
    device_->ClearCalls();
    ASSERT_TRUE(r->BeginDraw(false));
    ASSERT_TRUE(r->Begin2d());
    t->Draw(TDrawSpec(TVec2(100, 50)));  // inside the clip
    // Centred, the 8 pixel wide sprite spans 496 to 504, beyond the clip's right edge at 200.
    t->Draw(TDrawSpec(TVec2(500, 50)));  // wholly right of it
    r->End2d();
    r->EndDraw(true);
  };
  drawBoth();
  EXPECT_EQ(device_->Count("DrawPrimitive"), 1);
  // Turned off after set-up: sprites stay culled until the display is set up again.
  SetConfig("softwaretextureculling", "0");
  drawBoth();
  EXPECT_EQ(device_->Count("DrawPrimitive"), 1);
  Start();
  drawBoth();
  EXPECT_EQ(device_->Count("DrawPrimitive"), 2);
}

TEST_F(TextureData, TextureDrawsCentredOrAnchoredAsOneFan) {
  Start();
  TRenderer* r = TRenderer::GetInstance();
  r->PushClipRect(TRect(0, 0, 1024, 768));
  auto t = TTexture::CreateEmpty(8, 4, true);
  ASSERT_TRUE(r->BeginDraw(false));
  ASSERT_TRUE(r->Begin2d());
  t->Draw(TDrawSpec(TVec2(100, 50)));
  TColoredVertex v[4];
  std::memcpy(v, device_->Last("DrawPrimitive")->vertices.data(), sizeof v);
  EXPECT_EQ(device_->Last("DrawPrimitive")->args[0], kGfxTriangleFan);
  // Without an anchor flag the position is the centre: 100 - 8 / 2 = 96 and 50 - 4 / 2 = 48.
  EXPECT_EQ(v[0].x, 96.0f);
  EXPECT_EQ(v[0].y, 48.0f);
  t->Draw(TDrawSpec(TVec2(100, 50), 1.0f, 1.0f, TDrawSpec::kAnchorOffset | TDrawSpec::kMirrorX));
  std::memcpy(v, device_->Last("DrawPrimitive")->vertices.data(), sizeof v);
  EXPECT_EQ(v[0].x, 108.0f);  // mirrored: the left corner is on the right
  EXPECT_EQ(v[1].x, 100.0f);
  EXPECT_EQ(v[0].y, 50.0f);
  EXPECT_EQ(r->GetTexture(), t);
  r->End2d();
  r->EndDraw(true);
}

}  // namespace
