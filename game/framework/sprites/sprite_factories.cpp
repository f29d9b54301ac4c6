// The sprite operations that take their textures, animations and INI files
// from the resource manager by name.
#include "engine/core/log.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/ui/string_table.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"

namespace {

// The placement keys shared by the INI factories, read with no fallback
// section and an empty default; an empty value counts as missing.
struct TIniPlacement {
  TVec2 position;
  int layer = 0;
  TVec2 scale;
  float alpha = 1.0f;
  float rotation = 0.0f;
};

TString Key(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

// Gathers the shared keys before any sprite exists, because the layer is needed by the sprite's
// constructor while the rest is set afterwards through ApplyPlacement.
TIniPlacement ReadPlacement(const cIniFile& ini, const TString& section) {
  TIniPlacement p;
  p.position = ParseVec2(Key(ini, section, "position"));
  p.layer = GetIniLayer(ini, section, TString("layer"));
  // A missing scale must read as 1,1 and a missing alpha as 1, or a section that leaves them out
  // would give a sprite scaled to nothing or fully transparent.
  p.scale = ParseVec2(StringOrDefault(Key(ini, section, "scale"), "1,1"));
  p.alpha = StringOrDefault(Key(ini, section, "alpha"), "1").ToFloat();
  p.rotation = Key(ini, section, "rotation").ToFloat();
  return p;
}

// Takes the cDrawParams base, so the picture and text factories share it. The layer is left out,
// since it was already given at construction.
void ApplyPlacement(cDrawParams& params, const TIniPlacement& p) {
  params.SetPositionVec(p.position);
  params.SetScale(p.scale.x, p.scale.y);
  params.SetAlpha(p.alpha);
  params.SetRotation(p.rotation);
}

}  // namespace

std::shared_ptr<cSpriteExt> cSpriteExt::CreateTextured(int layer, const TString& textureName) {
  auto sprite = Create(layer);
  sprite->SetTexture(cResourceManager::GetInstance()->GetTexture(textureName));
  return sprite;
}

void cSpriteExt::SetTextureByName(const TString& name) {
  if (name.IsEmpty()) return;
  SetTexture(cResourceManager::GetInstance()->GetTexture(name));
}

// Finishes every lookup that can fail before the first change to the sprite. That order is what
// lets a false result promise an untouched texture and source rectangle.
bool cSpriteExt::SetAtlasFrame(const TString& atlasName, const TString& frameName) {
  auto atlas = cResourceManager::GetInstance()->GetAnimatedTexture(atlasName);
  if (!atlas) return false;
  const int index = atlas->GetFrameByName(frameName);
  if (index == -1) return false;
  // The atlas's image shares its name. Without it nothing changes, so that
  // the caller can fall back to a texture of its own.
  auto image = TTexture::Get(atlasName, 0);
  if (!image) {
    LogPrintf("Atlas %s has no image of its name", atlasName);
    return false;
  }
  SetTexture(image);
  const TRect frame = atlas->GetFrameRect(index);
  // Goes through SetSourceRect so that the rectangle's flag is set too; the stored rectangle alone
  // would not be in force.
  SetSourceRect(frame.left, frame.top, frame.right, frame.bottom);
  return true;
}

std::shared_ptr<cSpriteExt> cSpriteExt::CreateFromIni(const TString& iniName, const TString& section) {
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(iniName);
  const TIniPlacement placement = ReadPlacement(ini, section);
  const TString imageName = Key(ini, section, "imageName");
  const TString atlasName = Key(ini, section, "atlasName");
  auto sprite = Create(placement.layer);
  bool placed = false;
  if (!atlasName.IsEmpty()) {
    // The frame is looked up by the image name without its directory and ending in .png, while the
    // plain texture below uses imageName as the section wrote it.
    placed = sprite->SetAtlasFrame(atlasName, EnsureSuffix(StripDirectory(imageName), ".png"));
  }
  // Reached both when no atlas is named and when the atlas, its frame or its image is missing.
  if (!placed) sprite->SetTexture(cResourceManager::GetInstance()->GetTexture(imageName));
  ApplyPlacement(*sprite, placement);
  return sprite;
}

void cAnimatedSpriteExt::SetAnimatedTexture(const TString& name) {
  SetTexture(cResourceManager::GetInstance()->GetAnimatedTexture(name));
}

void cAnimatedSpriteExt::PrepareAnimations(std::span<const TString> names) {
  if (!KeepsScripts()) return;
  // This shared pointer keeps the shown texture alive while the loop puts others in its place, and
  // lets it be restored at the end.
  const std::shared_ptr<TTexture> shown = GetTexture();
  for (const TString& name : names) {
    // PrepareScript takes no name, so each animation has to be made the sprite's current texture
    // first.
    SetAnimatedTexture(name);
    PrepareScript();
  }
  SetTexture(shown);
}

std::shared_ptr<cTextSpriteExt> cTextSpriteExt::CreateFromIni(const TString& iniName,
                                                              const TString& section) {
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(iniName);
  const TIniPlacement placement = ReadPlacement(ini, section);
  // The box falls back to 1024 x 768 when the keys are missing. Negative sizes are raised to 0
  // below, before the cast to unsigned.
  const int width = StringOrDefault(Key(ini, section, "width"), "1024").ToInt();
  const int height = StringOrDefault(Key(ini, section, "height"), "768").ToInt();
  const TString label = Key(ini, section, "text");
  auto sprite = std::make_shared<cTextSpriteExt>(static_cast<uint32_t>(std::max(width, 0)),
                                                 static_cast<uint32_t>(std::max(height, 0)), placement.layer);
  ApplyPlacement(*sprite, placement);
  // No label, no text (rather than the missing-label placeholder).
  sprite->SetText(label.IsEmpty() ? TString() : GetStringTable()->GetString(label));
  return sprite;
}
