// A handler module for the program tests: when the game announces its
// session ("sessionready", on the event pump's first call) it posts window
// user messages into the process as SDL user events, and it writes every
// "windowmessage" value the game state then receives as a line of the file
// named by THORNMERE_MODULE_LOG.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/services/metrics/handler_module.h"

namespace {

void Note(const char* key, const char* value) {
  const char* path = std::getenv("THORNMERE_MODULE_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "%s=%s\n", key, value);
    std::fclose(f);
  }
}

// Message number (above the first user message) and argument.
struct Posted {
  int32_t code;
  intptr_t argument;
};
// Only number 0 is the game state's: 2 would go to a host window, 100 to no one.
constexpr Posted kPosted[] = {{0, 7}, {100, 9}, {2, 5}, {0, -12}, {0, 31}};

class UserMessagePoster : public TModuleHandler {
 public:
  bool SetState(const char* key, const char* value) override {
    if (std::strcmp(key, "windowmessage") == 0) Note(key, value);
    if (std::strcmp(key, "sessionready") == 0 && !posted_) {
      posted_ = true;
      for (const Posted& p : kPosted) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_USEREVENT;
        e.user.code = p.code;
        e.user.data1 = reinterpret_cast<void*>(p.argument);
        if (SDL_PushEvent(&e) != 1) Note("push-failed", SDL_GetError());
      }
      Note("posted", "5");
    }
    return false;
  }

 private:
  bool posted_ = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) TModuleHandler* CreateHandler() {
  return new UserMessagePoster();
}

extern "C" __attribute__((visibility("default"))) void DestroyHandler(TModuleHandler* handler) {
  delete handler;
}
