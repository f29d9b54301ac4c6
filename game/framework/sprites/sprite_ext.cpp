/*
 * Copies the game's draw parameters into engine sprites just before they draw. The Draw overrides
 * call WriteDrawParams, which rebuilds transform and alpha in the sprite's own spec, then hand
 * over to the engine's Draw. Offset and source rectangle go straight into that spec, with a flag
 * bit that puts them in force. The animated sprite also plays frame lists: SetSequence loads one
 * and sets its timing, and Advance then picks a frame from the elapsed time.
 */
#include "game/framework/sprites/sprite_ext.h"

#include <algorithm>
#include <cmath>

#include "engine/lua/lua.h"
#include "engine/render/animated_texture.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"

// ---- wrapper ------------------------------------------------------------------------

void cDrawSpecWrapper::SetOffset(const TVec2& offset) {
  spec_.offset = offset;
  spec_.flags |= TDrawSpec::kAnchorOffset;
}

void cDrawSpecWrapper::ClearOffset() { spec_.flags &= ~TDrawSpec::kAnchorOffset; }

void cDrawSpecWrapper::SetSourceRect(int left, int top, int right, int bottom) {
  spec_.sourceRect = TRect(left, top, right, bottom);
  spec_.flags |= TDrawSpec::kSourceRect;
}

void cDrawSpecWrapper::ClearSourceRect() { spec_.flags &= ~TDrawSpec::kSourceRect; }

void cDrawSpecWrapper::WriteDrawParams(bool withAlpha) { WriteDrawParamsInto(spec_, withAlpha); }

void cDrawSpecWrapper::WriteDrawParamsInto(TDrawSpec& spec, bool withAlpha) const {
  const TVec2 scale = GetScale();
  const TVec2 position = GetPosition();
  // Starting from identity keeps scale and rotation from piling up draw after draw. The position
  // is written into its row last, so it is neither scaled nor rotated.
  spec.transform.SetIdentity();
  spec.transform.Scale(scale.x, scale.y);
  spec.transform.Rotate(GetRotation());
  spec.transform.SetRow(2, TVec3(position.x, position.y, 1.0f));
  if (withAlpha) spec.alpha = GetAlpha();
}

TDrawSpec cDrawSpecWrapper::SpecOfNextDraw() const {
  TDrawSpec spec = spec_;
  WriteDrawParamsInto(spec, true);
  return spec;
}

// ---- textured sprite ------------------------------------------------------------------

const char* cSpriteExt::ClassId() { return "cSpriteExt"; }

// TSprite comes first among the bases, so its draw spec exists when the wrapper takes a reference
// to it.
cSpriteExt::cSpriteExt(int layer) : TSprite(layer), cDrawSpecWrapper(GetDrawSpec()) {}

cSpriteExt::~cSpriteExt() = default;

std::shared_ptr<cSpriteExt> cSpriteExt::Create(int layer) { return std::make_shared<cSpriteExt>(layer); }

void cSpriteExt::Draw(const TDrawSpec& parent, int depth) {
  WriteDrawParams(true);
  TSprite::Draw(parent, depth);
}

// ---- animated sprite ------------------------------------------------------------------

const char* cAnimatedSpriteExt::ClassId() { return "cAnimatedSpriteExt"; }

cAnimatedSpriteExt::cAnimatedSpriteExt(int layer) : TAnimatedSprite(layer), cDrawSpecWrapper(GetDrawSpec()) {}

cAnimatedSpriteExt::~cAnimatedSpriteExt() = default;

std::shared_ptr<cAnimatedSpriteExt> cAnimatedSpriteExt::Create(int layer) {
  return std::make_shared<cAnimatedSpriteExt>(layer);
}

void cAnimatedSpriteExt::Draw(const TDrawSpec& parent, int depth) {
  WriteDrawParams(true);
  TAnimatedSprite::Draw(parent, depth);
}

bool cAnimatedSpriteExt::ShowsAt(const TPoint& point, const TDrawSpec& parent) const {
  if (!IsVisible()) return false;
  TDrawSpec spec;
  SpecOfNextDraw().Compose(spec, parent);
  return TextureOpaqueAt(spec, point);
}

// Runs the texture's script in a local TScript and copies the global table called name. The list
// is cleared first, so no early return leaves frames of the previous sequence.
void cAnimatedSpriteExt::ReadFrameList(const TString& name) {
  frames_.clear();
  const auto& texture = GetAnimatedTexture();
  // Without an animated texture there is no script to read: the list stays
  // empty.
  if (!texture) return;
  TScript script;
  script.DoLuaString(texture->GetScript());
  lua_State* L = script.GetState();
  if (!L) return;
  TLuaStackGuard guard(L);
  lua_checkstack(L, 4);
  PushLuaString(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_istable(L, -1)) return;
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    // A value that is not a number keeps its place as 0, so the frame count used for timing still
    // matches the table.
    frames_.push_back(lua_isnumber(L, -1) ? LuaNumberToInt(lua_tonumber(L, -1)) : 0);
    // Pops the value but leaves the key, which lua_next needs to find the next entry.
    lua_pop(L, 1);
  }
}

void cAnimatedSpriteExt::SetSequence(const TString& name, float seconds) {
  if (name != sequence_) ReadFrameList(name);
  const auto n = static_cast<float>(frames_.size());
  length_ = seconds;
  // Five frames over 2 seconds give a step of 2 / 4 = 0.5. A single frame would divide by zero, so
  // it takes the whole length.
  step_ = frames_.size() == 1 ? seconds : seconds / (n - 1.0f);
  time_ = 0.0f;
  sequence_ = name;
  if (!frames_.empty()) SetCurrentFrame(frames_.front() - 1);
}

void cAnimatedSpriteExt::Advance(float seconds) {
  // Time moves on even without frames, so IsFinished can still become true.
  time_ += seconds;
  if (frames_.empty()) return;
  const auto last = static_cast<int>(frames_.size()) - 1;
  int index = last;
  // Index by time only inside the sequence and with a usable step (a zero
  // length gives a zero step; a negative time would read before the list).
  if (time_ < length_ && step_ > 0.0f) {
    const float at = time_ / step_;
    // With step 0.5 and five frames, 1.2 seconds gives 2.4, so index 2. Comparing as floats before
    // the cast keeps a huge quotient from overflowing int.
    index = at <= 0.0f ? 0 : (at >= static_cast<float>(last) ? last : static_cast<int>(at));
  }
  SetCurrentFrame(frames_[static_cast<size_t>(index)] - 1);
}

// ---- text sprite ----------------------------------------------------------------------

const char* cTextSpriteExt::ClassId() { return "cTextSpriteExt"; }

cTextSpriteExt::cTextSpriteExt(uint32_t width, uint32_t height, int layer)
    : TTextSprite(width, height, layer), cDrawSpecWrapper(GetDrawSpec()) {}

cTextSpriteExt::~cTextSpriteExt() = default;

std::shared_ptr<cTextSpriteExt> cTextSpriteExt::Create(int width, int height, int alignment,
                                                       const TString& font, int fontSize, const TColor& color,
                                                       int layer) {
  // A negative size becomes 0 here; cast directly to unsigned, -1 would turn into 4294967295.
  auto sprite = std::make_shared<cTextSpriteExt>(static_cast<uint32_t>(std::max(width, 0)),
                                                 static_cast<uint32_t>(std::max(height, 0)), layer);
  sprite->SetColor(color);
  sprite->SetFontSize(fontSize);
  sprite->SetFont(font);
  sprite->SetAlignment(alignment | sprite->GetAlignment());
  return sprite;
}

void cTextSpriteExt::Draw(const TDrawSpec& parent, int depth) {
  WriteDrawParams(true);
  TTextSprite::Draw(parent, depth);
}
