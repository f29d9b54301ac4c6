// The event pump driven by a scripted message source and a manual clock.
#include "engine/platform/event_pump.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/sys/sdl/native_message.h"
#include "tests/support/log_capture.h"

namespace {

using sys::MessageType;
using sys::NativeMessage;

// The display as the pump sees it: a test sets the answers (deviceOk, fullScreen, offsetX) and
// reads the counters afterwards to learn which calls the pump made.
struct FakeDisplay : IPumpDisplay {
  bool deviceOk = true;
  bool fullScreen = false;
  int restores = 0;
  int frameCountResets = 0;
  int debugToggles = 0;
  int moves = 0;
  int leaves = 0;
  int offsetX = 0;  // client to display-area offset
  bool CheckDevice() override { return deviceOk; }
  void Restore() override { ++restores; }
  void ResetFrameCount() override { ++frameCountResets; }
  void CursorPosition(int cx, int cy, int* x, int* y) override {
    *x = cx + offsetX;
    *y = cy;
  }
  // Keeps the requested mode, so that IsFullScreen gives the new state on the next Alt+Enter and
  // the toggle can go back. Returning true reports that the switch worked.
  bool SetFullScreen(bool on) override {
    fullScreen = on;
    return true;
  }
  bool IsFullScreen() override { return fullScreen; }
  void MouseMoved(int, int) override { ++moves; }
  void MouseLeft() override { ++leaves; }
  void ReadDesktopMode() override {}
  void ToggleDebugInfo() override { ++debugToggles; }
};

// The two flags can be changed in the middle of a test, as the pump gets their current value each
// time it asks.
struct FakeWindowManager : IPumpWindowManager {
  int invalidates = 0;
  int movieStops = 0;
  bool suspended = false;
  bool inputBlocked = false;
  void Invalidate() override { ++invalidates; }
  bool IsSuspended() const override { return suspended; }
  bool IsInputBlocked() const override { return inputBlocked; }
  void StopMovieSafe() override { ++movieStops; }
};

struct FakeSound : IPumpSound {
  // Keeps the calls in order, not just a count, so a test can tell "off, then on" from "on, then
  // off".
  std::vector<bool> activeCalls;
  int services = 0;
  void SetActive(bool a) override { activeCalls.push_back(a); }
  void ServiceStreams() override { ++services; }
};

struct FakeGameState : IPumpGameState {
  // The key is copied into a std::string, so the entry stays valid whatever becomes of the
  // caller's pointer.
  std::vector<std::pair<std::string, int>> sets;
  int busyCalls = 0;  // IsHandlerBusy answers true this many times
  void SetStateInt(const char* key, int value) override { sets.emplace_back(key, value); }
  bool IsHandlerBusy() override {
    if (busyCalls == 0) return false;
    --busyCalls;
    return true;
  }
};

// A comparable copy of the five event fields the tests look at. The order here is type, code, x,
// y, flags; the helper E takes the flags before the position.
struct Ev {
  int type, code, x, y, flags;
  bool operator==(const Ev&) const = default;
};

// GoogleTest prints the values of a failed comparison through this operator. It is found by
// argument-dependent lookup, so it has to stay in the same namespace as Ev.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{type " << e.type << ", code " << e.code << ", at " << e.x << "," << e.y << ", flags "
            << e.flags << "}";
}

// Builds an expected event. Flags come before x and y because many keyboard cases need flags but
// no position: E(kEventKeyDown, 'X', kKeyFlagAlt) leaves the position at 0,0.
Ev E(int type, int code = 0, int flags = 0, int x = 0, int y = 0) { return Ev{type, code, x, y, flags}; }

// Fields without a parameter here keep what NativeMessage gives them; the user message test sets
// param by hand for that reason.
NativeMessage Msg(MessageType type, int32_t code = 0, uint32_t mods = 0, int32_t x = 0, int32_t y = 0) {
  NativeMessage m;
  m.type = type;
  m.code = code;
  m.mods = mods;
  m.x = x;
  m.y = y;
  return m;
}

// Gives each test a pump wired to the fakes, a scripted source and a clock that moves only when
// the pump sleeps or waits, or when the test advances it. Time limits can therefore be checked to
// the millisecond.
class EventPumpTest : public ::testing::Test {
 protected:
  // Both ways of spending time, the pump's sleep function and the source's wait, advance the
  // manual clock instead of blocking. Without the second one, idle ticks would leave the clock
  // where it is.
  EventPumpTest() : pump_(source_, clock_, [this](uint32_t ms) { clock_.Advance(ms); }) {
    source_.SetWaitCallback([this](uint32_t ms) { clock_.Advance(ms); });
    pump_.SetDisplay(&display_);
    pump_.SetWindowManager(&wm_);
    pump_.SetSound(&sound_);
    pump_.SetGameState(&gameState_);
    pump_.SetFrameTasks([this] { ++frameTaskRuns_; });
    pump_.SetCloseListeners([this] { ++closeNotices_; });
    // The first call makes the start-up announcements; get it out of the way.
    TPlatformEvent e;
    pump_.GetEvent(&e);
    // Drops the start-up entries, so a test can expect exactly the state changes it caused. The
    // clock has already moved past its start value by now, which is why tests measure time from a
    // reading of their own.
    gameState_.sets.clear();
  }

  // Every event of `calls` pump calls, idle ticks left out.
  std::vector<Ev> Pump(int calls = 8) {
    std::vector<Ev> out;
    for (int i = 0; i < calls; ++i) {
      TPlatformEvent e;
      pump_.GetEvent(&e);
      // Only idle ticks are dropped. kEventNone stays in the list, so an expected E(kEventNone)
      // means that a call took a message and had nothing to tell the game.
      if (e.type != kEventIdle) out.push_back(Ev{e.type, e.code, e.x, e.y, e.flags});
    }
    return out;
  }

  // Posts all messages before the first call, then makes one call per message plus extraCalls. Two
  // messages give six calls by default; the spare ones bring out reports that come a call later
  // and show that nothing unexpected follows. Tests of time limits pass 0, since every idle tick
  // would move the clock.
  std::vector<Ev> Feed(const std::vector<NativeMessage>& messages, int extraCalls = 4) {
    for (const auto& m : messages) source_.Post(m);
    return Pump(static_cast<int>(messages.size()) + extraCalls);
  }

  TManualTimeSource clock_{1000};
  sys::ScriptedMessageSource source_;
  FakeDisplay display_;
  FakeWindowManager wm_;
  FakeSound sound_;
  FakeGameState gameState_;
  int frameTaskRuns_ = 0;
  int closeNotices_ = 0;
  // Declared last, so that the source, the clock and the fakes exist before the pump is built and
  // are destroyed after it.
  TEventPump pump_;
};

constexpr uint32_t kShift = sys::kModShift, kCtrl = sys::kModCtrl, kAlt = sys::kModAlt,
                   kExt = sys::kModExtended;

// One row of the keyboard table: the messages posted together and the full list of events they
// must give, silent calls included.
struct KeyCase {
  const char* name;
  std::vector<NativeMessage> messages;
  std::vector<Ev> expected;
};

TEST_F(EventPumpTest, KeyboardMessagesBecomeTheseEvents) {
  // As a code, kKeyUp is the up arrow, not a release. The arrow's release carries no flags
  // although its message has the extended bit. The numeric pad's 101 lies five above 96, the pad's
  // '0', and so becomes '5'. The surrogate pair is joined as 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600.
  const std::vector<KeyCase> cases = {
      {"Insert alone gives nothing", {Msg(MessageType::kKeyDown, 45, kExt)}, {E(kEventNone)}},
      {"Shift+Insert gives the insert code",
       {Msg(MessageType::kKeyDown, 45, kShift | kExt)},
       {E(kEventKeyDown, kKeyInsert, kKeyFlagShift | kKeyFlagExtended)}},
      {"Ctrl+Shift+Insert gives nothing", {Msg(MessageType::kKeyDown, 45, kShift | kCtrl)}, {E(kEventNone)}},
      {"arrow keys map to the navigation codes",
       {Msg(MessageType::kKeyDown, 38, kExt), Msg(MessageType::kKeyUp, 38, kExt)},
       {E(kEventKeyDown, kKeyUp, kKeyFlagExtended), E(kEventKeyUp, kKeyUp, 0)}},
      {"numeric pad digits become characters", {Msg(MessageType::kKeyDown, 101)}, {E(kEventKeyDown, '5')}},
      {"Ctrl+A keeps the letter code with the Ctrl flag, then types 1",
       {Msg(MessageType::kKeyDown, 'A', kCtrl), Msg(MessageType::kChar, 1, kCtrl)},
       {E(kEventKeyDown, 'A', kKeyFlagCtrl), E(kEventUnicodeChar, 1)}},
      {"Enter, Escape, Backspace and Tab type their characters after their key-downs",
       {Msg(MessageType::kKeyDown, 13), Msg(MessageType::kChar, 13), Msg(MessageType::kKeyDown, 27),
        Msg(MessageType::kChar, 27), Msg(MessageType::kKeyDown, 8), Msg(MessageType::kChar, 8),
        Msg(MessageType::kKeyDown, 9), Msg(MessageType::kChar, 9)},
       {E(kEventKeyDown, 13), E(kEventUnicodeChar, 13), E(kEventKeyDown, 27), E(kEventUnicodeChar, 27),
        E(kEventKeyDown, 8), E(kEventUnicodeChar, 8), E(kEventKeyDown, 9), E(kEventUnicodeChar, 9)}},
      {"Alt+letter keeps the plain code with the Alt flag",
       {Msg(MessageType::kSysKeyDown, 'X', kAlt | kShift)},
       {E(kEventKeyDown, 'X', kKeyFlagAlt | kKeyFlagShift)}},
      {"Alt+arrow is not mapped",
       {Msg(MessageType::kSysKeyDown, 38, kAlt | kExt)},
       {E(kEventKeyDown, 38, kKeyFlagAlt | kKeyFlagExtended)}},
      {"F10 is a system key without Alt and reads as a plain key",
       {Msg(MessageType::kSysKeyDown, 121)},
       {E(kEventKeyDown, 121)}},
      {"system key-ups and system characters give nothing",
       {Msg(MessageType::kSysKeyUp, 18), Msg(MessageType::kSysChar, 'x')},
       {E(kEventNone), E(kEventNone)}},
      {"a surrogate pair becomes one character after a silent call",
       {Msg(MessageType::kChar, 0xD83D), Msg(MessageType::kChar, 0xDE00)},
       {E(kEventNone), E(kEventUnicodeChar, 0x1F600)}},
      {"a trailing surrogate alone gives nothing", {Msg(MessageType::kChar, 0xDC01)}, {E(kEventNone)}},
      {"a character of the basic plane passes as it is",
       {Msg(MessageType::kChar, 0xE9)},
       {E(kEventUnicodeChar, 0xE9)}},
  };
  // All rows run through the same pump, so a row must not leave half a character or an unread
  // message behind. The lone trailing surrogate comes right after the complete pair and so also
  // shows that the pair was used up.
  for (const auto& c : cases) {
    EXPECT_EQ(Feed(c.messages), c.expected) << c.name;
  }
  // None of the system keys in the table may switch the mode; only Alt+Enter does, as tested
  // below.
  EXPECT_FALSE(display_.fullScreen);
}

// 0xE9 has the same value in the code page, while the euro sign 0x20AC becomes the byte 0x80.
// 0x3042 has no byte there and becomes '?'. A surrogate pair gives a single '?': here the first
// half types it and the second is silent, the reverse of UTF-8 mode.
TEST_F(EventPumpTest, EightBitModeTypesWesternCodePageBytes) {
  // Replaces the whole option set; fields that are not named take their defaults.
  pump_.SetOptions(TEventPumpOptions{.utf8Mode = false});
  EXPECT_EQ(Feed({Msg(MessageType::kChar, 'a'), Msg(MessageType::kChar, 0xE9),
                  Msg(MessageType::kChar, 0x20AC), Msg(MessageType::kChar, 0x3042),
                  Msg(MessageType::kChar, 0xD83D), Msg(MessageType::kChar, 0xDE00)}),
            (std::vector<Ev>{E(kEventChar, 'a'), E(kEventChar, 0xE9), E(kEventChar, 0x80), E(kEventChar, '?'),
                             E(kEventChar, '?'), E(kEventNone)}));
}

TEST_F(EventPumpTest, AltEnterTogglesFullScreenBackAndForth) {
  // The event's code is the new state, 1 for full screen and 0 for windowed. The second press
  // relies on the mode that the first one left in the display.
  EXPECT_EQ(Feed({Msg(MessageType::kSysKeyDown, 13, kAlt)}), std::vector<Ev>{E(kEventFullScreen, 1)});
  EXPECT_TRUE(display_.fullScreen);
  EXPECT_EQ(Feed({Msg(MessageType::kSysKeyDown, 13, kAlt)}), std::vector<Ev>{E(kEventFullScreen, 0)});
  EXPECT_FALSE(display_.fullScreen);
}

TEST_F(EventPumpTest, AltEnterDoesNothingInAHostedWindow) {
  pump_.SetOptions(TEventPumpOptions{.hosted = true});
  // The key press is swallowed, not passed on as a plain Enter with the Alt flag.
  EXPECT_EQ(Feed({Msg(MessageType::kSysKeyDown, 13, kAlt)}), std::vector<Ev>{E(kEventNone)});
  EXPECT_FALSE(display_.fullScreen);
}

TEST_F(EventPumpTest, AltF1TogglesTheDebugDisplaySilently) {
  // The press reaches the display as a toggle and must not show up as a key-down with code 112 as
  // well.
  EXPECT_EQ(Feed({Msg(MessageType::kSysKeyDown, 112, kAlt)}), std::vector<Ev>{E(kEventNone)});
  EXPECT_EQ(display_.debugToggles, 1);
}

// Only the sign of the distance counts: 120 is forward, while -120 and 0 are both backward. Shift
// and Ctrl are carried over as key flags.
TEST_F(EventPumpTest, WheelDirectionFollowsTheSignAndZeroCountsAsBackward) {
  EXPECT_EQ(
      Feed({Msg(MessageType::kMouseWheel, 120, kShift, 5, 6), Msg(MessageType::kMouseWheel, -120, 0, 5, 6),
            Msg(MessageType::kMouseWheel, 0, kCtrl, 5, 6)}),
      (std::vector<Ev>{E(kEventMouseButton, kButtonWheelForward, kKeyFlagShift, 5, 6),
                       E(kEventMouseButton, kButtonWheelBackward, 0, 5, 6),
                       E(kEventMouseButton, kButtonWheelBackward, kKeyFlagCtrl, 5, 6)}));
}

// The left button has event types of its own with code 0; the others share kEventMouseButton and
// differ by code. Extra buttons are the exception among the presses: the first is pressed with
// Shift held and still reports no flags. Releasing an extra button gives nothing.
TEST_F(EventPumpTest, MouseButtonsGiveTheirCodesAndOnlyPressesCarryModifiers) {
  EXPECT_EQ(
      Feed({Msg(MessageType::kLButtonDown, 0, kShift | kCtrl, 10, 20),
            Msg(MessageType::kLButtonUp, 0, kShift, 11, 21), Msg(MessageType::kRButtonDown, 0, kCtrl, 1, 2),
            Msg(MessageType::kRButtonUp, 0, kCtrl, 1, 2), Msg(MessageType::kMButtonDown, 0, kShift, 1, 2),
            Msg(MessageType::kMButtonUp, 0, 0, 1, 2), Msg(MessageType::kXButtonDown, 1, kShift, 1, 2),
            Msg(MessageType::kXButtonDown, 2, 0, 1, 2), Msg(MessageType::kXButtonUp, 2, 0, 1, 2)}),
      (std::vector<Ev>{
          E(kEventMouseDown, 0, kKeyFlagShift | kKeyFlagCtrl, 10, 20), E(kEventMouseUp, 0, 0, 11, 21),
          E(kEventMouseButton, kButtonRightDown, kKeyFlagCtrl, 1, 2),
          E(kEventMouseButton, kButtonRightUp, 0, 1, 2),
          E(kEventMouseButton, kButtonMiddleDown, kKeyFlagShift, 1, 2),
          E(kEventMouseButton, kButtonMiddleUp, 0, 1, 2), E(kEventMouseButton, kButtonExtra1Down, 0, 1, 2),
          E(kEventMouseButton, kButtonExtra2Down, 0, 1, 2), E(kEventNone)}));
}

// Three messages get three calls but only two silent events: kMouseActivate uses no call of its
// own, so the third call is an idle tick and is left out. The second Feed comes well within 400
// ms, so it is the release that lets its click through.
TEST_F(EventPumpTest, ActivationClickAndWhatFollowsWithin400MsNeverReachTheGame) {
  // The activating click, pressed and released at once.
  EXPECT_EQ(Feed({Msg(MessageType::kMouseActivate), Msg(MessageType::kLButtonDown, 0, 0, 3, 4),
                  Msg(MessageType::kLButtonUp, 0, 0, 3, 4)},
                 0),
            (std::vector<Ev>{E(kEventNone), E(kEventNone)}));
  // The release ended the guard: the next click counts.
  EXPECT_EQ(Feed({Msg(MessageType::kLButtonDown, 0, 0, 3, 4)}, 0),
            std::vector<Ev>{E(kEventMouseDown, 0, 0, 3, 4)});
}

// Pins the limit from both sides: at 399 ms the wheel is still swallowed, at 400 ms it passes.
// Each step makes exactly one call with a message waiting, so no idle tick adds a millisecond of
// its own.
TEST_F(EventPumpTest, ActivationGuardHoldsUntil400MsWhileNoButtonIsReleased) {
  source_.Post(Msg(MessageType::kMouseActivate));
  source_.Post(Msg(MessageType::kRButtonDown, 0, 0, 1, 1));
  EXPECT_EQ(Pump(1), std::vector<Ev>{E(kEventNone)});
  clock_.Advance(399);
  EXPECT_EQ(Feed({Msg(MessageType::kMouseWheel, 120, 0, 1, 1)}, 0), std::vector<Ev>{E(kEventNone)});
  clock_.Advance(1);
  EXPECT_EQ(Feed({Msg(MessageType::kMouseWheel, 120, 0, 1, 1)}, 0),
            std::vector<Ev>{E(kEventMouseButton, kButtonWheelForward, 0, 1, 1)});
}

// The same messages as in the guarded case, but the press arrives as an ordinary mouse-down.
TEST_F(EventPumpTest, HostedWindowHasNoActivationGuard) {
  pump_.SetOptions(TEventPumpOptions{.hosted = true});
  EXPECT_EQ(Feed({Msg(MessageType::kMouseActivate), Msg(MessageType::kLButtonDown, 0, 0, 3, 4)}, 0),
            std::vector<Ev>{E(kEventMouseDown, 0, 0, 3, 4)});
}

// suspended stays true for the second half, so what drops the release and the wheel there is
// inputBlocked alone. Mouse moves still get through while input is blocked.
TEST_F(EventPumpTest, SuspendedWindowManagerSkipsTheGuardButBlockedInputDropsButtons) {
  wm_.suspended = true;
  EXPECT_EQ(Feed({Msg(MessageType::kMouseActivate), Msg(MessageType::kLButtonDown, 0, 0, 3, 4)}, 0),
            std::vector<Ev>{E(kEventMouseDown, 0, 0, 3, 4)});
  wm_.inputBlocked = true;
  EXPECT_EQ(Feed({Msg(MessageType::kLButtonUp, 0, 0, 3, 4), Msg(MessageType::kMouseWheel, 120),
                  Msg(MessageType::kMouseMove, 0, 0, 7, 8)},
                 0),
            (std::vector<Ev>{E(kEventNone), E(kEventNone), E(kEventMouseMove, 0, 0, 7, 8)}));
}

TEST_F(EventPumpTest, CloseRequestIsAnEventOnTheNextCallAndNotAQuit) {
  source_.Post(Msg(MessageType::kClose));
  // Calls GetEvent directly because Pump would hide the idle tick of the first call, and the point
  // here is which call does what: the listeners are told first, the event follows one call later.
  TPlatformEvent e;
  pump_.GetEvent(&e);
  EXPECT_EQ(e.type, kEventIdle);  // the window procedure took the request
  EXPECT_EQ(closeNotices_, 1);
  pump_.GetEvent(&e);
  EXPECT_EQ(e.type, kEventClose);
  EXPECT_EQ(wm_.movieStops, 1);
  EXPECT_EQ(Pump(5), std::vector<Ev>{});  // nothing more, in particular no quit
}

// The close event's code tells the button from a termination signal; a
// signal waiting beside a button's request wins.
TEST_F(EventPumpTest, CloseEventCodeTellsButtonFromSignal) {
  // Each row posts its requests together. However many were waiting, one close event comes out,
  // and the signal's code wins in either order.
  struct Case {
    const char* what;
    std::vector<int> codes;
    int expected;
  } cases[] = {{"button", {sys::kCloseByButton}, kCloseByButton},
               {"signal", {sys::kCloseBySignal}, kCloseBySignal},
               {"button then signal", {sys::kCloseByButton, sys::kCloseBySignal}, kCloseBySignal},
               {"signal then button", {sys::kCloseBySignal, sys::kCloseByButton}, kCloseBySignal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int code : c.codes) source_.Post(Msg(MessageType::kClose, code));
    std::vector<Ev> closes;
    for (const Ev& e : Pump(6))
      if (e.type == kEventClose) closes.push_back(e);
    // Stops here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].code, c.expected);
  }
}

TEST_F(EventPumpTest, QuitMessageEndsTheLoop) {
  // Five calls are made and the quit is reported once; the pump goes on ticking after it.
  EXPECT_EQ(Feed({Msg(MessageType::kQuit)}), std::vector<Ev>{E(kEventQuit)});
}

// Both size messages are handled before visibility is next compared, and by then it is back where
// it was, so no event is due. The sound is told straight away each time, which is why it sees both
// changes.
TEST_F(EventPumpTest, MinimisingAndRestoringBeforeTheNextCallReportsNothing) {
  EXPECT_EQ(Feed({Msg(MessageType::kSize, sys::kSizeMinimized), Msg(MessageType::kSize, sys::kSizeRestored)}),
            std::vector<Ev>{});
  EXPECT_EQ(sound_.activeCalls, (std::vector<bool>{false, true}));
}

// The frame count is reset on hiding only: it stays at 1 after the window comes back.
TEST_F(EventPumpTest, MinimisingReportsHiddenAndResetsTheFrameCount) {
  EXPECT_EQ(Feed({Msg(MessageType::kSize, sys::kSizeMinimized)}), std::vector<Ev>{E(kEventActivate, 0)});
  EXPECT_EQ(display_.frameCountResets, 1);
  EXPECT_EQ(Feed({Msg(MessageType::kSize, sys::kSizeRestored)}), std::vector<Ev>{E(kEventActivate, 1)});
  EXPECT_EQ(display_.frameCountResets, 1);
}

// Both reports use kEventActivate with the same code, so each list looks doubled: the first entry
// is for visibility, the second for activation.
TEST_F(EventPumpTest, DeactivationReportsVisibilityThenActivation) {
  display_.fullScreen = true;
  EXPECT_EQ(Feed({Msg(MessageType::kActivateApp, 0)}),
            (std::vector<Ev>{E(kEventActivate, 0), E(kEventActivate, 0)}));
  EXPECT_TRUE(pump_.IsInactiveFullScreen());
  EXPECT_FALSE(pump_.IsAppActive());
  EXPECT_EQ(Feed({Msg(MessageType::kActivateApp, 1)}),
            (std::vector<Ev>{E(kEventActivate, 1), E(kEventActivate, 1)}));
  EXPECT_FALSE(pump_.IsInactiveFullScreen());
}

// The log says when the window gets and loses the focus (the program tests
// wait for it before their first press), once per change: the first focus
// too, though the game counts itself active from the start.
TEST_F(EventPumpTest, WindowFocusIsLoggedOncePerChange) {
  // A capture of its own, separate from the fixture's. The five messages hold three changes, as
  // the repeated 1 and the repeated 0 add no line.
  thornmere_test::LogCapture log;
  Feed({Msg(MessageType::kActivateApp, 1), Msg(MessageType::kActivateApp, 1),
        Msg(MessageType::kActivateApp, 0), Msg(MessageType::kActivateApp, 0),
        Msg(MessageType::kActivateApp, 1)});
  const std::string text = log.LogText();
  std::vector<std::string> lines;
  // Cuts out each line from "Window focus " up to its newline. A last line without a newline works
  // too, because substr limits the length to what is left.
  for (std::size_t at = text.find("Window focus "); at != std::string::npos;
       at = text.find("Window focus ", at + 1))
    lines.push_back(text.substr(at, text.find('\n', at) - at));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Window focus gained", "Window focus lost", "Window focus gained"}));
}

// One paint message gives two redraws, yet the window manager is invalidated only once.
TEST_F(EventPumpTest, PaintGivesARedrawNowAndOneMoreFromTheWindowProcedure) {
  EXPECT_EQ(Feed({Msg(MessageType::kPaint)}), (std::vector<Ev>{E(kEventRedraw), E(kEventRedraw)}));
  EXPECT_EQ(wm_.invalidates, 1);
}

TEST_F(EventPumpTest, MouseMovesAskForARedrawAndStartTrackingOnce) {
  // With the offset, client x 5 and 7 must come out as 105 and 107. The leave and hover events
  // further down use the same display coordinates.
  display_.offsetX = 100;
  EXPECT_EQ(Feed({Msg(MessageType::kMouseMove, 0, 0, 5, 6), Msg(MessageType::kMouseMove, 0, 0, 7, 8)}),
            (std::vector<Ev>{E(kEventMouseMove, 0, 0, 105, 6), E(kEventMouseMove, 0, 0, 107, 8)}));
  EXPECT_EQ(wm_.invalidates, 2);
  EXPECT_EQ(display_.moves, 2);
  // One request each for two moves: tracking is already on at the second move and is not asked for
  // again until the mouse has left.
  EXPECT_EQ(source_.HoverRequests(), 1);
  EXPECT_EQ(source_.LeaveRequests(), 1);
  // Leaving: the message itself is silent, the next call reports it at the last position.
  EXPECT_EQ(Feed({Msg(MessageType::kMouseLeave)}),
            (std::vector<Ev>{E(kEventNone), E(kEventMouseLeave, 0, 0, 107, 8)}));
  EXPECT_EQ(display_.leaves, 1);
  Feed({Msg(MessageType::kMouseMove, 0, 0, 1, 1)});
  EXPECT_EQ(source_.LeaveRequests(), 2);  // tracking starts again after a leave
  EXPECT_EQ(Feed({Msg(MessageType::kMouseHover, 0, 0, 1, 1)}),
            std::vector<Ev>{E(kEventMouseHover, 0, 0, 101, 1)});
}

// 70000 does not fit in 16 bits and wraps to 4464; the low 16 bits of -5 are 65531, which read as
// signed give -5 again.
TEST_F(EventPumpTest, CoordinatesAreSignExtendedFrom16Bits) {
  EXPECT_EQ(Feed({Msg(MessageType::kMouseMove, 0, 0, 70000, -5)}),
            std::vector<Ev>{E(kEventMouseMove, 0, 0, 70000 - 65536, -5)});
}

TEST_F(EventPumpTest, IdleTickServicesSoundRunsTasksAndWaitsOneMillisecond) {
  const uint32_t before = clock_.GetMilliseconds();
  // Baselines, because the fixture's constructor has already made a pump call.
  const int services = sound_.services, runs = frameTaskRuns_;
  TPlatformEvent e;
  pump_.GetEvent(&e);
  EXPECT_EQ(e.type, kEventIdle);
  EXPECT_EQ(sound_.services, services + 1);
  EXPECT_EQ(frameTaskRuns_, runs + 1);
  EXPECT_EQ(clock_.GetMilliseconds() - before, 1u);
}

// Sets up a full-screen game that has lost activation but counts as visible. Pump(2) takes the
// pending reports away, so that the measured call is a plain idle tick: the usual 1 ms plus 50
// make 51.
TEST_F(EventPumpTest, InactiveFullScreenIdlesFiftyMillisecondsMore) {
  display_.fullScreen = true;
  Feed({Msg(MessageType::kWindowPosChanged, 1), Msg(MessageType::kWindowPosChanged, 0),
        Msg(MessageType::kActivateApp, 0)});
  ASSERT_TRUE(pump_.IsInactiveFullScreen());
  pump_.SetVisible(true);
  Pump(2);
  const uint32_t before = clock_.GetMilliseconds();
  TPlatformEvent e;
  pump_.GetEvent(&e);
  EXPECT_EQ(e.type, kEventIdle);
  EXPECT_EQ(clock_.GetMilliseconds() - before, 51u);
}

// The quit overtakes the key that was posted before it. The key is not lost: it stays queued while
// the display is gone and arrives after the restored event.
TEST_F(EventPumpTest, LostDisplayIsRestoredButNeverBlocksQuitting) {
  display_.deviceOk = false;
  source_.Post(Msg(MessageType::kKeyDown, 'A'));
  source_.Post(Msg(MessageType::kQuit));
  EXPECT_EQ(Pump(1), std::vector<Ev>{E(kEventQuit)});
  EXPECT_EQ(Pump(1), std::vector<Ev>{E(kEventNone)});
  EXPECT_EQ(display_.restores, 1);
  display_.deviceOk = true;
  pump_.NotifyDisplayRestored();
  EXPECT_EQ(Pump(2), (std::vector<Ev>{E(kEventDisplayRestored), E(kEventKeyDown, 'A')}));
}

TEST_F(EventPumpTest, UserMessageRecordsTheWindowMessageInTheGameState) {
  NativeMessage m = Msg(MessageType::kUser, 0);
  m.param = 7;
  EXPECT_EQ(Feed({m}), std::vector<Ev>{E(kEventNone)});
  ASSERT_EQ(gameState_.sets.size(), 1u);
  EXPECT_EQ(gameState_.sets[0], (std::pair<std::string, int>("windowmessage", 7)));
}

TEST_F(EventPumpTest, BusyHandlerOnlyPumpsMessagesAndLetsAQuitThrough) {
  // The two busy answers are used up by 'A' and by the quit, both within the first call. The
  // handler is no longer busy at the second call, so 'B' becomes an event.
  gameState_.busyCalls = 2;
  source_.Post(Msg(MessageType::kKeyDown, 'A'));
  source_.Post(Msg(MessageType::kQuit));
  source_.Post(Msg(MessageType::kKeyDown, 'B'));
  EXPECT_EQ(Pump(1), std::vector<Ev>{E(kEventQuit)});  // 'A' went to the window procedure only
  EXPECT_EQ(Pump(1), std::vector<Ev>{E(kEventKeyDown, 'B')});
}

// Only a game state is attached, so the first call must also work without display, window manager
// and sound. The second call adds no entries: the announcements are made once.
TEST(EventPumpStart, FirstCallAnnouncesTheSessionAroundAHalfSecondPause) {
  TManualTimeSource clock(0);
  sys::ScriptedMessageSource source;
  FakeGameState gameState;
  std::vector<std::string> order;
  TEventPump pump(source, clock, [&](uint32_t ms) {
    clock.Advance(ms);
    order.push_back("sleep " + std::to_string(ms));
  });
  pump.SetGameState(&gameState);
  TPlatformEvent e;
  pump.GetEvent(&e);
  EXPECT_EQ(e.type, kEventIdle);
  ASSERT_EQ(gameState.sets.size(), 2u);
  EXPECT_EQ(gameState.sets[0].first, "loadbroadcast");
  EXPECT_EQ(gameState.sets[1].first, "sessionready");
  EXPECT_EQ(order, std::vector<std::string>{"sleep 500"});
  pump.GetEvent(&e);
  EXPECT_EQ(gameState.sets.size(), 2u);
}

// Navigation keys get negative codes, which cannot collide with characters. Pad keys and main keys
// may share a result: 107 and 187 both give '+'. Keys outside the translated set, such as 36, 'A'
// and 13, come back unchanged.
TEST(MapKey, TranslatesNavigationPadAndPunctuationKeys) {
  const std::map<int, int> table = {
      {38, -128},  {40, -127}, {37, -126},  {39, -125}, {45, -124}, {33, -123}, {34, -122}, {46, -1},
      {96, '0'},   {105, '9'}, {106, '*'},  {107, '+'}, {108, 10},  {109, '-'}, {110, '.'}, {111, '/'},
      {186, ';'},  {187, '+'}, {188, ','},  {189, '-'}, {190, '.'}, {191, '/'}, {192, '`'}, {219, '['},
      {220, '\\'}, {221, ']'}, {222, '\''}, {36, 36},   {35, 35},   {'A', 'A'}, {13, 13},   {112, 112},
  };
  for (const auto& [vk, code] : table) EXPECT_EQ(MapKey(vk), code) << "virtual key " << vk;
}

}  // namespace
