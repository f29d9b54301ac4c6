#include "engine/sys/sdl/sdl_video.h"

#include <SDL.h>

#include <cstdlib>

namespace sys {

bool AcquireVideo(std::string* error) {
  // A close button asks the game; the game decides whether to quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Keep a window that loses focus where it is; the pump tracks activation.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = std::string("cannot start the video system: ") + SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drawing off screen, where a program
  // would run unseen until killed: that is only for whoever asks for it.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  if ((!chosen || !*chosen) && (name == "offscreen" || name == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (error)
      *error =
          "cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY names one (SDL_VIDEODRIVER=offscreen "
          "draws without a display)";
    return false;
  }
  // The video system, once started, stays up for the rest of the process:
  // shutting it down, or closing the last GL window, unloads the GL driver, which drops its own memory on
  // the floor (and costs a driver reload for every window opened later).
  static const bool kept =
      SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
  (void)kept;
  return true;
}

void ReleaseVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

}  // namespace sys
