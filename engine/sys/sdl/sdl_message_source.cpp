/*
 * Feeds SDL's event queue into a queue of native messages that callers take one at a time. Peek,
 * PeekQuit and Post first run Fill, which drains SDL through the translator and then ends the
 * batch, so system events and posted messages share one order. A lost display stops the reading
 * and queues a single close request instead.
 */
#include "engine/sys/sdl/sdl_message_source.h"

#include <SDL.h>

#include <deque>
#include <vector>

#include "engine/sys/sdl/display_loss.h"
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
      // Hover is asked for only when nothing waits, so it cannot overtake a queued message.
      if (!translator_.TakeHover(SDL_GetTicks(), out)) return false;
      return true;
    }
    *out = queue_.front();
    queue_.pop_front();
    return true;
  }

  bool PeekQuit() override {
    Fill();
    // The translator turns SDL_QUIT into kClose, so a kQuit found here came through Post. The
    // first one is removed and the rest keep their order.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->type == MessageType::kQuit) {
        queue_.erase(it);
        return true;
      }
    }
    return false;
  }

  void Wait(uint32_t timeoutMs) override {
    // Queued messages raise no SDL event, so waiting on them could last the whole timeout. Given a
    // null event, SDL leaves what arrives for the next Fill.
    if (!queue_.empty() || DisplayLost()) return;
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
    while (!DisplayLost() && SDL_PollEvent(&e)) Take(e);
    translator_.EndBatch();
    // A lost display asks for the quit a termination signal asks for, once;
    // nothing more is read from it.
    if (DisplayLost() && !lossTaken_) {
      lossTaken_ = true;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      quit.quit.timestamp = SDL_GetTicks();
      Take(quit);
    }
  }

  void Take(const SDL_Event& e) {
    scratch_.clear();
    translator_.Translate(e, &scratch_);
    queue_.insert(queue_.end(), scratch_.begin(), scratch_.end());
  }

  SdlTranslator translator_;
  std::deque<NativeMessage> queue_;
  std::vector<NativeMessage> scratch_;
  bool lossTaken_ = false;
};

}  // namespace

std::unique_ptr<NativeMessageSource> OpenSdlMessageSource(const Window* window, std::string* error) {
  if (!AcquireVideo(error)) return nullptr;
  return std::make_unique<SdlMessageSource>(window ? window->Id() : 0);
}

}  // namespace sys
