// TAsset: the common base of everything the engine loads once from a file and
// shares (textures, animated textures, models, sounds, compiled scripts).
//
// Assets are owned through std::shared_ptr. Each asset keeps a weak reference
// to itself (enable_shared_from_this), so code holding a plain pointer can get
// a handle that shares ownership with the existing owners (AssetCast).
//
// Class identity: every asset kind has a static ClassId function; the
// function's address identifies the kind. Each returns its own class name, so
// no two of them can ever be folded into one function by the linker.
// IsKindOf compares the kind's own id first and then asks its base.
#pragma once

#include <memory>

class TAsset;

using TClassId = const char* (*)();

class TAsset : public std::enable_shared_from_this<TAsset> {
 public:
  TAsset() = default;
  TAsset(const TAsset&) = delete;
  TAsset& operator=(const TAsset&) = delete;

  static const char* ClassId();

  virtual const char* GetClassName() const { return "TAsset"; }
  virtual bool IsKindOf(TClassId id) const { return id == &TAsset::ClassId; }
  virtual ~TAsset() = default;
  // Drops display-device data before the display changes.
  virtual void Release() {}
  // Rebuilds display-device data after the display was restored.
  virtual void Restore() {}
};

// A shared handle of kind T to the asset: empty for a null pointer, for an
// asset of another kind, and for an asset that no shared handle owns.
// T needs a static ClassId and must derive from TAsset.
template <class T>
std::shared_ptr<T> AssetCast(TAsset* asset) {
  if (!asset || !asset->IsKindOf(&T::ClassId)) return nullptr;
  std::shared_ptr<TAsset> self = asset->weak_from_this().lock();
  if (!self) return nullptr;
  return std::static_pointer_cast<T>(self);
}

template <class T>
std::shared_ptr<T> AssetCast(const std::shared_ptr<TAsset>& asset) {
  return AssetCast<T>(asset.get());
}
