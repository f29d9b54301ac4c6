// cGardenEnvironment: a garden's decoration that is not a game object:
// still and spinning images, scrolling textures, particle scripts and
// periodic drops (a short curve-animated image followed by a second one,
// its smoke). Each garden describes it in one INI resource; the garden
// screen makes one environment when it opens, steps it every frame with the
// effect timer's seconds and deletes it when it closes.
//
// INI: one section per element, taken in name order; "type" picks the kind
// and sections of any other type are ignored. Values are read with no
// fallback section and an empty default; numbers that are not finite
// ("nan", "1e39") read 0 (logged).
//
//   type = sprite            imageName (required), the sprite keys of
//                            cSpriteExt::CreateFromIni, spin_speed (turns
//                            per second), holder ("terrain"), handle
//   type = texture_scroller  tex_name (required), position, layer,
//                            sprite_size, start_offset, scroll_speed,
//                            holder ("terrain"), handle
//   type = particles         script (required), position, layer, holder
//   type = drop              drop_texture, smoke_texture, position,
//                            curve_file, drop_curve_set, smoke_curve_set,
//                            period (seconds), holder ("terrain")
//
// A spinning sprite starts at a random rotation and a drop at a random
// point of its period (the game's generator, in load order), so that drops
// of equal period do not fire together. A drop fires when its countdown
// runs out: a cFxParticle for the drop, then one for the smoke delayed by
// the drop's curve time; the countdown starts again at the full period.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class TFxSprite;
class TTextureScroller;
class cIniFile;
class cSpriteExt;

class cGardenEnvironment {
 public:
  struct EnvSprite {
    std::shared_ptr<cSpriteExt> sprite;
    float spin = 0.0f;  // radians per second
    TString holder;
  };
  struct EnvScroller {
    std::shared_ptr<TTextureScroller> scroller;
    TString holder;
  };
  struct EnvParticles {
    std::shared_ptr<TFxSprite> particles;
    TString holder;
  };
  struct EnvDrop {
    TString dropTexture, smokeTexture;
    TVec2 position;
    TString curveFile;
    TString dropCurves, smokeCurves;
    float period = 0.0f;
    float countdown = 0.0f;
    TString holder;
  };

  // Loads the INI resource of the name; the empty name gives an empty
  // environment.
  explicit cGardenEnvironment(const TString& iniName);
  // Takes the sprites, scrollers and particle sprites out of their layers
  // (when the world still exists). Drops already fired live on in their
  // registry.
  virtual ~cGardenEnvironment();
  cGardenEnvironment(const cGardenEnvironment&) = delete;
  cGardenEnvironment& operator=(const cGardenEnvironment&) = delete;

  // One step: spinning sprites turn, drops count down and fire.
  void Update(float dt);
  // The sprite or scroller stored under the handle; empty when none is.
  std::shared_ptr<cSpriteExt> GetSpriteByHandle(const TString& handle) const;

  const std::vector<EnvSprite>& GetSprites() const { return sprites_; }
  const std::vector<EnvScroller>& GetScrollers() const { return scrollers_; }
  const std::vector<EnvParticles>& GetParticles() const { return particles_; }
  const std::vector<EnvDrop>& GetDrops() const { return drops_; }
  std::size_t GetHandleCount() const { return handles_.size(); }

 private:
  void LoadSprite(const cIniFile& ini, const TString& section);
  void LoadScroller(const cIniFile& ini, const TString& section);
  void LoadParticles(const cIniFile& ini, const TString& section);
  void LoadDrop(const cIniFile& ini, const TString& section);

  std::vector<EnvSprite> sprites_;
  std::vector<EnvScroller> scrollers_;
  std::vector<EnvParticles> particles_;
  std::vector<EnvDrop> drops_;
  std::map<TString, std::shared_ptr<cSpriteExt>, TStringLess> handles_;
};
