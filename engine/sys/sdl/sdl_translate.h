// Turning SDL events into native messages (internal to engine/sys/sdl; the
// tests of this folder drive it with hand-made SDL events).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/sys/sdl/native_message.h"

namespace sys {

// The Windows virtual-key code of an SDL key (0 when there is none), and
// whether Windows counts it as an extended key. Letters and digits follow the
// key's meaning in the active layout; punctuation keys that the layout does
// not give an ASCII meaning fall back to their US position.
int VirtualKeyOf(SDL_Keycode sym, SDL_Scancode scancode, uint16_t sdlMods, bool* extended);

class SdlTranslator {
 public:
  // windowId: events of other windows are ignored (0 accepts all).
  explicit SdlTranslator(uint32_t windowId = 0) : windowId_(windowId) {}

  void SetWindowId(uint32_t id) { windowId_ = id; }

  // Appends the messages of one event to *out, in the order Windows would
  // deliver them (a key-down before the characters it types). An
  // SDL_USEREVENT (pushed by any code of the process: a handler module, the
  // test hook) is the user message number user.code with the argument
  // data1 read as a whole number (code 0 sets the game state
  // "windowmessage").
  void Translate(const SDL_Event& event, std::vector<NativeMessage>* out);

  // Hover and leave tracking (see NativeMessageSource).
  void RequestHover(uint32_t now) {
    hoverRequested_ = true;
    hoverSince_ = now;
  }
  void RequestLeave() { leaveRequested_ = true; }
  // A kMouseHover once the pointer has rested in the window for the hover
  // time since the last move or request.
  bool TakeHover(uint32_t now, NativeMessage* out);

  static constexpr uint32_t kHoverTimeMs = 400;

  // The end of a batch of system events (all that was waiting when the
  // queue was read): a press that comes in a later batch than the focus did
  // is no longer the click that gave it.
  void EndBatch() { activationClickPending_ = false; }

 private:
  bool Ours(uint32_t windowId) const { return windowId_ == 0 || windowId == 0 || windowId == windowId_; }
  void KeyDown(const SDL_KeyboardEvent& key, std::vector<NativeMessage>* out);
  void KeyUp(const SDL_KeyboardEvent& key, std::vector<NativeMessage>* out);
  void Text(const char* utf8, uint32_t time, std::vector<NativeMessage>* out);
  void Button(const SDL_MouseButtonEvent& b, bool down, std::vector<NativeMessage>* out);
  void WindowEvent(const SDL_WindowEvent& w, std::vector<NativeMessage>* out);
  uint32_t MouseMods() const;

  uint32_t windowId_;
  uint32_t keyMods_ = 0;  // modifiers of the latest key-down
  bool focused_ = false;
  bool activationClickPending_ = false;
  bool pointerInside_ = false;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  uint32_t lastMotion_ = 0;
  bool hoverRequested_ = false;
  uint32_t hoverSince_ = 0;
  bool leaveRequested_ = false;
};

}  // namespace sys
