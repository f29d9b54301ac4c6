// Shared set-up of the sound tests: a platform on a manual clock with a
// sound manager on the virtual device and no refill thread. Run(ms) moves
// the clock and the device together in 10 ms steps (441 frames), polling the
// streams and servicing them as the thread and the event pump would.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/sound/data_source.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_stream.h"
#include "tests/support/source_dir.h"

namespace sound_test {

inline std::filesystem::path SoundFolder() {
  return std::filesystem::path(thornmere_test::BuildDir()) / "test-sounds" / "audio";
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PCM held in memory: a source whose bytes the test knows exactly.
class RawSource : public TSoundDataSource {
 public:
  RawSource(std::vector<int16_t> samples, int channels, int rate)
      : samples_(std::move(samples)), channels_(channels), rate_(rate) {}
  uint32_t Read(void* destination, uint32_t offset, uint32_t count) override {
    const uint32_t length = static_cast<uint32_t>(samples_.size() * 2);
    if (offset >= length) return 0;
    if (count > length - offset) count = length - offset;
    std::memcpy(destination, reinterpret_cast<const uint8_t*>(samples_.data()) + offset, count);
    return count;
  }
  uint64_t GetLength() override { return samples_.size() * 2; }
  int GetRate() override { return rate_; }
  int GetChannels() override { return channels_; }
  double GetDuration() override { return static_cast<double>(samples_.size() / channels_) / rate_; }

 private:
  std::vector<int16_t> samples_;
  int channels_;
  int rate_;
};

// A mono ramp that never repeats within 32767 frames: every frame tells its
// own position.
inline std::vector<int16_t> Ramp(int frames, int start = 1) {
  std::vector<int16_t> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    out[static_cast<size_t>(i)] = static_cast<int16_t>((start + i) % 30000 + 1);
  return out;
}

// A sound asset over given PCM, outside the asset manager.
inline std::shared_ptr<TSound> MakeSound(std::vector<int16_t> samples, int channels, int rate,
                                         int group = -1) {
  auto sound = std::make_shared<TSound>();
  sound->GetData()->source = std::make_shared<RawSource>(std::move(samples), channels, rate);
  sound->GetData()->group = group;
  return sound;
}

class SoundFixture : public ::testing::Test {
 protected:
  static constexpr int kStepFrames = 441;  // 10 ms

  void SetUp() override { Start(TSoundDeviceKind::kVirtual); }
  void TearDown() override {
    platform_.reset();
    TPlatform::SetSoundMaker({});
    ClearSoundDataSourceBuilders();
    ClearFileIndex();
  }

  void Start(TSoundDeviceKind device) {
    platform_.reset();
    TPlatformOptions options;
    options.time = &clock_;
    options.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
    platform_ = std::make_unique<TPlatform>(options);
    TSoundManagerOptions sound;
    sound.device = device;
    sound.time = &clock_;
    sound.startThread = false;
    sound.periodFrames = kStepFrames;
    InstallSound([sound] { return std::make_unique<TSoundManager>(sound); });
    initResult_ = platform_->InitSound();
    manager_ = TSoundManager::Get();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/test-sounds").c_str()), TString("."));
  }

  // Moves time and device forward by ms (a multiple of 10), appending the
  // mixed frames to output_ (interleaved stereo).
  void Run(int ms, bool poll = true) {
    for (int t = 0; t < ms; t += 10) {
      clock_.Advance(10);
      if (TSoundMixer* mixer = manager_->GetMixer()) {
        const size_t at = output_.size();
        output_.resize(at + 2 * kStepFrames);
        mixer->Mix(output_.data() + at, kStepFrames);
      }
      if (poll) manager_->Update();
      manager_->ServiceStreams();
    }
  }

  // Output frames so far.
  size_t Frames() const { return output_.size() / 2; }
  int16_t Left(size_t frame) const { return output_[2 * frame]; }
  int16_t Right(size_t frame) const { return output_[2 * frame + 1]; }

  TManualTimeSource clock_{1000};
  std::unique_ptr<TPlatform> platform_;
  TSoundManager* manager_ = nullptr;
  bool initResult_ = false;
  std::vector<int16_t> output_;
  TAssetManager assets_;
};

// Counts end-of-sound callbacks and can act on them.
class RecordingCallBack : public TSoundCallBack {
 public:
  void OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                  const std::shared_ptr<TSound>& next) override {
    ++calls;
    lastInstance = instance;
    lastNext = next;
    if (onEnd) onEnd(instance, next);
  }
  int calls = 0;
  std::shared_ptr<TSoundInstance> lastInstance;
  std::shared_ptr<TSound> lastNext;
  std::function<void(const std::shared_ptr<TSoundInstance>&, const std::shared_ptr<TSound>&)> onEnd;
};

// Goertzel power of a frequency in a block of samples.
inline double Goertzel(const std::vector<double>& x, double hz, double rate) {
  const double w = 2.0 * M_PI * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (double v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace sound_test
