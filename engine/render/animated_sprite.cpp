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
};

// A script state with the sprite's natives bound in it (the bindings go
// first: they unbind while the state is still open).
struct TAnimatedSprite::TMain {
  std::unique_ptr<TScript> script;
  std::unique_ptr<TLuaBindingScope> bindings;
};

class TAnimatedSprite::TRunner : public TTask {
 public:
  explicit TRunner(std::shared_ptr<TLink> link) : link_(std::move(link)) {}

  // A cut link makes the runner run once more, to leave the list.
  bool Ready(int pass) override { return !link_->script || link_->script->Ready(pass); }
  bool Run() override {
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
  SetLuaSearchPath(TString::Format("?;?.lua;scripts/?;scripts/?.lua;%s?;%s?.lua", folder, folder));
  // The texture's script defines the animation functions (DoAnim, ...).
  // Kept as a copy: running it may replace the texture.
  const TString text = texture_->GetScript();
  ++resuming_;
  script.DoLuaString(text);
  --resuming_;
}

void TAnimatedSprite::Play(const TString& function) {
  // Held for the call: the script may drop the sprite's last handle.
  std::shared_ptr<TSprite> keep = weak_from_this().lock();
  if (!main_) {
    if (!texture_) return;
    SetUpScript();
    if (!main_) return;
  }
  StopThread();
  DeleteStopped();
  thread_ = main_->script->NewThread();
  thread_->SetClock(clock_);
  link_ = std::make_shared<TLink>();
  link_->script = thread_.get();
  link_->sprite = this;
  if (TPlatform* platform = TPlatform::GetInstance()) platform->AddTask(new TRunner(link_));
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
  if (link_) {
    link_->script = nullptr;
    link_.reset();
  }
  if (thread_) {
    thread_->Stop();
    stoppedThreads_.push_back(std::move(thread_));
  }
}

void TAnimatedSprite::StopMain() {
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
