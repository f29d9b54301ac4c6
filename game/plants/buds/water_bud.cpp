/*
 * Builds one collectable drop from a main sprite, a half-transparent highlight child and a
 * particle effect, all hidden until Ripen shows the sprite and starts the effect. Update then
 * advances the growth curve and, once the drop is full size, may raise a one-time hint. Mouse
 * events arrive through OnAction, which changes highlight and cursor and hands a click to Collect.
 * Collect compares "water" with the barrel's capacity and either takes the drop or refuses it.
 * Action tags carry the clickable state between these steps: Ripen adds the click tag, a refusal
 * removes it, and a later fall of "water" restores it.
 */
#include "game/plants/buds/water_bud.h"

#include "engine/ui/string_table.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/world/world.h"

namespace {

using garden::kGameClick;
using garden::kHintClickMe;
constexpr const char* kWater = "water";
constexpr const char* kHint = "hint_click_water_plant";
// The drop's effect pool, stepped on the game timer's clock.
constexpr const char* kWaterBudPool = "water_bud";

TString BudValue(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

// Without a string table the label itself is returned, so the fly text still has something to
// show.
TString BudText(const char* label, const TString& argument = TString()) {
  TStringTable* strings = GetStringTable();
  return strings ? strings->GetString(TString(label), argument) : TString(label);
}

}  // namespace

// The address of the local static is the type's identity; its value 0 plays no part.
cGameClassId cBudWater::TypeId() {
  static const char token = 0;
  return &token;
}

cBudWater::cBudWater(const cIniFile& ini, const TString& section) {
  Register();
  main_ = cSpriteExt::CreateTextured(kMainLayer, BudValue(ini, section, "tex_normal"));
  main_->SetVisible(false);
  highlight_ = cSpriteExt::CreateTextured(1, BudValue(ini, section, "tex_highlight"));
  highlight_->SetVisible(false);
  highlight_->SetAlpha(0.5f);
  highlight_->SetBlendMode(2);
  // As a child of main_, the highlight needs no placing of its own: PlaceAt moves main_ alone.
  main_->AddChild(highlight_);

  effect_ = TFxSprite::Create(kMainLayer, TString(kEffect), TString(kWaterBudPool));
  effect_->locusPinned = true;
  effect_->Deactivate();
  cTimerManager* timers = cTimerManager::FindInstance();
  if (cTimer* game = timers ? timers->GetTimer(TString("game"), TString("game")) : nullptr)
    if (TFxSpriteAnimTask* pool = GetFXPool(TString(kWaterBudPool))) pool->SetClock(game->GetClock());

  curveFile_ = BudValue(ini, section, "curve_set_name");
  ReadHitPolygonSection(ini, BudValue(ini, section, "rect"), polygon_);
  SetHitPolygon(polygon_);

  // listening_ records that the listener was really added, so the destructor removes it under the
  // same condition.
  if (cContextManager* vars = cContextManager::GetInstance()) {
    vars->AddListener(TString(kWater), this);
    listening_ = true;
  }
  cWorld* world = cWorld::GetInstance();
  if (std::shared_ptr<cSpriteHolder> holder = world ? world->GetHolder(TString("objects")) : nullptr) {
    holder->AddSprite(main_);
    holder->AddSprite(effect_);
    // A weak reference, so the bud doesn't keep the holder alive; PlaceAt and the destructor lock
    // it before use.
    holder_ = holder;
  }
}

cBudWater::~cBudWater() {
  Unregister();
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock(); holder && cWorld::GetInstance()) {
    holder->RemoveSprite(main_);
    holder->RemoveSprite(effect_);
  }
  if (cContextManager* vars = cContextManager::GetInstance(); vars && listening_)
    vars->RemoveListener(TString(kWater), this);
}

void cBudWater::Ripen() {
  ripe_ = true;
  AddActionTag(TString(kGameClick));
  effect_->Activate();
  main_->SetVisible(true);
  main_->StartCurve(curveFile_, TString(), false, false);
  main_->UpdateCurve(0.0f);
  main_->SetCurveInfinite();
  garden::PlaySound("audio/sfx/game/water_plant_ready.ogg");
}

// The action tags stay on here. DropTagsIfHidden takes them off at the next event 5 or 2, when it
// finds main_ invisible.
void cBudWater::Hide() {
  ripe_ = false;
  main_->SetVisible(false);
  highlight_->SetVisible(false);
  effect_->Deactivate();
}

void cBudWater::Update(float seconds) {
  main_->UpdateCurve(seconds);
  // The hint waits for a counter of 0 and a fully grown drop: at scale 0.8 nothing happens, at 1.0
  // it goes ahead. Collect sets the counter to 2, which closes this path for good unless something
  // resets it.
  if (garden::Count(kHint) != 0 || main_->GetScale().x < 1.0f) return;
  AddActionTag(TString(kHintClickMe));
  // The panel above the beds, the arrow beside the drop on the side with
  // more room, while the drop hangs ripe.
  const bool right = GetPosition().x <= 640;
  // A drop at x = 640 still counts as left, giving offset 5 and angle 90; at x = 641 they become
  // -5 and -90.
  if (cHintManager* hints = cHintManager::FindInstance())
    hints->ForceGardenHint(TString(kHint), cHintSubject::Of(
                                               *this, [this] { return IsRipe(); }, TPoint(right ? 5 : -5, 0),
                                               right ? 90.0f : -90.0f));
}

// Object, sprite and effect each hold a position of their own, so all three are set together. The
// layer serves twice, as the sprite's drawing layer and as the object's priority.
void cBudWater::PlaceAt(const TPoint& position, int layer) {
  SetPosition(position);
  main_->SetPositionPoint(position);
  effect_->locus.value = PointToVec2(position);
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock()) holder->SetSpriteLayer(main_, layer);
  SetPriority(layer);
}

void cBudWater::OnContextChanged(const TString& name, int oldValue, int newValue) {
  (void)name;
  // A fall such as 10 to 9 means there is room again, so a ripe drop refused earlier becomes
  // clickable. A rise such as 8 to 9 changes nothing. The name needs no check because "water" is
  // the one variable listened to.
  if (newValue < oldValue && ripe_) AddActionTag(TString(kGameClick));
}

void cBudWater::DropTagsIfHidden() {
  // Visibility decides, so a drop refused by a full barrel, still visible, passes through here
  // unchanged.
  if (main_->IsVisible()) return;
  RemoveActionTag(TString(kGameClick));
  RemoveActionTag(TString(kHintClickMe));
}

void cBudWater::OnAction(const TString& actionName, int event) {
  // The hint action counts only while its tag is on; Collect removes that tag, and later hint
  // events then stop here.
  if (!(actionName == kGameClick) && !(actionName == kHintClickMe && HasActionTag(TString(kHintClickMe))))
    return;
  switch (event) {
    case 4:
      highlight_->SetVisible(true);
      ShowHand(true);
      garden::SetActionCursor(TString("basket0"));
      break;
    case 5:
      highlight_->SetVisible(false);
      garden::SetActionCursor(TString());
      DropTagsIfHidden();
      break;
    case 3:
      // The cursor is set before Collect because a refusal there puts the plain cursor back, which
      // must come last.
      garden::SetActionCursor(TString("basket1"));
      Collect();
      break;
    case 2:
      garden::PlainCursor(*this);
      DropTagsIfHidden();
      break;
    default: break;
  }
}

void cBudWater::Collect() {
  cContextManager* vars = cContextManager::GetInstance();
  if (!vars) return;
  // The first click ends the hint whether or not the barrel has room.
  if (vars->GetCount(TString(kHint)) < 2) {
    RemoveActionTag(TString(kHintClickMe));
    vars->SetItemCount(TString(kHint), 2);
  }
  const TPoint at = GetPosition();
  // With capacity 10, a count of 9 takes the drop and becomes 10; at 10 the test fails and the
  // refusal below runs.
  if (vars->GetCount(TString(kWater)) < vars->GetCount(TString("waterbarrel_capacity"))) {
    vars->SupplyItem(TString(kWater), 1);
    vars->SupplyItem(TString("water_plant_clicked"), 1);
    new cFxFlyText(at, BudText("fly_text_harvest_water", TString("1")),
                   TString::Format("bud_%d", RandRange(1, 4)));
    Hide();
    new cFxFlyImage(TString("fx/light_blue_dot"), PointToVec2(at), TVec2(960.0f, 635.0f), TString(),
                    TString(), TString(), TString(), 0, 0.0f, TString("effect"), 1.0f);
    garden::PlaySound("audio/sfx/game/water_plant_click.ogg");
    ShowHand(false);
    return;
  }
  new cFxFlyText(at, BudText("fly_text_jug_full"), TString::Format("bud_%d", RandRange(1, 4)));
  garden::PlaySound("audio/sfx/game/plant_is_dead.ogg");
  // ripe_ stays true while the tags go, and that pair of states is what OnContextChanged looks for
  // when water is used.
  RemoveActionTag(TString(kGameClick));
  RemoveActionTag(TString(kHintClickMe));
  garden::PlainCursor(*this);
  highlight_->SetVisible(false);
  // Replaying the last mouse position after the tags are gone lets the manager judge the spot
  // under the pointer anew without waiting for a real movement.
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
    objects->OnMouseMove(objects->GetLastMousePosition());
}
