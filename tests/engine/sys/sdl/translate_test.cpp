// SDL events become native messages as a Windows window would receive them.
#include "engine/sys/sdl/sdl_translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sys::MessageType;
using sys::NativeMessage;

// The part of a native message that the tables compare. Position, time and param are left out, so
// tests that care for them look at the NativeMessage itself.
struct M {
  MessageType type;
  int code;
  uint32_t mods;
  bool operator==(const M&) const = default;
};

std::ostream& operator<<(std::ostream& os, const M& m) {
  return os << "{type " << static_cast<int>(m.type) << ", code " << m.code << ", mods " << m.mods << "}";
}

// Builds a key event. mod is the modifier state reported with the event, so the press of Shift
// itself already carries KMOD_LSHIFT and its release does not. The window id stays 0 from the
// memset, which a translator made without an id accepts.
SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0, uint32_t time = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = time;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the field holds; the memset has already put a zero in the
  // last one, so the text stays terminated.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

SDL_Event Window(uint8_t what, uint32_t time = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.timestamp = time;
  return e;
}

SDL_Event Button(bool down, uint8_t button, int x, int y, uint32_t time) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.timestamp = time;
  return e;
}

SDL_Event Wheel(int x, int y, bool flipped = false) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.x = x;
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

// Runs the events through t in order and reduces the collected messages to M. The translator is
// passed by reference because it remembers things between calls, such as focus. EndBatch is not
// called here, so two calls in a row count as one batch unless the test ends it.
std::vector<M> Translate(sys::SdlTranslator& t, const std::vector<SDL_Event>& events) {
  std::vector<NativeMessage> out;
  for (const auto& e : events) t.Translate(e, &out);
  std::vector<M> got;
  for (const auto& m : out) got.push_back(M{m.type, m.code, m.mods});
  return got;
}

constexpr uint32_t kShift = sys::kModShift, kCtrl = sys::kModCtrl, kAlt = sys::kModAlt,
                   kExt = sys::kModExtended;
constexpr MessageType kDown = MessageType::kKeyDown, kUp = MessageType::kKeyUp, kChar = MessageType::kChar,
                      kSysDown = MessageType::kSysKeyDown, kSysUp = MessageType::kSysKeyUp,
                      kSysChar = MessageType::kSysChar;

// One table row: the events fed to a new translator and the full list of messages expected, in
// order. An empty list means that nothing may come out.
struct Case {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<M> expected;
};

// Ctrl with a letter types the letter's place in the alphabet: 'A' is 65, less 64 gives 1, and 'Z'
// is 90, giving 26. The bytes F0 9F 98 80 are U+1F600; less 0x10000 leaves 0xF600, whose upper ten
// bits 0x3D give 0xD83D and whose lower ten 0x200 give 0xDE00. Characters are expected without
// modifiers even when their key-down has some. Pad 8 without Num Lock has the arrow's code 38 but
// not the extended flag, which tells the two keys apart.
TEST(SdlTranslator, KeysAndCharactersArriveAsWindowsSendsThem) {
  const std::vector<Case> cases = {
      {"Enter types 13 after its key-down",
       {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN)},
       {{kDown, 13, 0}, {kChar, 13, 0}}},
      {"Escape types 27", {Key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, {{kDown, 27, 0}, {kChar, 27, 0}}},
      {"Backspace types 8",
       {Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)},
       {{kDown, 8, 0}, {kChar, 8, 0}}},
      {"Tab types 9, with Shift too",
       {Key(true, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT)},
       {{kDown, 9, kShift}, {kChar, 9, 0}}},
      {"Ctrl+A types 1 and the text input of the combination is dropped",
       {Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), Text("a")},
       {{kDown, 'A', kCtrl}, {kChar, 1, 0}}},
      {"Ctrl+Z types 26",
       {Key(true, SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL)},
       {{kDown, 'Z', kCtrl}, {kChar, 26, 0}}},
      {"Ctrl+Enter types a line feed and Ctrl+Backspace 127",
       {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL),
        Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL)},
       {{kDown, 13, kCtrl}, {kChar, 10, 0}, {kDown, 8, kCtrl}, {kChar, 127, 0}}},
      {"Shift+a: the key-down, then the typed capital",
       {Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
        Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), Text("A"),
        Key(false, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), Key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT)},
       {{kDown, 16, kShift}, {kDown, 'A', kShift}, {kChar, 'A', 0}, {kUp, 'A', kShift}, {kUp, 16, 0}}},
      {"text input gives one message per code point, astral ones as a surrogate pair",
       {Text("\xC3\xA9\xF0\x9F\x98\x80z")},
       {{kChar, 0xE9, 0}, {kChar, 0xD83D, 0}, {kChar, 0xDE00, 0}, {kChar, 'z', 0}}},
      {"Alt+x is a system key typing a system character",
       {Key(true, SDLK_x, SDL_SCANCODE_X, KMOD_LALT), Text("x")},
       {{kSysDown, 'X', kAlt}, {kSysChar, 'x', 0}}},
      {"the Alt key itself is a system key both ways",
       {Key(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), Key(false, SDLK_LALT, SDL_SCANCODE_LALT)},
       {{kSysDown, 18, kAlt}, {kSysUp, 18, 0}}},
      {"Alt+Enter types nothing",
       {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)},
       {{kSysDown, 13, kAlt}}},
      {"F10 is a system key without Alt", {Key(true, SDLK_F10, SDL_SCANCODE_F10)}, {{kSysDown, 121, 0}}},
      {"Ctrl+Alt (AltGr) types the layout's character",
       {Key(true, SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT), Text("@")},
       {{kDown, 'Q', kCtrl}, {kChar, '@', 0}}},
      {"arrows, Insert and Delete are extended keys",
       {Key(true, SDLK_UP, SDL_SCANCODE_UP), Key(true, SDLK_INSERT, SDL_SCANCODE_INSERT),
        Key(true, SDLK_DELETE, SDL_SCANCODE_DELETE)},
       {{kDown, 38, kExt}, {kDown, 45, kExt}, {kDown, 46, kExt}}},
      {"the pad's Enter is extended and types 13",
       {Key(true, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)},
       {{kDown, 13, kExt}, {kChar, 13, 0}}},
      {"pad digits follow Num Lock",
       {Key(true, SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM), Key(true, SDLK_KP_8, SDL_SCANCODE_KP_8)},
       {{kDown, 101, 0}, {kDown, 38, 0}}},
      {"punctuation keys get their OEM codes; a key with no ASCII meaning its US place",
       {Key(true, SDLK_EQUALS, SDL_SCANCODE_EQUALS), Key(true, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON),
        Key(true, 0xE9, SDL_SCANCODE_2)},
       {{kDown, 187, 0}, {kDown, 186, 0}, {kDown, '2', 0}}},
      {"function keys",
       {Key(true, SDLK_F1, SDL_SCANCODE_F1), Key(true, SDLK_F12, SDL_SCANCODE_F12)},
       {{kDown, 112, 0}, {kDown, 123, 0}}},
  };
  for (const auto& c : cases) {
    // A new translator for each row, so that state left by one row's keys cannot reach the next.
    sys::SdlTranslator t;
    EXPECT_EQ(Translate(t, c.events), c.expected) << c.name;
  }
}

// Minimising and restoring give two messages each, position before size; code 1 with the position
// means minimised, 0 restored. The close button and SDL_QUIT both become kClose and differ in the
// code, so the receiver can tell a signal from a click.
TEST(SdlTranslator, WindowChangesBecomeSentMessages) {
  const std::vector<Case> cases = {
      {"the close button is a close request", {Window(SDL_WINDOWEVENT_CLOSE)}, {{MessageType::kClose, 0, 0}}},
      {"a termination signal is a close request of its own code",
       {[] {
         SDL_Event e;
         std::memset(&e, 0, sizeof e);
         e.type = SDL_QUIT;
         return e;
       }()},
       {{MessageType::kClose, sys::kCloseBySignal, 0}}},
      {"minimising moves the window away and hides it",
       {Window(SDL_WINDOWEVENT_MINIMIZED), Window(SDL_WINDOWEVENT_RESTORED)},
       {{MessageType::kWindowPosChanged, 1, 0},
        {MessageType::kSize, sys::kSizeMinimized, 0},
        {MessageType::kWindowPosChanged, 0, 0},
        {MessageType::kSize, sys::kSizeRestored, 0}}},
      {"focus is application activation",
       {Window(SDL_WINDOWEVENT_FOCUS_GAINED), Window(SDL_WINDOWEVENT_FOCUS_LOST)},
       {{MessageType::kActivateApp, 1, 0}, {MessageType::kActivateApp, 0, 0}}},
      {"exposure is a paint", {Window(SDL_WINDOWEVENT_EXPOSED)}, {{MessageType::kPaint, 0, 0}}},
      {"leaving without leave tracking says nothing", {Window(SDL_WINDOWEVENT_LEAVE)}, {}},
  };
  for (const auto& c : cases) {
    sys::SdlTranslator t;
    EXPECT_EQ(Translate(t, c.events), c.expected) << c.name;
    // Checked on the expected list, which the comparison above matches with the real one. Each
    // type must count as sent, with paint as the exception.
    for (const auto& m : c.expected)
      EXPECT_TRUE(sys::IsSentMessage(m.type) || m.type == MessageType::kPaint) << c.name;
  }
}

// A user event pushed inside the process is a posted user message: its code
// the message number, data1 its argument; events of another window are not
// ours.
TEST(SdlTranslator, UserEventsArePostedUserMessages) {
  struct UserCase {
    int32_t code;
    intptr_t data;
    uint32_t windowId;
    bool ours;
  };
  // The translator below belongs to window 5. Id 0 names no window and is taken, 5 is its own, and
  // 9 is another's, so that event yields nothing. The value 1 << 20 does not fit in 16 bits and -3
  // is negative: both must come through in param unchanged.
  const UserCase cases[] = {{0, 7, 0, true}, {0, -3, 5, true}, {2, 1 << 20, 0, true}, {100, 0, 9, false}};
  sys::SdlTranslator t(5);
  for (const UserCase& c : cases) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_USEREVENT;
    e.user.code = c.code;
    // The number travels in the pointer itself; there is no object behind it to read or free.
    e.user.data1 = reinterpret_cast<void*>(c.data);
    e.user.windowID = c.windowId;
    e.user.timestamp = 42;
    std::vector<NativeMessage> out;
    t.Translate(e, &out);
    ASSERT_EQ(out.size(), c.ours ? 1u : 0u) << c.code;
    if (!c.ours) continue;
    EXPECT_EQ(out[0].type, MessageType::kUser);
    EXPECT_FALSE(sys::IsSentMessage(out[0].type));
    EXPECT_EQ(out[0].code, c.code);
    EXPECT_EQ(out[0].param, static_cast<int32_t>(c.data));
    EXPECT_EQ(out[0].time, 42u);
  }
}

TEST(SdlTranslator, ClickThatFocusesTheWindowIsAnnouncedAsActivation) {
  // One translator serves the whole test, since each step starts from the focus the last one left.
  // At first the window has no focus. In the second step the left press uses up the activation, so
  // the right press 60 ms later comes alone.
  sys::SdlTranslator t;
  // A click while the window has no focus.
  EXPECT_EQ(Translate(t, {Button(true, SDL_BUTTON_LEFT, 5, 6, 100)}),
            (std::vector<M>{{MessageType::kMouseActivate, 0, 0}, {MessageType::kLButtonDown, 0, 0}}));
  // Focus arrives, then the click that caused it.
  EXPECT_EQ(
      Translate(t, {Window(SDL_WINDOWEVENT_FOCUS_GAINED, 1000), Button(true, SDL_BUTTON_LEFT, 5, 6, 1040),
                    Button(false, SDL_BUTTON_LEFT, 5, 6, 1060), Button(true, SDL_BUTTON_RIGHT, 5, 6, 1100)}),
      (std::vector<M>{{MessageType::kActivateApp, 1, 0},
                      {MessageType::kMouseActivate, 0, 0},
                      {MessageType::kLButtonDown, 0, 0},
                      {MessageType::kLButtonUp, 0, 0},
                      {MessageType::kRButtonDown, 0, 0}}));
  // Focus from the keyboard: a click in a later batch of events is an
  // ordinary one, however soon it comes (a busy game reads its events late).
  EXPECT_EQ(
      Translate(t, {Window(SDL_WINDOWEVENT_FOCUS_LOST, 2000), Window(SDL_WINDOWEVENT_FOCUS_GAINED, 3000)}),
      (std::vector<M>{{MessageType::kActivateApp, 0, 0}, {MessageType::kActivateApp, 1, 0}}));
  // Without this the middle press, 1 ms after the focus, would still be in its batch and be
  // announced as the click that gave it. The last step shows the reverse: 500 ms apart but in one
  // batch, the press does count. The batch decides, not the clock.
  t.EndBatch();
  EXPECT_EQ(Translate(t, {Button(true, SDL_BUTTON_MIDDLE, 1, 1, 3001)}),
            (std::vector<M>{{MessageType::kMButtonDown, 0, 0}}));
  // The focus and a press read in one batch: the press gave the focus.
  EXPECT_EQ(
      Translate(t, {Window(SDL_WINDOWEVENT_FOCUS_LOST, 4000), Window(SDL_WINDOWEVENT_FOCUS_GAINED, 9000),
                    Button(true, SDL_BUTTON_LEFT, 1, 1, 9500)}),
      (std::vector<M>{{MessageType::kActivateApp, 0, 0},
                      {MessageType::kActivateApp, 1, 0},
                      {MessageType::kMouseActivate, 0, 0},
                      {MessageType::kLButtonDown, 0, 0}}));
}

TEST(SdlTranslator, WheelNotchesAre120AndSidewaysScrollingIsIgnored) {
  sys::SdlTranslator t;
  // One notch is 120: 1 gives 120, -2 gives -240, and a flipped 1 gives -120. The fourth event
  // moves 3 sideways and 0 up or down, so four events leave three messages.
  EXPECT_EQ(Translate(t, {Wheel(0, 1), Wheel(0, -2), Wheel(0, 1, true), Wheel(3, 0)}),
            (std::vector<M>{{MessageType::kMouseWheel, 120, 0},
                            {MessageType::kMouseWheel, -240, 0},
                            {MessageType::kMouseWheel, -120, 0}}));
}

TEST(SdlTranslator, HoverAndLeaveComeOnlyWhenAskedForAndOnce) {
  sys::SdlTranslator t;
  SDL_Event move;
  std::memset(&move, 0, sizeof move);
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 30;
  move.motion.y = 40;
  move.motion.timestamp = 1000;
  // The resulting messages are of no interest here; the move is fed in so that the translator
  // knows the pointer's place, 30, 40, which the hover must report.
  Translate(t, {move});
  NativeMessage hover;
  EXPECT_FALSE(t.TakeHover(5000, &hover));  // not asked for
  t.RequestHover(1000);
  // The hover falls due 400 ms after the move and the request, both at 1000: one millisecond short
  // is refused, 1400 itself is enough.
  EXPECT_FALSE(t.TakeHover(1399, &hover));
  ASSERT_TRUE(t.TakeHover(1400, &hover));
  EXPECT_EQ(hover.type, MessageType::kMouseHover);
  EXPECT_EQ(hover.x, 30);
  EXPECT_EQ(hover.y, 40);
  EXPECT_FALSE(t.TakeHover(9000, &hover));  // used up
  t.RequestLeave();
  // The first leave uses up the request, so the second gives nothing.
  EXPECT_EQ(Translate(t, {Window(SDL_WINDOWEVENT_LEAVE), Window(SDL_WINDOWEVENT_LEAVE)}),
            (std::vector<M>{{MessageType::kMouseLeave, 0, 0}}));
}

}  // namespace
