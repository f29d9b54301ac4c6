/*
 * Slides texture coordinates over a repeating texture and drives that movement from a timed task,
 * shared unless the caller brings one. A step turns elapsed clock time into seconds for each live
 * scroller, whose offset moves and wraps; its next draw builds four vertices from that offset.
 * Tasks hold weak handles, so a scroller drops out once its last shared handle goes. A step that
 * leaves none ends the task, and the shared one clears its pointer on destruction so that the next
 * request makes another.
 */
#include "game/framework/fx/texture_scroller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/framework/resources/resource_manager.h"

namespace {

TTextureScrollerAnimTask* sharedTask = nullptr;

// Affects smoothness, not speed: distance comes from elapsed time, so a late run simply moves
// further.
constexpr int kScrollPeriodMs = 15;
// Two triangles sharing the edge between corners 1 and 2; this relies on the corner order in
// BuildVertices.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 2, 3};

// fmod(size + value, size), or the previous value when that is not a
// finite number.
float Wrap(float value, float size, float previous) {
  // Adding the size first brings small negative values into range: with size 256, -10 gives 246
  // and 300 gives 44. Below -size the result stays negative (-300 gives -44). Size 0 gives NaN,
  // hence the fallback.
  const float wrapped = std::fmod(size + value, size);
  return std::isfinite(wrapped) ? wrapped : previous;
}

}  // namespace

// ---- scroller ---------------------------------------------------------------------

const char* TTextureScroller::ClassId() { return "TTextureScroller"; }

TTextureScroller::TTextureScroller(int layer) : cSpriteExt(layer) {
  for (TColoredVertex& v : vertices_) v.diffuse = 0xFFFFFFFFu;
}

TTextureScroller::~TTextureScroller() = default;

std::shared_ptr<TTextureScroller> TTextureScroller::Create(int layer,
                                                           const std::shared_ptr<TTexture>& texture,
                                                           TTextureScrollerAnimTask* task) {
  auto scroller = std::make_shared<TTextureScroller>(layer);
  scroller->SetTexture(texture);
  if (texture) {
    const TPoint surface = texture->GetSurfaceSize();
    scroller->textureSize_ = TVec2(static_cast<float>(surface.x), static_cast<float>(surface.y));
  }
  // Without a platform this stays null, and the scroller is still returned but no task moves it.
  if (!task) task = GetTextureScrollerTask();
  if (task) task->Add(scroller);
  return scroller;
}

std::shared_ptr<TTextureScroller> TTextureScroller::Create(int layer, const TString& textureName,
                                                           TTextureScrollerAnimTask* task) {
  return Create(layer, cResourceManager::GetInstance()->GetTexture(textureName), task);
}

void TTextureScroller::SetOffset(const TVec2& offset) {
  offset_ = TVec2(Wrap(offset.x, textureSize_.x, offset_.x), Wrap(offset.y, textureSize_.y, offset_.y));
}

void TTextureScroller::Advance(float seconds) {
  SetOffset(TVec2(offset_.x + speed.x * seconds, offset_.y + speed.y * seconds));
}

void TTextureScroller::BuildVertices() {
  const TVec2 p = GetPosition();
  const TVec2 q(p.x + size.x, p.y + size.y);
  // One texel per pixel: offset 64 in a texture 256 wide starts at 0.25, and a quad 100 wide ends
  // at about 0.64.
  const TVec2 a(offset_.x / textureSize_.x, offset_.y / textureSize_.y);
  const TVec2 b(a.x + size.x / textureSize_.x, a.y + size.y / textureSize_.y);
  const TVec2 positions[4] = {{p.x, p.y}, {q.x, p.y}, {p.x, q.y}, {q.x, q.y}};
  const TVec2 uvs[4] = {{a.x, a.y}, {b.x, a.y}, {a.x, b.y}, {b.x, b.y}};
  // Clamped before the byte: 1.2 x 255 would otherwise wrap to 50.
  const float alpha = std::clamp(GetAlpha(), 0.0f, 1.0f);
  const auto alphaByte = static_cast<uint32_t>(static_cast<uint8_t>(alpha * 255.0f));
  for (int i = 0; i < 4; ++i) {
    TColoredVertex& v = vertices_[i];
    v.x = positions[i].x;
    v.y = positions[i].y;
    v.z = 0.0f;
    v.w = 0.0f;
    v.diffuse = alphaByte << 24 | 0x00FFFFFFu;
    v.specular = 0xFFFFFFFFu;
    v.u = uvs[i].x;
    v.v = uvs[i].y;
  }
}

void TTextureScroller::Draw(const TDrawSpec& parent, int depth) {
  if (!IsVisible()) return;
  TDrawSpec spec;
  GetDrawSpec().Compose(spec, parent);
  TChildWalk walk(*this);
  // Shared by both loops: the first stops at the first child of layer 0 or above, and the second
  // resumes there after the quad.
  std::size_t i = 0;
  if (depth != 0) {
    for (; i < walk.Size(); ++i) {
      TSprite* child = walk.At(i);
      if (!child) continue;
      if (child->GetLayer() >= 0) break;
      child->Draw(spec, depth - 1);
    }
  }
  if (const auto& texture = GetTexture()) {
    BuildVertices();
    TRenderer* renderer = TRenderer::GetInstance();
    renderer->SetBlendMode(kBlendNormal);
    // Coordinates may pass 1, so the texture must repeat; clamping is put back after the draw for
    // whatever is drawn next.
    renderer->SetTextureWrapMode(kWrapRepeat, kWrapRepeat);
    renderer->SetTexture(texture);
    renderer->DrawIndexedVertices(kPrimitiveTriangleList, TVertexSet::FromVertexBytes(vertices_, 4),
                                  kQuadIndices, 6);
    renderer->SetTextureWrapMode(kWrapClamp, kWrapClamp);
  }
  if (depth != 0) {
    for (; i < walk.Size(); ++i) {
      if (TSprite* child = walk.At(i)) child->Draw(spec, depth - 1);
    }
  }
}

// ---- shared task ------------------------------------------------------------------

TTextureScrollerAnimTask::TTextureScrollerAnimTask(TClock* clock)
    : TAnimTask(clock), lastStep_(GetTime()), lastClock_(clock) {}

TTextureScrollerAnimTask::~TTextureScrollerAnimTask() {
  // A task made by a caller must not clear the pointer to the shared one.
  if (sharedTask == this) sharedTask = nullptr;
}

void TTextureScrollerAnimTask::Add(const std::shared_ptr<TTextureScroller>& scroller) {
  // The set compares by ownership, so adding a scroller twice still moves it once per step.
  if (scroller) scrollers_.insert(scroller);
}

bool TTextureScrollerAnimTask::Step() {
  const uint32_t now = GetTime();
  if (GetClock() != lastClock_) {
    // Readings of two clocks do not subtract: start counting afresh.
    lastClock_ = GetClock();
    lastStep_ = now;
    return !scrollers_.empty();
  }
  // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms, or 0.032
  // s.
  const float seconds = static_cast<float>(now - lastStep_) / 1000.0f;
  for (auto it = scrollers_.begin(); it != scrollers_.end();) {
    if (auto scroller = it->lock()) {
      scroller->Advance(seconds);
      ++it;
    } else {
      it = scrollers_.erase(it);
    }
  }
  lastStep_ = now;
  // Also false when nothing was ever added, so an empty task ends at its first run.
  return !scrollers_.empty();
}

TTextureScrollerAnimTask* FindTextureScrollerTask() { return sharedTask; }

TTextureScrollerAnimTask* GetTextureScrollerTask() {
  if (sharedTask) return sharedTask;
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) {
    LogPrintf("Texture scrollers: no platform to run their task");
    return nullptr;
  }
  sharedTask = new TTextureScrollerAnimTask();
  platform->AddTask(sharedTask);
  sharedTask->Schedule(kScrollPeriodMs, true, true, false);
  return sharedTask;
}
