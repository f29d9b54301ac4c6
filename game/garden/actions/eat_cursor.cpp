/*
 * Takes the mouse away on construction, shows a poison sprite with a countdown, and gives the
 * mouse back from the update in which the time runs out. The constructor and the script callback
 * both switch input off through AllowMouse, and Update alone switches it on. The destructor takes
 * down the script binding and the sprites but leaves the mouse state as it is, so a normal end
 * depends on Update having run to zero.
 */
#include "game/garden/actions/eat_cursor.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/script/binding.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"

namespace {

int CurrentGarden() {
  cContextManager* store = cContextManager::GetInstance();
  return store ? store->GetCount(TString("curr_garden")) : 0;
}

// Mouse input of the object manager and the cursor's permission to show.
void AllowMouse(bool allowed) {
  // The two services are looked up separately, so a missing one does not keep the other from being
  // switched.
  if (cGameObjectManager* manager = cGameObjectManager::GetInstance()) manager->SetMouseEnabled(allowed);
  if (cCursorManager* cursor = cCursorManager::FindInstance()) cursor->SetCursorAllowed(allowed);
}

// The layer is looked up at each use and not kept, so the destructor copes with a world that has
// gone in the meantime.
std::shared_ptr<cSpriteHolder> PoisonLayer() {
  IWorldHolders* world = GetWorldHolders();
  return world ? world->GetHolder(TString(cActEatCursor::kLayerName)) : nullptr;
}

}  // namespace

// For example, 2.1 shows 3, 2.0 shows 2 and 0.2 shows 1, so 0 appears only once the time is up. A
// small overshoot such as -0.01 also rounds up to 0.
int cActEatCursor::CountdownSeconds(float remaining) { return SaturateToInt(std::ceil(double(remaining))); }

cActEatCursor::cActEatCursor(float duration) : remaining_(duration) {
  AllowMouse(false);
  // A cursor eaten for ever (or for NaN seconds) would leave the garden
  // unplayable: such a duration ends at the first update.
  if (!std::isfinite(duration)) {
    LogPrintf("Eaten cursor: a duration of %g seconds is not a number of seconds; 0 used", double(duration));
    remaining_ = 0.0f;
  }
  const int garden = CurrentGarden();

  poison_ = cAnimatedSpriteExt::Create(kPoisonLayer);
  const cCursorManager* cursor = cCursorManager::FindInstance();
  // The position is read once, so the poison stays at that spot while the real pointer moves on.
  poison_->SetPositionPoint(cursor ? cursor->GetMousePosition() : TPoint(0, 0));
  poison_->SetAnimatedTexture(TString::Format("cursor/cursor_poison_%d", garden));
  poison_->Play(TString("DoAnim"));
  if (cTimerManager* timers = cTimerManager::FindInstance()) {
    // Without the game timer the sprite keeps the clock it was created with.
    if (cTimer* game = timers->GetTimer(TString("game"), TString("game")))
      poison_->SetClock(game->GetClock());
  }

  timer_ = cTextSpriteExt::CreateFromIni(TString(kTimerIni), TString("timer"));
  // As a child, the countdown needs no layer entry of its own: adding or removing the poison
  // covers both.
  if (timer_) poison_->AddChild(timer_);

  if (std::shared_ptr<cSpriteHolder> layer = PoisonLayer())
    layer->AddSprite(poison_);
  else if (GetWorldHolders())
    LogPrintf("Eaten cursor: the world has no layer \"%s\"; the poison is not shown", kLayerName);

  if (cContextManager* store = cContextManager::GetInstance()) {
    // The variable is set only while it is 0, so a later eaten cursor does not overwrite a value
    // it has since been given.
    if (store->GetCount(TString("hint_attack_scorpion")) == 0)
      store->SetItemCount(TString("hint_attack_scorpion"), 1);
  }

  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  if (lua_State* L = script ? script->GetState() : nullptr) {
    // The binding holds a raw pointer to this action, so it must not outlive it; the scope object
    // is what the destructor resets to end it.
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("RestoreEatenCursorState", this, &cActEatCursor::RestoreEatenCursorState);
  }
}

cActEatCursor::~cActEatCursor() {
  // Clears the global only while it still calls this action: a second
  // eaten cursor bound it to itself.
  bindings_.reset();
  // The sprite must leave the layer before poison_ is reset, because the layer finds it by that
  // pointer.
  if (std::shared_ptr<cSpriteHolder> layer = PoisonLayer()) layer->RemoveSprite(poison_);
  timer_.reset();
  poison_.reset();
}

// Leaves remaining_ alone, so calling it neither restarts nor lengthens the countdown.
void cActEatCursor::RestoreEatenCursorState() { AllowMouse(false); }

bool cActEatCursor::Update(float dt) {
  remaining_ -= dt;
  const int garden = CurrentGarden();
  const TString seconds = TString::Format("%d", CountdownSeconds(remaining_));
  TStringTable* strings = GetStringTable();
  text_ = strings ? strings->GetString(TString::Format("cursor_poison_text_%d", garden), seconds) : seconds;
  if (timer_) timer_->SetText(text_);
  if (remaining_ > 0.0f) return true;
  AllowMouse(true);
  if (cCursorManager* cursor = cCursorManager::FindInstance()) cursor->SetVisible(true);
  return false;
}
