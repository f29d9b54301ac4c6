/*
 * Looks up the wanted service afresh on each call and forwards to it only if it is there. No
 * pointer is kept between calls, so these functions can be used while screens and services come
 * and go. The variable helpers share Vars, and the cursor helpers build on one another, from
 * Cursor through SetActionCursor to PlainCursor.
 */
#include "game/garden/actions/garden_access.h"

#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/world/world.h"

namespace garden {

cContextManager* Vars() { return cContextManager::GetInstance(); }

// A result of 0 can mean a count of zero or no variable store; a caller that must tell them apart
// has to test Vars itself.
int Count(const TString& name) {
  cContextManager* vars = Vars();
  return vars ? vars->GetCount(name) : 0;
}

void SetCount(const TString& name, int value) {
  if (cContextManager* vars = Vars()) vars->SetItemCount(name, value);
}

void Supply(const TString& name, int amount) {
  if (cContextManager* vars = Vars()) vars->SupplyItem(name, amount);
}

void Remove(const TString& name, int amount) {
  if (cContextManager* vars = Vars()) vars->RemoveItem(name, amount);
}

void PlaySound(const TString& name) {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(name);
}

// Null covers both a missing world and whatever null the world itself answers, so callers test the
// result before use.
std::shared_ptr<cSpriteHolder> Layer(const TString& name) {
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(name) : nullptr;
}

cGameObjectManager* Objects() { return cGameObjectManager::GetInstance(); }

cCursorManager* Cursor() { return cCursorManager::FindInstance(); }

void SetActionCursor(const TString& name) {
  if (cCursorManager* cursor = Cursor()) cursor->SetActionCursor(name);
}

// The hand is hidden on the object itself, so that half takes effect even when there is no cursor
// manager.
void PlainCursor(cGameObject& object) {
  object.ShowHand(false);
  SetActionCursor(TString());
}

}  // namespace garden
