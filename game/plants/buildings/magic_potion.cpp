/*
 * Runs one potion of one kind in one slot: its pictures, charge icons, recharge animation, click
 * effect and hint. The owner sets its position and recharge time, then calls Install, which reads
 * the charges from the count variable; after that OnAction turns clicks into Use. Use spends a
 * charge and either starts the recharge or, at the last one, clears the slot variable. Update ends
 * the recharge and counts down to the hint. Sprite visibility doubles as state here: the recharge
 * sprite tells whether the potion is recharging, and the normal picture whether it stands in
 * place.
 */
#include "game/plants/buildings/magic_potion.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/script/lua_wrappers.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/water_support.h"

namespace {

using garden::kGameClick;
using garden::kHintClickMe;
constexpr const char* kLeafCurves = "curves/fx_leaf.xml";

}  // namespace

using namespace water_support;

// Each class has its own static token, so comparing addresses is enough to tell the types apart.
cGameClassId cMagicPotion::TypeId() {
  static const char token = 0;
  return &token;
}

// A null table is accepted: the potion then has no command, hint name or hint delay, but its
// sprites are still made, so the other methods need no null checks.
cMagicPotion::cMagicPotion(const TLuaTable* table, const TString& slotVariable, const TString& countVariable)
    : slotVariable_(slotVariable), countVariable_(countVariable) {
  TString section;
  TString graphics;
  if (table) {
    graphics = table->GetString("graphics", TString());
    section = table->GetString("section", TString());
    command_ = table->GetString("lua_cmd", TString());
    hintDelay_ = table->GetString("time_hint", TString()).ToFloat();
    hintName_ = table->GetString("hint_handle", TString());
  }
  const cIniFile& ini = Ini(graphics);
  offset_ = ParsePoint(Value(ini, section, "offset"), TPoint(0, 0));
  const int layer = GetIniLayer(ini, section, TString("layer"));
  chargeTexture_ = Value(ini, section, "tex_charge");

  normal_ = cSpriteExt::CreateTextured(layer, Value(ini, section, "tex_normal"));
  over_ = cSpriteExt::CreateTextured(layer, Value(ini, section, "tex_over"));
  pushed_ = cSpriteExt::CreateTextured(layer, Value(ini, section, "tex_push"));
  // The recharge animation lies one layer above the three pictures and the charge icons two above,
  // so neither is covered by the potion.
  recharge_ = cAnimatedSpriteExt::Create(layer + 1);
  const TString rechargeTexture = Value(ini, section, "tex_recharge");
  if (!rechargeTexture.IsEmpty()) recharge_->SetAnimatedTexture(rechargeTexture);
  for (std::shared_ptr<cSpriteExt>& icon : icons_)
    icon = cSpriteExt::CreateTextured(layer + 2, chargeTexture_);
  // The keys count from 1 and the arrays from 0: off_odd_1 goes to odd_[0].
  for (int i = 0; i < kIcons; ++i) {
    odd_[i] = ParsePoint(Value(ini, section, TString::Format("off_odd_%d", i + 1).CStr()), TPoint(0, 0));
    even_[i] = ParsePoint(Value(ini, section, TString::Format("off_even_%d", i + 1).CStr()), TPoint(0, 0));
  }

  std::shared_ptr<cSpriteHolder> buildings = garden::Layer("buildings");
  holder_ = buildings;
  // Everything joins the layer hidden, since the potion exists long before it may be installed;
  // Install shows what is needed.
  for (const std::shared_ptr<cSpriteExt>& sprite : {normal_, over_, pushed_}) {
    sprite->SetVisible(false);
    if (buildings) buildings->AddSprite(sprite);
  }
  recharge_->SetVisible(false);
  if (buildings) buildings->AddSprite(recharge_);
  for (const std::shared_ptr<cSpriteExt>& icon : icons_) {
    icon->SetVisible(false);
    if (buildings) buildings->AddSprite(icon);
  }

  ReadHitPolygonSection(ini, section + TString("_RECT"), polygon_);
  SetHitPolygon(polygon_);
  SetHitPriority(layer);
  // The click tag is left out on purpose of this list: Install and Ready add it, so that a potion
  // outside a slot or without a charge takes no click.
  for (const char* tag : {"EndDay", "StartDay", "BuyPotion", "ShopClick"}) AddActionTag(TString(tag));
  Register();
}

cMagicPotion::~cMagicPotion() {
  Unregister();
  // The sprites are taken out only if both their layer and the world still exist.
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock(); holder && cWorld::GetInstance()) {
    for (const std::shared_ptr<cSpriteExt>& sprite : {normal_, over_, pushed_}) holder->RemoveSprite(sprite);
    holder->RemoveSprite(recharge_);
    for (const std::shared_ptr<cSpriteExt>& icon : icons_) holder->RemoveSprite(icon);
  }
}

// The hint's variable holds 1 while the hint is due; Use writes 2, which ends that for each potion
// sharing the name.
bool cMagicPotion::HintDue() const { return !hintName_.IsEmpty() && garden::Count(hintName_.CStr()) == 1; }

bool cMagicPotion::IsRecharging() const { return recharge_->IsVisible(); }

// 0 is the normal picture, 1 the one under the pointer, 2 the pressed one. Any other value would
// hide all three.
void cMagicPotion::ShowState(int state) {
  normal_->SetVisible(state == 0);
  over_->SetVisible(state == 1);
  pushed_->SetVisible(state == 2);
}

void cMagicPotion::LayoutCharges() {
  // The count may exceed the number of icons, so it is limited before it is used as an index
  // bound; the parity of this limited number picks the row.
  const int shown = std::clamp(charges_, 0, kIcons);
  // An even count stands on the "odd" row, an odd count on the "even" one.
  const std::array<TPoint, kIcons>& row = shown % 2 == 0 ? odd_ : even_;
  const TPoint at = GetPosition();
  for (int i = 0; i < shown; ++i) icons_[i]->SetPositionPoint(TPoint(at.x + row[i].x, at.y + row[i].y));
}

void cMagicPotion::ShowIcons() {
  const int shown = std::clamp(charges_, 0, kIcons);
  for (int i = 0; i < kIcons; ++i) icons_[i]->SetVisible(i < shown);
}

// Each leaf starts up to 30 units from the potion's position on either axis, and a random number
// names the curve it follows.
void cMagicPotion::SpawnLeaves(const TString& image, int count) {
  const TVec2 at = PointToVec2(GetPosition());
  for (int i = 0; i < count; ++i) {
    const float dx = RandRangeFloat(-30.0f, 30.0f);
    const float dy = RandRangeFloat(-30.0f, 30.0f);
    new cFxParticle(at + TVec2(dx, dy), image, TString(kLeafCurves), TString::Format("%d", RandRange(0, 2)),
                    TString("effect"), 2, 0.0f);
  }
}

// Needs the slot position and the count variable to be set already: the leaves and icons are
// placed from the first, and the charges are read from the second only here.
void cMagicPotion::Install() {
  SpawnLeaves(chargeTexture_, kInstallLeaves);
  installed_ = true;
  ShowState(0);
  recharge_->SetVisible(false);
  // A negative count is taken as no charge.
  charges_ = std::max(0, garden::Count(countVariable_.CStr()));
  if (charges_ > 0)
    AddActionTag(TString(kGameClick));
  else
    LogPrintf("magic potion: installed in \"%s\" with no charge (\"%s\" is %d); it takes no click",
              slotVariable_, countVariable_, garden::Count(countVariable_.CStr()));
  LayoutCharges();
  ShowIcons();
  // The sound is left out for potions put in place while loading_flag is 1.
  if (garden::Count("loading_flag") != 1)
    garden::PlaySound(TString("audio/sfx/game/magic_potion_installs.ogg"));
}

// charges_ keeps its old value, so installed_ is what makes OnAction and Ready refuse from here
// on.
void cMagicPotion::Uninstall() {
  ShowHand(false);
  installed_ = false;
  RemoveActionTag(TString(kGameClick));
  for (const std::shared_ptr<cSpriteExt>& sprite : {normal_, over_, pushed_}) sprite->SetVisible(false);
  recharge_->SetVisible(false);
  for (const std::shared_ptr<cSpriteExt>& icon : icons_) icon->SetVisible(false);
}

// Called for every potion at each level change, installed or not. Icons of a potion not on show
// are left alone, as Install lays them out anyway.
void cMagicPotion::SetSlotPosition(int x, int y) {
  const TPoint at(x + offset_.x, y + offset_.y);
  SetPosition(at);
  for (const std::shared_ptr<cSpriteExt>& sprite : {normal_, over_, pushed_}) sprite->SetPositionPoint(at);
  recharge_->SetPositionPoint(at);
  if (normal_->IsVisible()) LayoutCharges();
}

void cMagicPotion::Ready() {
  // The recharge can end in Update or at the end of the day; either way the click returns only to
  // an installed potion with a charge left.
  if (installed_ && charges_ > 0) AddActionTag(TString(kGameClick));
}

void cMagicPotion::Use(const TString& actionName) {
  // The day's clicks come as "GameClick" even while the hint points here:
  // any use while the hint is due or showing settles it (its deactivation
  // closes it), and a hint not yet fired is not fired afterwards.
  if (actionName == kHintClickMe || HasActionTag(TString(kHintClickMe)) || HintDue()) {
    RemoveActionTag(TString(kHintClickMe));
    hintArmed_ = false;
    if (!hintName_.IsEmpty()) garden::SetCount(hintName_.CStr(), 2);
  }
  ShowState(2);
  ShowHand(false);
  // The variable and charges_ go down together, so the next Install finds the right count.
  if (cContextManager* vars = cContextManager::GetInstance()) vars->RemoveItem(countVariable_, 1);
  --charges_;
  // After the decrement charges_ is the index of the icon just used up: going from 3 to 2 hides
  // icons_[2], and the remaining two are then laid out anew. Charges beyond the number of icons
  // hide none.
  if (charges_ < kIcons) icons_[charges_]->SetVisible(false);
  LayoutCharges();
  if (charges_ <= 0) {
    // The magic object takes the potion out of its slot.
    garden::SetCount(slotVariable_.CStr(), 0);
  } else {
    // The sequence lasts the recharge time set by the station's level. The click tag is gone until
    // Ready restores it, so the potion cannot be used meanwhile.
    recharge_->SetSequence(TString("progress"), rechargeTime_);
    recharge_->SetVisible(true);
    RemoveActionTag(TString(kGameClick));
    ShowState(0);
  }
  garden::PlaySound(TString("audio/sfx/game/magic_potion_click.ogg"));
  TWindowManager* windows = TWindowManager::GetInstance();
  // The command runs last, when the charge is already spent and the slot variable may have been
  // cleared.
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr; script && !command_.IsEmpty())
    script->DoLuaString(command_);
}

void cMagicPotion::OnAction(const TString& actionName, int event) {
  if (actionName == kGameClick || actionName == kHintClickMe) {
    // Only an installed potion with a charge is shown and can be pressed.
    if (!installed_ || charges_ <= 0) return;
    // Event 3 uses the potion, 4 shows the hand and the hover picture, and 2 and 5 go back to the
    // normal picture.
    switch (event) {
      case 3: Use(actionName); break;
      case 2: ShowState(0); break;
      case 4:
        ShowHand(true);
        ShowState(1);
        break;
      case 5: ShowState(0); break;
      default: break;
    }
  } else if (actionName == "EndDay") {
    // The end of the day cuts a running recharge short, so the potion is ready at once and no
    // completion sound plays.
    if (recharge_->IsVisible()) {
      recharge_->SetVisible(false);
      Ready();
    }
  } else if (actionName == "StartDay") {
    // Only arms the hint; Update does the waiting. A potion not on show is passed over.
    if (!hintName_.IsEmpty() && garden::Count(hintName_.CStr()) == 1 && normal_->IsVisible())
      hintArmed_ = true;
  } else if (actionName == "ShopClick") {
    if (event == 1 && charges_ > 0) {
      normal_->SetAlpha(1.0f);
      normal_->SetScale(1.0f, 1.0f);
    }
  } else if (actionName == "BuyPotion") {
    // During a purchase the filled slots step back, at 65 percent alpha and half size; the shop's
    // click above restores them.
    if (event == 1 && charges_ > 0) {
      normal_->SetAlpha(0.65f);
      normal_->SetScale(0.5f, 0.5f);
    }
  }
}

void cMagicPotion::Update(float seconds) {
  // The delay runs only while the normal picture is visible, so hovering pauses it. Once below
  // zero it stays there, and a later StartDay can set the flag but not start the count again.
  if (hintArmed_ && normal_->IsVisible() && hintDelay_ > 0.0f) {
    hintDelay_ -= seconds;
    if (hintDelay_ < 0.0f) hintArmed_ = false;
    // The same kind in the other slot may have settled the hint meanwhile.
    if (hintDelay_ < 0.0f && HintDue()) {
      // With this tag the potion also answers the hint's own click, which OnAction treats like a
      // normal one; Use takes the tag away again.
      AddActionTag(TString(kHintClickMe));
      // The card stays while the potion waits to be used.
      if (cHintManager* hints = cHintManager::FindInstance())
        hints->ForceGardenHint(hintName_, cHintSubject::Of(
                                              *this, [this] { return HintDue() && normal_->IsVisible(); },
                                              TPoint(-5, 0), -90.0f));
    }
  }
  // Runs apart from the hint above; hiding the sprite marks the recharge as over, so this block is
  // entered no more until the next use.
  if (recharge_->IsVisible()) {
    recharge_->Advance(seconds);
    if (recharge_->IsFinished()) {
      recharge_->SetVisible(false);
      Ready();
      garden::PlaySound(TString("audio/sfx/game/magic_potion_recharging_completed.ogg"));
    }
  }
}
