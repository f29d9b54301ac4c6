/*
 * Plays named sound effects with limits on how often they start and how many overlap. A request
 * goes from the player's name lookup, through the settings read from the XML table, to the effect,
 * which either drops it or starts a playback. Each configured start adds a delay task that blocks
 * further requests until it runs, and lists the playback so the end callback or the instance limit
 * can remove it.
 */
#include "game/framework/audio/sound_player.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/sound/sound_manager.h"

namespace {

constexpr const char* kSoundsConfig = "config/sounds.xml";

TPrefs* gPreferences = nullptr;

// The user's share of an effect's volume: (1 - soundoff) * soundlevel / 1000.
float UserSoundLevel() {
  // Without preferences the result is (1 - 0) * 600 / 1000 = 0.6. A "soundoff" of 1 gives 0
  // whatever the level is.
  int user = -1, level = 600, off = 0;
  if (TPrefs* prefs = gPreferences) {
    user = prefs->GetInt("curuser", -1, -1);
    level = prefs->GetInt("soundlevel", 600, user);
    off = prefs->GetInt("soundoff", 0, user);
  }
  return static_cast<float>((1.0 - off) * level / 1000.0);
}

}  // namespace

bool ReadSoundTable(const TXmlNode& document, cSoundTable* table) {
  TXmlNode* sounds = document.FindChild("sounds");
  if (!sounds) return false;
  // The iteration position is kept in the node itself, so an earlier walk would otherwise decide
  // where this one starts.
  sounds->ResetChildIterator();
  TString name;
  TXmlNode* child = nullptr;
  while (sounds->NextChild(name, child)) {
    cSoundSettings settings;
    settings.volume = child->GetAttribute("volume").ToFloat();
    // A NaN or infinity would carry through the whole volume product of a playback.
    if (!std::isfinite(settings.volume)) settings.volume = 0.0f;
    settings.delay = child->GetAttribute("delay").ToInt();
    if (settings.delay < 0) settings.delay = 0;
    settings.maxInstances = child->GetAttribute("max_instances").ToInt();
    (*table)[child->GetAttribute("path")] = settings;
  }
  return true;
}

void SetAudioPreferences(TPrefs* prefs) { gPreferences = prefs; }
TPrefs* GetAudioPreferences() { return gPreferences; }

// ---------------------------------------------------------------------------
// cExtendedSound

cExtendedSound::cExtendedSound(const TString& name)
    : sound_(TSound::Get(name, true, -1)), self_(std::make_shared<cExtendedSound*>(this)) {}

cExtendedSound::~cExtendedSound() {
  self_.reset();
  // Each stop runs OnSoundEnd, which shortens the list: work from a copy.
  const std::vector<std::shared_ptr<TSoundInstance>> playing(instances_.begin(), instances_.end());
  // The instances call back through a plain pointer to this effect, so they have to stop while its
  // members still exist.
  for (const auto& instance : playing) instance->Stop();
  instances_.clear();
  sound_.reset();
}

void cExtendedSound::Configure(float volume, int32_t delay, int32_t maxInstances) {
  configured_ = true;
  volume_ = volume;
  delay_ = delay;
  maxInstances_ = maxInstances;
}

// With a delay of 200, requests at 0, 100 and 250 ms play, drop and play, provided the task runs
// on time. Unconfigured effects add no delay, so their requests all pass.
void cExtendedSound::RequestPlay() {
  if (pendingDelays_ > 0) return;
  Play();
}

void cExtendedSound::Play() {
  if (configured_)
    PlayConfigured();
  else
    PlayPlain();
}

void cExtendedSound::PlayPlain() {
  if (sound_) sound_->Play(false);
}

void cExtendedSound::PlayConfigured() {
  if (!sound_) return;
  std::shared_ptr<TSoundInstance> instance = sound_->Play(false);
  // No sound manager: nothing started, so there is nothing to time or list.
  if (!instance) return;
  // The delay is counted only when a task exists to end it; otherwise the count would never fall
  // and later requests would all be dropped.
  if (TPlatform* platform = TPlatform::GetInstance()) {
    auto* task = new TSoundDelay(self_);
    task->Schedule(delay_, false, true, false);
    platform->AddTask(task);
    ++pendingDelays_;
  }
  float master = 1.0f;
  if (TSoundManager* manager = TSoundManager::Get()) master = manager->GetVolume(-1);
  // Level 600, volume 50 and master 1 give 0.6 * 50 / 100 = 0.3. This is worked out once per
  // start, so later preference changes reach only later playbacks.
  instance->SetVolume(UserSoundLevel() * volume_ / 100.0f * master);
  instance->SetCallBack(this, nullptr);
  instances_.push_back(instance);
  // The new playback is already counted: with a limit of 2 the third start stops the first. A
  // limit of 0 or less stops the new one itself when the list was empty.
  if (static_cast<int64_t>(instances_.size()) > maxInstances_) {
    // Its end callback runs at once and takes it off the list.
    std::shared_ptr<TSoundInstance> oldest = instances_.front();
    oldest->Stop();
  }
}

void cExtendedSound::OnSoundEnd(const std::shared_ptr<TSoundInstance>&, const std::shared_ptr<TSound>&) {
  if (!instances_.empty()) instances_.pop_front();
}

void cExtendedSound::EndDelay() {
  if (pendingDelays_ > 0) --pendingDelays_;
  if (pendingDelays_ > 0) Play();
}

bool TSoundDelay::Step() {
  if (std::shared_ptr<cExtendedSound*> sound = sound_.lock()) (*sound)->EndDelay();
  return false;
}

// ---------------------------------------------------------------------------
// cSoundPlayer

cSoundPlayer::cSoundPlayer(cEffectLookup lookup) : lookup_(std::move(lookup)) {
  TXmlNode document;
  document.ParseFile(kSoundsConfig);
  if (!ReadSoundTable(document, &table_))
    LogPrintf("cSoundPlayer: %s is missing or has no \"sounds\" element; effects play unconfigured",
              kSoundsConfig);
}

cSoundPlayer::~cSoundPlayer() = default;

void cSoundPlayer::PlaySound(const TString& name) {
  cExtendedSound* effect = lookup_ ? lookup_(name) : nullptr;
  if (!effect) return;
  auto it = table_.find(name);
  if (it != table_.end()) effect->Configure(it->second.volume, it->second.delay, it->second.maxInstances);
  effect->RequestPlay();
}
