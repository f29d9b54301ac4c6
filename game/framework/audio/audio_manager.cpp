/*
 * Keeps one process-wide owner of the three players and connects it to the window scripts. Script
 * calls fetch the instance each time, so a script state may outlive it. Effect names travel from
 * the sound player through its lookup, by default into the resource manager, which is why the
 * sound maker is installed before the players are built.
 */
#include "game/framework/audio/audio_manager.h"

#include <cstdlib>
#include <utility>

#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/resources/resource_kinds.h"
#include "game/framework/resources/resource_manager.h"

namespace {

cAudioManager* gInstance = nullptr;
bool gExitHookRegistered = false;

void ExitHook() { cAudioManager::Destroy(); }

void ScriptPlaySound(const TString& name) {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(name);
}

void ScriptPlayMenuMusic() {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlayMenuMusic();
}

}  // namespace

void InstallGameAudio() {
  cSoundData::SetSoundMaker([](const TString& name) { return std::make_shared<cExtendedSound>(name); });
}

cExtendedSound* FindResourceEffect(const TString& name) {
  if (name.IsEmpty()) return nullptr;
  cResourceManager* resources = cResourceManager::GetInstance();
  if (!resources) return nullptr;
  // A sound resource loaded before the maker was installed holds a plain
  // sound: it is loaded again to get its effect.
  cSoundData* resource = resources->GetSoundResource(name);
  // Reloading is limited to a loaded resource with a plain sound and no effect. Without the maker
  // test, a reload could yield another plain sound and be repeated on every lookup.
  if (resource && resource->IsLoaded() && !resource->GetSound() && resource->GetPlainSound() &&
      cSoundData::HasSoundMaker())
    resource->Reload();
  return resources->GetSound(name);
}

cAudioManager* cAudioManager::Create(cEffectLookup lookup) {
  // A later call ignores its lookup; the first one stays in use.
  if (gInstance) return gInstance;
  InstallGameAudio();
  if (!lookup) lookup = &FindResourceEffect;
  gInstance = new cAudioManager(std::move(lookup));
  // The flag outlives the instance, so creating it again after Destroy adds no second exit hook.
  if (!gExitHookRegistered) {
    gExitHookRegistered = true;
    std::atexit(ExitHook);
  }
  return gInstance;
}

cAudioManager* cAudioManager::GetInstance() { return gInstance; }

void cAudioManager::Destroy() {
  // Cleared before the delete, so code that runs during destruction finds no instance.
  cAudioManager* instance = gInstance;
  gInstance = nullptr;
  delete instance;
}

cAudioManager::cAudioManager(cEffectLookup lookup)
    : music_(std::make_unique<cMusicPlayer>()),
      sounds_(std::make_unique<cSoundPlayer>(std::move(lookup))),
      ambient_(std::make_unique<cAmbientPlayer>()) {
  // With no window manager or script yet, nothing is bound here and BindAudioScriptFunctions has
  // to be called later.
  if (TWindowManager* windows = TWindowManager::GetInstance()) {
    if (TWindowScript* script = windows->GetScript()) BindAudioScriptFunctions(script->GetState());
  }
}

cAudioManager::~cAudioManager() {
  ambient_.reset();
  sounds_.reset();
  music_.reset();
}

void BindAudioScriptFunctions(lua_State* L) {
  if (!L) return;
  LuaBindFunction(L, "PlaySound", &ScriptPlaySound);
  LuaBindFunction(L, "PlayMenuMusic", &ScriptPlayMenuMusic);
}
