// Format arithmetic and the recording device's memory surfaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/gl/recording_device.h"

namespace {

// Checks pixel packing and rectangle clipping against fixed numbers, then the recording device by
// its result codes, call counts and surface contents. The device tests build their own
// TRecordingDevice, so injected failures and counters do not leak from one test to the next. Where
// surfaces are needed, Open must succeed first, then pixels go in through ColorFill or Lock, move
// through BltFast, and come back as 32-bit values through ReadArgb.
TEST(GfxPixels, PackKeepsTopBitsAndUnpackRepeatsThem) {
  struct Case {
    TGfxPixelFormat f;
    uint32_t argb, packed, unpacked;
  } cases[] = {
      {GfxFormatR5G6B5(), 0xFFFFFFFFu, 0xFFFFu, 0xFFFFFFFFu},
      {GfxFormatR5G6B5(), 0x80FF8040u, 0xFC08u, 0xFFFF8242u},
      {GfxFormatA4R4G4B4(), 0x7F10E0FFu, 0x71EFu, 0x7711EEFFu},
      {GfxFormatA8R8G8B8(), 0x12345678u, 0x12345678u, 0x12345678u},
      {GfxFormatX8R8G8B8(), 0x12345678u, 0x00345678u, 0xFF345678u},
      {GfxFormatA1R5G5B5(), 0x80FFFFFFu, 0xFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GfxPackArgb(c.f, c.argb), c.packed) << std::hex << c.argb;
    EXPECT_EQ(GfxUnpackToArgb(c.f, c.packed), c.unpacked) << std::hex << c.packed;
    // Packing an unpacked value must give the same bits back. In 5-6-5, green 0x80 packs to
    // 100000, unpacks to 0x82 and packs to 100000 again.
    EXPECT_EQ(GfxPackArgb(c.f, GfxUnpackToArgb(c.f, c.packed)), c.packed);
  }
}

TEST(GfxPixels, ClipCopyTrimsBothSides) {
  TGfxRect s{0, 0, 10, 10};
  int x = -3, y = 95;
  // Three columns hang off the left, so the source starts at 3 and x moves to 0. Rows 95 to 104
  // pass the limit of 100, so the source bottom drops to 5 and y stays.
  ASSERT_TRUE(GfxClipCopy(&s, &x, &y, 10, 10, 100, 100));
  EXPECT_EQ(s, (TGfxRect{3, 0, 10, 5}));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 95);
  TGfxRect t{0, 0, 4, 4};
  int x2 = 200, y2 = 0;
  // A position of 200 lies wholly past the width of 100: nothing is left to copy, which the return
  // value reports.
  EXPECT_FALSE(GfxClipCopy(&t, &x2, &y2, 4, 4, 100, 100));
}

TEST(RecordingDevice, InjectedFailuresHitOnlyTheNamedCallsAndRunOut) {
  TRecordingDevice dev;
  dev.FailNext("Open", kGfxErrFail, 2);
  EXPECT_EQ(dev.Open(-1), kGfxErrFail);
  EXPECT_EQ(dev.Open(-1), kGfxErrFail);
  EXPECT_EQ(dev.Open(-1), kGfxOk);
  // Calls that were made to fail count as well: two failures and one success give 3.
  EXPECT_EQ(dev.Count("Open"), 3);
  // A count of -1 keeps failing until it is replaced; the count of 0 further down ends it.
  dev.FailNext("SetDisplayMode", kGfxErrUnsupportedMode, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dev.SetDisplayMode(1024, 768, 32), kGfxErrUnsupportedMode);
  dev.FailNext("SetDisplayMode", kGfxOk, 0);
  EXPECT_EQ(dev.SetDisplayMode(1024, 768, 32), kGfxOk);
}

TEST(RecordingDevice, MemorySurfacesFillCopyAndLockInTheirFormat) {
  TRecordingDevice dev;
  ASSERT_EQ(dev.Open(-1), kGfxOk);
  TGfxSurfaceDesc d;
  d.width = 8;
  d.height = 8;
  d.caps = kGfxCapsOffscreenPlain;
  d.hasFormat = true;
  d.format = GfxFormatR5G6B5();
  TGfxSurfaceId a, b;
  ASSERT_EQ(dev.CreateSurface(d, &a), kGfxOk);
  d.format = GfxFormatA8R8G8B8();
  ASSERT_EQ(dev.CreateSurface(d, &b), kGfxOk);
  TGfxRect r{2, 2, 4, 4};
  ASSERT_EQ(dev.ColorFill(a, &r, 0xF800), kGfxOk);  // red in 5-6-5
  ASSERT_EQ(dev.BltFast(b, 0, 0, a, nullptr), kGfxOk);
  auto px = dev.ReadArgb(b);
  EXPECT_EQ(px[2 * 8 + 2], 0xFFFF0000u);
  // The fill left this pixel at zero, and 5-6-5 has no alpha bits, so it arrives as opaque black.
  EXPECT_EQ(px[0], 0xFF000000u);
  TGfxLockedRect lr;
  ASSERT_EQ(dev.Lock(a, nullptr, &lr), kGfxOk);
  // The pitch is in bytes: 8 pixels of 2 bytes.
  EXPECT_EQ(lr.pitch, 16);
  // A surface that is already locked refuses a second lock, with a code that differs from the one
  // for lost memory.
  EXPECT_EQ(dev.Lock(a, nullptr, &lr), kGfxErrWasStillDrawing);
  dev.Unlock(a);
  dev.SimulateDeviceLoss();
  EXPECT_EQ(dev.Lock(a, nullptr, &lr), kGfxErrSurfaceLost);
  EXPECT_EQ(dev.Blt(b, nullptr, a, nullptr), kGfxErrSurfaceLost);
}

TEST(RecordingDevice, CopiesWithinOneSurfaceReadTheSourceAsItWasBefore) {
  // Unscaled copies in the same format go by whole rows; within one surface the source
  // and destination overlap, in every direction and in place.
  struct Case {
    TGfxRect from;
    int x, y;
  } cases[] = {{{0, 0, 6, 6}, 2, 2}, {{2, 2, 8, 8}, 0, 0}, {{0, 1, 8, 5}, 0, 3}, {{0, 3, 8, 7}, 0, 1},
               {{1, 0, 7, 8}, 2, 0}, {{2, 0, 8, 8}, 0, 0}, {{1, 1, 5, 5}, 1, 1}, {{0, 0, 3, 2}, 5, 6}};
  // In the first case row 2 is both source and destination. A plain top-down copy would overwrite
  // it with row 0 before reading it for row 4. The last case does not overlap and ends at the
  // bottom right corner.
  for (const Case& c : cases) {
    TRecordingDevice dev;
    ASSERT_EQ(dev.Open(-1), kGfxOk);
    TGfxSurfaceDesc d;
    d.width = d.height = 8;
    d.caps = kGfxCapsOffscreenPlain;
    d.hasFormat = true;
    d.format = GfxFormatA8R8G8B8();
    TGfxSurfaceId a;
    ASSERT_EQ(dev.CreateSurface(d, &a), kGfxOk);
    TGfxLockedRect lr;
    ASSERT_EQ(dev.Lock(a, nullptr, &lr), kGfxOk);
    // The row goes in the high digit and the column in the low one, so each pixel is unique and a
    // misplaced one shows where it came from.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
            0xFF000000u | uint32_t(y * 16 + x);
    dev.Unlock(a);
    // The expected picture is built from this snapshot, so its own loop cannot suffer from the
    // overlap being tested.
    const std::vector<uint32_t> before = dev.ReadArgb(a);
    std::vector<uint32_t> expected = before;
    for (int y = 0; y < c.from.Height(); ++y)
      for (int x = 0; x < c.from.Width(); ++x)
        expected[size_t(c.y + y) * 8 + size_t(c.x + x)] =
            before[size_t(c.from.top + y) * 8 + size_t(c.from.left + x)];
    ASSERT_EQ(dev.BltFast(a, c.x, c.y, a, &c.from), kGfxOk);
    EXPECT_EQ(dev.ReadArgb(a), expected) << c.from.left << "," << c.from.top << " to " << c.x << "," << c.y;
  }
}

TEST(RecordingDevice, RedundantStateSetsAreNotCounted) {
  TRecordingDevice dev;
  ASSERT_EQ(dev.Open(-1), kGfxOk);
  dev.PrepareWindow(false, 16, 16, false);
  TGfxSurfaceId front, back;
  ASSERT_EQ(dev.CreatePrimary(false, false, &front), kGfxOk);
  TGfxSurfaceDesc d;
  d.width = d.height = 16;
  d.caps = kGfxCapsOffscreenPlain | kGfxCaps3DDevice;
  ASSERT_EQ(dev.CreateSurface(d, &back), kGfxOk);
  ASSERT_EQ(dev.CreateDevice(0, back), kGfxOk);
  dev.SetRenderState(TGfxRS::AlphaBlendEnable, 1);
  dev.SetRenderState(TGfxRS::AlphaBlendEnable, 1);
  dev.SetRenderState(TGfxRS::SrcBlend, kGfxBlendSrcAlpha);
  // Setting AlphaBlendEnable to 1 again changes nothing, so three recorded calls make two state
  // changes.
  EXPECT_EQ(dev.GetFrameStats().stateChanges, 2u);
  EXPECT_EQ(dev.Count("SetRenderState"), 3);
}

}  // namespace
