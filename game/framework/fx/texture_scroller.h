// TTextureScroller: a sprite showing a rectangle of a repeating texture
// whose texture coordinates slide at a constant speed (drifting clouds,
// flowing water). One shared task moves every scroller by the time passed
// on its clock since its last run.
//
// The quad is placed by the draw parameters' position and the size alone:
// the parent's transform and the parameters' scale and rotation do not apply
// to it; the parameters' alpha does.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/vec.h"
#include "engine/render/vertex_set.h"
#include "game/framework/sprites/sprite_ext.h"

class TTexture;
class TTextureScrollerAnimTask;

class TTextureScroller : public cSpriteExt {
 public:
  static const char* ClassId();

  explicit TTextureScroller(int layer = 0);
  ~TTextureScroller() override;

  // A scroller on the layer showing the texture (none: it draws nothing of
  // its own), moved by the given task or, without one, the shared task.
  static std::shared_ptr<TTextureScroller> Create(int layer, const std::shared_ptr<TTexture>& texture,
                                                  TTextureScrollerAnimTask* task = nullptr);

  // The same with the texture of the name from the resource manager.
  static std::shared_ptr<TTextureScroller> Create(int layer, const TString& textureName,
                                                  TTextureScrollerAnimTask* task = nullptr);

  const char* GetClassName() const override { return "TTextureScroller"; }
  bool IsKindOf(TClassId id) const override {
    return id == &TTextureScroller::ClassId || TSprite::IsKindOf(id);
  }
  void Draw(const TDrawSpec& parent, int depth) override;

  // The offset, each coordinate wrapped into the texture by the C library's
  // fmod (keeping the sign of texture size + value). A coordinate that
  // cannot be wrapped (texture size 0, values that are not finite) keeps
  // its previous value.
  void SetOffset(const TVec2& offset);
  const TVec2& GetOffset() const { return offset_; }
  // Offset + speed x seconds.
  void Advance(float seconds);
  // Fills the four vertices from the parameters, size, offset and alpha.
  void BuildVertices();

  const TVec2& GetTextureSize() const { return textureSize_; }
  const TColoredVertex* GetVertices() const { return vertices_; }

  // The quad's width and height in pixels.
  TVec2 size{100.0f, 100.0f};
  // Texels per second.
  TVec2 speed;

 private:
  TVec2 offset_;
  TVec2 textureSize_;
  TColoredVertex vertices_[4];
};

// Moves its scrollers by the elapsed time of its clock. Ends (and is deleted
// by its task list) once no scroller is left.
class TTextureScrollerAnimTask : public TAnimTask {
 public:
  explicit TTextureScrollerAnimTask(TClock* clock = nullptr);
  ~TTextureScrollerAnimTask() override;
  TTextureScrollerAnimTask(const TTextureScrollerAnimTask&) = delete;
  TTextureScrollerAnimTask& operator=(const TTextureScrollerAnimTask&) = delete;

  // A step on a clock other than the last step's only takes the new clock's
  // time as the base.
  bool Step() override;

  void Add(const std::shared_ptr<TTextureScroller>& scroller);
  std::size_t Size() const { return scrollers_.size(); }
  uint32_t GetLastStepTime() const { return lastStep_; }

 private:
  std::set<std::weak_ptr<TTextureScroller>, std::owner_less<std::weak_ptr<TTextureScroller>>> scrollers_;
  uint32_t lastStep_;
  const TClock* lastClock_;
};

// The shared task, made on first use on the platform's task list and run
// every 15 ms; null (logged) without a platform.
TTextureScrollerAnimTask* GetTextureScrollerTask();
// The shared task or null; never makes one.
TTextureScrollerAnimTask* FindTextureScrollerTask();
