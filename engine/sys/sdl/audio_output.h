// The sound card as a pull stream of 16-bit stereo frames.
//
// The output calls the fill function on its own thread whenever it needs the
// next period of frames; the function must not block for long and must never
// wait on locks held across slow work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sys {

// Fills count frames of interleaved signed 16-bit samples (channels per frame
// as opened).
using AudioFill = std::function<void(int16_t* samples, int frames)>;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Frames asked for per call of the fill function.
  virtual int PeriodFrames() const = 0;
};

// Opens the default output at the given rate and channel count (16-bit
// samples) asking for periodFrames per fill, and starts it. Null with the
// system's reason in *why when there is no usable device.
std::unique_ptr<AudioOutput> OpenAudioOutput(int rate, int channels, int periodFrames, AudioFill fill,
                                             std::string* why);

}  // namespace sys
