/*
 * Builds a bed's plant from a Lua script and a graphics INI, then runs its growth, thirst, damage
 * and death. Load calls Build, which fills the per-level arrays, and PlaceAt then puts the sprites
 * on the bed. The arrays are indexed by the zero-based level_, while files, counters and texts use
 * level_ + 1. Player work reaches the plant as changes of its action counter: OnContextChanged
 * mirrors them and calls LevelUp at zero. Update runs the consumption pool, then the request pool
 * with the water bar showing; Satisfy starts both again, and an expired request ends in Die.
 */
#include "game/plants/flower/planted_flower.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/render/texture.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/world/world.h"

namespace {

// What each kind counts while it is planted, and the unlock counter set to
// -3 when it is planted; by id - 1.
struct Kind {
  const char* planted;
  const char* unlock;
  // The flowers' best-level variable of the "UpdatePlantsLevel" action.
  const char* maxLevel;
};
// The order of the rows is the id: the plant with id 3 reads row 2, the rose. Build's check
// against kLastId is what keeps the index inside the table, so a new kind needs its row here as
// well as a higher kLastId. A null maxLevel makes "UpdatePlantsLevel" pass the kind by.
constexpr Kind kKinds[] = {
    {"planted_camomile", "day_unlock_camomile", "max_camomile_lvl"},
    {"planted_cornflower", "day_unlock_cornflower", "max_cornflower_lvl"},
    {"planted_rose", "day_unlock_rose", "max_rose_lvl"},
    {"planted_butterfly_plant", "day_unlock_butterfly_plant", nullptr},
    {"planted_fertilizer_plant", "day_unlock_fertilizer_plant", nullptr},
    {"planted_magnet_plant", "day_unlock_magnet_plant", nullptr},
    {"planted_water_plant", "day_unlock_water_plant", nullptr},
    {"planted_might_plant", "day_unlock_might_plant", nullptr},
};

constexpr int kCamomile = 1;
constexpr int kCornflower = 2;
constexpr int kRose = 3;
constexpr int kFertilizerPlant = 5;
constexpr int kMightPlant = 8;

constexpr int kAdditive = 2;
constexpr uint32_t kVisibleFlag = 0x100;

// A counter the flower's file leaves unnamed is neither read nor written.
int Count(const TString& name) { return name.IsEmpty() ? 0 : garden::Count(name); }
void SetCount(const TString& name, int value) {
  if (!name.IsEmpty()) garden::SetCount(name, value);
}
void Supply(const TString& name, int n) {
  if (!name.IsEmpty()) garden::Supply(name, n);
}
void Remove(const TString& name, int n) {
  if (!name.IsEmpty()) garden::Remove(name, n);
}

// While this holds, Build and LevelUp leave the action counter as it stands instead of writing the
// script's figure over it, and LevelUp plays no sound and throws no leaves.
bool Loading() { return Count("loading_flag") != 0; }

// Without a string table the label itself is shown, so callers need no check of their own.
TString Localised(const TString& label, const TString& argument = TString()) {
  TStringTable* strings = GetStringTable();
  return strings ? strings->GetString(label, argument) : label;
}

// Does nothing when there is no window manager or it has no script.
void RunGameScript(const char* code) {
  TWindowManager* windows = TWindowManager::GetInstance();
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr) script->DoLuaString(TString(code));
}

// Takes over the action: it goes to the object manager, or is deleted here when there is none.
// Callers pass a fresh object and must not use it afterwards.
void Broadcast(aAction* action) {
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
    objects->BroadcastAction(action);
  else
    delete action;
}

// Drops the fraction before the range is applied, so 2.9 gives 2 and -2.9 gives -2.
int Truncated(double value) { return SaturateToInt(std::trunc(value)); }

// A point moved by an offset of the plant's graphics file, held to the int
// range (a file may give any number).
TPoint Moved(const TPoint& at, const TPoint& by) {
  return TPoint(SaturatedSum(at.x, by.x), SaturatedSum(at.y, by.y));
}

// The seconds left of a timer, raised to a whole second.
int SecondsLeft(const cElapsedTimer& timer) {
  // With a duration of 20 and 7.5 elapsed, 12.5 seconds are left and 13 is returned, so a wait
  // with a fraction left is not saved as shorter than it was.
  return SaturateToInt(std::ceil(static_cast<double>(timer.GetDuration() - timer.GetElapsed())));
}

// Null when there is no world yet or any more; callers test the result before they add a sprite.
std::shared_ptr<cSpriteHolder> Layer(const char* name) {
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(TString(name)) : nullptr;
}

TString IniValue(const cIniFile& ini, const TString& section, const TString& key) {
  return ini.GetValue(section, key, TString(), TString());
}

}  // namespace

// A plant whose Build fails is destroyed here, and its destructor takes back just what counted_,
// inPlantCount_ and the layer pointers say was done. Build may therefore give up at any step,
// provided it sets those marks right after the work they stand for.
std::unique_ptr<cPlantedFlower> cPlantedFlower::Load(const TString& scriptPath, int bedNumber) {
  std::unique_ptr<cPlantedFlower> plant(new cPlantedFlower(bedNumber));
  if (!plant->Build(scriptPath)) return nullptr;
  return plant;
}

// The counter's name carries the bed, so bed 5 counts its actions in "actions_plant_5" and two
// beds do not share one.
cPlantedFlower::cPlantedFlower(int bedNumber)
    : bedNumber_(bedNumber), actionCounter_(TString::Format("actions_plant_%d", bedNumber)) {
  Register();
}

// The order matters: the id is checked before it indexes kKinds, the levels are read before
// ApplyLevelLook and SetPlacesLevel use them, and the listeners come after the first counter
// values are set. False means that the object must be thrown away.
bool cPlantedFlower::Build(const TString& scriptPath) {
  TScript script;
  if (!script.RunScript(scriptPath)) {
    LogPrintf("plants: the plant script \"%s\" could not be run; nothing is planted", scriptPath);
    return false;
  }
  std::unique_ptr<TLuaTable> plant = script.GetGlobalTable("plant");
  if (!plant) {
    LogPrintf("plants: \"%s\" defines no table \"plant\"; nothing is planted", scriptPath);
    return false;
  }
  id_ = Truncated(plant->GetNumber("id", 0.0));
  // A script without an id gives 0 and is refused here. counted_ is still false at this point, so
  // the destructor does not use the bad id as an index.
  if (id_ < 1 || id_ > kLastId) {
    LogPrintf("plants: \"%s\" has the plant id %d, not one of 1 to %d; nothing is planted", scriptPath, id_,
              kLastId);
    id_ = 0;
    return false;
  }
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(plant->GetString("graphics", TString()));
  const TString graphics("GRAPHICS");
  infoNormal_ = plant->GetString("info_normal", TString());
  infoLocked_ = plant->GetString("info_upgrade_locked", TString());
  infoMaximal_ = plant->GetString("info_upgrade_maximal", TString());
  reachedLevel_ = plant->GetString("reached_level", TString());
  leafTexture_ = IniValue(ini, graphics, TString("tex_leaf"));
  whiteLeafTexture_ = IniValue(ini, graphics, TString("tex_leaf_white"));
  stemOffset_ = ParsePoint(IniValue(ini, graphics, TString("stem_off")), TPoint(0, 0));

  // The radius is read for the fertilizer plant and the aura time for the might plant; for other
  // kinds the buds are created with 0, whatever the script says.
  const float radius = id_ == kFertilizerPlant ? static_cast<float>(plant->GetNumber("radius", 0.0)) : 0.0f;
  const float auraTime = id_ == kMightPlant ? static_cast<float>(plant->GetNumber("aura_time", 0.0)) : 0.0f;
  const Kind& kind = kKinds[id_ - 1];
  Supply(TString(kind.planted), 1);
  SetCount(TString(kind.unlock), -3);
  // From here on the destructor must lower the planted counter again, even when a later step of
  // Build fails.
  counted_ = true;

  std::vector<TString> budList;
  SplitString(plant->GetString("bud_list", TString()), TString(","), budList, true);
  for (const TString& entry : budList) {
    if (entry.IsEmpty()) continue;
    // Create is called once for each place, so places do not share a bud. All places are filled,
    // not just those of the first level, because a later level may open more of them.
    for (cBudPlace& place : places_) place.AddBud(aBud::Create(ini, entry, actionCounter_, radius, auraTime));
  }

  const int maxLevel = Truncated(plant->GetNumber("max_level", 0.0));
  // A missing max_level reads as 0 and becomes 1, so there is a first level to stand on; a figure
  // above kLevels would run past the arrays.
  maxLevel_ = std::clamp(maxLevel, 1, kLevels);
  if (maxLevel_ != maxLevel)
    LogPrintf("plants: \"%s\": max_level %d taken as %d (levels are 1 to %d)", scriptPath, maxLevel,
              maxLevel_, kLevels);
  // n is the number used in the files and i the array index: "lvl_2" and "STEM_LEVEL_2" fill index
  // 1. Levels above maxLevel_ are not read at all, which is why LevelUp must stop at maxLevel_ and
  // not at kLevels.
  for (int n = 1; n <= maxLevel_; ++n) {
    const int i = n - 1;
    std::unique_ptr<TLuaTable> level = plant->GetTable(TString::Format("lvl_%d", n).CStr());
    if (!level) {
      // An absent level gives no figures: each is logged and its fallback
      // used; it has no bud places.
      script.DoLuaString(TString("thornmere_no_level = {}"));
      level = script.GetGlobalTable("thornmere_no_level");
      if (!level) return false;
    }
    const TString stem = TString::Format("STEM_LEVEL_%d", n);
    const TString lvl = TString::Format("lvl_%d.", n);
    levelHitPoints_[i] =
        static_cast<float>(GetScriptFigure(*level, "hitpoints", scriptPath, lvl + "hitpoints",
                                           cFigureRange{0.0, 1000000.0, false}, kFallbackHitPoints));
    stemTextures_[i] = IniValue(ini, stem, TString("tex_normal"));
    highlightTextures_[i] = IniValue(ini, stem, TString("tex_highlight"));
    sellCosts_[i] = GetScriptWholeFigure(*level, "sell_cost", scriptPath, lvl + "sell_cost", kCoinFigure,
                                         kFallbackSellCost);
    waterConsumption_[i] =
        GetScriptWholeFigure(*level, "water_consumption", scriptPath, lvl + "water_consumption", kCountFigure,
                             kFallbackWaterConsumption);
    plantNames_[i] = level->GetString("plant_name", TString());
    for (cBudPlace& place : places_)
      place.FillHarvestPool(i, *level, TString("time_harvest"), scriptPath, kFallbackHarvestTime);
    consumption_[i].FillFigures(*level, "time_water_consuming", scriptPath, lvl + "time_water_consuming",
                                kSecondsFigure, kFallbackConsumingTime);
    request_[i].FillFigures(*level, "time_water_requesting", scriptPath, lvl + "time_water_requesting",
                            kSecondsFigure, kFallbackRequestingTime);
    lockKeys_[i] = level->GetString("key_lock_next_lvl", TString());
    ReadHitPolygonSection(ini, stem + "_RECT", polygons_[i]);
    // Just the level kLevels is exempt. A plant with a lower maxLevel_ still gets a figure for its
    // last level, and it is LevelUp that keeps the plant from climbing when that count runs out.
    actionsToUpgrade_[i] = n == kLevels ? 0
                                        : GetScriptWholeFigure(*level, "actions_to_upgrade", scriptPath,
                                                               lvl + "actions_to_upgrade", kCountFigure,
                                                               kFallbackActionsToUpgrade);
    const int places = Truncated(level->GetNumber("bud_places", 0.0));
    // Every loop over the places of a level runs to this count, so the clamp is what keeps them
    // inside the arrays.
    placeCount_[i] = std::clamp(places, 0, kPlaces);
    if (placeCount_[i] != places)
      LogPrintf("plants: \"%s\": level %d has %d bud places, taken as %d (0 to %d)", scriptPath, n, places,
                placeCount_[i], kPlaces);
    for (int p = 0; p < placeCount_[i]; ++p) {
      const TString key = TString::Format("place_%d", p + 1);
      // The file gives degrees and the places take radians; 90 becomes about 1.57.
      placeAngles_[i][p] = DegToRad(IniValue(ini, stem, key + "_angle").ToFloat());
      // Just the value 1 flips a place; any other number leaves it unflipped.
      placeFlips_[i][p] = IniValue(ini, stem, key + "_flip").ToFloat() == 1.0f;
      placeOffsets_[i][p] = ParsePoint(IniValue(ini, stem, key + "_off"), TPoint(0, 0));
    }
  }

  waterOffset_ = ParsePoint(IniValue(ini, graphics, TString("water_off")), TPoint(0, 0));
  lifeOffset_ = ParsePoint(IniValue(ini, graphics, TString("life_off")), TPoint(0, 0));
  waterBar_ = cAnimatedSpriteExt::Create(2);
  waterBar_->SetPositionPoint(waterOffset_);
  waterBar_->SetVisible(false);
  waterBar_->SetAnimatedTexture(IniValue(ini, graphics, TString("tex_water_bar")));
  lifeBack_ = cSpriteExt::Create(5);
  lifeBack_->SetPositionPoint(lifeOffset_);
  lifeBack_->SetVisible(false);
  lifeBack_->SetTextureByName(IniValue(ini, graphics, TString("tex_life_back")));
  lifeBack_->SetOffset(TVec2(0.0f, 0.0f));
  lifeBar_ = cSpriteExt::Create(1);
  lifeBar_->SetTextureByName(IniValue(ini, graphics, TString("tex_life_bar")));
  lifeBar_->SetOffset(TVec2(0.0f, -8.0f));
  // The bar hangs from its back plate, and the plate alone is added to the layer, moved and shown.
  // TakeDamage then has nothing but the bar's source rectangle to change.
  lifeBack_->AddChild(lifeBar_);
  if (const std::shared_ptr<TTexture>& bar = lifeBar_->GetTexture())
    lifeBarRect_ = TRect(0, 0, bar->GetWidth(), bar->GetHeight());

  stem_ = cSpriteExt::Create(1);
  highlight_ = cSpriteExt::Create(1);
  highlight_->SetVisible(false);
  highlight_->SetAlpha(0.5f);
  highlight_->SetBlendMode(kAdditive);
  // The highlight is a child of the stem, so it needs no place in a layer and no position of its
  // own.
  stem_->AddChild(highlight_);
  seedbedEffect_ = TFxSprite::Create(-1, TString(kSeedbedEffect), TString());
  seedbedEffect_->Deactivate();

  // Needs the sprites and the level arrays, so it cannot move further up.
  ApplyLevelLook();
  hitPoints_ = levelHitPoints_[level_];
  // The reached level is raised and not lowered, so planting the kind again keeps an earlier
  // record.
  if (Count(reachedLevel_) < 1) SetCount(reachedLevel_, 1);
  SetPlacesLevel();
  // A new plant starts its counter at the script's figure. During loading the counter is left
  // alone, and a special plant takes the wait of its first place from the charge that SaveState
  // wrote.
  if (!Loading())
    SetCount(actionCounter_, actionsToUpgrade_[level_]);
  else if (IsSpecial())
    places_[0].SetHarvestWait(Count(TString::Format("flower_%d_charge", bedNumber_)));

  if (std::shared_ptr<cSpriteHolder> objects = Layer("objects")) {
    objects->AddSprite(stem_);
    // The member is locked before each use, so a layer that is gone by the time of the destructor
    // is simply skipped.
    objectsLayer_ = objects;
  }
  if (std::shared_ptr<cSpriteHolder> effect = Layer("effect")) {
    effect->AddSprite(seedbedEffect_);
    effect->AddSprite(waterBar_);
    effect->AddSprite(lifeBack_);
    effectLayer_ = effect;
  }

  Supply(TString("plant_count"), 1);
  // Kept apart from counted_ because Build can still fail between the two counts, and the
  // destructor must lower only the one that was raised.
  inPlantCount_ = true;
  if (cContextManager* vars = garden::Vars()) {
    // A set, because two levels may name the same lock key and the plant should listen to each
    // variable once. The listeners are added after the action counter got its first value, so that
    // write does not come back to OnContextChanged.
    std::set<TString, TStringLess> names{TString("water"), actionCounter_, TString("hint_sell_plant2")};
    for (const TString& key : lockKeys_)
      if (!key.IsEmpty()) names.insert(key);
    for (const TString& name : names) vars->AddListener(name, this);
  }
  for (const char* tag : {"SellFlower", "ShopClick", "StartDay", "EndDay", "UpdatePlantsLevel"})
    AddActionTag(TString(tag));
  // Bed 5 carries this tag from the start. Another bed's plant gets it in OnContextChanged, and
  // OnAction ignores the action on a plant without the tag.
  if (bedNumber_ == 5) AddActionTag(TString("ActHintSellClick"));
  return true;
}

// UncountLevel reads level_ and id_, so the counters come down for the level the plant had
// reached, not the one it started at.
cPlantedFlower::~cPlantedFlower() {
  Unregister();
  // Without the store (shutdown) these do nothing. The listener base takes
  // the plant off every variable it listens to.
  if (counted_) {
    Remove(TString(kKinds[id_ - 1].planted), 1);
    UncountLevel();
  }
  if (inPlantCount_) Remove(TString("plant_count"), 1);
  if (std::shared_ptr<cSpriteHolder> objects = objectsLayer_.lock()) objects->RemoveSprite(stem_);
  if (std::shared_ptr<cSpriteHolder> effect = effectLayer_.lock()) {
    effect->RemoveSprite(seedbedEffect_);
    effect->RemoveSprite(waterBar_);
    effect->RemoveSprite(lifeBack_);
  }
}

// ---- look and levels -------------------------------------------------------------

void cPlantedFlower::ApplyLevelLook() {
  // The hit polygon changes together with the textures, so that the area that answers the pointer
  // fits the stem of the current level.
  stem_->SetTextureByName(stemTextures_[level_]);
  highlight_->SetTextureByName(highlightTextures_[level_]);
  SetHitPolygon(polygons_[level_]);
}

// Places take the level number from 1. Those beyond the level's count are not told of it, and
// Update, the fertilizers and the end of the day stop at the same count.
void cPlantedFlower::SetPlacesLevel() {
  for (int j = 0; j < placeCount_[level_]; ++j)
    places_[j].SetLevel(level_ + 1, placeAngles_[level_][j], placeFlips_[level_][j]);
}

// The offsets add up from the bed's point. With the bed at (400, 500), a stem offset of (0, -20)
// and a place offset of (15, -60), the buds go to (415, 420), while the last argument is 504: it
// follows the bed and not the height of the bud.
void cPlantedFlower::PlaceBuds() {
  const TPoint stemAt = Moved(position_, stemOffset_);
  for (int j = 0; j < placeCount_[level_]; ++j) {
    const TPoint budsAt = Moved(stemAt, placeOffsets_[level_][j]);
    places_[j].PlaceBuds(budsAt.x, budsAt.y, position_.y + 4);
  }
}

// Call it after a successful Build, since it uses the sprites made there. Layers and priority
// follow y, so plants further down get higher numbers. position_ keeps the bed's point, but
// SetPosition is given the stem's point; offsets from the graphics file must therefore be added to
// position_.
void cPlantedFlower::PlaceAt(int x, int y) {
  position_ = TPoint(x, y);
  if (std::shared_ptr<cSpriteHolder> objects = objectsLayer_.lock()) objects->SetSpriteLayer(stem_, y);
  if (std::shared_ptr<cSpriteHolder> effect = effectLayer_.lock()) {
    effect->SetSpriteLayer(lifeBack_, y + 10);
    effect->SetSpriteLayer(seedbedEffect_, y + 1);
  }
  SetPriority(y);
  waterBar_->SetPositionPoint(Moved(position_, waterOffset_));
  const TPoint stemAt = Moved(position_, stemOffset_);
  SetPosition(stemAt);
  stem_->SetPositionPoint(stemAt);
  seedbedEffect_->locus.value = TVec2(static_cast<float>(x), static_cast<float>(y));
  seedbedEffect_->locusPinned = true;
  lifeBack_->SetPositionPoint(Moved(position_, lifeOffset_));
  PlaceBuds();
}

// Expects one call for each level climbed. A rose moves from the level 2 counter to the level 3
// counter. Cornflower and camomile have no counter for level 3, so reaching it just takes them out
// of level 2.
void cPlantedFlower::CountLevel(int newLevel) {
  if (id_ == kRose) {
    if (newLevel == 2) Supply(TString("planted_rose_lvl_2"), 1);
    if (newLevel == 3) {
      Supply(TString("planted_rose_lvl_3"), 1);
      Remove(TString("planted_rose_lvl_2"), 1);
    }
  } else if (id_ == kCornflower || id_ == kCamomile) {
    const TString counter(id_ == kCornflower ? "planted_cornflower_lvl_2" : "planted_camomile_lvl_2");
    if (newLevel == 2) Supply(counter, 1);
    if (newLevel == 3) Remove(counter, 1);
  }
}

// Undoes what CountLevel has left standing: a rose of level 3 lowers the level 3 counter, while a
// cornflower of level 3 is in neither counter and lowers nothing.
void cPlantedFlower::UncountLevel() {
  const int number = level_ + 1;
  if (id_ == kRose && number >= 2)
    Remove(TString(number == 2 ? "planted_rose_lvl_2" : "planted_rose_lvl_3"), 1);
  if (id_ == kCornflower && number == 2) Remove(TString("planted_cornflower_lvl_2"), 1);
  if (id_ == kCamomile && number == 2) Remove(TString("planted_camomile_lvl_2"), 1);
}

void cPlantedFlower::LevelUp() {
  // The last level the plant has is its top: a plant of fewer levels never
  // climbs into levels it did not read.
  if (level_ >= maxLevel_ - 1 || dead_) return;
  // Raised before all the rest, because the helpers below look up their figures by level_.
  ++level_;
  CountLevel(level_ + 1);
  SetPlacesLevel();
  PlaceBuds();
  // Damage is forgotten on a level up, and a running request ends with it: the bar is hidden here
  // and the new level has pools of its own.
  hitPoints_ = levelHitPoints_[level_];
  waterBar_->SetVisible(false);
  RemoveActionTag(TString("GameClick"));
  if (!Loading()) {
    garden::PlaySound(TString("audio/sfx/game/plant_level_ups.ogg"));
    SpawnLeaves(whiteLeafTexture_, 8);
    SpawnLeaves(leafTexture_, 5);
    // The plant listens to this counter. Had level_ not been raised yet, OnContextChanged would
    // store the new figure against the old level.
    SetCount(actionCounter_, actionsToUpgrade_[level_]);
  } else if (level_ < maxLevel_ - 1) {
    // During loading the counter holds the actions still to do, and these replace the script's
    // full figure. The last level keeps what was read, as nothing follows it.
    actionsToUpgrade_[level_] = Count(actionCounter_);
  }
  if (Count(reachedLevel_) < level_ + 1) SetCount(reachedLevel_, level_ + 1);
  ApplyLevelLook();
}

// Just the value 1 locks. A level that names no key counts as 0 and so is open.
bool cPlantedFlower::IsNextLevelLocked() const { return Count(lockKeys_[level_]) == 1; }

// The time is pushed first and then drawn, so that the current level's pool takes it up at once
// and not after the wait already running.
void cPlantedFlower::SetWaterTime(float seconds) {
  consumption_[level_].PushNext(seconds);
  consumption_[level_].Draw();
}

// Leaves one action to the next level. The member is set before the counter, so both agree by the
// time a listener is told. Of the harvest waits, just the first place's is forced.
void cPlantedFlower::ForceTimers(float seconds) {
  actionsToUpgrade_[level_] = 1;
  SetCount(actionCounter_, 1);
  places_[0].ForceHarvestWait(seconds);
  consumption_[level_].PushNext(seconds + 9.0f);
  consumption_[level_].PushNext(seconds);
  consumption_[level_].Draw();
}

// The names use the bed number passed in, but the actions come from the plant's own counter. Only
// the wait before the next thirst is saved, not how far a running request has got.
void cPlantedFlower::SaveState(int bedNumber) {
  SetCount(TString::Format("flower_%d_level", bedNumber), level_ + 1);
  SetCount(TString::Format("flower_%d_water", bedNumber), SecondsLeft(consumption_[level_]));
  SetCount(TString::Format("flower_%d_action", bedNumber), Count(actionCounter_));
  if (IsSpecial())
    SetCount(TString::Format("flower_%d_charge", bedNumber),
             SecondsLeft(places_[0].GetHarvestTimer(places_[0].GetLevelIndex())));
}

void cPlantedFlower::ShowInfoPanel(bool show) {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* root = windows ? windows->GetRootWindow() : nullptr;
  TWindow* found = root ? root->FindChild(TString("plant_info_panel"), -1) : nullptr;
  // The window is checked for its class before the cast; a missing panel, or one of another class,
  // means that nothing is shown.
  if (!found || !found->IsKindOf(cWindowExt::GetCreator())) return;
  auto* panel = static_cast<cWindowExt*>(found);
  if (!show) {
    panel->SetFlags(panel->GetFlags() & ~kVisibleFlag);
    return;
  }
  const TPoint at = GetPosition();
  // Moves the panel inward near the sides. A plant at x 750 gets -30, so the panel goes to 720; at
  // 820 both steps apply, giving -80 and 740; at 200 it gets +50 and goes to 250.
  int dx = 0;
  if (at.x > 700) dx = -30;
  if (at.x > 800) dx -= 50;
  if (at.x < 230) dx += 50;
  panel->SetControlPosition(at.x + dx, at.y - 100);
  TWindow* title = panel->FindChild(TString("title"), -1);
  if (title && title->IsKindOf(TText::GetCreator()))
    static_cast<TText*>(title)->SetText(Localised(plantNames_[level_]));
  const TString levelText = TString::Format("%d", level_ + 1);
  const TString actionsText = TString::Format("%d", level_ < kLevels - 1 ? actionsToUpgrade_[level_] : 0);
  TWindow* body = panel->FindChild(TString("body"), -1);
  if (body && body->IsKindOf(TText::GetCreator())) {
    TStringTable* strings = GetStringTable();
    TString text;
    if (!IsNextLevelLocked())
      text = strings ? strings->GetString(infoNormal_, levelText, actionsText) : infoNormal_;
    else if (level_ == kLevels - 1)
      text = strings ? strings->GetString(infoMaximal_, levelText) : infoMaximal_;
    else
      text = strings ? strings->GetString(infoLocked_, levelText) : infoLocked_;
    static_cast<TText*>(body)->SetText(text);
  }
  panel->SetFlags(panel->GetFlags() | kVisibleFlag);
}

void cPlantedFlower::SetHighlight(bool visible) { highlight_->SetVisible(visible); }

// Scatters the leaves over a box that lies mostly above the stem's point: for a plant at (400,
// 480), x from 360 to 440 and y from 390 to 500. A count of 0 makes none.
void cPlantedFlower::SpawnLeaves(const TString& texture, unsigned count) {
  const TVec2 at = PointToVec2(GetPosition());
  for (unsigned i = 0; i < count; ++i) {
    const float dx = RandRangeFloat(-40.0f, 40.0f);
    const float dy = RandRangeFloat(-90.0f, 20.0f);
    new cFxParticle(at + TVec2(dx, dy), texture, TString(kLeafCurves), TString::Format("%d", RandRange(0, 2)),
                    TString("effect"), 0, 0.0f);
  }
}

// ---- game variables --------------------------------------------------------------

void cPlantedFlower::OnContextChanged(const TString& name, int oldValue, int newValue) {
  if (dead_) return;
  // A level needs both its actions done and its lock open, in either order. This branch serves the
  // lock that opens after the count has reached 0, the next one the count that reaches 0 with the
  // lock already open.
  if (name == lockKeys_[level_] && newValue == 0 && level_ < kLevels - 1 && actionsToUpgrade_[level_] == 0)
    LevelUp();
  if (name == actionCounter_ && level_ < kLevels - 1) {
    actionsToUpgrade_[level_] = newValue;
    if (newValue == 0 && !IsNextLevelLocked()) LevelUp();
  }
  // Water takes the click tag away when the store is empty, so a flower that is still asking gets
  // it back once there is water again.
  if (name == "water" && oldValue == 0 && newValue > 0 && waterBar_->IsVisible())
    AddActionTag(TString("GameClick"));
  if (name == "hint_sell_plant2" && newValue == 3 && Count("hint_sell_click2") == 0) {
    AddActionTag(TString("ActHintSellClick"));
    // Each plant listens to the same variable. Setting the mark before the hint appears keeps the
    // next plant told of the change from showing a second one.
    SetCount(TString("hint_sell_click2"), 1);
    ShowHintBeside("hint_sell_click2");
  }
}

// The condition is handed over with the hint, which applies while the plant lives and, for a
// thirsty hint, while the water bar shows. Without a hint manager nothing happens.
void cPlantedFlower::ForceHintAbout(const TString& hint, TPoint arrowOffset, float arrowAngle, bool thirsty) {
  cHintManager* hints = cHintManager::FindInstance();
  if (!hints) return;
  hints->ForceGardenHint(
      hint, cHintSubject::Of(
                *this, [this, thirsty] { return !dead_ && (!thirsty || IsRequestingWater()); }, arrowOffset,
                arrowAngle));
}

// A plant at x 640 or less has the arrow offset by 5 and turned 90 degrees; one further right gets
// -5 and -90, the mirror image.
void cPlantedFlower::ShowHintBeside(const TString& hint, bool thirsty) {
  const bool right = GetPosition().x <= 640;
  ForceHintAbout(hint, TPoint(right ? 5 : -5, 0), right ? 90.0f : -90.0f, thirsty);
}

// ---- the day ---------------------------------------------------------------------

bool cPlantedFlower::IsRequestingWater() const { return waterBar_->IsVisible(); }

void cPlantedFlower::StartRequest() {
  AddActionTag(TString("GameClick"));
  // The bar's visibility is itself the record that a request is running; Update, OnAction,
  // OnContextChanged and IsRequestingWater all read it. Hiding the bar for looks alone would end
  // the request.
  waterBar_->SetVisible(true);
  waterBar_->SetSequence(TString("frames"), request_[level_].GetDuration());
  pulseScale_ = 1.0f;
  pulseGrowing_ = true;
  dryAsked_ = false;
  // Shown while the variable is 0; Water sets it to 2, after which no request brings the card up
  // again.
  if (Count("hint_watering") == 0) {
    AddActionTag(TString("HintClickMe"));
    ForceHintAbout(TString("hint_watering"), TPoint(0, 45), 180.0f, true);
  }
  garden::PlaySound(TString("audio/sfx/game/water_request_appear.ogg"));
}

// Both pools have to be drawn anew. A consumption pool left expired would start the next request
// at the following update, and a request pool left expired would kill the flower. The click tag is
// left to the caller.
void cPlantedFlower::Satisfy() {
  consumption_[level_].Draw();
  request_[level_].Draw();
  waterBar_->SetVisible(false);
}

void cPlantedFlower::Die(Death cause) {
  if (dead_) return;
  // Set before anything else, so that a call coming back in during the broadcast below finds the
  // plant dead and does nothing.
  dead_ = true;
  const bool eaten = cause == Death::kEaten;
  LogPrintf("garden %d, day %d: the %s of bed %d died: %s", Count("curr_garden"), Count("day_elapsed"),
            plantNames_[level_].CStr(), bedNumber_,
            eaten ? "eaten by pests" : "of thirst, its request for water not answered");
  new cFxFlyText(GetPosition(), Localised(TString(eaten ? kEatenLabel : kThirstLabel)),
                 TString(kDeathCurves));
  // These names are made before the broadcast, and no member is touched after it, neither here nor
  // in Update or TakeDamage once Die returns. Keep it so, in case a handler deletes the plant.
  static const TString& survive = *new TString("day_plant_survive");
  static const TString& lost = *new TString("day_plant_lost");
  static const TString& deathSound = *new TString("audio/sfx/game/plant_is_dead.ogg");
  // A card about this plant goes with it (the hint manager sees it gone).
  Broadcast(new cActDestroyPlant(this));
  // The days without a loss begin again, and the day of the loss is none of
  // them: its end does not count it.
  SetCount(survive, 0);
  SetCount(lost, 1);
  garden::PlaySound(deathSound);
}

// The places go on ripening while the flower is thirsty. Special plants stop after them: they have
// no thirst and cannot dry out.
void cPlantedFlower::Update(float dt) {
  if (dead_) return;
  for (int j = 0; j < placeCount_[level_]; ++j) places_[j].Update(dt);
  if (IsSpecial()) return;
  cRandomPool& consumption = consumption_[level_];
  cRandomPool& request = request_[level_];
  if (!consumption.IsExpired()) {
    consumption.Advance(dt);
    if (!consumption.IsExpired()) return;
  }
  if (!waterBar_->IsVisible()) {
    StartRequest();
  } else {
    // Names asked at every update of a thirsty flower, made once.
    static const TString& progressName = *new TString("water_progress");
    static const TString& gameTimers = *new TString("game");
    static const TString& hint = *new TString("hint_watering");
    static const TString& dryHint = *new TString("hint_watering_dry");
    static const TString& day = *new TString("day_elapsed");
    static const TString& water = *new TString("water");
    static const TString& clickMe = *new TString("HintClickMe");
    // Without the "water_progress" timer d is 0, so the extra advance and the pulse stand still
    // while the request itself runs on with dt.
    const cTimerManager* timers = cTimerManager::FindInstance();
    const cTimer* progress = timers ? timers->GetTimer(progressName, gameTimers) : nullptr;
    const float d = progress ? progress->GetDelta() : 0.0f;
    const float remaining = request.GetDuration() - request.GetElapsed() - d;
    // While the hint variable is 1, the request runs by d on top of dt until 3 seconds are left:
    // with both at 0.1 it moves 0.2 per update. The bar and the pool must get the same amounts, or
    // the picture and the real time left drift apart.
    if (Count(hint) == 1 && remaining >= 3.0f) {
      waterBar_->Advance(d);
      request.Advance(d);
    }
    waterBar_->Advance(dt);
    if (remaining <= 3.0f) {
      // The first garden's tutorial: its first days only, and only there.
      static const TString& garden = *new TString("curr_garden");
      if (!dryAsked_ && Count(dryHint) == 0 && Count(day) <= 3 && Count(garden) == 1) {
        dryAsked_ = true;
        // Gives the player one unit, so that the lesson can be followed. The change from 0 also
        // puts the click tag back through OnContextChanged.
        if (Count(water) == 0) SetCount(water, 1);
        AddActionTag(clickMe);
        ShowHintBeside(dryHint, true);
      }
      // The bar swings between 0.9 and 1.1 at 0.7 per second of the timer, about 0.29 seconds from
      // end to end. The limits below set the value as well as the direction, so a long step cannot
      // carry it outside.
      if (pulseGrowing_)
        pulseScale_ += 0.7f * d;
      else
        pulseScale_ -= 0.7f * d;
      if (pulseScale_ >= 1.1f) {
        pulseScale_ = 1.1f;
        pulseGrowing_ = false;
      } else if (pulseScale_ <= 0.9f) {
        pulseScale_ = 0.9f;
        pulseGrowing_ = true;
      }
    }
    waterBar_->SetUniformScale(pulseScale_);
  }
  // Expiry is tested before the pool advances, so the flower dies at the update after the one that
  // used up the time, and a watering in between still saves it.
  if (request.IsExpired())
    Die(Death::kThirst);
  else
    request.Advance(dt);
}

// Returns whether the plant is still alive after the bite.
bool cPlantedFlower::TakeDamage(float amount) {
  // The first death is final: later bites change nothing.
  if (dead_) return false;
  const TPoint at = GetPosition();
  // Looks at the hit points before this bite is taken off, so the card comes with the bite that
  // finds 1 or less left.
  if (hitPoints_ <= 1.0f && Count("hint_pest_die") == 0 && Count("curr_garden") == 1) {
    Broadcast(new cActBeetleClick(PointToVec2(at), 40.0f));
    ForceHintAbout(TString("hint_pest_die"), TPoint(0, 85), 180.0f, false);
  }
  lifeBack_->SetVisible(true);
  hitPoints_ = std::max(0.0f, hitPoints_ - amount);
  // A level without hit points shows an empty bar (and its first bite kills).
  const float full = levelHitPoints_[level_];
  // A bar 60 wide with 2 of 3 hit points left is cut to 40. The test for a positive full value
  // also avoids a division by zero.
  const int width =
      full > 0.0f ? Truncated(static_cast<double>(lifeBarRect_.right - lifeBarRect_.left) * hitPoints_ / full)
                  : 0;
  lifeBar_->SetSourceRect(lifeBarRect_.left, lifeBarRect_.top, lifeBarRect_.left + width,
                          lifeBarRect_.bottom);
  if (hitPoints_ > 0.0f) return true;
  Die(Death::kEaten);
  return false;
}

// ---- player actions --------------------------------------------------------------

void cPlantedFlower::Water() {
  const int water = Count("water");
  if (water > 0) {
    // A store that holds less than the flower needs still satisfies it: with 3 left and a need of
    // 5, 3 are taken and the request ends. The "GameClick" tag stays on for now, and OnAction
    // drops it when the pointer leaves.
    const int amount = std::min(water, waterConsumption_[level_]);
    Remove(TString("water"), amount);
    Satisfy();
    const TPoint at = GetPosition();
    new cFxFlyImage(TString("fx/light_blue_dot"), TVec2(960.0f, 635.0f), PointToVec2(at), TString(),
                    TString(), TString(), TString(), 0, 0.0f, TString("effect"), 1.0f);
    new cFxFlyText(at, Localised(TString("fly_text_demand_water"), TString::Format("%d", amount)),
                   TString::Format("bud_%d", RandRange(1, 4)));
    garden::PlaySound(TString::Format("audio/sfx/game/player_water_plant%d.ogg", RandRange(1, 5)));
    highlight_->SetVisible(false);
    // A watering is the watering card's lesson; a flower saved in its last
    // seconds, the drying-out card's.
    RemoveActionTag(TString("HintClickMe"));
    if (Count("hint_watering") != 2) SetCount(TString("hint_watering"), 2);
    if (dryAsked_ && Count("hint_watering_dry") != 2) SetCount(TString("hint_watering_dry"), 2);
    dryAsked_ = false;
    return;
  }
  // No water: the request goes on; the click tag comes back with water.
  new cFxFlyText(GetPosition(), Localised(TString("fly_text_no_water")),
                 TString::Format("bud_%d", RandRange(1, 4)));
  RemoveActionTag(TString("GameClick"));
  RemoveActionTag(TString("HintClickMe"));
  ShowHand(false);
  garden::SetActionCursor(TString());
  highlight_->SetVisible(false);
  // Replays the last mouse position, since the pointer may be resting on this plant and would
  // otherwise have to move before the lost tag is noticed.
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
    objects->OnMouseMove(objects->GetLastMousePosition());
}

void cPlantedFlower::OnAction(const TString& name, int event) {
  // A dead plant waits for its bed; only the pointer leaving it is answered.
  if (dead_) {
    if (event == 5) {
      garden::SetActionCursor(TString());
      highlight_->SetVisible(false);
    }
    return;
  }
  if (name == "SellFlower" || (name == "ActHintSellClick" && HasActionTag(name))) {
    switch (event) {
      case 1: seedbedEffect_->Activate(); break;
      case 2: ShowInfoPanel(false); break;
      case 4:
        ShowHand(true);
        highlight_->SetVisible(true);
        ShowInfoPanel(true);
        // The price is published when the pointer comes over the plant, so the variable holds the
        // cost of the plant last pointed at, for its current level.
        SetCount(TString("plant_sell_cost"), sellCosts_[level_]);
        break;
      case 5:
        highlight_->SetVisible(false);
        ShowInfoPanel(false);
        break;
      default: break;
    }
  } else if (name == "SuperFertilize" || (name == "FertilizePlants" && !IsSpecial())) {
    // Ripens the places open at this level; special plants get here through "SuperFertilize"
    // alone.
    for (int j = 0; j < placeCount_[level_]; ++j) places_[j].RipenNext();
    SpawnLeaves(whiteLeafTexture_, 10);
  } else if (name == "FertilizePlants") {
    // Special plants ignore the plain fertilizer.
  } else if (name == "WaterPlants") {
    // Waters a flower that is already asking and takes nothing from the store; one that is not
    // thirsty keeps its running wait.
    if (consumption_[level_].IsExpired()) {
      Satisfy();
      RemoveActionTag(TString("GameClick"));
    }
  } else if (name == "GameClick" || (name == "HintClickMe" && HasActionTag(name))) {
    seedbedEffect_->Deactivate();
    switch (event) {
      case 4:
        garden::SetActionCursor("water0");
        ShowHand(true);
        highlight_->SetVisible(true);
        break;
      case 5:
        garden::SetActionCursor(TString());
        highlight_->SetVisible(false);
        // Kept while the request runs, or the flower could not be clicked when the pointer comes
        // back.
        if (!waterBar_->IsVisible()) RemoveActionTag(TString("GameClick"));
        break;
      case 2:
        ShowHand(false);
        garden::SetActionCursor(TString());
        if (!waterBar_->IsVisible()) RemoveActionTag(TString("GameClick"));
        break;
      case 3:
        // The cursor is set before the call, because Water clears it again when the store is
        // empty.
        garden::SetActionCursor("water1");
        Water();
        break;
      default: break;
    }
  } else if (name == "UIClick") {
    ShowInfoPanel(false);
  } else if (name == "ShopClick") {
    switch (event) {
      case 1:
        seedbedEffect_->Deactivate();
        highlight_->SetVisible(false);
        ShowInfoPanel(false);
        RunGameScript("SeedbedOnExit();");
        break;
      case 4:
        ShowHand(true);
        highlight_->SetVisible(true);
        ShowInfoPanel(true);
        break;
      case 5:
        highlight_->SetVisible(false);
        ShowInfoPanel(false);
        break;
      default: break;
    }
  } else if (name == "UpdatePlantsLevel") {
    // The best level is raised and not lowered, so a smaller plant of the same kind leaves it
    // alone.
    if (const char* best = kKinds[id_ - 1].maxLevel; best && Count(best) < level_ + 1)
      SetCount(TString(best), level_ + 1);
  } else if (name == "EndDay") {
    RemoveActionTag(TString("GameClick"));
    seedbedEffect_->Deactivate();
    // Ends an open request without water, so that the flower does not start the next day with its
    // time nearly gone. A flower still waiting to get thirsty keeps its wait.
    if (waterBar_->IsVisible()) Satisfy();
    highlight_->SetVisible(false);
    // Bites do not carry over to the next day: the hit points are full again and the life bar is
    // hidden until the next bite.
    hitPoints_ = levelHitPoints_[level_];
    lifeBack_->SetVisible(false);
    if (!Loading()) {
      RunGameScript("SeedbedOnExit();");
      ShowInfoPanel(false);
    }
    for (int j = 0; j < placeCount_[level_]; ++j) {
      // Special plants drop their bud and start the wait again at once; the others just drop it.
      if (IsSpecial())
        places_[j].DropBudAndRestart();
      else
        places_[j].DropBud();
    }
  } else if (name == "StartDay") {
    if (!Loading()) {
      RunGameScript("SeedbedOnExit();");
      ShowInfoPanel(false);
    }
    seedbedEffect_->Deactivate();
  }
}
