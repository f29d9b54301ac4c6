/*
 * Compiles a script file to a precompiled chunk and hands it out as a shared asset. Get first asks
 * the asset cache; on a miss it compiles in a temporary state, dumps the function to bytes and
 * registers the result under the file name. The installed loader goes the same way, with the
 * search path of that moment.
 */
#include "engine/script/script_code.h"

#include <string>
#include <utility>

#include "engine/files/asset_manager.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/script/script.h"

namespace {

int AppendPiece(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace

const char* TScriptCode::ClassId() { return "TScriptCode"; }

std::shared_ptr<TScriptCode> TScriptCode::FromAsset(const std::shared_ptr<TAsset>& asset) {
  return AssetCast<TScriptCode>(asset);
}

std::shared_ptr<TScriptCode> TScriptCode::Get(const TString& fileName, const TString& searchPath,
                                              TString* error) {
  if (fileName.IsEmpty()) return nullptr;
  TAssetManager* assets = TAssetManager::GetInstance();
  if (assets) {
    if (auto cached = FromAsset(assets->FindAsset(fileName))) return cached;
  }
  // This state exists just to compile: the file is loaded and dumped but not called, so none of
  // its script code runs here.
  lua_State* L = lua_open();
  if (!L) return nullptr;
  const TString path = searchPath.IsEmpty() ? TString("assets/?;../?;?") : searchPath;
  lua_pushliteral(L, "LUA_PATH");
  lua_pushlstring(L, path.CStr(), path.Length());
  lua_rawset(L, LUA_GLOBALSINDEX);
  std::shared_ptr<TScriptCode> result;
  if (luaL_loadfile(L, fileName.CStr()) != 0) {
    if (error) {
      const char* message = lua_tostring(L, -1);
      *error = message ? TString(message) : TString();
    }
  } else {
    std::string bytes;
    // Non-zero means success for lua_dump here, the reverse of luaL_loadfile above.
    if (lua_dump(L, AppendPiece, &bytes) != 0 && !bytes.empty())
      result = std::make_shared<TScriptCode>(std::move(bytes));
  }
  lua_close(L);
  if (assets) assets->RegisterAsset(fileName, result);
  return result;
}

void RegisterScriptCodeLoader() {
  TAssetLoader loader;
  loader.classId = &TScriptCode::ClassId;
  loader.load = [](const TString& name) -> std::shared_ptr<TAsset> {
    return TScriptCode::Get(name, GetLuaSearchPath());
  };
  SetAssetLoader(TAssetKind::kScriptCode, loader);
}
