// Sprite holders: drawing order by sprite layer and insertion, moves
// through the holder, repeated sprites, and the holder's own parameters.
#include "game/framework/sprites/sprite_holder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/texture.h"

namespace {

// A texture that logs its name and the spec of each draw.
class NamedProbe : public TTexture {
 public:
  // The log and spec vectors are borrowed, so the fixture that owns them must outlive the
  // textures.
  NamedProbe(std::string name, std::vector<std::string>* log, std::vector<TDrawSpec>* specs)
      : name_(std::move(name)), log_(log), specs_(specs) {}
  // Both vectors grow by one per draw, so the same index in each belongs to the same draw.
  void Draw(const TDrawSpec& spec) override {
    log_->push_back(name_);
    specs_->push_back(spec);
  }
  int GetWidth() const override { return 8; }
  int GetHeight() const override { return 8; }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  std::vector<TDrawSpec>* specs_;
};

class SpriteHolderTest : public ::testing::Test {
 protected:
  std::shared_ptr<TSprite> Sprite(const std::string& name, int layer) {
    auto s = TSprite::Create(layer);
    s->SetTexture(std::shared_ptr<TTexture>(new NamedProbe(name, &log_, &specs_)));
    return s;
  }
  // Clears both records before drawing, so afterwards specs_ holds just this pass, in the order of
  // the returned names; a pass that draws nothing gives an empty string.
  std::string Order(cSpriteHolder& holder) {
    log_.clear();
    specs_.clear();
    holder.Draw();
    std::string out;
    for (const auto& n : log_) out += (out.empty() ? "" : " ") + n;
    return out;
  }
  std::vector<std::string> log_;
  std::vector<TDrawSpec> specs_;
};

TEST_F(SpriteHolderTest, OrderFollowsLayerThenInsertionAndChangesOnlyThroughTheHolder) {
  cSpriteHolder holder(5);
  auto a = Sprite("A", 3), b = Sprite("B", 3), c = Sprite("C", 1);
  holder.AddSprite(a);
  holder.AddSprite(b);
  holder.AddSprite(c);
  // Each step, then the drawing order it leaves.
  struct Step {
    const char* what;
    // The steps share one holder and run in sequence, so each row's expected order builds on the
    // rows before it, and inserting or moving a row changes those after it.
    std::function<void()> act;
    const char* order;
  } steps[] = {
      {"added A, B (3) then C (1)", [] {}, "C A B"},
      {"direct layer change", [&] { c->SetLayer(9); }, "C A B"},
      {"through the holder", [&] { holder.SetSpriteLayer(c, 9); }, "A B C"},
      {"A to B's layer again: after B", [&] { holder.SetSpriteLayer(a, 3); }, "B A C"},
      {"added twice", [&] { holder.AddSprite(b); }, "B A B C"},
      {"one removal leaves one", [&] { holder.RemoveSprite(b); }, "A B C"},
      {"removing an absent sprite", [&] { holder.RemoveSprite(Sprite("Z", 0)); }, "A B C"},
      {"empty handle", [&] { holder.AddSprite(nullptr); }, "A B C"},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(Order(holder), step.order) << step.what;
  }
  EXPECT_EQ(holder.GetOrder(), 5);
  // The merged render must leave the drawing order alone. Order clears the log first, so draws
  // made here would not count.
  holder.RenderMerged();
  EXPECT_EQ(Order(holder), "A B C");
}

TEST_F(SpriteHolderTest, HolderMovesItsSpritesButKeepsThemOpaque) {
  cSpriteHolder holder;
  auto a = Sprite("A", 0);
  a->GetDrawSpec().transform.SetRow(2, TVec3(5, 6, 1));
  holder.AddSprite(a);
  holder.SetAlpha(0.5f);
  holder.SetPositionVec(TVec2(100, 0));
  // Called for its side effect: it fills specs_ with the draw checked below.
  Order(holder);
  ASSERT_EQ(specs_.size(), 1u);
  EXPECT_EQ(specs_[0].alpha, 1.0f);
  const TVec2 origin = TVec2(0, 0) * specs_[0].transform;
  // The sprite's own offset (5, 6) plus the holder's (100, 0) gives (105, 6).
  EXPECT_EQ(origin.x, 105.0f);
  EXPECT_EQ(origin.y, 6.0f);
  // Scale and rotation of the holder apply too: a half turn at 2x.
  holder.SetScale(2, 2);
  holder.SetRotation(3.14159265f);
  Order(holder);
  const TVec2 moved = TVec2(0, 0) * specs_[0].transform;
  // Scale and turn act before the holder's position: (5, 6) doubles to (10, 12), turns to (-10,
  // -12), then moves by (100, 0) to (90, -12). The tolerance covers the rounded pi.
  EXPECT_NEAR(moved.x, 90.0f, 1e-4);
  EXPECT_NEAR(moved.y, -12.0f, 1e-4);
}

TEST_F(SpriteHolderTest, AddedSpritesStopInheritingTheHoldersBlendMode) {
  cSpriteHolder holder;
  holder.SetBlendMode(2);
  auto plain = Sprite("P", 0), additive = Sprite("A", 0);
  additive->GetDrawSpec().blendMode = 2;
  holder.AddSprite(plain);
  holder.AddSprite(additive);
  // Checked before any draw: the mode is settled in the sprite's own spec by the time AddSprite
  // returns.
  EXPECT_EQ(plain->GetDrawSpec().blendMode, 0);
  Order(holder);
  ASSERT_EQ(specs_.size(), 2u);
  // Both sprites are on layer 0, so insertion order makes index 0 the plain one and index 1 the
  // additive one.
  EXPECT_EQ(specs_[0].blendMode, 0);
  EXPECT_EQ(specs_[1].blendMode, 2);
}

TEST_F(SpriteHolderTest, SpriteMayLeaveTheHolderWhileItDraws) {
  cSpriteHolder holder;
  auto a = TSprite::Create(0), b = Sprite("B", 1);
  holder.AddSprite(a);
  holder.AddSprite(b);
  std::weak_ptr<TSprite> weakA = a;
  // A probe that takes the first sprite out of the holder when drawn.
  class Remover : public TTexture {
   public:
    Remover(cSpriteHolder* h, std::weak_ptr<TSprite> s) : h_(h), s_(std::move(s)) {}
    void Draw(const TDrawSpec&) override {
      if (auto s = s_.lock()) h_->RemoveSprite(s);
    }
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }

   private:
    cSpriteHolder* h_;
    // Weak, because the sprite owns this texture: a strong handle back would form a cycle and
    // weakA could not expire.
    std::weak_ptr<TSprite> s_;
  };
  a->SetTexture(std::shared_ptr<TTexture>(new Remover(&holder, weakA)));
  // Drops the test's own reference, so that the removal during the draw can release the sprite.
  a.reset();
  // The remover logs no name, so B alone shows that the pass went on after a sprite left it.
  EXPECT_EQ(Order(holder), "B");
  EXPECT_TRUE(weakA.expired());
  EXPECT_EQ(holder.Size(), 1u);
}

}  // namespace
