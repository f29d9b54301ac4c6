/*
 * Connects effects to the world's sprite layers, the audio manager, the game variables and the
 * window script. Every helper that needs one of these fetches it anew on each call and does
 * without it when it is null, so an effect's destructor can still run after they are gone. Lost
 * counter changes and unrun scripts are logged each time, a missing layer once per name.
 */
#include "game/garden/effects/effect_support.h"

#include <set>

#include "engine/core/log.h"
#include "engine/render/sprite.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"

namespace {

std::set<TString, TStringLess>& ReportedHolders() {
  static std::set<TString, TStringLess> names;
  return names;
}

}  // namespace

std::shared_ptr<cSpriteHolder> FindEffectHolder(const TString& holderName) {
  IWorldHolders* world = GetWorldHolders();
  if (!world) return nullptr;
  std::shared_ptr<cSpriteHolder> holder = world->GetHolder(holderName);
  // insert().second is true only for a name not yet in the set, so ten sprites sent to one missing
  // layer log one line. A missing world returns earlier and marks nothing as reported.
  if (!holder && ReportedHolders().insert(holderName).second)
    LogPrintf("Effects: the world has no layer \"%s\"; its effects are not shown", holderName);
  return holder;
}

void AddToEffectHolder(const TString& holderName, const std::shared_ptr<TSprite>& sprite) {
  // Without the layer the sprite is not queued for later; it joins nothing.
  if (std::shared_ptr<cSpriteHolder> holder = FindEffectHolder(holderName)) holder->AddSprite(sprite);
}

void RemoveFromEffectHolder(const TString& holderName, const std::shared_ptr<TSprite>& sprite) {
  IWorldHolders* world = GetWorldHolders();
  if (!world || !sprite) return;
  // Not through FindEffectHolder: a sprite that joined nothing was reported
  // when it was added.
  if (std::shared_ptr<cSpriteHolder> holder = world->GetHolder(holderName)) holder->RemoveSprite(sprite);
}

void PlayEffectSound(const TString& name) {
  if (name.IsEmpty()) return;
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(name);
}

void ApplyCounterOperation(const TString& counter, const TString& operation, int amount) {
  if (counter.IsEmpty()) return;
  cContextManager* store = cContextManager::GetInstance();
  if (!store) {
    LogPrintf("Effects: no game variables; %s %d on \"%s\" is lost", operation, amount, counter);
    return;
  }
  // Any other operation name changes nothing and logs nothing.
  if (operation == "Add")
    store->SupplyItem(counter, amount);
  else if (operation == "Remove")
    store->RemoveItem(counter, amount);
  else if (operation == "SetCount")
    store->SetItemCount(counter, amount);
}

void RunEffectScript(const TString& text) {
  if (text.IsEmpty()) return;
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  if (!script) {
    LogPrintf("Effects: no window script; not run: %s", text);
    return;
  }
  script->DoLuaString(text);
}

TString TextureNameOfImage(const TString& imageFile) {
  // "fx/coin.png" has its dot at 7 and gives "fx/coin"; a name without a dot comes back whole.
  const int dot = imageFile.FindChar('.');
  return dot < 0 ? imageFile : imageFile.Substring(0, dot);
}

// A layer still missing after this is logged once more.
void ResetEffectHolderWarnings() { ReportedHolders().clear(); }
