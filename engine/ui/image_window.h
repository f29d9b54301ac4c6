// TImage shows one texture, scaled, mirrored or turned a quarter turn, and
// takes the size of the scaled picture. TSlider is a horizontal or vertical
// slider with a value from 0 to 1: a rail of three pictures (start, middle
// stretched, end) and a thumb that can be dragged; clicks beside the thumb
// ask the parent to page.
#pragma once

#include <memory>

#include "engine/ui/window.h"

class TTexture;

class TImage : public TWindow {
 public:
  explicit TImage(bool pass1 = false);
  ~TImage() override;

  static TWindow* Creator() { return new TImage(false); }
  static TWindowClassId GetCreator() { return &TImage::Creator; }
  const char* ClassName() const override { return "TImage"; }
  bool IsKindOf(TWindowClassId id) const override { return id == &TImage::Creator || TWindow::IsKindOf(id); }

  void Init(TWindowStyle* style) override;
  void Draw() override;

  // Sizes the window to the scaled picture (sides exchanged when turned).
  void SetTexture(const std::shared_ptr<TTexture>& texture, float scale);
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }
  float GetScale() const { return scale_; }
  void SetFlips(int bits);
  int GetFlips() const { return flips_; }
  void SetRotate(bool on);
  bool IsRotated() const { return rotated_; }
  void SetAlpha(float alpha) { alpha_ = alpha; }
  float GetAlpha() const { return alpha_; }

 private:
  void SizeToTexture();

  std::shared_ptr<TTexture> texture_;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int flips_ = 0;
  bool rotated_ = false;
};

class TSlider : public TWindow {
 public:
  TSlider();
  ~TSlider() override;

  static TWindow* Creator() { return new TSlider(); }
  static TWindowClassId GetCreator() { return &TSlider::Creator; }
  const char* ClassName() const override { return "TSlider"; }
  bool IsKindOf(TWindowClassId id) const override { return id == &TSlider::Creator || TWindow::IsKindOf(id); }
  TSlider* CastToSlider() override { return this; }

  void Init(TWindowStyle* style) override;
  void Draw() override;
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;
  bool OnMouseLeave() override;
  // The thumb leaving (a script deleted it, or moved it elsewhere) is logged;
  // the slider goes on without one (it keeps its value; clicks pass it by).
  void RemoveChild(TWindow* child) override;

  float GetValue() const { return value_; }
  // Clamped to 0 .. 1 (NaN gives 0); unless silent, kSliderValChanged goes
  // up from the parent.
  void SetValue(float value, bool silent);
  void SetRailTextures(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
                       const std::shared_ptr<TTexture>& bottom);
  void SetThumbTextures(const std::shared_ptr<TTexture>& normal, const std::shared_ptr<TTexture>& over);
  void Relayout();
  void PlaceThumb();
  bool IsHorizontal() const { return horizontal_; }
  bool IsDragging() const { return dragging_ != 0; }
  // None once the thumb was taken away.
  TImage* GetThumb() const { return thumb_; }

 private:
  void SendUp(int kind);
  bool OnThumb(const TPoint& point) const;
  void ShowThumb(bool over);

  int dragging_ = 0;
  bool initialised_ = false;
  bool thumbAdded_ = false;  // the thumb became a child (it is no longer ours alone)
  TImage* thumb_;
  std::shared_ptr<TTexture> thumbTextures_[2];
  std::shared_ptr<TTexture> railTextures_[3];
  float value_ = 0.0f;
  float scale_ = 1.0f;
  float opacity_ = 1.0f;
  int crossOffset_ = 0;
  int breadth_ = 0;
  bool horizontal_ = false;
};
