/*
 * Builds a station of sprites, effects and ready-made potions from a Lua table and an INI, then
 * lets context variables and garden actions drive it. The constructor reads the settings, makes
 * the drawables and only then starts listening, so a variable change finds everything in place. A
 * level has to be applied before a slot can be filled, because ApplyLevel opens and places the
 * slots and a change to a closed slot is dropped. A purchase passes through OnAction, which shows
 * the targets, and HitTest, which records the slot under the pointer; ChangeSlot follows when the
 * slot's own variable changes.
 */
#include "game/plants/buildings/magic_object.h"

#include <set>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/water_support.h"

namespace {

constexpr const char* kMagicLevelVar = "lvl_magic_object";
constexpr const char* kMagicLockVar = "lock_magic_object";
constexpr const char* kSelectedPotion = "selected_potion";
constexpr const char* kSelectedSlot = "selected_slot";
// Indexed by the 0-based slot, in step with kCountVars: entry 0 of both belongs to slot 1, and the
// constructor hands each potion the pair of its slot.
constexpr const char* kSlotVars[] = {"magic_object_slot_1", "magic_object_slot_2"};
constexpr const char* kCountVars[] = {"magic_object_slot_count_1", "magic_object_slot_count_2"};
// Indexed by kind - 1, so only kinds 1 to 3 have an entry; ChangeSlot checks the kind before it
// indexes here.
constexpr const char* kUnlockVars[] = {"day_unlock_potion_harvest", "day_unlock_potion_bugs",
                                       "day_unlock_potion_water"};
using garden::kShopClick;
constexpr const char* kGhostCurves = "curves/magic_object_ghost.xml";

// Asked at every hover pass: the names are made once.
bool IsBuying(const TString& action) {
  // Allocated and never freed, so the names remain valid even for a hit test made while other
  // statics are being destroyed.
  static const TString& buy = *new TString("BuyPotion");
  static const TString& buyFirst = *new TString("BuyPotion_1");
  return action == buy || action == buyFirst;
}

// The key is the pair of variable and value, so the same bad number in the other slot is still
// reported once of its own.
void ReportBadSlot(const char* variable, int value, int kinds) {
  static std::set<std::pair<std::string, int>> reported;
  if (reported.insert({variable, value}).second)
    LogPrintf("magic object: \"%s\" is %d, not a potion kind of 1 to %d; the slot stays empty", variable,
              value, kinds);
}

}  // namespace

using namespace water_support;

// The address of the local static serves as the id: it is unique in the program and stays the same
// for its whole run. The token's value plays no part.
cGameClassId cGardenMagicObject::TypeId() {
  static const char token = 0;
  return &token;
}

cGardenMagicObject::cGardenMagicObject(const TString& configPath) {
  TScript script;
  if (!configPath.IsEmpty() && !script.RunScript(configPath))
    LogPrintf("magic object: the script \"%s\" could not be run; the object has no settings", configPath);
  // A missing table does not end the constructor. The kind count stays 0 and both potion lists
  // stay empty, but the sprites and effects that the other methods use without a null check are
  // still made.
  std::unique_ptr<TLuaTable> table = script.GetGlobalTable("magic_object");
  if (!table) LogPrintf("magic object: \"%s\" defines no table \"magic_object\"", configPath);
  const cIniFile& ini = Ini(table ? table->GetString("graphics", TString()) : TString());
  int kinds = 0;
  if (table) {
    rolloverName_ = table->GetString("rollover_pnl_name", TString());
    SetHitPriority(Truncated(table->GetNumber("click_layer", 0.0)));
    recharge2_ = static_cast<float>(table->GetNumber("recharge_time_lvl_1", 0.0));
    recharge3_ = static_cast<float>(table->GetNumber("recharge_time_lvl_2", 0.0));
    kinds = Truncated(table->GetNumber("potion_count", 0.0));
  }

  // Records are stored at level - 1: LEVEL_2 and its outline LEVEL_2_RECT fill levels_[1]. The
  // slot offsets are relative to the station's position.
  for (int i = 1; i <= kLevels; ++i) {
    Level& level = levels_[i - 1];
    const TString section = TString::Format("LEVEL_%d", i);
    level.texNormal = Value(ini, section, "tex_normal");
    ReadHitPolygonSection(ini, section + TString("_RECT"), level.polygon);
    level.slot[0] = ParsePoint(Value(ini, section, "off_slot_1"), TPoint(0, 0));
    level.slot[1] = ParsePoint(Value(ini, section, "off_slot_2"), TPoint(0, 0));
  }

  // Each kind gets one potion per slot up front, installed or not. A kind without a table is still
  // pushed, with a null table, so that kind k stays at index k - 1 in both lists.
  for (int k = 1; k <= kinds; ++k) {
    std::unique_ptr<TLuaTable> potion = table->GetTable(TString::Format("potion_%d", k).CStr());
    if (!potion)
      LogPrintf("magic object: \"%s\" has no table potion_%d; that potion is empty", configPath, k);
    for (int s = 0; s < kSlots; ++s)
      potions_[s].push_back(
          std::make_unique<cMagicPotion>(potion.get(), TString(kSlotVars[s]), TString(kCountVars[s])));
  }

  // places_[0] is the outline for the single slot of level 2; places_[1] and places_[2] are those
  // for the two slots of level 3.
  for (int i = 0; i < 3; ++i)
    ReadHitPolygonSection(ini, TString::Format("POTION_PLACE_%d_RECT", i + 1), places_[i]);
  position_ = ParsePoint(Value(ini, "GRAPHICS", "position"), TPoint(0, 0));
  const int layer = GetIniLayer(ini, TString("GRAPHICS"), TString("layer"));

  body_ = cSpriteExt::Create(layer);
  container_ = cSpriteExt::Create(layer);
  const TString lightTexture = Value(ini, "LIGHT", "tex");
  const TVec2 lightCentre = ParseVec2(Value(ini, "LIGHT", "center"));
  // The lights are children of the container, as are the ghosts and previews below, so they are
  // placed by the bare slot offset and not by a garden position.
  for (std::shared_ptr<cSpriteExt>& light : lights_) {
    light = cSpriteExt::CreateTextured(1, lightTexture);
    light->SetVisible(false);
    light->SetBlendMode(2);
    light->SetOffset(lightCentre);
    container_->AddChild(light);
  }

  const TVec2 at = PointToVec2(position_);
  // These wait at the station's own position until ApplyLevel moves each one to its slot.
  for (std::shared_ptr<TFxSprite>& effect : slotEffects_) {
    effect = TFxSprite::Create(layer + 20, TString("fx/seedbed.lua"), TString());
    effect->locus.value = at;
    effect->locusPinned = true;
    effect->Deactivate();
  }
  // Layer and position in an effect's section are relative to the station: layer 5 there with a
  // station layer of 10 gives 15. The script name is handed back through file because ApplyLevel
  // loads it again for each upgrade.
  auto upgradeEffect = [&](const char* section, TString& file) {
    file = Value(ini, section, "script");
    std::shared_ptr<TFxSprite> effect =
        TFxSprite::Create(GetIniLayer(ini, section, TString("layer")) + layer, file, TString());
    effect->locus.value = at + ParseVec2(Value(ini, section, "position"));
    effect->locusPinned = true;
    effect->Kill();
    return effect;
  };
  sparkles_ = upgradeEffect("FX_UPGRADE_SPARKLES", sparklesScript_);
  flash_ = upgradeEffect("FX_UPGRADE_FLASH", flashScript_);
  // One effect serves both slots, so it gets no position here; ChangeSlot moves it to the potion
  // just installed.
  install_ = TFxSprite::Create(1000, TString("fx/plant_flower.lua"), TString());
  install_->locusPinned = true;
  install_->Deactivate();

  const TString ghost = Value(ini, "BUY_POTION", "ghost");
  std::shared_ptr<const cBezierFunctionSet> curves =
      cResourceManager::GetInstance()->GetCurveSetHandle(TString(kGhostCurves));
  for (int s = 0; s < kSlots; ++s) {
    ghosts_[s] = cSpriteExt::CreateTextured(2, ghost);
    previews_[s] = cSpriteExt::CreateTextured(3, ghost);
    for (const std::shared_ptr<cSpriteExt>& sprite : {ghosts_[s], previews_[s]}) {
      sprite->SetVisible(false);
      container_->AddChild(sprite);
    }
    ghostCurves_[s] = std::make_unique<cBezierDrawParams>(curves, TString::Format("ghost_%d", s + 1));
    previewCurves_[s] = std::make_unique<cBezierDrawParams>(curves, TString::Format("highlight_%d", s + 1));
    // The list holds references because a unique_ptr cannot be copied into an initializer list.
    for (const std::unique_ptr<cBezierDrawParams>& curve :
         {std::cref(ghostCurves_[s]), std::cref(previewCurves_[s])}) {
      curve->Start(false, false);
      curve->SetInfinite();
    }
  }

  std::shared_ptr<cSpriteHolder> buildings = garden::Layer("buildings");
  buildings_ = buildings;
  // The numbering must have no gaps: with FX_FIRE_1 and FX_FIRE_3 but no FX_FIRE_2, the loop ends
  // after the first fire. A section that exists without a script is only skipped.
  for (int i = 1;; ++i) {
    const TString section = TString::Format("FX_FIRE_%d", i);
    if (!ini.HasSection(section)) break;
    const TString file = Value(ini, section, "script");
    if (file.IsEmpty()) continue;
    std::shared_ptr<TFxSprite> fire =
        TFxSprite::Create(GetIniLayer(ini, section, TString("layer")) + layer, file, TString());
    fire->locus.value = at + ParseVec2(Value(ini, section, "position"));
    fire->locusPinned = true;
    fires_.push_back(fire);
    if (buildings) buildings->AddSprite(fire);
  }

  std::shared_ptr<cSpriteHolder> back = garden::Layer("back");
  back_ = back;
  if (back) back->AddSprite(body_);
  if (buildings) buildings->AddSprite(container_);
  std::shared_ptr<cSpriteHolder> upgrades = garden::Layer("effect_upg");
  upgrades_ = upgrades;
  if (upgrades)
    for (const std::shared_ptr<TFxSprite>& effect :
         {slotEffects_[0], slotEffects_[1], sparkles_, flash_, install_})
      upgrades->AddSprite(effect);
  for (const char* tag :
       {kShopClick, "BuyPotion", "BuyPotion_1", "StartDay", "EndDay", "FinishGarden", "NullAction"})
    AddActionTag(TString(tag));
  body_->SetPositionPoint(position_);
  container_->SetPositionPoint(position_);
  SetPosition(position_);

  // The badge is a window owned elsewhere, so the raw pointer is kept together with a token that
  // tells whether the window still lives.
  if (cButtonVisual* badge = AsWindow<cButtonVisual>(FindWindow(TString("badge_magic_object")))) {
    badge_ = badge;
    badgeAlive_ = badge->WatchAlive();
  } else {
    LogPrintf("magic object: no upgrade badge \"badge_magic_object\"; the object goes on without it");
  }
  if (cContextManager* vars = cContextManager::GetInstance()) {
    for (const char* name : {kMagicLevelVar, kSelectedPotion, kSlotVars[0], kSlotVars[1]})
      vars->AddListener(TString(name), this);
    listening_ = true;
  }
  Register();
  if (!rolloverName_.IsEmpty()) cControlCommands::DisableControl(rolloverName_);
}

// Leaves the object manager and the variables first, so that neither calls into a half-destroyed
// station. The potions are members and go after this body, each taking out its own sprites.
cGardenMagicObject::~cGardenMagicObject() {
  Unregister();
  if (cContextManager* vars = cContextManager::GetInstance(); vars && listening_)
    for (const char* name : {kMagicLevelVar, kSelectedPotion, kSlotVars[0], kSlotVars[1]})
      vars->RemoveListener(TString(name), this);
  // Layers are touched only while the world exists, and through weak pointers, as a layer may be
  // gone before the station.
  if (cWorld::GetInstance()) {
    if (std::shared_ptr<cSpriteHolder> back = back_.lock()) back->RemoveSprite(body_);
    if (std::shared_ptr<cSpriteHolder> buildings = buildings_.lock()) {
      buildings->RemoveSprite(container_);
      for (const std::shared_ptr<TFxSprite>& fire : fires_) buildings->RemoveSprite(fire);
    }
    if (std::shared_ptr<cSpriteHolder> upgrades = upgrades_.lock())
      for (const std::shared_ptr<TFxSprite>& effect :
           {slotEffects_[0], slotEffects_[1], sparkles_, flash_, install_})
        upgrades->RemoveSprite(effect);
  }
}

// Null once the window has died or when it was never found; code here reaches the badge through
// this method, not through badge_.
cButtonVisual* cGardenMagicObject::Badge() const { return badge_ && IsAlive(badgeAlive_) ? badge_ : nullptr; }

void cGardenMagicObject::SetBadgeVisible(bool visible) {
  // The qualified name calls TWindow's own SetVisible and bypasses any override in the button
  // class.
  if (cButtonVisual* badge = Badge()) badge->TWindow::SetVisible(visible);
}

void cGardenMagicObject::ShowRollover(bool show) {
  if (rolloverName_.IsEmpty()) return;
  if (show)
    cControlCommands::ForceShowControl(rolloverName_);
  else
    cControlCommands::ForceHideControl(rolloverName_);
}

// Also hides the ghost of a slot that is filled or closed, so it can be called after any change of
// level or contents.
void cGardenMagicObject::ShowGhosts() {
  for (int s = 0; s < kSlots; ++s) ghosts_[s]->SetVisible(SlotEmptyAndOpen(s));
}

void cGardenMagicObject::ShowPreviews() {
  for (int s = 0; s < kSlots; ++s) previews_[s]->SetVisible(SlotEmptyAndOpen(s));
}

void cGardenMagicObject::SetSlotEffects(bool first, bool second) {
  for (int s = 0; s < kSlots; ++s) {
    if (s == 0 ? first : second)
      slotEffects_[s]->Activate();
    else
      slotEffects_[s]->Deactivate();
  }
}

// A level change goes to ApplyLevel, a slot change to ChangeSlot, and a newly chosen potion only
// changes the preview pictures.
void cGardenMagicObject::OnContextChanged(const TString& name, int oldValue, int newValue) {
  (void)oldValue;
  if (name == kMagicLevelVar) {
    // A repeated value must stop here, or the upgrade sound and effects would play again.
    if (newValue == level_) return;
    // The level applied before stays in force.
    if (newValue < 1 || newValue > kLevels) {
      ReportBadLevel("magic object", kMagicLevelVar, newValue);
      return;
    }
    ApplyLevel(newValue);
  } else if (name == kSlotVars[0] || name == kSlotVars[1]) {
    const int slot = name == kSlotVars[0] ? 0 : 1;
    // SlotOpen depends on level_, so a slot value that arrives before its level is not acted on.
    if (garden::Count("pnl_sell_screen_state") != 0 || !SlotOpen(slot)) return;
    ChangeSlot(slot, newValue);
  } else if (name == kSelectedPotion && newValue != 0) {
    // Both previews take the picture, even a hidden one, so it is right when the slot is shown
    // later. A value of 0 never gets here and leaves the previews as they are.
    for (int s = 0; s < kSlots; ++s) {
      previews_[s]->SetTextureByName(TString::Format("game/common/magic_potions/potion_%d", newValue));
      previews_[s]->SetVisible(SlotEmptyAndOpen(s));
    }
  }
}

// Expects a level of 1 to kLevels, which OnContextChanged has checked, since it indexes levels_
// directly.
void cGardenMagicObject::ApplyLevel(int level) {
  // level_ is 0 until the first level is applied, so that first one comes without sound or
  // sparkles; only later changes count as upgrades.
  if (level_ != 0) {
    garden::PlaySound(TString("audio/sfx/game/object_restored.ogg"));
    for (const auto& [effect, file] :
         {std::pair{sparkles_, sparklesScript_}, std::pair{flash_, flashScript_}}) {
      effect->Load(file, true);
      effect->GetSystem().ClearDone();
    }
  }
  // Set before the steps below, because SlotOpen, and through it ShowGhosts, works from level_.
  level_ = level;
  const int lock = garden::Count(kMagicLockVar);
  SetBadgeVisible(level != 3 && lock == 0);
  // The badge offers an upgrade only below level 3 and with the lock at 0. A lock value other than
  // 0 or 1 below level 3 hides the badge but leaves its tag as it was.
  if (cButtonVisual* badge = Badge()) {
    if (level == 3 || lock == 1)
      badge->RemoveActionTag(TString(kShopClick));
    else if (lock == 0)
      badge->AddActionTag(TString(kShopClick));
  }
  const Level& record = levels_[level - 1];
  SetHitPolygon(record.polygon);
  body_->SetTextureByName(record.texNormal);
  // There is nothing left to buy at level 3, so the shop's panel is closed as if the pointer had
  // left. With the lock set, OnAction returns before doing so.
  if (level == 3) OnAction(TString(kShopClick), 5);
  // The body's texture has just changed in this layer, so the merged layer is rendered again,
  // except while loading_flag is set.
  if (garden::Count("loading_flag") == 0)
    if (std::shared_ptr<cSpriteHolder> back = garden::Layer("back")) back->RenderMerged();

  const float recharge = level == 2 ? recharge2_ : level == 3 ? recharge3_ : 0.0f;
  for (int s = 0; s < kSlots; ++s) {
    // Potions and slot effects need garden coordinates, the container's children only the offset.
    // With the station at (400, 300) and a slot offset of (20, -10), the potion's slot is at (420,
    // 290) and its light is set to (20, -10).
    const TPoint slotAt(position_.x + record.slot[s].x, position_.y + record.slot[s].y);
    for (const std::unique_ptr<cMagicPotion>& potion : potions_[s]) {
      potion->SetRechargeTime(recharge);
      potion->SetSlotPosition(slotAt.x, slotAt.y);
    }
    lights_[s]->SetPositionPoint(record.slot[s]);
    previews_[s]->SetPositionPoint(record.slot[s]);
    slotEffects_[s]->locus.value = PointToVec2(slotAt);
  }
  ShowGhosts();
}

// The old potion always leaves first, and the slot is marked empty before the new value is
// checked, so both 0 and a refused kind end with an empty slot.
void cGardenMagicObject::ChangeSlot(int slot, int kind) {
  const int kinds = GetPotionCount();
  if (slotKind_[slot] >= 0) potions_[slot][slotKind_[slot]]->Uninstall();
  slotKind_[slot] = -1;
  if (kind == 0) return;
  if (kind < 0 || kind > kinds) {
    ReportBadSlot(kSlotVars[slot], kind, kinds);
    return;
  }
  // Kinds count from 1 in the variable and from 0 here: kind 3 is stored as 2 and uses
  // potions_[slot][2].
  slotKind_[slot] = kind - 1;
  cMagicPotion& potion = *potions_[slot][kind - 1];
  potion.Install();
  // The potion's position includes its own offset and was set by ApplyLevel, which must have run
  // for the slot to be open.
  install_->locus.value = PointToVec2(potion.GetPosition());
  install_->Activate();
  install_->RunScriptText(TString("gTime = 0;"));
  if (kind <= 3) garden::SetCount(kUnlockVars[kind - 1], -3);
}

// Writes the slot counted from 1, because 0 in this variable means that no slot is pointed at.
void cGardenMagicObject::SelectSlot(int slot) {
  garden::SetCount(kSelectedSlot, slot + 1);
  lights_[slot]->SetVisible(true);
  previews_[slot]->SetVisible(false);
}

// Outside a purchase this is the plain outline test. During one it also tracks the pointer: a hit
// records and lights the slot, a miss clears the choice, so calling it has visible effects
// although it is const.
bool cGardenMagicObject::HitTest(const TPoint& point) const {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects || !IsBuying(objects->GetActionName())) return cGameObject::HitTest(point);
  auto* self = const_cast<cGardenMagicObject*>(this);
  // The place outlines are relative to the station: with it at (400, 300), a pointer at (430, 280)
  // is tested as (30, -20).
  const TPoint r(point.x - position_.x, point.y - position_.y);
  if (level_ == 2 && HitPolygonContains(r, places_[0])) {
    self->SelectSlot(0);
    return true;
  }
  if (level_ == 3) {
    // The first slot is tested first and wins where the two outlines overlap.
    if (HitPolygonContains(r, places_[1])) {
      self->SelectSlot(0);
      return true;
    }
    if (HitPolygonContains(r, places_[2])) {
      self->SelectSlot(1);
      return true;
    }
  }
  // The pointer is over no place, or the level is 1 and there is none: lights go out, the open
  // empty slots show their previews again and the choice returns to 0.
  for (const std::shared_ptr<cSpriteExt>& light : lights_) light->SetVisible(false);
  previews_[0]->SetVisible(slotKind_[0] < 0 && level_ > 1);
  previews_[1]->SetVisible(slotKind_[1] < 0 && level_ == 3);
  garden::SetCount(kSelectedSlot, 0);
  return false;
}

void cGardenMagicObject::OnAction(const TString& actionName, int event) {
  if (actionName == kShopClick) {
    // A locked station ignores the shop's click as well as its hover events.
    if (garden::Count(kMagicLockVar) != 0) return;
    if (event == 1) {
      SetBadgeVisible(level_ != 3);
      SetSlotEffects(false, false);
      ShowGhosts();
      for (int s = 0; s < kSlots; ++s) {
        lights_[s]->SetVisible(false);
        previews_[s]->SetVisible(false);
      }
      // OnContextChanged ignores 0 for this variable, so the previews hidden just above stay
      // hidden.
      garden::SetCount(kSelectedPotion, 0);
    } else if (event == 4) {
      ShowRollover(true);
      garden::PlaySound(TString("audio/sfx/shop/magic_station_rollover.ogg"));
    } else if (event == 5) {
      ShowRollover(false);
    }
  } else if (actionName == "BuyPotion") {
    if (event != 1) return;
    // The effects mark every open slot, filled or not, while the previews below appear only in
    // empty ones. Ghosts make way for the previews.
    SetSlotEffects(level_ >= 2, level_ == 3);
    for (const std::shared_ptr<cSpriteExt>& ghost : ghosts_) ghost->SetVisible(false);
    ShowPreviews();
  } else if (actionName == "UIClick") {
    if (event != 1) return;
    ShowRollover(false);
    SetSlotEffects(false, false);
  } else if (actionName == "FinishGarden") {
    SetBadgeVisible(false);
  } else if (actionName == "StartDay" || actionName == "EndDay") {
    SetSlotEffects(false, false);
    ShowRollover(false);
    // Both ends of the day clear the shop's display; the ghosts are put away for the day and come
    // back at its end.
    if (actionName == "StartDay") {
      SetBadgeVisible(false);
      for (const std::shared_ptr<cSpriteExt>& ghost : ghosts_) ghost->SetVisible(false);
    } else {
      ShowGhosts();
    }
  } else if (actionName == "NullAction") {
    ShowRollover(false);
  }
}

void cGardenMagicObject::Update(float seconds) {
  for (int s = 0; s < kSlots; ++s) {
    // Before the first level there is no record to read, and level_ - 1 would index before the
    // array.
    const TPoint slot = level_ >= 1 ? levels_[level_ - 1].slot[s] : TPoint(0, 0);
    // A hidden sprite's curve stands still and goes on from the same point when it is shown again.
    // The curve's y is added to the slot's: at 50 with a curve value of 3.7, the ghost is drawn at
    // 53.
    if (ghosts_[s]->IsVisible()) {
      ghostCurves_[s]->Advance(seconds);
      float y = 0.0f;
      ghostCurves_[s]->GetY(y);
      ghosts_[s]->SetPositionPoint(TPoint(slot.x, slot.y + Truncated(y)));
    }
    if (previews_[s]->IsVisible()) {
      previewCurves_[s]->Advance(seconds);
      float alpha = 1.0f;
      if (previewCurves_[s]->GetAlpha(alpha)) previews_[s]->SetAlpha(alpha);
    }
  }
  // Potions outside a slot are updated too; with their pictures hidden they have nothing to count
  // or animate.
  for (const auto& slot : potions_)
    for (const std::unique_ptr<cMagicPotion>& potion : slot) potion->Update(seconds);
}
