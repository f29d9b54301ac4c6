/*
 * Puts a bud on a plant that gives the player a power or tool when clicked. A shared base builds
 * the sprites, lights, optional effect and click area, and runs the cycle: Ripen shows the bud and
 * adds its tags, Update turns the lights and raises the hint, OnAction sorts pointer events and
 * passes a press to the kind's Click. The kinds differ through a constant table of textures,
 * sounds and hint variable, and through small virtual hooks. Progress of each kind's click hint is
 * kept in a game variable, so it is shared by all buds of that kind.
 */
#include "game/plants/buds/tool_buds.h"

#include <numbers>

#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/tools/player_tools.h"
#include "game/garden/world/world.h"

namespace {

using garden::kGameClick;
using garden::kHintClickMe;
// Carried as a tag only: OnAction below answers to kGameClick and kHintClickMe, not to this name.
constexpr const char* kShopClick = "ShopClick";
constexpr float kPi = std::numbers::pi_v<float>;
// The effects of the fertilizer and the magnet, stepped on the game clock.
constexpr const char* kToolBudPool = "tool_buds";

TString ToolBudValue(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

// Does nothing when there is no window manager or it has no script.
void RunWindowScript(const char* text) {
  TWindowManager* windows = TWindowManager::GetInstance();
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr) script->DoLuaString(TString(text));
}

// The fields in order: light texture, effect file, two lights or one, ready sound, hint variable.
// An empty effect file leaves effect_ null, so each use of effect_ tests it first. The file must
// be an empty string, not null, because the constructor reads its first character.
const aToolBud::Kind kButterflyKind = {"fx/light", "", true, "audio/sfx/game/butterfly_plant_ready.ogg",
                                       "hint_click_butterfly_plant"};
const aToolBud::Kind kFertilizerKind = {"game/common/plants/fertilizer/light", "fx/plants/fertilize.lua",
                                        true, "audio/sfx/game/fertilizer_plant_ready.ogg",
                                        "hint_click_fertilizer_plant"};
const aToolBud::Kind kMightKind = {"game/common/plants/might_plant/light", "", false,
                                   "audio/sfx/game/magnet_plant_ready.ogg", "hint_click_power_plant"};
const aToolBud::Kind kMagnetKind = {"game/common/plants/magnet_plant/light", "fx/plants/magnet.lua", true,
                                    "audio/sfx/game/magnet_plant_ready.ogg", "hint_click_magnet_plant"};

}  // namespace

// ---- the shared shape -------------------------------------------------------------

aToolBud::aToolBud(const cIniFile& ini, const TString& section, const Kind& kind)
    : kind_(kind), angle2_(kPi) {
  Register();
  main_ = cSpriteExt::CreateTextured(kMainLayer, ToolBudValue(ini, section, "tex_normal"));
  main_->SetVisible(false);
  highlight_ = cSpriteExt::CreateTextured(1, ToolBudValue(ini, section, "tex_highlight"));
  highlight_->SetVisible(false);
  highlight_->SetAlpha(0.5f);
  highlight_->SetBlendMode(2);
  main_->AddChild(highlight_);

  // Both lights are made for every kind, so the loop below and GetLight need no null test. A kind
  // with one light just never attaches or shows light2_.
  light1_ = cSpriteExt::CreateTextured(2, TString(kind.lightTexture));
  light2_ = cSpriteExt::CreateTextured(2, TString(kind.lightTexture));
  for (const std::shared_ptr<cSpriteExt>& light : {light1_, light2_}) {
    light->SetBlendMode(2);
    light->SetVisible(false);
  }
  if (kind.twoLights) main_->AddChild(light2_);
  main_->AddChild(light1_);

  // The effect is a sprite of its own in the holder, not a child of main_, so hiding the bud does
  // not hide it. That lets the fertilizer's effect play after its bud has gone.
  if (*kind.effectFile) {
    effect_ = TFxSprite::Create(kMainLayer, TString(kind.effectFile), TString(kToolBudPool));
    effect_->locusPinned = true;
    effect_->Deactivate();
    cTimerManager* timers = cTimerManager::FindInstance();
    if (cTimer* game = timers ? timers->GetTimer(TString("game"), TString("game")) : nullptr)
      if (TFxSpriteAnimTask* pool = GetFXPool(TString(kToolBudPool))) pool->SetClock(game->GetClock());
  }

  curveFile_ = ToolBudValue(ini, section, "curve_set_name");
  ReadHitPolygonSection(ini, ToolBudValue(ini, section, "rect"), polygon_);
  SetHitPolygon(polygon_);

  // The holder is remembered weakly: the bud does not keep the layer alive, and PlaceAt and the
  // destructor skip the layer work if it is gone.
  cWorld* world = cWorld::GetInstance();
  if (std::shared_ptr<cSpriteHolder> holder = world ? world->GetHolder(TString("objects")) : nullptr) {
    holder->AddSprite(main_);
    if (effect_) holder->AddSprite(effect_);
    holder_ = holder;
  }
}

aToolBud::~aToolBud() {
  Unregister();
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock(); holder && cWorld::GetInstance()) {
    holder->RemoveSprite(main_);
    if (effect_) holder->RemoveSprite(effect_);
  }
}

void aToolBud::ShowLights(bool show) {
  light1_->SetVisible(show);
  if (kind_.twoLights) light2_->SetVisible(show);
}

int aToolBud::HintValue() const { return garden::Count(kind_.hintVariable); }
void aToolBud::SetHint(int value) { garden::SetCount(kind_.hintVariable, value); }

void aToolBud::ActionCursor(const char* name) {
  if (cCursorManager* cursor = cCursorManager::FindInstance()) cursor->SetActionCursor(TString(name));
}

void aToolBud::PlayKindSound(const char* sound) {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(sound));
}

bool aToolBud::HintWanted() const { return HintValue() == 0; }

// The hooks run in a fixed order: the curve starts and the lights come on, then BeforeReadySound,
// then the sound. cBudPestMagnet::Ripen may put this off and call it later.
void aToolBud::Ripen() {
  ripe_ = true;
  AddActionTag(TString(kGameClick));
  if (UsesShopClick()) AddActionTag(TString(kShopClick));
  main_->SetVisible(true);
  main_->StartCurve(curveFile_, CurvePrefix(), false, false);
  main_->UpdateCurve(0.0f);
  main_->SetCurveInfinite();
  ShowLights(true);
  BeforeReadySound();
  PlayKindSound(kind_.readySound);
}

// Unless the kind asks for it, GameClick stays on the hidden bud. For example, a fertilizer press
// (event 3) hides the bud, and the release (event 2) still reaches OnAction under GameClick,
// resets the cursor and only then drops the tags.
void aToolBud::Hide() {
  ripe_ = false;
  main_->SetVisible(false);
  highlight_->SetVisible(false);
  ShowLights(false);
  if (HideDropsGameClick()) RemoveActionTag(TString(kGameClick));
  if (UsesShopClick()) RemoveActionTag(TString(kShopClick));
}

void aToolBud::Update(float seconds) {
  if (!ripe_) return;
  main_->UpdateCurve(seconds);
  // The angles are applied before they are stepped, so the lights first show at 0 and pi, half a
  // turn apart. They turn against each other: pi/4 a second is a full turn in 8 s, pi/6 a second
  // one in 12 s.
  light1_->SetRotation(angle1_);
  if (kind_.twoLights) light2_->SetRotation(angle2_);
  angle1_ += kPi * 0.25f * seconds;
  angle2_ -= kPi * seconds / 6.0f;
  UpdateLights(seconds);
  // The hint waits until the ripening curve has brought the bud to full width. From then on it is
  // asked for again at every update while HintWanted holds.
  if (!HintWanted() || main_->GetScale().x < 1.0f) return;
  AddActionTag(TString(kHintClickMe));
  // The arrow goes to the side with more room: a bud at x = 200 gets offset 5 and 90 degrees, one
  // at x = 900 gets -5 and -90.
  const bool right = GetPosition().x <= 640;
  if (cHintManager* hints = cHintManager::FindInstance())
    hints->ForceGardenHint(
        TString(kind_.hintVariable),
        cHintSubject::Of(
            *this, [this] { return IsRipe(); }, TPoint(right ? 5 : -5, 0), right ? 90.0f : -90.0f));
}

void aToolBud::PlaceAt(const TPoint& position, int layer) {
  SetPosition(position);
  main_->SetPositionPoint(position);
  if (effect_) effect_->locus.value = PointToVec2(position);
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock()) holder->SetSpriteLayer(main_, layer);
  SetPriority(layer);
}

// A visible bud keeps its tags, since it can still be pressed. ShopClick is not touched here; Hide
// takes that one away.
void aToolBud::DropTagsIfHidden() {
  if (main_->IsVisible()) return;
  RemoveActionTag(TString(kGameClick));
  RemoveActionTag(TString(kHintClickMe));
}

void aToolBud::OnAction(const TString& actionName, int event) {
  // The hint's name counts only while the bud carries its tag, so a hint click meant for another
  // object is ignored.
  if (!(actionName == kGameClick) && !(actionName == kHintClickMe && HasActionTag(TString(kHintClickMe))))
    return;
  switch (event) {
    case 1: ShowLights(main_->IsVisible()); break;
    case 2:
      // DropTagsIfHidden would spare a visible bud anyway, so what this skips is PlainCursor: a
      // might bud that refused the press keeps the cursor its Click set.
      if (KeepsOnButtonUpWhileShown() && main_->IsVisible()) break;
      garden::PlainCursor(*this);
      DropTagsIfHidden();
      break;
    case 3: Click(actionName); break;
    case 4:
      highlight_->SetVisible(true);
      ShowHand(true);
      garden::SetActionCursor(TString("basket0"));
      break;
    case 5:
      highlight_->SetVisible(false);
      garden::SetActionCursor(TString());
      // Also catches a bud that was hidden while the pointer was over it and got no release.
      DropTagsIfHidden();
      break;
    default: break;
  }
}

// ---- the butterfly ----------------------------------------------------------------

cGameClassId cBudButterfly::TypeId() {
  // The address of this static is the class id; each class has its own, and the value is never
  // read.
  static const char token = 0;
  return &token;
}

cBudButterfly::cBudButterfly(const cIniFile& ini, const TString& section)
    : aToolBud(ini, section, kButterflyKind) {}

cBudButterfly::~cBudButterfly() {
  // The butterfly tool points at this bud.
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  // The running tool was given a pointer to this bud, so it must end before the bud is gone.
  if (objects && objects->GetActionName() == "Butterfly") objects->CancelAction(true);
}

// Sampled once at ripening: a later change of the variable does not switch this bud's hint on or
// off until it ripens again.
void cBudButterfly::BeforeReadySound() { hintEnabled_ = garden::Count("upgrade_possible") == 1; }

bool cBudButterfly::HintWanted() const { return HintValue() == 0 && hintEnabled_; }

void cBudButterfly::Click(const TString& actionName) {
  // Only a press that arrives as the hint's own click settles the hint; at 2, HintWanted turns
  // false.
  if (actionName == kHintClickMe) {
    RemoveActionTag(TString(kHintClickMe));
    SetHint(2);
  }
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) {
    objects->StartAction(new cActButterfly(this, GetPosition()));
    // The name can be read only after StartAction has made the tool current. The bud is not hidden
    // here and stays ripe.
    toolTag_ = objects->GetActionName();
    AddActionTag(toolTag_);
  }
  ActionCursor("butterfly0");
  PlayKindSound("audio/sfx/game/butterfly_plant_click.ogg");
}

bool cBudButterfly::HitTest(const TPoint& point) const {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  // While its own tool is current and the tag is held, the bud lets the pointer through; otherwise
  // the ordinary hit test decides.
  if (!toolTag_.IsEmpty() && objects && objects->GetActionName() == toolTag_) return false;
  return cGameObject::HitTest(point);
}

void cBudButterfly::OnAction(const TString& actionName, int event) {
  if (!toolTag_.IsEmpty() && actionName == toolTag_) {
    // The release under the tool's name is swallowed; the leave ends the tag. The tag is removed
    // before the string is cleared, as the string names it.
    if (event == 5) {
      RemoveActionTag(toolTag_);
      toolTag_ = TString();
    }
    return;
  }
  aToolBud::OnAction(actionName, event);
}

void cBudButterfly::Hide() {
  aToolBud::Hide();
  // A bud hidden before the pointer left it still holds the tool's tag, so it is dropped here.
  if (toolTag_.IsEmpty()) return;
  RemoveActionTag(toolTag_);
  toolTag_ = TString();
}

// ---- the fertilizer ---------------------------------------------------------------

cGameClassId cBudFertilizer::TypeId() {
  static const char token = 0;
  return &token;
}

cBudFertilizer::cBudFertilizer(const cIniFile& ini, const TString& section, float radius)
    : aToolBud(ini, section, kFertilizerKind), radius_(radius) {}

void cBudFertilizer::Click(const TString&) {
  Hide();
  const TPoint at = GetPosition();
  // The target lies below the bud: from a bud at (200, 300) the broadcast goes out from (200, 330)
  // with radius_.
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
    objects->BroadcastAction(
        new cActFertilize(TString("FertilizePlants"),
                          TVec2(static_cast<float>(at.x), static_cast<float>(at.y) + 30.0f), radius_));
  if (HintValue() < 2) {
    RemoveActionTag(TString(kHintClickMe));
    SetHint(2);
  }
  if (effect_) effect_->Activate();
  ActionCursor("basket1");
  PlayKindSound("audio/sfx/game/fertilizer_plant_click.ogg");
}

// ---- the might --------------------------------------------------------------------

cGameClassId cBudCursorMight::TypeId() {
  static const char token = 0;
  return &token;
}

cBudCursorMight::cBudCursorMight(const cIniFile& ini, const TString& section, float auraTime)
    : aToolBud(ini, section, kMightKind), auraTime_(auraTime) {}

void cBudCursorMight::Click(const TString&) {
  // The hint is settled even when the power is already running and the press is refused below.
  if (HintValue() < 2) {
    RemoveActionTag(TString(kHintClickMe));
    SetHint(2);
  }
  PlayKindSound("audio/sfx/game/magnet_plant_click.ogg");
  ActionCursor("basket1");
  cCursorManager* cursor = cCursorManager::FindInstance();
  // Only a running power keeps the bud on the plant; then it stays ripe and a text flies up from
  // it, so a later press can succeed.
  if (!cursor || !cursor->IsMightActive()) {
    Hide();
    if (cursor) cursor->StartMight(TString("cursor/might_aura"), auraTime_);
    ActionCursor("basket1");
    return;
  }
  TStringTable* strings = GetStringTable();
  const TString text =
      strings ? strings->GetString(TString("fly_text_power_in_use")) : TString("fly_text_power_in_use");
  new cFxFlyText(GetPosition(), text, TString());
}

// ---- the pest magnet --------------------------------------------------------------

cGameClassId cBudPestMagnet::TypeId() {
  static const char token = 0;
  return &token;
}

cBudPestMagnet::cBudPestMagnet(const cIniFile& ini, const TString& section)
    : aToolBud(ini, section, kMagnetKind) {}

// Waits for 1, not 0 as in the base, because Ripen moves the variable from 0 to 1 when it starts
// the tutorial.
bool cBudPestMagnet::HintWanted() const { return HintValue() == 1; }

void cBudPestMagnet::Ripen() {
  // Runs twice for the tutorial bud. The first call sets the variable to 1, calls the pest and
  // leaves the bud unshown; ripe_ must be true already, or Update would not count down. The second
  // call, from Update, finds 1 and takes the normal path below.
  if (HintValue() == 0 && garden::Count("lvl_gates") != 6) {
    // The first magnet bud calls a pest in and shows itself a little later.
    SetHint(1);
    RunWindowScript("GenerateBug(1);");
    tutorialPending_ = true;
    ripe_ = true;
    AddActionTag(TString(kGameClick));
    return;
  }
  if (effect_) effect_->Activate();
  aToolBud::Ripen();
}

void cBudPestMagnet::Hide() {
  aToolBud::Hide();
  // Hidden ends every state, the tutorial's wait too.
  tutorialPending_ = false;
  // This effect runs as long as the bud is ripe, so it ends with it.
  if (effect_) effect_->Deactivate();
}

void cBudPestMagnet::Update(float seconds) {
  if (ripe_ && tutorialPending_) {
    // With steps of 0.1 s the 0.2 s wait ends on the second update. The return also covers that
    // update, so curve and lights first advance on the next one.
    tutorialDelay_ -= seconds;
    if (tutorialDelay_ <= 0.0f) {
      tutorialPending_ = false;
      Ripen();
    }
    return;
  }
  aToolBud::Update(seconds);
}

void cBudPestMagnet::UpdateLights(float seconds) {
  const bool pestsNow = garden::Count("bug_count") > 0;
  // Restarts a light curve only when pests appear or vanish. With counts 0, 2, 3, 0 the lights
  // grow at 2, just run on at 3 and shrink at the last 0. As pestsPresent_ starts true, a first
  // update without pests plays the shrinking.
  const char* restart = !pestsPresent_ && pestsNow   ? "light_grow"
                        : pestsPresent_ && !pestsNow ? "light_reduce"
                                                     : nullptr;
  for (const std::shared_ptr<cSpriteExt>& light : {light1_, light2_}) {
    if (restart) {
      light->StartCurve(curveFile_, TString(restart), false, false);
      light->UpdateCurve(0.0f);
    } else {
      light->UpdateCurve(seconds);
    }
  }
  // Stored after the loop, so both lights react to the same change.
  pestsPresent_ = pestsNow;
}

void cBudPestMagnet::Click(const TString&) {
  // The waiting bud already has its GameClick tag but is not shown yet; a press now would use it
  // up unseen.
  if (tutorialPending_) return;
  Hide();
  const TPoint at = GetPosition();
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
    objects->BroadcastAction(
        new cActPestMagnet(TVec2(static_cast<float>(at.x), static_cast<float>(at.y) + 30.0f)));
  if (HintValue() == 2) {
    RemoveActionTag(TString(kHintClickMe));
    SetHint(3);
  }
  ActionCursor("basket1");
  PlayKindSound("audio/sfx/game/magnet_plant_click.ogg");
}
