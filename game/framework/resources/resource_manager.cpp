/*
 * Owns the named resources in one sorted table and moves them between sectors. Lookups by name run
 * from the payload getters through GetLoaded, GetTyped and GetResource to FindOrCreate, each
 * adding one check. Swaps share Apply, which compares a resource's sectors with current_ and
 * target_; the incremental swap keeps its place in position_ between runs of Step, while the
 * silent one walks the table in one call. current_ has to keep the old sector until a walk is
 * over, because Apply uses it to tell what is being left.
 */
#include "game/framework/resources/resource_manager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/timesource.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/curves/progress_meter.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/workbook.h"

namespace {

// Set in CreateWithTable and cleared by the destructor, so Destroy only has to delete the object.
cResourceManager* gInstance = nullptr;

// At program exit the platform (and with it the task list, the renderer and
// the asset manager) may be gone already; the manager is then left alone.
void DestroyAtExit() {
  if (TPlatform::GetInstance() != nullptr) cResourceManager::Destroy();
}

// The clock of the swap budget; without a platform the global time function stands in.
uint32_t Now() {
  if (TPlatform* platform = TPlatform::GetInstance()) return platform->GetTimer();
  return GetPlatformTime();
}

// The empty payloads handed out for another kind or an unloaded resource.
const std::shared_ptr<const cBezierFunctionSet>& EmptyCurveSet() {
  static const std::shared_ptr<const cBezierFunctionSet> empty = std::make_shared<cBezierFunctionSet>();
  return empty;
}
TXmlNode& EmptyXml() {
  static TXmlNode empty;
  return empty;
}
const cIniFile& EmptyIni() {
  static const cIniFile empty;
  return empty;
}

std::shared_ptr<const cBezierFunctionSet> CurveSetForAnimation(const TString& file) {
  return cResourceManager::GetInstance()->FindCurveSetHandle(file);
}

// GetXml returns a reference, so a workbook gets the shared empty tree, not null, when the name
// gives no loaded XML.
TXmlNode* XmlForWorkbook(const TString& name) { return &cResourceManager::GetInstance()->GetXml(name); }

// Curve animations and workbooks find their files here from program start:
// the manager is made on first use if nothing made it before.
const bool gCurveSourceInstalled = (SetCurveSetSource(&CurveSetForAnimation), true);
// The comma expression runs the setter during static initialization and then yields true for the
// constant.
const bool gXmlSourceInstalled = (SetWorkbookXmlSource(&XmlForWorkbook), true);

}  // namespace

// ---- life cycle -------------------------------------------------------------------

cResourceManager::cResourceManager() : TAnimTask(nullptr), position_(table_.end()) {
  static_cast<void>(gCurveSourceInstalled);
  static_cast<void>(gXmlSourceInstalled);
  // Installed again here, so that a new manager replaces whatever source was set since program
  // start.
  SetCurveSetSource(&CurveSetForAnimation);
  SetWorkbookXmlSource(&XmlForWorkbook);
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  // Without a window manager, a script or a Lua state, bindings_ stays null and the manager works
  // without its script globals.
  if (lua_State* L = script ? script->GetState() : nullptr) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("SilentSwapToSector", this, &cResourceManager::SilentSwapToSector);
    bindings_->Bind("ReloadAssets", this, &cResourceManager::ReloadAssets);
  }
}

cResourceManager::~cResourceManager() {
  // The script functions go first, so that no script can call into the table while it is being
  // emptied.
  bindings_.reset();
  // Resources in name order; each kind unloads itself.
  position_ = table_.end();
  table_.clear();
  // Cleared only after the table is empty: a GetInstance call made while a resource unloads finds
  // this manager and does not create another.
  if (gInstance == this) gInstance = nullptr;
}

cResourceManager* cResourceManager::Create() { return CreateWithTable(GetAssetTable()); }

cResourceManager* cResourceManager::CreateWithTable(std::span<const cAssetRow> rows) {
  if (gInstance) return gInstance;
  static bool registered = false;
  // The exit handler is registered once per process, however often the manager is destroyed and
  // made again.
  if (!registered) {
    registered = true;
    std::atexit(&DestroyAtExit);
  }
  // The instance is published before anything loads, so a loader that asks for the manager gets
  // this one and does not start a second creation.
  gInstance = new cResourceManager();
  cResourceManager* manager = gInstance;
  manager->RegisterAssets(rows);
  // current_ is 0 in a new manager and nothing is loaded yet, so this reload amounts to the first
  // load of sector 0.
  manager->ReloadAssets();
  return manager;
}

cResourceManager* cResourceManager::GetInstance() { return gInstance ? gInstance : Create(); }

cResourceManager* cResourceManager::FindInstance() { return gInstance; }

void cResourceManager::Destroy() {
  cResourceManager* manager = gInstance;
  if (!manager) return;
  // A swap leaves the manager on the task list: unlink it before it goes,
  // or the list would run (and at teardown delete) a freed task.
  if (manager->listed_) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveTask(manager);
    manager->listed_ = false;
  }
  delete manager;
}

// ---- the table --------------------------------------------------------------------

void cResourceManager::RegisterAssets(std::span<const cAssetRow> rows) {
  // Rows may repeat a name: two rows for one name with sectors 1 and 2 give a single resource in
  // both, and the kind of the first row stands.
  for (const cAssetRow& row : rows) AddResource(TString(row.name), row.kind, row.sector);
}

// Registers only; the resource loads at a later swap, reload or fetch. A row whose kind makes
// nothing is passed over.
void cResourceManager::AddResource(const TString& name, cResourceClassId kind, int sector) {
  if (cResource* resource = FindOrCreate(name, kind)) resource->AddSector(sector);
}

cResource* cResourceManager::Find(const TString& name) const {
  const auto it = table_.find(name);
  return it == table_.end() ? nullptr : it->second.get();
}

cResource* cResourceManager::FindOrCreate(const TString& name, cResourceClassId kind) {
  if (cResource* found = Find(name)) return found;
  std::unique_ptr<cResource> made(cResource::CreateFromClassId(kind));
  if (!made) return nullptr;
  made->SetName(name);
  cResource* resource = made.get();
  table_.emplace(name, std::move(made));
  // Inserting leaves map iterators valid, but a new name may sort before the walk's place: with
  // the walk at "m", a new "c" would be missed and could stay loaded after the swap. Starting over
  // costs little, as Load and Unload do nothing for resources already in the right state.
  position_ = table_.begin();
  return resource;
}

cResource* cResourceManager::GetResource(const TString& name, cResourceClassId kind) {
  cResource* resource = FindOrCreate(name, kind);
  // Loading happens only on joining the sector. A resource already listed in it is returned as it
  // is, possibly unloaded in the middle of a swap, which GetLoaded checks for. Until the swap ends
  // current_ is the old sector, so a name fetched meanwhile joins that one.
  if (resource && !resource->IsInSector(current_)) {
    resource->AddSector(current_);
    resource->Load();
  }
  return resource;
}

void cResourceManager::WarnOnce(const TString& name, const char* why) {
  // insert reports false for a name already in the set. GetTyped uses the same set, so a name
  // logged for one reason is not logged again for the other.
  if (!warned_.insert(name).second) return;
  LogPrintf("cResourceManager: \"%s\" %s; an empty one is used", name, why);
}

// The kind test has to come before the cast: FindOrCreate returns an existing resource whatever
// its kind, and static_cast would not notice a mismatch. The temporary Kind in the log call only
// supplies its class name.
template <class Kind>
Kind* cResourceManager::GetTyped(const TString& name) {
  cResource* resource = GetResource(name, Kind::ClassId());
  if (resource && resource->IsKindOf(Kind::ClassId())) return static_cast<Kind*>(resource);
  if (resource) {
    if (warned_.insert(name).second)
      LogPrintf("cResourceManager: \"%s\" is a %s, not a %s", name, resource->GetClassName(),
                Kind().GetClassName());
  }
  return nullptr;
}

// Used by the payload getters; the resource getters stop at GetTyped and may therefore return a
// resource that is not loaded.
template <class Kind>
Kind* cResourceManager::GetLoaded(const TString& name) {
  Kind* resource = GetTyped<Kind>(name);
  if (resource && !resource->IsLoaded()) {
    WarnOnce(name, "is not loaded (a swap is running)");
    return nullptr;
  }
  return resource;
}

cTextureData* cResourceManager::GetTextureResource(const TString& name) {
  return GetTyped<cTextureData>(name);
}
cAnimatedTextureData* cResourceManager::GetAnimatedTextureResource(const TString& name) {
  return GetTyped<cAnimatedTextureData>(name);
}
cBezierData* cResourceManager::GetCurveResource(const TString& name) { return GetTyped<cBezierData>(name); }
cXmlData* cResourceManager::GetXmlResource(const TString& name) { return GetTyped<cXmlData>(name); }
cSoundData* cResourceManager::GetSoundResource(const TString& name) { return GetTyped<cSoundData>(name); }
cInifileData* cResourceManager::GetIniResource(const TString& name) { return GetTyped<cInifileData>(name); }

// ---- payloads ---------------------------------------------------------------------

std::shared_ptr<TTexture> cResourceManager::GetTexture(const TString& name) {
  cTextureData* resource = GetLoaded<cTextureData>(name);
  return resource ? resource->GetTexture() : nullptr;
}

std::shared_ptr<TAnimatedTexture> cResourceManager::GetAnimatedTexture(const TString& name) {
  cAnimatedTextureData* resource = GetLoaded<cAnimatedTextureData>(name);
  return resource ? resource->GetTexture() : nullptr;
}

std::shared_ptr<const cBezierFunctionSet> cResourceManager::GetCurveSetHandle(const TString& name) {
  cBezierData* resource = GetLoaded<cBezierData>(name);
  if (resource && resource->GetCurveSet()) return resource->GetCurveSet();
  return EmptyCurveSet();
}

std::shared_ptr<const cBezierFunctionSet> cResourceManager::FindCurveSetHandle(const TString& name) {
  cBezierData* resource = GetLoaded<cBezierData>(name);
  return resource ? resource->GetCurveSet() : nullptr;
}

const cBezierFunctionSet& cResourceManager::GetCurveSet(const TString& name) {
  cBezierData* resource = GetLoaded<cBezierData>(name);
  if (resource && resource->GetCurveSet()) return *resource->GetCurveSet();
  return *EmptyCurveSet();
}

TXmlNode& cResourceManager::GetXml(const TString& name) {
  cXmlData* resource = GetLoaded<cXmlData>(name);
  if (resource && resource->GetRoot()) return *resource->GetRoot();
  return EmptyXml();
}

// Gives null for a resource loaded without a sound maker, since that one holds only the plain
// engine sound; GetSoundResource leads to it.
cExtendedSound* cResourceManager::GetSound(const TString& name) {
  cSoundData* resource = GetLoaded<cSoundData>(name);
  return resource ? resource->GetSound() : nullptr;
}

const cIniFile& cResourceManager::GetIniFile(const TString& name) {
  cInifileData* resource = GetLoaded<cInifileData>(name);
  if (resource && resource->GetIniFile()) return *resource->GetIniFile();
  return EmptyIni();
}

// ---- swaps ------------------------------------------------------------------------

void cResourceManager::Apply(cResource& resource) {
  // Going from sector 1 to 2, a resource in both stays loaded, because Load returns early; one
  // only in 1 is unloaded, one only in 2 is loaded, and one only in 3 is left untouched.
  const bool inTarget = resource.IsInSector(target_);
  if (!inTarget) {
    bool leaving = resource.IsInSector(current_);
    // Resources of an abandoned target may have been loaded by the earlier walk although they are
    // not in the current sector, so they count as being left too.
    for (int sector : abandoned_) leaving = leaving || resource.IsInSector(sector);
    if (leaving) resource.Unload();
  } else {
    resource.Load();
  }
}

void cResourceManager::BeginSwap(int target, cProgressMeter* meter) {
  // Has to run before target_ is overwritten. With sector 1 current and a swap to 2 running, a
  // call for 3 records 2 here, so that resources only in 2 are unloaded on the way to 3.
  if (listed_ && target_ != target &&
      std::find(abandoned_.begin(), abandoned_.end(), target_) == abandoned_.end()) {
    abandoned_.push_back(target_);
  }
  meter_ = meter;
  // The range ends at the table's size because each resource visited advances the meter once.
  if (meter_) meter_->SetRange(0.0f, static_cast<float>(table_.size()), 1.0f);
  position_ = table_.begin();
  target_ = target;
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) {
    // Nothing would ever run the task: swap now.
    LogWrite("cResourceManager: no platform task list; the swap runs at once");
    while (position_ != table_.end()) {
      Apply(*(position_++)->second);
      if (meter_) meter_->Advance();
    }
    FinishSwap();
    return;
  }
  // A restarted swap is still on the task list and must not be added a second time.
  if (!listed_) {
    platform->AddTask(this);
    listed_ = true;
  }
  Schedule(kSwapPeriod, true, true, false);
}

bool cResourceManager::Step() {
  // The budget is checked after a resource is done, so each run handles at least one and the swap
  // moves on even when a single load takes longer than 50 ms.
  const uint32_t deadline = Now() + kSwapBudget;
  while (position_ != table_.end()) {
    Apply(*position_->second);
    ++position_;
    if (meter_) meter_->Advance();
    // Leaves the loop before the time check, so that the swap finishes in this run even when the
    // budget is used up.
    if (position_ == table_.end()) break;
    // The signed difference stays right when the 32-bit timer wraps. Starting at 0xFFFFFFF0 the
    // deadline is 0x22; 10 ms later the difference is -40, so work goes on, whereas a plain
    // comparison would stop at once.
    if (static_cast<int32_t>(Now() - deadline) >= 0) return true;
  }
  if (listed_) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveTask(this);
    listed_ = false;
  }
  FinishSwap();
  return true;
}

void cResourceManager::FinishSwap() {
  // From here on fetched names join the new sector. The meter is not owned, so its pointer is
  // dropped as soon as the walk no longer needs it.
  current_ = target_;
  meter_ = nullptr;
  abandoned_.clear();
}

void cResourceManager::SilentSwapToSector(int sector) {
  // Apply reads target_, so it is set before the loop, while current_ follows after it so that the
  // old sector's resources are still recognized.
  target_ = sector;
  for (auto& [name, resource] : table_) Apply(*resource);
  current_ = sector;
}

// References and raw pointers obtained earlier from GetXml, GetIniFile or GetSound for these
// resources end here and have to be fetched again; shared handles keep the old payload alive.
void cResourceManager::ReloadAssets() {
  for (auto& [name, resource] : table_) {
    if (resource->IsInSector(current_)) resource->Reload();
  }
}

void cResourceManager::ForgetMeter(const cProgressMeter* meter) {
  // Compares addresses only, so a meter that is not the swap's own can be passed without stopping
  // the progress display.
  if (meter_ == meter) meter_ = nullptr;
}
