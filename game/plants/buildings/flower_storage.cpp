/*
 * Shows a storage's level and fill in the garden, driven by game variables and not by a per-frame
 * update. The constructor reads a script and the INI it names, builds the sprites and silent
 * effects, and then starts listening. A change of the level variable goes through SetLevel, which
 * swaps picture, click area and capacity and ends in UpdateFill. Changes in the bud count go
 * straight to UpdateFill, while changes in planting first redraw the random list of flower kinds.
 * UpdateFill does nothing until a level has been set, so notifications may come in either order.
 * Actions affect just the rollover panel and the upgrade badge.
 */
#include "game/plants/buildings/flower_storage.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"
#include "engine/ui/window_manager.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/water_support.h"

using water_support::Value;

namespace {

constexpr const char* kStorageLevelVar = "lvl_storage";
constexpr const char* kCollected = "bud_collected";
constexpr const char* kCapacity = "storage_capacity";
// The index is the flower kind, shared by this table, kKindNames and templates_; a change of order
// in one must be made in all three.
constexpr const char* kPlanted[cFlowerStorageBuilding::kKinds] = {"planted_camomile", "planted_cornflower",
                                                                  "planted_rose"};
// The per-kind bud counters, kind by kind and grade by grade.
constexpr const char* kKindNames[cFlowerStorageBuilding::kKinds] = {"camomile", "cornflower", "rose"};
constexpr const char* kUpgradeSound = "audio/sfx/game/object_restored.ogg";
constexpr const char* kStorageRolloverSound = "audio/sfx/shop/storage_rollover.ogg";

// The bar's right edge keeps these margins off the ends of its picture.
constexpr int kBarLead = 20;
// Taken off the bar's width before scaling. As kBarLead is 20, the remaining 10 is the gap at the
// right end.
constexpr int kBarSpan = 30;

enum Event { kStorageActionStarted = 1, kEnter = 4, kLeave = 5 };

// Layers read from a file, added without overflow.
int AddLayers(int a, int b) { return SaturateToInt(static_cast<double>(a) + static_cast<double>(b)); }

// The panel name is empty when the script gives none, and then no command is sent.
void ForceShow(const TString& control) {
  if (!control.IsEmpty()) cControlCommands::ForceShowControl(control);
}
void ForceHide(const TString& control) {
  if (!control.IsEmpty()) cControlCommands::ForceHideControl(control);
}

// Killed right after creation so that nothing plays while the garden is built. SetLevel starts the
// effect later by loading its script again; place and layer are set here once.
std::shared_ptr<TFxSprite> MakeSilentEffect(const TString& script, int layer, TVec2 emitter) {
  std::shared_ptr<TFxSprite> effect = TFxSprite::Create(layer, script, TString());
  effect->locus.value = emitter;
  effect->locusPinned = true;
  effect->Kill();
  return effect;
}

}  // namespace

cGameClassId cFlowerStorageBuilding::TypeId() {
  static const char token = 0;
  return &token;
}

cFlowerStorageBuilding::cFlowerStorageBuilding(const TString& configPath) {
  std::unique_ptr<TLuaTable> table;
  TScript script;
  if (!script.RunScript(configPath))
    LogPrintf("storage: the script \"%s\" did not run; the storage is built from defaults", configPath);
  table = script.GetGlobalTable("storage");
  if (!table) {
    LogPrintf("storage: \"%s\" defines no table \"storage\"; the storage is built from defaults", configPath);
    // An empty table reads every key as its default.
    script.DoLuaString(TString("storage = {}"));
    table = script.GetGlobalTable("storage");
  }
  TString graphics;
  if (table) {
    rollover_ = table->GetString("rollover_pnl_name", TString());
    // The script's number is a double, so it is clamped into the int range before use as a
    // priority.
    SetHitPriority(SaturateToInt(table->GetNumber("click_layer", 0.0)));
    graphics = table->GetString("graphics", TString());
  }
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(graphics);

  for (int n = 1; n <= kLevels; ++n) {
    // Levels count from 1 in the files and from 0 in the array: "lvl_2" and "LEVEL_2" fill
    // levels_[1], whose default capacity is 40.
    Level& level = levels_[n - 1];
    const std::unique_ptr<TLuaTable> entry =
        table ? table->GetTable(TString::Format("lvl_%d", n).CStr()) : nullptr;
    // The full name of the value, passed along with the script's path to the functions that check
    // the figure.
    const TString field = TString::Format("lvl_%d.capacity", n);
    if (entry)
      level.capacity =
          GetScriptWholeFigure(*entry, "capacity", configPath, field, kCountFigure, kDefaultCapacity[n - 1]);
    else
      level.capacity =
          table ? CheckWholeFigure(configPath, field, false, TString(), kCountFigure, kDefaultCapacity[n - 1])
                : 0;
    const TString section = TString::Format("LEVEL_%d", n);
    level.texture = Value(ini, section, "tex_normal");
    ReadHitPolygonSection(ini, section + "_RECT", level.polygon);
  }

  const TString graphicsSection("GRAPHICS");
  const TPoint position = ParsePoint(Value(ini, graphicsSection, "position"), TPoint(0, 0));
  const int layer = GetIniLayer(ini, graphicsSection, TString("layer"));
  // Building and flower frame share layer number and position but go into different holders,
  // "back" and "buildings". The flowers can thus change without "back" being rendered again.
  building_ = cSpriteExt::Create(layer);
  flowerFrame_ = cSpriteExt::Create(layer);
  building_->SetPositionPoint(position);
  flowerFrame_->SetPositionPoint(position);
  SetPosition(position);

  const TString progress("PROGRESS");
  for (int k = 0; k < kKinds; ++k)
    templates_[k] = Value(ini, progress, TString::Format("tex_plant_%d", k + 1).CStr());
  cHitPolygon points;
  ParseHitPolygon(Value(ini, progress, "points"), points);
  for (std::size_t i = 0; i < points.points.size(); ++i) {
    // Layers start at 1 and rise with the point's index, so the order of the points in the INI
    // also sets the flowers' layers.
    std::shared_ptr<cSpriteExt> flower = cSpriteExt::Create(static_cast<int>(i) + 1);
    flower->SetPositionPoint(points.points[i]);
    // Nothing shows until the storage fills.
    flower->SetVisible(false);
    flowerFrame_->AddChild(flower);
    flowers_.push_back(std::move(flower));
  }
  // The file gives the lowest and highest angle in degrees, while sprites are turned in radians:
  // 180 becomes about 3.14. UpdateFill picks a random angle from this range.
  const TVec2 degrees = ParseVec2(Value(ini, progress, "rotate"));
  rotation_ = TVec2(DegToRad(degrees.x), DegToRad(degrees.y));

  const TString counter("FLOWER_COUNTER");
  const int counterLayer = GetIniLayer(ini, counter, TString("layer"));
  const TPoint gauge = ParsePoint(Value(ini, counter, "gfx_position"), TPoint(0, 0));
  counterBar_ = cSpriteExt::CreateTextured(counterLayer, Value(ini, counter, "tex_bar"));
  counterBack_ = cSpriteExt::CreateTextured(AddLayers(counterLayer, 1), Value(ini, counter, "tex_back"));
  counterBack_->SetPositionPoint(gauge);
  counterBack_->AddChild(counterBar_);
  counterBack_->SetOffset(TVec2(0.0f, 0.0f));
  counterBar_->SetOffset(TVec2(0.0f, 0.0f));
  // Measured before UpdateFill first cuts the bar's source rectangle, so it keeps the full extent
  // that later widths are computed from.
  counterBar_->GetRect(barRect_, counterBar_->GetDrawSpec(), 0);

  // The effects stand relative to the counter, in layer and in place.
  const TVec2 gaugeAt(static_cast<float>(gauge.x), static_cast<float>(gauge.y));
  // Each pair ties a config member to its INI section, so both effects are read by the same code.
  // The configs are kept because SetLevel needs the script names again.
  for (auto [config, section] :
       {std::pair{&sparklesConfig_, "FX_UPGRADE_SPARKLES"}, std::pair{&flashConfig_, "FX_UPGRADE_FLASH"}}) {
    const TString name(section);
    config->script = Value(ini, name, "script");
    config->position = ParseVec2(Value(ini, name, "position"));
    config->layer = GetIniLayer(ini, name, TString("layer"));
  }
  sparkles_ = MakeSilentEffect(sparklesConfig_.script, AddLayers(sparklesConfig_.layer, counterLayer),
                               gaugeAt + sparklesConfig_.position);
  flash_ = MakeSilentEffect(flashConfig_.script, AddLayers(flashConfig_.layer, counterLayer),
                            gaugeAt + flashConfig_.position);

  AddTo("back", building_);
  AddTo("buildings", flowerFrame_);
  AddTo("buildings", counterBack_);
  AddTo("effect_upg", sparkles_);
  AddTo("effect_upg", flash_);
  AddTo("interface", counterBack_);

  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* root = windows ? windows->GetRootWindow() : nullptr;
  TWindow* badge = root ? root->FindChild(TString("badge_storage"), -1) : nullptr;
  // The type check must precede the static_cast, as the window is found by name alone. The window
  // isn't owned here and may go first, so the alive flag is stored beside the raw pointer.
  if (badge && badge->IsKindOf(cButtonVisual::GetCreator())) {
    badge_ = static_cast<cButtonVisual*>(badge);
    badgeAlive_ = badge_->WatchAlive();
  } else {
    LogPrintf("storage: no ButtonVisual window \"badge_storage\"; the storage shows no upgrade badge");
  }

  for (const char* tag : {"ShopClick", "StartDay", "EndDay", "FinishGarden", "NullAction"})
    AddActionTag(TString(tag));
  // Listening starts after the sprites, bar rectangle and effects exist, because a notification
  // reaches them through SetLevel and UpdateFill.
  if (cContextManager* vars = garden::Vars()) {
    vars->AddListener(TString(kStorageLevelVar), this);
    vars->AddListener(TString(kCollected), this);
    for (const char* planted : kPlanted) vars->AddListener(TString(planted), this);
    listening_ = true;
  }
  if (!rollover_.IsEmpty()) cControlCommands::DisableControl(rollover_);
  Register();
}

cFlowerStorageBuilding::~cFlowerStorageBuilding() {
  Unregister();
  if (cContextManager* vars = garden::Vars(); vars && listening_) {
    vars->RemoveListener(TString(kStorageLevelVar), this);
    vars->RemoveListener(TString(kCollected), this);
    for (const char* planted : kPlanted) vars->RemoveListener(TString(planted), this);
  }
  // A holder that is already gone is skipped; in the others the sprite is removed from the holder
  // it was added to.
  for (const Held& held : held_)
    if (std::shared_ptr<cSpriteHolder> holder = held.holder.lock()) holder->RemoveSprite(held.sprite);
}

void cFlowerStorageBuilding::AddTo(const char* name, const std::shared_ptr<TSprite>& sprite) {
  cWorld* world = cWorld::GetInstance();
  std::shared_ptr<cSpriteHolder> holder = world ? world->GetHolder(TString(name)) : nullptr;
  // A sprite without a holder isn't recorded in held_, so the destructor has nothing to undo for
  // it.
  if (!holder) return;
  holder->AddSprite(sprite);
  held_.push_back(Held{holder, sprite});
}

// Badge access goes through this check, so badge_ isn't touched after its window has died.
cButtonVisual* cFlowerStorageBuilding::GetBadge() const { return IsAlive(badgeAlive_) ? badge_ : nullptr; }

void cFlowerStorageBuilding::ShowBadge(bool visible) const {
  if (cButtonVisual* badge = GetBadge()) badge->SetVisible(visible);
}

// ---- game variables ------------------------------------------------------------------

void cFlowerStorageBuilding::OnContextChanged(const TString& name, int oldValue, int newValue) {
  (void)oldValue;
  // A repeated notification with the current level is dropped here, which keeps the upgrade sound
  // and effects from playing again.
  if (name == TString(kStorageLevelVar) && newValue != level_) SetLevel(newValue);
  // One substring test covers the three planted counters. The kinds are chosen before the fill, so
  // flowers that appear in this call already use the new list.
  if (name.Find(TString("planted")) >= 0) {
    ChooseFlowerKinds();
    UpdateFill(garden::Count(kCollected));
  }
  if (name == TString(kCollected)) UpdateFill(newValue);
}

void cFlowerStorageBuilding::SetLevel(int level) {
  if (level < 1 || level > kLevels) {
    LogPrintf("storage: \"%s\" is %d, not a level from 1 to %d; the storage stays at level %d",
              kStorageLevelVar, level, kLevels, level_);
    return;
  }
  // level_ is 0 until the first valid level arrives, so restoring a garden at level 2 is silent
  // while a later step from 2 to 3 is celebrated.
  if (level_ != 0) {
    LogPrintf("storage: level %d -> %d", level_, level);
    garden::PlaySound(kUpgradeSound);
    sparkles_->Load(sparklesConfig_.script, true);
    flash_->Load(flashConfig_.script, true);
  }
  level_ = level;
  // The last level has nothing further to buy: the badge is hidden and also loses its shop action.
  ShowBadge(level_ != kLevels);
  if (level_ == kLevels)
    if (cButtonVisual* badge = GetBadge()) badge->RemoveActionTag(TString("ShopClick"));
  const Level& record = levels_[level_ - 1];
  SetHitPolygon(record.polygon);
  building_->SetTextureByName(record.texture);
  if (cContextManager* vars = garden::Vars()) vars->SetItemCount(TString(kCapacity), record.capacity);
  // building_ sits in the "back" holder, whose merged picture has to be rendered again after the
  // texture change above. While "loading_flag" is set this is skipped.
  if (garden::Count("loading_flag") == 0)
    if (cWorld* world = cWorld::GetInstance())
      if (std::shared_ptr<cSpriteHolder> back = world->GetHolder(TString("back"))) back->RenderMerged();
  // The same count gives another ratio under the new capacity: 20 buds fill level 1 by default but
  // only half of level 2. This call also catches up on counts that arrived before any level.
  UpdateFill(garden::Count(kCollected));
}

// ---- the fill --------------------------------------------------------------------------

void cFlowerStorageBuilding::UpdateFill(int count) {
  if (level_ == 0) return;
  const int capacity = levels_[level_ - 1].capacity;
  // A level without room looks full while anything is stored.
  float ratio =
      capacity > 0 ? static_cast<float>(count) / static_cast<float>(capacity) : (count > 0 ? 1.0f : 0.0f);
  // A count below 0 shows what 0 shows.
  ratio = std::clamp(ratio, 0.0f, 1.0f);

  const TRect& r = barRect_;
  int right = 0;
  if (count > 0) {
    // For a bar from 0 to 130 the scaled part is 100 wide, so a half-full storage ends at 50 + 20
    // = 70. The lead of 20 keeps a sliver visible even for one bud in a large storage.
    const float span = static_cast<float>(r.right - r.left - kBarSpan) * ratio;
    right = SaturateToInt(static_cast<double>(span + static_cast<float>(r.left + kBarLead)));
  }
  // (An empty level without room stays empty.)
  if (count == capacity && capacity > 0) right = r.right;
  counterBar_->SetSourceRect(r.left, r.top, right, r.bottom);

  const int n = static_cast<int>(flowers_.size());
  // The first point never shows a flower: with fewer than two there is
  // nothing to show.
  if (n < 2) return;
  // Covers the first fill, when the list is still empty; afterwards the sizes agree and the random
  // choice stays stable between counts.
  if (static_cast<int>(kinds_.size()) != n) ChooseFlowerKinds();
  // Rounding up makes the first bud visible: with 10 points and capacity 20, one bud gives 0.5 and
  // so index 1, and 7 buds give 3.5 and so index 4. A full storage gives 10, cut to the last index
  // 9.
  int end = static_cast<int>(std::ceil(static_cast<float>(n) * ratio));
  if (end >= n) end = n - 1;

  // A single bud is shown as what it really is, not as a random kind. If "rose_bud_2" is 1, the
  // rose template with grade 2 goes into slot 1, the first slot that can show. If no counter
  // equals 1, the random choice stands.
  if (count == 1) {
    for (int k = 0; k < kKinds; ++k) {
      bool found = false;
      for (int grade = 1; grade <= 3 && !found; ++grade) {
        if (garden::Count(TString::Format("%s_bud_%d", kKindNames[k], grade)) != 1) continue;
        kinds_[1] = TString::Format(templates_[k].CStr(), grade);
        found = true;
      }
      if (found) break;
    }
  }
  // Flowers already on show keep their texture and angle, so a growing count doesn't make them
  // jump. Going from 2 shown to 4 dresses just 3 and 4. As lastShown_ starts at 0, index 0 is
  // skipped from the beginning.
  for (int i = lastShown_ + 1; i <= end; ++i) {
    cSpriteExt& flower = *flowers_[i];
    flower.SetTextureByName(TString::Format(kinds_[i].CStr(), 1));
    flower.SetVisible(true);
    flower.SetRotation(RandRangeFloat(rotation_.x, rotation_.y));
  }
  // A hidden flower is dressed again, with a new random angle, when the fill next reaches it.
  for (int i = end + 1; i < n; ++i) flowers_[i]->SetVisible(false);
  lastShown_ = end;
}

void cFlowerStorageBuilding::ChooseFlowerKinds() {
  int eligible[kKinds];
  int count = 0;
  for (int k = 0; k < kKinds; ++k)
    if (garden::Count(kPlanted[k]) > 0) eligible[count++] = k;
  // With nothing planted kind 0 stands in, which also guarantees that the queue below is never
  // empty when its front is read.
  if (count == 0) eligible[count++] = 0;

  kinds_.clear();
  std::deque<int> queue;
  TMersenneTwister& random = GetGameRandom();
  for (std::size_t i = 0; i < flowers_.size(); ++i) {
    // Kinds are dealt in rounds: each refill holds every eligible kind once, in an order made by
    // coin tosses between front and back. With kinds 0 and 2 planted, five flowers could get 2, 0,
    // 0, 2, 0, so the mix stays even however the tosses fall.
    if (queue.empty()) {
      for (int j = 0; j < count; ++j) {
        if (random.RandomFloat() > 0.5f)
          queue.push_back(eligible[j]);
        else
          queue.push_front(eligible[j]);
      }
    }
    kinds_.push_back(templates_[queue.front()]);
    queue.pop_front();
  }
}

// ---- actions ---------------------------------------------------------------------------

void cFlowerStorageBuilding::OnAction(const TString& actionName, int event) {
  if (actionName == TString("ShopClick")) {
    if (event == kStorageActionStarted) {
      // Shows the badge again after a day has hidden it, except at the last level.
      ShowBadge(level_ != kLevels);
    } else if (event == kEnter) {
      ForceShow(rollover_);
      garden::PlaySound(kStorageRolloverSound);
    } else if (event == kLeave) {
      ForceHide(rollover_);
    }
  } else if (actionName == TString("UIClick")) {
    if (event == kStorageActionStarted) ForceHide(rollover_);
  } else if (actionName == TString("FinishGarden")) {
    ShowBadge(false);
  } else if (actionName == TString("StartDay") || actionName == TString("EndDay")) {
    // The event number isn't looked at here, so whatever stage of these actions arrives closes the
    // panel. EndDay leaves the badge as it is; StartDay hides it.
    ForceHide(rollover_);
    if (actionName == TString("StartDay")) ShowBadge(false);
  } else if (actionName == TString("NullAction")) {
    ForceHide(rollover_);
  }
}
