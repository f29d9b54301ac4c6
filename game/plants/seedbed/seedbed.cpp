/*
 * Runs one garden bed, a patch of ground that is dug once and then holds at most one plant. Most
 * control arrives through OnAction, where the action's name and event decide whether the bed is
 * dug, lit, emptied or its plant raised a level; the action tags are added and removed as the
 * state changes. That state is digged_ and plant_: Dig, PlantFlower and DropPlant change it and
 * then call SyncAvailable, which keeps this bed's share of the common count "available_beds". Two
 * game variables also reach the bed as a listener, its lock and a tutorial hint.
 */
#include "game/plants/seedbed/seedbed.h"

#include "engine/core/log.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/world/world.h"
#include "game/plants/flower/planted_flower.h"

namespace {

// Only the layer the effects are made with; PlaceAt replaces it with one that follows the bed's y.
constexpr int kEffectLayer = 89;
constexpr int kAdditive = 2;

bool Loading() { return garden::Count("loading_flag") != 0; }

// Without a window manager or its script the code is dropped, so the bed also works where no
// windows exist.
void RunBedScript(const TString& code) {
  TWindowManager* windows = TWindowManager::GetInstance();
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr) script->DoLuaString(code);
}

TString CurrentAction() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  // With no object manager the bed behaves as if no action were chosen, and HitTest falls back to
  // the bed's own polygon.
  return objects ? objects->GetActionName() : TString(kNullActionName);
}

TString IniValue(const cIniFile& ini, const char* section, const char* key) {
  return ini.GetValue(TString(section), TString(key), TString(), TString());
}

}  // namespace

cSeedbed::cSeedbed(const TString& iniName, int bedNumber)
    : bedNumber_(bedNumber), lockName_(TString::Format("seedbed_%d_locked", bedNumber)) {
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(iniName);
  const TString texture = IniValue(ini, "GRAPHICS", "tex_digged");
  bed_ = cSpriteExt::CreateTextured(1, texture);
  highlight_ = cSpriteExt::CreateTextured(1, texture);
  highlight_->SetBlendMode(kAdditive);
  highlight_->SetAlpha(0.5f);
  highlight_->SetVisible(false);
  offset_ = ParsePoint(IniValue(ini, "GRAPHICS", "off"), TPoint(0, 0));
  cHitPolygon polygon;
  ReadHitPolygonSection(ini, TString("RECT"), polygon);
  SetHitPolygon(polygon);

  seedbedEffect_ = TFxSprite::Create(kEffectLayer, TString(kSeedbedEffect), TString());
  // Both effects start switched off and wait for an action or a planting.
  seedbedEffect_->Deactivate();
  plantingEffect_ = TFxSprite::Create(kEffectLayer, TString(kPlantingEffect), TString());
  plantingEffect_->Deactivate();
  // The highlight hangs on the bed sprite, which is why it is neither added to a layer nor placed
  // in PlaceAt.
  bed_->AddChild(highlight_);
  if (std::shared_ptr<cSpriteHolder> buildings = garden::Layer("buildings")) {
    buildings->AddSprite(bed_);
    buildings_ = buildings;
  }
  if (std::shared_ptr<cSpriteHolder> effects = garden::Layer("effect")) {
    effects->AddSprite(seedbedEffect_);
    effects->AddSprite(plantingEffect_);
    effects_ = effects;
  }

  // The tags a bed has from the start. "Butterfly" is not among them, since it depends on the
  // plant: StartDay adds it when the plant can climb.
  for (const char* tag : {"RemoveWeed", "StartDay", "EndDay", "PlantFlower", "WrongPlanting"})
    AddActionTag(TString(tag));
  Register();
  if (cContextManager* vars = garden::Vars()) {
    vars->AddListener(lockName_, this);
    vars->AddListener(TString("hint_click_butterfly_plant"), this);
    // Remembered so that the destructor removes the listeners only if they were added.
    listening_ = true;
  }
}

cSeedbed::~cSeedbed() {
  // The listeners go first, so that no variable changed during the teardown calls back into a bed
  // being destroyed.
  if (cContextManager* vars = garden::Vars(); vars && listening_) {
    vars->RemoveListener(lockName_, this);
    vars->RemoveListener(TString("hint_click_butterfly_plant"), this);
  }
  Unregister();
  // The garden goes with its beds: the bed leaves the count of free beds.
  digged_ = false;
  // With digged_ false the bed cannot be available: one that was counted takes its 1 back, any
  // other changes nothing.
  SyncAvailable();
  if (cWorld::GetInstance()) {
    if (std::shared_ptr<cSpriteHolder> buildings = buildings_.lock()) buildings->RemoveSprite(bed_);
    if (std::shared_ptr<cSpriteHolder> effects = effects_.lock()) {
      effects->RemoveSprite(seedbedEffect_);
      effects->RemoveSprite(plantingEffect_);
    }
  }
  plant_.reset();
}

// ---- placing and paths ----------------------------------------------------------

void cSeedbed::PlaceAt(const TPoint& point) {
  // Depth follows the unshifted y, so beds lower on the screen get higher layers. For y 300 the
  // bed gets 290, the ground effect 288 and the planting effect 312.
  SetPriority(point.y);
  if (std::shared_ptr<cSpriteHolder> buildings = buildings_.lock())
    buildings->SetSpriteLayer(bed_, point.y - 10);
  if (std::shared_ptr<cSpriteHolder> effects = effects_.lock()) {
    effects->SetSpriteLayer(seedbedEffect_, point.y - 12);
    effects->SetSpriteLayer(plantingEffect_, point.y + 12);
  }
  // The stored position includes the offset from the INI; whoever needs the original point must
  // subtract it, as PlantFlower does.
  const TPoint at(point.x + offset_.x, point.y + offset_.y);
  SetPosition(at);
  bed_->SetPositionPoint(at);
  seedbedEffect_->locus.value = TVec2(static_cast<float>(at.x), static_cast<float>(at.y));
  seedbedEffect_->locusPinned = true;
  plantingEffect_->locus.value = TVec2(static_cast<float>(at.x), static_cast<float>(at.y - 40));
  plantingEffect_->locusPinned = true;
  if (plant_) plant_->PlaceAt(point.x, point.y);
}

void cSeedbed::LoadBedPaths(const TString& bedName) {
  bedName_ = bedName;
  // Cleared before the section is looked up, so a name without a section leaves no points of an
  // earlier bed behind.
  longPath_.clear();
  shortPath_.clear();
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(
      TString::Format(kBedPathFile, garden::Count("curr_garden")));
  if (!ini.HasSection(bedName)) {
    LogPrintf("seedbed: the bed path file \"%s\" has no section \"%s\"; the bed has no approach points",
              ini.GetName(), bedName);
    return;
  }
  const TString separator(",");
  SplitString(ini.GetValue(bedName, TString("long_path_pnt"), TString(), TString()), separator, longPath_,
              true);
  SplitString(ini.GetValue(bedName, TString("short_path_pnt"), TString(), TString()), separator, shortPath_,
              true);
}

// ---- the flower -----------------------------------------------------------------

cProductivePlant* cSeedbed::GetCurrentPlant() const { return plant_.get(); }

void cSeedbed::PlantFlower(const TString& plantScript, bool quiet) {
  if (plant_) {
    // A tutorial tag left on a planted bed may send a second flower here;
    // the bed keeps the one it has.
    LogPrintf("seedbed: bed %d already holds a flower; \"%s\" is not planted", bedNumber_, plantScript);
    return;
  }
  plant_ = cPlantedFlower::Load(plantScript, bedNumber_);
  // A script that gives no plant leaves the bed as it was, with its planting tags still on, so
  // another flower can be planted.
  if (!plant_) return;
  const TPoint at = GetPosition();
  // Undoes the shift of PlaceAt: a bed placed at (300, 400) with the offset (5, -8) stands at
  // (305, 392), and the plant gets (300, 400) back.
  plant_->PlaceAt(at.x - offset_.x, at.y - offset_.y);
  RemoveActionTag(TString("PlantFlower"));
  RemoveActionTag(TString("ActHintCamomilePlant_1"));
  // Quiet planting skips only the effect and the sound; the tags and the count of free beds change
  // either way.
  if (!quiet) {
    RestartPlantingEffect();
    garden::PlaySound("audio/sfx/shop/new_plant_planted.ogg");
  }
  SyncAvailable();
}

void cSeedbed::DropPlant() {
  RemoveActionTag(TString("Butterfly"));
  AddActionTag(TString("PlantFlower"));
  AddActionTag(TString("ActHintCamomilePlant_1"));
  plant_.reset();
  // Must follow the reset: while plant_ is set the bed still counts as taken.
  SyncAvailable();
  RestartPlantingEffect();
}

void cSeedbed::Update(float seconds) {
  if (plant_) plant_->Update(seconds);
}

// The answer is false for an empty bed as well as for a plant that no longer lives.
bool cSeedbed::DamagePlant(float amount) { return plant_ ? plant_->TakeDamage(amount) : false; }

void cSeedbed::HideLifeBar() {
  if (plant_) plant_->GetLifeBack()->SetVisible(false);
}

void cSeedbed::SaveState(int bedNumber) {
  if (!garden::Vars()) return;
  garden::Vars()->SetItemCount(TString::Format("seedbed_%d_digged", bedNumber), digged_ ? 1 : 0);
  // Plant ids start at 1, so 0 stands for an empty bed.
  garden::Vars()->SetItemCount(TString::Format("flower_%d", bedNumber), plant_ ? plant_->GetId() : 0);
  if (plant_) plant_->SaveState(bedNumber);
}

// ---- look and count -------------------------------------------------------------

void cSeedbed::SyncAvailable() {
  const bool available = digged_ && !plant_;
  // The count moves only when the bed's availability flips. Digging an empty bed twice adds 1 the
  // first time and nothing the second, so repeated calls are harmless to the total.
  if (available == available_) return;
  available_ = available;
  if (!garden::Vars()) return;
  if (available)
    garden::Vars()->SupplyItem(TString("available_beds"), 1);
  else
    garden::Vars()->RemoveItem(TString("available_beds"), 1);
}

void cSeedbed::RestartPlantingEffect() {
  plantingEffect_->Activate();
  // Sets the effect's time back, so that it plays from its beginning even when it was still
  // running.
  plantingEffect_->RunScriptText(TString("gTime = 0;"));
}

void cSeedbed::Dig() {
  RemoveActionTag(TString("RemoveWeed"));
  RemoveActionTag(TString("RemoveWeedNoFx"));
  RemoveActionTag(TString("ActHintDig"));
  digged_ = true;
  // Undoes the half transparency RestLook gives an undug bed.
  bed_->SetAlpha(1.0f);
  SyncAvailable();
}

void cSeedbed::EnterHover() {
  ShowHand(true);
  highlight_->SetVisible(true);
  const TPoint at = GetPosition();
  // The script gets a point up and to the left of the bed: for a bed at (400, 500) it is (320,
  // 380).
  RunBedScript(TString::Format("SeedbedOnEnter(%d, %d);", at.x - 80, at.y - 120));
}

void cSeedbed::LeaveHover() {
  highlight_->SetVisible(false);
  RunBedScript(TString("SeedbedOnExit();"));
}

void cSeedbed::RestLook(bool showBed) {
  // While the garden is loading the exit script is not run; the look below is reset all the same.
  if (!Loading()) RunBedScript(TString("SeedbedOnExit();"));
  seedbedEffect_->Deactivate();
  // False leaves the visibility alone rather than hiding the bed, so a hidden bed stays hidden.
  if (showBed) bed_->SetVisible(true);
  highlight_->SetVisible(false);
  if (!digged_) bed_->SetAlpha(0.5f);
}

bool cSeedbed::HitTest(const TPoint& point) const {
  // Every bed at every hover pass: the names are made once.
  static const TString& butterfly = *new TString("Butterfly");
  static const TString& hintClick = *new TString("HintClickMe1");
  const TString action = CurrentAction();
  // These two actions aim at the plant, so its shape is tested instead of the bed's and an empty
  // bed cannot be hit.
  if (action == butterfly || action == hintClick) return plant_ && plant_->HitTest(point);
  return cGameObject::HitTest(point);
}

// ---- actions --------------------------------------------------------------------

void cSeedbed::OnAction(const TString& name, int event) {
  // The hint's name works only while the bed carries it as a tag; "RemoveWeed" is obeyed whenever
  // it arrives.
  if (name == "RemoveWeed" || (name == "ActHintDig" && HasActionTag(name))) {
    switch (event) {
      case kActionApplied:
        // StartDay hides undug beds, so choosing this action has to bring them back into view.
        bed_->SetVisible(true);
        if (!digged_) seedbedEffect_->Activate();
        break;
      case kActionMouseEnter: EnterHover(); break;
      case kActionMouseLeave: LeaveHover(); break;
      case kActionMouseUp:
        Dig();
        LogPrintf("garden: bed %d dug", bedNumber_);
        seedbedEffect_->Deactivate();
        highlight_->SetVisible(false);
        ShowHand(false);
        RestartPlantingEffect();
        garden::PlaySound("audio/sfx/shop/new_bed_dug.ogg");
        RunBedScript(TString("SeedbedOnExit();"));
        break;
      default: break;
    }
  } else if (name == "RemoveWeedNoFx") {
    // Digs on any event, without effect, sound or log line.
    Dig();
  } else if (name == "DestroyPlant") {
    // Only a bed that holds a flower loses it: a repeated or stale notice
    // reaching an empty bed changes nothing.
    if (plant_) DropPlant();
  } else if (name == "PlantFlower" || (name == "ActHintCamomilePlant_1" && HasActionTag(name))) {
    switch (event) {
      case kActionApplied:
        if (!plant_ && digged_) seedbedEffect_->Activate();
        break;
      case kActionMouseEnter:
        if (digged_) EnterHover();
        break;
      case kActionMouseLeave:
        if (digged_) LeaveHover();
        break;
      case kActionMouseUp:
        // The click only gives the visible answer. The plant itself comes through PlantFlower,
        // which rewinds this effect unless it is quiet.
        if (digged_) {
          seedbedEffect_->Deactivate();
          highlight_->SetVisible(false);
          ShowHand(false);
          plantingEffect_->Activate();
        } else {
          RunBedScript(TString("DisplayDialog{'scripts/ok.lua', body = 'dig_first', title = '', };"));
        }
        break;
      default: break;
    }
  } else if (name == "Butterfly") {
    switch (event) {
      case kActionEffectArrived:
        // The lock is asked again on arrival, since it may have changed while the effect was on
        // its way; after the climb the tag stays only if another level is open.
        if (plant_ && !plant_->IsNextLevelLocked()) {
          plant_->LevelUp();
          if (plant_->IsNextLevelLocked()) RemoveActionTag(name);
        }
        break;
      case kActionApplied:
        // Choosing the action drops beds whose plant cannot climb from its targets.
        if (plant_ && plant_->IsNextLevelLocked()) RemoveActionTag(name);
        break;
      case kActionMouseDown:
        garden::SetActionCursor("");
        if (plant_) {
          plant_->SetHighlight(false);
          if (plant_->IsNextLevelLocked()) RemoveActionTag(name);
        }
        break;
      case kActionMouseEnter:
        garden::SetActionCursor("butterfly");
        if (plant_) plant_->SetHighlight(true);
        break;
      case kActionMouseLeave:
        garden::SetActionCursor("butterfly_cross");
        if (plant_) plant_->SetHighlight(false);
        break;
      default: break;
    }
  } else if (name == "StartDay") {
    RunBedScript(TString("SeedbedOnExit();"));
    // Undug beds are out of sight during the day and come back, half transparent, at its end.
    bed_->SetVisible(digged_);
    highlight_->SetVisible(false);
    seedbedEffect_->Deactivate();
    if (plant_ && !plant_->IsNextLevelLocked()) {
      AddActionTag(TString("Butterfly"));
      // One bed with a plant that can climb is enough to set this; a bed without one leaves the
      // value alone.
      garden::SetCount("upgrade_possible", 1);
    }
  } else if (name == "EndDay") {
    RestLook(true);
  } else if (name == kNullActionName) {
    seedbedEffect_->Deactivate();
    highlight_->SetVisible(false);
  } else if (name == "ShopClick") {
    // Opening the shop resets the look but reveals no bed that is hidden.
    if (event == kActionApplied) RestLook(false);
  } else if (name == "WrongPlanting") {
    seedbedEffect_->Deactivate();
  }
}

// ---- game variables -------------------------------------------------------------

void cSeedbed::OnContextChanged(const TString& name, int oldValue, int newValue) {
  if (name == "hint_click_butterfly_plant") {
    // The hint starts only when its variable becomes 3, the plant here can still climb and the
    // target count is 0.
    if (newValue != 3 || !plant_ || plant_->IsNextLevelLocked() ||
        garden::Count("hint_click_butterfly_target") != 0)
      return;
    AddActionTag(TString("HintClickMe1"));
    cHintManager* hints = cHintManager::FindInstance();
    if (!hints) return;
    // Picks the side for the hint's arrow: a bed at x 640 gets the offset 5 and the angle 90, one
    // at 641 gets -5 and -90.
    const bool right = GetPosition().x <= 640;
    // The card stays while the flower here can still climb a level.
    hints->ForceGardenHint(TString("hint_click_butterfly_target"),
                           cHintSubject::Of(
                               *this, [this] { return plant_ && !plant_->IsNextLevelLocked(); },
                               TPoint(right ? 5 : -5, 0), right ? 90.0f : -90.0f));
    return;
  }
  if (name == lockName_) {
    static const char* const kLockedTags[] = {"RemoveWeed", "StartDay", "EndDay"};
    // A change to 1 locks and a change away from 1 unlocks; a change between two other values does
    // nothing.
    if (newValue == 1) {
      // Without "StartDay" and "EndDay" a locked bed is not shown again by the turn of the day.
      for (const char* tag : kLockedTags) RemoveActionTag(TString(tag));
      bed_->SetVisible(false);
    } else if (oldValue == 1) {
      // A bed dug before it was locked is not offered to the shovel again
      // (a second dig would be paid for).
      for (const char* tag : kLockedTags)
        if (!digged_ || TString(tag) != "RemoveWeed") AddActionTag(TString(tag));
      bed_->SetVisible(true);
    }
  }
}
