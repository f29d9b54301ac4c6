// TSoundStream: one playing voice, a circular device buffer of 2 seconds (or,
// without a device, a clock standing in for it) refilled by halves from a
// TStreamSpooler. A second sound may be queued on a stream and takes over
// right after the last byte of the first.
//
// The manager owns every stream through its active list; Create registers a
// new stream there. Every operation runs under the sound lock.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/clock.h"

class TMixerBuffer;
class TSoundDataSource;
class TSoundInstance;
class TSoundManager;
class TSoundStream;

// Told when a stream stops playing a sound (TSoundData).
class TStreamNotify {
 public:
  virtual ~TStreamNotify() = default;
  virtual void OnStreamEnd(TSoundStream* stream) = 0;
};

// Copies 16-bit PCM out of a data source, position by position.
class TStreamSpooler {
 public:
  explicit TStreamSpooler(std::shared_ptr<TSoundDataSource> source);
  virtual ~TStreamSpooler();
  // Fills length bytes of area (zeroed first) from the read position; with
  // loop the data wraps at its end. *written gets the bytes copied. True when
  // the area was filled without reaching the end (or looping); false when
  // the data ran out (the rest stays silent).
  virtual bool Fill(uint32_t length, uint8_t* area, uint32_t* written, bool loop);
  // Moves the read position to a time (seconds), rounded down to a frame.
  virtual void SetTime(float seconds);
  virtual float GetDuration();
  void Rewind() { SetTime(0.0f); }
  const std::shared_ptr<TSoundDataSource>& GetSource() const { return source_; }
  uint32_t GetPosition() const { return position_; }

 private:
  std::shared_ptr<TSoundDataSource> source_;
  uint32_t position_ = 0;
};

class TSoundStream : public std::enable_shared_from_this<TSoundStream> {
 public:
  // A new stream registered with the manager (which holds the first handle);
  // the handle returned is a second one.
  static std::shared_ptr<TSoundStream> Create(TSoundManager* manager, std::unique_ptr<TStreamSpooler> spooler,
                                              bool loop, int soundType,
                                              const std::shared_ptr<TStreamNotify>& data);
  ~TSoundStream();
  TSoundStream(const TSoundStream&) = delete;
  TSoundStream& operator=(const TSoundStream&) = delete;

  // Makes the device buffer and fills its first half. False without a
  // device or for a format the device refuses (the stream then runs by its
  // clock).
  bool CreateBuffer(int rate, int channels, int bitsPerSample, float seconds);
  void Play(bool playOnce);
  void SetVolume(float volume);
  void Pause(bool pause);
  void SystemPause(bool pause);
  void Stop(bool deferred);
  // Queues a sound to follow; false (the spooler stays with the caller)
  // when the stream has run dry.
  bool QueueNext(const std::shared_ptr<TStreamNotify>& data, std::unique_ptr<TStreamSpooler>& spooler);
  // Refills a due half, switches to a queued sound; false once the stream
  // has ended.
  bool Service(bool initial);

  void SetInstance(const std::shared_ptr<TSoundInstance>& instance) { instance_ = instance; }
  std::shared_ptr<TSoundInstance> GetInstance() const { return instance_.lock(); }
  std::shared_ptr<TStreamNotify> GetCurrentNotify() const { return current_.lock(); }
  std::shared_ptr<TStreamNotify> GetFinishedNotify() const { return finished_.lock(); }
  void SetFinishedNotify(const std::shared_ptr<TStreamNotify>& data) { finished_ = data; }

  TSoundManager* GetManager() const { return manager_; }
  int GetSoundType() const { return soundType_; }
  float GetBufferDuration() const { return bufferDuration_; }
  uint32_t GetBufferSize() const { return bufferSize_; }
  bool HasBuffer() const { return buffer_ != nullptr; }
  bool IsPaused() const { return paused_; }
  bool IsHeld() const { return held_; }
  bool IsPlayOnce() const { return playOnce_; }
  bool IsStopped() const { return stopped_; }
  // The device buffer (tests read its cursors and volume).
  TMixerBuffer* GetBuffer() const { return buffer_.get(); }

 private:
  TSoundStream(TSoundManager* manager, std::unique_ptr<TStreamSpooler> spooler, bool loop, int soundType,
               const std::shared_ptr<TStreamNotify>& data);
  void SwitchToNext();
  void PlayBuffer();

  TSoundManager* manager_;
  std::unique_ptr<TStreamSpooler> spooler_;
  std::unique_ptr<TStreamSpooler> queuedSpooler_;
  std::weak_ptr<TStreamNotify> current_;
  std::weak_ptr<TStreamNotify> queued_;
  std::weak_ptr<TStreamNotify> finished_;
  std::shared_ptr<TMixerBuffer> buffer_;
  std::weak_ptr<TSoundInstance> instance_;
  bool exhausted_ = true;
  bool playOnce_ = false;
  uint32_t bufferSize_ = 0;
  float bufferDuration_ = 0.0f;
  int32_t endCountdown_ = 0;
  int soundType_;
  bool loop_;
  bool paused_ = false;
  bool held_ = false;
  bool stopped_ = false;
  bool created_ = false;
  TClock clock_;
  int lastHalf_ = 0;
};
