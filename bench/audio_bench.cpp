// Building the game audio manager: its players load all 48 music and
// ambient files (the generated placeholders in bin/assets) and read the
// effect configuration. The reference is the same 48 files opened directly
// as engine sounds, so the ratio is what the manager adds to the loading.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/sound/data_source.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"
#include "game/framework/audio/audio_manager.h"

namespace {

// The platform, a device-less sound manager and the assets beside the binary.
class AudioWorld {
 public:
  AudioWorld() {
    TSoundManagerOptions sound;
    sound.device = TSoundDeviceKind::kNone;
    sound.startThread = false;
    InstallSound([sound] { return std::make_unique<TSoundManager>(sound); });
    platform_.InitSound();
    const std::filesystem::path assets =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "assets";
    ScanAssetDirectory(TString(assets.string().c_str()), TString("."));
  }
  ~AudioWorld() {
    TPlatform::SetSoundMaker({});
    ClearSoundDataSourceBuilders();
    ClearFileIndex();
  }

 private:
  TAssetManager assets_;
  TPlatform platform_;
};

std::vector<const char*> AllPaths() {
  std::vector<const char*> paths;
  for (const auto& world : kWorldMusic) paths.insert(paths.end(), std::begin(world), std::end(world));
  paths.insert(paths.end(), {kMenuMusic, kMapMusic, kShopMusic});
  for (int w = 0; w < kAudioWorldCount; ++w) {
    paths.push_back(kAmbientBase[w]);
    paths.insert(paths.end(), std::begin(kAmbientOneShots[w]), std::end(kAmbientOneShots[w]));
  }
  return paths;
}

void BuildAudioManager(benchmark::State& state) {
  AudioWorld world;
  for (auto _ : state) {
    cAudioManager* audio = cAudioManager::Create([](const TString&) { return nullptr; });
    benchmark::DoNotOptimize(audio);
    cAudioManager::Destroy();
  }
}

void OpenSoundsDirectly(benchmark::State& state) {
  AudioWorld world;
  const std::vector<const char*> paths = AllPaths();
  for (auto _ : state) {
    std::vector<std::shared_ptr<TSound>> sounds;
    for (const char* path : paths) sounds.push_back(TSound::Get(path, true, 1001));
    benchmark::DoNotOptimize(sounds.data());
  }
}

BENCHMARK(OpenSoundsDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildAudioManager)->Unit(benchmark::kMillisecond);

}  // namespace
