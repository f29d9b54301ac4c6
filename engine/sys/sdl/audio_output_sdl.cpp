/*
 * Plays sound through an SDL device whose callback pulls frames from the fill function. Opening
 * starts the audio subsystem, opens the device, stores the format and only then unpauses; the
 * destructor undoes whatever part of this succeeded.
 */
#include <SDL.h>

#include <cstring>

#include "engine/sys/sdl/audio_output.h"

namespace sys {
namespace {

class SdlAudioOutput final : public AudioOutput {
 public:
  explicit SdlAudioOutput(AudioFill fill) : fill_(std::move(fill)) {}
  ~SdlAudioOutput() override {
    // Closing the device stops the callback, so it must come before fill_ is destroyed.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(int rate, int channels, int periodFrames, std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (why) *why = SDL_GetError();
      return false;
    }
    // Noted at once so that a failed device open still releases the subsystem.
    subsystem_ = true;
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = static_cast<Uint16>(periodFrames);
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the card takes, so the
    // fill function always sees the format asked for.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      if (why) *why = SDL_GetError();
      return false;
    }
    channels_ = channels;
    period_ = have.samples;
    // The device opens paused; channels_ must be set before this starts the callback, which
    // divides by it.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  int PeriodFrames() const override { return period_; }

 private:
  static void SDLCALL Callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    // Two bytes per sample: 4096 bytes in stereo make 1024 frames.
    const int frames = bytes / (2 * self->channels_);
    self->fill_(reinterpret_cast<int16_t*>(stream), frames);
  }

  AudioFill fill_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  int channels_ = 2;
  int period_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput(int rate, int channels, int periodFrames, AudioFill fill,
                                             std::string* why) {
  auto output = std::make_unique<SdlAudioOutput>(std::move(fill));
  // On failure the destructor cleans up after the partial opening.
  if (!output->Open(rate, channels, periodFrames, why)) return nullptr;
  return output;
}

}  // namespace sys
