/*
 * Turns each SDL event into zero or more Windows-style messages appended to the caller's vector.
 * Translate picks the handling by event type and drops events of other windows, except quit and
 * display changes, which it does not filter. State carries over between events: the modifiers of
 * the last key-down decide how later text is typed, focus and batch flags decide whether a press
 * activated the window, and the last position and motion time serve leave and hover. Events must
 * therefore come in SDL's order, with EndBatch after each drained batch.
 */
#include "engine/sys/sdl/sdl_translate.h"

#include "engine/sys/virtual_keys.h"

namespace sys {

namespace {

// Each KMOD mask covers the left and the right key, so both sides fold into one bit.
uint32_t ModsOf(uint16_t m) {
  uint32_t bits = 0;
  if (m & KMOD_SHIFT) bits |= kModShift;
  if (m & KMOD_CTRL) bits |= kModCtrl;
  if (m & KMOD_ALT) bits |= kModAlt;
  return bits;
}

NativeMessage Make(MessageType type, int32_t code, uint32_t time) {
  NativeMessage m;
  m.type = type;
  m.code = code;
  m.time = time;
  return m;
}

// Decodes one UTF-8 sequence at *p; returns 0xFFFD for a broken one.
uint32_t NextCodePoint(const unsigned char*& p) {
  // The lead byte is consumed even when it is broken, so the caller's loop advances on every call.
  // For E2 82 AC the value grows from 2 to 0x82 to 0x20AC.
  const unsigned char c = *p++;
  if (c < 0x80) return c;
  int extra = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else
    return 0xFFFD;
  for (int i = 0; i < extra; ++i) {
    // The terminating zero fails this test too, so a cut-off sequence is not read past the end of
    // the string. The failing byte is not consumed and starts the next character.
    if ((*p & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (*p++ & 0x3F);
  }
  // Refuses overlong forms, values beyond the Unicode range and encoded surrogates. C0 80, for
  // example, decodes to 0, which is below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace

// SDL's mouse events carry no modifiers, so the keyboard state is read at translation time. Alt is
// masked out.
uint32_t SdlTranslator::MouseMods() const {
  return ModsOf(static_cast<uint16_t>(SDL_GetModState())) & (kModShift | kModCtrl);
}

void SdlTranslator::KeyDown(const SDL_KeyboardEvent& key, std::vector<NativeMessage>* out) {
  bool extended = false;
  const int vk = VirtualKeyOf(key.keysym.sym, key.keysym.scancode, key.keysym.mod, &extended);
  if (vk == 0) return;
  uint32_t mods = ModsOf(key.keysym.mod);
  if (vk == kVkMenu) mods |= kModAlt;  // the Alt key itself counts as held
  // Kept for Text, whose event brings no modifiers. It is stored before the return for system
  // keys, so text typed with Alt sees it as well.
  keyMods_ = mods;
  const bool alt = (mods & kModAlt) != 0;
  const bool ctrl = (mods & kModCtrl) != 0;
  // Alt without Ctrl makes a system key; F10 is one on its own. Ctrl+Alt
  // (AltGr on many layouts) stays an ordinary key.
  const bool system = (alt && !ctrl) || vk == kVkF10;
  NativeMessage m = Make(system ? MessageType::kSysKeyDown : MessageType::kKeyDown, vk, key.timestamp);
  // Ctrl+Alt arrives here as an ordinary key and loses its Alt bit, while a system key keeps it.
  m.mods = (system ? mods : (mods & ~kModAlt)) | (extended ? kModExtended : 0);
  out->push_back(m);
  if (system) return;  // Alt combinations type system characters, which the engine ignores
  // Characters that text input does not deliver, as a Windows keyboard types them.
  int ch = 0;
  // Ctrl+Tab leaves ch at 0, which sends no character. Ctrl+C gives 67 - 65 + 1 = 3. Letters with
  // Ctrl+Alt are left to Text, so they are not typed twice.
  if (vk == kVkBack)
    ch = ctrl ? 127 : 8;
  else if (vk == kVkTab)
    ch = ctrl ? 0 : 9;
  else if (vk == kVkReturn)
    ch = ctrl ? 10 : 13;
  else if (vk == kVkEscape)
    ch = 27;
  else if (ctrl && !alt && vk >= 'A' && vk <= 'Z')
    ch = vk - 'A' + 1;
  if (ch != 0) out->push_back(Make(MessageType::kChar, ch, key.timestamp));
}

void SdlTranslator::KeyUp(const SDL_KeyboardEvent& key, std::vector<NativeMessage>* out) {
  bool extended = false;
  const int vk = VirtualKeyOf(key.keysym.sym, key.keysym.scancode, key.keysym.mod, &extended);
  if (vk == 0) return;
  const uint32_t mods = ModsOf(key.keysym.mod);
  // The Alt key is tested by its code because the modifiers of its own release may no longer
  // include it.
  const bool system = ((mods & kModAlt) && !(mods & kModCtrl)) || vk == kVkMenu || vk == kVkF10;
  NativeMessage m = Make(system ? MessageType::kSysKeyUp : MessageType::kKeyUp, vk, key.timestamp);
  m.mods = mods | (extended ? kModExtended : 0);
  out->push_back(m);
}

void SdlTranslator::Text(const char* utf8, uint32_t time, std::vector<NativeMessage>* out) {
  // Ctrl combinations type control characters (made from the key-down);
  // Alt alone types system characters.
  if ((keyMods_ & kModCtrl) && !(keyMods_ & kModAlt)) return;
  const MessageType type =
      ((keyMods_ & kModAlt) && !(keyMods_ & kModCtrl)) ? MessageType::kSysChar : MessageType::kChar;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    const uint32_t cp = NextCodePoint(p);
    if (cp >= 0x10000) {
      // Messages carry UTF-16 units, so a code point above 0xFFFF goes out as a surrogate pair,
      // high half first. For U+1F600, v is 0xF600 and the pair is 0xD83D, 0xDE00.
      const uint32_t v = cp - 0x10000;
      out->push_back(Make(type, static_cast<int32_t>(0xD800 + (v >> 10)), time));
      out->push_back(Make(type, static_cast<int32_t>(0xDC00 + (v & 0x3FF)), time));
    } else {
      out->push_back(Make(type, static_cast<int32_t>(cp), time));
    }
  }
}

void SdlTranslator::Button(const SDL_MouseButtonEvent& b, bool down, std::vector<NativeMessage>* out) {
  // SDL gives this id to mouse events it makes from touches. Motion and wheel events drop them
  // too.
  if (b.which == SDL_TOUCH_MOUSEID) return;
  if (down) {
    // A press on a window without the focus, or one that came with the
    // focus it gave (in the same batch of system events), is the click that
    // activated the window. A press taken in a later batch went to a window
    // that already had the focus, however soon after it came.
    if (!focused_ || activationClickPending_)
      out->push_back(Make(MessageType::kMouseActivate, 0, b.timestamp));
    // The first press uses up the mark, so a second press in the same batch is not another
    // activation while the focus stays.
    activationClickPending_ = false;
  }
  MessageType type;
  int32_t code = 0;
  switch (b.button) {
    case SDL_BUTTON_LEFT: type = down ? MessageType::kLButtonDown : MessageType::kLButtonUp; break;
    case SDL_BUTTON_RIGHT: type = down ? MessageType::kRButtonDown : MessageType::kRButtonUp; break;
    case SDL_BUTTON_MIDDLE: type = down ? MessageType::kMButtonDown : MessageType::kMButtonUp; break;
    case SDL_BUTTON_X1:
      type = down ? MessageType::kXButtonDown : MessageType::kXButtonUp;
      code = 1;
      break;
    case SDL_BUTTON_X2:
      type = down ? MessageType::kXButtonDown : MessageType::kXButtonUp;
      code = 2;
      break;
    // An unlisted button sends no button message and leaves the last position unchanged.
    default: return;
  }
  NativeMessage m = Make(type, code, b.timestamp);
  m.x = b.x;
  m.y = b.y;
  m.mods = MouseMods();
  lastX_ = b.x;
  lastY_ = b.y;
  out->push_back(m);
}

void SdlTranslator::WindowEvent(const SDL_WindowEvent& w, std::vector<NativeMessage>* out) {
  const uint32_t t = w.timestamp;
  switch (w.event) {
    case SDL_WINDOWEVENT_SHOWN: out->push_back(Make(MessageType::kSize, kSizeRestored, t)); break;
    case SDL_WINDOWEVENT_HIDDEN: out->push_back(Make(MessageType::kSize, kSizeMinimized, t)); break;
    case SDL_WINDOWEVENT_EXPOSED: out->push_back(Make(MessageType::kPaint, 0, t)); break;
    case SDL_WINDOWEVENT_MINIMIZED:
      out->push_back(Make(MessageType::kWindowPosChanged, 1, t));
      out->push_back(Make(MessageType::kSize, kSizeMinimized, t));
      break;
    case SDL_WINDOWEVENT_RESTORED:
      out->push_back(Make(MessageType::kWindowPosChanged, 0, t));
      out->push_back(Make(MessageType::kSize, kSizeRestored, t));
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      out->push_back(Make(MessageType::kWindowPosChanged, 0, t));
      out->push_back(Make(MessageType::kSize, kSizeMaximized, t));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focused_ = true;
      activationClickPending_ = true;
      out->push_back(Make(MessageType::kActivateApp, 1, t));
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      focused_ = false;
      activationClickPending_ = false;
      // Modifiers held when the focus left must not affect text typed after it returns.
      keyMods_ = 0;
      out->push_back(Make(MessageType::kActivateApp, 0, t));
      break;
    case SDL_WINDOWEVENT_ENTER: pointerInside_ = true; break;
    case SDL_WINDOWEVENT_LEAVE:
      pointerInside_ = false;
      // One request gives one message, and a request made while the pointer is outside waits for
      // the next leave. The leave event has no pointer position, so the last known one is sent.
      if (leaveRequested_) {
        leaveRequested_ = false;
        NativeMessage m = Make(MessageType::kMouseLeave, 0, t);
        m.x = lastX_;
        m.y = lastY_;
        out->push_back(m);
      }
      break;
    case SDL_WINDOWEVENT_CLOSE: out->push_back(Make(MessageType::kClose, kCloseByButton, t)); break;
    default: break;
  }
}

void SdlTranslator::Translate(const SDL_Event& e, std::vector<NativeMessage>* out) {
  switch (e.type) {
    case SDL_QUIT:
      // A termination signal (SDL sends no other quit: closing the last window
      // is only a request): a close request the game answers by quitting in
      // order, saving first.
      out->push_back(Make(MessageType::kClose, kCloseBySignal, e.quit.timestamp));
      break;
    case SDL_WINDOWEVENT:
      // Ours also accepts an event whose window id is 0, one tied to no window.
      if (Ours(e.window.windowID)) WindowEvent(e.window, out);
      break;
    case SDL_DISPLAYEVENT: out->push_back(Make(MessageType::kDisplayChange, 0, e.display.timestamp)); break;
    case SDL_USEREVENT:
      // A user message posted to the window from inside the process.
      if (Ours(e.user.windowID)) {
        NativeMessage m = Make(MessageType::kUser, e.user.code, e.user.timestamp);
        // data1 holds a number in a pointer, not an address to follow; where pointers are 64 bits
        // wide only the low 32 bits are kept.
        m.param = static_cast<int32_t>(reinterpret_cast<intptr_t>(e.user.data1));
        out->push_back(m);
      }
      break;
    case SDL_KEYDOWN:
      if (Ours(e.key.windowID)) KeyDown(e.key, out);
      break;
    case SDL_KEYUP:
      if (Ours(e.key.windowID)) KeyUp(e.key, out);
      break;
    case SDL_TEXTINPUT:
      if (Ours(e.text.windowID)) Text(e.text.text, e.text.timestamp, out);
      break;
    case SDL_MOUSEMOTION: {
      if (!Ours(e.motion.windowID) || e.motion.which == SDL_TOUCH_MOUSEID) break;
      NativeMessage m = Make(MessageType::kMouseMove, 0, e.motion.timestamp);
      m.x = e.motion.x;
      m.y = e.motion.y;
      m.mods = MouseMods();
      lastX_ = m.x;
      lastY_ = m.y;
      lastMotion_ = e.motion.timestamp;
      // Motion shows that the pointer is inside even if no enter event was seen; TakeHover depends
      // on this flag.
      pointerInside_ = true;
      out->push_back(m);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (Ours(e.button.windowID)) Button(e.button, e.type == SDL_MOUSEBUTTONDOWN, out);
      break;
    case SDL_MOUSEWHEEL: {
      if (!Ours(e.wheel.windowID) || e.wheel.which == SDL_TOUCH_MOUSEID) break;
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0 && e.wheel.x != 0) break;  // sideways scrolling is another message
      // Windows counts 120 for each wheel notch, so two notches give 240 and one the other way
      // gives -120.
      NativeMessage m = Make(MessageType::kMouseWheel, notches * 120, e.wheel.timestamp);
      m.x = e.wheel.mouseX;
      m.y = e.wheel.mouseY;
      m.mods = MouseMods();
      out->push_back(m);
      break;
    }
    default: break;
  }
}

bool SdlTranslator::TakeHover(uint32_t now, NativeMessage* out) {
  if (!hoverRequested_ || !pointerInside_) return false;
  // Rest is counted from the later of the last motion and the request; the unsigned difference
  // keeps this right when the tick counter wraps. With a request at 1000, motion at 1200 allows
  // the hover from 1600. Motion at 900 makes the difference wrap to a huge value, so the request
  // counts and the hover comes from 1400.
  const uint32_t since = (lastMotion_ - hoverSince_) < 0x80000000u ? lastMotion_ : hoverSince_;
  if (now - since < kHoverTimeMs) return false;
  // One request gives one hover; until then a false return leaves the request pending.
  hoverRequested_ = false;
  *out = Make(MessageType::kMouseHover, 0, now);
  out->x = lastX_;
  out->y = lastY_;
  return true;
}

}  // namespace sys
