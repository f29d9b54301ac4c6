// Sound effects: cExtendedSound plays one sound resource's TSound with the
// volume, minimum interval and instance limit listed for it in
// "config/sounds.xml"; cSoundPlayer holds that table and plays effects by
// name. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "engine/sound/sound.h"

class TPrefs;
class TXmlNode;

// One effect's settings from "config/sounds.xml".
struct cSoundSettings {
  float volume = 0.0f;       // percent of the user's sound level
  int32_t delay = 0;         // ms during which the effect does not start again
  int32_t maxInstances = 0;  // playbacks that may sound at once
};

using cSoundTable = std::map<TString, cSoundSettings, TStringLess>;

// Reads the "sounds" element of a parsed document into a table: one entry
// per child element, keyed by its "path" (a later child with the same path
// replaces an earlier one). Numbers are read without the C locale; text that
// is not a number reads 0, a volume that is not finite 0, a negative delay 0.
// False (table untouched) when the document has no "sounds" element.
bool ReadSoundTable(const TXmlNode& document, cSoundTable* table);

// The preferences the volume of listed effects comes from: the install-wide
// "curuser", then that user's "soundlevel" and "soundoff". Not owned; null
// (the start) means the defaults -1, 600 and 0. The game registers its
// profile's preferences here.
void SetAudioPreferences(TPrefs* prefs);
TPrefs* GetAudioPreferences();

class cExtendedSound : public TSoundCallBack {
 public:
  // Loads the sound of the name (preload, default group -1, so its streams
  // take the master volume alone). A sound that does not load leaves the
  // effect silent.
  explicit cExtendedSound(const TString& name);
  // Stops every playback still listed.
  ~cExtendedSound() override;

  // Switches to the configured play routine with these settings.
  void Configure(float volume, int32_t delay, int32_t maxInstances);
  // Plays unless a delay is pending (then the request is dropped).
  void RequestPlay();

  // A playback ended: the oldest listed one leaves the list.
  void OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                  const std::shared_ptr<TSound>& next) override;

  // The delay task ran (TSoundDelay).
  void EndDelay();

  bool IsConfigured() const { return configured_; }
  const std::shared_ptr<TSound>& GetSound() const { return sound_; }
  const std::deque<std::shared_ptr<TSoundInstance>>& GetInstances() const { return instances_; }
  int32_t GetPendingDelays() const { return pendingDelays_; }
  float GetVolume() const { return volume_; }
  int32_t GetDelay() const { return delay_; }
  int32_t GetMaxInstances() const { return maxInstances_; }

 private:
  void Play();
  void PlayPlain();
  void PlayConfigured();

  bool configured_ = false;
  std::shared_ptr<TSound> sound_;
  std::deque<std::shared_ptr<TSoundInstance>> instances_;
  float volume_ = 0.0f;
  int32_t delay_ = 0;
  int32_t maxInstances_ = 0;
  int32_t pendingDelays_ = 0;
  // Delay tasks hold a weak reference, so a task that outlives its effect
  // (the resource was unloaded) finds it gone.
  std::shared_ptr<cExtendedSound*> self_;
};

// The interval after a configured start, run once by the platform's task
// list on the platform timer.
class TSoundDelay : public TAnimTask {
 public:
  explicit TSoundDelay(std::weak_ptr<cExtendedSound*> sound) : sound_(std::move(sound)) {}
  bool Step() override;

 private:
  std::weak_ptr<cExtendedSound*> sound_;
};

// Finds the effect of the sound resource of a name; null when there is none.
using cEffectLookup = std::function<cExtendedSound*(const TString& name)>;

class cSoundPlayer {
 public:
  // Reads "config/sounds.xml" (missing, unreadable or without "sounds": an
  // empty table and one log line). lookup finds effects by name.
  explicit cSoundPlayer(cEffectLookup lookup);
  virtual ~cSoundPlayer();
  cSoundPlayer(const cSoundPlayer&) = delete;
  cSoundPlayer& operator=(const cSoundPlayer&) = delete;

  // Plays the effect of the name, configured first when the table lists it.
  void PlaySound(const TString& name);

  const cSoundTable& GetTable() const { return table_; }

 private:
  cEffectLookup lookup_;
  cSoundTable table_;
};
