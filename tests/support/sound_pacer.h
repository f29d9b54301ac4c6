// Keeps the sound device in step with a test's manual clock: each 10 ms the
// clock moves mixes the device's period and polls the streams, as the refill
// thread would (they refill and end there).
//
//   thornmere_test::SoundPacer pacer;
//   pacer.Advance(clock, ms);   // instead of clock.Advance(ms)
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound_manager.h"

namespace thornmere_test {

class SoundPacer {
 public:
  // The virtual device's period: 10 ms of output.
  static constexpr int kMixFrames = TSoundMixer::kOutputRate / 100;

  void Advance(TManualTimeSource& clock, uint32_t ms) {
    TSoundManager* sound = TSoundManager::Get();
    TSoundMixer* mixer = sound ? sound->GetMixer() : nullptr;
    if (!mixer) {
      clock.Advance(ms);
      return;
    }
    buffer_.resize(2 * kMixFrames);
    while (ms > 0) {
      const uint32_t piece = std::min(ms, 10 - owed_);
      clock.Advance(piece);
      ms -= piece;
      owed_ += piece;
      if (owed_ < 10) continue;
      owed_ = 0;
      mixer->Mix(buffer_.data(), kMixFrames);
      sound->Update();
    }
  }

  // The clock was set back: the next mix is a whole period away.
  void Restart() { owed_ = 0; }

 private:
  std::vector<int16_t> buffer_;
  // The part of 10 ms the clock moved since the last mix.
  uint32_t owed_ = 0;
};

}  // namespace thornmere_test
