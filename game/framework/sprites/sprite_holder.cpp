/*
 * Keeps sprites sorted by the layer recorded when they were added and draws them under one shared
 * spec. Changes go through AddSprite and RemoveSprite, which keep that order, and Draw walks a
 * copy of the list.
 */
#include "game/framework/sprites/sprite_holder.h"

#include <algorithm>

// The wrapper base is built before spec_, which is fine because its constructor only stores the
// reference.
cSpriteHolder::cSpriteHolder(int32_t order) : cDrawSpecWrapper(spec_), order_(order) {}

cSpriteHolder::~cSpriteHolder() { sprites_.clear(); }

void cSpriteHolder::AddSprite(const std::shared_ptr<TSprite>& sprite) {
  if (!sprite) return;
  if (sprite->GetDrawSpec().blendMode == TDrawSpec::kInheritBlend) sprite->GetDrawSpec().blendMode = 0;
  const int layer = sprite->GetLayer();
  // Adding layer 1 to layers 0, 1, 1, 2 lands just before the 2.
  auto at = std::upper_bound(sprites_.begin(), sprites_.end(), layer,
                             [](int l, const Entry& e) { return l < e.layer; });
  sprites_.insert(at, Entry{layer, sprite});
}

void cSpriteHolder::RemoveSprite(const std::shared_ptr<TSprite>& sprite) {
  auto it =
      std::find_if(sprites_.begin(), sprites_.end(), [&](const Entry& e) { return e.sprite == sprite; });
  if (it != sprites_.end()) sprites_.erase(it);
}

void cSpriteHolder::SetSpriteLayer(const std::shared_ptr<TSprite>& sprite, int layer) {
  if (!sprite) return;
  RemoveSprite(sprite);
  sprite->SetLayer(layer);
  AddSprite(sprite);
}

std::vector<std::shared_ptr<TSprite>> cSpriteHolder::GetSprites() const {
  std::vector<std::shared_ptr<TSprite>> out;
  out.reserve(sprites_.size());
  for (const Entry& e : sprites_) out.push_back(e.sprite);
  return out;
}

void cSpriteHolder::Draw() {
  WriteDrawParams(false);
  if (drawing_) {
    // Drawn again from inside its own draw: walk a copy of its own.
    for (const auto& sprite : GetSprites()) sprite->Draw(spec_, -1);
    return;
  }
  drawing_ = true;
  // Shared pointers in the copy keep a sprite alive if it is removed during the walk.
  walk_.clear();
  for (const Entry& e : sprites_) walk_.push_back(e.sprite);
  for (const auto& sprite : walk_) sprite->Draw(spec_, -1);
  walk_.clear();
  drawing_ = false;
}
