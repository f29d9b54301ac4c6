// TSoundManager: owns the sound device, every playing stream, the master and
// per-type volumes, and the refill thread.
//
// One manager exists, owned by the platform (made by TPlatform::InitSound
// once InstallSound has set the maker). All sound state (manager lists,
// streams, spoolers, data sources, sound assets' instance sets) is guarded by
// one recursive lock, "TSoundManagerMutex", reached through LockSound and
// UnlockSound. The refill thread wakes every 50 ms and polls the streams
// once more than 500 ms have passed; streams that ended there are retired
// and destroyed on the main thread in ServiceStreams, so every end-of-sound
// callback runs on the main thread.
//
// The device is a software mixer (engine/sound/mixer.h) feeding the system
// output at 44,100 Hz, 16-bit stereo; tests use a virtual device they pull
// frames from, and may run without the thread, calling Update themselves on
// a manual clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/timesource.h"
#include "engine/platform/platform_sound.h"

namespace sys {
class AudioOutput;
}
class TSoundMixer;
class TSoundStream;

enum class TSoundDeviceKind {
  kSystem,   // the system's audio output
  kVirtual,  // a mixer whose frames the caller pulls (GetMixer()->Mix)
  kNone,     // no device: Init fails as with no sound card
};

struct TSoundManagerOptions {
  TSoundDeviceKind device = TSoundDeviceKind::kSystem;
  // Clock of the stream polls and of device-less streams; null = the
  // platform time.
  const TTimeSource* time = nullptr;
  // Run the refill thread (tests poll by hand instead).
  bool startThread = true;
  // Output frames mixed at a time.
  int periodFrames = 1024;
};

// Where a stream error is reported from, for its log line. (A missing
// sound device is said in plain words: "Sound: no sound device (...)".)
inline constexpr const char* kSoundStreamModule = ".\\soundstream";
// Error codes written into the log lines.
inline constexpr uint32_t kSoundErrorBadFormat = 0x88780064u;
inline constexpr uint32_t kSoundErrorGeneric = 0x80004005u;
// The display's out-of-video-memory code, which also tells the display.
inline constexpr uint32_t kOutOfVideoMemoryError = 0x8876017Cu;

// Logs "DX Error: <reason> (0x<code>), File <module>, Line <line>".
void ReportSoundError(const char* reason, uint32_t code, const char* module, int line);
// Called before the line for kOutOfVideoMemoryError (the display registers it).
void SetOutOfVideoMemoryHandler(void (*handler)());

class TSoundManager final : public IPlatformSound {
 public:
  explicit TSoundManager(const TSoundManagerOptions& options = {});
  ~TSoundManager() override;
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // The platform's manager, or null.
  static TSoundManager* Get();

  bool Init() override;
  void StopThread() override;
  // Main thread, idle tick: destroys retired streams (their end callbacks
  // run here) and reports finished sounds of chains that play on.
  void ServiceStreams() override;
  void SetActive(bool active) override;
  float GetVolume(int soundType) override;
  void SetMasterVolume(float volume) override;
  void SetTypeVolume(int soundType, float volume);
  // Pauses or resumes every stream of a type (-1: every stream).
  void PauseType(bool pause, int soundType);

  // One pass of the refill thread: polls the streams when due.
  void Update() { PollStreams(true); }
  void PollStreams(bool retire);

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  // The stream registry (the caller holds the lock for RetireStream).
  std::shared_ptr<TSoundStream> AddStream(TSoundStream* stream);
  void RetireStream(const std::shared_ptr<TSoundStream>& stream);
  void RemoveStream(const std::shared_ptr<TSoundStream>& stream);

  bool IsInitialised() const { return initialised_; }
  bool IsActive() const { return active_; }
  bool IsClosing() const { return closing_; }
  // The mixer, null without a device.
  TSoundMixer* GetMixer() const { return mixer_.get(); }
  const TTimeSource& GetTimeSource() const { return *time_; }
  bool HasThread() const { return thread_.joinable(); }
  size_t ActiveCount();
  size_t RetiredCount();
  // The streams that play or wait to play now (a copy).
  std::vector<std::shared_ptr<TSoundStream>> ActiveStreams();

 private:
  void ThreadProc();
  void ApplyVolumes();
  void RefreshStreamVolume(TSoundStream& stream);

  TSoundManagerOptions options_;
  const TTimeSource* time_;
  TClock pollClock_;
  bool initialised_ = false;
  bool closing_ = false;
  bool active_ = true;

  std::recursive_mutex mutex_;  // "TSoundManagerMutex"
  std::vector<std::shared_ptr<TSoundStream>> active_list_;
  std::vector<std::shared_ptr<TSoundStream>> retired_;
  float master_ = 1.0f;
  std::map<int, float> typeVolumes_;

  std::unique_ptr<TSoundMixer> mixer_;
  std::unique_ptr<sys::AudioOutput> output_;

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex sleepMutex_;
  std::condition_variable sleepWake_;
};

// Take and release the sound lock of the platform's manager; nothing when
// there is no platform or manager.
void LockSound();
void UnlockSound();

// RAII form of LockSound/UnlockSound.
class TSoundLock {
 public:
  TSoundLock() { LockSound(); }
  ~TSoundLock() { UnlockSound(); }
  TSoundLock(const TSoundLock&) = delete;
  TSoundLock& operator=(const TSoundLock&) = delete;
};

// Installs the sound layer into the engine: the platform's sound-manager
// maker (a system-device manager unless a maker is given), the Ogg
// data-source builder and the sound asset loader.
void InstallSound(TSoundMaker maker = {});
