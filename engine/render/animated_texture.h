// TAnimatedTexture: a texture whose image is a sheet of frames described by
// an animation file (".xml" or ".anm", see animation_file.h). It draws its
// current frame: the frame's rectangle of the sheet, placed by the frame's
// registration point, with the frame's transform and alpha. Animated
// textures are assets shared by name; the current frame is the texture's,
// so sprites sharing one select theirs right before they draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/render/animation_file.h"
#include "engine/render/texture.h"

class TAlphaMask;

class TAnimatedTexture : public TTexture {
 public:
  static const char* ClassId();

  // The texture cached under MakeAssetName(name, image, mask), else a new
  // one loaded from the file; empty (with a log line) when loading fails.
  // The name may leave out ".xml" or ".anm". A non-empty image or mask name
  // replaces the file's.
  static std::shared_ptr<TAnimatedTexture> Get(const TString& name, const TString& image = TString(),
                                               const TString& mask = TString());
  // name + ":" + image + ":" + mask.
  static TString MakeAssetName(const TString& name, const TString& image, const TString& mask);

  ~TAnimatedTexture() override;

  const char* GetClassName() const override { return "TAnimatedTexture"; }
  bool IsKindOf(TClassId id) const override {
    return id == &TAnimatedTexture::ClassId || TTexture::IsKindOf(id);
  }
  // Draws the current frame (nothing when it is -1 or out of range).
  void Draw(const TDrawSpec& spec) override;
  // Whether the current frame, drawn with the spec, puts an opaque pixel at
  // the screen point (see TTexture::OpaqueAt).
  bool OpaqueAt(const TDrawSpec& spec, const TPoint& point) const override;
  // The same for the frame of the index, drawn as Draw would draw it with
  // that frame current: the frame's alpha mask, read from the sheet as it
  // loaded, says which of its texels are opaque (a frame without one, the
  // sheet having been loaded by another loader, counts all of them).
  bool FrameOpaqueAt(int index, const TDrawSpec& spec, const TPoint& point) const;
  // The frame's alpha mask; null out of range or without one.
  const TAlphaMask* FrameMask(int index) const;
  // The bytes the frames' masks take (a mask shared by frames of one
  // rectangle counted once).
  std::size_t MaskBytes() const;
  // The current frame's size (a frame of width 0 stands for the whole
  // sheet); 0 without frames or with the current frame out of range.
  int GetWidth() const override;
  int GetHeight() const override;

  int GetFrameCount() const { return record_.GetFrameCount(); }
  // Ignored below -1 and from the frame count on; -1 draws nothing.
  void SetCurrentFrame(int index);
  int GetCurrentFrame() const { return record_.currentFrame; }
  // The first frame of that name, or -1.
  int GetFrameByName(const TString& name) const;
  // (x, y, x + w, y + h) of the frame; all 0 out of range.
  TRect GetFrameRect(int index) const;
  // The frame's registration point; (0, 0) out of range.
  TPoint GetFrameOrigin(int index) const;
  // The offset that places the frame's registration point on the origin
  // under the mirror flags of a draw spec (mirrored: measured from the
  // other edge); (0, 0) out of range.
  TVec2 GetFrameOffset(int index, int flags) const;
  // The frame, or null out of range.
  const TAnimFrame* GetFrame(int index) const;
  const TString& GetScript() const { return record_.script; }
  const TString& GetFolder() const { return record_.folder; }
  const TAnimationRecord& GetRecord() const { return record_; }

 private:
  TAnimatedTexture() = default;
  bool Load(const TString& name, const TString& image, const TString& mask);
  // The spec Draw draws the frame of the index with: its registration
  // point, transform, source rectangle and alpha.
  TDrawSpec FrameSpec(int index, const TDrawSpec& spec) const;
  // Each frame's mask of the decoded sheet (frames of one rectangle share
  // one).
  void KeepFrameMasks(const uint8_t* pixels, int pitch, int width, int height);
  // The width and height a frame draws with.
  int FrameWidth(const TAnimFrame& frame) const;
  int FrameHeight(const TAnimFrame& frame) const;

  TAnimationRecord record_;
  std::vector<std::shared_ptr<const TAlphaMask>> frameMasks_;
};
