// Sound assets: TSound (one sound file in one volume group, shared through
// the asset manager), its playbacks (TSoundInstance) and the end-of-sound
// callback (TSoundCallBack).
//
// A name may carry parameters after "?"; "group=N" selects volume group N.
// Every end of a playback is reported on the main thread, under the sound
// lock: from TSoundManager::ServiceStreams, or from a stop the game asked
// for. Callbacks may play, stop and queue sounds.
#pragma once

#include <memory>
#include <set>

#include "engine/core/tstring.h"
#include "engine/files/asset.h"
#include "engine/sound/sound_stream.h"

class TSound;
class TSoundCallBack;
class TSoundDataSource;
class TSoundInstance;

// The shared part of a sound: its source, group, name and the playbacks it
// keeps alive.
class TSoundData : public TStreamNotify {
 public:
  void OnStreamEnd(TSoundStream* stream) override;

  std::set<std::shared_ptr<TSoundInstance>> instances;
  std::shared_ptr<TSoundDataSource> source;
  int group = -1;
  TString name;
  TSound* sound = nullptr;  // null while the sound is being destroyed
};

class TSoundInstance : public std::enable_shared_from_this<TSoundInstance> {
 public:
  explicit TSoundInstance(TSoundStream* stream) : stream_(stream) {}
  virtual ~TSoundInstance() = default;

  void Pause(bool pause);
  void SetVolume(float volume);
  void Stop();
  void SetCallBack(TSoundCallBack* callback, const std::shared_ptr<TSound>& next);

  TSoundStream* GetStream() const { return stream_; }
  std::shared_ptr<TSound> GetCurrentSound() const { return current_.lock(); }
  std::shared_ptr<TSound> GetQueuedSound() const { return next_.lock(); }
  TSoundCallBack* GetCallBack() const { return callback_; }

 private:
  friend class TSound;
  friend class TSoundCallBack;
  friend class TSoundData;
  friend class TSoundStream;

  // The stream is going away.
  void ClearStream(TSoundStream* stream) {
    if (stream_ == stream) stream_ = nullptr;
  }
  // The queued sound takes over on the stream.
  void TakeQueuedSound(TSoundStream* stream) {
    current_ = next_;
    next_.reset();
    stream_ = stream;
  }

  TSoundStream* stream_;
  std::weak_ptr<TSound> current_;
  std::weak_ptr<TSound> next_;
  TSoundCallBack* callback_ = nullptr;
};

class TSoundCallBack {
 public:
  TSoundCallBack() = default;
  virtual ~TSoundCallBack();
  TSoundCallBack(const TSoundCallBack&) = delete;
  TSoundCallBack& operator=(const TSoundCallBack&) = delete;

  // The playback ended (stopped, ran out, or a queued sound took over);
  // next is the sound that was queued to follow it, or null.
  virtual void OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                          const std::shared_ptr<TSound>& next) = 0;

  void Watch(const std::shared_ptr<TSoundInstance>& instance) { watched_.insert(instance); }
  void Unwatch(const std::shared_ptr<TSoundInstance>& instance) { watched_.erase(instance); }

 private:
  std::set<std::weak_ptr<TSoundInstance>, std::owner_less<std::weak_ptr<TSoundInstance>>> watched_;
};

class TSound : public TAsset {
 public:
  TSound();
  ~TSound() override;

  static const char* ClassId();
  const char* GetClassName() const override { return "TSound"; }
  bool IsKindOf(TClassId id) const override { return id == &TSound::ClassId || TAsset::IsKindOf(id); }

  // Finds or loads a sound ("name?group=N" selects a group, else the default
  // group). Null for an empty name or when no source opens.
  static std::shared_ptr<TSound> Get(const TString& name, bool preload, int defaultGroup);
  // The asset key: "%s;%d;%d" of the name without parameters, the preload
  // flag and the group.
  static TString MakeKey(const TString& name, bool preload, int group);

  std::shared_ptr<TSoundInstance> Play(bool loop);
  bool StopInstance(const std::shared_ptr<TSoundInstance>& instance);
  void SetInstanceCallBack(std::shared_ptr<TSoundInstance> instance, TSoundCallBack* callback,
                           const std::shared_ptr<TSound>& next);
  void StopAllInstances();

  const std::shared_ptr<TSoundData>& GetData() const { return data_; }

 private:
  std::shared_ptr<TSoundData> data_;
};
