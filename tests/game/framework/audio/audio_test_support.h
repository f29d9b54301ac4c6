// Shared set-up of the game audio tests: a platform on a manual clock with a
// sound manager on the virtual device (or none) and no refill thread, the
// generated test tones (one distinct stereo tone per music and ambient path,
// listed in their manifest) in the file index, and the reference decoder
// (oggdec -R) as the oracle of what each file holds.
//
// Run(ms) moves the clock, the device and the platform's task list together
// in 10 ms steps (441 frames per step), polling and servicing the streams as
// the refill thread and the event pump would, and keeps every mixed frame.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/sound/data_source.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/random_pool.h"
#include "tests/support/source_dir.h"

namespace audio_test {

inline std::filesystem::path ToneFolder() {
  return std::filesystem::path(thornmere_test::BuildDir()) / "test-game-audio";
}

struct ToneFile {
  int channels = 0, rate = 0;
  size_t frames = 0;
  double left = 0.0, right = 0.0;  // Hz
};

// The tones' manifest: path -> what the generator wrote.
inline const std::map<std::string, ToneFile>& Manifest() {
  static const std::map<std::string, ToneFile> manifest = [] {
    std::map<std::string, ToneFile> out;
    std::ifstream in(ToneFolder() / "audio" / "manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string path;
      ToneFile tone;
      words >> path >> tone.channels >> tone.rate >> tone.frames >> tone.left >> tone.right;
      if (!path.empty()) out[path] = tone;
    }
    return out;
  }();
  return manifest;
}

inline bool HaveOggdec() { return std::system("command -v oggdec >/dev/null 2>&1") == 0; }

// The reference decoding of a tone file: interleaved 16-bit samples.
inline const std::vector<int16_t>& Decoded(const std::string& path) {
  static std::map<std::string, std::vector<int16_t>> cache;
  auto found = cache.find(path);
  if (found != cache.end()) return found->second;
  const std::filesystem::path raw =
      std::filesystem::temp_directory_path() /
      ("thornmere-audio-" + std::to_string(::getpid()) + "-" + std::to_string(cache.size()) + ".raw");
  const std::string command =
      "oggdec -Q -R -o '" + raw.string() + "' '" + (ToneFolder() / path).string() + "'";
  std::vector<int16_t> samples;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  std::filesystem::remove(raw);
  return cache.emplace(path, std::move(samples)).first->second;
}

// Goertzel power of a frequency in a block of samples.
inline double Goertzel(const int16_t* x, size_t count, size_t stride, double hz, double rate) {
  const double w = 2.0 * M_PI * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double s = x[i * stride] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Seeds the game's generator as Python's random.seed(n) would.
inline void SeedGame(uint32_t seed) { GetGameRandom().SeedArray(&seed, 1); }

class AudioFixture : public ::testing::Test {
 protected:
  static constexpr int kStepFrames = 441;  // 10 ms

  void SetUp() override {
    if (Manifest().empty()) GTEST_SKIP() << "no generated test tones";
    ClearSettings();
    SetConfig(kSettingEncryptionKey, "audio-test-key");
    Start(TSoundDeviceKind::kVirtual);
  }
  void TearDown() override {
    cAudioManager::Destroy();
    SetAudioPreferences(nullptr);
    prefs_.reset();
    platform_.reset();
    TPlatform::SetSoundMaker({});
    ClearSoundDataSourceBuilders();
    ClearFileIndex();
    if (!userFolder_.empty()) {
      SetFileRoots(TString(), TString(), TString());
      std::error_code error;
      std::filesystem::remove_all(userFolder_, error);
    }
    ClearSettings();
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
    platform_->InitSound();
    manager_ = TSoundManager::Get();
    ScanAssetDirectory(TString(ToneFolder().string().c_str()), TString("."));
  }

  // "config/sounds.xml" with this text (kept alive by the fixture).
  void SetSoundsConfig(const std::string& text) {
    config_ = text;
    AddMemoryFile("config/sounds.xml", config_.data(), config_.size());
  }

  // Preferences for the listed effects' volume (player 0 is current).
  TPrefs& UsePrefs(int soundLevel, int soundOff) {
    if (!prefs_) {
      userFolder_ = std::filesystem::temp_directory_path() /
                    ("thornmere-audio-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
      std::filesystem::create_directories(userFolder_);
      SetFileRoots(TString(userFolder_.string().c_str()), TString(userFolder_.string().c_str()), TString());
      prefs_ = std::make_unique<TPrefs>(false);
    }
    prefs_->SetInt("curuser", 0, -1, false);
    prefs_->SetInt("soundlevel", soundLevel, 0, false);
    prefs_->SetInt("soundoff", soundOff, 0, false);
    SetAudioPreferences(prefs_.get());
    return *prefs_;
  }

  // Moves time forward by ms (a multiple of 10).
  void Run(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock_.Advance(10);
      if (manager_ && manager_->GetMixer()) {
        const size_t at = output_.size();
        output_.resize(at + 2 * kStepFrames);
        manager_->GetMixer()->Mix(output_.data() + at, kStepFrames);
      }
      if (manager_) {
        manager_->Update();
        manager_->ServiceStreams();
      }
      platform_->GetTaskList().DoAll(0);
    }
  }

  size_t Frames() const { return output_.size() / 2; }

  // The sequence of tone files heard, read from the capture's left channel
  // in 10 ms blocks: the candidate whose tone is strongest in each block
  // ("" for silence), with the number of blocks of each run.
  std::vector<std::pair<std::string, int>> Heard(const std::vector<std::string>& candidates) const {
    std::vector<std::pair<std::string, int>> runs;
    for (size_t block = 0; block + kStepFrames <= Frames(); block += kStepFrames) {
      double best = 0.0;
      std::string which;
      for (const std::string& path : candidates) {
        const double power =
            Goertzel(output_.data() + 2 * block, kStepFrames, 2, Manifest().at(path).left, 44100);
        if (power > best) {
          best = power;
          which = path;
        }
      }
      // Well below a tone at a tenth of full scale.
      if (best < 1e9) which.clear();
      if (!runs.empty() && runs.back().first == which)
        ++runs.back().second;
      else
        runs.emplace_back(which, 1);
    }
    return runs;
  }

  TManualTimeSource clock_{1000};
  // Delay tasks run on the platform time.
  TScopedPlatformTimeSource platformTime_{&clock_};
  TAssetManager assets_;
  std::unique_ptr<TPlatform> platform_;
  TSoundManager* manager_ = nullptr;
  std::vector<int16_t> output_;
  std::string config_;
  std::unique_ptr<TPrefs> prefs_;
  std::filesystem::path userFolder_;
  int serial_ = 0;
};

}  // namespace audio_test
