/*
 * Asks SDL for audio names, giving empty strings while its audio subsystem is not initialised.
 */
#include <SDL.h>

#include "engine/sys/sdl/audio_info.h"

namespace sys {

std::string AudioDriverName() {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return std::string();
  const char* name = SDL_GetCurrentAudioDriver();
  return name ? std::string(name) : std::string();
}

std::string AudioOutputDeviceName() {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return std::string();
  // SDL returns a negative count when it cannot list the devices.
  if (SDL_GetNumAudioDevices(0) <= 0) return std::string();
  const char* name = SDL_GetAudioDeviceName(0, 0);
  return name ? std::string(name) : std::string();
}

}  // namespace sys
