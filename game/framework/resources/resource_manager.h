// cResourceManager: the game's named resources, loaded by sector.
//
// Every resource belongs to one or more sectors (0 start-up, 1 front end,
// 2 to 6 the gardens). Exactly one sector is current, and its resources are
// loaded; moving to another sector (a swap) unloads what the new sector does
// not need and loads what it does, either at once (SilentSwapToSector) or a
// slice of at most 50 ms every 10 ms on the platform's task list (BeginSwap),
// so that a loading screen keeps drawing.
//
// Any name can be fetched: a name the table does not hold is created in the
// current sector. A name keeps the kind it was first created with; a getter
// that meets another kind, or a resource that is not loaded (mid-swap),
// gives the empty form of its payload (an empty texture handle, no sound,
// or a shared empty curve set, XML element or INI file, never null) and
// logs that once per name.
//
// Curve animations (cDrawParamsListener::StartCurve) take their curve sets
// from the manager, creating it on first use.
//
// The manager binds the script globals "SilentSwapToSector" (number) and
// "ReloadAssets" in the window manager's script while it lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "game/framework/resources/asset_table.h"
#include "game/framework/resources/resource.h"
#include "game/framework/resources/resource_kinds.h"

class TLuaBindingScope;
class TTexture;
class TAnimatedTexture;
class TXmlNode;
class cBezierFunctionSet;
class cIniFile;
class cExtendedSound;
class cProgressMeter;

class cResourceManager : public TAnimTask {
 public:
  using Table = std::map<TString, std::unique_ptr<cResource>, TStringLess>;

  // Largest work per swap run and the pause between runs, in ms.
  static constexpr uint32_t kSwapBudget = 50;
  static constexpr int kSwapPeriod = 10;

  // Makes the singleton unless there is one: binds the script globals,
  // registers the built-in asset table and loads sector 0.
  static cResourceManager* Create();
  // The same with another table (tests and tools).
  static cResourceManager* CreateWithTable(std::span<const cAssetRow> rows);
  // The singleton, created first when there is none.
  static cResourceManager* GetInstance();
  // The singleton or null; never creates one.
  static cResourceManager* FindInstance();
  // Deletes the singleton (taken off the task list first when a swap runs).
  // Nothing when there is none.
  static void Destroy();

  ~cResourceManager() override;

  // One AddResource per row.
  void RegisterAssets(std::span<const cAssetRow> rows);
  // FindOrCreate, then the sector added to the resource.
  void AddResource(const TString& name, cResourceClassId kind, int sector);
  // The resource of that name whatever its kind; else a new one of the kind,
  // after which a running swap starts its walk again from the first name.
  // Null only for a kind without a factory (the base).
  cResource* FindOrCreate(const TString& name, cResourceClassId kind);
  // FindOrCreate; a resource outside the current sector joins it and loads.
  cResource* GetResource(const TString& name, cResourceClassId kind);
  // The resource of that name, or null (creates nothing).
  cResource* Find(const TString& name) const;

  // GetResource with the kind; null (logged once) when the name has another.
  cTextureData* GetTextureResource(const TString& name);
  cAnimatedTextureData* GetAnimatedTextureResource(const TString& name);
  cBezierData* GetCurveResource(const TString& name);
  cXmlData* GetXmlResource(const TString& name);
  cSoundData* GetSoundResource(const TString& name);
  cInifileData* GetIniResource(const TString& name);

  // Payloads by name. The texture handles are the caller's own copies; the
  // other payloads belong to the resource and die at its next unload.
  std::shared_ptr<TTexture> GetTexture(const TString& name);
  std::shared_ptr<TAnimatedTexture> GetAnimatedTexture(const TString& name);
  const cBezierFunctionSet& GetCurveSet(const TString& name);
  // The curve set by shared handle: what a running animation holds.
  std::shared_ptr<const cBezierFunctionSet> GetCurveSetHandle(const TString& name);
  // The same, but null where GetCurveSetHandle gives the shared empty set
  // (another kind, or not loaded): animations keep running then.
  std::shared_ptr<const cBezierFunctionSet> FindCurveSetHandle(const TString& name);
  TXmlNode& GetXml(const TString& name);
  cExtendedSound* GetSound(const TString& name);
  const cIniFile& GetIniFile(const TString& name);

  // Starts the incremental swap to the target, advancing the meter (not
  // owned; may be null) once per resource. During a running swap it starts
  // again toward the new target with the new meter; what the abandoned walk
  // loaded and the new target lacks is unloaded on the way.
  void BeginSwap(int target, cProgressMeter* meter);
  // One run of the incremental swap.
  bool Step() override;
  // The whole swap within the call.
  void SilentSwapToSector(int sector);
  // Reloads every resource of the current sector.
  void ReloadAssets();
  // The meter's owner goes away: the swap stops advancing it.
  void ForgetMeter(const cProgressMeter* meter);

  int GetCurrentSector() const { return current_; }
  int GetTargetSector() const { return target_; }
  bool IsSwapping() const { return listed_; }
  const cProgressMeter* GetMeter() const { return meter_; }
  const Table& GetTable() const { return table_; }

 private:
  cResourceManager();
  // The swap rule for one resource, from the current sector to the target.
  void Apply(cResource& resource);
  void FinishSwap();
  // Logs once per name that a getter gave the empty form.
  void WarnOnce(const TString& name, const char* why);
  template <class Kind>
  Kind* GetTyped(const TString& name);
  // The loaded resource of the kind, or null (logged once).
  template <class Kind>
  Kind* GetLoaded(const TString& name);

  int current_ = 0;
  int target_ = 0;
  Table table_;
  Table::iterator position_;
  cProgressMeter* meter_ = nullptr;
  // On the platform's task list (a swap runs).
  bool listed_ = false;
  // Targets of swaps that were started again toward another sector.
  std::vector<int> abandoned_;
  std::set<TString, TStringLess> warned_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
