// Effect sprites and the pools that advance them.
//
// A TFxSprite is a node of the sprite tree that runs one script-defined
// particle effect. Each draw feeds the system the sprite's screen position
// ("dLocus") and up direction ("dUp"); the named parameters of its map are
// published to the script as members too. Effects are advanced by pools:
// named tasks of the platform's task list that step every 40 ms, at most one
// step per run, so a slow frame or a suspended pool never makes up time.
//
// Lifetime rules:
// - The platform's task list owns the pools. The registry and the sprites
//   keep plain pointers, which a pool's destructor clears; a later platform
//   gets new pools on first use.
// - Pools hold weak handles: an effect dies when its last shared handle
//   goes, and the pool forgets it at its next step.
// - The script globals "gParent" and the binding of "CreateFx" name sprites
//   by address; CreateFx acts only on sprites that are still alive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/particles/particle_system.h"
#include "engine/render/sprite.h"
#include "game/framework/fx/particle_params.h"

class TFxSpriteAnimTask;

// Named parameters of an effect; shared handles, so one parameter object
// may drive several effects.
using TFxParameterMap = std::map<TString, std::shared_ptr<TParticleFunction>, TStringLess>;

class TFxSprite : public TSprite {
 public:
  enum State { kLoaded = 0, kActive = 1, kDeactivated = 2 };
  // Steps of Advance, and the most one call runs (longer asks are cut to it).
  static constexpr int kUpdateStepMs = 10;
  static constexpr int kMaxAdvanceMs = 60000;

  static const char* ClassId();

  // Use Create; the sprite must be owned by a std::shared_ptr.
  explicit TFxSprite(int layer = 0);
  ~TFxSprite() override;

  // Makes an effect sprite, binds "CreateFx" and "gParent" in its script
  // state, copies the parameter map when one is given, and loads the file
  // when it is not empty. Returns the sprite also when loading failed.
  static std::shared_ptr<TFxSprite> Create(int layer, const TString& fileName, const TString& poolName,
                                           const TFxParameterMap* parameters = nullptr);

  const char* GetClassName() const override { return "TFxSprite"; }
  bool IsKindOf(TClassId id) const override { return id == &TFxSprite::ClassId || TSprite::IsKindOf(id); }
  // Places the emitter, runs the pre-roll at the first draw, and draws the
  // children of negative layer, the texture, the particles and the other
  // children. A finished effect leaves its parent instead.
  void Draw(const TDrawSpec& parent, int depth) override;

  // Loads an effect script (reset: a fresh script side first). An empty
  // name succeeds without loading. On failure nothing else changes.
  bool Load(const TString& fileName, bool reset);
  // Starts the effect of the file again as Load (fileName, reset = true)
  // would, without loading when it is the file loaded and its script has a
  // Restart function (see TLuaParticleSystem::Restart): the particles go,
  // the pre-roll runs again at the next draw, the state is kLoaded. Answers
  // whether a load was needed (and made).
  bool Restart(const TString& fileName);
  // "gActive = true" (state 1) or false (state 2) in the script.
  void Activate();
  void Deactivate();
  // Runs a line of script text in the effect's own script (logged there when
  // it fails); nothing without a script.
  void RunScriptText(const TString& text);
  // Ends the effect: the system is done, the pool lets it go, and the next
  // draw takes it out of its parent.
  void Kill();
  // Before the first draw: the pre-roll run by that draw. Afterwards:
  // ceil(ms / 10) updates of 10 ms each. At most kMaxAdvanceMs per call.
  void Advance(int ms);

  TLuaParticleSystem& GetSystem() { return system_; }
  const TLuaParticleSystem& GetSystem() const { return system_; }
  TFxSpriteAnimTask* GetPool() const { return pool_; }
  const TString& GetPoolName() const { return poolName_; }
  const TString& GetFileName() const { return fileName_; }
  const TString& GetFxFolder() const { return fxFolder_; }
  const TFxParameterMap& GetParameters() const { return parameters_; }
  TFxParameterMap& GetParameters() { return parameters_; }
  const TEmitterUp& GetUp() const { return up_; }
  bool IsStarted() const { return started_; }
  bool IsFinished() const { return finished_; }
  int GetPreRoll() const { return preRoll_; }

  // Whether the address names an effect sprite that is alive now.
  static bool IsLive(const void* sprite);

  // Added to the parent's translation to place the particles.
  TVec3 particleOffset;
  // The emitter position ("dLocus"); with locusPinned the draws leave it
  // where game code put it.
  TEmitterLocus locus;
  bool locusPinned = false;
  // kLoaded, kActive or kDeactivated.
  int fxState = kLoaded;

 private:
  friend class TFxSpriteAnimTask;
  friend struct TFxNatives;

  // (Re)defines "CreateFx" and "gParent" in the system's script state.
  void BindScript();
  // One pool step: an update unless the effect has finished.
  void PoolStep();
  std::shared_ptr<TFxSprite> SharedSelf();

  TEmitterUp up_;
  TFxParameterMap parameters_;
  // Declared after the functions it publishes, so that it goes first.
  TLuaParticleSystem system_;
  TString fileName_;
  TString fxFolder_;
  bool started_ = false;
  TFxSpriteAnimTask* pool_ = nullptr;
  // The sprite's place in the order of making, which orders its pool.
  uint64_t serial_;
  TString poolName_;
  int preRoll_ = 0;
  bool finished_ = false;
};

// An effect pool: advances its effects by one 40 ms step when at least
// 40 ms of its clock have passed since the last step.
class TFxSpriteAnimTask : public TAnimTask {
 public:
  static constexpr uint32_t kStepMs = 40;

  explicit TFxSpriteAnimTask(const TString& name, TClock* clock = nullptr);
  // Leaves the registry and the sprites that point here.
  ~TFxSpriteAnimTask() override;
  TFxSpriteAnimTask(const TFxSpriteAnimTask&) = delete;
  TFxSpriteAnimTask& operator=(const TFxSpriteAnimTask&) = delete;

  // Steps the effects; a step on a clock other than the last step's only
  // takes the new clock's time as the base. Never ends the task.
  bool Step() override;

  void Add(const std::shared_ptr<TFxSprite>& sprite);
  void Remove(const std::shared_ptr<TFxSprite>& sprite);
  bool Contains(const std::shared_ptr<TFxSprite>& sprite) const;
  std::size_t Size() const { return sprites_.size(); }
  uint32_t GetLastStepTime() const { return lastStep_; }
  const TString& GetName() const { return name_; }

 private:
  TString name_;
  // The sprites, in the order they were made: the effects draw from one
  // shared generator, so the order of their steps must be the same in every
  // run (an order of addresses would change with the heap's layout).
  std::map<uint64_t, std::weak_ptr<TFxSprite>> sprites_;
  // A copy of the set walked by a step (kept to reuse its storage).
  std::vector<std::weak_ptr<TFxSprite>> walk_;
  uint32_t lastStep_;
  const TClock* lastClock_;
};

// The pool of the name, made on first use on the platform's task list and
// scheduled every 40 ms. Null (logged) when no platform exists.
TFxSpriteAnimTask* GetFXPool(const TString& name);
// The pool of the name, or null; never makes one.
TFxSpriteAnimTask* FindFXPool(const TString& name);
// Stop and schedule again the named pool's task; nothing for a name
// without a pool.
void SuspendFXPool(const TString& name);
void ResumeFXPool(const TString& name);
