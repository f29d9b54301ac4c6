/*
 * Plays the music and the background ambience from fixed tables of file names. Both players load
 * their files up front and afterwards look them up by path. World music is a chain on one sound
 * instance: PlayWorld starts a track and queues another, and each end callback draws and queues
 * the next. Ambience is a looping base with one-shots drawn when either of two timers runs out, so
 * Start must come first and Update must be called regularly. Tracks and one-shots are drawn from
 * bags of indices, which spreads the repeats.
 */
#include "game/framework/audio/music_player.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/log.h"
#include "game/framework/data/random_range.h"

// clang-format off
const char* const kWorldMusic[kAudioWorldCount][kMusicTracksPerWorld] = {
    {"audio/music/english/magical.ogg", "audio/music/english/mysterious.ogg", "audio/music/english/tense.ogg",
     "audio/music/empty.ogg", "audio/music/empty.ogg", "audio/music/empty.ogg"},
    {"audio/music/jungle/magical.ogg", "audio/music/jungle/mysterious.ogg", "audio/music/jungle/tense.ogg",
     "audio/music/empty.ogg", "audio/music/empty.ogg", "audio/music/empty.ogg"},
    {"audio/music/shade/magical.ogg", "audio/music/shade/mysterious.ogg", "audio/music/shade/tense.ogg",
     "audio/music/empty.ogg", "audio/music/empty.ogg", "audio/music/empty.ogg"},
    {"audio/music/icelava/magical.ogg", "audio/music/icelava/mysterious.ogg", "audio/music/icelava/tense.ogg",
     "audio/music/empty.ogg", "audio/music/empty.ogg", "audio/music/empty.ogg"},
    {"audio/music/cave/magical.ogg", "audio/music/cave/mysterious.ogg", "audio/music/cave/tense.ogg",
     "audio/music/empty.ogg", "audio/music/empty.ogg", "audio/music/empty.ogg"},
};
const char* const kMenuMusic = "audio/music/mainmenu.ogg";
const char* const kMapMusic = "audio/music/map.ogg";
const char* const kShopMusic = "audio/music/shop.ogg";

// The ambient worlds put icelava before shade, unlike the music.
const char* const kAmbientBase[kAudioWorldCount] = {
    "audio/ambient/english/base.ogg", "audio/ambient/jungle/base.ogg", "audio/ambient/icelava/base.ogg",
    "audio/ambient/shade/base.ogg", "audio/ambient/cave/base.ogg",
};
#define AMBIENT_EMPTY "audio/ambient/empty.ogg"
// Rows are padded with the empty file to one length, so a drawn index 0..7 fits every world. A row
// with more padding has fewer real sounds: jungle has four among its eight draws.
const char* const kAmbientOneShots[kAudioWorldCount][kAmbientOneShotsPerWorld] = {
    {"audio/ambient/english/bugs.ogg", "audio/ambient/english/flies.ogg", "audio/ambient/english/rocks.ogg",
     "audio/ambient/english/rustle.ogg", "audio/ambient/english/wind_grass.ogg",
     AMBIENT_EMPTY, AMBIENT_EMPTY, AMBIENT_EMPTY},
    {"audio/ambient/jungle/birds01.ogg", "audio/ambient/jungle/birds02.ogg", "audio/ambient/jungle/birds03.ogg",
     "audio/ambient/jungle/monkey.ogg", AMBIENT_EMPTY, AMBIENT_EMPTY, AMBIENT_EMPTY, AMBIENT_EMPTY},
    {"audio/ambient/icelava/bubbles.ogg", "audio/ambient/icelava/ice_breaks01.ogg",
     "audio/ambient/icelava/ice_breaks02.ogg", "audio/ambient/icelava/splash01.ogg",
     "audio/ambient/icelava/splash02.ogg", AMBIENT_EMPTY, AMBIENT_EMPTY, AMBIENT_EMPTY},
    {"audio/ambient/shade/leaves01.ogg", "audio/ambient/shade/leaves02.ogg", "audio/ambient/shade/wind01.ogg",
     "audio/ambient/shade/wind02.ogg", AMBIENT_EMPTY, AMBIENT_EMPTY, AMBIENT_EMPTY, AMBIENT_EMPTY},
    {"audio/ambient/cave/crawling.ogg", "audio/ambient/cave/drips01.ogg", "audio/ambient/cave/drips02.ogg",
     "audio/ambient/cave/rock_slide.ogg", "audio/ambient/cave/wings.ogg",
     AMBIENT_EMPTY, AMBIENT_EMPTY, AMBIENT_EMPTY},
};
#undef AMBIENT_EMPTY
// clang-format on

namespace {

// Loads every path once into the map. A sound that does not load stays out
// of it: an empty handle there would make the map load the name again, in
// another group. Each name is tried once, so a missing file logs one line.
void LoadAll(TAssetMap& map, const std::vector<const char*>& paths, int group) {
  // Padding makes repeats common: the empty music file alone fills 15 table slots.
  std::set<TString, TStringLess> tried;
  for (const char* path : paths) {
    if (!tried.insert(TString(path)).second) continue;
    if (std::shared_ptr<TSound> sound = TSound::Get(path, true, group)) map.AddAsset(path, sound, true);
  }
}

std::shared_ptr<TSound> FindIn(TAssetMap& map, const TString& path) {
  // Asked first because GetSound would itself try to load a missing name. Callers get null for a
  // file that failed to load and must test for it.
  if (!map.HasAsset(path)) return nullptr;
  return map.GetSound(path);
}

// Tested before a caller's world number is stored, since the stored number later indexes the
// tables.
bool IsWorld(int world, const char* what) {
  if (world >= 0 && world < kAudioWorldCount) return true;
  LogPrintf("%s: world index %d is outside 0..%d; ignored", what, world, kAudioWorldCount - 1);
  return false;
}

}  // namespace

// Leaves the caller's handle null, so a second call does nothing. The local handle keeps the
// playback alive until Stop has returned.
void StopAudioInstance(std::shared_ptr<TSoundInstance>& instance) {
  if (!instance) return;
  // Forgotten first: the stop's end callback then sees no current playback.
  std::shared_ptr<TSoundInstance> stopping = std::move(instance);
  instance.reset();
  stopping->Pause(true);
  stopping->Stop();
}

// ---------------------------------------------------------------------------
// cMusicPlayer

cMusicPlayer::cMusicPlayer() {
  std::vector<const char*> paths;
  for (const auto& world : kWorldMusic) paths.insert(paths.end(), std::begin(world), std::end(world));
  paths.push_back(kMenuMusic);
  paths.push_back(kMapMusic);
  paths.push_back(kShopMusic);
  LoadAll(sounds_, paths, kMusicGroup);
}

cMusicPlayer::~cMusicPlayer() {
  // The playback ends before the sounds it uses are dropped from the map.
  StopAudioInstance(current_);
  sounds_.Clear();
}

std::shared_ptr<TSound> cMusicPlayer::Find(const TString& path) { return FindIn(sounds_, path); }

void cMusicPlayer::StartWorldTracks() {
  // Successive visits step through the three real tracks: after 0 comes 1, after 1 comes 2. After
  // 2 the sum is 3, so 0 or 1 is drawn, which also avoids repeating 2.
  firstChoice_ = lastReal_ + 1;
  if (firstChoice_ > 2) firstChoice_ = RandRange(0, 1);
  track_ = firstChoice_;
  // A bag left over from the previous world carries on. The starting track is taken out so that it
  // isn't drawn again in this round.
  if (bag_.empty()) bag_ = {0, 1, 2, 3, 4, 5};
  bag_.erase(std::remove(bag_.begin(), bag_.end(), track_), bag_.end());
  lastReal_ = track_;
}

void cMusicPlayer::NextTrack() {
  // A refill leaves out the last real track for the whole round: with lastReal_ at 1 the bag
  // becomes 0, 2, 3, 4, 5. At least five entries remain, so the draw below has a valid range.
  if (bag_.empty()) {
    bag_ = {0, 1, 2, 3, 4, 5};
    bag_.erase(std::remove(bag_.begin(), bag_.end(), lastReal_), bag_.end());
  }
  const int at = RandRange(0, static_cast<int>(bag_.size()) - 1);
  track_ = bag_[static_cast<size_t>(at)];
  bag_.erase(bag_.begin() + at);
  // Indices 3 to 5 are the empty file in every world, so drawing one doesn't change which real
  // track counts as last.
  if (track_ <= 2) lastReal_ = track_;
}

void cMusicPlayer::QueueTrack(int index) {
  // Cleared first, so every early return leaves it null, which OnSoundEnd takes as the end of the
  // music.
  queued_.reset();
  if (!current_) return;
  // A track that did not load: nothing is queued, so the music ends after
  // the track that plays.
  std::shared_ptr<TSound> next = Find(kWorldMusic[world_][index % kMusicTracksPerWorld]);
  if (!next) return;
  current_->SetCallBack(this, next);
  // A stream that has run dry takes nothing more.
  if (current_->GetQueuedSound() == next) queued_ = next;
}

void cMusicPlayer::PlayWorld(int world) {
  // Asking for the current world leaves its music alone, so callers may repeat the request. An
  // invalid number is refused before anything stops.
  if (world == world_) return;
  if (!IsWorld(world, "cMusicPlayer::PlayWorld")) return;
  queued_.reset();
  StopAudioInstance(current_);
  world_ = world;
  StartWorldTracks();
  // If the file didn't load, current_ stays null, QueueTrack then queues nothing, and the world
  // has no music.
  if (std::shared_ptr<TSound> sound = Find(kWorldMusic[world_][track_])) current_ = sound->Play(false);
  NextTrack();
  // Can step from 5 to 6, one past the last track; QueueTrack wraps that back to 0.
  ++track_;
  QueueTrack(track_);
}

void cMusicPlayer::OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                              const std::shared_ptr<TSound>&) {
  // QueueTrack uses world_ as a table row, so an end that arrives while no garden world is set
  // stops here.
  if (world_ < 0 || world_ >= kAudioWorldCount) return;
  // Only the chain that plays now carries on.
  if (!instance || instance != current_) return;
  // Nothing was queued (a drawn track had not loaded): this is the end of
  // the last track, and of the music.
  if (!queued_) {
    current_.reset();
    return;
  }
  // The queued track now plays on the same instance, so current_ stays as it is and only the track
  // after it has to be found.
  queued_.reset();
  NextTrack();
  QueueTrack(track_);
}

// The world is stored even when the file is missing. It replaces the garden world, so a later
// PlayWorld for that garden starts its music again.
void cMusicPlayer::PlayLooping(const char* path, int world) {
  queued_.reset();
  StopAudioInstance(current_);
  if (std::shared_ptr<TSound> sound = Find(path)) current_ = sound->Play(true);
  world_ = world;
}

void cMusicPlayer::PlayMenu() {
  if (world_ == kMenuWorld) return;
  PlayLooping(kMenuMusic, kMenuWorld);
}

// Neither of these tests what is playing, so a repeated call starts the track from the beginning,
// unlike PlayMenu.
void cMusicPlayer::PlayMap() { PlayLooping(kMapMusic, kNoWorld); }
void cMusicPlayer::PlayShop() { PlayLooping(kShopMusic, kNoWorld); }

// ---------------------------------------------------------------------------
// cAmbientPlayer

cAmbientPlayer::cAmbientPlayer() {
  std::vector<const char*> paths;
  for (int w = 0; w < kAudioWorldCount; ++w) {
    paths.push_back(kAmbientBase[w]);
    paths.insert(paths.end(), std::begin(kAmbientOneShots[w]), std::end(kAmbientOneShots[w]));
  }
  LoadAll(sounds_, paths, kAmbientGroup);
}

cAmbientPlayer::~cAmbientPlayer() {
  StopAudioInstance(chained_);
  StopAudioInstance(base_);
  sounds_.Clear();
}

std::shared_ptr<TSound> cAmbientPlayer::Find(const TString& path) { return FindIn(sounds_, path); }

void cAmbientPlayer::PickOneShot() {
  // Both timers and the end callback draw from this one bag, so a slot comes up once in eight
  // draws. A refill excludes nothing, so the last pick of one round can be the first of the next.
  if (bag_.empty()) bag_ = {0, 1, 2, 3, 4, 5, 6, 7};
  const int at = RandRange(0, static_cast<int>(bag_.size()) - 1);
  lastPick_ = bag_[static_cast<size_t>(at)];
  bag_.erase(bag_.begin() + at);
}

void cAmbientPlayer::Start(int world) {
  // A refused world leaves the present ambience running. A valid one restarts everything, even if
  // it is the current world.
  if (!IsWorld(world, "cAmbientPlayer::Start")) return;
  // Fresh intervals make the new world's first one-shots wait, whatever was left on the timers.
  timerA_ = RandRangeFloat(kMinInterval, kMaxInterval);
  timerB_ = RandRangeFloat(kMinInterval, kMaxInterval);
  StopAudioInstance(chained_);
  StopAudioInstance(base_);
  world_ = world;
  if (std::shared_ptr<TSound> sound = Find(kAmbientBase[world_])) base_ = sound->Play(true);
}

void cAmbientPlayer::Stop() {
  StopAudioInstance(chained_);
  StopAudioInstance(base_);
}

namespace {

// The one-shot's name, made once for the process's life (a pick comes every
// few seconds; names are looked up from destructors at exit too).
const TString& OneShotName(int world, int pick) {
  // The table is flat, with eight names per world: world 2, pick 3 is entry 2 * 8 + 3 = 19. It is
  // never freed, so the returned reference stays valid during exit.
  static const TString* const names = [] {
    auto* made = new TString[kAudioWorldCount * kAmbientOneShotsPerWorld];
    for (int w = 0; w < kAudioWorldCount; ++w)
      for (int i = 0; i < kAmbientOneShotsPerWorld; ++i)
        made[w * kAmbientOneShotsPerWorld + i] = TString(kAmbientOneShots[w][i]);
    return made;
  }();
  return names[world * kAmbientOneShotsPerWorld + pick % kAmbientOneShotsPerWorld];
}

}  // namespace

// Fires at most once per call, however long the frame: a timer at 0.5 with dt 2 gives one pick,
// and the time left over is dropped. The timer is passed by reference because the new interval is
// written back to it.
void cAmbientPlayer::Tick(float& timer, float dt) {
  timer -= dt;
  if (timer > 0.0f) return;
  timer = RandRangeFloat(kMinInterval, kMaxInterval);
  PickOneShot();
  if (std::shared_ptr<TSound> sound = Find(OneShotName(world_, lastPick_))) sound->Play(false);
}

void cAmbientPlayer::Update(float dt) {
  // A NaN would fire both timers at once, and minus infinity would leave them at infinity, never
  // to run out.
  if (world_ < 0 || !std::isfinite(dt)) return;
  // The timers run independently, so two one-shots can overlap or even start in the same call.
  Tick(timerA_, dt);
  Tick(timerB_, dt);
}

void cAmbientPlayer::OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                                const std::shared_ptr<TSound>&) {
  if (world_ < 0 || !instance) return;
  PickOneShot();
  // Kept even if no next sound is found, so that Start, Stop and the destructor can still stop
  // this playback.
  chained_ = instance;
  if (std::shared_ptr<TSound> next = Find(OneShotName(world_, lastPick_))) chained_->SetCallBack(this, next);
}
