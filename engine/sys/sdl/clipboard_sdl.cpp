/*
 * Passes text to and from SDL's clipboard, failing when the video subsystem is not initialised.
 */
#include "engine/sys/sdl/clipboard.h"

#include <SDL.h>

namespace sys {

bool SetClipboardText(const std::string& utf8) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

bool GetClipboardText(std::string* utf8) {
  utf8->clear();
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return false;
  char* text = SDL_GetClipboardText();
  if (!text) return false;
  *utf8 = text;
  // SDL allocated this copy, so SDL must free it.
  SDL_free(text);
  return true;
}

}  // namespace sys
