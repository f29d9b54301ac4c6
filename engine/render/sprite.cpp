#include "engine/render/sprite.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/core/settings.h"
#include "engine/core/tstring.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace {

int gSpriteCount = 0;

// Both live as long as the process: a sprite may be destroyed at any time,
// also by the destructor of another static object at exit, after the
// function-local statics made later than it are gone.
std::shared_ptr<TTexture>& HitTestTexture() {
  static auto* texture = new std::shared_ptr<TTexture>();
  return *texture;
}

// The handles of every child walk in progress, innermost last.
std::vector<std::shared_ptr<TSprite>>& WalkStack() {
  static auto* stack = new std::vector<std::shared_ptr<TSprite>>();
  return *stack;
}

void PublishSpriteCount() { SetConfig("current_sprite_count", TString::Format("%d", gSpriteCount)); }

constexpr int32_t kEmptyLow = 10000000;
constexpr int32_t kEmptyHigh = -10000000;

}  // namespace

const char* TSprite::ClassId() { return "TSprite"; }

TSprite::TSprite(int layer) : layer_(layer) {
  ++gSpriteCount;
  PublishSpriteCount();
}

std::shared_ptr<TSprite> TSprite::Create(int layer) { return std::make_shared<TSprite>(layer); }

TSprite::~TSprite() {
  // The children outlive the loop even when clearing a pointer makes one
  // of them drop the last handle of another.
  {
    TChildWalk walk(*this);
    for (std::size_t i = 0; i < walk.Size(); ++i) {
      if (TSprite* child = walk.At(i)) child->parent_ = nullptr;
    }
  }
  if (--gSpriteCount == 0) HitTestTexture().reset();
  PublishSpriteCount();
  children_.clear();
  texture_.reset();
}

int TSprite::GetSpriteCount() { return gSpriteCount; }

std::shared_ptr<TTexture> TSprite::GetHitTestTexture() { return HitTestTexture(); }

// ---- child walks -------------------------------------------------------------

TSprite::TChildWalk::TChildWalk(const TSprite& sprite) : sprite_(sprite) {
  auto& stack = WalkStack();
  begin_ = stack.size();
  stack.insert(stack.end(), sprite.children_.begin(), sprite.children_.end());
  end_ = stack.size();
}

TSprite::TChildWalk::~TChildWalk() {
  // Inner walks have ended before this one, so the stack ends with ours.
  auto& stack = WalkStack();
  stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(begin_), stack.end());
}

TSprite* TSprite::TChildWalk::At(std::size_t i) const {
  TSprite* child = WalkStack()[begin_ + i].get();
  return child->parent_ == &sprite_ ? child : nullptr;
}

// ---- tree --------------------------------------------------------------------

void TSprite::SetLayer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  if (parent_) parent_->SortChildren();
}

void TSprite::SortChildren() {
  // Insertion sort: stable, allocates nothing, and linear for the usual
  // case of one child out of place.
  for (std::size_t i = 1; i < children_.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && children_[j]->layer_ < children_[j - 1]->layer_) {
      std::swap(children_[j], children_[j - 1]);
      --j;
    }
  }
}

void TSprite::AddChild(const std::shared_ptr<TSprite>& child) {
  if (!child || child->parent_ == this) return;
  for (const TSprite* s = this; s; s = s->parent_) {
    if (s == child.get()) {
      LogPrintf("TSprite::AddChild: refused to add a %s to itself or to one of its own descendants",
                child->GetClassName());
      return;
    }
  }
  // Kept alive in case the old parent's list held the last handle (`child` may
  // refer to that very element).
  std::shared_ptr<TSprite> keep = child;  // NOLINT(performance-unnecessary-copy-initialization)
  if (child->parent_) child->parent_->RemoveChild(keep);
  children_.push_back(keep);
  SortChildren();
  keep->parent_ = this;
}

bool TSprite::RemoveChild(const std::shared_ptr<TSprite>& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end() || !child) return false;
  child->parent_ = nullptr;
  // The entry may hold the last handle: the sprite dies after the erase.
  std::shared_ptr<TSprite> last = std::move(*it);
  children_.erase(it);
  return true;
}

void TSprite::SetTexture(const std::shared_ptr<TTexture>& texture) { texture_ = texture; }

// ---- drawing and measuring ---------------------------------------------------

void TSprite::Draw(const TDrawSpec& parent, int depth) {
  if (!visible_) return;
  TDrawSpec spec;
  spec_.Compose(spec, parent);
  if (depth == 0) {
    if (texture_) texture_->Draw(spec);
    return;
  }
  TChildWalk walk(*this);
  std::size_t i = 0;
  for (; i < walk.Size(); ++i) {
    TSprite* child = walk.At(i);
    if (!child) continue;
    if (child->layer_ >= 0) break;
    child->Draw(spec, depth - 1);
  }
  if (texture_) texture_->Draw(spec);
  for (; i < walk.Size(); ++i) {
    if (TSprite* child = walk.At(i)) child->Draw(spec, depth - 1);
  }
}

TRect& TSprite::GetRect(TRect& out, const TDrawSpec& parent, int depth) {
  TDrawSpec spec;
  spec_.Compose(spec, parent);
  if (!texture_) {
    out = TRect(kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh);
  } else {
    float w, h;
    if (spec.flags & TDrawSpec::kSourceRect) {
      w = static_cast<float>(spec.sourceRect.Width());
      h = static_cast<float>(spec.sourceRect.Height());
    } else {
      w = static_cast<float>(texture_->GetWidth());
      h = static_cast<float>(texture_->GetHeight());
    }
    const TVec2 a = (spec_.flags & TDrawSpec::kAnchorOffset) ? -spec_.offset : TVec2(-w * 0.5f, -h * 0.5f);
    const TVec2 corners[4] = {a * spec.transform, (a + TVec2(w, 0)) * spec.transform,
                              (a + TVec2(0, h)) * spec.transform, (a + TVec2(w, h)) * spec.transform};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const TVec2& c : corners) {
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      minY = std::min(minY, c.y);
      maxY = std::max(maxY, c.y);
    }
    out = TRect(SaturateToInt(minX), SaturateToInt(minY), SaturateToInt(maxX), SaturateToInt(maxY));
  }
  if (depth != 0 && !children_.empty()) {
    TChildWalk walk(*this);
    for (std::size_t i = 0; i < walk.Size(); ++i) {
      TSprite* child = walk.At(i);
      if (!child) continue;
      TRect r;
      child->GetRect(r, spec, depth - 1);
      out.Union(out, r);
    }
  }
  return out;
}

bool TSprite::OpaqueAt(const TPoint& point, const TDrawSpec& parent) const {
  if (!visible_) return false;
  TDrawSpec spec;
  spec_.Compose(spec, parent);
  return TextureOpaqueAt(spec, point);
}

bool TSprite::TextureOpaqueAt(const TDrawSpec& spec, const TPoint& point) const {
  return texture_ && texture_->OpaqueAt(spec, point);
}

bool TSprite::HitTest(const TPoint& point, const TDrawSpec& parent, int alphaThreshold, int depth) {
  if (!texture_ && !IsEnabled(kSettingHitTestChildren)) return false;
  if (!visible_) return false;
  TRect r;
  GetRect(r, parent, depth);
  if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) return false;
  if (alphaThreshold < 0) return true;

  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!renderer) return false;
  std::shared_ptr<TTexture>& target = HitTestTexture();
  if (!target) target = TTexture::CreateEmpty(4, 4, true);
  // Held here: drawing may destroy the last sprite, which drops the shared one.
  std::shared_ptr<TTexture> texture = target;
  if (!texture || !renderer->BeginRenderTarget(texture, kTargetAlphaMask)) return false;
  renderer->FillRect(TRect(1, 1, 2, 2), TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
  const bool began = renderer->Begin2d();
  TDrawSpec moved = parent;
  moved.transform.m[2][0] -= static_cast<float>(point.x - 1);
  moved.transform.m[2][1] -= static_cast<float>(point.y - 1);
  Draw(moved, depth);
  if (began) renderer->End2d();
  renderer->EndRenderTarget();

  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture->Lock(&pixels, &pitch)) return false;
  int threshold = alphaThreshold;
  if (renderer->GetOption("16bitmode").ToInt() != 0 && threshold > 240) threshold &= ~15;
  const int alpha = static_cast<int>(pixels[pitch + 1] >> 24);
  texture->Unlock();
  return alpha >= threshold;
}
