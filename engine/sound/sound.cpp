/*
 * Starts playbacks of cached sounds, keeps track of them while they run and tells the game when
 * they end. Play builds a stream over the sound's source and an instance as the game's handle to
 * it; the data's set holds the instance strongly, while the instance refers to its sound weakly
 * and to its stream by a raw pointer. Ends come back from the stream through OnStreamEnd, which
 * runs the callback and, unless a sound follows, drops the instance. Playbacks are started,
 * stopped and queued under the recursive sound lock, so a callback can call back in here.
 */
#include "engine/sound/sound.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/files/asset_manager.h"
#include "engine/sound/data_source.h"
#include "engine/sound/sound_manager.h"

// ---------------------------------------------------------------------------
// TSoundData

void TSoundData::OnStreamEnd(TSoundStream* stream) {
  // Cleared first, so that the next ServiceStreams pass does not report the same end again.
  stream->SetFinishedNotify(nullptr);
  std::shared_ptr<TAsset> holdSound;
  if (sound) holdSound = sound->weak_from_this().lock();
  // Keeps this data alive when the last instance goes below.
  std::shared_ptr<TSoundData> self =
      holdSound ? std::static_pointer_cast<TSound>(holdSound)->GetData() : nullptr;
  // While the manager closes, the bookkeeping below still runs; only the call into game code is
  // left out.
  const bool notify = !stream->GetManager()->IsClosing();
  std::shared_ptr<TSoundInstance> instance = stream->GetInstance();
  if (!instance) return;
  std::shared_ptr<TSound> next = instance->next_.lock();
  instance->next_.reset();
  if (TSoundCallBack* callback = instance->callback_) {
    callback->Unwatch(instance);
    if (notify) callback->OnSoundEnd(instance, next);
  }
  if (!next) instances.erase(instance);
}

// ---------------------------------------------------------------------------
// TSoundInstance

void TSoundInstance::Pause(bool pause) {
  TSoundLock lock;
  if (stream_) stream_->Pause(pause);
}

void TSoundInstance::SetVolume(float volume) {
  TSoundLock lock;
  if (stream_) stream_->SetVolume(volume);
}

void TSoundInstance::Stop() {
  if (std::shared_ptr<TSound> sound = current_.lock()) sound->StopInstance(shared_from_this());
}

void TSoundInstance::SetCallBack(TSoundCallBack* callback, const std::shared_ptr<TSound>& next) {
  if (std::shared_ptr<TSound> sound = current_.lock())
    sound->SetInstanceCallBack(shared_from_this(), callback, next);
}

// ---------------------------------------------------------------------------
// TSoundCallBack

TSoundCallBack::~TSoundCallBack() {
  // The derived part with OnSoundEnd is already destroyed here, so each instance still alive must
  // drop its pointer before the lock is let go.
  TSoundLock lock;
  const auto watched = watched_;
  for (const auto& weak : watched) {
    std::shared_ptr<TSoundInstance> instance = weak.lock();
    if (!instance) continue;
    instance->SetCallBack(nullptr, nullptr);
    // Also when its sound is gone already: the instance must never call a
    // callback that no longer exists.
    if (instance->GetCallBack() == this) instance->callback_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TSound

const char* TSound::ClassId() { return "TSound"; }

// The data points back by a raw pointer, which makes no ownership cycle; the destructor nulls it.
TSound::TSound() : data_(std::make_shared<TSoundData>()) { data_->sound = this; }

TSound::~TSound() {
  TSoundLock lock;
  // Callbacks go first, so that the stops below cannot report to the game from a half-destroyed
  // sound. The data goes last, because StopAllInstances walks its set.
  for (const auto& instance : data_->instances) instance->callback_ = nullptr;
  data_->sound = nullptr;
  StopAllInstances();
  data_.reset();
}

TString TSound::MakeKey(const TString& name, bool preload, int group) {
  return TString::Format("%s;%d;%d", name, preload ? 1 : 0, group);
}

std::shared_ptr<TSound> TSound::Get(const TString& nameIn, bool preload, int defaultGroup) {
  if (nameIn.Length() == 0) return nullptr;
  TString name = nameIn;
  int group = defaultGroup;
  const int question = name.FindChar('?');
  // For "boom.ogg?group=3" the question mark is at 8 and "group=" at 9, so the number is read from
  // 15: group 3, name "boom.ogg".
  if (question >= 0) {
    const int at = name.Find("group=", question);
    if (at >= 0) group = name.Substring(at + 6).ToInt();
    name = name.Substring(0, question);
  }
  const TString key = MakeKey(name, preload, group);
  TAssetManager* assets = TAssetManager::GetInstance();
  if (assets) {
    if (std::shared_ptr<TSound> found = AssetCast<TSound>(assets->FindAsset(key))) return found;
  }
  auto sound = std::make_shared<TSound>();
  if (assets) assets->RegisterAsset(key, sound);
  sound->data_->name = name;
  sound->data_->group = group;
  std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource(name, !preload);
  if (!source) {
    LogPrintf("TSound::Get: No valid sound file found: %s", name);
    return nullptr;
  }
  TSoundLock lock;
  sound->data_->source = std::move(source);
  return sound;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop) {
  if (!data_ || !data_->source) {
    LogPrintf("Play of uninitialized sound");
    return nullptr;
  }
  TSoundManager* manager = TSoundManager::Get();
  if (!manager) {
    LogPrintf("No Sound Manager");
    return nullptr;
  }
  // Held over the whole set-up, so that the refill thread cannot poll the stream before it is
  // started and knows its instance.
  TSoundLock lock;
  std::shared_ptr<TSoundDataSource> source = data_->source;
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(manager, std::make_unique<TStreamSpooler>(source), loop, data_->group, data_);
  auto instance = std::make_shared<TSoundInstance>(stream.get());
  instance->current_ = std::static_pointer_cast<TSound>(weak_from_this().lock());
  data_->instances.insert(instance);
  // The result is not needed: without a buffer the stream runs silent and Service ends it by the
  // clock.
  stream->CreateBuffer(source->GetRate(), source->GetChannels(), 16, 2.0f);
  // A sound shorter than the buffer is played through once; a longer one has the buffer run round
  // while Service refills its halves. With a two-second buffer, 1.5 seconds play once and 2.5
  // seconds are refilled.
  if (loop)
    stream->Play(false);
  else
    stream->Play(source->GetDuration() < stream->GetBufferDuration());
  stream->SetInstance(instance);
  return instance;
}

bool TSound::StopInstance(const std::shared_ptr<TSoundInstance>& instance) {
  TSoundLock lock;
  if (!instance) return false;
  // The data may go with its last instance's callbacks; keep it for the call.
  std::shared_ptr<TSoundData> data = data_;
  if (data) data->instances.erase(instance);
  TSoundStream* stream = instance->stream_;
  // After a queued sound has taken over, the stream's current notify is the other sound's data, so
  // a stop through the old sound leaves the stream playing.
  if (stream && data && stream->GetCurrentNotify() == data) stream->Stop(false);
  return true;
}

void TSound::SetInstanceCallBack(std::shared_ptr<TSoundInstance> instance, TSoundCallBack* callback,
                                 const std::shared_ptr<TSound>& next) {
  TSoundLock lock;
  if (!instance) return;
  if (next) {
    if (!next->data_ || !next->data_->source) return;
    auto spooler = std::make_unique<TStreamSpooler>(next->data_->source);
    // QueueNext takes the spooler only when it accepts. When it refuses, the instance keeps its
    // old callback and next sound.
    if (instance->stream_ && instance->stream_->QueueNext(next->data_, spooler)) {
      instance->next_ = next;
      if (callback) callback->Watch(instance);
      instance->callback_ = callback;
    }
    return;
  }
  if (callback) {
    if (!instance->stream_) {
      // The playback has ended already: a silent stand-in that ends at the
      // next main-thread pass reports it.
      TSoundManager* manager = TSoundManager::Get();
      if (!manager || !data_) return;
      std::shared_ptr<TSoundStream> stream = TSoundStream::Create(
          manager, std::make_unique<TStreamSpooler>(data_->source), false, data_->group, data_);
      instance = std::make_shared<TSoundInstance>(stream.get());
      data_->instances.insert(instance);
      stream->SetInstance(instance);
      // Deferred, because an immediate stop would destroy the stream and report its end before the
      // callback is set below. The callback gets this new instance, not the one the caller passed.
      stream->Stop(true);
    }
    callback->Watch(instance);
    instance->current_ = std::static_pointer_cast<TSound>(weak_from_this().lock());
    instance->next_.reset();
    instance->callback_ = callback;
    return;
  }
  instance->callback_ = nullptr;
  instance->next_.reset();
}

void TSound::StopAllInstances() {
  TSoundLock lock;
  if (!data_) return;
  // A copy, because StopInstance erases from the set.
  const std::vector<std::shared_ptr<TSoundInstance>> all(data_->instances.begin(), data_->instances.end());
  for (const auto& instance : all) StopInstance(instance);
}
