// TTextSprite: a sprite that draws a laid-out text in a box of fixed size,
// placed, scaled and turned by the sprite tree's composed draw spec. The
// anchor is the point of the box that sits on the sprite's origin (set by
// the alignment). It may carry a texture and children like any sprite.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/vec.h"
#include "engine/render/sprite.h"
#include "engine/ui/text_graphic.h"

class TTextSprite : public TSprite {
 public:
  static const char* ClassId();

  TTextSprite(uint32_t boxWidth, uint32_t boxHeight, int layer = 0);
  static std::shared_ptr<TTextSprite> Create(uint32_t boxWidth, uint32_t boxHeight, int layer = 0);
  ~TTextSprite() override;

  const char* GetClassName() const override { return "TTextSprite"; }
  bool IsKindOf(TClassId id) const override { return id == &TTextSprite::ClassId || TSprite::IsKindOf(id); }
  void Draw(const TDrawSpec& parent, int depth) override;
  // Inside the sprite's rectangle (texture and children; the text box does
  // not count), left and top inclusive; no visibility or alpha test.
  bool HitTest(const TPoint& point, const TDrawSpec& parent, int alphaThreshold, int depth) override;

  void SetText(const TString& text) { text_->SetText(text); }
  void SetFont(const TString& face) { text_->SetFont(face); }
  void SetFontSize(int size) { text_->SetFontSize(size); }
  void SetColor(const TColor& color) { text_->SetColor(color); }
  // Alignment flags of TTextGraphic; they also move the anchor.
  void SetAlignment(int flags);
  int GetAlignment() const { return alignment_; }
  uint32_t GetBoxWidth() const { return boxWidth_; }
  uint32_t GetBoxHeight() const { return boxHeight_; }
  void SetLineSpacing(int spacing) { lineSpacing_ = spacing; }
  TVec2 GetAnchor() const { return anchor_; }
  TTextGraphic& GetTextGraphic() { return *text_; }

 private:
  uint32_t boxWidth_;
  uint32_t boxHeight_;
  int alignment_ = 0;
  int lineSpacing_ = 0;
  TVec2 anchor_;
  std::unique_ptr<TTextGraphic> text_;
};
