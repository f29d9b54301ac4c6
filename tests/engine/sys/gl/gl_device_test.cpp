// The OpenGL display device, headless on Mesa: surfaces, locks, fills, copies,
// the pixel-centre convention, draw batching and device loss.
#include "engine/sys/gl/gl_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/sdl/window.h"

namespace {

// Drives the OpenGL device through a hidden window and judges it mostly by pixels read back from
// its surfaces, and for batching by its frame counters. The fixture builds the device in a fixed
// order: window, primary surface, back buffer, depth buffer, then the 3D device on the back
// buffer. Tests fill, lock, copy or draw, the drawing being placed between BeginScene and
// EndScene, and then lock a surface to inspect it. Colour checks on the back buffer mask off the
// top byte and compare red, green and blue. The second fixture repeats the set-up with a wider
// target for line drawing.
struct Vtx {  // 32-byte pre-transformed vertex: screen x y z rhw, diffuse, specular, u v
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// DrawPrimitive receives a format flag and a vertex count but no vertex size, so padding or an
// added field here would shift every vertex after the first.
static_assert(sizeof(Vtx) == 32);

struct LVtx {  // 32-byte untransformed coloured vertex
  float x, y, z;
  // Takes part in the layout although the tests leave it zero: without it the colours and texture
  // coordinates would move four bytes forward.
  uint32_t reserved, diffuse, specular;
  float u, v;
};
static_assert(sizeof(LVtx) == 32);

// The framework builds a new fixture object for each test, so render states, textures and a
// simulated loss end with the test that made them.
class GlDeviceTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;

  // Open uses ASSERT, which leaves only Open itself; the framework then sees the fatal failure
  // after SetUp and skips the test body.
  void SetUp() override { Open(kW, kH); }

  // Takes the size as parameters because kW and kH are not virtual: used in here, they would be
  // the base fixture's 64 x 48 even for the wider fixture.
  void Open(int width, int height) {
    sys::WindowOptions o;
    o.visible = false;
    o.width = width;
    o.height = height;
    std::string error;
    auto window = sys::Window::Open(o, &error);
    ASSERT_NE(window, nullptr) << error;
    // Ownership of the window passes to the device, so the local pointer is empty from here on.
    dev_ = std::make_unique<TGlDevice>(std::move(window));
    ASSERT_EQ(dev_->Open(-1), kGfxOk);
    dev_->PrepareWindow(false, width, height, false);
    ASSERT_EQ(dev_->CreatePrimary(false, false, &front_), kGfxOk);
    TGfxSurfaceDesc bd;
    bd.width = width;
    bd.height = height;
    bd.caps = kGfxCapsOffscreenPlain | kGfxCaps3DDevice | kGfxCapsVideoMemory;
    ASSERT_EQ(dev_->CreateSurface(bd, &back_), kGfxOk);
    TGfxSurfaceDesc zd;
    zd.width = width;
    zd.height = height;
    zd.caps = kGfxCapsZBuffer | kGfxCapsVideoMemory;
    zd.hasFormat = true;
    zd.format = GfxFormatZ(24);
    TGfxSurfaceId z;
    ASSERT_EQ(dev_->CreateSurface(zd, &z), kGfxOk);
    // The depth buffer has the size of the back buffer and is attached before the 3D device is
    // created on that surface.
    ASSERT_EQ(dev_->AttachZBuffer(back_, z), kGfxOk);
    ASSERT_EQ(dev_->CreateDevice(0, back_), kGfxOk);
    // With lighting off, untransformed vertices show their own diffuse colour; with culling off,
    // the order of a quad's corners cannot make it vanish.
    dev_->SetRenderState(TGfxRS::Lighting, 0);
    dev_->SetRenderState(TGfxRS::CullMode, kGfxCullNone);
  }

  // Creates a texture and, unless argb is empty, loads it from w * h values in row order. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value, so a
  // failure is reported and the caller carries on with the id.
  TGfxSurfaceId MakeTexture(int w, int h, const TGfxPixelFormat& f, const std::vector<uint32_t>& argb) {
    TGfxSurfaceId id;
    // CreateTexture takes the size by pointer and may write to it; the copies keep w and h as the
    // size of the caller's picture.
    int tw = w, th = h;
    EXPECT_EQ(dev_->CreateTexture(&tw, &th, f, false, &id), kGfxOk);
    if (!argb.empty()) {
      EXPECT_EQ(dev_->LoadTexture(id, reinterpret_cast<const uint8_t*>(argb.data()), w, w, h, false), kGfxOk);
    }
    return id;
  }

  // The surface as A8R8G8B8 values.
  std::vector<uint32_t> Read(TGfxSurfaceId id) {
    TGfxLockedRect lr;
    EXPECT_EQ(dev_->Lock(id, nullptr, &lr), kGfxOk);
    std::vector<uint32_t> out;
    // The EXPECT above does not stop this helper, so a null pointer ends it here with an empty
    // vector. A caller that wants to be sure of the size must check it before indexing.
    if (!lr.bits) return out;
    int bpp = GfxBytesPerPixel(lr.format);
    for (int y = 0; y < lr.height; ++y) {
      for (int x = 0; x < lr.width; ++x) {
        // Rows are stepped by the pitch, which is in bytes, and pixels by the bytes of the
        // surface's own format, so 16-bit and 32-bit surfaces go through the same loop.
        const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * bpp;
        out.push_back(GfxUnpackToArgb(lr.format, GfxReadPixel(p, bpp)));
      }
    }
    dev_->Unlock(id);
    return out;
  }

  // Draws an axis-aligned quad as a fan of two triangles, in target coordinates that bypass the
  // transforms. Texture coordinates run from 0 to 1 across it. To cover pixels 0 to 3 the edges
  // must be -0.5 and 3.5, since pixel centres lie on integers.
  void QuadTL(float l, float t, float r, float b, uint32_t color) {
    Vtx v[4] = {{l, t, 0.5f, 1, color, 0, 0, 0},
                {r, t, 0.5f, 1, color, 0, 1, 0},
                {r, b, 0.5f, 1, color, 0, 1, 1},
                {l, b, 0.5f, 1, color, 0, 0, 1}};
    ASSERT_EQ(dev_->DrawPrimitive(kGfxTriangleFan, kGfxFvfTLVertex, v, 4), kGfxOk);
  }

  std::unique_ptr<TGlDevice> dev_;
  TGfxSurfaceId front_ = 0, back_ = 0;
};

// A target as wide as a screen, for viewports placed like windows on it.
class GlDeviceScreenTest : public GlDeviceTest {
 protected:
  // Hides the base fixture's constants, so tests and helpers in this class index rows with a width
  // of 800.
  static constexpr int kW = 800, kH = 48;
  void SetUp() override { Open(kW, kH); }

  // The pixels of w x h at (x, y), lit or not.
  std::vector<bool> LitAt(int x, int y, int w, int h) {
    // Reads the whole target and cuts out the region row by row, so entry (row * w + col) is
    // relative to (x, y). The region must lie inside the target, as nothing is clipped here. A
    // pixel is lit if red, green or blue is nonzero; alpha does not count.
    const std::vector<uint32_t> px = Read(back_);
    std::vector<bool> lit;
    for (int row = y; row < y + h; ++row)
      for (int col = x; col < x + w; ++col)
        lit.push_back((px[size_t(row) * kW + size_t(col)] & 0xFFFFFF) != 0);
    return lit;
  }
};

TEST_F(GlDeviceTest, ColorFillWritesPackedValueAndLockReadsItBack) {
  ASSERT_EQ(dev_->ColorFill(back_, nullptr, 0x00112233u), kGfxOk);
  TGfxRect r{10, 5, 20, 15};
  ASSERT_EQ(dev_->ColorFill(back_, &r, 0x00FF8000u), kGfxOk);
  auto px = Read(back_);
  // Read may return an empty vector, so the size is settled before the indexing below.
  ASSERT_EQ(px.size(), size_t(kW * kH));
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(px[5 * kW + 10] & 0xFFFFFF, 0xFF8000u);
  EXPECT_EQ(px[14 * kW + 19] & 0xFFFFFF, 0xFF8000u);
  EXPECT_EQ(px[15 * kW + 19] & 0xFFFFFF, 0x112233u);  // bottom and right edges are exclusive
  EXPECT_EQ(px[14 * kW + 20] & 0xFFFFFF, 0x112233u);
}

// Writes 64 different 16-bit patterns, unlocks, and expects the same bits from a second lock. This
// catches a conversion between the locked memory and the texture that drops or rounds a 4-bit
// channel, alpha included.
TEST_F(GlDeviceTest, SixteenBitSurfaceLockRoundTripKeepsEveryValue) {
  TGfxSurfaceId t = MakeTexture(8, 8, GfxFormatA4R4G4B4(), {});
  TGfxLockedRect lr;
  ASSERT_EQ(dev_->Lock(t, nullptr, &lr), kGfxOk);
  ASSERT_EQ(lr.format.bitCount, 16);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The factor spreads the index over all four channels: pixel 1 gets 0x03FD and pixel 63 gets
      // 63 * 1021 = 64323, or 0xFB43. That is still below 65536, so the mask cuts nothing and no
      // two pixels share a value.
      GfxWritePixel(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 2, 2,
                    uint32_t(y * 8 + x) * 1021u & 0xFFFF);
    }
  }
  ASSERT_EQ(dev_->Unlock(t), kGfxOk);
  ASSERT_EQ(dev_->Lock(t, nullptr, &lr), kGfxOk);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(GfxReadPixel(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 2, 2),
                uint32_t(y * 8 + x) * 1021u & 0xFFFF);
    }
  }
  dev_->Unlock(t);
}

TEST_F(GlDeviceTest, LockedRectangleReadsAndWritesOnlyThatRectangle) {
  const struct {
    const char* name;
    TGfxPixelFormat format;
  } cases[] = {{"A8R8G8B8", GfxFormatA8R8G8B8()},
               {"X8R8G8B8", GfxFormatX8R8G8B8()},
               {"A4R4G4B4", GfxFormatA4R4G4B4()},
               {"R5G6B5", GfxFormatR5G6B5()}};
  constexpr int kTw = 12, kTh = 10;
  std::vector<uint32_t> picture(kTw * kTh);
  // Neighbouring pixels differ, so a shifted rectangle is noticed. The largest product, 119 *
  // 0x020305 = 15689555, stays below 0x1000000 and leaves the alpha byte at FF.
  for (int i = 0; i < kTw * kTh; ++i) picture[i] = 0xFF000000u | uint32_t(i) * 0x020305u;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGfxSurfaceId t = MakeTexture(kTw, kTh, c.format, picture);
    TGfxSurfaceId other = MakeTexture(kTw, kTh, c.format, picture);
    // The reference is what the surface holds, not what was loaded: a 16-bit format has already
    // rounded the picture.
    const std::vector<uint32_t> before = Read(t);
    ASSERT_EQ(before.size(), size_t(kTw * kTh));
    const int bpp = GfxBytesPerPixel(c.format);
    // Locked several times, and alongside another surface, as the cursor
    // and the texture loaders do.
    for (int round = 0; round < 3; ++round) {
      // The 5 x 5 rectangle moves right by one each round, from columns 3 to 7 up to 5 to 9, so
      // data kept from an earlier lock would show up as a wrong column.
      const TGfxRect r{3 + round, 2, 8 + round, 7};
      TGfxLockedRect lr, whole;
      ASSERT_EQ(dev_->Lock(other, nullptr, &whole), kGfxOk);
      ASSERT_EQ(dev_->Lock(t, &r, &lr), kGfxOk);
      EXPECT_EQ(lr.width, 5);
      EXPECT_EQ(lr.height, 5);
      // The pitch belongs to the whole surface, not to the rectangle: 48 bytes in a 32-bit format,
      // 24 in a 16-bit one. Stepping by the locked width would land in the wrong row.
      EXPECT_EQ(lr.pitch, kTw * bpp);
      uint8_t* bits = static_cast<uint8_t*>(lr.bits);
      for (int y = 0; y < lr.height; ++y) {
        for (int x = 0; x < lr.width; ++x) {
          uint8_t* p = bits + size_t(y) * lr.pitch + size_t(x) * bpp;
          ASSERT_EQ(GfxUnpackToArgb(c.format, GfxReadPixel(p, bpp)),
                    before[size_t(r.top + y) * kTw + size_t(r.left + x)])
              << "round " << round << " at " << x << "," << y;
          // Each pixel is checked before it is overwritten, so one pass tests both the reading and
          // the writing side of the lock.
          GfxWritePixel(p, bpp, GfxPackArgb(c.format, 0xFFFFFFFFu));
        }
      }
      ASSERT_EQ(dev_->Unlock(t), kGfxOk);
      ASSERT_EQ(dev_->Unlock(other), kGfxOk);
      // The whole surface is compared, because an upload that is too large or misplaced would
      // damage pixels around the rectangle.
      const std::vector<uint32_t> after = Read(t);
      for (int y = 0; y < kTh; ++y) {
        for (int x = 0; x < kTw; ++x) {
          const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          const uint32_t want = inside ? GfxUnpackToArgb(c.format, GfxPackArgb(c.format, 0xFFFFFFFFu))
                                       : before[size_t(y) * kTw + x];
          ASSERT_EQ(after[size_t(y) * kTw + x], want) << "round " << round << " at " << x << "," << y;
        }
      }
      // The next round reads the original picture again.
      ASSERT_EQ(dev_->LoadTexture(t, reinterpret_cast<const uint8_t*>(picture.data()), kTw, kTw, kTh, false),
                kGfxOk);
    }
    // This surface was locked and unlocked three times without a write, so its picture must be
    // untouched by the writes to its neighbour.
    EXPECT_EQ(Read(other), before);
    dev_->ReleaseSurface(t);
    dev_->ReleaseSurface(other);
  }
}

TEST_F(GlDeviceTest, BltCopiesAndStretchesBetweenSurfaces) {
  std::vector<uint32_t> src(4 * 4);
  // Blue carries the pixel index times 16, so the last of the 16 pixels has 0xF0.
  for (int i = 0; i < 16; ++i) src[i] = 0xFF000000u | uint32_t(i * 0x10);
  TGfxSurfaceId t = MakeTexture(4, 4, GfxFormatA8R8G8B8(), src);
  ASSERT_EQ(dev_->BltFast(back_, 3, 2, t, nullptr), kGfxOk);
  TGfxRect dr{20, 20, 28, 28};
  ASSERT_EQ(dev_->Blt(back_, &dr, t, nullptr), kGfxOk);
  auto px = Read(back_);
  EXPECT_EQ(px[2 * kW + 3] & 0xFF, 0x00u);
  // Source pixel (3, 3) lands at (3 + 3, 2 + 3) = (6, 5).
  EXPECT_EQ(px[5 * kW + 6] & 0xFF, 0xF0u);
  // Doubled: each source pixel covers 2 x 2.
  EXPECT_EQ(px[21 * kW + 21] & 0xFF, 0x00u);
  // Target column 22 is 2 pixels into the doubled copy, which makes it source column 1, value
  // 0x10. Smoothing between source pixels would give another number here.
  EXPECT_EQ(px[21 * kW + 22] & 0xFF, 0x10u);
  EXPECT_EQ(px[27 * kW + 27] & 0xFF, 0xF0u);
  TGfxRect outside{60, 40, 70, 50};
  // The rectangle reaches column 70 and row 50 of a 64 x 48 target. Blt refuses it instead of
  // clipping.
  EXPECT_EQ(dev_->Blt(back_, &outside, t, nullptr), kGfxErrInvalidRect);
}

TEST_F(GlDeviceTest, PreTransformedQuadCoversExactlyThePixelsWhoseCentresItEncloses) {
  dev_->ColorFill(back_, nullptr, 0);
  ASSERT_EQ(dev_->BeginScene(), kGfxOk);
  // Pixel centres lie on integers: edges half-way between them cover 3 x 2 pixels.
  QuadTL(4.5f, 2.5f, 7.5f, 4.5f, 0xFFFFFFFFu);
  dev_->EndScene();
  auto px = Read(back_);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 5 && x <= 7 && y >= 3 && y <= 4;
      EXPECT_EQ((px[y * kW + x] & 0xFFFFFF) != 0, inside) << x << "," << y;
    }
  }
}

TEST_F(GlDeviceTest, ViewportLimitsDrawingAndClearTouchesOnlyIt) {
  dev_->ColorFill(back_, nullptr, 0);
  // Covers columns 8 to 17 and rows 4 to 9; the checks below take two opposite corners and one
  // pixel just outside the top and the right edge.
  TGfxViewport vp{8, 4, 10, 6, 0, 1};
  ASSERT_EQ(dev_->SetViewport(vp), kGfxOk);
  ASSERT_EQ(dev_->Clear(kGfxClearTarget, 0xFF0000FFu, 1.0f, 0), kGfxOk);
  dev_->BeginScene();
  QuadTL(-100, -100, 100, 100, 0xFF00FF00u);  // pre-transformed: still limited to the viewport
  dev_->EndScene();
  auto px = Read(back_);
  EXPECT_EQ(px[4 * kW + 8] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(px[9 * kW + 17] & 0xFFFFFF, 0x00FF00u);
  // Zero here clears both suspects at once: a Clear that ignored the viewport would leave blue, an
  // unclipped quad green.
  EXPECT_EQ(px[3 * kW + 8] & 0xFFFFFF, 0u);
  EXPECT_EQ(px[4 * kW + 18] & 0xFFFFFF, 0u);
  // Columns 60 to 69 do not fit a width of 64. The call must fail and leave the earlier viewport
  // in force.
  TGfxViewport bad{60, 0, 10, 10, 0, 1};
  EXPECT_EQ(dev_->SetViewport(bad), kGfxErrInvalidArg);
  EXPECT_EQ(dev_->GetViewport(), vp);
}

TEST_F(GlDeviceTest, ProjectedVerticesUseTopDownPixelCoordinates) {
  // An orthographic projection of the viewport's pixels (y down) with the
  // half-pixel texel offset puts a vertex at 0 on the left edge of pixel 0.
  dev_->ColorFill(back_, nullptr, 0);
  const float l = 0.5f, r = kW + 0.5f, t = 0.5f, b = kH + 0.5f;
  // The translation sits in the last row, for row vectors. Vertex x = 0 becomes 65 / -64 =
  // -1.015625, which the viewport maps to (-1.015625 + 1) * 32 = -0.5, the left edge of pixel 0.
  // Likewise x = 3 maps to 2.5, so columns 0 to 2 are covered.
  const float proj[16] = {2 / (r - l),       0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1, 0, (l + r) / (l - r),
                          (t + b) / (b - t), 0, 1};
  ASSERT_EQ(dev_->SetTransform(TGfxTransform::Projection, proj), kGfxOk);
  LVtx v[4] = {{0, 0, 0.1f, 0, 0xFFFF0000u, 0, 0, 0},
               {3, 0, 0.1f, 0, 0xFFFF0000u, 0, 0, 0},
               {3, 2, 0.1f, 0, 0xFFFF0000u, 0, 0, 0},
               {0, 2, 0.1f, 0, 0xFFFF0000u, 0, 0, 0}};
  dev_->BeginScene();
  ASSERT_EQ(dev_->DrawPrimitive(kGfxTriangleFan, kGfxFvfLVertex, v, 4), kGfxOk);
  dev_->EndScene();
  auto px = Read(back_);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ((px[y * kW + x] & 0xFF0000) != 0, x < 3 && y < 2) << x << "," << y;
    }
  }
}

TEST_F(GlDeviceTest, ConsecutiveDrawsWithUnchangedStateBecomeOneDrawCall) {
  std::vector<uint32_t> white(4, 0xFFFFFFFFu);
  TGfxSurfaceId a = MakeTexture(2, 2, GfxFormatA8R8G8B8(), white);
  TGfxSurfaceId b = MakeTexture(2, 2, GfxFormatA8R8G8B8(), white);
  dev_->ShowBackBuffer(front_, back_, true);  // starts a fresh frame count
  dev_->BeginScene();
  dev_->SetTexture(0, a);
  // Fifty quads pass through with repeated but unchanged states, which must not break the batch:
  // 50 primitive calls, 1 draw call.
  for (int i = 0; i < 50; ++i) {
    dev_->SetTexture(0, a);                             // no change: free
    dev_->SetRenderState(TGfxRS::AlphaBlendEnable, 0);  // no change: free
    QuadTL(float(i % 8), 0, float(i % 8 + 1), 1, 0xFFFFFFFFu);
  }
  dev_->EndScene();
  TGfxFrameStats s = dev_->GetFrameStats();
  EXPECT_EQ(s.drawCalls, 1u);
  EXPECT_EQ(s.primitiveCalls, 50u);
  EXPECT_EQ(s.textureChanges, 1u);

  dev_->ShowBackBuffer(front_, back_, true);
  // Presenting moves the finished frame's counters to the last-frame statistics and starts new
  // ones.
  EXPECT_EQ(dev_->GetLastFrameStats().drawCalls, 1u);
  dev_->BeginScene();
  for (int i = 0; i < 50; ++i) {
    // The first pass picks b while a is still bound from the frame before, so it is a change too.
    // That is why all 50 passes count, and each change splits the batch.
    dev_->SetTexture(0, i % 2 ? a : b);
    QuadTL(0, 0, 1, 1, 0xFFFFFFFFu);
  }
  dev_->EndScene();
  s = dev_->GetFrameStats();
  EXPECT_EQ(s.drawCalls, 50u);
  EXPECT_EQ(s.textureChanges, 50u);
}

TEST_F(GlDeviceTest, BatchedDrawsLandInOrderWithTheirOwnStates) {
  dev_->ColorFill(back_, nullptr, 0);
  dev_->BeginScene();
  dev_->SetRenderState(TGfxRS::AlphaBlendEnable, 1);
  dev_->SetRenderState(TGfxRS::SrcBlend, kGfxBlendOne);
  dev_->SetRenderState(TGfxRS::DestBlend, kGfxBlendOne);
  QuadTL(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF400000u);
  QuadTL(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF400000u);  // same batch: both add
  // The two red quads may still be waiting in a batch at this point; they must be drawn with
  // blending on before the new state applies.
  dev_->SetRenderState(TGfxRS::AlphaBlendEnable, 0);
  QuadTL(1.5f, 1.5f, 3.5f, 3.5f, 0xFF0000FFu);  // after the change: replaces
  dev_->EndScene();
  auto px = Read(back_);
  // 0x40 + 0x40 = 0x80. If the change had reached the waiting quads, the second would have
  // replaced the first and left 0x40.
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x800000u);
  EXPECT_EQ(px[2 * kW + 2] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(GlDeviceTest, CallsFromAnotherThreadFailWithoutTouchingTheDevice) {
  // Starting from success means a call that wrongly succeeds in the thread fails the checks below.
  TGfxResult fill = kGfxOk, lock = kGfxOk, flip = kGfxOk;
  std::thread other([&] {
    fill = dev_->ColorFill(back_, nullptr, 0xFFFFFFFFu);
    TGfxLockedRect lr;
    lock = dev_->Lock(back_, nullptr, &lr);
    flip = dev_->GetFlipStatus(front_);
  });
  // The results are written by the other thread, so they may be read only after the join.
  other.join();
  EXPECT_EQ(fill, kGfxErrWasStillDrawing);
  EXPECT_EQ(lock, kGfxErrWasStillDrawing);
  EXPECT_EQ(flip, kGfxErrWasStillDrawing);
}

TEST_F(GlDeviceTest, SimulatedLossLosesContentsUntilSurfacesAreRestored) {
  std::vector<uint32_t> px(4, 0xFF123456u);
  TGfxSurfaceId t = MakeTexture(2, 2, GfxFormatA8R8G8B8(), px);
  // Loss hits texture and back buffer together, and locking, starting a scene and presenting all
  // report it until the restore.
  dev_->SimulateDeviceLoss();
  EXPECT_EQ(dev_->IsLost(t), kGfxErrSurfaceLost);
  EXPECT_EQ(dev_->IsLost(back_), kGfxErrSurfaceLost);
  TGfxLockedRect lr;
  EXPECT_EQ(dev_->Lock(t, nullptr, &lr), kGfxErrSurfaceLost);
  EXPECT_EQ(dev_->BeginScene(), kGfxErrSurfaceLost);
  EXPECT_EQ(dev_->ShowBackBuffer(front_, back_, true), kGfxErrSurfaceLost);
  ASSERT_EQ(dev_->RestoreAllSurfaces(), kGfxOk);
  EXPECT_EQ(dev_->IsLost(t), kGfxOk);
  auto after = Read(t);
  EXPECT_NE(after[0], 0xFF123456u);  // restoring brings the memory back, not the picture
}

TEST_F(GlDeviceTest, PresentShowsTheBackBufferOnTheFront) {
  dev_->ColorFill(back_, nullptr, 0x00ABCDEFu);
  ASSERT_EQ(dev_->ShowBackBuffer(front_, back_, true), kGfxOk);
  // The last pixel of the front surface is checked, so a present that fell short at the right or
  // bottom would be noticed.
  auto px = Read(front_);
  EXPECT_EQ(px[kW * kH - 1] & 0xFFFFFF, 0xABCDEFu);
  TGfxRect pr = dev_->GetPresentRect();
  EXPECT_EQ(pr, (TGfxRect{0, 0, kW, kH}));
}

TEST_F(GlDeviceTest, AlphaTestRejectsFragmentsBelowTheReference) {
  // Texels of alpha 0, 1 and 2 against reference 1 (greater or equal), drawn
  // so that any fragment that passes darkens the grey below it.
  std::vector<uint32_t> px = {0x00FFFFFFu, 0x01FFFFFFu, 0x02FFFFFFu, 0x00FFFFFFu};
  TGfxSurfaceId t = MakeTexture(4, 1, GfxFormatA8R8G8B8(), px);
  dev_->ColorFill(back_, nullptr, 0x00808080u);
  dev_->BeginScene();
  dev_->SetRenderState(TGfxRS::AlphaTestEnable, 1);
  dev_->SetRenderState(TGfxRS::AlphaRef, 1);
  dev_->SetRenderState(TGfxRS::AlphaFunc, kGfxCmpGreaterEqual);
  dev_->SetTexture(0, t);
  // Fragment alpha becomes texel alpha times diffuse alpha. The quad's diffuse alpha is full, so
  // the texel's 0, 1 or 2 reaches the test unchanged.
  dev_->SetTextureStageState(0, TGfxTSS::AlphaOp, kGfxTopModulate);
  dev_->SetRenderState(TGfxRS::AlphaBlendEnable, 1);
  dev_->SetRenderState(TGfxRS::SrcBlend, kGfxBlendZero);
  // The result is the target times (1 - source colour): white turns 0x80 into 0, while a rejected
  // fragment leaves the grey. Alpha takes no part in this blend, so the difference comes from the
  // alpha test.
  dev_->SetRenderState(TGfxRS::DestBlend, kGfxBlendInvSrcColor);
  QuadTL(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
  dev_->EndScene();
  auto r = Read(back_);
  EXPECT_EQ(r[0] & 0xFFFFFF, 0x808080u);
  // Alpha equal to the reference must pass; a rounding error in the comparison would show at this
  // texel first.
  EXPECT_EQ(r[1] & 0xFFFFFF, 0u);
  EXPECT_EQ(r[2] & 0xFFFFFF, 0u);
  EXPECT_EQ(r[3] & 0xFFFFFF, 0x808080u);
}

// Horizontal one-row line segments the way the vector text drawer sends
// them: from a pixel plus an offset to the pixel after the run plus the same
// offset. Which pixels such a segment lights may depend on the device's
// conventions, but never on where the viewport lies or how wide it is: the
// same segments relative to a window must light the same pixels relative to
// it (text in two windows of different widths looked different).
TEST_F(GlDeviceScreenTest, PreTransformedLinesLightTheSamePixelsInEveryViewport) {
  // The compared region must fit into the smallest viewport sizes below, which are 97 wide and 24
  // high.
  constexpr int kRegionW = 96, kRegionH = 20;
  const TGfxViewport viewports[] = {
      {0, 0, kW, kH, 0, 1}, {176, 8, 300, 24, 0, 1}, {288, 8, 336, 24, 0, 1},
      {3, 5, 97, 37, 0, 1}, {511, 1, 289, 47, 0, 1},
  };
  for (const float offset : {0.25f, 0.0f, 0.5f, -0.25f}) {
    // Emptied for each offset: the first viewport sets the pattern and the other four must match
    // it. Different offsets may light different pixels.
    std::vector<bool> first;
    for (const TGfxViewport& vp : viewports) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", viewport at " << vp.x << "," << vp.y
                                      << " size " << vp.width << "x" << vp.height);
      dev_->ColorFill(back_, nullptr, 0);
      ASSERT_EQ(dev_->SetViewport(vp), kGfxOk);
      std::vector<Vtx> v;
      // Runs of one to three pixels from every column, four rows apart.
      for (int row = 0; row + 1 < kRegionH; row += 4) {
        for (int x = 0; x + 4 < kRegionW; x += 4) {
          // Lengths cycle through 1, 2 and 3: in row 0 they are 1, 2, 3, 1 and so on, while row 4
          // begins with 1 + 4 % 3 = 2. Starts lie 4 apart, so neighbouring runs never touch.
          const int length = 1 + (x / 4 + row) % 3;
          const float y = float(vp.y + row) + offset;
          // Pre-transformed vertices are in target coordinates, so the viewport's origin is added
          // by hand. The shift of row % 3 varies the starting column; the farthest run starts at
          // 88 + 2 = 90 and ends well inside the region.
          const float x0 = float(vp.x + x + row % 3) + offset;
          v.push_back({x0, y, 0.1f, 0.5f, 0xFFFFFFFFu, 0, 0, 0});
          v.push_back({x0 + float(length), y, 0.1f, 0.5f, 0xFFFFFFFFu, 0, 0, 0});
        }
      }
      ASSERT_EQ(dev_->BeginScene(), kGfxOk);
      ASSERT_EQ(dev_->DrawPrimitive(kGfxLineList, kGfxFvfTLVertex, v.data(), uint32_t(v.size())), kGfxOk);
      dev_->EndScene();
      const std::vector<bool> lit = LitAt(vp.x, vp.y, kRegionW, kRegionH);
      if (first.empty()) {
        first = lit;
        continue;
      }
      for (int i = 0; i < kRegionW * kRegionH; ++i)
        EXPECT_EQ(lit[size_t(i)], first[size_t(i)]) << "pixel " << i % kRegionW << "," << i / kRegionW;
    }
  }
}

// A segment from the centre of a pixel to the centre of the pixel after the
// run lights exactly the run, wherever the viewport lies.
TEST_F(GlDeviceScreenTest, PreTransformedLineFromCentreToCentreLightsExactlyItsRun) {
  for (const TGfxViewport& vp : {TGfxViewport{0, 0, kW, kH, 0, 1}, TGfxViewport{176, 8, 300, 24, 0, 1}}) {
    dev_->ColorFill(back_, nullptr, 0);
    ASSERT_EQ(dev_->SetViewport(vp), kGfxOk);
    const float y = float(vp.y + 2);
    // Two segments, one pixel and three pixels long. The second goes from 6 to 9 and lights 6, 7
    // and 8: the pixel at the end point is left out.
    Vtx v[] = {{float(vp.x + 3), y, 0.1f, 0.5f, 0xFFFFFFFFu, 0, 0, 0},
               {float(vp.x + 4), y, 0.1f, 0.5f, 0xFFFFFFFFu, 0, 0, 0},
               {float(vp.x + 6), y, 0.1f, 0.5f, 0xFFFFFFFFu, 0, 0, 0},
               {float(vp.x + 9), y, 0.1f, 0.5f, 0xFFFFFFFFu, 0, 0, 0}};
    ASSERT_EQ(dev_->BeginScene(), kGfxOk);
    ASSERT_EQ(dev_->DrawPrimitive(kGfxLineList, kGfxFvfTLVertex, v, 4), kGfxOk);
    dev_->EndScene();
    // The region is larger than the runs, so stray pixels beside, above or below them also fail
    // the test.
    const std::vector<bool> lit = LitAt(vp.x, vp.y, 12, 5);
    for (int row = 0; row < 5; ++row)
      for (int x = 0; x < 12; ++x)
        EXPECT_EQ(lit[size_t(row * 12 + x)], row == 2 && (x == 3 || (x >= 6 && x < 9)))
            << x << "," << row << " in the viewport at " << vp.x;
  }
}

}  // namespace
