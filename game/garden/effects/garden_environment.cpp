/*
 * Builds a garden's decoration from the sections of one INI resource and animates it. The
 * constructor sends each section by its type to one loader, which reads its numbers through
 * helpers that turn non-finite values into 0. Sprites, scrollers and particle sprites are stored
 * as a shared pointer beside their holder name, because the destructor needs that pair to take
 * them out again. Drops are stored as plain data instead: Update counts them down and creates
 * fresh particles, keeping no pointer to them.
 */
#include "game/garden/effects/garden_environment.h"

#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/effect_support.h"
#include "game/garden/effects/fx_effects.h"

namespace {

constexpr float kFullTurn = static_cast<float>(2.0 * std::numbers::pi);

TString Value(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

TString HolderOf(const cIniFile& ini, const TString& section) {
  const TString holder = Value(ini, section, "holder");
  return holder.IsEmpty() ? TString("terrain") : holder;
}

float Finite(float value, const cIniFile& ini, const TString& section, const char* key) {
  if (std::isfinite(value)) return value;
  LogPrintf("Environment %s [%s] %s: not a finite number; 0 used", ini.GetName(), section, key);
  return 0.0f;
}

float RealOf(const cIniFile& ini, const TString& section, const char* key) {
  return Finite(Value(ini, section, key).ToFloat(), ini, section, key);
}

// Each component is checked on its own, so a vector read as (nan, 40) becomes (0, 40) instead of
// being dropped whole.
TVec2 VectorOf(const cIniFile& ini, const TString& section, const char* key) {
  const TVec2 v = ParseVec2(Value(ini, section, key));
  return TVec2(Finite(v.x, ini, section, key), Finite(v.y, ini, section, key));
}

// The sprite keys that cSpriteExt::CreateFromIni read as they stand: values
// that are not finite become 0, as everywhere in the environment.
void MakeFinite(cSpriteExt& sprite, const cIniFile& ini, const TString& section) {
  // The values are read back from the finished sprite; the INI and section serve only to name the
  // culprit in the log.
  const TVec2 p = sprite.GetPosition();
  sprite.SetPosition(Finite(p.x, ini, section, "position"), Finite(p.y, ini, section, "position"));
  const TVec2 s = sprite.GetScale();
  sprite.SetScale(Finite(s.x, ini, section, "scale"), Finite(s.y, ini, section, "scale"));
  sprite.SetAlpha(Finite(sprite.GetAlpha(), ini, section, "alpha"));
  sprite.SetRotation(Finite(sprite.GetRotation(), ini, section, "rotation"));
}

}  // namespace

// A section without a type yields the empty string, matches no branch and is passed over. Section
// order matters: it decides the order of random draws and which of two equal handles wins.
cGardenEnvironment::cGardenEnvironment(const TString& iniName) {
  if (iniName.IsEmpty()) return;
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(iniName);
  std::vector<TString> sections;
  ini.GetSectionNames(sections);
  for (const TString& section : sections) {
    const TString type = Value(ini, section, "type");
    if (type == "sprite")
      LoadSprite(ini, section);
    else if (type == "texture_scroller")
      LoadScroller(ini, section);
    else if (type == "particles")
      LoadParticles(ini, section);
    else if (type == "drop")
      LoadDrop(ini, section);
  }
}

// Drops need no step here, since an entry in drops_ holds only names and numbers and was never
// added to a holder.
cGardenEnvironment::~cGardenEnvironment() {
  for (const EnvSprite& e : sprites_) RemoveFromEffectHolder(e.holder, e.sprite);
  for (const EnvScroller& e : scrollers_) RemoveFromEffectHolder(e.holder, e.scroller);
  for (const EnvParticles& e : particles_) RemoveFromEffectHolder(e.holder, e.particles);
}

void cGardenEnvironment::LoadSprite(const cIniFile& ini, const TString& section) {
  if (Value(ini, section, "imageName").IsEmpty()) return;
  EnvSprite entry;
  entry.sprite = cSpriteExt::CreateFromIni(ini.GetName(), section);
  if (!entry.sprite) return;
  MakeFinite(*entry.sprite, ini, section);
  // The INI gives turns and the entry keeps radians: 0.5 turns per second becomes about 3.14.
  entry.spin = RealOf(ini, section, "spin_speed") * kFullTurn;
  // A finite speed can still overflow in the product: 1e38 turns times 6.28 exceeds the float
  // range. The second check turns that into 0, so the sprite stands still.
  if (!std::isfinite(entry.spin)) entry.spin = Finite(entry.spin, ini, section, "spin_speed");
  // This must follow the checks above, so that a speed rejected there keeps the rotation from the
  // INI. A spinning sprite has that rotation replaced, and only spinning sprites draw a random
  // number.
  if (entry.spin != 0.0f) entry.sprite->SetRotation(RandRangeFloat(0.0f, kFullTurn));
  entry.holder = HolderOf(ini, section);
  const TString handle = Value(ini, section, "handle");
  // A repeated handle leads to the section loaded last; the earlier sprite stays in sprites_ and
  // is still drawn and removed as usual.
  if (!handle.IsEmpty()) handles_[handle] = entry.sprite;
  sprites_.push_back(entry);
  AddToEffectHolder(entry.holder, entry.sprite);
}

void cGardenEnvironment::LoadScroller(const cIniFile& ini, const TString& section) {
  const TString texture = Value(ini, section, "tex_name");
  if (texture.IsEmpty()) return;
  const TVec2 position = VectorOf(ini, section, "position");
  const int layer = GetIniLayer(ini, section, TString("layer"));
  const TVec2 size = VectorOf(ini, section, "sprite_size");
  const TVec2 offset = VectorOf(ini, section, "start_offset");
  const TVec2 speed = VectorOf(ini, section, "scroll_speed");
  EnvScroller entry;
  entry.scroller = TTextureScroller::Create(layer, texture);
  if (!entry.scroller) return;
  entry.scroller->SetPositionVec(position);
  entry.scroller->size = size;
  entry.scroller->SetOffset(offset);
  entry.scroller->speed = speed;
  entry.holder = HolderOf(ini, section);
  const TString handle = Value(ini, section, "handle");
  // Scrollers share the handle map with the sprites, so a handle must be unique across both kinds
  // to keep both reachable.
  if (!handle.IsEmpty()) handles_[handle] = entry.scroller;
  scrollers_.push_back(entry);
  AddToEffectHolder(entry.holder, entry.scroller);
}

void cGardenEnvironment::LoadParticles(const cIniFile& ini, const TString& section) {
  const TString script = Value(ini, section, "script");
  if (script.IsEmpty()) return;
  const TVec2 position = VectorOf(ini, section, "position");
  const int layer = GetIniLayer(ini, section, TString("layer"));
  EnvParticles entry;
  entry.particles = TFxSprite::Create(layer, script, TString());
  if (!entry.particles) return;
  // The position goes into the particle offset, with z at 0, and not into the sprite's own
  // position.
  entry.particles->particleOffset = TVec3(position.x, position.y, 0.0f);
  entry.holder = HolderOf(ini, section);
  particles_.push_back(entry);
  AddToEffectHolder(entry.holder, entry.particles);
}

void cGardenEnvironment::LoadDrop(const cIniFile& ini, const TString& section) {
  EnvDrop entry;
  entry.dropTexture = Value(ini, section, "drop_texture");
  entry.smokeTexture = Value(ini, section, "smoke_texture");
  entry.position = VectorOf(ini, section, "position");
  entry.curveFile = Value(ini, section, "curve_file");
  entry.dropCurves = Value(ini, section, "drop_curve_set");
  entry.smokeCurves = Value(ini, section, "smoke_curve_set");
  entry.period = RealOf(ini, section, "period");
  entry.holder = HolderOf(ini, section);
  // With a period of 8 seconds and a draw of 0.25, the first drop falls after 2 seconds; later
  // ones come at the full period.
  entry.countdown = entry.period * RandRangeFloat(0.0f, 1.0f);
  drops_.push_back(entry);
}

void cGardenEnvironment::Update(float dt) {
  for (EnvSprite& e : sprites_) {
    if (e.spin != 0.0f) e.sprite->SetRotation(e.sprite->GetRotation() + e.spin * dt);
  }
  for (EnvDrop& e : drops_) {
    e.countdown -= dt;
    // A drop fires at most once per call, however long dt is. A period of 0 or less fires on every
    // step.
    if (e.countdown > 0.0f) continue;
    auto* drop = new cFxParticle(e.position, e.dropTexture, e.curveFile, e.dropCurves, e.holder, 0, 0.0f);
    // The smoke's delay comes from the drop's curves, so the drop has to be created first. Curves
    // running from 1.0 to 3.5 delay the smoke by 2.5 seconds.
    const float smokeDelay = drop->GetCurveEnd() - drop->GetCurveStart();
    new cFxParticle(e.position, e.smokeTexture, e.curveFile, e.smokeCurves, e.holder, 0, smokeDelay);
    // The overshoot is discarded: with a period of 2 and a countdown of -0.3, the next drop comes
    // after 2 seconds, not 1.7.
    e.countdown = e.period;
  }
}

// The lookup uses find, so asking for an unknown handle adds no entry to the map.
std::shared_ptr<cSpriteExt> cGardenEnvironment::GetSpriteByHandle(const TString& handle) const {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second;
}
