// The game's sprites: draw parameters written into the draw spec at each
// draw, the spec settings of the wrapper, sequences of animated sprites by
// elapsed time, and the explicit text sprite factory.
#include "game/framework/sprites/sprite_ext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

// A texture that keeps the spec of its last draw.
class SpecProbe : public TTexture {
 public:
  // The spec is copied into the probe, so a test can inspect it after the sprite's draw has
  // returned and its own spec has changed.
  void Draw(const TDrawSpec& spec) override {
    last = spec;
    ++draws;
  }
  int GetWidth() const override { return 10; }
  int GetHeight() const override { return 10; }
  TDrawSpec last;
  int draws = 0;
};

std::shared_ptr<SpecProbe> MakeProbe() { return std::shared_ptr<SpecProbe>(new SpecProbe); }

// The probe stands in as the texture, so no display is opened; the matrix and alpha the sprite
// hands down are read straight from it.
TEST(SpriteExt, DrawWritesScaleRotationPositionAndAlphaIntoTheSpec) {
  auto probe = MakeProbe();
  auto sprite = cSpriteExt::Create(0);
  sprite->SetTexture(probe);
  sprite->SetPositionVec(TVec2(100, 50));
  sprite->SetScale(2, 3);
  sprite->SetRotation(3.14159265f / 2);
  sprite->SetAlpha(0.25f);
  // Direct changes of the transform and alpha are overwritten at the draw.
  sprite->GetDrawSpec().alpha = 0.9f;
  // Points are row vectors multiplied from the left, so row 2 holds the translation. If this stale
  // value survived the draw, the points below would land near (7, 7) instead of (100, 50).
  sprite->GetDrawSpec().transform.SetRow(2, TVec3(7, 7, 1));
  sprite->Draw(TDrawSpec(), -1);
  const TMat3& m = probe->last.transform;
  // (1, 0) scales to (2, 0), turns a quarter to (0, 2), moves to (100, 52).
  const TVec2 p = TVec2(1, 0) * m;
  EXPECT_NEAR(p.x, 100.0f, 1e-4);
  EXPECT_NEAR(p.y, 52.0f, 1e-4);
  // (0, 1) scales to (0, 3), turns to (-3, 0) and moves to (97, 50). Turning before scaling would
  // give (98, 50), so the two points together pin the order scale, rotation, translation.
  const TVec2 q = TVec2(0, 1) * m;
  EXPECT_NEAR(q.x, 97.0f, 1e-4);
  EXPECT_NEAR(q.y, 50.0f, 1e-4);
  // Exact comparison works because 0.25 has an exact float form; it also shows that the 0.9
  // written directly into the spec is gone.
  EXPECT_EQ(probe->last.alpha, 0.25f);
}

TEST(SpriteExt, WrapperSettingsReachTheSpecAndReadBack) {
  auto probe = MakeProbe();
  auto sprite = cSpriteExt::Create(0);
  sprite->SetTexture(probe);
  // One change to the sprite together with the complete flags and blend mode expected after it. A
  // blend of -1 is what the spec holds until a mode has been set.
  struct Step {
    const char* what;
    std::function<void(cSpriteExt&)> act;
    int flags;
    int blend;
  } steps[] = {
      {"offset", [](cSpriteExt& s) { s.SetOffset(TVec2(4, 5)); }, TDrawSpec::kAnchorOffset, -1},
      {"source", [](cSpriteExt& s) { s.SetSourceRect(1, 2, 30, 40); },
       TDrawSpec::kAnchorOffset | TDrawSpec::kSourceRect, -1},
      {"flip", [](cSpriteExt& s) { s.SetHFlip(); },
       TDrawSpec::kAnchorOffset | TDrawSpec::kSourceRect | TDrawSpec::kMirrorX, -1},
      {"additive", [](cSpriteExt& s) { s.SetBlendMode(2); },
       TDrawSpec::kAnchorOffset | TDrawSpec::kSourceRect | TDrawSpec::kMirrorX, 2},
      {"same operation", [](cSpriteExt& s) { s.cDrawSpecWrapper::SetLayer(0); },
       TDrawSpec::kAnchorOffset | TDrawSpec::kSourceRect | TDrawSpec::kMirrorX, 0},
      {"unflip", [](cSpriteExt& s) { s.ClearHFlip(); }, TDrawSpec::kAnchorOffset | TDrawSpec::kSourceRect, 0},
      {"no source", [](cSpriteExt& s) { s.ClearSourceRect(); }, TDrawSpec::kAnchorOffset, 0},
      {"no offset", [](cSpriteExt& s) { s.ClearOffset(); }, 0, 0},
  };
  // The steps share one sprite and build on each other, so their order matters: "flip" expects
  // three flags because offset and source are still set, and "unflip" takes away just the mirror
  // bit. The qualified SetLayer(0) turns blend mode 2 into 0, and the later steps keep that 0.
  for (const Step& step : steps) {
    step.act(*sprite);
    sprite->Draw(TDrawSpec(), 0);
    EXPECT_EQ(probe->last.flags, step.flags) << step.what;
    EXPECT_EQ(probe->last.blendMode, step.blend) << step.what;
  }
  // Clearing drops the flag but keeps the stored values: the rectangle is still readable, and the
  // last drawn spec still carries offset 4 although its flags are 0.
  EXPECT_EQ(sprite->GetSourceRect(), TRect(1, 2, 30, 40));
  EXPECT_EQ(probe->last.offset.x, 4.0f);
  // Unqualified SetLayer on a sprite is the sprite's layer.
  sprite->SetLayer(7);
  EXPECT_EQ(sprite->GetLayer(), 7);
  // Still the 0 written through the wrapper, so setting layer 7 on the sprite left the blend mode
  // alone.
  EXPECT_EQ(sprite->GetBlendMode(), 0);
}

TEST(SpriteExt, OneSetOfDrawParametersWhateverTheBase) {
  auto s = cSpriteExt::Create(0);
  // Reaches the draw parameters by way of the wrapper base, while the reads below go through the
  // sprite. With two copies of cDrawParams in the object, the write would not show up there.
  cDrawParams& viaWrapper = static_cast<cDrawSpecWrapper&>(*s);
  viaWrapper.SetPositionVec(TVec2(-1.7f, 2.9f));
  EXPECT_EQ(s->GetPosition().x, -1.7f);
  // Integer reads truncate toward zero.
  EXPECT_EQ(s->GetPositionPoint().x, -1);
  // Truncation turns -1.7 into -1 and 2.9 into 2; rounding would give -2 and 3, and flooring would
  // give -2 for x.
  EXPECT_EQ(s->GetPositionPoint().y, 2);
  s->SetPositionPoint(TPoint(3, -4));
  EXPECT_EQ(s->GetPosition().y, -4.0f);
  s->SetUniformScale(0.5f);
  // Reading y shows that the single factor reaches the second axis as well.
  EXPECT_EQ(s->GetScale().y, 0.5f);
}

TEST(SpriteExt, KindsAndNames) {
  auto a = cSpriteExt::Create(0);
  auto b = cAnimatedSpriteExt::Create(0);
  EXPECT_STREQ(a->GetClassName(), "cSpriteExt");
  EXPECT_STREQ(b->GetClassName(), "cAnimatedSpriteExt");
  EXPECT_TRUE(a->IsKindOf(&cSpriteExt::ClassId));
  EXPECT_TRUE(a->IsKindOf(&TSprite::ClassId));
  EXPECT_FALSE(a->IsKindOf(&cAnimatedSpriteExt::ClassId));
  EXPECT_TRUE(b->IsKindOf(&TSprite::ClassId));
  // Deleting through the draw-parameters base takes the whole sprite.
  const int before = TSprite::GetSpriteCount();
  // Created with plain new because the test has to delete it through the base pointer. The counts
  // are compared with an earlier reading, since the sprites a and b are still alive.
  cDrawParams* params = new cSpriteExt(0);
  EXPECT_EQ(TSprite::GetSpriteCount(), before + 1);
  delete params;
  EXPECT_EQ(TSprite::GetSpriteCount(), before);
}

// Animated sprites over a generated sheet whose script defines sequences.
class AnimatedSpriteExtTest : public rtest::RecordingDisplayTest {
 protected:
  // The order matters: the sheet and seq.xml must be on disk before the directory is scanned, and
  // the scan must precede the lookup of "anims/seq".
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    scope_.UseFileIndex().UseAssetManager().UsePlatform();
    dir_ = thornmere_test::ScratchFolder("thornmere-spriteext");
    fs::create_directories(dir_ / "anims");
    const std::string command = "/usr/bin/python3 '" + thornmere_test::SourceDir() +
                                "/tools/golden/make_anim_fixtures.py' fixtures '" +
                                (dir_ / "anims").string() + "'";
    // The command runs only when Python was found, and a failing script skips the test too. Google
    // Test still calls TearDown after a skip here, with texture_ still null.
    if (!thornmere_test::HavePython() || std::system(command.c_str()) != 0)
      GTEST_SKIP() << "no /usr/bin/python3";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the scan. The frames are numbered from 1 in list order, and the fifth starts the second row.
    // The script's tables cover a normal list, a single frame, mixed values, an empty list and a
    // plain number.
    std::ofstream(dir_ / "anims" / "seq.xml")
        << "<sequence name=\"seq\"><img name=\"sheet.png\" mask=\"sheet_mask.png\"/><framelist>"
        << "<frame x=\"0\" w=\"16\" h=\"16\"/><frame x=\"16\" w=\"16\" h=\"16\"/>"
        << "<frame x=\"32\" w=\"16\" h=\"16\"/><frame x=\"48\" w=\"16\" h=\"16\"/>"
        << "<frame x=\"0\" y=\"16\" w=\"16\" h=\"16\"/></framelist>"
        << "<script>five = {1, 2, 3, 4, 5}; one = {3}; odd = {2, 'x', 4.9}; empty = {}; "
        << "reads = (reads or 0) + 1; notable = 7</script></sequence>";
    ScanAssetDirectory(TString(dir_.string().c_str()), ".");
    ASSERT_NE(scope_.OpenDisplay(), nullptr);
    texture_ = TAnimatedTexture::Get("anims/seq");
    ASSERT_NE(texture_, nullptr);
  }
  void TearDown() override {
    texture_.reset();
    // With an error code, remove_all reports a failure without throwing, so leftover files cannot
    // fail the test.
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  // Each call gives a new sprite on the same loaded texture, so tests and cases don't share
  // elapsed time or the current frame.
  std::shared_ptr<cAnimatedSpriteExt> Sprite() {
    auto s = cAnimatedSpriteExt::Create(0);
    s->SetTexture(texture_);
    return s;
  }
  fs::path dir_;
  std::shared_ptr<TAnimatedTexture> texture_;
};

// The step is the length divided by the frame count less one: 2.0 / 4 = 0.5 s. So 1.99 s is index
// 3, frame 4, and the last frame appears exactly when the sequence finishes. Dividing by 5 would
// already show frame 5 at 1.99 s.
TEST_F(AnimatedSpriteExtTest, FiveFramesOverTwoSecondsByElapsedTime) {
  // Times are absolute from the selection; frames are 1-based.
  struct Case {
    float at;
    int frame;
    bool finished;
  } cases[] = {{0.0f, 1, false}, {0.5f, 2, false}, {1.99f, 4, false}, {2.0f, 5, true}, {3.0f, 5, true}};
  auto s = Sprite();
  s->SetSequence("five", 2.0f);
  EXPECT_EQ(s->GetCurrentFrame(), 0);
  float now = 0.0f;
  for (const Case& c : cases) {
    // Advance takes the time since the previous call, so the absolute times are turned into
    // differences. The case at 3.0 shows that the sequence holds its last frame and does not loop.
    s->Advance(c.at - now);
    now = c.at;
    EXPECT_EQ(s->GetCurrentFrame() + 1, c.frame) << c.at;
    EXPECT_EQ(s->IsFinished(), c.finished) << c.at;
  }
}

// The same times as drawn: the device receives the frame's cell of the
// 64 x 32 sheet (16 x 16 cells; frames 1 to 4 along the top row, frame 5
// first in the second).
TEST_F(AnimatedSpriteExtTest, FiveFramesOverTwoSecondsReachTheDeviceAsTheirCells) {
  struct Case {
    float at;
    int frame;
    // A cell is 16/64 = 0.25 wide and 16/32 = 0.5 high in texture coordinates. Frame 4 starts at x
    // 48, so u is 0.75; frame 5 starts at y 16, so v is 0.5.
    float u, v;  // the cell's top-left texture coordinate
  } cases[] = {{0.0f, 1, 0.0f, 0.0f},
               {0.5f, 2, 0.25f, 0.0f},
               {1.99f, 4, 0.75f, 0.0f},
               {2.0f, 5, 0.0f, 0.5f},
               {3.0f, 5, 0.0f, 0.5f}};
  TRenderer* r = TRenderer::GetInstance();
  auto s = Sprite();
  s->SetPosition(100, 100);
  s->SetSequence("five", 2.0f);
  float now = 0.0f;
  for (const Case& c : cases) {
    s->Advance(c.at - now);
    now = c.at;
    ASSERT_TRUE(r->BeginDraw(false));
    ASSERT_TRUE(r->Begin2d());
    // Cleared once the frame is open, so calls from earlier cases or from opening it cannot be
    // taken for the sprite's.
    device_->ClearCalls();
    s->Draw(TDrawSpec(), -1);
    r->End2d();
    r->EndDraw(false);
    const TRecordedCall* draw = device_->Last("DrawPrimitive");
    ASSERT_NE(draw, nullptr) << c.at;
    // This must hold before the memcpy, which reads exactly four vertices from the recorded bytes.
    ASSERT_EQ(draw->vertices.size(), 4 * sizeof(TColoredVertex)) << c.at;
    TColoredVertex v[4];
    std::memcpy(v, draw->vertices.data(), sizeof v);
    // Taking the smallest and largest coordinates makes the check independent of the order in
    // which the corners are sent.
    float u0 = v[0].u, v0 = v[0].v, u1 = v[0].u, v1 = v[0].v;
    for (const TColoredVertex& corner : v) {
      u0 = std::min(u0, corner.u);
      v0 = std::min(v0, corner.v);
      u1 = std::max(u1, corner.u);
      v1 = std::max(v1, corner.v);
    }
    EXPECT_EQ(s->GetCurrentFrame() + 1, c.frame) << c.at;
    EXPECT_FLOAT_EQ(u0, c.u) << c.at;
    EXPECT_FLOAT_EQ(v0, c.v) << c.at;
    EXPECT_FLOAT_EQ(u1, c.u + 0.25f) << c.at;
    EXPECT_FLOAT_EQ(v1, c.v + 0.5f) << c.at;
  }
}

TEST_F(AnimatedSpriteExtTest, EdgeSequencesStayInsideTheirList) {
  struct Case {
    const char* name;
    float length;
    float advance;
    std::vector<int32_t> frames;
    int shown;  // 1-based frame, 0: left as it was
  } cases[] = {
      {"one", 2.0f, 1.0f, {3}, 3},                // a single frame for the whole length
      {"five", 0.0f, 0.0f, {1, 2, 3, 4, 5}, 5},   // zero length: finished at once
      {"five", 2.0f, -1.0f, {1, 2, 3, 4, 5}, 1},  // before the start: the first frame
      {"odd", 1.0f, 0.0f, {2, 0, 4}, 2},          // non-numbers read 0, fractions truncate
      {"empty", 1.0f, 5.0f, {}, 0},
      {"notable", 1.0f, 5.0f, {}, 0},
      {"missing", 1.0f, 5.0f, {}, 0},
  };
  for (const Case& c : cases) {
    auto s = Sprite();
    // Index 1 is frame 2, a starting value that differs from the default. Where no list results,
    // shown is 0 and this frame has to remain.
    s->SetCurrentFrame(1);
    s->SetSequence(c.name, c.length);
    s->Advance(c.advance);
    EXPECT_EQ(s->GetFrameList(), c.frames) << c.name;
    EXPECT_EQ(s->GetCurrentFrame() + 1, c.shown == 0 ? 2 : c.shown) << c.name;
    // Time is neither clamped nor stopped: it stays -1 before the start, and reaches 5 even when
    // the name gives no frames.
    EXPECT_EQ(s->GetSequenceTime(), c.advance) << c.name;
  }
}

TEST_F(AnimatedSpriteExtTest, SameSequenceRestartsWithTheNewLengthWithoutRereading) {
  auto s = Sprite();
  s->SetSequence("five", 2.0f);
  s->Advance(1.0f);
  EXPECT_EQ(s->GetCurrentFrame() + 1, 3);
  // Selecting the same name again resets time and frame at once, and the step becomes 4.0 / 4 =
  // 1.0. One second later frame 2 is shown; the old step of 0.5 would give frame 3.
  s->SetSequence("five", 4.0f);
  EXPECT_EQ(s->GetCurrentFrame() + 1, 1);
  EXPECT_EQ(s->GetSequenceTime(), 0.0f);
  EXPECT_EQ(s->GetFrameStep(), 1.0f);
  s->Advance(1.0f);
  EXPECT_EQ(s->GetCurrentFrame() + 1, 2);
}

// The name cannot be looked up without a texture, so the list stays empty, yet the end is still
// reached when the elapsed time equals the length.
TEST(AnimatedSpriteExt, SequenceWithoutAnimatedTextureOnlyCountsTime) {
  auto s = cAnimatedSpriteExt::Create(0);
  s->SetSequence("five", 1.0f);
  EXPECT_TRUE(s->GetFrameList().empty());
  s->Advance(0.5f);
  EXPECT_FALSE(s->IsFinished());
  s->Advance(0.5f);
  EXPECT_TRUE(s->IsFinished());
  s->SetAlpha(0.5f);
  EXPECT_EQ(s->GetAlpha(), 0.5f);
}

TEST(TextSpriteExt, ExplicitFactoryAddsItsAlignmentToTheSpritesOwn) {
  auto s = cTextSpriteExt::Create(200, 40, 1, "fonts/sans", 18, TColor(1, 0, 0, 1), 3);
  EXPECT_EQ(s->GetBoxWidth(), 200u);
  EXPECT_EQ(s->GetBoxHeight(), 40u);
  EXPECT_EQ(s->GetLayer(), 3);
  EXPECT_EQ(s->GetAlignment(), 1);
  EXPECT_EQ(s->GetParent(), nullptr);
  // SetAlignment replaces the value, so the factory's 1 is lost here. Keeping both takes an
  // explicit OR with the current value: 1 | 4 = 5.
  s->SetAlignment(4);
  s->SetAlignment(1 | s->GetAlignment());
  EXPECT_EQ(s->GetAlignment(), 5);
  EXPECT_STREQ(s->GetClassName(), "cTextSpriteExt");
}

}  // namespace
