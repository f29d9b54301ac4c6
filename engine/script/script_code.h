// TScriptCode: a script file compiled once and shared through the asset
// cache as its precompiled chunk.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "engine/core/tstring.h"
#include "engine/files/asset.h"

class TScriptCode : public TAsset {
 public:
  // The bytes are kept as they are: a chunk holds zero bytes, which end an
  // engine text.
  explicit TScriptCode(std::string code) : code_(std::move(code)) {}
  ~TScriptCode() override = default;

  static const char* ClassId();
  const char* GetClassName() const override { return "TScriptCode"; }
  bool IsKindOf(TClassId id) const override { return id == &TScriptCode::ClassId || TAsset::IsKindOf(id); }

  // The chunk's bytes (may hold zero bytes) and their count.
  const std::string& GetCode() const { return code_; }
  int GetSize() const { return static_cast<int>(code_.size()); }

  static std::shared_ptr<TScriptCode> FromAsset(const std::shared_ptr<TAsset>& asset);

  // The compiled file: taken from the asset cache while some holder keeps
  // it, else compiled (LUA_PATH set to the path; an empty path means
  // "assets/?;../?;?") and registered there. Empty on failure, with the
  // compiler's message in *error when given.
  static std::shared_ptr<TScriptCode> Get(const TString& fileName, const TString& searchPath,
                                          TString* error = nullptr);

 private:
  std::string code_;
};

// Installs TScriptCode::Get (with the current search path) as the asset
// loader of compiled scripts.
void RegisterScriptCodeLoader();
