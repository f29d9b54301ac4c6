// The renderer's frame protocol, clip stack, frame rate and overlay, and the
// device states its operations produce, on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/settings.h"
#include "engine/render/pump_display.h"
#include "render_test_support.h"

namespace {

using rtest::LogCapture;
using rtest::TestHost;

// Each test starts with a recording device in place of a real one, a ready 1024 x 768 display and
// one full-screen entry on the clip stack. A test drives the renderer or its display handler, then
// reads what reached the device: counted calls, the arguments and vertices of the last call, or
// the current render and stage states. Refused calls are checked through the captured log instead.
// Recorded calls and states pile up from SetUp on, so a test that needs exact numbers takes a
// count first or clears the calls.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host and the device go in before the renderer is first fetched and the display set up;
    // this call also fills in device_.
    scope_.UseHost(&host_).UseRecordingDevice(nullptr, &device_);
    r_ = TRenderer::GetInstance();
    h_ = r_->GetDisplayHandler();
    h_->SetDisplay(1024, 768, false, true, true, false);
    ASSERT_TRUE(h_->IsReady());
    // This becomes the bottom entry of the clip stack. Without it the clip reads as an empty
    // rectangle and fills outside a frame vanish, so tests of the empty stack make a new renderer.
    r_->PushClipRect(TRect(0, 0, 1024, 768));
  }
  // Reads texture stage 0 only; the tests check no other stage.
  uint32_t Stage(TGfxTSS s) const { return device_->GetTextureStageState(0, s); }
  uint32_t State(TGfxRS s) const { return device_->GetRenderState(s); }

  TestHost host_;
  LogCapture log_;
  TRecordingDevice* device_ = nullptr;
  // Declared after the host and the log, so it is destroyed before them and the engine is torn
  // down while both still exist.
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
  TDxDisplayHandler* h_ = nullptr;
};

TEST_F(RendererTest, ClipStackKeepsItsBottomEntryAndAnEmptyStackReadsAsZero) {
  // SetUp has already pushed an entry, and the last entry cannot be popped, so only a new instance
  // has an empty stack.
  TRenderer::DestroyInstance();
  r_ = TRenderer::GetInstance();
  EXPECT_EQ(r_->GetClipRect(), TRect(0, 0, 0, 0));
  // The handler is asked for again because h_ came from the instance just destroyed.
  r_->GetDisplayHandler()->SetDisplay(1024, 768, false, true, true, false);
  r_->PushClipRect(TRect(0, 0, 1024, 768));
  r_->GetDisplayHandler()->Data().clipRect = TRect(1, 2, 3, 4);  // a pop must not touch the handler
  // The stack holds one entry, so this pop removes nothing. The odd rectangle planted in the
  // handler would be overwritten if the pop still applied the clip.
  r_->PopClipRect();
  EXPECT_EQ(r_->GetClipRect(), TRect(0, 0, 1024, 768));
  EXPECT_EQ(r_->GetDisplayHandler()->Data().clipRect, TRect(1, 2, 3, 4));
  // With two entries the pop does take effect: it drops the 10..20 rectangle and hands the
  // full-screen one below it to the handler, replacing the planted value.
  r_->PushClipRect(TRect(10, 10, 20, 20));
  r_->PopClipRect();
  EXPECT_EQ(r_->GetDisplayHandler()->Data().clipRect, TRect(0, 0, 1024, 768));
}

TEST_F(RendererTest, BlocksOutsideAFrameAreRefusedAndTheGuardDoesNotCloseThem) {
  {
    // The inner block makes the guard's destructor run before the log is read. A guard whose
    // Begin2d failed must not call End2d, which would log a second error.
    TBegin2dGuard guard;
    EXPECT_FALSE(guard.Began());
  }
  EXPECT_TRUE(log_.Contains("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!"));
  EXPECT_FALSE(log_.Contains("End2d called when not in Begin2d state"));
  EXPECT_FALSE(r_->Begin3d());
  EXPECT_TRUE(log_.Contains("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!"));
}

TEST_F(RendererTest, BlocksDoNotNest) {
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  // A refused Begin leaves the open block as it was, so the 2d state still holds and the single
  // End2d below closes it.
  EXPECT_FALSE(r_->Begin3d());
  EXPECT_TRUE(log_.Contains("Begin3d called when already in Begin2d state"));
  EXPECT_TRUE(r_->IsIn2dState());
  EXPECT_FALSE(r_->Begin2d());
  EXPECT_TRUE(log_.Contains("Begin2d called when already in Begin2d state"));
  r_->End2d();
  // The 2d block is closed by now and no 3d block was ever opened, so this End3d has nothing to
  // end and only logs.
  r_->End3d();
  EXPECT_TRUE(log_.Contains("End3d called when not in Begin3d state"));
  r_->EndDraw(true);
}

TEST_F(RendererTest, VerticesOutsideABlockAreNotDrawn) {
  ASSERT_TRUE(r_->BeginDraw(false));
  // Taken after BeginDraw, so that only the two refused draws could change it.
  const int before = device_->Count("DrawPrimitive");
  TColoredVertex v[3] = {};
  r_->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 3));
  const uint16_t idx[3] = {0, 1, 2};
  r_->DrawIndexedVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 3), idx, 3);
  EXPECT_EQ(device_->Count("DrawPrimitive"), before);
  EXPECT_EQ(device_->Count("DrawIndexedPrimitive"), 0);
  EXPECT_TRUE(log_.Contains("DrawVertices called when not in Begin2d or Begin3d state"));
  EXPECT_TRUE(log_.Contains("DrawIndexedVertices called when not in Begin2d or Begin3d state"));
  r_->EndDraw(true);
}

TEST_F(RendererTest, EndDrawAfterAFailedBeginDrawEndsNoScene) {
  h_->SetBroken();
  EXPECT_FALSE(r_->BeginDraw(false));
  // Counted after the failed BeginDraw, so that the comparison covers EndDraw alone. Even when
  // asked to show the frame, it must neither end a scene that never began nor present a back
  // buffer.
  const int ends = device_->Count("EndScene"), shows = device_->Count("ShowBackBuffer");
  r_->EndDraw(true);
  EXPECT_EQ(device_->Count("EndScene"), ends);
  EXPECT_EQ(device_->Count("ShowBackBuffer"), shows);
}

TEST_F(RendererTest, PlainOffscreenImagesAreNeverBoundOrDrawnInto) {
  std::shared_ptr<TTexture> plain = TTexture::CreateRegistered("plain.png");
  // The flag is set by hand on the texture's data. No frame is open yet, so the refusals below
  // come from the flag and not from the drawing state.
  plain->GetTextureData()->flags |= TTextureData::kPlainSurface;
  r_->SetTexture(plain);
  EXPECT_EQ(r_->GetTexture(), nullptr);
  EXPECT_FALSE(r_->BeginRenderTarget(plain, kTargetOpaque));
  // An ordinary texture without the plain flag, so here the open frame is what causes the refusal.
  std::shared_ptr<TTexture> t = TTexture::CreateEmpty(8, 8, true);
  ASSERT_TRUE(r_->BeginDraw(false));
  EXPECT_FALSE(r_->BeginRenderTarget(t, kTargetOpaque));  // not while drawing
  r_->EndDraw(true);
}

TEST_F(RendererTest, OptionsAnswerOnlyTheirOwnNames) {
  r_->SetOption("fps", "0");
  EXPECT_FALSE(r_->Data().fpsOption);
  // The option can be set, but GetOption does not answer for it and returns the same empty string
  // as for an unknown name.
  EXPECT_EQ(r_->GetOption("fps"), TString(""));
  // The number is reduced to on or off by its sign: 2 reads back as 1, and -1 as 0 rather than as
  // a non-zero "on".
  r_->SetOption("new_subtractive", "2");
  EXPECT_EQ(r_->GetOption("new_subtractive"), TString("1"));
  r_->SetOption("new_subtractive", "-1");
  EXPECT_EQ(r_->GetOption("new_subtractive"), TString("0"));
  // This option goes straight to a render state, so it is checked on the device.
  r_->SetOption("antialias", "1");
  EXPECT_EQ(State(TGfxRS::Antialias), uint32_t(kGfxAntialiasSortIndependent));
  EXPECT_EQ(r_->GetOption("16bitmode"), TString("0"));
  EXPECT_EQ(r_->GetOption("unknown"), TString(""));
}

TEST_F(RendererTest, FrameRateIsMeasuredOnEveryFifteenthFrame) {
  // EndDraw stamps the host's clock even when no BeginDraw came before it, so the loop needs no
  // full frames. Until fifteen stamps exist the rate stays 0.
  for (int i = 0; i < 14; ++i) {
    host_.now += 10;
    r_->EndDraw(false);
    EXPECT_EQ(r_->GetFps(), 0.0f);
  }
  // The fifteenth frame gives the first measurement: 15 frames times 1000 ms over the 140 ms span,
  // about 107.1.
  host_.now += 10;
  r_->EndDraw(false);
  // Fifteen stamps 10 ms apart: the oldest is 140 ms before the newest.
  EXPECT_FLOAT_EQ(r_->GetFps(), 15000.0f / 140.0f);
  // Frames 16 to 29 are slower, but the rate is not worked out again between measurements, so the
  // old value stands.
  for (int i = 0; i < 14; ++i) {
    host_.now += 20;
    r_->EndDraw(false);
  }
  EXPECT_FLOAT_EQ(r_->GetFps(), 15000.0f / 140.0f);
  // Frame 30 measures again over the latest fifteen stamps only. Their fourteen gaps of 20 ms make
  // 280 ms, so the rate halves to about 53.6 with nothing left of the faster frames.
  host_.now += 20;
  r_->EndDraw(false);
  EXPECT_FLOAT_EQ(r_->GetFps(), 15000.0f / 280.0f);
}

TEST_F(RendererTest, FillRectWithoutTargetIsRelativeToTheViewport) {
  r_->PushViewport(TRect(100, 50, 300, 250));
  r_->FillRect(TRect(0, 0, 10, 10), TColor(1, 0, 0, 1), nullptr);  // not drawing: a colour fill
  const TRecordedCall* fill = device_->Last("ColorFill");
  ASSERT_NE(fill, nullptr);
  // Arguments 1 to 4 are the filled rectangle: 0..10 moved by the viewport's origin (100, 50)
  // gives 100, 50, 110, 60. Argument 5 is the colour, with no alpha byte.
  EXPECT_EQ(std::vector<int64_t>(fill->args.begin() + 1, fill->args.begin() + 5),
            (std::vector<int64_t>{100, 50, 110, 60}));
  EXPECT_EQ(fill->args[5], 0xFF0000);
  r_->PopViewport();
}

TEST_F(RendererTest, FillRectOutsideAFrameWithAnEmptyClipStackFillsNothing) {
  // A new instance has no clip entry. Its clip reads as (0, 0, 0, 0), which leaves nothing of the
  // rectangle, so no fill may reach the device.
  TRenderer::DestroyInstance();
  r_ = TRenderer::GetInstance();
  r_->GetDisplayHandler()->SetDisplay(1024, 768, false, true, true, false);
  const int fills = device_->Count("ColorFill");
  r_->FillRect(TRect(0, 0, 10, 10), TColor(1, 1, 1, 1), nullptr);
  EXPECT_EQ(device_->Count("ColorFill"), fills);
}

TEST_F(RendererTest, FillRectInsideA3dBlockDrawsA2dQuadAndReturnsTo3d) {
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin3d());
  // Set to something other than normal, so that the check after the fill can see the change.
  h_->SetBlendMode(kBlendAdditiveAlpha);
  r_->FillRect(TRect(0, 0, 10, 10), TColor(0.5f, 0.25f, 1, 0.5f), nullptr);
  // The fill needs a 2d block and blocks do not nest, so it has to leave the 3d block and open it
  // again. The caller's End3d below relies on that.
  EXPECT_TRUE(r_->IsIn3dState());
  EXPECT_FALSE(r_->IsIn2dState());
  const TRecordedCall* draw = device_->Last("DrawPrimitive");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args[0], kGfxTriangleFan);
  TColoredVertex v[4];
  // The device records vertices as raw bytes, so they are copied back into typed vertices, four
  // for the fan.
  std::memcpy(v, draw->vertices.data(), sizeof v);
  // Channels are scaled by 255 and truncated: 0.5 gives 127 (7F), 0.25 gives 63 (3F) and 1 gives
  // FF. The alpha of 0.5 is replaced by FF.
  EXPECT_EQ(v[0].diffuse, 0xFF7F3FFFu);  // the colour's alpha does not count outside a mask
  EXPECT_EQ(v[2].x, 10.0f);
  EXPECT_EQ(v[2].y, 10.0f);
  EXPECT_EQ(h_->Data().blendMode, kBlendNormal);  // the fill leaves normal blending behind
  r_->End3d();
  r_->EndDraw(true);
}

TEST_F(RendererTest, BrokenIndexedVertsDrawThroughASharedIdentityIndexBuffer) {
  SetConfig("brokenindexedverts", "1");
  h_->SetDisplay(1024, 768, false, true, true, false);  // the setting is read at set-up
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  // More vertices than 16-bit indices can number. The draw still passes all 70000 as the vertex
  // count, but the index count stops at 65535, and each index equals its own position, up to
  // 65534.
  std::vector<TColoredVertex> many(70000);
  r_->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(many.data(), 70000));
  const TRecordedCall* d = device_->Last("DrawIndexedPrimitive");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->args[2], 70000);
  EXPECT_EQ(d->args[3], 65535);
  EXPECT_EQ(d->indices[65534], 65534);
  EXPECT_EQ(h_->Data().indexCount, 65535);
  TRenderer::GetInstance()->End2d();
  r_->EndDraw(true);
}

TEST_F(RendererTest, IndexBufferDoublesUpToItsCapAndIsReused) {
  SetConfig("brokenindexedverts", "1");
  h_->SetDisplay(1024, 768, false, true, true, false);
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  std::vector<TColoredVertex> v(40000);
  r_->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v.data(), 40000));
  // The buffer holds more than the 40000 indices asked for: growth overshoots the request and is
  // cut off at 65535.
  EXPECT_EQ(h_->Data().indexCount, 65535);
  // An unchanged address after the smaller draw shows that the buffer was neither shrunk nor
  // allocated again.
  const uint16_t* buffer = h_->Data().indexBuffer.data();
  r_->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v.data(), 5));
  EXPECT_EQ(h_->Data().indexBuffer.data(), buffer);
  // The index count follows the request, not the size of the buffer.
  EXPECT_EQ(device_->Last("DrawIndexedPrimitive")->args[3], 5);
  r_->End2d();
  r_->EndDraw(true);
}

TEST_F(RendererTest, DrawSettingsTakeEffectWhenTheDisplayIsSetUp) {
  TColoredVertex v[3];
  // Clears the recorded calls first, so each count covers one frame. An ASSERT in here leaves only
  // the lambda, not the test.
  auto drawFrame = [&] {
    device_->ClearCalls();
    ASSERT_TRUE(r_->BeginDraw(false));
    ASSERT_TRUE(r_->Begin2d());
    r_->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 3));
    r_->End2d();
    r_->EndDraw(true);
  };
  SetConfig("brokenindexedverts", "1");
  drawFrame();  // the display was set up before the setting changed
  EXPECT_EQ(device_->Count("DrawIndexedPrimitive"), 0);
  EXPECT_EQ(device_->Count("DrawPrimitive"), 1);
  h_->SetDisplay(1024, 768, false, true, true, false);
  ASSERT_TRUE(h_->IsReady());
  drawFrame();
  EXPECT_EQ(device_->Count("DrawIndexedPrimitive"), 1);
  // Turning the setting off also waits for the next SetDisplay.
  SetConfig("brokenindexedverts", "0");
  h_->SetDisplay(1024, 768, false, true, true, false);
  ASSERT_TRUE(h_->IsReady());
  drawFrame();
  EXPECT_EQ(device_->Count("DrawIndexedPrimitive"), 0);
}

// A long run that never reads the recorded calls may keep none: the device
// counts, changes state and fails as asked just as when it keeps them.
TEST_F(RendererTest, ADeviceKeepingNoCallsDrawsAndFailsAsOneThatKeepsThem) {
  TColoredVertex v[4];
  const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  std::shared_ptr<TTexture> t = TTexture::CreateEmpty(4, 4, true);
  // What one frame leaves to compare: the device's counters, two states read back from it, and
  // whether a requested failure came exactly once.
  struct Seen {
    TGfxFrameStats stats;
    uint32_t srcBlend = 0, alphaArg = 0;
    bool failed = false;
  };
  auto drawFrame = [&] {
    Seen seen;
    device_->ClearCalls();
    EXPECT_TRUE(r_->BeginDraw(false));
    EXPECT_TRUE(r_->Begin2d());
    h_->SetBlendMode(kBlendAdditiveAlpha);
    r_->SetTexture(t);
    r_->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 3));
    r_->DrawIndexedVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 4), quad, 6);
    r_->End2d();
    // Counters and states are read before EndDraw and before the blend mode changes below, so they
    // describe the additive draws.
    seen.stats = device_->GetFrameStats();
    seen.srcBlend = State(TGfxRS::SrcBlend);
    seen.alphaArg = Stage(TGfxTSS::AlphaArg1);
    r_->EndDraw(true);
    // Gives every following frame the same starting blend mode, so that their state-change counts
    // can be compared.
    h_->SetBlendMode(kBlendOpaque);
    // A failure asked for comes once (after the frame: it counts in the next).
    device_->FailNext("DrawPrimitive", kGfxErrNoDevice);
    // The order of the two calls matters: the first must use up the requested failure, and the
    // second must then succeed.
    seen.failed = device_->DrawPrimitive(kGfxTriangleList, 0, nullptr, 0) == kGfxErrNoDevice &&
                  device_->DrawPrimitive(kGfxTriangleList, 0, nullptr, 0) == kGfxOk;
    return seen;
  };
  drawFrame();  // the states the frames set are the device's from here on
  const Seen kept = drawFrame();
  ASSERT_GT(device_->Count("DrawPrimitive") + device_->Count("DrawIndexedPrimitive"), 0);
  device_->Config().keepCalls = false;
  const Seen unkept = drawFrame();
  EXPECT_TRUE(device_->Calls().empty());
  EXPECT_EQ(unkept.stats.drawCalls, kept.stats.drawCalls);
  EXPECT_EQ(unkept.stats.primitiveCalls, kept.stats.primitiveCalls);
  EXPECT_EQ(unkept.stats.stateChanges, kept.stats.stateChanges);
  EXPECT_EQ(unkept.stats.vertices, kept.stats.vertices);
  EXPECT_EQ(unkept.srcBlend, kept.srcBlend);
  EXPECT_EQ(unkept.alphaArg, kept.alphaArg);
  EXPECT_EQ(unkept.failed, kept.failed);
  // The comparison above would also pass if both frames had missed the failure, so the result
  // itself is checked too.
  EXPECT_TRUE(unkept.failed);
}

TEST_F(RendererTest, ExpandedIndexedDrawsCopyTheIndexedVertices) {
  h_->SetExpandIndexedDraws(true);
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  TColoredVertex v[3];
  for (int i = 0; i < 3; ++i) v[i].x = float(i + 1);
  // The vertices have x = 1, 2, 3, so these indices should give copies with x = 3, 1, 2, 3. Vertex
  // 2 is copied twice, and the draw goes out as a plain DrawPrimitive of four vertices.
  const uint16_t idx[4] = {2, 0, 1, 2};
  r_->DrawIndexedVertices(kPrimitiveTriangleStrip, TVertexSet::FromVertices(v, 3), idx, 4);
  const TRecordedCall* d = device_->Last("DrawPrimitive");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->args[2], 4);
  TColoredVertex out[4];
  std::memcpy(out, d->vertices.data(), sizeof out);
  EXPECT_EQ(out[0].x, 3.0f);
  EXPECT_EQ(out[1].x, 1.0f);
  EXPECT_EQ(out[3].x, 3.0f);
  r_->End2d();
  r_->EndDraw(true);
}

TEST_F(RendererTest, FilterAndWrapModesMapToStageStates) {
  r_->SetTextureFilter(kFilterPoint);
  EXPECT_EQ(Stage(TGfxTSS::MinFilter), uint32_t(kGfxFilterPoint));
  EXPECT_EQ(Stage(TGfxTSS::MipFilter), uint32_t(kGfxMipPoint));
  const size_t calls = device_->Calls().size();
  // An unknown filter is ignored without a single device call, so the point filter stays.
  r_->SetTextureFilter(static_cast<TTextureFilter>(2));
  EXPECT_EQ(device_->Calls().size(), calls);
  r_->SetTextureWrapMode(kWrapRepeat, kWrapMirror);
  EXPECT_EQ(Stage(TGfxTSS::AddressU), uint32_t(kGfxAddressWrap));
  EXPECT_EQ(Stage(TGfxTSS::AddressV), uint32_t(kGfxAddressMirror));
  // Unknown wrap modes are not ignored as unknown filters are: each axis falls back to clamping.
  // An unknown cull mode below likewise falls back to no culling.
  r_->SetTextureWrapMode(static_cast<TTextureWrap>(0), static_cast<TTextureWrap>(7));
  EXPECT_EQ(Stage(TGfxTSS::AddressU), uint32_t(kGfxAddressClamp));
  EXPECT_EQ(Stage(TGfxTSS::AddressV), uint32_t(kGfxAddressClamp));
  r_->SetCullMode(kCullClockwise);
  EXPECT_EQ(State(TGfxRS::CullMode), uint32_t(kGfxCullCW));
  r_->SetCullMode(static_cast<TCullMode>(9));
  EXPECT_EQ(State(TGfxRS::CullMode), uint32_t(kGfxCullNone));
}

TEST_F(RendererTest, BlendModesSetTheirFactorsAndStages) {
  // The opaque row expects the factors of normal blending: with blending off they have no effect,
  // and the loop sets normal mode just before. Its alpha comes from the texture factor, which is
  // all ones, so the texture's own alpha is not used.
  struct Case {
    int mode;
    uint32_t blend, src, dest, alphaArg, alphaOp;
  } cases[] = {
      {kBlendNormal, 1, kGfxBlendSrcAlpha, kGfxBlendInvSrcAlpha, kGfxTaTexture, kGfxTopModulate},
      {kBlendOpaque, 0, kGfxBlendSrcAlpha, kGfxBlendInvSrcAlpha, kGfxTaTFactor, kGfxTopSelectArg1},
      {kBlendAdditiveAlpha, 1, kGfxBlendSrcAlpha, kGfxBlendOne, kGfxTaTexture, kGfxTopModulate},
      {kBlendSubtractive, 1, kGfxBlendZero, kGfxBlendInvSrcColor, kGfxTaTexture, kGfxTopModulate},
      {kBlendMultiplicative, 1, kGfxBlendZero, kGfxBlendSrcColor, kGfxTaTexture, kGfxTopModulate},
  };
  for (const Case& c : cases) {
    h_->SetBlendMode(kBlendNormal);  // a known starting point for the factors
    h_->SetBlendMode(c.mode);
    EXPECT_EQ(State(TGfxRS::AlphaBlendEnable), c.blend) << c.mode;
    EXPECT_EQ(State(TGfxRS::SrcBlend), c.src) << c.mode;
    EXPECT_EQ(State(TGfxRS::DestBlend), c.dest) << c.mode;
    EXPECT_EQ(Stage(TGfxTSS::ColorArg1), uint32_t(kGfxTaTexture)) << c.mode;
    EXPECT_EQ(Stage(TGfxTSS::ColorOp), uint32_t(kGfxTopModulate)) << c.mode;
    EXPECT_EQ(Stage(TGfxTSS::AlphaArg1), c.alphaArg) << c.mode;
    EXPECT_EQ(Stage(TGfxTSS::AlphaOp), c.alphaOp) << c.mode;
    EXPECT_EQ(State(TGfxRS::TextureFactor), 0xFFFFFFFFu);
  }
  // The option changes where subtractive blending takes its alpha from, the texture factor instead
  // of the texture, while the source factor stays zero.
  r_->SetOption("new_subtractive", "1");
  h_->SetBlendMode(kBlendSubtractive);
  EXPECT_EQ(Stage(TGfxTSS::AlphaArg1), uint32_t(kGfxTaTFactor));
  EXPECT_EQ(State(TGfxRS::SrcBlend), uint32_t(kGfxBlendZero));
}

TEST_F(RendererTest, UnknownBlendModeKeepsFactorsButReappliesStages) {
  h_->SetBlendMode(kBlendAdditiveAlpha);
  h_->SetBlendMode(kBlendOpaque);  // alpha from the texture factor
  device_->ClearCalls();
  // An unknown mode leaves blending as opaque mode had it, switched off, yet sets the stages
  // again, so alpha comes from the texture once more.
  h_->SetBlendMode(7);
  EXPECT_EQ(device_->Count("SetRenderState"), 1);  // only the texture factor
  EXPECT_EQ(State(TGfxRS::AlphaBlendEnable), 0u);
  EXPECT_EQ(Stage(TGfxTSS::AlphaArg1), uint32_t(kGfxTaTexture));
  EXPECT_GT(device_->Count("SetTextureStageState"), 0);
  // Cleared again to single out SetTexture, which must send stage states of its own while the
  // unknown mode is still the stored one.
  device_->ClearCalls();
  std::shared_ptr<TTexture> t = TTexture::CreateEmpty(4, 4, true);
  r_->SetTexture(t);
  EXPECT_GT(device_->Count("SetTextureStageState"), 0);
  EXPECT_EQ(h_->Data().blendMode, 7);
}

TEST_F(RendererTest, MaskTargetsWriteTheSourceAlphaIntoTheColour) {
  // Alpha-replicate copies a source's alpha into its colour channels, which is how coverage gets
  // into the mask. It comes from the texture, or from the vertex colour when no texture is set;
  // new_render_blend multiplies the two. With new_subtractive, subtractive mode writes the
  // constant texture factor and adds it with factors one and one.
  struct Case {
    int mode;
    bool newSubtractive, newRenderBlend, texture;
    uint32_t arg1, arg2, colorOp, src, dest;
  } cases[] = {
      {kBlendNormal, false, false, true, kGfxTaTexture | kGfxTaAlphaReplicate, kGfxTaCurrent,
       kGfxTopSelectArg1, kGfxBlendSrcAlpha, kGfxBlendOne},
      {kBlendNormal, false, true, true, kGfxTaTexture | kGfxTaAlphaReplicate,
       kGfxTaDiffuse | kGfxTaAlphaReplicate, kGfxTopModulate, kGfxBlendSrcAlpha, kGfxBlendOne},
      {kBlendNormal, false, false, false, kGfxTaDiffuse | kGfxTaAlphaReplicate, kGfxTaCurrent,
       kGfxTopSelectArg1, kGfxBlendSrcAlpha, kGfxBlendOne},
      {kBlendSubtractive, true, false, true, kGfxTaTFactor, kGfxTaCurrent, kGfxTopSelectArg1, kGfxBlendOne,
       kGfxBlendOne},
      {kBlendSubtractive, false, false, true, kGfxTaTexture | kGfxTaAlphaReplicate, kGfxTaCurrent,
       kGfxTopSelectArg1, kGfxBlendSrcAlpha, kGfxBlendInvSrcAlpha},
  };
  std::shared_ptr<TTexture> target = TTexture::CreateEmpty(64, 64, true);
  std::shared_ptr<TTexture> source = TTexture::CreateEmpty(8, 8, true);
  for (const Case& c : cases) {
    // Options outlast a case, so both are written each time, the zeros included.
    r_->SetOption("new_subtractive", c.newSubtractive ? "1" : "0");
    r_->SetOption("new_render_blend", c.newRenderBlend ? "1" : "0");
    ASSERT_TRUE(r_->BeginRenderTarget(target, kTargetAlphaMask));
    ASSERT_TRUE(r_->Begin2d());
    // Starts each case with the same second argument. It has no effect where the operation selects
    // the first argument, and the new_render_blend row must replace it with the vertex alpha.
    device_->SetTextureStageState(0, TGfxTSS::ColorArg2, kGfxTaCurrent);
    r_->SetTexture(c.texture ? source : nullptr);
    h_->SetBlendMode(c.mode);
    EXPECT_EQ(Stage(TGfxTSS::ColorArg1), c.arg1) << c.mode << c.newSubtractive << c.newRenderBlend;
    EXPECT_EQ(Stage(TGfxTSS::ColorArg2), c.arg2) << c.mode << c.newSubtractive << c.newRenderBlend;
    EXPECT_EQ(Stage(TGfxTSS::ColorOp), c.colorOp) << c.mode << c.newSubtractive << c.newRenderBlend;
    EXPECT_EQ(Stage(TGfxTSS::AlphaArg1), uint32_t(kGfxTaTFactor));
    EXPECT_EQ(Stage(TGfxTSS::AlphaOp), uint32_t(kGfxTopSelectArg1));
    EXPECT_EQ(State(TGfxRS::SrcBlend), c.src);
    EXPECT_EQ(State(TGfxRS::DestBlend), c.dest);
    r_->End2d();
    r_->EndRenderTarget();
  }
}

TEST_F(RendererTest, ClipRightOfTheViewportShiftsTheProjectionNotTheVertices) {
  r_->PushViewport(TRect(100, 50, 300, 250));
  ASSERT_TRUE(r_->BeginDraw(false));  // a frame starts with the unclipped viewport
  // Cuts 30 pixels off the viewport's left side, so the device viewport starts at 130 and is 300 -
  // 130 = 170 wide. It is pushed after BeginDraw, which would otherwise start from the unclipped
  // viewport.
  r_->PushClipRect(TRect(130, 50, 300, 250));
  ASSERT_TRUE(r_->Begin2d());
  TColoredVertex v[3] = {};
  r_->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 3));
  const TGfxViewport vp = device_->GetViewport();
  EXPECT_EQ(vp.x, 130);
  EXPECT_EQ(vp.width, 170);
  float m[16];
  device_->GetTransform(TGfxTransform::Projection, m);
  // Vertex x = 0 through the projection and the device viewport, in screen
  // pixels with centres on integers: the left edge of pixel 100, 99.5.
  const float ndc = 0 * m[0] + m[12];
  // Maps -1..1 onto the 170 pixels from 130. To land on 99.5 the projection must put x = 0 at
  // about -1.359, left of the visible range: the clip hides that part of the picture without
  // moving the rest.
  const float screen = vp.x + (ndc + 1) * vp.width / 2;
  EXPECT_NEAR(screen, 99.5f, 1e-3);
  r_->End2d();
  r_->PopClipRect();
  r_->EndDraw(true);
  r_->PopViewport();
}

TEST_F(RendererTest, DebugOverlayDrawsItsBoxAndText) {
  // Stands in for the real text object: it keeps each string it is given and draws nothing, so the
  // overlay's box is the only extra draw counted.
  struct Text : TDebugText {
    std::vector<std::string>* seen;
    void SetText(const TString& t) override { seen->push_back(t.CStr()); }
    void DrawInRect(const TRect&, float, int, float) override {}
  };
  std::vector<std::string> seen;
  TRenderer::SetDebugTextFactory([&seen] {
    auto t = std::make_unique<Text>();
    t->seen = &seen;
    return t;
  });
  // Returns false although the overlay appears in the very next frame, so the result must not be
  // read as "now shown".
  EXPECT_FALSE(r_->ToggleDebugInfo());
  ASSERT_TRUE(r_->BeginDraw(false));
  // Taken inside the frame, so the one further draw is the box that EndDraw adds.
  const int draws = device_->Count("DrawPrimitive");
  r_->EndDraw(true);
  EXPECT_EQ(device_->Count("DrawPrimitive"), draws + 1);
  ASSERT_EQ(seen.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check. The rate is still zero because fewer than fifteen frames have ended.
  EXPECT_EQ(
      seen[0].rfind("Cobbleway Version 4.0.24.2<br>0.000000 FPS<tab pos='150'>Sprites: 0<br>Mem: 0kB", 0), 0u)
      << seen[0];
  // Only the overlay's own text: the draw counts are read through GetLastFrameStats.
  EXPECT_EQ(seen[0].substr(seen[0].size() - 18), "MaxTexMem: 0kB<br>") << seen[0];
  EXPECT_TRUE(r_->ToggleDebugInfo());
  // The factory is static and holds a reference to the local list, so it must be removed before
  // the test returns.
  TRenderer::SetDebugTextFactory(nullptr);
}

}  // namespace

namespace {

TEST(PumpDisplay, WindowPositionsMapIntoTheLetterboxedDisplay) {
  // Each row gives a client point, the client size, the drawable size, where the picture sits in
  // the drawable, and the expected display point. In the fourth row x = 100 lies in the left bar:
  // (100 - 240) * 1024 / 1440 is about -99.6 and becomes -100, where cutting toward zero would
  // give -99. Points in the bars are not clamped to the picture.
  struct Case {
    int cx, cy, cw, ch, dw, dh;
    TRect present;
    TPoint expected;
  } cases[] = {
      // Window the size of the display: unchanged.
      {100, 200, 1024, 768, 1024, 768, TRect(0, 0, 1024, 768), TPoint(100, 200)},
      // 1920 x 1080 full screen: 1440 x 1080 centred, 240 pixels of bars each side.
      {240, 0, 1920, 1080, 1920, 1080, TRect(240, 0, 1680, 1080), TPoint(0, 0)},
      {1679, 1079, 1920, 1080, 1920, 1080, TRect(240, 0, 1680, 1080), TPoint(1023, 767)},
      {100, 540, 1920, 1080, 1920, 1080, TRect(240, 0, 1680, 1080), TPoint(-100, 384)},
      // A high-density screen: client units are half the drawable's pixels.
      {512, 384, 1024, 768, 2048, 1536, TRect(0, 0, 2048, 1536), TPoint(512, 384)},
  };
  for (const Case& c : cases) {
    // The point is scaled from client units to drawable pixels, then from the picture's rectangle
    // to the 1024 x 768 display. In the high-density row 512 becomes pixel 1024, and half of the
    // 2048-wide picture is 512 again.
    TPoint p = MapClientToDisplay(c.cx, c.cy, c.cw, c.ch, c.dw, c.dh, c.present, 1024, 768);
    EXPECT_EQ(p, c.expected) << c.cx << "," << c.cy;
  }
}

}  // namespace
