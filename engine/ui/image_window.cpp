/*
 * Implements a window that shows one picture and a slider that uses such a window as its thumb.
 * The picture's window size follows from its texture, scale and quarter turn, and is worked out
 * again when one of them changes. The slider draws its rail itself, while the thumb becomes a
 * child that is placed from the value. Mouse input turns into a new value or a paging request, and
 * the parent chain hears of both through messages.
 */
#include "engine/ui/image_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"
#include "engine/script/message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

namespace {

void RequestRedraw() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

// Nearest integer, halves up.
int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// The left and top edges belong to the rectangle, the right and bottom ones do not: from 0 to 10,
// x = 9 is inside and x = 10 is outside.
bool Inside(const TRect& r, const TPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(bool pass1) {
  if (pass1) SetInternalFlags(kWindowPass1);
  // Covering is the starting state; Init takes the flag off for a picture with alpha.
  SetFlags(GetFlags() | kWindowCovering);
}

TImage::~TImage() {
  PrepareDestruction();
  DestroyChildren();
  texture_.reset();
}

void TImage::SizeToTexture() {
  if (!texture_) return;
  const int w = RoundHalfUp(texture_->GetWidth() * static_cast<double>(scale_));
  const int h = RoundHalfUp(texture_->GetHeight() * static_cast<double>(scale_));
  if (rotated_)
    SetSize(h, w);
  else
    SetSize(w, h);
}

void TImage::SetTexture(const std::shared_ptr<TTexture>& texture, float scale) {
  texture_ = texture;
  scale_ = scale;
  SizeToTexture();
  RequestRedraw();
}

void TImage::SetFlips(int bits) {
  flips_ = bits;
  RequestRedraw();
}

void TImage::SetRotate(bool on) {
  if (on == rotated_) return;
  rotated_ = on;
  SizeToTexture();
  RequestRedraw();
}

void TImage::Init(TWindowStyle* style) {
  const TString image = style->GetString("image", TString());
  const TString mask = style->GetString("mask", TString());
  float scale = static_cast<float>(style->GetNumber("scale", 1.0));
  const bool alpha = style->GetBool("alpha", false);
  const bool mipmap = style->GetBool("mipmap", false);
  // Bit 1 mirrors horizontally and bit 2 vertically, so both together give 3. Draw puts these bits
  // into the draw flags unchanged.
  int flips = 0;
  if (style->GetBool("hflip", false)) flips |= 1;
  if (style->GetBool("vflip", false)) flips |= 2;
  flips_ = flips;
  rotated_ = style->GetBool("rotate", false);
  if (alpha) SetFlags(GetFlags() & ~uint32_t{kWindowCovering});
  const int flags = (mipmap ? 1 : 0) | (alpha ? 2 : 0);
  std::shared_ptr<TTexture> texture;
  // A mask without an image loads nothing; the texture stays null, and Draw then returns at once.
  if (!image.IsEmpty() && !mask.IsEmpty()) {
    texture = TTexture::GetWithMask(image, mask, flags);
  } else if (!image.IsEmpty()) {
    texture = TTexture::Get(image, flags);
  }
  int dw = 0, dh = 0;
  bool full = false;
  if (TPlatform* p = TPlatform::GetInstance()) p->GetDisplayMode(&dw, &dh, &full);
  // Without a display size there is nothing to scale to (a scale of 0 would
  // make the picture vanish).
  if (texture && scale == 1.0f && style->GetBool("autoscale", false) && dw > 0 && dh > 0) {
    const float sx =
        texture->GetWidth() ? static_cast<float>(dw) / static_cast<float>(texture->GetWidth()) : 1.0f;
    const float sy =
        texture->GetHeight() ? static_cast<float>(dh) / static_cast<float>(texture->GetHeight()) : 1.0f;
    // The height ratio is used when it enlarges, otherwise the width ratio. For a picture of 800
    // by 600, a display of 1600 by 1200 gives 2, and one of 600 by 480 has a height ratio of 0.8,
    // so the width ratio 0.75 is taken.
    scale = sy > 1.0f ? sy : sx;
  }
  SetTexture(texture, scale);
  // Runs last, when the window already has the picture's size.
  TWindow::Init(style);
}

void TImage::Draw() {
  if (!texture_ || !TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  TDrawSpec spec(TVec2(0, 0), alpha_, scale_, flips_ | TDrawSpec::kAnchorOffset);
  if (rotated_) {
    // A quarter turn (pi / 2) about a corner would swing the picture out of the window. The offset
    // of one picture height makes up for that; it is unscaled because the spec carries the scale
    // separately.
    spec.offset = TVec2(0, static_cast<float>(texture_->GetHeight()));
    spec.transform = RotationMatrix(1.5707964f) * spec.transform;
  }
  texture_->Draw(spec);
}

// ---------------------------------------------------------------------------
// TSlider

TSlider::TSlider() : thumb_(new TImage(true)) {}

TSlider::~TSlider() {
  PrepareDestruction();
  DestroyChildren();
  // A thumb never added is still this slider's own.
  if (!thumbAdded_) TWindow::Destroy(thumb_);
  thumb_ = nullptr;
}

void TSlider::RemoveChild(TWindow* child) {
  // The destruction test keeps the slider's own teardown out of this branch. Otherwise the pointer
  // is dropped before the base class lets the child go, and a running drag ends because there is
  // nothing left to drag.
  if (child && child == thumb_ && thumbAdded_ && !IsBeingDestroyed()) {
    LogPrintf("Slider '%s': its thumb was taken away; the slider goes on without one", GetName());
    thumb_ = nullptr;
    thumbAdded_ = false;
    dragging_ = 0;
  }
  TWindow::RemoveChild(child);
}

void TSlider::SendUp(int kind) {
  if (TWindow* parent = GetParent()) parent->SendMessageToParents(new TMessage(kind, GetName(), nullptr));
}

void TSlider::SetValue(float value, bool silent) {
  // Comparisons with NaN are false, so the clamp below would let it through.
  if (std::isnan(value)) value = 0.0f;
  value_ = std::clamp(value, 0.0f, 1.0f);
  PlaceThumb();
  // Sent last, when value and thumb position already agree, and also when the value did not
  // change.
  if (!silent) SendUp(kSliderValChanged);
}

// The thumb travels the slider's length less its own: with a width of 200 and a thumb of 20, value
// 0.5 gives position 90 and value 1 gives 180, flush with the end. Fractions are cut off.
void TSlider::PlaceThumb() {
  if (!thumb_) return;
  if (horizontal_) {
    thumb_->SetPosition(static_cast<int>(value_ * static_cast<float>(GetWidth() - thumb_->GetWidth())),
                        crossOffset_);
  } else {
    thumb_->SetPosition(crossOffset_,
                        static_cast<int>(value_ * static_cast<float>(GetHeight() - thumb_->GetHeight())));
  }
}

// Only stores the pictures. The breadth follows at the next Relayout, which Init reaches through
// SetThumbTextures.
void TSlider::SetRailTextures(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
                              const std::shared_ptr<TTexture>& bottom) {
  railTextures_[0] = top;
  railTextures_[1] = middle;
  railTextures_[2] = bottom;
}

void TSlider::SetThumbTextures(const std::shared_ptr<TTexture>& normal,
                               const std::shared_ptr<TTexture>& over) {
  thumbTextures_[0] = normal;
  thumbTextures_[1] = over;
  if (thumb_) {
    // The thumb takes its picture, and with it its size, before Relayout measures it. A refused
    // AddChild leaves thumbAdded_ false, so a later call tries again.
    thumb_->SetTexture(normal, scale_);
    if (!thumbAdded_) thumbAdded_ = AddChild(thumb_, true);
  }
  Relayout();
}

// Sets the breadth and keeps the length. Rail pictures count by their width in both directions,
// since Draw turns them for a horizontal slider. A rail 10 wide at scale 2 needs 20; a thumb 24
// across with an offset of -3 needs 27, so the breadth becomes 27. The thumb is not moved here.
void TSlider::Relayout() {
  int breadth = 0;
  for (const auto& t : railTextures_) {
    if (t) breadth = std::max(breadth, static_cast<int>(scale_ * static_cast<float>(t->GetWidth())));
  }
  if (thumb_) {
    breadth =
        std::max(breadth, std::abs(crossOffset_) + (horizontal_ ? thumb_->GetHeight() : thumb_->GetWidth()));
  }
  breadth_ = breadth;
  if (horizontal_)
    SetSize(GetWidth(), breadth);
  else
    SetSize(breadth, GetHeight());
}

void TSlider::Init(TWindowStyle* style) {
  TWindow::Init(style);
  // A repeated Init runs only the base class part; pictures, value and thumb are set up once.
  if (initialised_) return;
  initialised_ = true;
  const int w = LuaNumberToInt(style->GetNumber("w", 0));
  const int h = LuaNumberToInt(style->GetNumber("h", 0));
  // The default of -1 marks a missing entry. The shape then decides: 200 by 20 is horizontal, and
  // a square is vertical.
  if (style->GetNumber("hslider", -1) >= 0) {
    horizontal_ = style->GetBool("hslider", false);
  } else {
    horizontal_ = h < w;
  }
  const TString railTop = style->GetString("railtop", TString());
  const TString railMid = style->GetString("railmid", TString());
  const TString railBot = style->GetString("railbot", TString());
  const TString thumb = style->GetString("sliderimage", TString());
  const TString thumbOver = style->GetString("sliderrollimage", TString());
  const TString name = style->GetString("name", TString());
  scale_ = static_cast<float>(style->GetNumber("scale", 1.0));
  crossOffset_ = style->GetInt("yoffset", 0);
  SetValue(static_cast<float>(style->GetNumber("value", 0.0)), true);
  auto get = [](const TString& file) { return file.IsEmpty() ? nullptr : TTexture::Get(file, 0); };
  const std::shared_ptr<TTexture> normal = get(thumb);
  const std::shared_ptr<TTexture> over = get(thumbOver);
  SetName(name);
  SetRailTextures(get(railTop), get(railMid), get(railBot));
  SetThumbTextures(normal, over);
  // The value was set before the thumb had its picture and size, so its position is worked out
  // again.
  PlaceThumb();
  if (thumb_ && !thumbAdded_) {
    thumbAdded_ = AddChild(thumb_, true);
    Relayout();
  }
}

void TSlider::Draw() {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!renderer) return;
  TBegin2dGuard guard;
  renderer->SetBlendMode(kBlendNormal);
  renderer->SetCullMode(kCullNone);
  const int length = horizontal_ ? GetWidth() : GetHeight();
  const int across = horizontal_ ? GetHeight() : GetWidth();
  auto pieceLength = [this](const std::shared_ptr<TTexture>& t) {
    return t ? scale_ * static_cast<float>(t->GetHeight()) : 0.0f;
  };
  // The middle piece fills what the end pieces leave: a length of 200 with ends of 16 each gives
  // 168. When the ends alone are longer than the slider this goes below 0, and the loop uses 0
  // instead.
  const float middle =
      static_cast<float>(length) - pieceLength(railTextures_[0]) - pieceLength(railTextures_[2]);
  // The opacity becomes the top byte over white: 0.5 gives 127.5, rounded to 128, so the colour is
  // 0x80FFFFFF.
  const uint32_t white =
      (static_cast<uint32_t>(std::lround(std::clamp(opacity_, 0.0f, 1.0f) * 255.0f)) << 24) | 0xFFFFFFu;
  float along = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const std::shared_ptr<TTexture>& t = railTextures_[i];
    if (!t) continue;
    const float len = i == 1 ? std::max(0.0f, middle) : pieceLength(t);
    const float wid = scale_ * static_cast<float>(t->GetWidth());
    // Centred on whole pixels: the halving is meant to drop the odd pixel.
    const float cross =
        static_cast<float>((across - t->GetWidth()) / 2);  // NOLINT(bugprone-integer-division)
    const TPoint surface = t->GetSurfaceSize();
    // The picture may fill only part of its surface: 100 pixels on a surface 128 wide end at u =
    // 0.78125, which keeps the unused rest out of the rail.
    const float umax = surface.x ? static_cast<float>(t->GetWidth()) / static_cast<float>(surface.x) : 1.0f;
    const float vmax = surface.y ? static_cast<float>(t->GetHeight()) / static_cast<float>(surface.y) : 1.0f;
    // Corners: (across position, along position, u, v); the picture's
    // height runs along the slider.
    struct Corner {
      float c, a, u, v;
    } corners[4] = {{cross, along, 0, 0},
                    {cross + wid, along, umax, 0},
                    {cross + wid, along + len, umax, vmax},
                    {cross, along + len, 0, vmax}};
    TColoredVertex v[6];
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) {
      const Corner& c = corners[order[k]];
      // A horizontal slider exchanges the axes and also reverses the across direction, which makes
      // this a quarter turn and not a mirror image. With 20 across, c = 0 lands at y = 20 and c =
      // 20 at y = 0.
      v[k].x = horizontal_ ? c.a : c.c;
      v[k].y = horizontal_ ? static_cast<float>(across) - c.c : c.a;
      v[k].z = 0.1f;
      v[k].w = 0.5f;
      v[k].diffuse = white;
      v[k].u = c.u;
      v[k].v = c.v;
    }
    renderer->SetTexture(t);
    renderer->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 6));
    along += len;
  }
  renderer->SetTexture(nullptr);
}

bool TSlider::OnThumb(const TPoint& point) const {
  // The thumb's rectangle is in this slider's coordinates only while the thumb is its child.
  return thumb_ && thumb_->GetParent() == this && Inside(thumb_->GetRect(), point);
}

void TSlider::ShowThumb(bool over) {
  if (!thumb_) return;
  // Without a rollover picture the normal one stays.
  const std::shared_ptr<TTexture>& t = over && thumbTextures_[1] ? thumbTextures_[1] : thumbTextures_[0];
  // SetTexture resizes the thumb and asks for a redraw, so it is called only on a real change and
  // not at each mouse move.
  if (thumb_->GetTexture() != t) thumb_->SetTexture(t, scale_);
}

bool TSlider::OnMouseDown(const TPoint* point) {
  if (!thumb_ || thumb_->GetParent() != this) return false;
  if (OnThumb(*point)) {
    dragging_ = 1;
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->AddHover(this);
    return true;
  }
  const TRect t = thumb_->GetRect();
  // Only the position along the slider counts. With a thumb from 90 to 110, a click at 50 pages up
  // and one at 150 pages down; a click level with the thumb but beside it also pages down. The
  // value stays as it is: moving it is left to whoever gets the message.
  const bool before = horizontal_ ? point->x < t.left : point->y < t.top;
  SendUp(before ? kSliderPageUp : kSliderPageDown);
  return true;
}

bool TSlider::OnMouseMove(const TPoint* point) {
  TWindowManager* wm = TWindowManager::GetInstance();
  ShowThumb(OnThumb(*point) || dragging_);
  // A drag keeps the hover entry and the rollover picture even when the pointer is outside the
  // slider.
  if (Inside(GetLocalRect(), *point) || dragging_) {
    if (wm) wm->AddHover(this);
  } else {
    if (wm) wm->RemoveHover(this);
    ShowThumb(false);
  }
  if (!dragging_) return false;
  const int length = horizontal_ ? GetWidth() : GetHeight();
  // A slider without length has no position to drag to.
  if (length <= 0) return true;
  const int along = horizontal_ ? point->x : point->y;
  // The pointer is measured against the whole length, while PlaceThumb uses the length less the
  // thumb. At x = 50 of 200 the value is 0.25 and a thumb of 20 starts at 45, so it stays under
  // the pointer. Positions beyond the ends are clamped by SetValue.
  SetValue(static_cast<float>(along) / static_cast<float>(length), false);
  return true;
}

bool TSlider::OnMouseUp(const TPoint* point) {
  if (!dragging_) return false;
  // Cleared first, so that whoever receives the message below finds the drag finished.
  dragging_ = 0;
  ShowThumb(OnThumb(*point));
  if (!Inside(GetLocalRect(), *point)) {
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->RemoveHover(this);
    ShowThumb(false);
  }
  SendUp(kSliderMouseUp);
  return true;
}

bool TSlider::OnMouseLeave() {
  // Leaving the window does not end a drag; OnMouseUp does.
  if (dragging_) return true;
  ShowThumb(false);
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->RemoveHover(this);
  return true;
}
