// The platform facade: instance, quit, timer, tasks, browser, clipboard, cursor.
#include "engine/platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/timesource.h"
#include "engine/platform/codepage.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/sdl/clipboard.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/sys/sdl/window.h"

namespace {

// Supplies options that replace the outside world: time is set by hand and web links are recorded.
// The options point back into the fixture, so a platform built from them must not outlive the
// test.
class PlatformTest : public ::testing::Test {
 protected:
  TPlatformOptions Options(bool utf8 = true) {
    TPlatformOptions o;
    o.utf8Mode = utf8;
    o.time = &clock_;
    // Sleeping moves the manual clock instead of waiting, so the tests take no real time and their
    // readings are exact.
    o.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
    // Keeps the address and reports success, so no browser is started.
    o.openWebLink = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    return o;
  }

  // A start other than 0 shows that readings come from this clock and not from one that merely
  // began at zero.
  TManualTimeSource clock_{5000};
  std::vector<std::string> opened_;
};

TEST_F(PlatformTest, InstanceExistsExactlyWhileThePlatformLives) {
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  {
    TPlatform platform(Options());
    EXPECT_EQ(TPlatform::GetInstance(), &platform);
    EXPECT_EQ(platform.GetMouseMode(), 0);
  }
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
}

// The key is pushed before the quit is posted, and the quit must not overtake it.
TEST_F(PlatformTest, QuitComesAfterTheMessagesAlreadyWaiting) {
  TPlatform platform(Options());
  sys::ScriptedMessageSource source;
  platform.UseMessageSource(&source);
  source.Push(sys::MessageType::kKeyDown, 'A');
  platform.PostQuit(0);
  std::vector<int> types;
  // Bounded, so a quit that never arrives fails the comparison below instead of hanging the test.
  for (int i = 0; i < 4; ++i) {
    TPlatformEvent e;
    platform.GetEvent(&e);
    types.push_back(e.type);
    if (e.type == kEventQuit) break;
  }
  EXPECT_EQ(types, (std::vector<int>{kEventKeyDown, kEventQuit}));
  // `source` was declared after `platform` and is destroyed before it, so the platform must let go
  // of it here.
  platform.UseMessageSource(nullptr);
}

TEST_F(PlatformTest, TimerReadsTheGivenTimeSource) {
  TPlatform platform(Options());
  EXPECT_EQ(platform.GetTimer(), 5000u);
  // Sleep goes through the `sleep` option, which advances the same clock: 5000 + 250 = 5250.
  platform.Sleep(250);
  EXPECT_EQ(platform.GetTimer(), 5250u);
}

// Clocks that read the platform time (modal windows' clocks, tasks without a
// clock of their own) follow the given source while the platform lives, so
// a run driven by a manual clock has one time base; the source that was
// installed before comes back afterwards.
TEST_F(PlatformTest, GivenTimeSourceIsThePlatformTimeWhileThePlatformLives) {
  // 77 differs from the fixture's 5000, so the two sources cannot be mistaken for each other.
  TManualTimeSource before{77};
  TScopedPlatformTimeSource outer(&before);
  {
    TPlatform platform(Options());
    EXPECT_EQ(GetPlatformTime(), 5000u);
    TClock clock;
    // The clock starts at platform time 5000, so after the sleep to 5040 it shows 40, the time
    // since its start.
    clock.Start();
    platform.Sleep(40);
    EXPECT_EQ(GetPlatformTime(), 5040u);
    EXPECT_EQ(clock.GetTime(), 40u);
  }
  // Addresses are compared because the very same source must return, not just one with an equal
  // reading.
  EXPECT_EQ(&GetPlatformTimeSource(), &before);
  {
    TPlatformOptions own = Options();
    own.time = nullptr;  // the system timer, installed the same way
    TPlatform platform(own);
    EXPECT_NE(&GetPlatformTimeSource(), &before);
  }
  EXPECT_EQ(&GetPlatformTimeSource(), &before);
}

// Run returns true, and the platform goes on running the task afterwards: one AddTask gives two
// runs in the test below.
struct CountingTask : TTask {
  int* runs;
  explicit CountingTask(int* r) : runs(r) {}
  bool Run() override {
    ++*runs;
    return true;
  }
};

// No messages are supplied, so each GetEvent call is an idle tick and runs the task once.
TEST_F(PlatformTest, IdleTicksRunThePerFrameTasks) {
  TPlatform platform(Options());
  int runs = 0;
  platform.AddTask(new CountingTask(&runs));
  TPlatformEvent e;
  platform.GetEvent(&e);
  platform.GetEvent(&e);
  EXPECT_EQ(e.type, kEventIdle);
  EXPECT_EQ(runs, 2);
}

// The file address and the local path never reach `openWebLink`; only the https address does, with
// its query intact.
TEST_F(PlatformTest, BrowserOpensOnlyWebAddresses) {
  TPlatform platform(Options());
  platform.LaunchBrowser("https://example.com/help?page=2");
  platform.LaunchBrowser("file:///etc/passwd");
  platform.LaunchBrowser("C:\\Windows\\notepad.exe");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/help?page=2"});
}

// A display that does nothing except record cursor changes. Its refusal of full screen is what
// makes the platform's SetFullScreen return false in the test below.
struct CursorDisplay : IPumpDisplay {
  std::vector<bool> shown;
  bool CheckDevice() override { return true; }
  void Restore() override {}
  void ResetFrameCount() override {}
  void CursorPosition(int cx, int cy, int* x, int* y) override {
    *x = cx;
    *y = cy;
  }
  bool SetFullScreen(bool) override { return false; }
  bool IsFullScreen() override { return false; }
  void MouseMoved(int, int) override {}
  void MouseLeft() override {}
  void ReadDesktopMode() override {}
  void ToggleDebugInfo() override {}
  void ShowCursor(bool s) override { shown.push_back(s); }
};

// The cursor counts as visible from the start. Of the four calls only the second and the fourth
// change anything, so the display hears false, then true.
TEST_F(PlatformTest, CursorVisibilityReachesTheDisplayOnlyWhenItChanges) {
  TPlatform platform(Options());
  CursorDisplay display;
  platform.GetEventPump().SetDisplay(&display);
  platform.SetCursorVisible(true);  // already visible
  platform.SetCursorVisible(false);
  platform.SetCursorVisible(false);
  platform.SetCursorVisible(true);
  EXPECT_EQ(display.shown, (std::vector<bool>{false, true}));
  EXPECT_FALSE(platform.SetFullScreen(true));
}

// The size is left to the platform, as the window options set only the visibility.
TEST_F(PlatformTest, MainWindowOpensAt1024By768AndTakesItsTitle) {
  TPlatform platform(Options(false));
  sys::WindowOptions w;
  w.visible = false;
  TString error;
  ASSERT_TRUE(platform.CreateMainWindow(w, &error)) << error.CStr();
  int width = 0, height = 0;
  platform.GetMainWindow()->GetClientSize(&width, &height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  // With utf8Mode off the title is taken as code page 1252, so the single byte E9 reaches the
  // window as the UTF-8 pair C3 A9.
  platform.SetWindowTitle("Caf\xE9");  // 8-bit text
  EXPECT_EQ(platform.GetMainWindow()->Title(), "Caf\xC3\xA9");
}

TEST_F(PlatformTest, ClipboardRoundTripsUtf8Text) {
  TPlatform platform(Options());
  sys::WindowOptions w;
  w.visible = false;
  ASSERT_TRUE(platform.CreateMainWindow(w));
  // Holds a two-byte and a four-byte character, so a conversion limited to the 8-bit page or to
  // 16-bit code points would be noticed.
  ASSERT_TRUE(platform.StringToClipboard("h\xC3\xA9llo \xF0\x9F\x8C\xB1"));
  EXPECT_STREQ(platform.StringFromClipboard().CStr(), "h\xC3\xA9llo \xF0\x9F\x8C\xB1");
}

TEST_F(PlatformTest, EightBitClipboardSpeaksTheWesternCodePage) {
  TPlatform platform(Options(false));
  sys::WindowOptions w;
  w.visible = false;
  ASSERT_TRUE(platform.CreateMainWindow(w));
  // Byte 80 is the euro sign, U+20AC, in code page 1252. Treating the text as Latin-1 would get
  // this one wrong though E9 would still pass.
  ASSERT_TRUE(platform.StringToClipboard("\x80 caf\xE9"));
  std::string system;
  ASSERT_TRUE(sys::GetClipboardText(&system));
  EXPECT_EQ(system, "\xE2\x82\xAC caf\xC3\xA9");  // what other programs see
  EXPECT_STREQ(platform.StringFromClipboard().CStr(), "\x80 caf\xE9");
  // The three UTF-8 bytes of U+3042 become one question mark, not three, and the "!" after them
  // survives.
  ASSERT_TRUE(sys::SetClipboardText("\xE3\x81\x82!"));  // a character the code page lacks
  EXPECT_STREQ(platform.StringFromClipboard().CStr(), "?!");
}

// From 80 to 9F the page differs from Unicode's own numbering, so 20AC maps to 80 and 0178 to 9F,
// while E9 maps to itself. A character without a byte gives -1.
TEST(CodePage, WesternBytesAndCodePointsCorrespond) {
  EXPECT_EQ(CodePointToCp1252('A'), 'A');
  EXPECT_EQ(CodePointToCp1252(0xE9), 0xE9);
  EXPECT_EQ(CodePointToCp1252(0x20AC), 0x80);
  EXPECT_EQ(CodePointToCp1252(0x0178), 0x9F);
  EXPECT_EQ(CodePointToCp1252(0x81), 0x81);  // a hole stands for itself
  EXPECT_EQ(CodePointToCp1252(0x3042), -1);
  // An int counter is needed, as an unsigned char would wrap from 255 to 0 and never end the loop.
  // The round trip proves that no two bytes share a code point.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(CodePointToCp1252(Cp1252ToCodePoint(static_cast<unsigned char>(b))), b) << b;
  }
  EXPECT_EQ(Utf8ToCp1252("\xC3"), "?");  // a cut sequence
}

}  // namespace

namespace {

// Python's codec table is the oracle for every byte it defines.
TEST(CodePage, AgreesWithPythonsCodec) {
  // The process id in the name keeps test runs going on at the same time from writing to one file.
  const auto out = std::filesystem::temp_directory_path() /
                   ("thornmere-cp1252-" + std::to_string(sys::CurrentProcessId()) + ".txt");
  sys::ProcessOptions o;
  // Prints each byte with its code point and skips the bytes that Python's codec refuses to
  // decode.
  o.argv = {"/usr/bin/python3", "-c",
            "for b in range(256):\n"
            "  try: print(b, ord(bytes([b]).decode('cp1252')))\n"
            "  except UnicodeDecodeError: pass\n"};
  o.stdoutPath = out.string();
  int pid = 0;
  ASSERT_TRUE(sys::StartProcess(o, &pid));
  // The output is complete only once the child has ended, so the wait has to come before the file
  // is read.
  ASSERT_EQ(sys::WaitForChild(pid), 0);
  std::ifstream in(out);
  int checked = 0;
  for (int b = 0, cp = 0; in >> b >> cp; ++checked) {
    EXPECT_EQ(Cp1252ToCodePoint(static_cast<unsigned char>(b)), static_cast<uint32_t>(cp)) << b;
    EXPECT_EQ(CodePointToCp1252(static_cast<uint32_t>(cp)), b) << cp;
  }
  // Python leaves five bytes undefined (81, 8D, 8F, 90 and 9D), and 256 - 5 = 251. Without this
  // check an empty or cut output would pass with few or no comparisons.
  EXPECT_GE(checked, 251);
  std::filesystem::remove(out);
}

}  // namespace

// Without a window the platform is never in the foreground, unless the run
// asks for the pump's activation flag instead (headless whole-game runs).
TEST_F(PlatformTest, WindowlessForegroundFollowsTheActivationMessages) {
  for (const bool optIn : {false, true}) {
    SCOPED_TRACE(optIn);
    TPlatformOptions options = Options();
    options.windowlessForeground = optIn;
    TPlatform platform(options);
    sys::ScriptedMessageSource source;
    platform.UseMessageSource(&source);
    // Before any message the answer equals the option, so the activation flag starts out as
    // active.
    EXPECT_EQ(platform.IsForeground(), optIn);
    // The repeated 0 checks that a second deactivation changes nothing, and the 1 that activation
    // brings the foreground back.
    const struct {
      int active;
      bool foreground;
    } steps[] = {{0, false}, {0, false}, {1, true}};
    for (const auto& step : steps) {
      source.Push(sys::MessageType::kActivateApp, step.active);
      // One GetEvent call need not be the one that takes the message, so events are drawn until
      // the source is empty.
      while (source.Pending() > 0) {
        TPlatformEvent e;
        platform.GetEvent(&e);
      }
      // Without the option the answer stays false even after the activating message.
      EXPECT_EQ(platform.IsForeground(), optIn && step.foreground) << step.active;
    }
    // The source is destroyed before the platform at the end of each pass, so it is detached
    // first.
    platform.UseMessageSource(nullptr);
  }
}
