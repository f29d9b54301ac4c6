// Sprite trees: drawing order, depths, bounding rectangles and bounding-box
// hit tests with probe textures on the recording device; pixel-exact hit
// tests on the OpenGL device; trees changed from inside their own drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/render/sprite.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/posix/system.h"
#include "render_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A texture of a given size that logs its draws (and may act while drawn).
class ProbeTexture : public TTexture {
 public:
  static std::shared_ptr<ProbeTexture> Make(std::string name, std::vector<std::string>* log, int w = 10,
                                            int h = 10) {
    std::shared_ptr<ProbeTexture> t(new ProbeTexture);
    t->name_ = std::move(name);
    t->log_ = log;
    t->w_ = w;
    t->h_ = h;
    return t;
  }
  void Draw(const TDrawSpec& spec) override {
    log_->push_back(name_);
    last = spec;
    if (onDraw) onDraw();
  }
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }

  std::function<void()> onDraw;
  TDrawSpec last;

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
  int w_ = 0, h_ = 0;
};

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

class SpriteTree : public rtest::RecordingDisplayTest {
 protected:
  std::shared_ptr<TSprite> Textured(const std::string& name, int layer) {
    auto s = TSprite::Create(layer);
    auto t = ProbeTexture::Make(name, &drawn_);
    probes_.push_back(t);
    s->SetTexture(t);
    return s;
  }
  std::string DrawOrder(const std::shared_ptr<TSprite>& root, int depth) {
    drawn_.clear();
    root->Draw(TDrawSpec(), depth);
    return Joined(drawn_);
  }
  std::vector<std::string> drawn_;
  std::vector<std::shared_ptr<ProbeTexture>> probes_;
};

// Children sort by layer, equal layers in the order they were added; the
// negative ones draw beneath the parent's texture. Depth 0 is the sprite
// alone, 1 adds the children, -1 the whole tree.
TEST_F(SpriteTree, DrawsByLayerAndInsertionToTheGivenDepth) {
  auto root = Textured("P", 0);
  auto a = Textured("A", 1), b = Textured("B", -1), c = Textured("C", 0), d = Textured("D", 1),
       e = Textured("E", -1);
  for (auto& s : {a, b, c, d, e}) root->AddChild(s);
  a->AddChild(Textured("a1", -5));
  a->AddChild(Textured("a2", 0));

  struct Case {
    int depth;
    const char* order;
  } cases[] = {
      {0, "P"},
      {1, "B E P C A D"},
      {-1, "B E P C a1 A a2 D"},
      {2, "B E P C a1 A a2 D"},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawOrder(root, c.depth), c.order) << "depth " << c.depth;

  // A new child of equal layer goes after its siblings; re-adding a child
  // changes nothing; a layer change moves the child among its new equals
  // by its old position (the sort is stable).
  root->AddChild(Textured("F", 0));
  root->AddChild(c);
  EXPECT_EQ(DrawOrder(root, 1), "B E P C F A D");
  c->SetLayer(1);
  EXPECT_EQ(DrawOrder(root, 1), "B E P F C A D");
  a->SetLayer(1);  // unchanged: no move
  EXPECT_EQ(DrawOrder(root, 1), "B E P F C A D");
  e->SetLayer(-2);
  EXPECT_EQ(DrawOrder(root, 1), "E B P F C A D");
}

TEST_F(SpriteTree, InvisibleSpritesDrawNothingAndAreNeverHit) {
  auto root = Textured("P", 0);
  root->AddChild(Textured("A", 0));
  root->SetVisible(false);
  EXPECT_EQ(DrawOrder(root, -1), "");
  EXPECT_FALSE(root->HitTest(TPoint(0, 0), TDrawSpec(), -1, -1));
  root->SetVisible(true);
  EXPECT_EQ(DrawOrder(root, -1), "P A");
}

TEST_F(SpriteTree, ComposesSpecsDownTheTree) {
  auto root = Textured("P", 0);
  auto child = Textured("C", 0);
  root->AddChild(child);
  root->GetDrawSpec() = TDrawSpec(TVec2(100, 50), 0.5f, 2.0f, TDrawSpec::kMirrorX);
  child->GetDrawSpec() = TDrawSpec(TVec2(3, 4), 0.5f, 1.0f, TDrawSpec::kMirrorX | TDrawSpec::kMirrorY);
  child->GetDrawSpec().blendMode = kBlendAdditiveAlpha;
  TDrawSpec parent(TVec2(1, 1), 0.8f);
  parent.blendMode = kBlendOpaque;
  root->Draw(parent, -1);
  const TDrawSpec& got = probes_[1]->last;
  EXPECT_FLOAT_EQ(got.alpha, 0.2f);
  EXPECT_EQ(got.flags, TDrawSpec::kMirrorY);
  EXPECT_EQ(got.blendMode, kBlendAdditiveAlpha);
  EXPECT_FLOAT_EQ(got.transform.m[2][0], 3 * 2 + 100 + 1);
  EXPECT_FLOAT_EQ(got.transform.m[2][1], 4 * 2 + 50 + 1);
  EXPECT_EQ(probes_[0]->last.blendMode, kBlendOpaque);
}

TEST_F(SpriteTree, RectanglesOfTexturesChildrenAndEmptySprites) {
  const TRect kEmpty(10000000, 10000000, -10000000, -10000000);
  auto bare = TSprite::Create();
  TRect r;
  EXPECT_EQ(bare->GetRect(r, TDrawSpec(), -1), kEmpty);

  struct Case {
    const char* what;
    TDrawSpec spec;
    int w, h;
    TRect want;
  };
  TDrawSpec anchored(TVec2(5, 5), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
  anchored.offset = TVec2(2, 3);
  TDrawSpec source(TVec2(0, 0), 1.0f, 1.0f, TDrawSpec::kSourceRect);
  source.sourceRect = TRect(4, 4, 10, 8);
  TDrawSpec scaled(TVec2(0.5f, -0.5f), 1.0f, 1.5f);
  Case cases[] = {
      {"centred", TDrawSpec(TVec2(20, 30)), 10, 6, TRect(15, 27, 25, 33)},
      {"anchored", anchored, 10, 6, TRect(3, 2, 13, 8)},
      {"source rectangle", source, 40, 40, TRect(-3, -2, 3, 2)},
      // -7.0..8.0 and -5.0..4.0: truncation toward zero of -6.999 etc.
      {"scaled, truncated", scaled, 10, 6, TRect(-7, -5, 8, 4)},
  };
  for (const Case& c : cases) {
    auto s = TSprite::Create();
    s->SetTexture(ProbeTexture::Make("x", &drawn_, c.w, c.h));
    s->GetDrawSpec() = c.spec;
    EXPECT_EQ(s->GetRect(r, TDrawSpec(), 0), c.want) << c.what;
  }

  // Union of the children's rectangles, whichever the own part is; a
  // child measured in the parent's space moves with the parent.
  auto kid1 = TSprite::Create(), kid2 = TSprite::Create();
  kid1->SetTexture(ProbeTexture::Make("k1", &drawn_, 4, 4));
  kid2->SetTexture(ProbeTexture::Make("k2", &drawn_, 2, 2));
  kid1->GetDrawSpec() = TDrawSpec(TVec2(-10, 0));
  kid2->GetDrawSpec() = TDrawSpec(TVec2(10, 20));
  bare->AddChild(kid1);
  bare->AddChild(kid2);
  EXPECT_EQ(bare->GetRect(r, TDrawSpec(), -1), TRect(-12, -2, 11, 21));
  EXPECT_EQ(bare->GetRect(r, TDrawSpec(), 0), kEmpty);
  bare->GetDrawSpec() = TDrawSpec(TVec2(100, 0));
  EXPECT_EQ(bare->GetRect(r, TDrawSpec(), -1), TRect(88, -2, 111, 21));
}

TEST_F(SpriteTree, BoundingBoxHitsExcludeTheRightAndBottomEdges) {
  auto s = TSprite::Create();
  s->SetTexture(ProbeTexture::Make("x", &drawn_, 10, 10));
  s->GetDrawSpec() = TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
  struct Case {
    TPoint p;
    bool hit;
  } cases[] = {{{0, 0}, true},   {{9, 9}, true},   {{10, 5}, false},
               {{5, 10}, false}, {{-1, 5}, false}, {{5, -1}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(s->HitTest(c.p, TDrawSpec(), -1, 0), c.hit) << c.p.x << "," << c.p.y;
  }
}

TEST_F(SpriteTree, SpritesWithoutTextureAreHitOnlyWithHitTestChildren) {
  auto group = TSprite::Create();
  auto kid = TSprite::Create();
  kid->SetTexture(ProbeTexture::Make("k", &drawn_, 10, 10));
  group->AddChild(kid);
  EXPECT_FALSE(group->HitTest(TPoint(0, 0), TDrawSpec(), -1, -1));
  SetConfig(kSettingHitTestChildren, "1");
  EXPECT_TRUE(group->HitTest(TPoint(0, 0), TDrawSpec(), -1, -1));
  EXPECT_FALSE(group->HitTest(TPoint(0, 0), TDrawSpec(), -1, 0));
  SetConfig(kSettingHitTestChildren, "0");
  EXPECT_FALSE(group->HitTest(TPoint(0, 0), TDrawSpec(), -1, -1));
}

TEST_F(SpriteTree, ChildrenMoveBetweenParentsAndCyclesAreRefused) {
  rtest::LogCapture log;
  auto p1 = TSprite::Create(), p2 = TSprite::Create(), kid = TSprite::Create(), grand = TSprite::Create();
  p1->AddChild(kid);
  kid->AddChild(grand);
  p2->AddChild(kid);
  EXPECT_EQ(kid->GetParent(), p2.get());
  EXPECT_TRUE(p1->GetChildren().empty());
  EXPECT_FALSE(p1->RemoveChild(kid));

  grand->AddChild(p2);  // p2 is grand's grandparent
  kid->AddChild(kid);
  EXPECT_EQ(p2->GetParent(), nullptr);
  EXPECT_TRUE(grand->GetChildren().empty());
  EXPECT_EQ(kid->GetChildren().size(), 1u);
  EXPECT_TRUE(log.Contains("TSprite::AddChild: refused"));

  // A parent that goes first leaves its children without a parent.
  p2.reset();
  EXPECT_EQ(kid->GetParent(), nullptr);
}

TEST_F(SpriteTree, TheSpriteCountIsPublishedAsASetting) {
  const int before = TSprite::GetSpriteCount();
  {
    auto a = TSprite::Create();
    a->AddChild(TSprite::Create());
    EXPECT_EQ(TSprite::GetSpriteCount(), before + 2);
    EXPECT_EQ(GetConfig("current_sprite_count"), TString::Format("%d", before + 2));
  }
  EXPECT_EQ(TSprite::GetSpriteCount(), before);
  EXPECT_EQ(GetConfig("current_sprite_count"), TString::Format("%d", before));
}

// A child that removes itself (dropping its last handle), removes a later
// sibling, or re-sorts the list while the tree draws: the walk finishes on
// its snapshot, skips what left, and nothing is used after it is freed
// (this test is meant for the sanitizer build).
TEST_F(SpriteTree, ChildrenMayChangeTheTreeWhileItDraws) {
  auto root = Textured("P", 0);
  {
    auto a = Textured("A", 0), b = Textured("B", 0), c = Textured("C", 0), d = Textured("D", 0);
    for (auto& s : {a, b, c, d}) root->AddChild(s);
    TSprite* rootRaw = root.get();
    std::weak_ptr<TSprite> weakA = a, weakC = c;
    // A removes itself and C; B moves itself to the front by layer.
    probes_[1]->onDraw = [rootRaw, weakA, weakC] {
      if (auto self = weakA.lock()) {
        self.reset();
        rootRaw->RemoveChild(weakA.lock());
        rootRaw->RemoveChild(weakC.lock());
      }
    };
    TSprite* bRaw = b.get();
    probes_[2]->onDraw = [bRaw] { bRaw->SetLayer(-1); };
  }
  EXPECT_EQ(DrawOrder(root, -1), "P A B D");
  EXPECT_EQ(root->GetChildren().size(), 2u);
  EXPECT_EQ(DrawOrder(root, -1), "B P D");
}

// ---- pixel-exact hit tests on the OpenGL device ------------------------------------

class SpriteHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay(256, 256);
    ASSERT_NE(r_, nullptr);
  }
  // A 4 x 2 texture: alphas 0, 128, 245, 255 on the top row; the bottom
  // row all 200.
  std::shared_ptr<TTexture> Steps() {
    auto t = TTexture::CreateEmpty(4, 2, true);
    uint32_t* px = nullptr;
    int pitch = 0;
    if (!t || !t->Lock(&px, &pitch)) return nullptr;
    const uint32_t alphas[2][4] = {{0, 128, 245, 255}, {200, 200, 200, 200}};
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) px[size_t(y) * pitch + x] = alphas[y][x] << 24 | 0xFFFFFFu;
    }
    t->Unlock();
    return t;
  }
  rtest::TestHost host_;
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
};

TEST_F(SpriteHitTest, ComparesTheDrawnAlphaWithTheThreshold) {
  auto s = TSprite::Create();
  auto steps = Steps();
  ASSERT_TRUE(steps);
  s->SetTexture(steps);
  s->GetDrawSpec() = TDrawSpec(TVec2(20, 30), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
  struct Case {
    int x, threshold;
    bool hit;
  } cases[] = {
      {20, -1, true},  {20, 0, true},    {20, 1, false},  {21, 128, true}, {21, 129, false},
      {22, 128, true}, {22, 250, false}, {23, 255, true}, {24, -1, false}, {24, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s->HitTest(TPoint(c.x, 30), TDrawSpec(), c.threshold, 0), c.hit)
        << "x " << c.x << " threshold " << c.threshold;
  }
  EXPECT_TRUE(s->HitTest(TPoint(21, 31), TDrawSpec(), 200, 0));
  EXPECT_FALSE(s->HitTest(TPoint(21, 31), TDrawSpec(), 201, 0));

  // In 16-bit mode thresholds above 240 lose their low four bits.
  r_->GetDisplayHandler()->Data().lowMemoryVideo = true;
  ASSERT_EQ(r_->GetOption("16bitmode"), TString("1"));
  EXPECT_TRUE(s->HitTest(TPoint(22, 30), TDrawSpec(), 250, 0));
  EXPECT_TRUE(s->HitTest(TPoint(22, 30), TDrawSpec(), 240, 0));
  EXPECT_FALSE(s->HitTest(TPoint(21, 30), TDrawSpec(), 240, 0));
  r_->GetDisplayHandler()->Data().lowMemoryVideo = false;
}

TEST_F(SpriteHitTest, ChildrenDecideForAGroupWithHitTestChildren) {
  auto group = TSprite::Create();
  auto kid = TSprite::Create();
  kid->SetTexture(Steps());
  kid->GetDrawSpec() = TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
  group->AddChild(kid);
  group->GetDrawSpec() = TDrawSpec(TVec2(50, 60));
  EXPECT_FALSE(group->HitTest(TPoint(53, 60), TDrawSpec(), 1, -1));
  SetConfig(kSettingHitTestChildren, "1");
  EXPECT_TRUE(group->HitTest(TPoint(53, 60), TDrawSpec(), 1, -1));
  EXPECT_FALSE(group->HitTest(TPoint(50, 60), TDrawSpec(), 1, -1));
  // Depth 0 reaches no child: the group's own empty rectangle misses.
  EXPECT_FALSE(group->HitTest(TPoint(53, 60), TDrawSpec(), 1, 0));
}

TEST_F(SpriteHitTest, TheSharedTextureGoesWithTheLastSpriteAndIsMadeAgain) {
  ASSERT_EQ(TSprite::GetSpriteCount(), 0);
  auto steps = Steps();
  std::weak_ptr<TTexture> first;
  {
    auto s = TSprite::Create();
    s->SetTexture(steps);
    s->GetDrawSpec() = TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
    EXPECT_FALSE(TSprite::GetHitTestTexture());
    EXPECT_TRUE(s->HitTest(TPoint(3, 0), TDrawSpec(), 255, 0));
    first = TSprite::GetHitTestTexture();
    EXPECT_FALSE(first.expired());
  }
  EXPECT_TRUE(first.expired());
  auto s = TSprite::Create();
  s->SetTexture(steps);
  s->GetDrawSpec() = TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
  EXPECT_TRUE(s->HitTest(TPoint(3, 0), TDrawSpec(), 255, 0));
  EXPECT_FALSE(s->HitTest(TPoint(0, 0), TDrawSpec(), 1, 0));
  EXPECT_TRUE(TSprite::GetHitTestTexture());
}

}  // namespace

namespace {

// Sprites held by a static object outlive every static the sprite code made
// after that object; the object's destructor at exit destroys them (and
// walks their children) safely. The check runs in a copy of this test
// program that runs only this test: there the holder is made before the
// sprite code's own statics, as a program's static scene is.
struct SpriteExitHolder {
  std::shared_ptr<TSprite> root;
  ~SpriteExitHolder() { root.reset(); }
};

TEST(SpriteAtExit, SpritesHeldByAStaticObjectAreDestroyedSafelyAtExit) {
  if (std::getenv("THORNMERE_SPRITE_EXIT_CHILD")) {
    static SpriteExitHolder holder;
    holder.root = TSprite::Create();
    for (int i = 0; i < 3; ++i) {
      auto child = TSprite::Create(i);
      child->AddChild(TSprite::Create());
      holder.root->AddChild(child);
    }
    // A walk of the children now, so that the sprite code's statics are
    // made after the holder and go before it.
    auto passing = TSprite::Create();
    passing->AddChild(TSprite::Create());
    passing.reset();
    return;
  }
  const fs::path scratch = thornmere_test::ScratchFolder("sprite-exit");
  fs::create_directories(scratch);
  sys::ProcessOptions o;
  o.argv = {sys::ExecutablePath(), "--gtest_filter=SpriteAtExit.*"};
  o.extraEnv = {"THORNMERE_SPRITE_EXIT_CHILD=1"};
  o.stdoutPath = (scratch / "out.txt").string();
  o.stderrPath = (scratch / "err.txt").string();
  int pid = 0;
  std::string error;
  ASSERT_TRUE(sys::StartProcess(o, &pid, &error)) << error;
  const int status = sys::WaitForChild(pid);
  std::ifstream err(scratch / "err.txt");
  const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << text;
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace
