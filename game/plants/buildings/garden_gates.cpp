/*
 * Shows gems on a garden's gates as their level rises, then plays the opening and lets the player
 * leave. OnContextChanged follows the level and calls BeginOpening at kOpenLevel; Update carries
 * the rest over many calls, lighting one glow per timer run, starting the curves through
 * StartValves and setting gatesOpen_ when the finish is due. OnAction ignores the finish action
 * until that flag is set. The order of the stages rests on opening_, gemsLit_, valvesStarted_,
 * valvesDone_ and finishPending_.
 */
#include "game/plants/buildings/garden_gates.h"

#include <set>

#include "engine/core/log.h"
#include "engine/script/script.h"
#include "engine/ui/window_manager.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/water_support.h"

namespace {

constexpr const char* kSection = "MAGIC_GATES";
constexpr const char* kFinish = "FinishGarden";
using garden::kShopClick;
constexpr int kActionStarted = 1;
constexpr int kMouseUp = 2;
constexpr int kHoverEnter = 4;
constexpr int kHoverLeave = 5;
// Every planted flower of the garden lies within this of (0, 0).
constexpr float kFertilizeRadius = 2000.0f;

// What the opening says to the interface's script, in order.
constexpr const char* kOpeningScript[] = {
    "MakeSunShine();",
    "fn_InterfacePanels_Hide();",
    "EnableWindow('start_day', false);",
    "EnableWindow('start_fx', false);",
    "EnableWindow('sell_flowers', false);",
    "EnableWindow('pic_sell_flowers', false);",
    "EnableWindow('start_fx', false);",
};

// Does nothing when there is no window manager or it has no script, so the opening can run without
// an interface.
void RunInterfaceScript(const char* code) {
  TWindowManager* windows = TWindowManager::GetInstance();
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr) script->DoLuaString(TString(code));
}

}  // namespace

using namespace water_support;

// Builds one sprite tree under door_: the holder with its gems, each gem with its glow, and the
// two valves. Only door_ is added to the layer and removed from it; the others follow as its
// children.
cGardenGatesBuilding::cGardenGatesBuilding(const TString& iniName) {
  const cIniFile& ini = Ini(iniName);
  const TString section(kSection);
  auto value = [&](const char* key) { return Value(ini, section, key); };
  auto point = [&](const TString& key) { return ParsePoint(Value(ini, section, key.CStr()), TPoint(0, 0)); };

  rollover_ = value("rollover");
  door_ = cSpriteExt::Create(GetIniLayer(ini, section, TString("layer")));
  door_->SetTextureByName(value("tex_door"));
  gemHolder_ = cSpriteExt::Create(GetIniLayer(ini, section, TString("gem_layer")));
  gemHolder_->SetTextureByName(value("tex_gem_holder"));
  gemHolder_->SetPositionPoint(point(TString("pos_gem_holder")));
  door_->AddChild(gemHolder_);
  for (int i = 1; i <= kGems; ++i) {
    std::shared_ptr<cSpriteExt>& gem = gems_[i - 1];
    gem = cSpriteExt::Create(1);
    gem->SetTextureByName(value(TString::Format("tex_gem_%d", i).CStr()));
    gemHolder_->AddChild(gem);
    gem->SetPositionPoint(point(TString::Format("pos_gem_%d", i)));
    // Gem and glow are hidden separately: the gem appears with the gates' level, its glow only
    // during the opening.
    gem->SetVisible(false);
    std::shared_ptr<cSpriteExt>& glow = gemFx_[i - 1];
    glow = cSpriteExt::Create(-1);
    glow->SetTextureByName(value("tex_gem_fx"));
    glow->SetVisible(false);
    glow->SetBlendMode(2);
    gem->AddChild(glow);
  }
  // The setting is in milliseconds and the timer counts seconds: 500 becomes 0.5.
  gemTimer_.SetSingle(value("fx_delay").ToFloat() / 1000.0f);

  leftValve_ = cSpriteExt::Create(-3);
  leftValve_->SetTextureByName(value("tex_left"));
  leftValve_->SetPositionPoint(point(TString("pos_left")));
  rightValve_ = cSpriteExt::Create(-3);
  rightValve_->SetTextureByName(value("tex_right"));
  rightValve_->SetPositionPoint(point(TString("pos_right")));
  door_->AddChild(leftValve_);
  door_->AddChild(rightValve_);

  valveCurveSet_ = value("crv_set_valves");
  leftValveCurve_ = value("crv_valve_left");
  rightValveCurve_ = value("crv_valve_right");
  gemHolderCurve_ = value("crv_valve_gem_holder");

  const TPoint position = point(TString("position"));
  door_->SetPositionPoint(position);
  SetPosition(position);
  // The vertical position doubles as the hit priority, so moving the gates in the configuration
  // also changes their rank among clickable objects.
  SetHitPriority(position.y);
  cHitPolygon polygon;
  ReadHitPolygonSection(ini, TString("RECT"), polygon);
  SetHitPolygon(polygon);

  if (cBitmapVisual* badge = AsWindow<cBitmapVisual>(FindWindow(TString("badge_gates")))) {
    badge_ = badge;
    // The badge window is not owned; Badge() checks this flag before the pointer is used.
    badgeAlive_ = badge->WatchAlive();
  }

  if (std::shared_ptr<cSpriteHolder> holder = garden::Layer("buildings")) {
    holder->AddSprite(door_);
    holder_ = holder;
  }
  if (cContextManager* vars = cContextManager::GetInstance()) {
    vars->AddListener(TString(kLevelVar), this);
    listening_ = true;
  }
  // The finish tag is present from the start, but OnAction does nothing with it until gatesOpen_
  // is set.
  for (const char* tag : {kShopClick, "StartDay", "EndDay", kFinish}) AddActionTag(TString(tag));
  Register();
}

cGardenGatesBuilding::~cGardenGatesBuilding() {
  if (cContextManager* vars = cContextManager::GetInstance(); vars && listening_)
    vars->RemoveListener(TString(kLevelVar), this);
  // The layer is held weakly and touched only while the world exists, since either may be gone
  // before the gates.
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock(); holder && cWorld::GetInstance())
    holder->RemoveSprite(door_);
  Unregister();
}

cBitmapVisual* cGardenGatesBuilding::Badge() const {
  return badge_ && IsAlive(badgeAlive_) ? badge_ : nullptr;
}

void cGardenGatesBuilding::SetBadgeVisible(bool visible) {
  if (cBitmapVisual* badge = Badge()) badge->SetVisible(visible);
}

void cGardenGatesBuilding::OnContextChanged(const TString& name, int oldValue, int newValue) {
  (void)oldValue;
  if (name != TString(kLevelVar) || newValue == gatesLevel_) return;
  // Stored before anything else happens, so that a repeat of the same value is ignored and cannot
  // start the opening twice.
  gatesLevel_ = newValue;
  if (newValue > kOpenLevel) {
    // Shared by all gates, so each value past the open level is logged once per run of the
    // program.
    static std::set<int> reported;
    if (reported.insert(newValue).second)
      LogPrintf("gates: \"%s\" is %d, past the %d of open gates; the five gems show and nothing opens",
                kLevelVar, newValue, kOpenLevel);
  }
  // Gem i shows once the level is above i: level 3 shows gems 1 and 2. Gems are never hidden again
  // here, while the glow windows below are also stopped when the level falls.
  for (int i = 1; i <= kGems && i < newValue; ++i) gems_[i - 1]->SetVisible(true);
  for (int i = 1; i <= kGems; ++i)
    if (cWndFxSprite* glow = AsWindow<cWndFxSprite>(FindWindow(TString::Format("gate_gem_%d_fx", i)))) {
      if (i < gatesLevel_)
        glow->Start();
      else
        glow->Stop();
    }
  if (gatesLevel_ == kOpenLevel) BeginOpening();
}

// Starts the opening; Update plays it. The flag and the timer are set before the object manager is
// looked up, so the animation runs even without one.
void cGardenGatesBuilding::BeginOpening() {
  for (const char* code : kOpeningScript) RunInterfaceScript(code);
  opening_ = true;
  gemTimer_.Draw();
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return;
  objects->BroadcastAction(new cActFertilize(TString("SuperFertilize"), TVec2(0.0f, 0.0f), kFertilizeRadius));
  // Started already now, though the gates cannot be used yet: OnAction drops its events until
  // Update has set gatesOpen_.
  objects->GM_StartPersistentAction(TString(kFinish));
}

void cGardenGatesBuilding::StartValves() {
  valvesStarted_ = true;
  gemHolder_->StartCurve(valveCurveSet_, gemHolderCurve_, false, false);
  leftValve_->StartCurve(valveCurveSet_, leftValveCurve_, false, false);
  rightValve_->StartCurve(valveCurveSet_, rightValveCurve_, false, false);
  // In garden 2 the finish does not wait for the curves. Update acts on this flag in the same call
  // and starts the action again when the valves come to rest.
  if (garden::Count("curr_garden") == 2) finishPending_ = true;
}

void cGardenGatesBuilding::Update(float seconds) {
  if (opening_ && gemsLit_ < kGems) {
    // At most one gem lights per call, however long the frame. BeginOpening drew the timer, so the
    // first gem also waits one full delay.
    if (gemTimer_.IsExpired()) {
      const std::shared_ptr<cSpriteExt>& glow = gemFx_[gemsLit_];
      glow->SetVisible(true);
      glow->StartCurve(TString(kGemCurves), TString(), false, false);
      glow->SetCurveInfinite();
      gemTimer_.Draw();
      // gemsLit_ is both the count and the index of the next glow, so it grows only after the glow
      // was used; the last gem sets the valves moving.
      if (++gemsLit_ == kGems) StartValves();
    } else {
      gemTimer_.Advance(seconds);
    }
  }
  if (gemsLit_ == kGems && valvesStarted_ && !valvesDone_) {
    // All three curves advance together while any of them runs. They are asked again after the
    // update, so the call that ends the last one also finishes the opening.
    const bool running =
        gemHolder_->IsCurveRunning() || leftValve_->IsCurveRunning() || rightValve_->IsCurveRunning();
    if (running) {
      gemHolder_->UpdateCurve(seconds);
      leftValve_->UpdateCurve(seconds);
      rightValve_->UpdateCurve(seconds);
    }
    // Gates whose curves never ran finish here too, or they could never be
    // left.
    if (!gemHolder_->IsCurveRunning() && !leftValve_->IsCurveRunning() && !rightValve_->IsCurveRunning()) {
      // Set once, so the sound and the finish are not repeated on later updates.
      valvesDone_ = true;
      finishPending_ = true;
      garden::PlaySound(TString(kOpenSound));
    }
  }
  if (finishPending_) {
    finishPending_ = false;
    // Set before the action starts, so that a start event sent during that call is not dropped by
    // OnAction.
    gatesOpen_ = true;
    if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
      objects->GM_StartPersistentAction(TString(kFinish));
  }
  // Outside the stages above, so lit glows keep moving after the gates are open.
  for (const std::shared_ptr<cSpriteExt>& glow : gemFx_) glow->UpdateCurve(seconds);
}

void cGardenGatesBuilding::OnAction(const TString& actionName, int event) {
  // The rollover belongs to the shop action and works whether or not the gates are open, so it is
  // handled before the gatesOpen_ test.
  if (actionName == TString(kShopClick)) {
    if (event == kHoverEnter)
      cControlCommands::ForceShowControl(rollover_);
    else if (event == kHoverLeave || event == kActionStarted)
      cControlCommands::ForceHideControl(rollover_);
    return;
  }
  if (actionName == TString("EndDay") || actionName == TString("StartDay")) {
    cControlCommands::ForceHideControl(rollover_);
    return;
  }
  if (actionName != TString(kFinish) || !gatesOpen_) return;
  switch (event) {
    case kHoverEnter:
      ShowHand(true);
      garden::SetActionCursor(TString("eden"));
      SetBadgeVisible(false);
      break;
    case kHoverLeave:
      garden::SetActionCursor(TString());
      SetBadgeVisible(true);
      break;
    case kMouseUp:
      garden::SetActionCursor(TString());
      // Removing the tag before the fade to the map keeps these gates from offering the finish
      // action a second time.
      RemoveActionTag(TString(kFinish));
      RunInterfaceScript("fn_FadeToMap();");
      break;
    case kActionStarted: SetBadgeVisible(true); break;
    default: break;
  }
}
