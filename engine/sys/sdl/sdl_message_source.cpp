#include "engine/sys/sdl/sdl_message_source.h"

#include <SDL.h>

#include <deque>
#include <vector>

#include "engine/sys/sdl/sdl_translate.h"
#include "engine/sys/sdl/sdl_video.h"
#include "engine/sys/sdl/window.h"

namespace sys {

namespace {

class SdlMessageSource final : public NativeMessageSource {
 public:
  explicit SdlMessageSource(uint32_t windowId) : translator_(windowId) { SDL_StartTextInput(); }
  ~SdlMessageSource() override { ReleaseVideo(); }

  bool Peek(NativeMessage* out) override {
    Fill();
    if (queue_.empty()) {
      if (!translator_.TakeHover(SDL_GetTicks(), out)) return false;
      return true;
    }
    *out = queue_.front();
    queue_.pop_front();
    return true;
  }

  bool PeekQuit() override {
    Fill();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->type == MessageType::kQuit) {
        queue_.erase(it);
        return true;
      }
    }
    return false;
  }

  void Wait(uint32_t timeoutMs) override {
    if (!queue_.empty()) return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs));
  }

  void Post(const NativeMessage& message) override {
    Fill();  // keep the order: what the system delivered before comes first
    queue_.push_back(message);
  }

  bool TrackHover() override {
    translator_.RequestHover(SDL_GetTicks());
    return true;
  }
  bool TrackLeave() override {
    translator_.RequestLeave();
    return true;
  }

 private:
  void Fill() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      scratch_.clear();
      translator_.Translate(e, &scratch_);
      queue_.insert(queue_.end(), scratch_.begin(), scratch_.end());
    }
  }

  SdlTranslator translator_;
  std::deque<NativeMessage> queue_;
  std::vector<NativeMessage> scratch_;
};

}  // namespace

std::unique_ptr<NativeMessageSource> OpenSdlMessageSource(const Window* window, std::string* error) {
  if (!AcquireVideo(error)) return nullptr;
  return std::make_unique<SdlMessageSource>(window ? window->Id() : 0);
}

}  // namespace sys
