/*
 * Runs scripted particle effects as sprites and steps them in named pools. Create binds a sprite's
 * script globals and then loads its file; a successful Load joins the pool, which is made on first
 * use. The pool's Step drives PoolStep, but an effect does not move until its first Draw has set
 * started_ and run the stored pre-roll. Scripts may create or kill effects along the way, so raw
 * pointers are looked up among the live sprites and pools keep weak handles. A finished effect
 * leaves its parent in Draw and its pool in Step.
 */
#include "game/framework/fx/fx_sprite.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/lua/lua.h"
#include "engine/platform/platform.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"

namespace {

// Both tables are never destroyed: sprites and pools owned by objects that
// die during static destruction (a platform held by a static) still find
// them.
std::unordered_set<const void*>& LiveSprites() {
  static auto* live = new std::unordered_set<const void*>;
  return *live;
}

std::map<TString, TFxSpriteAnimTask*, TStringLess>& Pools() {
  static auto* pools = new std::map<TString, TFxSpriteAnimTask*, TStringLess>;
  return *pools;
}

// How deep CreateFx may nest (an effect whose script creates itself would
// otherwise recurse until the stack runs out).
constexpr int kMaxCreateDepth = 16;
// Counted across sprites, since each level of nesting is a new sprite.
int createDepth = 0;

// Shared by making and resuming a pool, so that a resumed pool runs on the same terms as a new
// one.
void ScheduleLikeNew(TFxSpriteAnimTask& pool) {
  pool.Schedule(static_cast<int>(TFxSpriteAnimTask::kStepMs), true, true, false);
}

// The table must be an absolute index, as pushing the key would shift a relative one. Raw access
// runs no metamethods, and a numeric string counts as a number, as lua_isnumber accepts it.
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

// ---- script functions -------------------------------------------------------------

struct TFxNatives {
  // CreateFx{x =, y =, layer =, spec =}: a child effect under the sprite
  // named by gParent, loaded from the bound sprite's folder.
  static int CreateFx(lua_State* L) {
    TLuaStackGuard guard(L);
    auto* bound = static_cast<TFxSprite*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The upvalue is a bare pointer that does not keep the sprite alive, so it is looked up as an
    // address before anything reads through it.
    if (!TFxSprite::IsLive(bound)) {
      LogPrintf("CreateFx: the effect it was bound to is gone");
      return 0;
    }
    lua_pushstring(L, "gParent");
    lua_rawget(L, LUA_GLOBALSINDEX);
    void* named = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    if (!TFxSprite::IsLive(named)) {
      LogPrintf("CreateFx: gParent names no live effect sprite");
      return 0;
    }
    // The two sprites may differ: the bound one gives the folder, the texture and the script
    // system, while the parent gives the pool, the parameters and the place in the sprite tree.
    auto* parent = static_cast<TFxSprite*>(named);
    float x = 0.0f, y = 0.0f;
    int layer = 0;
    TString spec;
    if (lua_istable(L, 1)) {
      x = LuaNumberToFloat(FieldNumber(L, 1, "x", 0.0));
      y = LuaNumberToFloat(FieldNumber(L, 1, "y", 0.0));
      layer = LuaNumberToInt(FieldNumber(L, 1, "layer", 0.0));
      spec = FieldString(L, 1, "spec");
    }
    // The outermost call sees 0, so 16 nested levels pass and the seventeenth is refused.
    if (createDepth >= kMaxCreateDepth) {
      LogPrintf("CreateFx: effects nest deeper than %d; %s not made", kMaxCreateDepth, spec);
      return 0;
    }
    TString file = spec;
    // A folder of "fx/fire" and a spec of "spark" give "fx/fire/spark".
    if (!bound->fxFolder_.IsEmpty()) file = bound->fxFolder_ + "/" + spec;

    // Making and loading the child runs code on this state; with a shared
    // state the rest of the caller's update must still reach its system.
    std::shared_ptr<TFxSprite> child;
    {
      TLuaParticleSystem::TCurrentGuard keep(bound->system_);
      ++createDepth;
      // Copies: the child's creation may rebind what these name.
      const TString poolName = parent->poolName_;
      const TFxParameterMap parameters = parent->parameters_;
      child = TFxSprite::Create(layer, file, poolName, &parameters);
      --createDepth;
    }
    // Creating the child ran script code that may have destroyed either sprite, so both are looked
    // up again before use.
    if (!TFxSprite::IsLive(parent) || !TFxSprite::IsLive(bound)) return 0;
    child->GetDrawSpec().transform.SetRow(2, TVec3(x, y, 1.0f));
    child->SetTexture(bound->GetTexture());
    // The handle keeps the parent alive while the child is attached; a parent that no shared
    // pointer owns gets no child.
    if (auto handle = parent->SharedSelf()) parent->AddChild(child);
    return 0;
  }
};

// ---- effect sprite ----------------------------------------------------------------

const char* TFxSprite::ClassId() { return "TFxSprite"; }

TFxSprite::TFxSprite(int layer) : TSprite(layer) {
  // Serials start at 1 and are not reused as addresses can be, so a pool's entry for a dead sprite
  // is not mistaken for a newer one.
  static uint64_t made = 0;
  serial_ = ++made;
  LiveSprites().insert(this);
}

TFxSprite::~TFxSprite() { LiveSprites().erase(this); }

bool TFxSprite::IsLive(const void* sprite) { return sprite && LiveSprites().count(sprite) != 0; }

// Null when no shared pointer owns the sprite, which includes the time of its construction and
// destruction, so callers test the result.
std::shared_ptr<TFxSprite> TFxSprite::SharedSelf() {
  return std::static_pointer_cast<TFxSprite>(weak_from_this().lock());
}

std::shared_ptr<TFxSprite> TFxSprite::Create(int layer, const TString& fileName, const TString& poolName,
                                             const TFxParameterMap* parameters) {
  auto sprite = std::make_shared<TFxSprite>(layer);
  // Bound before loading, because the script's code may call CreateFx as it loads. The folder,
  // pool name and parameters are set before Load for the same reason.
  sprite->BindScript();
  const int slash = fileName.FindChar('/', TString::kBackward);
  // A name without a folder leaves the folder empty, so that children are
  // looked up beside it rather than inside a folder named like the file.
  sprite->fxFolder_ = slash >= 0 ? fileName.Substring(0, slash) : TString();
  sprite->poolName_ = poolName;
  if (parameters && parameters != &sprite->parameters_) sprite->parameters_ = *parameters;
  // A failed load is only logged: the caller still gets a sprite, but one that is in no pool.
  if (!fileName.IsEmpty()) sprite->Load(fileName, false);
  return sprite;
}

// Where effects share a state, the latest call wins: CreateFx and gParent then belong to the
// sprite bound last.
void TFxSprite::BindScript() {
  lua_State* L = system_.GetState();
  if (!L) return;
  TLuaStackGuard guard(L);
  lua_checkstack(L, 3);
  lua_pushstring(L, "CreateFx");
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &TFxNatives::CreateFx, 1);
  lua_rawset(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, "gParent");
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

bool TFxSprite::Load(const TString& fileName, bool reset) {
  if (reset) {
    started_ = false;
    system_.InitScript();
    // A fresh state has lost the sprite's own globals.
    BindScript();
  }
  // An empty name counts as success and leaves the file name, the pool and fxState as they were.
  if (fileName.IsEmpty()) return true;
  system_.AddParticleFunction("dLocus", &locus);
  system_.AddParticleFunction("dUp", &up_);
  // The system is handed raw pointers while parameters_ keeps the ownership, so the entries must
  // stay in place for as long as the system uses them.
  for (const auto& [name, function] : parameters_) {
    if (function) system_.AddParticleFunction(name, function.get());
  }
  // A failure leaves the previous file name, pool and fxState in place.
  if (!system_.LoadScript(fileName)) {
    LogPrintf("Effect %s does not load", fileName);
    return false;
  }
  fileName_ = fileName;
  TFxSpriteAnimTask* pool = GetFXPool(poolName_);
  auto self = SharedSelf();
  // One pool at a time: a reload into another pool leaves the old one.
  if (pool_ && pool_ != pool && self) pool_->Remove(self);
  // Null without a platform: the sprite can still be drawn, but no pool steps it.
  pool_ = pool;
  if (pool_ && self) pool_->Add(self);
  fxState = kLoaded;
  finished_ = false;
  return true;
}

// Returns false when the loaded script was restarted in place and true when a full reload was
// needed. True does not say that the reload worked, as the result of Load is dropped.
bool TFxSprite::Restart(const TString& fileName) {
  if (fileName.IsEmpty() || fileName != fileName_ || !pool_ || !system_.Restart()) {
    Load(fileName, true);
    return true;
  }
  started_ = false;
  fxState = kLoaded;
  finished_ = false;
  return false;
}

void TFxSprite::Activate() {
  // fxState is what PoolStep reads and gActive is what the script sees, so the two change
  // together.
  fxState = kActive;
  finished_ = false;
  if (TScript* script = system_.GetScript()) script->DoLuaString("gActive = true;");
}

void TFxSprite::Deactivate() {
  fxState = kDeactivated;
  // Cleared so that the pool goes on stepping until the remaining particles are gone; PoolStep
  // then sets it.
  finished_ = false;
  if (TScript* script = system_.GetScript()) script->DoLuaString("gActive = false;");
}

void TFxSprite::RunScriptText(const TString& text) {
  if (TScript* script = system_.GetScript()) script->DoLuaString(text);
}

// Leaves the pool at once, but stays under its parent until a Draw finds the system done and
// removes it. A second call does nothing.
void TFxSprite::Kill() {
  if (system_.IsDone()) return;
  system_.Done();
  if (pool_) {
    if (auto self = SharedSelf()) pool_->Remove(self);
  }
  pool_ = nullptr;
}

void TFxSprite::Advance(int ms) {
  // Cut before started_ is tested, so the pre-roll is held to the same limit.
  if (ms > kMaxAdvanceMs) {
    LogPrintf("Effect %s: advance by %d ms cut to %d ms", fileName_, ms, kMaxAdvanceMs);
    ms = kMaxAdvanceMs;
  }
  if (!started_) {
    // Replaces an earlier pre-roll instead of adding to it: 500 and then 200 leaves 200.
    preRoll_ = ms;
    return;
  }
  if (ms <= 0) return;
  // Rounds up to whole steps: if the step were 10 ms, 25 ms would give 24 / 10 + 1 = 3 updates, 30
  // ms in all.
  const int updates = (ms - 1) / kUpdateStepMs + 1;
  for (int i = 0; i < updates; ++i) system_.Update(kUpdateStepMs);
}

void TFxSprite::PoolStep() {
  if (fxState == kDeactivated && finished_) return;
  if (started_) system_.Update(static_cast<int>(TFxSpriteAnimTask::kStepMs));
  // Counted after the update, so the step that loses the last particle is also the last one run
  // until finished_ is cleared.
  if (fxState == kDeactivated) finished_ = system_.GetParticleCount() == 0;
}

void TFxSprite::Draw(const TDrawSpec& parent, int depth) {
  if (!IsVisible()) return;
  // The parent may hold the last handle: keep the sprite alive while it
  // leaves and while its children draw.
  const std::shared_ptr<TFxSprite> self = SharedSelf();
  TDrawSpec spec;
  GetDrawSpec().Compose(spec, parent);
  // Both values are set before the pre-roll, whose updates may read them. A pinned locus keeps the
  // value it was given.
  if (!locusPinned) locus.value = TVec2(spec.transform.m[2][0], spec.transform.m[2][1]);
  // An identity transform has (0, 1) in row 1, which gives (0, -1).
  up_.value = TVec2(spec.transform.m[1][0], -spec.transform.m[1][1]);
  if (!started_) {
    // Set before Advance, which would otherwise store the pre-roll again instead of running it.
    started_ = true;
    Advance(preRoll_);
  }
  // Tested after the pre-roll, which may itself have ended the effect.
  if (system_.IsDone()) {
    if (TSprite* holder = GetParent(); holder && self) holder->RemoveChild(self);
    return;
  }
  TChildWalk walk(*this);
  // i carries over between the two loops: the first stops at the first child of layer 0 or above
  // and the second goes on from there, so negative layers lie beneath the texture and particles.
  // This relies on children being ordered by layer. A depth of 1 draws direct children only, and
  // -1 sets no limit.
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
  // Particles are shifted by the parent's translation and particleOffset, not by the sprite's own
  // position, which reaches the script through dLocus unless that is pinned.
  const TVec3 origin = parent.transform.Row(2);
  system_.Draw(TVec3(particleOffset.x + origin.x, particleOffset.y + origin.y, particleOffset.z + origin.z));
  if (depth != 0) {
    for (; i < walk.Size(); ++i) {
      if (TSprite* child = walk.At(i)) child->Draw(spec, depth - 1);
    }
  }
}

// ---- pools ------------------------------------------------------------------------

TFxSpriteAnimTask::TFxSpriteAnimTask(const TString& name, TClock* clock)
    : TAnimTask(clock), name_(name), lastStep_(GetTime()), lastClock_(clock) {}

TFxSpriteAnimTask::~TFxSpriteAnimTask() {
  for (const auto& [serial, weak] : sprites_) {
    // Sprites can outlive the pool, so their pointers back to it are cleared, except in those that
    // have since moved to another pool.
    if (auto sprite = weak.lock(); sprite && sprite->pool_ == this) sprite->pool_ = nullptr;
  }
  auto& pools = Pools();
  // Erased only while the name still leads to this pool, so that a newer pool of the same name
  // keeps its entry.
  if (auto it = pools.find(name_); it != pools.end() && it->second == this) pools.erase(it);
}

void TFxSpriteAnimTask::Add(const std::shared_ptr<TFxSprite>& sprite) {
  if (sprite) sprites_.emplace(sprite->serial_, sprite);
}

void TFxSpriteAnimTask::Remove(const std::shared_ptr<TFxSprite>& sprite) {
  if (sprite) sprites_.erase(sprite->serial_);
}

bool TFxSpriteAnimTask::Contains(const std::shared_ptr<TFxSprite>& sprite) const {
  return sprite && sprites_.count(sprite->serial_) != 0;
}

bool TFxSpriteAnimTask::Step() {
  const uint32_t now = GetTime();
  if (GetClock() != lastClock_) {
    // Readings of two clocks do not subtract: start counting afresh.
    lastClock_ = GetClock();
    lastStep_ = now;
    return true;
  }
  // If the step were 10 ms, 35 ms elapsed would give n = 3: lastStep_ moves by 30 and the other 5
  // ms count towards the next step. The effects still move by one step, so a stall is not caught
  // up. Unsigned subtraction keeps the difference right when the clock wraps.
  const uint32_t n = (now - lastStep_) / kStepMs;
  lastStep_ += kStepMs * n;
  const uint32_t steps = std::min<uint32_t>(n, 1);

  // The walk runs scripts that may add effects to this pool or kill some.
  walk_.clear();
  for (const auto& [serial, weak] : sprites_) walk_.push_back(weak);
  for (const auto& weak : walk_) {
    auto sprite = weak.lock();
    // Tested at each sprite's turn, because the script of an earlier one may have killed it or
    // moved it to another pool.
    if (!sprite || sprite->system_.IsDone() || sprite->pool_ != this) continue;
    for (uint32_t s = 0; s < steps; ++s) sprite->PoolStep();
  }
  walk_.clear();
  // Runs even when no step was due, and only after the walk, so that entries of dead, finished or
  // moved sprites do not pile up.
  std::erase_if(sprites_, [this](const auto& entry) {
    auto sprite = entry.second.lock();
    return !sprite || sprite->system_.IsDone() || sprite->pool_ != this;
  });
  return true;
}

TFxSpriteAnimTask* FindFXPool(const TString& name) {
  auto& pools = Pools();
  auto it = pools.find(name);
  return it == pools.end() ? nullptr : it->second;
}

TFxSpriteAnimTask* GetFXPool(const TString& name) {
  if (TFxSpriteAnimTask* pool = FindFXPool(name)) return pool;
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) {
    LogPrintf("Effect pool \"%s\": no platform to run it", name);
    return nullptr;
  }
  auto* pool = new TFxSpriteAnimTask(name);
  platform->AddTask(pool);
  ScheduleLikeNew(*pool);
  // The table holds a plain pointer that the pool's destructor erases, so once a pool is gone the
  // next request for its name makes a new one.
  Pools()[name] = pool;
  return pool;
}

void SuspendFXPool(const TString& name) {
  // Uses the lookup that makes nothing, so an unknown name is ignored.
  if (TFxSpriteAnimTask* pool = FindFXPool(name)) pool->Stop();
}

void ResumeFXPool(const TString& name) {
  // Time missed while stopped is not replayed, as Step moves the effects by at most one step a
  // call.
  if (TFxSpriteAnimTask* pool = FindFXPool(name)) ScheduleLikeNew(*pool);
}
