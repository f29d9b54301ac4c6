#include "engine/render/animated_sprite.h"

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/state.h"
#include "engine/platform/platform.h"
#include "engine/render/animated_texture.h"
#include "engine/render/animation_script.h"
#include "engine/script/binding.h"
#include "engine/script/script.h"

// The sprite's side of a coroutine in the task list. The list owns the
// runner; the sprite owns the script and cuts the link when it stops it,
// after which the runner leaves the list at its next turn.
struct TAnimatedSprite::TLink {
  TScript* script = nullptr;
  TAnimatedSprite* sprite = nullptr;
  // Keeping scripts: the coroutine is parked, the runner waits in the list
  // for the next play instead of leaving it.
  bool parked = false;
  // The runner has left the list (or never joined one).
  bool orphan = false;
};

namespace {
// The states a sprite that keeps its scripts holds at most (its oldest
// goes first).
constexpr std::size_t kMaxKeptScripts = 32;
}  // namespace

// A script state with the sprite's natives bound in it (the bindings go
// first: they unbind while the state is still open).
struct TAnimatedSprite::TMain {
  std::unique_ptr<TScript> script;
  std::unique_ptr<TLuaBindingScope> bindings;
  // Keeping scripts: the texture the state was set up for, the texture
  // its script left current, the search path it set, and its coroutine
  // while parked (declared last: it goes before the state).
  std::shared_ptr<TAnimatedTexture> key;
  std::shared_ptr<TAnimatedTexture> after;
  TString searchPath;
  std::unique_ptr<TScript> spare;
};

class TAnimatedSprite::TRunner : public TTask {
 public:
  explicit TRunner(std::shared_ptr<TLink> link) : link_(std::move(link)) {}
  ~TRunner() override { link_->orphan = true; }

  // A cut link makes the runner run once more, to leave the list; a parked
  // one keeps it waiting.
  bool Ready(int pass) override {
    if (link_->parked) return false;
    return !link_->script || link_->script->Ready(pass);
  }
  bool Run() override {
    if (link_->parked) return true;
    if (!link_->script) return false;
    TAnimatedSprite* sprite = link_->sprite;
    // The script may drop the sprite's last handle (RemoveSprite): the
    // sprite, and so the script, live until the resume has returned.
    std::shared_ptr<TSprite> keep = sprite->weak_from_this().lock();
    ++sprite->resuming_;
    link_->script->Run();
    --sprite->resuming_;
    sprite->DeleteStopped();
    keep.reset();
    return link_->script != nullptr;
  }

 private:
  std::shared_ptr<TLink> link_;
};

const char* TAnimatedSprite::ClassId() { return "TAnimatedSprite"; }

TAnimatedSprite::TAnimatedSprite(int layer) : TSprite(layer) {}

std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Create(int layer) {
  return std::make_shared<TAnimatedSprite>(layer);
}

TAnimatedSprite::~TAnimatedSprite() {
  SetKeepsScripts(false);
  Die();
  Die();
  DeleteStopped();
  texture_.reset();
}

// ---- frames ------------------------------------------------------------------------

void TAnimatedSprite::SetTexture(const std::shared_ptr<TTexture>& texture) {
  TSprite::SetTexture(texture);
  if (texture && texture->IsKindOf(&TAnimatedTexture::ClassId)) {
    texture_ = std::static_pointer_cast<TAnimatedTexture>(texture);
  } else {
    texture_.reset();
  }
}

void TAnimatedSprite::SetCurrentFrame(int frame) {
  if (frame < -1) return;
  currentFrame_ = frame;
  if (texture_ && frame < texture_->GetFrameCount()) texture_->SetCurrentFrame(frame);
}

int TAnimatedSprite::GetFrameCount() const { return texture_ ? texture_->GetFrameCount() : 1; }

void TAnimatedSprite::SelectFrame() {
  if (texture_) texture_->SetCurrentFrame(currentFrame_);
}

void TAnimatedSprite::Draw(const TDrawSpec& parent, int depth) {
  SelectFrame();
  TSprite::Draw(parent, depth);
}

bool TAnimatedSprite::HitTest(const TPoint& point, const TDrawSpec& parent, int alphaThreshold, int depth) {
  SelectFrame();
  return TSprite::HitTest(point, parent, alphaThreshold, depth);
}

bool TAnimatedSprite::TextureOpaqueAt(const TDrawSpec& spec, const TPoint& point) const {
  return texture_ ? texture_->FrameOpaqueAt(currentFrame_, spec, point)
                  : TSprite::TextureOpaqueAt(spec, point);
}

TRect& TAnimatedSprite::GetRect(TRect& out, const TDrawSpec& parent, int depth) {
  TDrawSpec outer = parent;
  if (texture_) {
    // This sprite's frame (not whichever frame another sprite sharing the
    // texture selected last).
    const TAnimFrame* shown = texture_->GetFrame(currentFrame_);
    if (shown && shown->HasTransform()) outer.transform = shown->Transform() * outer.transform;
  }
  TDrawSpec& own = GetDrawSpec();
  const bool anchored = !(own.flags & TDrawSpec::kAnchorOffset) && texture_;
  if (anchored) {
    own.flags |= TDrawSpec::kAnchorOffset;
    own.offset = texture_->GetFrameOffset(currentFrame_, own.flags);
  }
  SelectFrame();
  TSprite::GetRect(out, outer, depth);
  if (anchored) own.flags &= ~TDrawSpec::kAnchorOffset;
  return out;
}

// ---- scripts -----------------------------------------------------------------------

void TAnimatedSprite::SetClock(TClock* clock) {
  clock_ = clock;
  if (thread_) thread_->SetClock(clock);
  if (main_) main_->script->SetClock(clock);
}

void TAnimatedSprite::SetUpScript() {
  Die();
  main_ = std::make_unique<TMain>();
  main_->key = texture_;
  main_->script = std::make_unique<TScript>();
  TScript& script = *main_->script;
  script.SetClock(clock_);
  lua_State* L = script.GetState();

  std::size_t size = 0;
  const unsigned char* chunk = GetAnimationScriptChunk(&size);
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk), size, "ganimationscript") != 0 ||
      lua_pcall(L, 0, 0, 0) != 0) {
    LogPrintf("TAnimatedSprite: the animation library failed: %s", GetLuaString(L, -1));
    lua_settop(L, 0);
  }

  main_->bindings = std::make_unique<TLuaBindingScope>(L);
  TLuaBindingScope& b = *main_->bindings;
  b.Bind("SetCurrentFrame", this, &TAnimatedSprite::ScriptSetCurrentFrame);
  b.Bind("WaitLuaNextFrame", this, &TAnimatedSprite::WaitLuaNextFrame);
  b.Bind("Die", this, &TAnimatedSprite::ScriptDie);
  b.Bind("Pause", this, &TAnimatedSprite::ScriptPause);
  b.Bind("IsPlaying", this, &TAnimatedSprite::ScriptIsPlaying);
  b.Bind("Load", this, &TAnimatedSprite::Load);
  b.Bind("GetScript", this, &TAnimatedSprite::GetScript);
  b.Bind("SetAlpha", this, &TAnimatedSprite::SetAlpha);
  b.Bind("SetLayer", this, &TAnimatedSprite::ScriptSetLayer);
  b.Bind("RemoveSprite", this, &TAnimatedSprite::RemoveSprite);
  b.Bind("Random", this, &TAnimatedSprite::Random);

  const TString& folder = texture_->GetFolder();
  main_->searchPath = TString::Format("?;?.lua;scripts/?;scripts/?.lua;%s?;%s?.lua", folder, folder);
  SetLuaSearchPath(main_->searchPath);
  // The texture's script defines the animation functions (DoAnim, ...).
  // Kept as a copy: running it may replace the texture.
  const TString text = texture_->GetScript();
  ++resuming_;
  script.DoLuaString(text);
  --resuming_;
  if (!main_) return;  // the script stopped its own sprite
  main_->after = texture_;
  if (keepScripts_) CallLibrary(L, "_NoteSetUp");
}

void TAnimatedSprite::SetKeepsScripts(bool keep) {
  keepScripts_ = keep;
  if (keep) return;
  for (std::unique_ptr<TMain>& main : kept_) {
    main->script->Stop();
    stoppedMains_.push_back(std::move(main));
  }
  kept_.clear();
  if (link_ && link_->parked) {
    link_->parked = false;
    link_->script = nullptr;
    link_.reset();
  }
  DeleteStopped();
}

void TAnimatedSprite::PrepareScript() {
  if (!keepScripts_ || !texture_) return;
  Play(TString());
  Die();
}

bool TAnimatedSprite::TakeUpKeptScript() {
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i]->key != texture_) continue;
    main_ = std::move(kept_[i]);
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
    texture_ = main_->after;
    main_->script->SetClock(clock_);
    SetLuaSearchPath(main_->searchPath);
    if (lua_State* L = main_->script->GetState()) CallLibrary(L, "_RestoreSetUp");
    return true;
  }
  return false;
}

bool TAnimatedSprite::ParkThread() {
  if (!keepScripts_ || !thread_ || !main_ || main_->spare || resuming_ > 0) return false;
  if (!thread_->RestartThread()) return false;
  main_->spare = std::move(thread_);
  if (link_) {
    link_->script = nullptr;
    link_->parked = true;
  }
  return true;
}

void TAnimatedSprite::Play(const TString& function) {
  // Held for the call: the script may drop the sprite's last handle.
  std::shared_ptr<TSprite> keep = weak_from_this().lock();
  if (!main_) {
    if (!texture_) return;
    if (!keepScripts_ || !TakeUpKeptScript()) SetUpScript();
    if (!main_) return;
  }
  StopThread();
  DeleteStopped();
  if (main_->spare) {
    thread_ = std::move(main_->spare);
  } else {
    thread_ = main_->script->NewThread();
  }
  thread_->SetClock(clock_);
  if (link_ && link_->parked && !link_->orphan) {
    link_->parked = false;
    link_->script = thread_.get();
  } else {
    if (link_) {
      link_->parked = false;
      link_->script = nullptr;
    }
    link_ = std::make_shared<TLink>();
    link_->script = thread_.get();
    link_->sprite = this;
    if (TPlatform* platform = TPlatform::GetInstance())
      platform->AddTask(new TRunner(link_));
    else
      link_->orphan = true;
  }
  if (function.IsEmpty()) return;

  TScript* thread = thread_.get();
  lua_State* L = thread->GetState();
  if (!L) return;
  lua_checkstack(L, 2);
  PushLuaString(L, function);
  lua_gettable(L, LUA_GLOBALSINDEX);
  TString error;
  ++resuming_;
  const int status = thread->Resume(0, &error);
  --resuming_;
  if (status != 0) {
    LogPrintf("TAnimatedSprite::Play: lua_resume error: '%s' when attempting to call function '%s' in '%s'",
              error, function, texture_ ? texture_->GetRecord().fileName : TString());
  }
  DeleteStopped();
}

void TAnimatedSprite::StopThread() {
  // Keeping scripts, the coroutine is parked for the next play.
  if (keepScripts_ && (thread_ ? ParkThread() : link_ && link_->parked)) return;
  if (link_) {
    link_->script = nullptr;
    link_->parked = false;
    link_.reset();
  }
  if (thread_) {
    thread_->Stop();
    stoppedThreads_.push_back(std::move(thread_));
  }
}

void TAnimatedSprite::StopMain() {
  if (main_ && keepScripts_ && !thread_ && resuming_ == 0) {
    main_->script->Stop();
    if (kept_.size() >= kMaxKeptScripts) {
      stoppedMains_.push_back(std::move(kept_.front()));
      kept_.erase(kept_.begin());
    }
    kept_.push_back(std::move(main_));
    return;
  }
  if (main_) {
    main_->script->Stop();
    stoppedMains_.push_back(std::move(main_));
  }
}

void TAnimatedSprite::Die() {
  StopThread();
  StopMain();
  DeleteStopped();
}

lua_State* TAnimatedSprite::GetScriptState() const { return main_ ? main_->script->GetState() : nullptr; }

void TAnimatedSprite::DeleteStopped() {
  if (resuming_ > 0) return;
  // Moved out first: a script's collection may run finalisers that reach
  // back into this sprite.
  std::vector<std::unique_ptr<TScript>> threads;
  threads.swap(stoppedThreads_);
  threads.clear();
  std::vector<std::unique_ptr<TMain>> mains;
  mains.swap(stoppedMains_);
  mains.clear();
}

void TAnimatedSprite::Pause(bool pause, int depth) {
  if (!thread_) return;
  if (main_) {
    if (pause) {
      thread_->Stop();
    } else {
      thread_->Schedule(1, true, true, false);
    }
  }
  if (depth == 0) return;
  TChildWalk walk(*this);
  for (std::size_t i = 0; i < walk.Size(); ++i) {
    TSprite* child = walk.At(i);
    if (child && child->IsKindOf(&TAnimatedSprite::ClassId))
      static_cast<TAnimatedSprite*>(child)->Pause(pause, depth - 1);
  }
}

bool TAnimatedSprite::IsPlaying(int depth) {
  if (thread_ && thread_->IsSuspended()) return true;
  if (depth == 0) return false;
  TChildWalk walk(*this);
  for (std::size_t i = 0; i < walk.Size(); ++i) {
    TSprite* child = walk.At(i);
    if (child && child->IsKindOf(&TAnimatedSprite::ClassId) &&
        static_cast<TAnimatedSprite*>(child)->IsPlaying(depth - 1))
      return true;
  }
  return false;
}

void TAnimatedSprite::CallLibrary(lua_State* L, const char* function) {
  TLuaStackGuard guard(L);
  lua_checkstack(L, 2);
  lua_pushstring(L, function);
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (lua_isfunction(L, -1) && lua_pcall(L, 0, 0, 0) != 0)
    LogPrintf("TAnimatedSprite: %s failed: %s", function, GetLuaString(L, -1));
}

// ---- natives -----------------------------------------------------------------------

int TAnimatedSprite::WaitLuaNextFrame(lua_State* L) {
  if (thread_) {
    if (lua_gettop(L) >= 1) {
      thread_->Schedule(LuaNumberToInt(lua_tonumber(L, 1)), true, true, false);
    } else {
      thread_->Stop();
    }
  }
  // Inside a native call (a protected call, the script's top level) there
  // is nothing to yield to: the call just returns.
  if (L->nCcalls > 0) return 0;
  return lua_yield(L, 0);
}

bool TAnimatedSprite::Load(const TString& name, const TString& image, const TString& mask) {
  texture_ = TAnimatedTexture::Get(name, image, mask);
  return texture_ != nullptr;
}

TString TAnimatedSprite::GetScript() { return texture_ ? texture_->GetScript() : TString(); }

void TAnimatedSprite::SetAlpha(float alpha) { GetDrawSpec().alpha = alpha; }

void TAnimatedSprite::RemoveSprite() {
  TSprite* parent = GetParent();
  if (!parent) return;
  if (std::shared_ptr<TSprite> self = weak_from_this().lock()) parent->RemoveChild(self);
}

int TAnimatedSprite::Random(lua_State* L) {
  // Whole numbers through the defined conversion, then modulo 2^32.
  const uint32_t a = static_cast<uint32_t>(LuaNumberToInt(lua_tonumber(L, 1)));
  const uint32_t b = static_cast<uint32_t>(LuaNumberToInt(lua_tonumber(L, 2)));
  const uint32_t range = b - a;
  uint32_t result = a;
  if (range != 0) {
    const uint32_t next = TPlatform::GetInstance() ? TPlatform::GetInstance()->Random() : 0;
    result = a + next % range;
  }
  lua_pushnumber(L, static_cast<double>(static_cast<int32_t>(result)));
  return 1;
}
