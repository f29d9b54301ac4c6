#include "engine/sys/sdl/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cstdio>

namespace sys {
namespace {

std::atomic<bool> lost{false};

// The X library's own types stay opaque here: only the two entry points
// below are used, looked up in the copy SDL has already loaded.
using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);
using IoExitHandler = void (*)(void* display, void* data);
using SetIoExitHandler = void (*)(void* display, IoExitHandler handler, void* data);

// The library's own handler exits at once; this one returns, which hands
// the loss on to the display's exit handler (the library's, which exits,
// for any display but the watched one).
int NoteBrokenConnection(void*) { return 0; }

// Called from inside the X library while it fails: nothing here may talk to
// the display again (waking SDL's event wait would, and a second failure
// inside the first ends the process at once). The message source sees the
// flag at its next look and asks the game to quit.
void OnDisplayLost(void*, void*) {
  if (lost.exchange(true)) return;
  std::fprintf(stderr, "thornmere: the connection to the display was lost; quitting in order\n");
}

}  // namespace

void WatchDisplayLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // A write to a display that has gone raises SIGPIPE, which would end the
  // process before the library reports the loss: the write then fails with
  // EPIPE instead and the handlers below see it. A handler the host program
  // set stays.
  struct sigaction current = {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  }
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return;
  auto setExit = reinterpret_cast<SetIoExitHandler>(dlsym(library, "XSetIOErrorExitHandler"));
  auto setError = reinterpret_cast<SetIoErrorHandler>(dlsym(library, "XSetIOErrorHandler"));
  if (setExit && setError) {
    setExit(info.info.x11.display, &OnDisplayLost, nullptr);
    setError(&NoteBrokenConnection);
  }
  // SDL keeps the library loaded for as long as the display is open.
  dlclose(library);
}

bool DisplayLost() { return lost.load(); }

bool DisplayAnswers(SDL_Window* window) {
  if (DisplayLost()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return true;
  // Only with the loss watched: the library's own handler would exit.
  using Sync = int (*)(void* display, int discard);
  auto sync = reinterpret_cast<Sync>(dlsym(library, "XSync"));
  if (sync && dlsym(library, "XSetIOErrorExitHandler")) sync(info.info.x11.display, 0);
  dlclose(library);
  return !DisplayLost();
}

}  // namespace sys
