// Animated textures: the XML and binary animation files that
// tools/golden/make_anim_fixtures.py writes from one description load to the
// same record; inherited values, the default script, the order of the
// extensions tried, broken files; the frames drawn on the OpenGL device
// against the golden image the same script computes, before and after a
// device loss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/asset_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/render/alpha_mask.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/render_assets.h"
#include "render_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

using rtest::Image;

// Writes the fixtures into a scratch folder and indexes it as "anims/".
class AnimFixtures {
 public:
  bool Make() {
    dir_ = thornmere_test::ScratchFolder("thornmere-anim");
    fs::create_directories(dir_ / "anims");
    const std::string command = "/usr/bin/python3 '" + thornmere_test::SourceDir() +
                                "/tools/golden/make_anim_fixtures.py' fixtures '" +
                                (dir_ / "anims").string() + "'";
    if (!thornmere_test::HavePython() || std::system(command.c_str()) != 0) return false;
    ScanAssetDirectory(TString(dir_.string().c_str()), ".");
    return true;
  }
  ~AnimFixtures() {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(dir_ / "anims" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path dir_;
};

void ExpectSameRecord(const TAnimationRecord& a, const TAnimationRecord& b) {
  EXPECT_EQ(a.sequenceName, b.sequenceName);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.imageName, b.imageName);
  EXPECT_EQ(a.maskName, b.maskName);
  EXPECT_EQ(a.folder, b.folder);
  EXPECT_EQ(a.script, b.script);
  EXPECT_EQ(a.maxFrameWidth, b.maxFrameWidth);
  EXPECT_EQ(a.maxFrameHeight, b.maxFrameHeight);
  EXPECT_EQ(a.imageRegX, b.imageRegX);
  EXPECT_EQ(a.imageRegY, b.imageRegY);
  EXPECT_EQ(a.imageWidth, b.imageWidth);
  EXPECT_EQ(a.imageHeight, b.imageHeight);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t i = 0; i < a.frames.size(); ++i) {
    const TAnimFrame &f = a.frames[i], &g = b.frames[i];
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(f.name, g.name);
    EXPECT_EQ(TRect(f.x, f.y, f.w, f.h), TRect(g.x, g.y, g.w, g.h));
    EXPECT_EQ(TPoint(f.regX, f.regY), TPoint(g.regX, g.regY));
    EXPECT_FLOAT_EQ(f.alpha, g.alpha);
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(f.xform[k], g.xform[k]) << k;
    ASSERT_EQ(f.anchors.size(), g.anchors.size());
    for (size_t k = 0; k < f.anchors.size(); ++k) {
      EXPECT_EQ(f.anchors[k].name, g.anchors[k].name);
      EXPECT_EQ(TPoint(f.anchors[k].x, f.anchors[k].y), TPoint(g.anchors[k].x, g.anchors[k].y));
    }
  }
}

// ---- files, on the recording device -------------------------------------------------

class AnimatedTextureFiles : public rtest::RecordingDisplayTest {
 protected:
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    scope_.UseFileIndex().UseAssetManager();
    if (!fixtures_.Make()) GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_NE(scope_.OpenDisplay(), nullptr);
  }
  AnimFixtures fixtures_;
};

TEST_F(AnimatedTextureFiles, BothFormsOfOneDescriptionLoadToTheSameRecord) {
  auto xml = TAnimatedTexture::Get("anims/walker");
  auto anm = TAnimatedTexture::Get("anims/walker_anm");
  ASSERT_TRUE(xml);
  ASSERT_TRUE(anm);
  EXPECT_EQ(xml->GetRecord().fileName, TString("anims/walker.xml"));
  EXPECT_EQ(anm->GetRecord().fileName, TString("anims/walker_anm.anm"));
  ExpectSameRecord(xml->GetRecord(), anm->GetRecord());

  // What the description says, as the XML reader must have filled it in.
  const TAnimationRecord& r = xml->GetRecord();
  EXPECT_EQ(r.folder, TString("anims/"));
  EXPECT_EQ(r.imageName, TString("sheet.png"));
  EXPECT_EQ(r.script, TString("function DoAnim() delay(60); frames{1,2,3}; end"));
  EXPECT_EQ(TPoint(r.imageRegX, r.imageRegY), TPoint(1, 2));
  EXPECT_EQ(TPoint(r.maxFrameWidth, r.maxFrameHeight), TPoint(16, 16));
  ASSERT_EQ(xml->GetFrameCount(), 5);
  EXPECT_EQ(xml->GetFrameOrigin(1), TPoint(4, 12));  // inherited from frame 0
  EXPECT_FALSE(r.frames[0].HasTransform());
  EXPECT_FLOAT_EQ(r.frames[1].alpha, 0.5f);
  EXPECT_FLOAT_EQ(r.frames[3].xform[5], 3.0f);  // inherited from frame 2
  // "2 0": the numbers given, then the identity's.
  const float whole[6] = {2, 0, 0, 1, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(r.frames[4].xform[k], whole[k]) << k;
  EXPECT_EQ(r.frames[0].anchors.size(), 2u);
  EXPECT_EQ(r.frames[0].anchors[1].name, TString("foot"));

  EXPECT_EQ(xml->GetFrameByName("leap"), 2);
  EXPECT_EQ(xml->GetFrameByName("nothing"), -1);
  EXPECT_EQ(xml->GetFrameRect(2), TRect(32, 0, 48, 16));
  EXPECT_EQ(xml->GetFrameRect(5), TRect());
  EXPECT_EQ(xml->GetFrameOrigin(-1), TPoint());
  EXPECT_EQ(xml->GetFrameOrigin(99), TPoint());
}

TEST_F(AnimatedTextureFiles, CurrentFrameAndSize) {
  auto t = TAnimatedTexture::Get("anims/walker");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetCurrentFrame(), 0);
  EXPECT_EQ(t->GetWidth(), 16);
  struct Case {
    int set, want;
  } cases[] = {{3, 3}, {-2, 3}, {5, 3}, {-1, -1}, {4, 4}};
  for (const Case& c : cases) {
    t->SetCurrentFrame(c.set);
    EXPECT_EQ(t->GetCurrentFrame(), c.want) << c.set;
  }
  // Frame 4 has width 0: the whole sheet.
  EXPECT_EQ(TPoint(t->GetWidth(), t->GetHeight()), TPoint(64, 32));
  t->SetCurrentFrame(-1);
  EXPECT_EQ(t->GetWidth(), 0);
}

TEST_F(AnimatedTextureFiles, FilesWithoutScriptGetTheDefaultOne) {
  auto xml = TAnimatedTexture::Get("anims/plain.xml");
  auto anm = TAnimatedTexture::Get("anims/plain.anm");  // version 1
  ASSERT_TRUE(xml);
  ASSERT_TRUE(anm);
  ExpectSameRecord(xml->GetRecord(), anm->GetRecord());
  EXPECT_EQ(xml->GetScript(), TString("function DoAnim()\n    delay(60);\n    frames{1,2,3};\nend\n"));
  EXPECT_EQ(MakeDefaultAnimationScript(0), TString("function DoAnim()\n    delay(60);\nend\n"));
}

TEST_F(AnimatedTextureFiles, XmlIsTriedBeforeAnmAndTexturesAreSharedByKey) {
  auto pair = TAnimatedTexture::Get("anims/pair");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->GetRecord().sequenceName, TString("pair-xml"));
  auto anm = TAnimatedTexture::Get("anims/pair.anm");
  ASSERT_TRUE(anm);
  EXPECT_EQ(anm->GetRecord().sequenceName, TString("pair-anm"));

  EXPECT_EQ(TAnimatedTexture::Get("anims/pair"), pair);
  EXPECT_EQ(TAnimatedTexture::MakeAssetName("anims/pair", "a.png", ""), TString("anims/pair:a.png:"));
  auto other = TAnimatedTexture::Get("anims/pair", "sheet_mask.png", "");
  ASSERT_TRUE(other);
  EXPECT_NE(other, pair);
  EXPECT_EQ(other->GetRecord().imageName, TString("sheet_mask.png"));
  EXPECT_EQ(other->GetRecord().maskName, TString("sheet_mask.png"));
}

TEST_F(AnimatedTextureFiles, AssetMapsLoadAnimationFiles) {
  RegisterRenderAssetLoaders();
  TAssetMap map;
  map.AddAsset("anims/walker", nullptr, false);
  EXPECT_TRUE(map.HasAsset("anims/walker"));
  auto t = map.GetTexture<TAnimatedTexture>("anims/walker");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetFrameCount(), 5);
  ClearAssetLoaders();
}

// Each broken file logs its line and gives an empty handle.
TEST_F(AnimatedTextureFiles, BrokenFilesAreRefusedWithTheirLogLine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"bad/a.xml", "<other/>", "Animation bad/a.xml does not contain a sequence node"},
      {"bad/b.xml", "<sequence><framelist><frame/></framelist></sequence>",
       "Animation bad/b.xml does not contain an img node"},
      {"bad/c.xml", "<sequence><img name=\"sheet.png\"/></sequence>",
       "Animation bad/c.xml does not contain a framelist node"},
      {"bad/d.xml", "<sequence><img name=\"sheet.png\"/><framelist><x/></framelist></sequence>",
       "Animation bad/d.xml does not contain any frames!"},
      {"bad/e.xml", "<sequence><img name=\"missing.png\"/><framelist><frame w=\"4\"/></framelist></sequence>",
       "Animation bad/e.xml: cannot load its image missing.png"},
      {"bad/f.anm", "ANIX", "Animation bad/f.anm is broken: no ANIM block"},
      {"bad/g.txt", "ANIM", "Animation bad/g.txt: bad/g.txt is neither an .xml nor an .anm file"},
      {"bad/none", "", "Animation bad/none: no file of that name, nor with .xml or .anm"},
  };
  for (const Case& c : cases) {
    rtest::LogCapture log;
    if (c.bytes.size()) AddMemoryFile(c.name, c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(TAnimatedTexture::Get(c.name)) << c.name;
    EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << log.LogText();
  }
}

// Frames whose far edges lie past the 32-bit range (x = 2147483647 with
// w = 1, or a number too large for 32 bits, read saturated) load with one
// log line per file; measuring and drawing them holds the edges to the
// range instead of overflowing (UBSan watches in the sanitizer build).
TEST_F(AnimatedTextureFiles, FramesPastTheCoordinateRangeAreHeldToIt) {
  const std::string xml =
      "<sequence><img name=\"anims/sheet.png\"/><framelist>"
      "<frame x=\"2147483647\" y=\"0\" w=\"1\" h=\"4\" regx=\"-2147483648\" regy=\"0\"/>"
      "<frame x=\"99999999999\" y=\"-99999999999\" w=\"99999999999\" h=\"-5\"/>"
      "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\"/>"
      "</framelist></sequence>";
  rtest::LogCapture log;
  AddMemoryFile("far/edge.xml", xml.data(), xml.size());
  auto t = TAnimatedTexture::Get("far/edge.xml");
  ASSERT_TRUE(t) << log.LogText();
  ASSERT_EQ(t->GetFrameCount(), 3);
  EXPECT_EQ(log.CountOf("reaches past the coordinate range"), 1) << log.LogText();
  EXPECT_EQ(t->GetFrameRect(0), TRect(INT32_MAX, 0, INT32_MAX, 4));
  EXPECT_EQ(t->GetFrameRect(1), TRect(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN));
  EXPECT_EQ(t->GetFrameRect(2), TRect(0, 0, 4, 4));
  // Mirrored, the offset is measured from the far edge: 1 - (-2^31) = 2^31 + 1.
  EXPECT_FLOAT_EQ(t->GetFrameOffset(0, TDrawSpec::kMirrorX).x, 2147483649.0f);
  TRenderer* r = TRenderer::GetInstance();
  ASSERT_TRUE(r->BeginDraw(false));
  ASSERT_TRUE(r->Begin2d());
  for (int i = 0; i < 3; ++i) {
    t->SetCurrentFrame(i);
    TDrawSpec spec(TVec2(5, 5), 1.0f, 1.0f, TDrawSpec::kMirrorX | TDrawSpec::kMirrorY);
    t->Draw(spec);
    spec.flags |= TDrawSpec::kSourceRect;
    spec.sourceRect = TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    t->Draw(spec);
  }
  r->End2d();
  r->EndDraw(true);
}

// Every prefix of a good binary file, and files whose counts claim more
// than the bytes hold, fail with a line and allocate nothing for the claim.
TEST_F(AnimatedTextureFiles, ShortAndLyingBinaryFilesFail) {
  const std::string good = fixtures_.Bytes("walker_anm.anm");
  ASSERT_GT(good.size(), 100u);
  const TString name("memory.anm");
  for (size_t n = 0; n < good.size(); ++n) {
    TAnimationRecord record;
    rtest::LogCapture log;
    // Without the optional script block (or with less of it than its magic)
    // the file is complete.
    const size_t script = good.find("SCRP");
    const bool complete = n >= script && n < script + 4;
    EXPECT_EQ(ReadAnimationAnm(good.data(), n, name, &record), complete) << n;
    if (!complete) {
      EXPECT_TRUE(log.Contains("Animation memory.anm is broken")) << n;
    }
  }
  const size_t counted = good.find("FRMS") + 4;
  auto withCount = [&](size_t at, int32_t count) {
    std::string bytes = good;
    for (int k = 0; k < 4; ++k) bytes[at + k] = char(uint32_t(count) >> (8 * k));
    return bytes;
  };
  struct Case {
    std::string bytes;
    const char* line;
  } cases[] = {
      {withCount(counted, -1), "a negative frame count"},
      {withCount(counted, 0x7FFFFFFF), "the file ends early"},
      {withCount(counted, 6), "the file ends early"},
  };
  for (const Case& c : cases) {
    rtest::LogCapture log;
    TAnimationRecord record;
    EXPECT_FALSE(ReadAnimationAnm(c.bytes.data(), c.bytes.size(), name, &record));
    EXPECT_TRUE(log.Contains(c.line)) << log.LogText();
  }
  // The first frame's anchor count: after its six integers, alpha,
  // transform and the name "stand".
  const size_t anchors = counted + 4 + 24 + 4 + 24 + 4 + 5;
  for (int32_t lie : {-3, 1 << 28}) {
    rtest::LogCapture log;
    TAnimationRecord record;
    const std::string bytes = withCount(anchors, lie);
    EXPECT_FALSE(ReadAnimationAnm(bytes.data(), bytes.size(), name, &record)) << lie;
    EXPECT_TRUE(log.Contains(lie < 0 ? "a negative anchor count" : "the file ends early")) << log.LogText();
  }
}

// ---- frames drawn on the OpenGL device ----------------------------------------------

class AnimatedTextureDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.UseFileIndex().UseAssetManager();
    if (!fixtures_.Make()) GTEST_SKIP() << "no /usr/bin/python3";
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay(256, 128);
    ASSERT_NE(r_, nullptr);
  }

  // The back buffer's top-left width x height pixels, as 0xAARRGGBB.
  Image BackBuffer(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    TDxDisplayHandler* h = r_->GetDisplayHandler();
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    TGfxLockedRect lr;
    TGfxRect area{0, 0, width, height};
    EXPECT_EQ(dev->Lock(back, &area, &lr), kGfxOk);
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * 4;
        img.px.push_back(GfxUnpackToArgb(lr.format, GfxReadPixel(p, 4)) | 0xFF000000u);
      }
    }
    dev->Unlock(back);
    return img;
  }

  Image DrawFrames(const std::shared_ptr<TAnimatedTexture>& t) {
    EXPECT_TRUE(r_->BeginDraw(false));
    {
      TBegin2dGuard block;
      r_->FillRect(TRect(0, 0, 128, 64), TColor(30 / 255.0f, 30 / 255.0f, 40 / 255.0f, 1.0f), nullptr);
      for (int flags : {0, int(TDrawSpec::kMirrorX)}) {
        for (int i = 0; i < 3; ++i) {
          t->SetCurrentFrame(i);
          t->Draw(TDrawSpec(TVec2(16.0f + 40.0f * i, flags ? 52.0f : 20.0f), 1.0f, 1.0f, flags));
        }
      }
    }
    Image img;
    img.width = 128;
    img.height = 64;
    TDxDisplayHandler* h = r_->GetDisplayHandler();
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    TGfxLockedRect lr;
    TGfxRect area{0, 0, 128, 64};
    EXPECT_EQ(dev->Lock(back, &area, &lr), kGfxOk);
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * 4;
        img.px.push_back(GfxUnpackToArgb(lr.format, GfxReadPixel(p, 4)) | 0xFF000000u);
      }
    }
    dev->Unlock(back);
    r_->EndDraw(false);
    return img;
  }

  AnimFixtures fixtures_;
  rtest::TestHost host_;
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
};

// Tolerance 2: the GPU blends in 8 bits.
TEST_F(AnimatedTextureDraw, FramesPlainAndMirroredMatchTheGoldenImageAlsoAfterADeviceLoss) {
  auto t = TAnimatedTexture::Get("anims/walker");
  ASSERT_TRUE(t);
  EXPECT_TRUE(rtest::MatchesGolden("anim_frames", DrawFrames(t), 2, false));

  TDxDisplayHandler* h = r_->GetDisplayHandler();
  h->SimulateDeviceLoss();
  h->Restore();
  ASSERT_TRUE(h->IsReady());
  EXPECT_TRUE(rtest::MatchesGolden("anim_frames", DrawFrames(t), 2, false));
}

// The CPU-side test of a frame's pixels, read from the masks the sheet left
// as it loaded, against the device: each frame of the notched sequence (the
// walker's frames: its cells opaque inside a clear ring, one frame drawn at
// half alpha, one moved by its own transform, the whole sheet at three
// quarters stretched twice as wide; then a cell turned a quarter and one
// mirrored left-right and twice as large by its own transform), plain and
// mirrored each way, is opaque to the CPU test at
// exactly the pixels where the OpenGL device draws its texels with an alpha
// of at least 128 (drawn black over white at an alpha the device holds to
// full, a pixel's darkness is the texel's alpha), so long as the sprite's
// alpha times the frame's comes to one 255th or more: faint, it still
// shows. Each cell's mask has a notch at its top left, so a test that read
// a frame unmirrored or unturned would find it where the device draws the
// cell's other side.
TEST_F(AnimatedTextureDraw, FrameMasksAgreeWithTheAlphaTheDeviceDrawsPixelForPixel) {
  auto t = TAnimatedTexture::Get("anims/notched");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->GetFrameCount(), 7);
  // The masks cover the opaque pixels only: each cell's inside, 14 x 14,
  // less its notch of 5 x 3.
  const int cell = 14 * 14 - 5 * 3;
  ASSERT_TRUE(t->FrameMask(0));
  EXPECT_EQ(t->FrameMask(0)->Bounds(), TRect(1, 1, 15, 15));
  EXPECT_EQ(t->FrameMask(4)->Bounds(), TRect(1, 1, 63, 31));
  EXPECT_EQ(t->FrameMask(5)->Bounds(), TRect(17, 17, 31, 31));
  EXPECT_FALSE(t->FrameMask(0)->At(1, 1));
  EXPECT_TRUE(t->FrameMask(0)->At(14, 14));
  EXPECT_LE(t->MaskBytes(), 6u * ((14 * 14 + 7) / 8) + (62 * 30 + 7) / 8);
  auto s = TAnimatedSprite::Create();
  s->SetTexture(t);
  int cases = 0, opaque = 0;
  for (int frame = 0; frame < 7; ++frame)
    for (int flags : {0, int(TDrawSpec::kMirrorX), int(TDrawSpec::kMirrorY)}) {
      SCOPED_TRACE("frame " + std::to_string(frame) + ", flags " + std::to_string(flags));
      s->SetCurrentFrame(frame);
      // The sheet, twice as wide, fits beside the point either way.
      s->GetDrawSpec() = TDrawSpec(TVec2(128.0f, 40.0f), 4.0f, 1.0f, flags);
      s->GetDrawSpec().color = TColor(0.0f, 0.0f, 0.0f, 1.0f);
      ASSERT_TRUE(r_->BeginDraw(false));
      {
        TBegin2dGuard block;
        r_->FillRect(TRect(0, 0, 256, 128), TColor(1.0f, 1.0f, 1.0f, 1.0f), nullptr);
        s->Draw(TDrawSpec(), 0);
      }
      const Image drawn = BackBuffer(256, 128);
      r_->EndDraw(false);
      const float frameAlpha = t->GetFrame(frame)->alpha;
      for (float alpha : {1.0f, 0.3f, 0.002f}) {
        s->GetDrawSpec().alpha = alpha;
        const bool shows = std::trunc(alpha * frameAlpha * 255.0f) >= 1.0f;
        int wrong = 0;
        for (int y = 0; y < 128; ++y)
          for (int x = 0; x < 256; ++x) {
            const int texel = 255 - int(drawn.px[size_t(y) * 256 + size_t(x)] & 0xFF);
            const bool device = shows && texel >= TAlphaMask::kOpaque;
            const bool cpu = s->OpaqueAt(TPoint(x, y), TDrawSpec());
            opaque += cpu;
            if (device != cpu && ++wrong <= 3)
              ADD_FAILURE() << "alpha " << alpha << ": at " << x << "," << y
                            << " the device draws a texel of alpha " << texel << ", the mask says "
                            << (cpu ? "opaque" : "clear");
          }
        ++cases;
      }
    }
  EXPECT_EQ(cases, 63);
  // Three ways each at two alphas: the five cells, the sheet's eight cells
  // twice as wide and the cell four times as large; at 0.002 nothing.
  EXPECT_EQ(opaque, 3 * 2 * (5 * cell + 8 * cell * 2 + cell * 4));
  // Hidden, the sprite draws nothing.
  s->SetCurrentFrame(0);
  s->GetDrawSpec() = TDrawSpec(TVec2(40.0f, 30.0f));
  EXPECT_TRUE(s->OpaqueAt(TPoint(40, 30), TDrawSpec()));
  s->SetVisible(false);
  EXPECT_FALSE(s->OpaqueAt(TPoint(40, 30), TDrawSpec()));
}

}  // namespace
