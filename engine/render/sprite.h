// TSprite: a node of the drawable tree. A sprite has an optional texture, a
// draw spec (TDrawSpec) placing it inside its parent, and children sorted by
// layer (equal layers keep the order they were added in). Children with a
// negative layer draw beneath the sprite's own texture, the others above it.
//
// Sprites live on the heap and are held by std::shared_ptr: a parent holds
// its children by shared handle and each child knows its parent by a plain
// pointer. The same tree answers bounding-rectangle queries and hit tests,
// either by bounding box or by drawing the tree into a one-pixel window and
// reading back the alpha there.
//
// Depths count down by one per level: 0 is the sprite alone, a negative
// depth never reaches 0 and so reaches the whole subtree.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/drawspec.h"
#include "engine/core/rect.h"
#include "engine/files/asset.h"

class TTexture;

class TSprite : public std::enable_shared_from_this<TSprite> {
 public:
  // The class identity (a function whose address names the class).
  static const char* ClassId();

  // Counts the sprite (see GetSpriteCount). Sprites must be owned by a
  // std::shared_ptr; Create makes one.
  explicit TSprite(int layer = 0);
  static std::shared_ptr<TSprite> Create(int layer = 0);
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  virtual const char* GetClassName() const { return "TSprite"; }
  virtual bool IsKindOf(TClassId id) const { return id == &TSprite::ClassId; }
  virtual ~TSprite();

  // Draws the sprite inside the parent's spec: the children of negative
  // layer, the texture, then the other children (to the given depth).
  virtual void Draw(const TDrawSpec& parent, int depth);
  // Detaches the child; false when it is not a child of this sprite.
  virtual bool RemoveChild(const std::shared_ptr<TSprite>& child);
  // The screen rectangle covered by the texture and, to the given depth,
  // the children. Without a texture the sprite's own part is the inverted
  // rectangle (10000000, 10000000, -10000000, -10000000), so that any union
  // replaces it. Returns out.
  virtual TRect& GetRect(TRect& out, const TDrawSpec& parent, int depth);
  // Whether the point is on the sprite: inside the bounding rectangle
  // (right and bottom edges outside) and, unless alphaThreshold < 0, with
  // the drawn alpha at the point at least alphaThreshold.
  virtual bool HitTest(const TPoint& point, const TDrawSpec& parent, int alphaThreshold, int depth);
  // Whether the sprite, visible, draws an opaque pixel of its own texture
  // at the point inside the parent's spec (its children not counted): the
  // texture's CPU-side test (TTexture::OpaqueAt) with the spec the sprite
  // draws it with, so that no device is needed and nothing is read back.
  bool OpaqueAt(const TPoint& point, const TDrawSpec& parent) const;
  // The same test of the sprite's texture with a spec already composed:
  // an animated sprite tests its own frame.
  virtual bool TextureOpaqueAt(const TDrawSpec& spec, const TPoint& point) const;
  // Replaces the texture (an empty handle removes it).
  virtual void SetTexture(const std::shared_ptr<TTexture>& texture);
  // Stable sort of the children by layer.
  virtual void SortChildren();

  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  // A new layer re-sorts the parent's children; an equal one does nothing.
  void SetLayer(int layer);
  int GetLayer() const { return layer_; }
  // Appends the child (after its siblings of equal layer), taking it from
  // its former parent. A child already here stays where it is. The sprite
  // itself and its ancestors are refused with a log line (a cycle).
  void AddChild(const std::shared_ptr<TSprite>& child);

  TSprite* GetParent() const { return parent_; }
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }
  TDrawSpec& GetDrawSpec() { return spec_; }
  const TDrawSpec& GetDrawSpec() const { return spec_; }
  const std::vector<std::shared_ptr<TSprite>>& GetChildren() const { return children_; }

  // Sprites alive in the process (also in the setting "current_sprite_count").
  static int GetSpriteCount();
  // The shared 4 x 4 texture pixel-exact hit tests draw into (empty until
  // the first one, and again once no sprite is left).
  static std::shared_ptr<TTexture> GetHitTestTexture();

 protected:
  // Walks a snapshot of the children taken on entry, so that a child may
  // remove itself or a sibling, or re-sort the list, while the walk runs.
  // Children detached from this sprite meanwhile are skipped. The handles
  // live on one shared stack, so walks allocate nothing once it has grown.
  class TChildWalk {
   public:
    explicit TChildWalk(const TSprite& sprite);
    ~TChildWalk();
    TChildWalk(const TChildWalk&) = delete;
    TChildWalk& operator=(const TChildWalk&) = delete;

    std::size_t Size() const { return end_ - begin_; }
    // The child at position i of the snapshot, or null when it has left
    // the sprite since.
    TSprite* At(std::size_t i) const;

   private:
    const TSprite& sprite_;
    std::size_t begin_;
    std::size_t end_;
  };

 private:
  TDrawSpec spec_;
  TSprite* parent_ = nullptr;
  bool visible_ = true;
  int layer_;
  std::shared_ptr<TTexture> texture_;
  std::vector<std::shared_ptr<TSprite>> children_;
};
