/*
 * Keeps the live streams, opens the output device and runs the timed polls that refill streams and
 * find the ones that ended. A stream enters the active list through AddStream; when its Service
 * call returns false on the refill thread it moves to the retired list, and ServiceStreams later
 * lets it go, which sets off its end callbacks. Volumes are a master and a factor per type, pushed
 * to the active streams on each change. Since callbacks can change the lists, loops that may run
 * them work on copies or start their scan again.
 */
#include "engine/sound/sound_manager.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound_stream.h"
#include "engine/sys/sdl/audio_output.h"

namespace {

void (*g_outOfVideoMemory)() = nullptr;

}  // namespace

void ReportSoundError(const char* reason, uint32_t code, const char* module, int line) {
  if (code == kOutOfVideoMemoryError && g_outOfVideoMemory) g_outOfVideoMemory();
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", reason ? reason : "", code, module, line);
}

void SetOutOfVideoMemoryHandler(void (*handler)()) { g_outOfVideoMemory = handler; }

TSoundManager* TSoundManager::Get() {
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) return nullptr;
  // A platform sound object of another type gives null, just as no platform does, and the lock
  // functions below then do nothing.
  return dynamic_cast<TSoundManager*>(platform->GetSoundManager());
}

void LockSound() {
  if (TSoundManager* manager = TSoundManager::Get()) manager->Lock();
}

void UnlockSound() {
  // The manager is looked up afresh here, so it must stay the same from a lock to its unlock.
  if (TSoundManager* manager = TSoundManager::Get()) manager->Unlock();
}

// time_ is declared before pollClock_, so it is set by the time the clock takes it.
TSoundManager::TSoundManager(const TSoundManagerOptions& options)
    : options_(options), time_(options.time ? options.time : &GetPlatformTimeSource()), pollClock_(time_) {}

void TSoundManager::StopThread() {
  {
    // Setting the flag under the lock waits out a running pass, and ThreadProc checks the flag
    // again once it has the lock, so no further pass starts after this.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    stop_.store(true);
  }
  {
    // Taking sleepMutex_ closes the gap between the thread's check of stop_ and its sleep; without
    // it the wake could fall in between and be missed until the 50 ms run out.
    std::lock_guard<std::mutex> lock(sleepMutex_);
    sleepWake_.notify_all();
  }
  // Joined with neither mutex taken here, as the thread may still need both to finish. A caller
  // that holds the sound lock would wait for ever.
  if (thread_.joinable()) thread_.join();
}

TSoundManager::~TSoundManager() {
  StopThread();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  closing_ = true;
  // Streams are destroyed without callbacks (closing); each destructor may
  // touch the lists, so they are moved out first.
  std::vector<std::shared_ptr<TSoundStream>> retired;
  retired.swap(retired_);
  retired.clear();
  std::vector<std::shared_ptr<TSoundStream>> active;
  active.swap(active_list_);
  active.clear();
  // The output goes before the mixer, because its callback mixes through a raw pointer to the
  // mixer.
  output_.reset();
  mixer_.reset();
}

bool TSoundManager::Init() {
  if (initialised_) return true;
  // Started before the device is tried, and also when there is none, because silent streams are
  // ended by polls too. The joinable test keeps a repeated Init after a failed one from starting a
  // second thread; after StopThread none is started again.
  if (options_.startThread && !thread_.joinable() && !stop_.load())
    thread_ = std::thread(&TSoundManager::ThreadProc, this);
  pollClock_.Reset();
  pollClock_.Start();
  switch (options_.device) {
    case TSoundDeviceKind::kNone:
      LogWrite("Sound: no sound device was asked for; sounds run silent");
      return false;
    case TSoundDeviceKind::kVirtual: mixer_ = std::make_unique<TSoundMixer>(options_.periodFrames); break;
    case TSoundDeviceKind::kSystem: {
      auto mixer = std::make_unique<TSoundMixer>(options_.periodFrames);
      TSoundMixer* raw = mixer.get();
      std::string why;
      // The callback keeps the raw pointer, which stays valid when the unique_ptr is moved into
      // mixer_ below.
      auto output = sys::OpenAudioOutput(
          TSoundMixer::kOutputRate, TSoundMixer::kOutputChannels, options_.periodFrames,
          [raw](int16_t* out, int frames) { raw->Mix(out, frames); }, &why);
      if (!output) {
        LogPrintf("Sound: no sound device (%s); sounds run silent", why);
        return false;
      }
      // The mixer first: the output's thread may already be mixing.
      raw->SetPeriodFrames(output->PeriodFrames());
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      mixer_ = std::move(mixer);
      output_ = std::move(output);
      break;
    }
  }
  initialised_ = true;
  return true;
}

void TSoundManager::ThreadProc() {
  while (!stop_.load()) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (!stop_.load()) Update();
    }
    // The sound lock is released by now, so the main thread can use the sounds while this one
    // sleeps.
    std::unique_lock<std::mutex> lock(sleepMutex_);
    sleepWake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_.load(); });
  }
}

void TSoundManager::PollStreams(bool retire) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // At exactly 500 nothing happens yet. The two-second buffers made by TSound::Play have halves of
  // one second, so polls at this pace reach each half in time to refill the other.
  if (pollClock_.GetTime() <= 500) return;
  for (;;) {
    pollClock_.Reset();
    pollClock_.Start();
    bool removed = false;
    for (size_t i = active_list_.size(); i-- > 0;) {
      // An own handle, so that the stream outlives its removal from the list. After a removal the
      // scan starts again from the end, because callbacks run by RemoveStream may have changed the
      // list. Streams polled twice this way are not refilled twice, since Service remembers the
      // half it filled last.
      std::shared_ptr<TSoundStream> stream = active_list_[i];
      if (stream->Service(false)) continue;
      if (retire)
        RetireStream(stream);
      else
        RemoveStream(stream);
      removed = true;
      break;
    }
    if (!removed) return;
  }
}

void TSoundManager::ServiceStreams() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  {
    std::vector<std::shared_ptr<TSoundStream>> retired;
    // Swapped out first: a stream that a callback retires goes into the emptied list and waits for
    // the next call.
    retired.swap(retired_);
    // Destroyed here, one by one: their end callbacks run now.
    while (!retired.empty()) retired.erase(retired.begin());
  }
  // A copy: callbacks may stop or start streams.
  const std::vector<std::shared_ptr<TSoundStream>> streams = active_list_;
  for (const auto& stream : streams) {
    // Set when a queued sound took over on a stream that plays on; OnStreamEnd clears it.
    if (std::shared_ptr<TStreamNotify> finished = stream->GetFinishedNotify())
      finished->OnStreamEnd(stream.get());
  }
}

std::shared_ptr<TSoundStream> TSoundManager::AddStream(TSoundStream* stream) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Takes ownership of a newly made stream, so a pointer may be passed in only once. This first
  // handle is also what lets the stream call shared_from_this later.
  std::shared_ptr<TSoundStream> handle(stream);
  active_list_.push_back(handle);
  return handle;
}

void TSoundManager::RetireStream(const std::shared_ptr<TSoundStream>& stream) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = std::find(active_list_.begin(), active_list_.end(), stream);
  if (it == active_list_.end()) return;
  retired_.push_back(*it);
  active_list_.erase(it);
}

// The caller passes a handle of its own, not a reference into one of the lists, because stream is
// read again after the first erase.
void TSoundManager::RemoveStream(const std::shared_ptr<TSoundStream>& stream) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::shared_ptr<TSoundStream> hold;
  auto it = std::find(active_list_.begin(), active_list_.end(), stream);
  if (it != active_list_.end()) {
    hold = std::move(*it);
    active_list_.erase(it);
  }
  it = std::find(retired_.begin(), retired_.end(), stream);
  if (it != retired_.end()) {
    hold = std::move(*it);
    retired_.erase(it);
  }
  // The list's handle goes after the lists are consistent again.
  hold.reset();
}

size_t TSoundManager::ActiveCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return active_list_.size();
}

std::vector<std::shared_ptr<TSoundStream>> TSoundManager::ActiveStreams() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return active_list_;
}

size_t TSoundManager::RetiredCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return retired_.size();
}

float TSoundManager::GetVolume(int soundType) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = typeVolumes_.find(soundType);
  if (it == typeVolumes_.end()) return master_;
  // A master of 0.5 and a type factor of 0.5 give 0.25. Nothing is clamped here; the stream limits
  // the product to 0..1.
  return static_cast<float>(static_cast<long double>(master_) * it->second);
}

void TSoundManager::SetMasterVolume(float volume) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    master_ = volume;
  }
  ApplyVolumes();
}

void TSoundManager::SetTypeVolume(int soundType, float volume) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    typeVolumes_[soundType] = volume;
  }
  ApplyVolumes();
}

void TSoundManager::ApplyVolumes() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::vector<std::shared_ptr<TSoundStream>> streams = active_list_;
  for (const auto& stream : streams) RefreshStreamVolume(*stream);
}

void TSoundManager::RefreshStreamVolume(TSoundStream& stream) {
  // The nudge goes towards the middle, so it stays in range: 0 goes through 0.05, and 1 through
  // 0.95. This also replaces a volume set on a single instance, which the stream does not
  // remember.
  const float v = GetVolume(stream.GetSoundType());
  // A nudge first, so that a buffer whose volume the device forgot takes
  // the value again.
  stream.SetVolume(
      static_cast<float>(v < 0.5f ? v + static_cast<double>(0.05f) : v - static_cast<double>(0.05f)));
  stream.SetVolume(v);
}

void TSoundManager::PauseType(bool pause, int soundType) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::vector<std::shared_ptr<TSoundStream>> streams = active_list_;
  for (const auto& stream : streams) {
    if (soundType == -1 || stream->GetSoundType() == soundType) stream->Pause(pause);
  }
  if (!pause) ApplyVolumes();
}

void TSoundManager::SetActive(bool active) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Set before the streams are resumed: resuming ends in TSoundStream::Play, which reads this flag
  // and would hold the stream back if it were still false.
  active_ = active;
  const std::vector<std::shared_ptr<TSoundStream>> streams = active_list_;
  for (const auto& stream : streams) stream->SystemPause(!active);
  if (active) ApplyVolumes();
}
