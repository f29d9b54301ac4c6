/*
 * Runs a particle system that a Lua script describes. The script allocates members, and its value
 * tables are compiled into postfix statements that gather in a pending list until they are moved
 * to the init or the animation stream. CreateParticles runs the init stream over a new particle's
 * run of floats, and Animate runs the animation stream over every live one and removes those that
 * expired. Native functions find their system through the host's current pointer, so an operation
 * must enter the system before it runs any script. Several systems can share one script state,
 * while the random generator is common to all.
 */
#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/saturate.h"
#include "engine/core/settings.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particles_library.h"
#include "engine/platform/folders.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"
#include "engine/script/script_code.h"

// The script state of one system, or of all of them with "lpsonescript". Its
// native functions reach the current system: the one whose operation runs.
struct TLuaParticleSystem::THost {
  std::unique_ptr<TScript> script;
  // Set by Enter and read by every native that needs a system; cleared when that system goes away.
  const TLuaParticleSystem* current = nullptr;
  // Counts the systems on a shared host; a private host leaves it at 0.
  int users = 0;
  bool shared = false;
};

namespace {

struct TSharedState {
  std::unique_ptr<TMersenneTwister> random;
  int liveSystems = 0;
  // Ids are handed out only in one-script mode and never reused, so each system's Update global
  // keeps its own name.
  uint32_t nextId = 0;
  // Kept here as well as in each user, so a later system can find it; the last user's destructor
  // resets it.
  std::shared_ptr<TLuaParticleSystem::THost> sharedHost;
};

TSharedState& State() {
  static TSharedState state;
  return state;
}

// A member handle's 32 bits: base (signed 16-bit) low, size high.
uint32_t PackHandle(int16_t base, uint16_t size) {
  // Base -1 with size 4 packs to 0x0004FFFF. Without the step through uint16_t the sign of a
  // negative base would fill the size half.
  return static_cast<uint32_t>(static_cast<uint16_t>(base)) | static_cast<uint32_t>(size) << 16;
}

// Raw access passes by any metatable that a script sets on its globals.
void RawGetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

// Pops the top value into a global.
void RawSetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  // The value was pushed before its name, so the two are swapped into the key, value order that
  // lua_rawset expects.
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

// Leaves exactly one value on the stack. If ParticleMemberMT is not a table the handle stays
// without a metatable, and GetHandle will refuse it.
void PushHandle(lua_State* L, int16_t base, uint16_t size) {
  lua_checkstack(L, 3);
  // The handle is a number carried in a pointer-sized box; it is never dereferenced.
  lua_pushboxedpointer(L, reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
                              static_cast<uintptr_t>(PackHandle(base, size))));
  RawGetGlobal(L, "ParticleMemberMT");
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

// The handle at index: a userdata whose metatable is ParticleMemberMT.
bool GetHandle(lua_State* L, int index, int16_t* base, uint16_t* size) {
  if (lua_type(L, index) != LUA_TUSERDATA) return false;
  lua_checkstack(L, 2);
  if (!lua_getmetatable(L, index)) return false;
  RawGetGlobal(L, "ParticleMemberMT");
  const bool member = lua_istable(L, -1) && lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  if (!member) return false;
  // The stack is back at its entry height here, so a negative index still names the handle.
  const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
  *base = static_cast<int16_t>(bits & 0xFFFF);
  *size = static_cast<uint16_t>(bits >> 16);
  return true;
}

// Runs the function below nargs arguments through the script, which reports
// a failure; returns the call status.
int RunProtected(TScript* script, int nargs) { return script->RunFunction(nargs, 0); }

}  // namespace

// ---- native functions ---------------------------------------------------------------

struct TParticleNatives {
  static TLuaParticleSystem* System(lua_State* L) {
    // BindNatives stored the host as the closure's first upvalue. The host owns the script state,
    // so the pointer holds for as long as the closure can run. luaL_error does not return.
    auto* host = static_cast<TLuaParticleSystem::THost*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!host || !host->current) luaL_error(L, "no particle system is running this script");
    return const_cast<TLuaParticleSystem*>(host->current);
  }

  // A missing argument reads as 0, and so does one that Lua cannot convert to a number.
  static float Number(lua_State* L, int index) {
    return index > lua_gettop(L) ? 0.0f : LuaNumberToFloat(lua_tonumber(L, index));
  }
  static int Integer(lua_State* L, int index) {
    return index > lua_gettop(L) ? 0 : LuaNumberToInt(lua_tonumber(L, index));
  }

  // The script passes the option name first, so value i is argument i + 2. Count must not exceed
  // the 4 floats of values.
  static int SetRendererOption(lua_State* L, int count) {
    TLuaParticleSystem* system = System(L);
    float values[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i) values[i] = Number(L, i + 2);
    system->SetRendererOption(GetLuaString(L, 1), values);
    return 0;
  }
  static int SetRendererOption1(lua_State* L) { return SetRendererOption(L, 1); }
  static int SetRendererOption2(lua_State* L) { return SetRendererOption(L, 2); }
  static int SetRendererOption3(lua_State* L) { return SetRendererOption(L, 3); }
  static int SetRendererOption4(lua_State* L) { return SetRendererOption(L, 4); }

  static int SetNumParticles(lua_State* L) {
    TLuaParticleSystem* system = System(L);
    // Tested before Integer, because a NaN turned into an int would no longer be recognisable; the
    // present store is kept.
    if (lua_gettop(L) >= 1 && std::isnan(lua_tonumber(L, 1))) {
      system->Alert("SetNumParticles: not a number");
      return 0;
    }
    system->SetNumParticles(Integer(L, 1));
    return 0;
  }
  static int SetTexture(lua_State* L) {
    System(L)->SetTexture(GetLuaString(L, 1));
    return 0;
  }
  static int CreateParticles(lua_State* L) {
    System(L)->CreateParticles(Number(L, 1));
    return 0;
  }
  static int Allocate(lua_State* L) {
    TLuaParticleSystem* system = System(L);
    int16_t base = 0;
    uint8_t size = 0;
    // A refused allocation returns nothing, so the script's variable becomes nil.
    if (!system->Allocate(Integer(L, 1), &base, &size)) return 0;
    PushHandle(L, base, size);
    return 1;
  }
  static int CompileParam(lua_State* L) {
    TLuaParticleSystem* system = System(L);
    // Gives CompileParam a real value at index 1 when the script passed none; nil compiles to size
    // 0.
    if (lua_gettop(L) < 1) lua_pushnil(L);
    const int size = system->CompileParam(L, 1);
    // A negative size, from a constant table of unsuitable length, reaches the script as no value,
    // which differs from the number 0.
    if (size < 0) return 0;
    lua_pushnumber(L, size);
    return 1;
  }
  static int GetParticleMemberParts(lua_State* L) {
    int16_t base = 0;
    uint16_t size = 0;
    if (!GetHandle(L, 1, &base, &size)) luaL_error(L, "GetParticleMemberParts: not a particle member");
    lua_pushnumber(L, base);
    lua_pushnumber(L, size);
    return 2;
  }
  static int GetParticleCount(lua_State* L) {
    lua_pushnumber(L, System(L)->GetParticleCount());
    return 1;
  }
  static int AccumulateInitStream(lua_State* L) {
    System(L)->AccumulateInitStream();
    return 0;
  }
  static int AccumulateAnimStream(lua_State* L) {
    System(L)->AccumulateAnimStream();
    return 0;
  }
  static int Done(lua_State* L) {
    System(L)->Done();
    return 0;
  }

  // The generator's functions need no system.
  static int RandomRange(lua_State* L) {
    // Doubles keep b - a + 1 from overflowing an int. For a = 1, b = 6 and a draw of 0.5 the
    // result is 1 + trunc(3.0) = 4.
    const double a = Integer(L, 1);
    const double b = Integer(L, 2);
    const double r = a + std::trunc(TLuaParticleSystem::SharedRandom().NextDouble() * (b - a + 1.0));
    lua_pushnumber(L, r);
    return 1;
  }
  // A value type's constructor, name(...): CreateValue(name, arg), arg
  // being the table of the arguments with their count in "n".
  static int ValueConstructor(lua_State* L) {
    const int n = lua_gettop(L);
    lua_checkstack(L, 6);
    lua_newtable(L);
    for (int i = 1; i <= n; ++i) {
      lua_pushvalue(L, i);
      lua_rawseti(L, -2, i);
    }
    // The explicit count keeps trailing nils: f(1, nil) stores a single entry but an n of 2.
    lua_pushliteral(L, "n");
    lua_pushnumber(L, n);
    lua_rawset(L, -3);
    const int args = lua_gettop(L);
    RawGetGlobal(L, "CreateValue");
    // The upvalue is the type's name, put there by RegisterValueType, so one C function serves
    // every value type.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, args);
    lua_call(L, 2, 1);
    return 1;
  }
  static int RandomFloat(lua_State* L) {
    lua_pushnumber(L, TLuaParticleSystem::SharedRandom().RandomFloat());
    return 1;
  }
};

// ---- shared generator -------------------------------------------------------------------

TMersenneTwister& TLuaParticleSystem::SharedRandom() {
  TSharedState& state = State();
  // With no system alive there is no seeded generator, and callers get a function-local one that
  // keeps its state between calls.
  if (state.random) return *state.random;
  static TMersenneTwister standIn;
  return standIn;
}

// Seeds whichever generator is active now. The first system to be constructed makes and seeds a
// new one, so a seed meant for its particles has to be set after that.
void TLuaParticleSystem::SeedSharedRandom(uint32_t word) { SharedRandom().SeedArray(&word, 1); }

int TLuaParticleSystem::GetLiveSystemCount() { return State().liveSystems; }

// ---- construction -----------------------------------------------------------------------

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer) {
  // A renderer that is passed in stays the caller's and must outlive this object; one made here is
  // deleted in the destructor.
  if (renderer) {
    renderer_ = renderer;
  } else {
    renderer_ = new T2dParticleRenderer();
    ownsRenderer_ = true;
  }
  context_ = std::make_unique<TParticleEvalContext>(this);
  TSharedState& state = State();
  // The first live system creates the generator and seeds it from the 16 bytes of a new GUID,
  // taken as four words.
  if (!state.random) {
    state.random = std::make_unique<TMersenneTwister>();
    TGuid guid;
    CreateGuid(guid);
    uint32_t words[4];
    std::memcpy(words, guid.bytes, sizeof words);
    state.random->SeedArray(words, 4);
  }
  ++state.liveSystems;
  if (IsEnabled(kSettingParticlesOneScript)) id_ = state.nextId++;
  // Runs last, since it executes script that needs the renderer, the id and the context.
  InitScript();
}

TLuaParticleSystem::~TLuaParticleSystem() {
  TSharedState& state = State();
  if (host_) {
    // Otherwise natives called later through a shared script would reach a destroyed system.
    if (host_->current == this) host_->current = nullptr;
    if (host_->shared) {
      if (--host_->users <= 0) {
        if (state.sharedHost == host_) state.sharedHost.reset();
      } else if (lua_State* L = GetState()) {
        // Other systems still use this script state, so only this one's Update global is removed.
        // A threshold of 0 lies below the memory in use and makes Lua collect at once, which frees
        // what that function held.
        lua_checkstack(L, 2);
        lua_pushnil(L);
        RawSetGlobal(L, TString::Format("Update%u", id_).CStr());
        lua_setgcthreshold(L, 0);
        lua_setgcthreshold(L, 20);
      }
    }
    host_.reset();
  }
  // The generator goes with the last system; the next one to be built seeds afresh.
  if (--state.liveSystems <= 0) {
    state.liveSystems = 0;
    state.random.reset();
  }
  if (ownsRenderer_) delete renderer_;
}

lua_State* TLuaParticleSystem::GetState() const {
  return host_ && host_->script ? host_->script->GetState() : nullptr;
}

TScript* TLuaParticleSystem::GetScript() const { return host_ ? host_->script.get() : nullptr; }

void TLuaParticleSystem::Enter() const {
  if (host_) host_->current = this;
}

// Remembers which system was current, and the destructor puts it back. It does not enter the given
// system itself.
TLuaParticleSystem::TCurrentGuard::TCurrentGuard(const TLuaParticleSystem& system) : host_(system.host_) {
  if (host_) saved_ = host_->current;
}

TLuaParticleSystem::TCurrentGuard::~TCurrentGuard() {
  if (host_) host_->current = saved_;
}

TParticleFunction* TLuaParticleSystem::GetRegisteredFunction(int k) const {
  // Function numbers start at 1, because a handle's base of 0 already means the first member.
  if (k < 1 || k > static_cast<int>(registered_.size())) return nullptr;
  return registered_[static_cast<size_t>(k - 1)];
}

void TLuaParticleSystem::Alert(const TString& message) {
  lua_State* L = GetState();
  if (!L) {
    LogPrintf("%s", message);
    return;
  }
  // _ALERT hears the message as its argument.
  TLuaStackGuard guard(L);
  lua_checkstack(L, 3);
  RawGetGlobal(L, "_ALERT");
  // A script may replace _ALERT; if the global is no function, the built-in LuaAlert takes its
  // place.
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua_pushcfunction(L, LuaAlert);
  }
  PushLuaString(L, message);
  RunProtected(host_->script.get(), 1);
}

// ---- script set-up ----------------------------------------------------------------------

void TLuaParticleSystem::InitScript() {
  pending_.clear();
  animStream_.clear();
  initStream_.clear();
  // These are plain pointers and are not deleted here, so whoever registered a function keeps it
  // alive while the system may evaluate it.
  registered_.clear();
  memberSizes_.clear();
  collection_.Clear();
  block_.reset();

  TSharedState& state = State();
  const bool oneScript = IsEnabled(kSettingParticlesOneScript);
  bool fresh = false;
  // With one script for all, a later system joins the existing host and raises its user count
  // once; a system already on it changes nothing.
  if (oneScript && state.sharedHost) {
    if (host_ != state.sharedHost) {
      if (host_ && host_->current == this) host_->current = nullptr;
      host_ = state.sharedHost;
      ++host_->users;
    }
  } else {
    // Reached when a system that was sharing gets a host of its own: it gives up its place on the
    // shared one first.
    if (host_ && host_->shared) {
      --host_->users;
      if (host_->current == this) host_->current = nullptr;
    }
    host_ = std::make_shared<THost>();
    host_->script = std::make_unique<TScript>();
    fresh = true;
    lua_State* L = host_->script->GetState();
    TLuaStackGuard guard(L);
    lua_checkstack(L, 4);
    luaopen_math(L);
    lua_settop(L, 0);
    // Must exist before the renderer's init string runs, because Allocate attaches this table to
    // each handle it returns.
    lua_newtable(L);
    RawSetGlobal(L, "ParticleMemberMT");
    lua_pushcfunction(L, &TParticleNatives::RandomRange);
    RawSetGlobal(L, "RandomRange");
    lua_pushcfunction(L, &TParticleNatives::RandomFloat);
    RawSetGlobal(L, "RandomFloat");
    if (oneScript) {
      host_->shared = true;
      host_->users = 1;
      state.sharedHost = host_;
    }
  }
  Enter();

  factories_.clear();
  // This first group is reached only through a table's "cmd" field; the value types below also get
  // a global constructor in Lua.
  factories_["assign"] = &FAssign::ClassId;
  factories_["lt"] = &FLt::ClassId;
  factories_["le"] = &FLe::ClassId;
  factories_["add"] = &FAdd::ClassId;
  factories_["sub"] = &FSub::ClassId;
  factories_["mul"] = &FMul::ClassId;
  factories_["div"] = &FDiv::ClassId;
  factories_["unm"] = &FUnm::ClassId;
  factories_["index"] = &FIndex::ClassId;
  factories_["vindex"] = &FVIndex::ClassId;
  factories_["newindex"] = &FNewIndex::ClassId;
  const std::pair<const char*, TParticleFunctionFactory> valueTypes[] = {
      {"fTimeScale", &FTimeScale::ClassId},
      {"fAge", &FAge::ClassId},
      {"fPick", &FPick::ClassId},
      {"fFade", &FFade::ClassId},
      {"fOpenCycle", &FOpenCycle::ClassId},
      {"fClosedCycle", &FClosedCycle::ClassId},
      {"fAlpha", &FAlpha::ClassId},
      {"fDebug", &FDebug::ClassId},
      {"fDistance", &FDistance::ClassId},
      {"f2dRadius", &F2dRadius::ClassId},
      {"f2dRotation", &F2dRotation::ClassId},
      {"fVec", &FVec::ClassId},
      {"fRange", &FRange::ClassId},
      {"fExpire", &FExpire::ClassId},
      {"fLess", &FLt::ClassId},
      {"fLessEqual", &FLe::ClassId},
  };
  for (const auto& [name, factory] : valueTypes) RegisterValueType(name, factory);

  BindNatives();

  lua_State* L = GetState();
  if (!L) return;
  // The library runs once per script state. A system that joins a shared host finds it loaded.
  if (fresh) {
    TLuaStackGuard guard(L);
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(kParticlesLibrary), kParticlesLibrarySize,
                        "particles.lua") == 0) {
      RunProtected(host_->script.get(), 0);
    } else {
      LogPrintf("particles.lua does not load: %s", GetLuaString(L, -1));
    }
  }
  // Zero before the init string runs, so the renderer's members start at base 0, where its drawing
  // code reads them. Each system runs the string, shared script or not, since its own member sizes
  // are recorded by it.
  stride_ = 0;
  const TString init = renderer_->GetInitString();
  TLuaStackGuard guard(L);
  if (luaL_loadbuffer(L, init.CStr(), init.Length(), "TLuaParticleSystem ParticleRenderer init string") == 0)
    RunProtected(host_->script.get(), 0);
  else
    LogPrintf("Particle renderer init string does not load: %s", GetLuaString(L, -1));
}

void TLuaParticleSystem::BindNatives() {
  lua_State* L = GetState();
  if (!L) return;
  TLuaStackGuard guard(L);
  PrepareLuaState(L);
  const std::pair<const char*, lua_CFunction> natives[] = {
      {"SetRendererOption1", &TParticleNatives::SetRendererOption1},
      {"SetRendererOption2", &TParticleNatives::SetRendererOption2},
      {"SetRendererOption3", &TParticleNatives::SetRendererOption3},
      {"SetRendererOption4", &TParticleNatives::SetRendererOption4},
      {"SetNumParticles", &TParticleNatives::SetNumParticles},
      {"_SetTexture", &TParticleNatives::SetTexture},
      {"CreateParticles", &TParticleNatives::CreateParticles},
      {"Allocate", &TParticleNatives::Allocate},
      {"CompileParam", &TParticleNatives::CompileParam},
      {"GetParticleMemberParts", &TParticleNatives::GetParticleMemberParts},
      {"GetParticleCount", &TParticleNatives::GetParticleCount},
      {"AccumulateInitStream", &TParticleNatives::AccumulateInitStream},
      {"AccumulateAnimStream", &TParticleNatives::AccumulateAnimStream},
      {"Done", &TParticleNatives::Done},
  };
  lua_checkstack(L, 3);
  for (const auto& [name, function] : natives) {
    // The closures carry the host rather than this system, so systems that share a script can
    // share the functions too.
    lua_pushlightuserdata(L, host_.get());
    lua_pushcclosure(L, function, 1);
    RawSetGlobal(L, name);
  }
}

// An existing name gets the new factory. An empty name or a null factory is ignored.
void TLuaParticleSystem::RegisterValueType(const TString& name, TParticleFunctionFactory factory) {
  if (name.IsEmpty() || !factory) return;
  factories_[name] = factory;
  lua_State* L = GetState();
  if (!L) return;
  Enter();
  TLuaStackGuard guard(L);
  lua_checkstack(L, 2);
  PushLuaString(L, name);
  lua_pushcclosure(L, &TParticleNatives::ValueConstructor, 1);
  RawSetGlobal(L, name.CStr());
}

int TLuaParticleSystem::AddParticleFunction(const TString& name, TParticleFunction* function) {
  if (!function) return 0;
  Enter();
  registered_.push_back(function);
  function->SetName(name);
  const int k = static_cast<int>(registered_.size());
  if (lua_State* L = GetState()) {
    TLuaStackGuard guard(L);
    // The third function gets base -3. Bases are 16-bit, so -32768 is the lowest that a handle can
    // carry. GetResultSize is called with no sizes here, so a registered function must not read
    // that pointer.
    PushHandle(L, static_cast<int16_t>(-std::min(k, 32768)), function->GetResultSize(0, nullptr));
    RawSetGlobal(L, name.CStr());
  }
  return -k;
}

// ---- loading ----------------------------------------------------------------------------

struct TLuaParticleSystem::TSnapshot {
  int stride = 0;
  std::vector<uint8_t> memberSizes;
  TStream init, anim, pending;
  std::unique_ptr<float[]> block;
  TParticleCollection collection;
  float spawnAccumulator = 0;
  bool done = false;
};

// Copies the state a script can change while it loads, so that a failed load can be undone. Copied
// streams share their function objects with the originals. Renderer options, the texture and Lua
// globals are not part of it.
std::unique_ptr<TLuaParticleSystem::TSnapshot> TLuaParticleSystem::TakeSnapshot() {
  auto s = std::make_unique<TSnapshot>();
  s->stride = stride_;
  s->memberSizes = memberSizes_;
  s->init = initStream_;
  s->anim = animStream_;
  s->pending = pending_;
  s->spawnAccumulator = spawnAccumulator_;
  s->done = done_;
  if (block_) {
    const size_t floats = static_cast<size_t>(collection_.GetCapacity()) * collection_.GetFloatsPerParticle();
    s->block = std::make_unique<float[]>(floats + 1);
    std::copy(block_.get(), block_.get() + floats, s->block.get());
    // The clone views the copied floats, not block_, which SetNumParticles frees if the loading
    // script calls it.
    s->collection = collection_.CloneOnto(s->block.get());
  }
  return s;
}

void TLuaParticleSystem::Restore(TSnapshot& s) {
  stride_ = s.stride;
  memberSizes_ = std::move(s.memberSizes);
  initStream_ = std::move(s.init);
  animStream_ = std::move(s.anim);
  pending_ = std::move(s.pending);
  spawnAccumulator_ = s.spawnAccumulator;
  done_ = s.done;
  // Moving the block does not change its address, so the collection that was cloned onto it
  // remains valid. The snapshot is used up by this.
  block_ = std::move(s.block);
  collection_ = std::move(s.collection);
  if (!block_) collection_.Clear();
}

bool TLuaParticleSystem::RunLoaded() { return host_->script->RunFunction(0, 0) == 0; }

bool TLuaParticleSystem::LoadScript(const TString& name) {
  lua_State* L = GetState();
  if (!L) return false;
  Enter();
  // Reset before the snapshot is taken, so a failed load ends with 0 as well.
  spawnAccumulator_ = 0.0f;
  auto snapshot = TakeSnapshot();
  TLuaStackGuard guard(L);
  bool ok = false;
  // A name without ".lua" in it is taken as the script's source text itself.
  if (name.Find(".lua") < 0) {
    if (luaL_loadbuffer(L, name.CStr(), name.Length(), "particle script") != 0) {
      LogPrintf("Particle script does not compile: %s", GetLuaString(L, -1));
    } else {
      ok = RunLoaded();
    }
  } else {
    if (!FileExists(name)) {
      LogPrintf("Particle script %s not found", name);
      Restore(*snapshot);
      return false;
    }
    // For "assets/fx/smoke.lua" the folder is "assets/fx/", searched first; a name without a slash
    // gives an empty folder.
    const int slash = name.FindChar('/', TString::kBackward);
    TString folder = slash >= 0 ? name.Substring(0, slash + 1) : TString();
    TString error;
    auto code = TScriptCode::Get(name, folder + "?;assets/?;assets/fx/?", &error);
    if (!code) {
      LogPrintf("Particle script %s does not compile: %s", name, error);
    } else if (luaL_loadbuffer(L, code->GetCode().data(), code->GetCode().size(), name.CStr()) != 0) {
      LogPrintf("Particle script %s does not load: %s", name, GetLuaString(L, -1));
    } else {
      // Set before the script runs, because a texture it asks for is also looked up in this
      // folder.
      scriptFolder_ = folder;
      scriptCode_ = code;
      ok = RunLoaded();
    }
  }
  if (!ok) {
    Restore(*snapshot);
    return false;
  }
  // All scripts on a shared state define the same global Update, and the next one loaded replaces
  // it. A copy under the system's id, such as Update3, is what this system's Update calls later.
  if (host_->shared) {
    lua_checkstack(L, 2);
    RawGetGlobal(L, "Update");
    RawSetGlobal(L, TString::Format("Update%u", id_).CStr());
  }
  done_ = false;
  return true;
}

// ---- per-step work ------------------------------------------------------------------------

bool TLuaParticleSystem::Restart() {
  lua_State* L = GetState();
  // A shared state has a single Restart global for all its systems, so no system can tell whether
  // it is its own.
  if (!L || host_->shared) return false;
  Enter();
  TLuaStackGuard guard(L);
  lua_checkstack(L, 3);
  RawGetGlobal(L, "Restart");
  // Checked before anything is reset: a script without Restart keeps its particles.
  if (!lua_isfunction(L, -1)) return false;
  // Every run free again, in block order, as SetNumParticles leaves them.
  if (block_)
    collection_.Init(collection_.GetCapacity(), stride_, block_.get());
  else
    collection_.Clear();
  spawnAccumulator_ = 0.0f;
  done_ = false;
  RunProtected(host_->script.get(), 0);
  return true;
}

void TLuaParticleSystem::Update(int ms) {
  lua_State* L = GetState();
  if (L) {
    Enter();
    TLuaStackGuard guard(L);
    lua_checkstack(L, 3);
    if (host_->shared)
      RawGetGlobal(L, TString::Format("Update%u", id_).CStr());
    else
      RawGetGlobal(L, "Update");
    // The script gets seconds, so 250 ms arrive as 0.25, while the streams get milliseconds.
    // Animate comes second, so particles the script creates now are animated in this same step.
    lua_pushnumber(L, ms / 1000.0);
    RunProtected(host_->script.get(), 1);
  }
  Animate(ms);
}

void TLuaParticleSystem::Draw(const TVec3& offset) {
  if (collection_.GetCount() == 0 || !renderer_) return;
  renderer_->Draw(offset, drawFactor_, collection_, collection_.GetCapacity());
}

// Member sizes become the buffer's slots, and stride_, their sum, bounds what functions may touch
// in a run.
void TLuaParticleSystem::PrepareParticleBuffer(TParticleValueBuffer& buffer) const {
  buffer.SetSizes(0, memberSizes_.data(), static_cast<int>(memberSizes_.size()));
  buffer.floatCount = stride_;
}

// Runs the statements in order on an empty operand stack. Two pushes fill slots 0 and 1; a
// function of two operands then has its window at slot 0, and its pushed result leaves one value.
// If it pushes nothing, EndStatement drops its operands. A false result ends the stream for this
// particle only.
void TLuaParticleSystem::EvaluateStream(const TStream& stream, float* run, uint32_t elapsed,
                                        TParticleValueBuffer& buffer, TParticleEvalContext& context) {
  buffer.values = run;
  buffer.elapsed = elapsed;
  buffer.alive = true;
  context.firstArg = 0;
  context.nextFree = 0;
  context.argCount = 0;
  context.argsValid = true;
  for (const TStatement& statement : stream) {
    context.SetArgs(statement.argCount);
    const bool ok = statement.function->Evaluate(buffer, context);
    context.EndStatement();
    if (!ok) break;
  }
}

void TLuaParticleSystem::CreateParticles(float count) {
  if (!collection_.HasStorage() || std::isnan(count)) return;
  // Fractions carry over between calls. At 0.4 per call from 0, the first call creates one
  // particle and leaves -0.6, the second leaves -0.2, and the third reaches 0.2 and creates the
  // next. The clamp keeps an infinite count out of the sum.
  spawnAccumulator_ += std::clamp(count, -1.0e9f, 1.0e9f);
  if (!(spawnAccumulator_ > 0.0f)) return;
  TParticleValueBuffer buffer;
  PrepareParticleBuffer(buffer);
  context_->Reset();
  const float* defaults = renderer_->GetDefaults();
  // Never more than the run holds, whatever number of defaults the renderer offers.
  const int defaultCount = std::min(renderer_->GetDefaultCount(), stride_);
  while (spawnAccumulator_ > 0.0f) {
    spawnAccumulator_ -= 1.0f;
    const int index = collection_.TakeFree();
    // No free run is left; what is still owed stays in the accumulator.
    if (index < 0) break;
    float* run = collection_.Run(index);
    // A run may have belonged to a dead particle, so it is zeroed, then given the defaults, before
    // the init stream sees it.
    std::fill(run, run + stride_, 0.0f);
    if (defaultCount > 0) std::copy(defaults, defaults + defaultCount, run);
    EvaluateStream(initStream_, run, 0, buffer, *context_);
    collection_.AppendLive(index);
  }
}

void TLuaParticleSystem::Animate(int ms) {
  if (collection_.GetCount() == 0) return;
  TParticleValueBuffer buffer;
  PrepareParticleBuffer(buffer);
  context_->Reset();
  // A negative step counts as 0; converted directly, -1 would become over four billion
  // milliseconds.
  const uint32_t elapsed = static_cast<uint32_t>(std::max(ms, 0));
  int index = collection_.FirstLive();
  while (index >= 0) {
    // Read before the evaluation, because Kill takes the particle out of the live list that
    // NextLive follows.
    const int next = collection_.NextLive(index);
    EvaluateStream(animStream_, collection_.Run(index), elapsed, buffer, *context_);
    if (!buffer.alive) collection_.Kill(index);
    index = next;
  }
}

// ---- script-visible operations --------------------------------------------------------------

void TLuaParticleSystem::SetRendererOption(const TString& name, const float* values) {
  if (renderer_) renderer_->SetOption(name, values);
}

void TLuaParticleSystem::SetNumParticles(int n) {
  // An unacceptable count is reported and the present store, with its particles, stays.
  if (n < 0 || n > kMaxParticles) {
    Alert(TString::Format("SetNumParticles: %d is outside 0 to %d", n, kMaxParticles));
    return;
  }
  block_.reset();
  collection_.Clear();
  // The extra float keeps the array non-empty when n or the stride is 0. 100 particles of 10
  // floats take 1001. Particles that were alive are gone after this call.
  block_ = std::make_unique<float[]>(static_cast<size_t>(n) * stride_ + 1);
  collection_.Init(n, stride_, block_.get());
}

void TLuaParticleSystem::RebuildBlock() {
  // Both numbers are read before Clear empties the collection. Runs of the old stride cannot be
  // used with the new one, so no particle is carried over.
  const int capacity = collection_.GetCapacity();
  const int live = collection_.GetCount();
  block_.reset();
  collection_.Clear();
  block_ = std::make_unique<float[]>(static_cast<size_t>(capacity) * stride_ + 1);
  collection_.Init(capacity, stride_, block_.get());
  // A script that sizes its store before it declares all its members is the
  // ordinary case and needs no word; only particles that were alive and are
  // now gone are worth a line.
  if (live > 0)
    LogPrintf(
        "Particle member allocated after SetNumParticles: storage rebuilt for %d floats per particle, %d "
        "live particles dropped",
        stride_, live);
}

bool TLuaParticleSystem::Allocate(int n, int16_t* base, uint8_t* size) {
  // Testing n alone first keeps stride_ + n from overflowing for a huge n.
  if (n < 0 || n > kMaxStride || stride_ + n > kMaxStride) {
    Alert(TString::Format("Allocate(%d): a particle holds at most %d floats (%d in use)", n, kMaxStride,
                          stride_));
    return false;
  }
  if (static_cast<int>(memberSizes_.size()) >= kMaxMembers) {
    Alert(TString::Format("Allocate(%d): a particle holds at most %d members", n, kMaxMembers));
    return false;
  }
  *base = static_cast<int16_t>(stride_);
  *size = static_cast<uint8_t>(n);
  // With 5 floats in use, Allocate(4) returns base 5 and size 4, and the next member starts at 9.
  stride_ += n;
  memberSizes_.push_back(static_cast<uint8_t>(n));
  // A member of size 0 moves nothing, so the store can stay as it is.
  if (collection_.HasStorage() && n > 0) RebuildBlock();
  return true;
}

// Moves everything compiled since the last move to the end of the stream. The order is kept, as
// postfix statements rely on their operands coming first.
void TLuaParticleSystem::AccumulateInitStream() {
  initStream_.insert(initStream_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void TLuaParticleSystem::AccumulateAnimStream() {
  animStream_.insert(animStream_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void TLuaParticleSystem::SetTexture(const TString& name) {
  if (!renderer_ || name.IsEmpty()) return;
  TAssetMap map;
  std::shared_ptr<TTexture> texture;
  map.AddAsset(name, nullptr, true);
  // The name is tried as given first, then inside the folder of the loaded script. If neither
  // yields a texture the renderer keeps its present one.
  if (map.HasAsset(name)) {
    texture = map.GetTexture<TTexture>(name);
  } else {
    map.mAutoLoad = true;
    texture = map.GetTexture<TTexture>(scriptFolder_ + name);
  }
  if (texture) renderer_->SetTexture(texture);
}

std::shared_ptr<TParticleFunction> TLuaParticleSystem::CreateFunction(const TString& name) {
  auto it = factories_.find(name);
  if (it != factories_.end() && it->second) return it->second();
  Alert(TString("Type not found: ") + name);
  return nullptr;
}

// Appends the statements for one Lua value to pending_ and returns how many floats they leave on
// the operand stack: 0 for a value that cannot be compiled, -1 for a list of numbers whose length
// is not 2 to 4.
int TLuaParticleSystem::CompileParam(lua_State* L, int index) {
  lua_checkstack(L, 6);
  // Made absolute, because the pushes below would shift a negative index: with 3 values on the
  // stack, -1 becomes 3.
  if (index < 0) index = lua_gettop(L) + 1 + index;
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
      const float v[1] = {LuaNumberToFloat(lua_tonumber(L, index))};
      pending_.push_back(TStatement{std::make_shared<FPush<1>>(v), 0, {}});
      return 1;
    }
    case LUA_TUSERDATA: {
      int16_t base = 0;
      uint16_t size = 0;
      if (!GetHandle(L, index, &base, &size)) return 0;
      const uint8_t floats = static_cast<uint8_t>(std::min<uint16_t>(size, 255));
      pending_.push_back(TStatement{std::make_shared<FGetParticleParam>(base, floats), 0, {}});
      return floats;
    }
    case LUA_TTABLE: break;
    default: return 0;
  }
  TLuaStackGuard guard(L);
  lua_pushstring(L, "cmd");
  lua_rawget(L, index);
  TString name;
  // A "cmd" of another type leaves the name empty, and the table is then treated as a vector of
  // operands.
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) name = GetLuaString(L, -1);
  const bool hasCmd = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!hasCmd) {
    // A table of numbers is a constant vector.
    const int n = luaL_getn(L, index);
    bool numbers = true;
    float v[4] = {0, 0, 0, 0};
    // Stops at the first entry that is not a number; such a table goes on to become an fVec of its
    // entries. Entries past the fourth are checked but not stored.
    for (int i = 1; i <= n && numbers; ++i) {
      lua_rawgeti(L, index, i);
      numbers = lua_type(L, -1) == LUA_TNUMBER;
      if (numbers && i <= 4) v[i - 1] = LuaNumberToFloat(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    if (numbers) {
      // {1, 2, 3} becomes a single push of 3 floats, with no evaluation of its parts.
      switch (n) {
        case 2: pending_.push_back(TStatement{std::make_shared<FPush<2>>(v), 0, {}}); return 2;
        case 3: pending_.push_back(TStatement{std::make_shared<FPush<3>>(v), 0, {}}); return 3;
        case 4: pending_.push_back(TStatement{std::make_shared<FPush<4>>(v), 0, {}}); return 4;
        default: return -1;
      }
    }
  }
  // A function: its operands are "params" (or, without a name, the table).
  int args = index;
  if (name.IsEmpty()) {
    name = "fVec";
  } else {
    lua_pushstring(L, "params");
    lua_rawget(L, index);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      // A command without "params" is compiled with no operands.
      lua_newtable(L);
    }
    args = lua_gettop(L);
  }
  // The count is kept in a byte in the statement and in GetResultSize.
  const int n = luaL_getn(L, args) & 0xFF;
  RawGetGlobal(L, "CompileParameters");
  lua_pushvalue(L, args);
  // Errors travel on to the script that compiles.
  lua_call(L, 1, 1);
  const int sizesAt = lua_gettop(L);
  // An operand for which the script reports no number counts as size 0.
  std::vector<uint8_t> sizes(static_cast<size_t>(n), 0);
  if (lua_istable(L, sizesAt)) {
    for (int i = 0; i < n; ++i) {
      lua_rawgeti(L, sizesAt, i + 1);
      if (lua_type(L, -1) == LUA_TNUMBER)
        sizes[static_cast<size_t>(i)] = static_cast<uint8_t>(LuaNumberToInt(lua_tonumber(L, -1)) & 0xFF);
      lua_pop(L, 1);
    }
  }
  auto function = CreateFunction(name);
  if (!function) return 0;
  // Asked before the function and sizes are moved into the statement. The statement goes in after
  // its operands, as postfix order needs: two operands of one float each give n = 2 and sizes {1,
  // 1}.
  const uint8_t size = function->GetResultSize(static_cast<uint8_t>(n), sizes.data());
  pending_.push_back(TStatement{std::move(function), static_cast<uint8_t>(n), std::move(sizes)});
  return size;
}
