// The software mixer behind the sound streams.
//
// A TMixerBuffer is one circular buffer of 16-bit PCM (1 or 2 channels, any
// rate from 8 to 192 kHz) that the mixer plays once or in a loop: the
// streaming model the streams are written against. The engine writes a
// range through Lock/Unlock and reads the play and write cursors; the mixer
// pulls output periods of 44,100 Hz stereo frames from every playing buffer,
// resampled linearly, scaled by the buffer's attenuation, summed in float,
// rounded and saturated.
//
// Threads: Mix runs on the output's thread. It takes only the mixer's own
// lock (never the engine's sound lock); the engine side takes the same lock
// only to copy an unlocked range in. Playing state, attenuation and the
// cursor position are atomics, so reading cursors or setting the volume
// never waits for a mix.
//
// Bytes not rewritten since they last played are stale: they play as
// silence and count as underrun frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TSoundMixer;

// Attenuation in hundredths of a decibel: 0 is full volume, this is silence.
inline constexpr int32_t kSilentAttenuation = -10000;

class TMixerBuffer {
 public:
  ~TMixerBuffer();
  TMixerBuffer(const TMixerBuffer&) = delete;
  TMixerBuffer& operator=(const TMixerBuffer&) = delete;

  uint32_t Size() const { return size_; }
  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  uint32_t BlockAlign() const { return blockAlign_; }

  // Starts (or resumes) playing from the current position; looping wraps at
  // the end, otherwise the buffer stops at its end.
  void Play(bool looping);
  // Stops where it is; Play resumes from there.
  void Stop();
  bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
  // A play-once buffer that reached its end (both cursors then read 0).
  bool HasEnded() const { return ended_.load(std::memory_order_acquire); }

  // Play cursor: the byte the mixer takes next. Write cursor: the first byte
  // past the period being mixed, where writing is safe again.
  void GetPositions(uint32_t* play, uint32_t* write) const;

  // Hundredths of a decibel, clamped to [-10000, 0].
  void SetAttenuation(int32_t attenuation);
  int32_t GetAttenuation() const { return attenuation_.load(std::memory_order_relaxed); }

  // A writable area for bytes [offset, offset + bytes) (within the buffer);
  // null when the range is outside or a lock is already open. The area
  // holds the buffer's current bytes. Unlock copies it in and marks it
  // fresh for the next lap.
  uint8_t* Lock(uint32_t offset, uint32_t bytes);
  bool Unlock();

  // Frames that played stale (as silence) since creation.
  uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  friend class TSoundMixer;
  TMixerBuffer(TSoundMixer* mixer, int channels, int rate, uint32_t size);

  // Under the mixer's lock: adds frames of this buffer into acc (stereo float).
  void MixInto(float* acc, int frames);
  int16_t SampleAt(uint32_t frame, int channel) const;
  void Consume(uint32_t frame);

  TSoundMixer* mixer_;  // null once the mixer is gone
  const int channels_;
  const int rate_;
  const uint32_t size_;
  const uint32_t blockAlign_;
  const uint32_t frames_;
  const uint64_t step_;  // 32.32 fixed-point source frames per output frame

  std::vector<uint8_t> bytes_;  // guarded by the mixer's lock
  std::vector<uint8_t> fresh_;  // one flag per frame, same lock
  std::vector<uint8_t> staging_;
  uint32_t lockOffset_ = 0;
  bool locked_ = false;

  std::atomic<bool> playing_{false};
  std::atomic<bool> looping_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int32_t> attenuation_{0};
  std::atomic<uint64_t> position_{0};  // 32.32 fixed-point frame
  std::atomic<uint64_t> underruns_{0};
};

class TSoundMixer {
 public:
  static constexpr int kOutputRate = 44100;
  static constexpr int kOutputChannels = 2;

  // periodFrames: output frames the device mixes at a time (the distance
  // of the write cursor ahead of the play cursor).
  explicit TSoundMixer(int periodFrames = 1024);
  ~TSoundMixer();
  TSoundMixer(const TSoundMixer&) = delete;
  TSoundMixer& operator=(const TSoundMixer&) = delete;

  // A new stopped buffer with stale contents; null with the reason in *why
  // for an unsupported format (channels other than 1 or 2, a rate outside
  // 8,000..192,000 Hz) or a size that is not a positive multiple of a frame.
  std::shared_ptr<TMixerBuffer> CreateBuffer(int channels, int rate, uint32_t size, std::string* why);

  // Mixes the next frames output frames (interleaved stereo) into out.
  void Mix(int16_t* out, int frames);

  int PeriodFrames() const { return periodFrames_.load(std::memory_order_relaxed); }
  // The real output may choose its own period.
  void SetPeriodFrames(int frames) {
    periodFrames_.store(frames > 0 ? frames : 1, std::memory_order_relaxed);
  }

 private:
  friend class TMixerBuffer;

  std::mutex mutex_;
  std::vector<TMixerBuffer*> voices_;  // under mutex_
  std::vector<float> acc_;             // under mutex_
  std::atomic<int> periodFrames_;
};
