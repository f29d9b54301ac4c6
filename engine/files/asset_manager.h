// The asset cache and named asset collections.
//
// TAssetManager maps asset names to weak references: an asset lives only as
// long as something holds a shared handle to it, and is found again by name
// while it lives. It also tells every live asset to drop and rebuild its
// display-device data around display changes. One manager exists per
// platform; it is reachable through TAssetManager::GetInstance while it lives.
//
// TAssetMap is a named collection of shared handles that an object uses to
// load and keep its assets by plain file names: a missing extension is
// completed from the files present, and the extension chooses the kind.
//
// The kinds themselves (textures, animated textures, sounds, compiled scripts,
// models) live in the layers above this one. Each registers its loader with
// SetAssetLoader when the engine starts; a kind without a loader fails to load
// like a broken file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/tstring.h"
#include "engine/files/asset.h"

class TTexture;
class TSound;

// ---------------------------------------------------------------------------
// Kinds and their loaders

enum class TAssetKind : int {
  kTexture,          // ".jpg", ".png", ".jp2"
  kAnimatedTexture,  // ".xml", ".anm"
  kSound,            // ".ogg", ".spx"
  kScriptCode,       // ".lua"
  kModel,            // ".mesh"
};
inline constexpr int kAssetKindCount = 5;

struct TAssetLoader {
  // The kind's class identity: a cached asset is taken only when it is of
  // this kind.
  TClassId classId = nullptr;
  // The name under which the asset manager caches the kind, from the map's
  // full name (its parameter part included) and the parameter part alone
  // ("?..." or empty). Empty function: the kind's usual key (textures and
  // animated textures: full name + parameter part; sounds: MakeAssetKey;
  // scripts and models: the full name).
  std::function<TString(const TString& fullName, const TString& parameters)> makeKey;
  // Loads the asset from the completed file name with its parameter part;
  // an empty handle when it cannot.
  std::function<std::shared_ptr<TAsset>(const TString& loadName)> load;
};

// Installs (or, with an empty loader, removes) the loader of a kind.
void SetAssetLoader(TAssetKind kind, TAssetLoader loader);
void ClearAssetLoaders();

// The cache key of a sound-like asset: "%s;%d;%d" of the name, 0 and the
// group, which is the decimal number after "group=" in the parameter text
// (0 when the text is empty or has none).
TString MakeAssetKey(const TString& name, const TString& parameters);
// The group number of a parameter text ("?group=3" gives 3), else 0.
int GetAssetGroup(const TString& parameters);

// ---------------------------------------------------------------------------
// TAssetManager

class TAssetManager {
 public:
  // The first manager constructed while none exists becomes the instance;
  // it stops being the instance when it is destroyed.
  TAssetManager();
  virtual ~TAssetManager();
  TAssetManager(const TAssetManager&) = delete;
  TAssetManager& operator=(const TAssetManager&) = delete;

  // The platform's manager, or null when there is none.
  static TAssetManager* GetInstance();

  // The asset registered under the name, or empty when none was or it no
  // longer lives. A name that was never registered is left in the map
  // with an empty entry.
  std::shared_ptr<TAsset> FindAsset(const TString& name);
  // Stores a weak reference under the name, replacing an earlier one.
  void RegisterAsset(const TString& name, const std::shared_ptr<TAsset>& asset);
  void RemoveAsset(const TString& name);
  // In name order: removes the entries whose asset no longer lives (or
  // never did) and calls Release on every live asset.
  void ReleaseAll();
  // In name order: calls Restore on every live asset.
  void RestoreAll();
  // Entries of the map, expired and empty ones included.
  int GetAssetCount() const { return static_cast<int>(mAssets.size()); }

 private:
  std::map<TString, std::weak_ptr<TAsset>, TStringLess> mAssets;
};

// ---------------------------------------------------------------------------
// TAssetMap

class TAssetMap {
 public:
  TAssetMap() = default;
  virtual ~TAssetMap() = default;
  TAssetMap(const TAssetMap&) = delete;
  TAssetMap& operator=(const TAssetMap&) = delete;

  // Every operation first turns "\" into "/" in the name. The map's key is
  // that name as given, parameter part ("?...") included, without any
  // extension that loading added.

  // Stores a given asset under the name; with an empty handle, loads the
  // asset for the name (quiet: without the two log lines of loading).
  void AddAsset(const TString& name, const std::shared_ptr<TAsset>& asset, bool quiet);
  // AddAsset with an empty handle, not quiet, for each name of an array
  // that ends with a null pointer.
  void AddAssets(const char* const* names);
  // True when a non-empty handle is stored under the name.
  bool HasAsset(const TString& name);
  // Drops every handle.
  void Clear() { mAssets.clear(); }

  // The texture or sound stored under the name. When nothing is stored
  // there, auto-load loads it first; when there is still nothing, a line
  // is logged and the handle is empty. An asset of another kind gives an
  // empty handle without a line. The type parameter lets the layer that
  // defines the kind (or a test) name it.
  template <class T = TTexture>
  std::shared_ptr<T> GetTexture(const TString& name) {
    return AssetCast<T>(Lookup(name, TAssetKind::kTexture));
  }
  template <class T = TSound>
  std::shared_ptr<T> GetSound(const TString& name) {
    return AssetCast<T>(Lookup(name, TAssetKind::kSound));
  }

  // Loads missing assets on GetTexture and GetSound; off for a new map.
  bool mAutoLoad = false;

 private:
  TAsset* Lookup(const TString& name, TAssetKind kind);
  TAsset* Find(const TString& key) const;

  std::map<TString, std::shared_ptr<TAsset>, TStringLess> mAssets;
};
