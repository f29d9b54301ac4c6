// cSpriteHolder: one drawing layer of a scene. Its sprites draw as a group
// under the holder's own draw parameters (position, scale, rotation; the
// holder's alpha is not applied), lowest sprite layer first, sprites of
// equal layer in the order they were added.
//
// A holder is a TTask by type only (its step does nothing and never ends);
// it is owned by the scene that makes it, never by a task list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/drawspec.h"
#include "engine/core/task.h"
#include "engine/render/sprite.h"
#include "game/framework/sprites/sprite_ext.h"

class cSpriteHolder : public TTask, public cDrawSpecWrapper {
 public:
  explicit cSpriteHolder(int32_t order = 0);
  ~cSpriteHolder() override;

  bool Run() override { return true; }

  // Inserts the sprite after those of its layer already held. A sprite whose
  // own blend mode is "inherit" gets normal blending, so that the holder's
  // mode is not handed down to it. The same sprite may be held twice.
  void AddSprite(const std::shared_ptr<TSprite>& sprite);
  // Removes the first entry of the sprite; nothing when it is not held.
  void RemoveSprite(const std::shared_ptr<TSprite>& sprite);
  // Sets the sprite's layer and moves it to its new place.
  void SetSpriteLayer(const std::shared_ptr<TSprite>& sprite, int layer);
  // Draws every sprite (whole subtrees) inside the holder's spec.
  void Draw();
  // Kept for scene code that calls it after building a layer; does nothing.
  void RenderMerged() {}

  int32_t GetOrder() const { return order_; }
  // The held sprites in drawing order.
  std::vector<std::shared_ptr<TSprite>> GetSprites() const;
  std::size_t Size() const { return sprites_.size(); }
  const TDrawSpec& GetDrawSpec() const { return spec_; }

 private:
  TDrawSpec spec_;
  // Each sprite with the layer it had when added: the order changes only
  // through the holder, whatever happens to the sprite's layer meanwhile.
  struct Entry {
    int layer;
    std::shared_ptr<TSprite> sprite;
  };
  std::vector<Entry> sprites_;
  int32_t order_;
  // A copy of the set walked by Draw, so that a sprite may change the holder
  // while it draws (kept to reuse its storage).
  std::vector<std::shared_ptr<TSprite>> walk_;
  bool drawing_ = false;
};
