#include "engine/services/social/social_fx.h"

#include <cmath>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/lua/lua.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"

namespace CWFacebook {

namespace {

// Never destroyed: sprites that die during static destruction still find it.
std::unordered_set<const void*>& LiveSprites() {
  static auto* live = new std::unordered_set<const void*>;
  return *live;
}

// How deep CreateFx may nest: a script that makes itself as its own child
// would otherwise recurse until the stack runs out.
constexpr int kMaxCreateDepth = 16;
int createDepth = 0;

double FieldNumber(lua_State* L, int table, const char* key, double fallback) {
  lua_pushstring(L, key);
  lua_rawget(L, table);
  const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : fallback;
  lua_pop(L, 1);
  return v;
}

TString FieldString(lua_State* L, int table, const char* key) {
  lua_pushstring(L, key);
  lua_rawget(L, table);
  TString v = lua_isstring(L, -1) ? GetLuaString(L, -1) : TString();
  lua_pop(L, 1);
  return v;
}

}  // namespace

// ---- remainder ----------------------------------------------------------------------

float FMod::Compute(float a, float b) {
  // Not above the divisor (NaN included): unchanged. A divisor of 0 or
  // less never brings a down to it, so a comes back as it is.
  if (!(a > b) || !(b > 0.0f) || !std::isfinite(a)) return a;
  // a minus the whole number of b's in it, worked out in floating point:
  // an int quotient overflows once a / b passes 2^31, and taking away one b
  // at a time would never end for a tiny b. The result is exact.
  return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}

bool FMod::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || c.ArgSize(0) != 1 || c.ArgSize(1) != 1) return false;
  const float r = Compute(c.Arg(0)[0], c.Arg(1)[0]);
  return c.PushResult(&r, 1);
}

// ---- script functions -------------------------------------------------------------

struct TSocialFxNatives {
  static TFxSprite* Bound(lua_State* L) {
    void* bound = lua_touserdata(L, lua_upvalueindex(1));
    return TFxSprite::IsLive(bound) ? static_cast<TFxSprite*>(bound) : nullptr;
  }

  // CreateFx{x =, y =, layer =, spec =}: a child effect "fx/<spec>" placed
  // at (x, y) under the sprite named by gParent.
  static int CreateFx(lua_State* L) {
    TLuaStackGuard guard(L);
    TFxSprite* self = Bound(L);
    if (!self) {
      LogPrintf("CreateFx: the effect it was bound to is gone");
      return 0;
    }
    lua_pushstring(L, "gParent");
    lua_rawget(L, LUA_GLOBALSINDEX);
    void* named = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    if (!TFxSprite::IsLive(named)) {
      LogPrintf("CreateFx: gParent names no live effect");
      return 0;
    }
    auto* parent = static_cast<TFxSprite*>(named);
    double x = 0, y = 0, layer = 0;
    TString spec;
    if (lua_istable(L, 1)) {
      x = FieldNumber(L, 1, "x", 0.0);
      y = FieldNumber(L, 1, "y", 0.0);
      layer = FieldNumber(L, 1, "layer", 0.0);
      spec = FieldString(L, 1, "spec");
    }
    if (createDepth >= kMaxCreateDepth) {
      LogPrintf("CreateFx: effects nest deeper than %d; fx/%s not made", kMaxCreateDepth, spec);
      return 0;
    }
    std::shared_ptr<TFxSprite> child;
    {
      // Loading the child runs scripts; with a shared script state the rest
      // of this update must still reach this sprite's system.
      TLuaParticleSystem::TCurrentGuard keep(self->system_);
      ++createDepth;
      child = TFxSprite::Create(LuaNumberToInt(layer), TString("fx/") + spec, false);
      --createDepth;
    }
    if (!TFxSprite::IsLive(parent) || !TFxSprite::IsLive(self)) return 0;
    child->GetDrawSpec().transform.SetRow(2, TVec3(LuaNumberToFloat(x), LuaNumberToFloat(y), 1.0f));
    // A child made after the window placed the effect draws where its
    // parent does (SetParticleOffset reached only the children of its time).
    child->SetParticleOffset(parent->particleOffset_);
    parent->AddChild(child);
    self->childEffects_.push_back(child);
    return 0;
  }

  // PlayAnimation(name): an animation file "fx/<name>" drives dFrame.
  static int PlayAnimation(lua_State* L) {
    TLuaStackGuard guard(L);
    TFxSprite* self = Bound(L);
    if (!self) return 0;
    if (lua_type(L, 1) != LUA_TSTRING) return 0;
    self->PlayAnimation(GetLuaString(L, 1));
    return 0;
  }
};

// ---- effect sprite ----------------------------------------------------------------

const char* TFxSprite::ClassId() { return "CWFacebook::TFxSprite"; }

TFxSprite::TFxSprite(int layer) : TSprite(layer) { LiveSprites().insert(this); }

TFxSprite::~TFxSprite() { LiveSprites().erase(this); }

bool TFxSprite::IsLive(const void* sprite) { return sprite && LiveSprites().count(sprite) != 0; }

std::shared_ptr<TFxSprite> TFxSprite::Create(int layer, const TString& fileName, bool offerCreateFx) {
  auto sprite = std::make_shared<TFxSprite>(layer);
  if (offerCreateFx) sprite->BindCreateFx();
  if (!fileName.IsEmpty()) sprite->Load(fileName, false);
  return sprite;
}

void TFxSprite::BindCreateFx() {
  lua_State* L = system_.GetState();
  if (!L) return;
  TLuaStackGuard guard(L);
  lua_checkstack(L, 3);
  lua_pushstring(L, "CreateFx");
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &TSocialFxNatives::CreateFx, 1);
  lua_rawset(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, "gParent");
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

bool TFxSprite::Load(const TString& fileName, bool reset) {
  if (reset) system_.InitScript();
  if (lua_State* L = system_.GetState()) {
    TLuaStackGuard guard(L);
    lua_checkstack(L, 3);
    lua_pushstring(L, "PlayAnimation");
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &TSocialFxNatives::PlayAnimation, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  system_.RegisterValueType("fMod", &FMod::ClassId);
  if (fileName.IsEmpty()) return true;
  system_.AddParticleFunction("dLocus", &locus_);
  system_.AddParticleFunction("dUp", &up_);
  system_.AddParticleFunction("dFrame", &frame_);
  if (!system_.LoadScript(fileName)) {
    LogPrintf("social: effect %s does not load", fileName);
    return false;
  }
  fileName_ = fileName;
  return true;
}

void TFxSprite::PlayAnimation(const TString& name) {
  if (name.Find(".xml") < 0) return;
  auto animation = TAnimatedSprite::Create(0);
  const TString file = TString("fx/") + name;
  auto texture = TAnimatedTexture::Get(file, TString(), TString());
  if (!texture) {
    LogPrintf("social: effect animation %s does not load", file);
  } else {
    animation->SetTexture(texture);
  }
  animation->SetClock(&clock_);
  // The old animation stops before the clock restarts under the new one.
  if (animation_) animation_->Die();
  animation_ = animation;
  clock_.SetTime(0);
  animation_->Play(TString("DoAnim"));
}

void TFxSprite::SetParticleOffset(const TVec3& offset) {
  particleOffset_ = offset;
  for (const auto& child : childEffects_) child->SetParticleOffset(offset);
}

void TFxSprite::Update(int ms) {
  clock_.SetTime(clock_.GetTime() + static_cast<uint32_t>(ms));
  if (!drawn_ || !IsVisible()) return;
  if (childEffects_.empty()) {
    system_.Update(ms);
    return;
  }
  // A child's update may run a script that makes more children: walk a copy.
  const std::vector<std::shared_ptr<TFxSprite>> children = childEffects_;
  for (const auto& child : children) child->Update(ms);
}

void TFxSprite::Draw(const TDrawSpec& parent, int depth) {
  if (!IsVisible()) return;
  TDrawSpec spec;
  GetDrawSpec().Compose(spec, parent);
  locus_.value = TVec2(spec.transform.m[2][0], spec.transform.m[2][1]);
  up_.value = TVec2(spec.transform.m[1][0], -spec.transform.m[1][1]);
  TChildWalk walk(*this);
  std::size_t i = 0;
  if (depth != 0) {
    for (; i < walk.Size(); ++i) {
      TSprite* child = walk.At(i);
      if (!child) continue;
      if (child->GetLayer() >= 0) break;
      child->Draw(spec, depth - 1);
    }
  }
  if (const auto& texture = GetTexture()) texture->Draw(spec);
  if (animation_) frame_.value = static_cast<float>(animation_->GetCurrentFrame());
  if (childEffects_.empty()) system_.Draw(particleOffset_);
  if (depth != 0) {
    for (; i < walk.Size(); ++i) {
      if (TSprite* child = walk.At(i)) child->Draw(spec, depth - 1);
    }
  }
  drawn_ = true;
}

}  // namespace CWFacebook
