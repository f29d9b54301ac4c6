/*
 * Shows a modal SDL box unless boxes are switched off by the flag or the environment, or the
 * program runs headless.
 */
#include "engine/sys/sdl/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "engine/sys/sdl/window.h"

namespace sys {

namespace {
std::atomic<bool> g_enabled{true};
}

void SetMessageBoxesEnabled(bool enabled) { g_enabled = enabled; }

bool MessageBoxesEnabled() {
  if (!g_enabled) return false;
  const char* off = std::getenv("THORNMERE_NO_MESSAGE_BOXES");
  // A variable set to an empty value does not turn boxes off.
  return !(off && *off);
}

bool ShowMessageBox(MessageBoxKind kind, const std::string& title, const std::string& text) {
  if (!MessageBoxesEnabled() || IsHeadless()) return false;
  // Error is the default; the other kinds replace it.
  Uint32 flags = SDL_MESSAGEBOX_ERROR;
  if (kind == MessageBoxKind::kWarning) flags = SDL_MESSAGEBOX_WARNING;
  if (kind == MessageBoxKind::kInformation) flags = SDL_MESSAGEBOX_INFORMATION;
  return SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace sys
