/*
 * Builds and drops the payloads of the six resource kinds. Load and Unload in the base decide when
 * DoLoad and DoUnload run, and DoLoad turns the resource's name into a handle or a parsed file.
 * Sounds also depend on a process-wide maker, which has to be installed before they load to have
 * an effect on them.
 */
#include "game/framework/resources/resource_kinds.h"

#include <utility>

#include "engine/files/xml.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/sound/sound.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/data/ini_file.h"

// ---- textures ---------------------------------------------------------------------

cTextureData::~cTextureData() { Unload(); }

void cTextureData::DoLoad() { texture_ = TTexture::Get(GetName(), 0); }

void cTextureData::DoUnload() { texture_.reset(); }

// Unload has to be called here, while the object is still this kind: in the base destructor the
// virtual DoUnload would no longer reach it.
cAnimatedTextureData::~cAnimatedTextureData() { Unload(); }

void cAnimatedTextureData::DoLoad() { texture_ = TAnimatedTexture::Get(GetName(), TString(), TString()); }

void cAnimatedTextureData::DoUnload() { texture_.reset(); }

// ---- curve sets -------------------------------------------------------------------

cBezierData::~cBezierData() { Unload(); }

void cBezierData::DoLoad() {
  TXmlNode document;
  document.ParseFile(GetName());
  set_ = std::make_shared<cBezierFunctionSet>(document);
}

void cBezierData::DoUnload() { set_.reset(); }

// ---- XML trees --------------------------------------------------------------------

cXmlData::cXmlData() = default;

cXmlData::~cXmlData() { Unload(); }

void cXmlData::DoLoad() {
  // The root exists before parsing, so a file that cannot be read still leaves a node to hand out.
  root_ = std::make_unique<TXmlNode>();
  root_->ParseFile(GetName());
}

void cXmlData::DoUnload() { root_.reset(); }

// ---- INI files --------------------------------------------------------------------

cInifileData::cInifileData() = default;

cInifileData::~cInifileData() { Unload(); }

void cInifileData::DoLoad() { ini_ = std::make_unique<cIniFile>(GetName()); }

void cInifileData::DoUnload() { ini_.reset(); }

// ---- sounds -----------------------------------------------------------------------

namespace {

// A function-local static is built on first use, so a maker can be installed even while other
// globals are still being initialized.
cSoundData::SoundMaker& Maker() {
  static cSoundData::SoundMaker maker;
  return maker;
}

}  // namespace

cSoundData::~cSoundData() { Unload(); }

void cSoundData::SetSoundMaker(SoundMaker maker) { Maker() = std::move(maker); }

bool cSoundData::HasSoundMaker() { return static_cast<bool>(Maker()); }

void cSoundData::DoLoad() {
  // A maker that returns null leaves the resource without a sound; the plain one is not tried
  // then.
  if (Maker()) {
    sound_ = Maker()(GetName());
  } else {
    // Preloaded and in no group, as the game audio loads its effects.
    plain_ = TSound::Get(GetName(), true, -1);
  }
}

void cSoundData::DoUnload() {
  sound_.reset();
  plain_.reset();
}
