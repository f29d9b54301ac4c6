// cAudioManager: the game's one entry point for sound. It owns the music
// player, the effect player and the ambient player, and offers "PlaySound"
// and "PlayMenuMusic" to the window manager's scripts. Main thread only.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "game/framework/audio/music_player.h"
#include "game/framework/audio/sound_player.h"

struct lua_State;

class cAudioManager {
 public:
  // Makes the instance once (later calls return it) and, the first time,
  // registers Destroy to run at process exit. Effects are found through
  // lookup (empty: FindResourceEffect, the resource manager's sound
  // resources).
  static cAudioManager* Create(cEffectLookup lookup = {});
  // The instance, or null.
  static cAudioManager* GetInstance();
  // Deletes the instance and forgets it; nothing when there is none.
  static void Destroy();

  virtual ~cAudioManager();
  cAudioManager(const cAudioManager&) = delete;
  cAudioManager& operator=(const cAudioManager&) = delete;

  void PlaySound(const TString& name) { sounds_->PlaySound(name); }
  // World index 0..4 (the garden number minus one); others are refused.
  void PlayWorldMusic(int world) { music_->PlayWorld(world); }
  void PlayMenuMusic() { music_->PlayMenu(); }
  void PlayMapMusic() { music_->PlayMap(); }
  void PlayShopMusic() { music_->PlayShop(); }
  void StartAmbient(int world) { ambient_->Start(world); }
  void StopAmbient() { ambient_->Stop(); }
  void UpdateAmbient(float dt) { ambient_->Update(dt); }

  cMusicPlayer& GetMusicPlayer() { return *music_; }
  cSoundPlayer& GetSoundPlayer() { return *sounds_; }
  cAmbientPlayer& GetAmbientPlayer() { return *ambient_; }

 private:
  explicit cAudioManager(cEffectLookup lookup);

  std::unique_ptr<cMusicPlayer> music_;
  std::unique_ptr<cSoundPlayer> sounds_;
  std::unique_ptr<cAmbientPlayer> ambient_;
};

// Makes every sound resource loaded from now on carry a cExtendedSound
// (the resource kind's payload maker). The game calls it at start-up,
// before the resource manager first loads; Create calls it as well.
void InstallGameAudio();

// The effect of the resource manager's sound resource of a name (the
// manager is made on first use), or null.
cExtendedSound* FindResourceEffect(const TString& name);

// Binds "PlaySound" (name) and "PlayMenuMusic" () as globals of a script
// state. They reach the audio manager anew on every call and do nothing
// while there is none. The manager binds them into the window manager's
// script when it is made.
void BindAudioScriptFunctions(lua_State* L);
