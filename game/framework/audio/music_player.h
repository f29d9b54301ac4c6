// The long-running players of the game audio: cMusicPlayer plays one music
// track at a time (looping menu, map and shop tracks; for each of the five
// worlds an endless shuffled chain of three music and three silent tracks,
// joined without gaps by queuing the next track on the playing instance);
// cAmbientPlayer loops a world's base ambience and adds a one-shot every 2
// to 5 seconds from each of two timers. Both load every sound they can play
// when constructed. Main thread only; end callbacks arrive there too.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/files/asset_manager.h"
#include "engine/sound/sound.h"

inline constexpr int kAudioWorldCount = 5;
inline constexpr int kMusicTracksPerWorld = 6;
inline constexpr int kAmbientOneShotsPerWorld = 8;

inline constexpr int kMusicGroup = 1001;
inline constexpr int kAmbientGroup = 1002;

// The path tables, by world index.
extern const char* const kWorldMusic[kAudioWorldCount][kMusicTracksPerWorld];
extern const char* const kMenuMusic;
extern const char* const kMapMusic;
extern const char* const kShopMusic;
extern const char* const kAmbientBase[kAudioWorldCount];
extern const char* const kAmbientOneShots[kAudioWorldCount][kAmbientOneShotsPerWorld];

// Stops a playback at once (pause, then stop) and forgets the handle.
void StopAudioInstance(std::shared_ptr<TSoundInstance>& instance);

class cMusicPlayer : public TSoundCallBack {
 public:
  static constexpr int kNoWorld = -1;    // none, the map or the shop
  static constexpr int kMenuWorld = -2;  // the main menu

  cMusicPlayer();
  ~cMusicPlayer() override;

  // World music (0..4; other indices are refused with a log line). Nothing
  // when that world already plays.
  void PlayWorld(int world);
  // The menu track, looping; nothing when it already plays.
  void PlayMenu();
  // The map or shop track, looping, restarted on every call.
  void PlayMap();
  void PlayShop();

  // A world track ended: the next one is queued on the same instance.
  void OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                  const std::shared_ptr<TSound>& next) override;

  int GetCurrentWorld() const { return world_; }
  int GetCurrentTrack() const { return track_; }
  int GetLastRealTrack() const { return lastReal_; }
  const std::vector<int>& GetBag() const { return bag_; }
  const std::shared_ptr<TSoundInstance>& GetCurrentInstance() const { return current_; }

 private:
  void StartWorldTracks();
  void NextTrack();
  void PlayLooping(const char* path, int world);
  // The sound of a path, null when it did not load.
  std::shared_ptr<TSound> Find(const TString& path);
  void QueueTrack(int index);

  std::shared_ptr<TSoundInstance> current_;
  // The track queued on the current instance, null when none is.
  std::shared_ptr<TSound> queued_;
  int world_ = kNoWorld;
  int track_ = 0;
  int firstChoice_ = 0;
  int lastReal_ = 0;
  std::vector<int> bag_;
  TAssetMap sounds_;
};

class cAmbientPlayer : public TSoundCallBack {
 public:
  static constexpr float kMinInterval = 2.0f;
  static constexpr float kMaxInterval = 5.0f;

  cAmbientPlayer();
  ~cAmbientPlayer() override;

  // Arms both timers, stops what plays and loops the world's base ambience
  // (0..4; other indices are refused with a log line).
  void Start(int world);
  // Stops the base loop and any chained one-shot; world and timers stay.
  void Stop();
  // Moves both timers on by dt seconds; each that runs out plays a
  // one-shot and is armed again. Nothing before the first Start; a dt that
  // is not finite is ignored.
  void Update(float dt);

  void OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                  const std::shared_ptr<TSound>& next) override;

  int GetCurrentWorld() const { return world_; }
  int GetLastPick() const { return lastPick_; }
  float GetTimerA() const { return timerA_; }
  float GetTimerB() const { return timerB_; }
  const std::shared_ptr<TSoundInstance>& GetBaseInstance() const { return base_; }

 protected:
  // Draws the next one-shot index from the bag (refilled with 0..7 when
  // empty) into the last pick.
  virtual void PickOneShot();

 private:
  void Tick(float& timer, float dt);
  std::shared_ptr<TSound> Find(const TString& path);

  std::shared_ptr<TSoundInstance> chained_;
  std::shared_ptr<TSoundInstance> base_;
  int world_ = -1;
  int lastPick_ = 0;
  std::vector<int> bag_;
  TAssetMap sounds_;
  float timerA_ = 0.0f;
  float timerB_ = 0.0f;
};
