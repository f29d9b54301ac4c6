/*
 * Runs a fountain that fills over time and gives water for a click. The constructor loads figures
 * and pictures, builds hidden sprites and effects and listens to "lvl_fountain"; a level takes
 * effect once OnContextChanged hands a valid one to ApplyLevel. From then on UpdateCharge advances
 * the level's timer, picks the picture through ShowFrame and adds the click tag when the timer has
 * expired. Harvest takes the water, removes that tag and draws the next fill, which closes the
 * loop. These steps share level_, which selects timer, production, hit polygon and effect; 0 means
 * no level yet.
 */
#include "game/plants/buildings/fountain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"
#include "engine/ui/string_table.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/particle_params.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/water_support.h"

namespace {

// More pictures of the filling than any fountain draws; a count past it is a
// broken file, not a finer gauge.
constexpr int kMaxProgressFrames = 100;
constexpr const char* kFountainLevelVar = "lvl_fountain";
constexpr const char* kFountainLockVar = "lock_fountain";
constexpr const char* kHintVar = "hint_click_fountain";
using garden::kGameClick;
using garden::kHintClickMe;
using garden::kShopClick;
constexpr const char* kFountainRolloverSound = "audio/sfx/shop/jug_rollover.ogg";
// Where the water of a harvest flies: the water display.
constexpr float kWaterTargetX = 960.0f;
constexpr float kWaterTargetY = 635.0f;

// Without a string table the label itself is returned, so a text still appears.
TString Localised(const char* label, const TString& argument = TString()) {
  TStringTable* strings = GetStringTable();
  return strings ? strings->GetString(TString(label), argument) : TString(label);
}

void FlyText(const TPoint& at, const TString& text) {
  new cFxFlyText(at, text, TString::Format("bud_%d", RandRange(1, 4)));
}

}  // namespace

using namespace water_support;

// The address of the static is the identity; its value is never read. It must stay a single
// object, or IsKindOf would compare different addresses for the same class.
cGameClassId cGardenFountain::TypeId() {
  static const char token = 0;
  return &token;
}

// A script or table that cannot be read is logged and construction goes on with fallbacks, so each
// later read of the table is guarded. The object registers itself last, when its sprites, effects
// and tags exist.
cGardenFountain::cGardenFountain(const TString& configPath) {
  TScript script;
  if (!configPath.IsEmpty() && !script.RunScript(configPath))
    LogPrintf("fountain: the script \"%s\" could not be run; the fountain has no settings", configPath);
  std::unique_ptr<TLuaTable> table = script.GetGlobalTable("fountain");
  if (!table) LogPrintf("fountain: \"%s\" defines no table \"fountain\"", configPath);
  const cIniFile& ini = Ini(table ? table->GetString("graphics", TString()) : TString());
  if (table) {
    rolloverName_ = table->GetString("rollover_pnl_name", TString());
    SetHitPriority(Truncated(table->GetNumber("click_layer", 0.0)));
  }

  for (int i = 1; i <= kLevels; ++i) {
    Level& level = levels_[i - 1];
    const TString section = TString::Format("LEVEL_%d", i);
    std::unique_ptr<TLuaTable> lvl = table ? table->GetTable(TString::Format("lvl_%d", i).CStr()) : nullptr;
    const TString name = TString::Format("lvl_%d.", i);
    // A missing lvl_n table leaves production at 0 and gives the timer a single duration of 0. A
    // table that is there but has a bad figure takes the default instead, for level 2 a production
    // of 2 and a time of 20 seconds.
    if (lvl) {
      level.production = GetScriptWholeFigure(*lvl, "production", configPath, name + "production",
                                              kCountFigure, kDefaultProduction[i - 1]);
      level.fill.FillFigures(*lvl, "production_time", configPath, name + "production_time", kSecondsFigure,
                             kDefaultProductionTime[i - 1]);
    } else {
      level.fill.SetSingle(0.0f);
    }
    level.texNormal = Value(ini, section, "tex_normal");
    ReadHitPolygonSection(ini, section + TString("_RECT"), level.polygon);
  }

  // Limited to 0 to kMaxProgressFrames, with 0 when the key is missing. An empty frames_ is a
  // legal state, which ApplyLevel and UpdateCharge test before they index it.
  const int frameCount =
      GetIniInt(ini, TString("PROGRESS"), TString("sprite_count"), 0, kMaxProgressFrames, 0);
  for (int i = 1; i <= frameCount; ++i)
    frames_.push_back({Value(ini, TString("PROGRESS"), TString::Format("tex_%d", i).CStr()),
                       Value(ini, TString("PROGRESS"), TString::Format("alpha_%d", i).CStr()).ToFloat()});
  ReadHitPolygonSection(ini, TString("WATER_RECT"), waterArea_);
  position_ = ParsePoint(Value(ini, "GRAPHICS", "position"), TPoint(0, 0));
  const int layer = GetIniLayer(ini, TString("GRAPHICS"), TString("layer"));
  const int progressLayer = GetIniLayer(ini, TString("PROGRESS"), TString("layer"));

  body_ = cSpriteExt::Create(layer);
  container_ = cSpriteExt::Create(layer);
  // The water and the highlight are children of container_, so only container_ is placed and added
  // to the layer, and both move with it.
  water_ = cSpriteExt::Create(progressLayer);
  water_->SetVisible(false);
  highlight_ = cSpriteExt::Create(1);
  highlight_->SetBlendMode(2);
  highlight_->SetAlpha(0.5f);
  highlight_->SetVisible(false);
  container_->AddChild(water_);
  container_->AddChild(highlight_);

  const TVec2 at = PointToVec2(position_);
  std::shared_ptr<cSpriteHolder> buildings = garden::Layer("buildings");
  // Held weakly, because the layer belongs to the world and may be gone before the fountain; the
  // destructor locks it again.
  buildings_ = buildings;
  for (int i = 1; i <= kLevels; ++i) {
    std::shared_ptr<TFxSprite>& effect = levelEffects_[i - 1];
    effect =
        TFxSprite::Create(layer + 10, Value(ini, TString::Format("LEVEL_%d", i), "sys_sprinkle"), TString());
    effect->locus.value = at;
    effect->locusPinned = true;
    effect->SetVisible(false);
    // Marked done and hidden at the start. ApplyLevel reverses both for the level that becomes
    // current, so the effects of the other levels stay silent.
    effect->GetSystem().Done();
    if (buildings) buildings->AddSprite(effect);
  }

  sprinkler_ = cSpriteExt::Create(layer + 5);
  sprinkler_->SetVisible(false);
  // The sprinkler joins the layer only when its section exists, and hasSprinkler_ remembers that
  // for ApplyLevel and the destructor. Level 1 gets no texture, since ApplyLevel shows the
  // sprinkler only above level 1.
  if (ini.HasSection(TString("SPRINKLER"))) {
    hasSprinkler_ = true;
    if (buildings) buildings->AddSprite(sprinkler_);
    const TPoint offset = ParsePoint(Value(ini, "SPRINKLER", "offset"), TPoint(0, 0));
    sprinkler_->SetPositionPoint(TPoint(position_.x + offset.x, position_.y + offset.y));
    levels_[1].sprinklerTexture = Value(ini, "SPRINKLER", "tex_lvl_2");
    levels_[2].sprinklerTexture = Value(ini, "SPRINKLER", "tex_lvl_3");
  }

  std::shared_ptr<cSpriteHolder> upgrades = garden::Layer("effect_upg");
  upgrades_ = upgrades;
  // Builds one upgrade effect at an offset from the fountain and on a layer counted from the
  // fountain's own. The script name also goes out through the parameter, which hides the TScript
  // of the same name, because ApplyLevel loads it again for each upgrade. Kill keeps the effect
  // from playing at creation.
  auto upgradeEffect = [&](const char* section, TString& script) {
    script = Value(ini, section, "script");
    std::shared_ptr<TFxSprite> effect =
        TFxSprite::Create(GetIniLayer(ini, section, TString("layer")) + layer, script, TString());
    effect->locus.value = at + ParseVec2(Value(ini, section, "position"));
    effect->locusPinned = true;
    effect->Kill();
    if (upgrades) upgrades->AddSprite(effect);
    return effect;
  };
  sparkles_ = upgradeEffect("FX_UPGRADE_SPARKLES", sparklesScript_);
  flash_ = upgradeEffect("FX_UPGRADE_FLASH", flashScript_);

  // One alpha parameter serves all water effects through the map, so showing a new frame means
  // writing one value. The map is filled before the loop hands its address to the effects, and it
  // is a member because they are given a pointer to it.
  waterAlpha_ = std::make_shared<TParticleParam1>();
  waterAlpha_->value = 1.0f;
  waterParameters_[TString("dSystemAlpha")] = waterAlpha_;
  for (int i = 1;; ++i) {
    const TString section = TString::Format("FX_WATER_%d", i);
    // Numbering must have no gaps: with sections 1, 2 and 4 the loop ends at 3 and never reads 4.
    // A section with an empty script is skipped without ending the loop.
    if (!ini.HasSection(section)) break;
    const TString file = Value(ini, section, "script");
    if (file.IsEmpty()) continue;
    std::shared_ptr<TFxSprite> effect = TFxSprite::Create(GetIniLayer(ini, section, TString("layer")) + layer,
                                                          file, TString(), &waterParameters_);
    effect->locus.value = at + ParseVec2(Value(ini, section, "position"));
    effect->locusPinned = true;
    effect->Deactivate();
    waterEffects_.push_back(effect);
    if (buildings) buildings->AddSprite(effect);
  }

  if (cButtonVisual* badge = AsWindow<cButtonVisual>(FindWindow(TString("badge_fountain")))) {
    badge_ = badge;
    // The window is not owned, so its life flag is kept beside the pointer and Badge() checks it
    // before each use.
    badgeAlive_ = badge->WatchAlive();
  }

  if (buildings) {
    buildings->AddSprite(body_);
    buildings->AddSprite(container_);
  }
  body_->SetPositionPoint(position_);
  container_->SetPositionPoint(position_);
  SetPosition(position_);
  hintDelay_.SetSingle(kHintDelay);

  // The "GameClick" tag is left out here on purpose of the cycle: UpdateCharge adds it when the
  // fountain is full and Harvest removes it.
  for (const char* tag : {kShopClick, "StartDay", "EndDay", "FinishGarden", "NullAction"})
    AddActionTag(TString(tag));
  if (cContextManager* vars = cContextManager::GetInstance()) {
    vars->AddListener(TString(kFountainLevelVar), this);
    // Remembered so that the destructor removes the listener only if it was added.
    listening_ = true;
  }
  if (!rolloverName_.IsEmpty()) cControlCommands::DisableControl(rolloverName_);
  Register();
}

// Takes the fountain out of the object manager first, then its sprites out of the layers. The
// layers are touched only while the world exists and the weak pointers still lock.
cGardenFountain::~cGardenFountain() {
  Unregister();
  if (cWorld::GetInstance()) {
    if (std::shared_ptr<cSpriteHolder> buildings = buildings_.lock()) {
      buildings->RemoveSprite(body_);
      buildings->RemoveSprite(container_);
      for (const auto& effect : levelEffects_) buildings->RemoveSprite(effect);
      for (const auto& effect : waterEffects_) buildings->RemoveSprite(effect);
      if (hasSprinkler_) buildings->RemoveSprite(sprinkler_);
    }
    if (std::shared_ptr<cSpriteHolder> upgrades = upgrades_.lock()) {
      upgrades->RemoveSprite(sparkles_);
      upgrades->RemoveSprite(flash_);
    }
  }
  if (cContextManager* vars = cContextManager::GetInstance(); vars && listening_)
    vars->RemoveListener(TString(kFountainLevelVar), this);
}

cButtonVisual* cGardenFountain::Badge() const { return badge_ && IsAlive(badgeAlive_) ? badge_ : nullptr; }
const cButtonVisual* cGardenFountain::GetBadge() const { return Badge(); }

void cGardenFountain::SetBadgeVisible(bool visible) {
  // The qualified name calls TWindow's own SetVisible directly, without virtual dispatch to an
  // override in cButtonVisual.
  if (cButtonVisual* badge = Badge()) badge->TWindow::SetVisible(visible);
}

// False before the first level, when Timer() has nothing to return.
bool cGardenFountain::IsFull() const {
  const cRandomPool* timer = Timer();
  return timer && timer->IsExpired();
}

float cGardenFountain::GetWaterAlpha() const { return waterAlpha_->value; }

float cGardenFountain::GetWaterCharge() const {
  const cRandomPool* timer = Timer();
  return timer ? timer->GetElapsed() : 0.0f;
}

void cGardenFountain::OnContextChanged(const TString& name, int oldValue, int newValue) {
  // A repeat of the current level is dropped here, so it cannot replay the upgrade sound and
  // effects or advance the timer again.
  if (!(name == kFountainLevelVar) || newValue == level_) return;
  if (newValue < 1 || newValue > kLevels) {
    ReportBadLevel("fountain", kFountainLevelVar, newValue);
    return;
  }
  ApplyLevel(oldValue, newValue);
}

// Switches to a level that OnContextChanged has already checked to be 1 to kLevels; it is used as
// an index without another test.
void cGardenFountain::ApplyLevel(int oldValue, int level) {
  // The first level after construction is a starting state, not an upgrade, so it brings no sound,
  // sparkles or flash.
  if (level_ != 0) {
    garden::PlaySound(TString("audio/sfx/game/object_restored.ogg"));
    for (const auto& [effect, script] :
         {std::pair{sparkles_, sparklesScript_}, std::pair{flash_, flashScript_}}) {
      effect->Load(script, true);
      effect->GetSystem().ClearDone();
    }
  }
  // Must be read before level_ changes, because IsFull looks at the timer of the current level.
  const bool wasFull = IsFull();
  level_ = level;
  Level& record = levels_[level - 1];

  // Each level has its own timer, so a full level 2 would otherwise lose its water on the upgrade.
  // The bonus of 1000 seconds is far above the default 24 seconds of level 3.
  if (wasFull && level == 3) {
    record.fill.Advance(kFullUpgradeBonus);
    if (!frames_.empty()) {
      frame_ = static_cast<int>(frames_.size()) - 1;
      water_->SetTextureByName(frames_.back().texture);
      highlight_->SetTextureByName(frames_.back().texture);
      water_->SetVisible(true);
      waterAlpha_->value = frames_.back().alpha;
      for (const auto& effect : waterEffects_) effect->Activate();
    }
  }
  // While a game loads, the stored charge is put into the timer of the level just set, which is
  // why level_ and record are settled first.
  if (garden::Count("loading_flag") == 1)
    record.fill.Advance(static_cast<float>(garden::Count("fountain_charge")));

  const int lock = garden::Count(kFountainLockVar);
  SetBadgeVisible(level != 3 && lock == 0);
  // The shop tag follows the lock only for the values 0 and 1; any other value hides the badge but
  // leaves the tag as it was.
  if (cButtonVisual* badge = Badge()) {
    if (level == 3 || lock == 1)
      badge->RemoveActionTag(TString(kShopClick));
    else if (lock == 0)
      badge->AddActionTag(TString(kShopClick));
  }

  if (level == 2) {
    // OnAction compares this day with the current one to give the click hint on the day after the
    // upgrade. A direct step from 0 to 2 asks for the hint at once.
    level2Day_ = garden::Count("day_elapsed");
    if (oldValue == 0) hintPending_ = true;
  }
  if (level > 1) {
    // Effects are indexed by level minus one, so level - 2 is the level below: for level 3 it is
    // index 1, the effect of level 2.
    const std::shared_ptr<TFxSprite>& previous = levelEffects_[level - 2];
    previous->GetSystem().Done();
    previous->SetVisible(false);
    if (hasSprinkler_) {
      sprinkler_->SetTextureByName(record.sprinklerTexture);
      sprinkler_->SetVisible(true);
    }
  }
  levelEffects_[level - 1]->GetSystem().ClearDone();
  levelEffects_[level - 1]->SetVisible(true);

  SetHitPolygon(record.polygon);
  body_->SetTextureByName(record.texNormal);
  // Passing no time only brings picture, tags and water effects in line with the new level's
  // timer.
  UpdateCharge(0.0f);
  if (garden::Count("loading_flag") == 0)
    if (std::shared_ptr<cSpriteHolder> back = garden::Layer("back")) back->RenderMerged();
}

void cGardenFountain::Update(float seconds) {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  static const TString& gameClick = *new TString(kGameClick);  // made once: asked every update
  // Level 1 never fills here, since only levels above 1 pass; a current action other than
  // "GameClick" also stops the filling.
  if (objects && objects->GetActionName() == gameClick && level_ > 1) UpdateCharge(seconds);
}

// Takes -1 for an empty basin or a valid index into frames_. The highlight gets the same texture
// as the water, so its outline fits the level shown; whether it is visible is left to OnAction.
void cGardenFountain::ShowFrame(int frame) {
  frame_ = frame;
  if (frame < 0) {
    water_->SetVisible(false);
    for (const auto& effect : waterEffects_) effect->Deactivate();
    return;
  }
  const Frame& shown = frames_[static_cast<std::size_t>(frame)];
  water_->SetTextureByName(shown.texture);
  highlight_->SetTextureByName(shown.texture);
  water_->SetVisible(true);
  waterAlpha_->value = shown.alpha;
  for (const auto& effect : waterEffects_) effect->Activate();
}

void cGardenFountain::UpdateCharge(float seconds) {
  cRandomPool* timer = Timer();
  if (!timer) return;
  if (!timer->IsExpired()) timer->Advance(seconds);
  // Tested again after the advance, so the call that completes the fill also makes the fountain
  // clickable and ends its sprinkle effect, without waiting for the next update.
  if (timer->IsExpired()) {
    AddActionTag(TString(kGameClick));
    levelEffects_[level_ - 1]->GetSystem().Done();
  }
  const float elapsed = timer->GetElapsed();
  const float duration = timer->GetDuration();
  // A duration of 0 counts as full, which also avoids a division by zero.
  float ratio = duration > 0.0f ? elapsed / duration : 1.0f;
  ratio = std::min(ratio, 1.0f);
  int frame = -1;
  // The last picture is kept for a full basin. With 5 frames, 10 of 20 seconds give floor(4 * 0.5)
  // = 2, and 19 seconds give floor(3.8) = 3; only a ratio of 1 reaches 4. With no time elapsed the
  // basin stays empty.
  if (elapsed > 0.0f && !frames_.empty())
    frame = static_cast<int>(std::floor(static_cast<float>(frames_.size() - 1) * ratio));
  ShowFrame(frame);

  // The delay runs only while the fountain is full, and only in calls that pass time. A hint
  // variable of 2 means the click has been learned, so no card is asked for.
  if (hintPending_ && timer->IsExpired()) {
    hintDelay_.Advance(seconds);
    if (hintDelay_.IsExpired() && garden::Count(kHintVar) != 2) {
      AddActionTag(TString(kHintClickMe));
      // The card stays while the fountain's water waits to be taken.
      if (cHintManager* hints = cHintManager::FindInstance())
        hints->ForceGardenHint(
            TString(kHintVar),
            cHintSubject::Of(
                *this, [this] { return HasActionTag(TString(kGameClick)); }, TPoint(5, 0), 90.0f));
      // Cleared even without a hint manager, so the request is made once and not on each update.
      hintPending_ = false;
    }
  }
}

// Does not test fullness itself; the "GameClick" tag marks when there is water to take.
void cGardenFountain::Harvest() {
  cContextManager* vars = cContextManager::GetInstance();
  if (!vars || level_ < 1) return;
  const int production = levels_[level_ - 1].production;
  const int water = vars->GetCount(TString("water"));
  const int capacity = vars->GetCount(TString("waterbarrel_capacity"));
  // A click counts as learned even if the barrel turns out to be full, so this comes before the
  // room is worked out.
  if (vars->GetCount(TString(kHintVar)) < 2) {
    RemoveActionTag(TString(kHintClickMe));
    vars->SetItemCount(TString(kHintVar), 2);
  }
  // A store at or above its capacity is full: nothing is taken, ever.
  const long long room = static_cast<long long>(capacity) - water;
  const int amount = static_cast<int>(std::max(0LL, std::min<long long>(production, room)));
  // Leaves before the tag and the timer are touched, so the fountain stays full and can be clicked
  // again.
  if (amount == 0) {
    FlyText(GetPosition(), Localised("fly_text_jug_full"));
    garden::PlaySound(TString("audio/sfx/game/plant_is_dead.ogg"));
    return;
  }
  highlight_->SetVisible(false);
  vars->SupplyItem(TString("water"), amount);
  // Undoes the Done() that UpdateCharge made when the fountain filled, so the sprinkle runs during
  // the next fill.
  levelEffects_[level_ - 1]->GetSystem().ClearDone();
  ShowHand(false);
  RemoveActionTag(TString(kGameClick));
  // The whole fill is spent even when the barrel had room for only part of the production.
  levels_[level_ - 1].fill.Draw();
  garden::PlaySound(TString("audio/sfx/game/fountain_click.ogg"));
  new cFxFlyImage(TString("fx/light_blue_dot"), PointToVec2(GetPosition()),
                  TVec2(kWaterTargetX, kWaterTargetY), TString(), TString(), TString(), TString(), 0, 0.0f,
                  TString("effect"), 1.0f);
  FlyText(GetPosition(), Localised("fly_text_harvest_water", TString::Format("%d", amount)));
}

void cGardenFountain::OnAction(const TString& actionName, int event) {
  if (actionName == kShopClick) {
    // A locked fountain ignores the shop action entirely, its rollover panel and highlight
    // included.
    if (garden::Count(kFountainLockVar) != 0) return;
    if (event == 1) {
      SetBadgeVisible(level_ != 3);
    } else if (event == 4) {
      if (!rolloverName_.IsEmpty()) cControlCommands::ForceShowControl(rolloverName_);
      garden::PlaySound(TString(kFountainRolloverSound));
      highlight_->SetVisible(true);
    } else if (event == 5) {
      if (!rolloverName_.IsEmpty()) cControlCommands::ForceHideControl(rolloverName_);
      highlight_->SetVisible(false);
    }
  } else if (actionName == "UIClick") {
    if (event != 1) return;
    highlight_->SetVisible(false);
    if (!rolloverName_.IsEmpty()) cControlCommands::ForceHideControl(rolloverName_);
  } else if (actionName == kGameClick ||
             (actionName == kHintClickMe && HasActionTag(TString(kHintClickMe)))) {
    switch (event) {
      case 1:
        highlight_->SetVisible(false);
        Update(0.0f);
        break;
      case 3: Harvest(); break;
      case 4:
        ShowHand(true);
        garden::PlaySound(TString(kFountainRolloverSound));
        highlight_->SetVisible(true);
        break;
      case 5: highlight_->SetVisible(false); break;
      default: break;
    }
  } else if (actionName == "FinishGarden") {
    SetBadgeVisible(false);
  } else if (actionName == "StartDay" || actionName == "EndDay") {
    if (!rolloverName_.IsEmpty()) cControlCommands::ForceHideControl(rolloverName_);
    highlight_->SetVisible(false);
    const bool start = actionName == "StartDay";
    // By day only the water area can be hit; the end of the day restores the level's own polygon.
    // The level test keeps the index from becoming -1 before a level is set.
    if (start) {
      SetBadgeVisible(false);
      SetHitPolygon(waterArea_);
    } else if (level_ >= 1) {
      SetHitPolygon(levels_[level_ - 1].polygon);
    }
    // If level 2 was reached on day 4, the hint becomes due at the start of day 5, provided the
    // hint variable is still 0.
    if (garden::Count(kHintVar) == 0 && start && garden::Count("day_elapsed") == level2Day_ + 1)
      hintPending_ = true;
  } else if (actionName == "NullAction") {
    if (!rolloverName_.IsEmpty()) cControlCommands::ForceHideControl(rolloverName_);
  }
}
