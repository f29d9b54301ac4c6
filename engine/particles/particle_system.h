// TLuaParticleSystem: one particle effect described by a script.
//
// The script declares per-particle members (runs of floats, "Allocate"),
// builds expressions over them with ordinary operators (the embedded library
// "particles.lua" turns them into tables) and has them compiled into two
// streams of particle-function statements: the init stream runs once on
// each new particle, the animation stream on every live particle at every
// update. The particles live in one block of floats, on the lists of a
// TParticleCollection, and are drawn by a particle renderer (by default a
// T2dParticleRenderer).
//
// With the setting "lpsonescript" on, all systems share one script state
// and tell their update functions apart by id (Update<id>). Native calls
// from a shared state reach the system whose operation is running (each
// entry point makes its system the current one).
//
// Bounds: a particle has at most 255 floats and 255 members (Allocate past
// them is refused with an alert); SetNumParticles takes 0 to
// kMaxParticles; an evaluation stops for a particle when its operands would
// pass the operand stack's 255 slots or 1020 floats.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/particles/particle_collection.h"
#include "engine/particles/particle_function.h"

class TMersenneTwister;
class TParticleRenderer;
class TScript;
class TScriptCode;
struct lua_State;

inline constexpr const char* kSettingParticlesOneScript = "lpsonescript";

class TLuaParticleSystem {
 public:
  static constexpr int kMaxParticles = 131072;
  static constexpr int kMaxStride = 255;
  static constexpr int kMaxMembers = 255;

  // One compiled statement: the function and how many operands it takes
  // (with their sizes as the compiler saw them).
  struct TStatement {
    std::shared_ptr<TParticleFunction> function;
    uint8_t argCount = 0;
    std::vector<uint8_t> argSizes;
  };
  using TStream = std::vector<TStatement>;

  // Takes the renderer (not owned) or makes and owns a T2dParticleRenderer.
  explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
  virtual ~TLuaParticleSystem();
  TLuaParticleSystem(const TLuaParticleSystem&) = delete;
  TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

  // (Re)builds the script side: drops everything compiled and allocated.
  void InitScript();
  // A name containing ".lua" is a script file (searched in its own folder,
  // "assets/" and "assets/fx/"), anything else script text. False when the
  // file is missing, the script does not compile or its run fails; the
  // system then keeps what it had before.
  virtual bool LoadScript(const TString& name);
  // Starts the loaded script's effect again without loading it: the live
  // particles and the spawn remainder go, the done mark is cleared, and the
  // script's own Restart function puts its state back as its load left
  // it. False, with nothing changed, when the script has no Restart (or
  // the state is shared by several systems): only a load starts it anew.
  bool Restart();
  // Runs the script's Update with the step in seconds, then the animation
  // stream with the step in milliseconds.
  virtual void Update(int ms);
  // Draws the live particles moved by offset (screen x, y and depth).
  void Draw(const TVec3& offset);

  // Publishes a native function as a member-like script global; returns its
  // negative base. The caller keeps ownership.
  int AddParticleFunction(const TString& name, TParticleFunction* function);
  // Makes a value type known to the compiler and to scripts (name(...)).
  void RegisterValueType(const TString& name, TParticleFunctionFactory factory);

  void Done() { done_ = true; }
  bool IsDone() const { return done_; }
  void ClearDone() { done_ = false; }
  int GetParticleCount() const { return collection_.GetCount(); }

  // ---- script-visible operations (also called by tests) -------------------------
  void SetRendererOption(const TString& name, const float* values);
  void SetNumParticles(int n);
  void SetTexture(const TString& name);
  void CreateParticles(float count);
  // The new member's handle parts, or false (and an alert) when refused.
  bool Allocate(int n, int16_t* base, uint8_t* size);
  void AccumulateInitStream();
  void AccumulateAnimStream();
  void Animate(int ms);

  // ---- inspection ---------------------------------------------------------------
  int GetStride() const { return stride_; }
  const std::vector<uint8_t>& GetMemberSizes() const { return memberSizes_; }
  const TStream& GetInitStream() const { return initStream_; }
  const TStream& GetAnimStream() const { return animStream_; }
  const TStream& GetPendingStatements() const { return pending_; }
  float GetSpawnAccumulator() const { return spawnAccumulator_; }
  const TParticleCollection& GetCollection() const { return collection_; }
  TParticleRenderer* GetRenderer() const { return renderer_; }
  uint32_t GetId() const { return id_; }
  float GetDrawFactor() const { return drawFactor_; }
  void SetDrawFactor(float factor) { drawFactor_ = factor; }
  const TString& GetScriptFolder() const { return scriptFolder_; }
  lua_State* GetState() const;
  TScript* GetScript() const;
  // The k-th registered function (counted from 1), or null.
  TParticleFunction* GetRegisteredFunction(int k) const;

  // The generator shared by all systems (made by the first, deleted with
  // the last; a stand-in when none lives).
  static TMersenneTwister& SharedRandom();
  // Test seam: seeds the shared generator with one key word (the same
  // sequence as Python's random.seed(word)).
  static void SeedSharedRandom(uint32_t word);
  static int GetLiveSystemCount();

  // Compiles the script value at index into pending statements; returns
  // its result size, or -1 when nothing is reported back to the script.
  int CompileParam(lua_State* L, int index);

  // The script state's owner (one per system, or one shared).
  struct THost;

  // Keeps the system that a shared state's native calls reach across work
  // that makes or loads other systems on that state (a native function
  // that creates an effect in the middle of an update): the system current
  // at construction is current again at destruction. The systems involved
  // must outlive the guard.
  class TCurrentGuard {
   public:
    explicit TCurrentGuard(const TLuaParticleSystem& system);
    ~TCurrentGuard();
    TCurrentGuard(const TCurrentGuard&) = delete;
    TCurrentGuard& operator=(const TCurrentGuard&) = delete;

   private:
    std::shared_ptr<THost> host_;
    const TLuaParticleSystem* saved_ = nullptr;
  };

 private:
  friend struct TParticleNatives;

  // Makes this system the one a shared state's native calls reach.
  void Enter() const;
  std::shared_ptr<TParticleFunction> CreateFunction(const TString& name);
  void EvaluateStream(const TStream& stream, float* run, uint32_t elapsed, TParticleValueBuffer& buffer,
                      TParticleEvalContext& context);
  void PrepareParticleBuffer(TParticleValueBuffer& buffer) const;
  // Runs a loaded chunk (on top of the stack); false on a run error.
  bool RunLoaded();
  void BindNatives();
  void Alert(const TString& message);
  void RebuildBlock();

  // The native state that a failed load restores.
  struct TSnapshot;
  std::unique_ptr<TSnapshot> TakeSnapshot();
  void Restore(TSnapshot& snapshot);

  bool ownsRenderer_ = false;
  TParticleRenderer* renderer_ = nullptr;
  TParticleCollection collection_;
  std::shared_ptr<THost> host_;
  uint32_t id_ = 0;
  std::shared_ptr<TScriptCode> scriptCode_;
  TString scriptFolder_;
  std::unique_ptr<float[]> block_;
  int stride_ = 0;
  std::vector<uint8_t> memberSizes_;
  std::vector<TParticleFunction*> registered_;
  std::map<TString, TParticleFunctionFactory, TStringLess> factories_;
  TStream initStream_, animStream_, pending_;
  float drawFactor_ = 1.0f;
  bool done_ = false;
  float spawnAccumulator_ = 0.0f;
  std::unique_ptr<TParticleEvalContext> context_;
};
