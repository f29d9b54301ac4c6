/*
 * Turns two watched variables, the barrel's level and the garden's water, into sprites, a click
 * area and a published capacity. The constructor loads the settings of each level and builds the
 * sprites, but no level is in force until OnContextChanged hands one to ApplyLevel. From then on
 * level_ picks the record in levels_ that Capacity, SetLid, Refill and the gauge work from, and
 * notifications redraw the gauge through ShowWater. OnAction drives the rollover, the lid at the
 * day's start and end, and the rain, which adds water through garden::Supply and leaves the
 * drawing to the listener.
 */
#include "game/plants/buildings/water_barrel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"
#include "engine/ui/window_manager.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/water_support.h"

namespace {

constexpr const char* kBarrelLevelVar = "lvl_water_barrel";
constexpr const char* kWater = "water";
constexpr const char* kCapacityVar = "waterbarrel_capacity";
constexpr const char* kBarrelRolloverSound = "audio/sfx/shop/jug_rollover.ogg";
// The lid effect's own pool, stepped on the interface timer's clock.
constexpr const char* kLidPool = "water_barrel";
// What a script field reads as when the script does not give it.
constexpr const char* kMissing = "\x01missing";

}  // namespace

using namespace water_support;

// The address of the static token is the id, so it is unique to this class and its value is never
// read.
cGameClassId cGardenWaterBarrel::TypeId() {
  static const char token = 0;
  return &token;
}

cGardenWaterBarrel::cGardenWaterBarrel(const TString& configPath) {
  TScript script;
  if (!configPath.IsEmpty() && !script.RunScript(configPath))
    LogPrintf("water barrel: the script \"%s\" could not be run; the barrel has no settings", configPath);
  std::unique_ptr<TLuaTable> table = script.GetGlobalTable("waterbarrel");
  if (!table) LogPrintf("water barrel: \"%s\" defines no table \"waterbarrel\"", configPath);
  const cIniFile& ini = Ini(table ? table->GetString("graphics", TString()) : TString());
  if (table) {
    rolloverName_ = table->GetString("rollover_pnl_name", TString());
    SetHitPriority(Truncated(table->GetNumber("click_layer", 0.0)));
  }
  // -1 stands for no refill in the table, which is different from a refill of 0: 0 is a valid
  // setting that turns the rain off.
  const int tableRefill = table ? ReadRefill(*table, configPath) : -1;

  // Without a table the level records keep capacity 0 and refill 0, not the defaults, so the
  // barrel neither opens its lid nor takes rain.
  for (int i = 1; i <= kLevels; ++i) {
    Level& level = levels_[i - 1];
    if (table) {
      const TString field = TString::Format("lvl_%d.capacity", i);
      std::unique_ptr<TLuaTable> lvl = table->GetTable(TString::Format("lvl_%d", i).CStr());
      if (lvl)
        level.capacity =
            GetScriptWholeFigure(*lvl, "capacity", configPath, field, kCountFigure, kDefaultCapacity[i - 1]);
      else
        level.capacity =
            CheckWholeFigure(configPath, field, false, TString(), kCountFigure, kDefaultCapacity[i - 1]);
      // The capacity has to be read before this line, as it is the last fallback. With capacity 10
      // and no refill anywhere, the level gets 10; with a table refill of 4 it gets 4.
      level.refill = tableRefill >= 0 ? tableRefill : level.capacity;
      if (lvl && lvl->GetString("refill", TString(kMissing)) != TString(kMissing))
        level.refill = GetScriptWholeFigure(*lvl, "refill", configPath, TString::Format("lvl_%d.refill", i),
                                            kCountFigure, level.refill);
    }
    const TString section = TString::Format("LEVEL_%d", i);
    level.texNormal = Value(ini, section, "tex_normal");
    level.texHighlight = Value(ini, section, "tex_highlight");
    level.texOpenNormal = Value(ini, section, "tex_open_normal");
    level.texOpenHighlight = Value(ini, section, "tex_open_highlight");
    level.texProgress = Value(ini, section, "tex_progress");
    ReadHitPolygonSection(ini, section + TString("_RECT"), level.polygon);
  }

  position_ = ParsePoint(Value(ini, "GRAPHICS", "position"), TPoint(0, 0));
  fillOffset_ = ParsePoint(Value(ini, "GRAPHICS", "progress_off"), TPoint(0, 0));
  const int layer = GetIniLayer(ini, TString("GRAPHICS"), TString("layer"));

  body_ = cSpriteExt::Create(layer);
  highlight_ = cSpriteExt::Create(1);
  highlight_->SetBlendMode(2);
  highlight_->SetVisible(false);
  // As a child of body_, the highlight is not handed to the layer or removed from it on its own.
  body_->AddChild(highlight_);
  fill_ = cSpriteExt::Create(layer + 2);
  hoverFill_ = cSpriteExt::Create(layer + 3);
  hoverFill_->SetVisible(false);

  const TVec2 at = ParseVec2(Value(ini, "FX_OPEN", "position"));
  openEffect_ = TFxSprite::Create(GetIniLayer(ini, TString("FX_OPEN"), TString("layer")),
                                  Value(ini, "FX_OPEN", "script"), TString(kLidPool));
  openEffect_->locus.value = at;
  openEffect_->locusPinned = true;
  RunPoolOn(kLidPool, "ui", "UI");
  // The effect stays off until SetLid(true) activates it.
  openEffect_->Deactivate();

  // The layer is remembered weakly, so the barrel does not keep it alive and the destructor can
  // take the sprites out of the same one.
  if (std::shared_ptr<cSpriteHolder> holder = garden::Layer("interface")) {
    holder->AddSprite(body_);
    holder->AddSprite(fill_);
    holder->AddSprite(hoverFill_);
    holder->AddSprite(openEffect_);
    holder_ = holder;
  }
  // Provisional places: ApplyLevel moves both gauges once it knows the height of the fill picture.
  body_->SetPositionPoint(position_);
  fill_->SetPositionPoint(TPoint(position_.x + fillOffset_.x, position_.y + fillOffset_.y));
  hoverFill_->SetPositionPoint(TPoint(position_.x + kHoverFillX, position_.y + kHoverFillY));
  SetPosition(position_);

  // The panel may go away before the barrel does, so the raw pointer is stored with a watch that
  // HitTest checks before using it.
  if (cBitmapVisual* picture = FindPanelChild<cBitmapVisual>(rolloverName_, "picture")) {
    picture_ = picture;
    pictureAlive_ = picture->WatchAlive();
  }

  for (const char* tag : {"ShopClick", "ActWaterTutorial", "StartDay", "EndDay", "NightRain", "NullAction"})
    AddActionTag(TString(tag));
  if (cContextManager* vars = cContextManager::GetInstance()) {
    vars->AddListener(TString(kBarrelLevelVar), this);
    vars->AddListener(TString(kWater), this);
    listening_ = true;
  }
  if (!rolloverName_.IsEmpty()) cControlCommands::DisableControl(rolloverName_);
  // Registered last, when the sprites, settings and listeners are in place.
  Register();
}

// The listeners must go, or the context manager would keep a pointer to a destroyed barrel. The
// sprites are taken out only while both the world and their layer still exist.
cGardenWaterBarrel::~cGardenWaterBarrel() {
  Unregister();
  if (cContextManager* vars = cContextManager::GetInstance(); vars && listening_) {
    vars->RemoveListener(TString(kBarrelLevelVar), this);
    vars->RemoveListener(TString(kWater), this);
  }
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock(); holder && cWorld::GetInstance()) {
    holder->RemoveSprite(body_);
    holder->RemoveSprite(fill_);
    holder->RemoveSprite(hoverFill_);
    holder->RemoveSprite(openEffect_);
  }
}

// Accepts the text only if strtod consumes all of it and the value is whole and within range: "12"
// gives 12, while "2.5", "12x" and "1001" are logged and give kDefaultRefill. The range check also
// keeps the cast to int in bounds.
int cGardenWaterBarrel::ReadRefill(const TLuaTable& table, const TString& configPath) {
  // Read as its text: a number and a word both have one, and a word is no
  // refill (as a number it would read as 0).
  const TString text = table.GetString("refill", TString(kMissing));
  if (text == TString(kMissing)) return -1;
  const char* begin = text.CStr();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // Whole numbers only, and not past what a day could ever use.
  if (end != begin && *end == '\0' && std::isfinite(value) && value >= 0.0 && value <= kMaxRefill &&
      value == std::floor(value))
    return static_cast<int>(value);
  LogPrintf("water barrel: the refill of \"%s\" is not a whole number from 0 to %d; %d water a night is used",
            configPath, kMaxRefill, kDefaultRefill);
  return kDefaultRefill;
}

// Adds the smaller of the refill and the free room: with capacity 10, water 7 and refill 5 it
// supplies 3. Water already at or above the capacity is left alone, so the rain never takes any
// away.
void cGardenWaterBarrel::Refill() {
  const int capacity = Capacity();
  const int water = garden::Count(kWater);
  const int refill = GetRefill();
  if (capacity <= 0 || water >= capacity || refill <= 0) return;
  garden::Supply(TString(kWater), std::min(refill, capacity - water));
}

bool cGardenWaterBarrel::WantsWater() const {
  const int capacity = Capacity();
  return capacity > 0 && garden::Count(kWater) < capacity;
}

// Needs an applied level, since level 0 would index before levels_. It also loads the closed or
// open pictures of the current level, so ApplyLevel calls it even when the lid is already closed.
void cGardenWaterBarrel::SetLid(bool open) {
  if (level_ < 1) return;
  const Level& record = levels_[level_ - 1];
  open_ = open;
  body_->SetTextureByName(open ? record.texOpenNormal : record.texNormal);
  highlight_->SetTextureByName(open ? record.texOpenHighlight : record.texHighlight);
  if (open)
    openEffect_->Activate();
  else
    openEffect_->Deactivate();
}

void cGardenWaterBarrel::ApplyLevel(int level) {
  // A full barrel made larger (an upgrade of a standing barrel) is full at
  // its new size: the night's rain that filled it fills the larger one too,
  // so the day after an upgrade starts with what the shop's panel says the
  // barrel holds. A barrel the rain left short keeps its water.
  const int before = level_ != 0 ? levels_[level_ - 1].capacity : 0;
  // Must be worked out before level_ changes. Going from capacity 5 to 10 with 5 water counts as
  // full and gets 5 more below; with 4 water it keeps 4 and the lid opens. The first level applied
  // never counts as full.
  const bool wasFull = level_ != 0 && before > 0 && garden::Count(kWater) >= before;
  if (level_ != 0) garden::PlaySound(TString("audio/sfx/game/object_restored.ogg"));
  // Set before the calls below, because SetLid, WantsWater and Capacity all look up their record
  // through level_.
  level_ = level;
  const Level& record = levels_[level - 1];
  garden::SetCount(kCapacityVar, record.capacity);
  SetHitPolygon(record.polygon);
  SetLid(false);

  // The crop left by the previous level is cleared so that GetRect below measures the whole new
  // picture.
  for (const std::shared_ptr<cSpriteExt>& gauge : {fill_, hoverFill_}) {
    gauge->ClearSourceRect();
    gauge->ClearOffset();
    gauge->SetTextureByName(record.texProgress);
    gauge->ClearSourceRect();
    gauge->ClearOffset();
  }
  fillRect_ = TRect(0, 0, 0, 0);
  if (fill_->GetTexture()) {
    TRect drawn;
    fill_->GetRect(drawn, TDrawSpec(), 0);
    // Moved to left and top 0, as SetFill requires. Without a texture the rectangle stays empty
    // and the gauge has no height.
    fillRect_ = TRect(0, 0, drawn.right - drawn.left, drawn.bottom - drawn.top);
  }
  // SetFill anchors the gauge at its bottom centre, so the anchor goes half a picture below the
  // configured point. An 80 high picture is anchored 40 lower, which puts its centre on that point
  // when full.
  const int half = fillRect_.bottom / 2;
  const TPoint gaugeAt(position_.x + fillOffset_.x, position_.y + fillOffset_.y + half);
  fill_->SetPositionPoint(gaugeAt);
  hoverFill_->SetPositionPoint(gaugeAt);

  const int water = garden::Count(kWater);
  if (wasFull && record.capacity > water) garden::Supply(TString(kWater), record.capacity - water);
  if (WantsWater()) SetLid(true);
}

// Closes an open lid once the barrel is full but never opens one; that is left to ApplyLevel and
// "EndDay".
void cGardenWaterBarrel::ShowWater() {
  const int capacity = Capacity();
  const int water = garden::Count(kWater);
  // No capacity: an empty gauge (the lid stays as it is: closed, since
  // such a level never opens it).
  const double fraction = capacity > 0 ? static_cast<double>(water) / capacity : 0.0;
  if (capacity > 0 && water >= capacity && open_) SetLid(false);
  SetFill(*fill_, fraction, fillRect_);
  SetFill(*hoverFill_, fraction, fillRect_);
}

void cGardenWaterBarrel::SetFill(cSpriteExt& sprite, double fraction, const TRect& rect) {
  // Written as a negated comparison so that a NaN fraction also becomes 0.
  if (!(fraction >= 0.0)) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  const int height = rect.bottom - rect.top;
  // Rows above the cut are hidden. At height 80 and fraction 0.25 the cut is 60, so rows 60 to 80
  // show and the offset's y is 20; the offset shrinks with the visible part, which keeps the
  // bottom edge in place.
  const int cut = SaturateToInt(std::trunc(height - fraction * height));
  sprite.SetSourceRect(rect.left, cut, rect.right, rect.bottom);
  sprite.SetOffset(
      TVec2(0.5f * static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - cut)));
}

void cGardenWaterBarrel::OnContextChanged(const TString& name, int oldValue, int newValue) {
  (void)oldValue;
  // A repeat of the current level is not applied again, which would replay the sound and reset the
  // lid. A bad level leaves the old one in force.
  if (name == kBarrelLevelVar && newValue != level_) {
    if (newValue >= 1 && newValue <= kLevels)
      ApplyLevel(newValue);
    else
      ReportBadLevel("water barrel", kBarrelLevelVar, newValue);
  }
  // Runs after a level change too, since a new capacity changes the fraction even when the water
  // is the same.
  if (level_ >= 1) ShowWater();
}

void cGardenWaterBarrel::ShowRollover(bool show) {
  highlight_->SetVisible(show);
  hoverFill_->SetVisible(show);
  if (!rolloverName_.IsEmpty()) {
    if (show)
      cControlCommands::ForceShowControl(rolloverName_);
    else
      cControlCommands::ForceHideControl(rolloverName_);
  }
  // HitTest reads this flag to decide whether the panel's picture counts as part of the barrel.
  hovered_ = show;
}

void cGardenWaterBarrel::OnAction(const TString& actionName, int event) {
  if (actionName == "ShopClick") {
    if (event == 4) {
      ShowRollover(true);
      garden::PlaySound(TString(kBarrelRolloverSound));
    } else if (event == 5) {
      ShowRollover(false);
    }
  } else if (actionName == "UIClick") {
    if (event != 1) return;
    ShowRollover(false);
  } else if (actionName == "StartDay") {
    ShowRollover(false);
    if (level_ >= 1) SetLid(false);
  } else if (actionName == "EndDay") {
    ShowRollover(false);
    // Checked before the night's rain is counted in; if rain then fills the barrel, ShowWater
    // closes the lid on the water notification.
    if (level_ >= 1 && WantsWater()) SetLid(true);
  } else if (actionName == "NightRain") {
    if (level_ >= 1) Refill();
  } else if (actionName == "ActWaterTutorial") {
    if (event == 4) {
      ShowHand(true);
      ShowRollover(true);
      garden::PlaySound(TString(kBarrelRolloverSound));
      garden::SetCount("hint_water_reserve", 2);
    } else if (event == 5) {
      ShowRollover(false);
      // Moves on only if the hint group is active and the 2 set on event 4 is still there. The
      // group is 0 while the other two variables change and returns to 1 last, so keep this order.
      // The reserve ends at 0, so a second event 5 without a new event 4 does nothing.
      if (garden::Count("hint_group_water") == 1 && garden::Count("hint_water_reserve") == 2) {
        garden::SetCount("hint_group_water", 0);
        garden::SetCount("hint_water_reserve", 1);
        garden::SetCount("hint_buy_water", 0);
        garden::SetCount("hint_water_reserve", 0);
        garden::SetCount("hint_group_water", 1);
      }
    }
  } else if (actionName == "NullAction") {
    if (!rolloverName_.IsEmpty()) cControlCommands::ForceHideControl(rolloverName_);
  }
}

// While the rollover shows, its picture also counts as a hit, so the pointer can move from the
// barrel onto it without leaving the object.
bool cGardenWaterBarrel::HitTest(const TPoint& point) const {
  if (cGameObject::HitTest(point)) return true;
  return hovered_ && picture_ && IsAlive(pictureAlive_) && picture_->cGameObject::HitTest(point);
}
