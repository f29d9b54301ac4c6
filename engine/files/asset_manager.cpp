/*
 * Turns asset names into loaded, shared objects. TAssetMap holds owning handles under names with
 * forward slashes, while TAssetManager holds weak ones under per-kind keys, so several maps share
 * an asset for as long as something owns it. AddAsset resolves a name to a file, picks the kind by
 * extension, asks the manager for a live asset and only then calls the kind's loader; Lookup takes
 * the same path when auto load is on. A kind's loader must be set before its files can be loaded.
 */
#include "engine/files/asset_manager.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/file_index.h"

namespace {

// Built on first use, so loaders can be set even during static initialisation of other files.
std::array<TAssetLoader, kAssetKindCount>& Loaders() {
  static std::array<TAssetLoader, kAssetKindCount> loaders;
  return loaders;
}

TAssetManager* gInstance = nullptr;

TString WithForwardSlashes(const TString& name) {
  TString result = name;
  if (result.FindChar('\\') >= 0) result.Replace("\\", "/", TString::kReplaceAll);
  return result;
}

// The extensions tried, in order, when the name as given is not a file.
constexpr const char* kCompletions[] = {".xml", ".anm", ".jpg",  ".jp2", ".png",
                                        ".spx", ".ogg", ".mesh", ".lua"};

struct ExtensionKind {
  const char* extension;
  TAssetKind kind;
};
constexpr ExtensionKind kExtensionKinds[] = {
    {"jpg", TAssetKind::kTexture},         {"png", TAssetKind::kTexture},
    {"jp2", TAssetKind::kTexture},         {"xml", TAssetKind::kAnimatedTexture},
    {"anm", TAssetKind::kAnimatedTexture}, {"ogg", TAssetKind::kSound},
    {"spx", TAssetKind::kSound},           {"lua", TAssetKind::kScriptCode},
    {"mesh", TAssetKind::kModel},
};

// The comparison is case-sensitive and expects the extension without its dot; on a miss, kind
// stays unset.
bool KindOfExtension(const TString& extension, TAssetKind& kind) {
  for (const ExtensionKind& entry : kExtensionKinds) {
    if (std::strcmp(extension.CStr(), entry.extension) == 0) {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

TString DefaultKey(TAssetKind kind, const TString& fullName, const TString& parameters) {
  switch (kind) {
    case TAssetKind::kTexture:
    case TAssetKind::kAnimatedTexture:
      // The full name already ends with the parameter part, so a non-empty
      // one appears twice; the kinds' own caches use the same form.
      return fullName + parameters;
    // The group becomes part of the key: "a.ogg" with "?group=2" gives "a.ogg?group=2;0;2", so one
    // sound in two groups is two assets.
    case TAssetKind::kSound: return MakeAssetKey(fullName, parameters);
    case TAssetKind::kScriptCode:
    case TAssetKind::kModel: break;
  }
  return fullName;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loaders and keys

void SetAssetLoader(TAssetKind kind, TAssetLoader loader) {
  int index = static_cast<int>(kind);
  if (index >= 0 && index < kAssetKindCount) Loaders()[static_cast<std::size_t>(index)] = std::move(loader);
}

void ClearAssetLoaders() {
  for (TAssetLoader& loader : Loaders()) loader = TAssetLoader{};
}

// Skips the six characters of "group=": in "?group=3" the match is at 1 and the number is read
// from 7. Without a group the result is 0, the same as for "group=0".
int GetAssetGroup(const TString& parameters) {
  int at = parameters.Find("group=");
  if (at < 0) return 0;
  return parameters.Substring(at + 6).ToInt();
}

TString MakeAssetKey(const TString& name, const TString& parameters) {
  return TString::Format("%s;%d;%d", name, 0, GetAssetGroup(parameters));
}

// ---------------------------------------------------------------------------
// TAssetManager

TAssetManager::TAssetManager() {
  // The first manager becomes the instance; a later one never replaces it while it lives.
  if (!gInstance) gInstance = this;
}

TAssetManager::~TAssetManager() {
  if (gInstance == this) gInstance = nullptr;
}

TAssetManager* TAssetManager::GetInstance() { return gInstance; }

// A miss inserts an empty entry, whose lock gives null; ReleaseAll clears such entries away.
std::shared_ptr<TAsset> TAssetManager::FindAsset(const TString& name) { return mAssets[name].lock(); }

void TAssetManager::RegisterAsset(const TString& name, const std::shared_ptr<TAsset>& asset) {
  mAssets[name] = asset;
}

void TAssetManager::RemoveAsset(const TString& name) { mAssets.erase(name); }

void TAssetManager::ReleaseAll() {
  // The live assets are collected first: an asset's Release may load or
  // drop other assets, and a kind that removes its own entry when it dies
  // must not pull the map from under this walk.
  std::vector<std::shared_ptr<TAsset>> live;
  live.reserve(mAssets.size());
  for (auto it = mAssets.begin(); it != mAssets.end();) {
    if (std::shared_ptr<TAsset> asset = it->second.lock()) {
      live.push_back(std::move(asset));
      ++it;
    } else {
      // Erase returns the next entry, which is why the loop header does not advance.
      it = mAssets.erase(it);
    }
  }
  // The handles in live keep every asset alive until the loop ends, even if one Release drops
  // another's last owner.
  for (const std::shared_ptr<TAsset>& asset : live) asset->Release();
}

// Walks a snapshot as ReleaseAll does, since a Restore that registers assets would change the map;
// expired entries stay.
void TAssetManager::RestoreAll() {
  std::vector<std::shared_ptr<TAsset>> live;
  live.reserve(mAssets.size());
  for (const auto& entry : mAssets)
    if (std::shared_ptr<TAsset> asset = entry.second.lock()) live.push_back(std::move(asset));
  for (const std::shared_ptr<TAsset>& asset : live) asset->Restore();
}

// ---------------------------------------------------------------------------
// TAssetMap

void TAssetMap::AddAsset(const TString& name, const std::shared_ptr<TAsset>& asset, bool quiet) {
  const TString fullName = WithForwardSlashes(name);
  // A ready asset replaces the entry directly, without a file check or registration with the
  // manager.
  if (asset) {
    mAssets[fullName] = asset;
    return;
  }

  TString fileName = fullName;
  TString parameters;
  int question = fullName.FindChar('?');
  if (question >= 0) {
    // The "?" stays with the parameters, so appending them to the completed file name gives a
    // valid load name.
    parameters = fullName.Substring(question);
    fileName = fullName.Substring(0, question);
  }

  if (!FileExists(fileName)) {
    bool found = false;
    // The order decides between files of the same stem: with both "hero.xml" and "hero.png"
    // present, "hero" becomes the animated texture.
    for (const char* extension : kCompletions) {
      TString candidate = fileName + extension;
      if (FileExists(candidate)) {
        fileName = candidate;
        found = true;
        break;
      }
    }
    if (!found) {
      if (!quiet)
        LogPrintf(
            "TAssetMap::AddAsset: Failed to find asset %s with any standard extension "
            "(jpg/jp2/png/anm/xml/ogg/mesh)",
            fullName);
      return;
    }
  }

  int dot = fileName.FindChar('.', TString::kBackward);
  TString extension = dot >= 0 ? fileName.Substring(dot + 1) : TString();
  const TString loadName = fileName + parameters;

  std::shared_ptr<TAsset> loaded;
  TAssetKind kind;
  if (KindOfExtension(extension, kind)) {
    const TAssetLoader& loader = Loaders()[static_cast<std::size_t>(kind)];
    // The key comes from the name as requested, not the completed one, so by default "hero" and
    // "hero.png" have different keys.
    const TString key =
        loader.makeKey ? loader.makeKey(fullName, parameters) : DefaultKey(kind, fullName, parameters);
    TAssetManager* manager = TAssetManager::GetInstance();
    if (manager && loader.classId) {
      std::shared_ptr<TAsset> cached = manager->FindAsset(key);
      // An asset of another kind under the same key is not reused; the newly loaded one takes over
      // its entry.
      if (cached && cached->IsKindOf(loader.classId)) loaded = std::move(cached);
    }
    if (!loaded && loader.load) loaded = loader.load(loadName);
    if (loaded) {
      if (manager) manager->RegisterAsset(key, loaded);
      mAssets[fullName] = loaded;
    }
  }
  if (!loaded && !quiet) LogPrintf("TAssetMap::AddAsset: Error loading %s", loadName);
}

void TAssetMap::AddAssets(const char* const* names) {
  if (!names) return;
  // The list must end with a null pointer.
  for (; *names; ++names) AddAsset(TString(*names), nullptr, false);
}

// A miss leaves nothing behind: the map cannot be walked or counted, so an
// empty entry would only take room.
TAsset* TAssetMap::Find(const TString& key) const {
  auto it = mAssets.find(key);
  return it != mAssets.end() ? it->second.get() : nullptr;
}

// Reports only what is already held; it never triggers a load.
bool TAssetMap::HasAsset(const TString& name) { return Find(WithForwardSlashes(name)) != nullptr; }

TAsset* TAssetMap::Lookup(const TString& name, TAssetKind kind) {
  const TString key = WithForwardSlashes(name);
  TAsset* found = Find(key);
  if (!found && mAutoLoad) {
    // A failed load stores nothing, so the next Lookup of the name tries the files again.
    AddAsset(key, nullptr, false);
    found = Find(key);
  }
  if (!found) {
    if (kind == TAssetKind::kTexture)
      LogPrintf("Texture asset not found: %s (auto load set to %s)", name, mAutoLoad ? "true" : "false");
    else
      LogPrintf("Sound asset not found: %s", name);
  }
  // The map keeps ownership; the plain pointer is good only while some handle holds the asset.
  return found;
}
