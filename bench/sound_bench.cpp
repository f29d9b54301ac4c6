// Mixing cost: 32 looping streams at rates other than the output's (so every
// one is resampled), mixed into 44,100 Hz stereo one device period at a time.
// The "realtime" counter is seconds of sound mixed per second of CPU: how many
// times faster than real time the mixer runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/mixer.h"

namespace {

void MixStreams(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  const int period = 1024;
  TSoundMixer mixer(period);
  std::vector<std::shared_ptr<TMixerBuffer>> buffers;
  const int rates[] = {22050, 48000, 32000, 11025};
  for (int i = 0; i < streams; ++i) {
    const int rate = rates[i % 4];
    const int channels = 1 + i % 2;
    const uint32_t size = static_cast<uint32_t>(rate * channels * 2 * 2);  // 2 s
    std::string why;
    auto buffer = mixer.CreateBuffer(channels, rate, size, &why);
    std::vector<int16_t> tone(size / 2);
    for (size_t n = 0; n < tone.size(); ++n)
      tone[n] = static_cast<int16_t>(8000 * std::sin(0.01 * static_cast<double>(n) * (i + 1)));
    std::memcpy(buffer->Lock(0, size), tone.data(), size);
    buffer->Unlock();
    buffer->SetAttenuation(-600);
    buffer->Play(true);
    buffers.push_back(buffer);
  }
  std::vector<int16_t> out(static_cast<size_t>(period) * 2);
  int64_t frames = 0;
  for (auto _ : state) {
    mixer.Mix(out.data(), period);
    benchmark::DoNotOptimize(out.data());
    frames += period;
    // Keep every buffer fresh so the mix is never the cheap stale path.
    if (frames % (44100 / period * period) == 0) {
      for (auto& b : buffers) {
        uint8_t* area = b->Lock(0, b->Size());
        b->Unlock();
        (void)area;
      }
    }
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(frames) / TSoundMixer::kOutputRate, benchmark::Counter::kIsRate);
}

BENCHMARK(MixStreams)->Arg(32)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
