// The movie and web-page hosts: without an embedding provider (the Linux
// build) they fail to start and leave cursor, flags and focus alone; with the
// scripted provider every other step of starting, stopping and the page's
// cancel button is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/platform/event_pump.h"
#include "engine/services/hosting/close_listener.h"
#include "engine/services/hosting/flash_host.h"
#include "engine/services/hosting/html_host.h"
#include "engine/services/hosting/install_hosts.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "tests/support/engine_scope.h"
#include "tests/support/fake_embed_provider.h"

namespace {

namespace fs = std::filesystem;
using thornmere_test::TFakeEmbedProvider;

// Gives each test a platform, a window manager and a scripted embedding provider. The provider
// does nothing until a test calls fake_.Install(), so the first test can run without one.
class HostTest : public ::testing::Test {
 protected:
  // The platform is set up before the window manager is made. The movie has to be a real file
  // because the loading test resolves it with fs::canonical, which throws on a missing path. The
  // random number in the folder name keeps test processes that run at the same time out of each
  // other's files.
  void SetUp() override {
    scope_.UsePlatform();
    windows_ = std::make_unique<TWindowManager>();
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("thornmere-movie-" + std::to_string(random()));
    fs::create_directories(folder_);
    movie_ = (folder_ / "intro.swf").string();
    std::ofstream(movie_) << "movie";
  }
  // The window manager goes first, while scope_ and its platform still exist; members are
  // destroyed only after TearDown has returned.
  void TearDown() override {
    windows_.reset();
    fs::remove_all(folder_);
  }

  TPlatform* Platform() { return scope_.Platform(); }
  bool Cursor() { return Platform()->IsCursorVisible(); }
  // Compares whole log entries, not parts of them, so a line has to be spelled exactly as the fake
  // writes it.
  bool LogHas(const std::string& line) const {
    return std::find(fake_.log.begin(), fake_.log.end(), line) != fake_.log.end();
  }

  thornmere_test::TEngineScope scope_;
  std::unique_ptr<TWindowManager> windows_;
  TFakeEmbedProvider fake_;
  fs::path folder_;
  std::string movie_;
};

// Both cursor states are tried because a host that simply showed or hid the cursor on failure
// would pass with one of them.
TEST_F(HostTest, WithoutAProviderNothingStartsAndNothingChanges) {
  InstallHosts(Platform());
  TWindow focus;
  for (bool cursorShown : {true, false}) {
    SCOPED_TRACE(cursorShown);
    Platform()->SetCursorVisible(cursorShown);
    // The focus is a marker: if a failed start cleared it or moved it elsewhere, the comparison at
    // the end of the round would show it.
    windows_->SetFocus(&focus);

    // The window script's movie functions make their hosts here.
    std::unique_ptr<TMovieHost> movie = TFlashHost::Make(TString(movie_.c_str()));
    EXPECT_FALSE(movie->Start(true, true));
    EXPECT_FALSE(movie->IsPlaying());
    // Stop after a refused start has to be harmless, since callers may stop a host without looking
    // at what Start returned.
    movie->Stop();

    THTMLHost page("https://example.invalid/");
    EXPECT_FALSE(page.Show(true, true, 10, 10, "Cancel", kButtonCentreX));
    EXPECT_EQ(page.GetLocationUrl(), "");
    // A page that was never shown does not count as closed, so a caller has to look at the result
    // of Show and cannot rely on IsClosed to notice the failure.
    EXPECT_FALSE(page.IsClosed());
    page.Close();

    EXPECT_EQ(Cursor(), cursorShown);
    EXPECT_FALSE(windows_->IsSuspended());
    EXPECT_FALSE(windows_->IsInputBlocked());
    EXPECT_EQ(windows_->GetFocus(), &focus);
  }
  // The window manager lives until TearDown but the focus window is local to this test, so the
  // pointer is cleared before the window goes.
  windows_->SetFocus(nullptr);
  RemoveHosts(Platform());
}

TEST_F(HostTest, MovieStartsOnlyWithARecentEnoughPlayer) {
  fake_.Install();
  struct Case {
    int version;  // the player's major version (0: the question fails)
    bool withStrings;
    const char* setting;  // "flashmajorversion"
    bool started;
  };
  // Without a setting, version 4 is enough for a plain movie and 6 is needed when strings are
  // passed: 5 fails with strings and starts without them. A higher setting raises the bar, so 8
  // fails against "9", while a lower one such as "2" does not stop version 7.
  const Case cases[] = {
      {5, true, "", false}, {5, false, "", true},  {6, true, "", true},
      {4, false, "", true}, {3, false, "", false}, {8, false, "9", false},
      {9, true, "9", true}, {7, true, "2", true},  {0, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "version " << c.version << " strings " << c.withStrings << " setting " << c.setting);
    SetConfig("flashmajorversion", c.setting);
    // The major version sits above the low 16 bits, so 5 becomes 0x51234. The low part is not
    // zero, which would expose a check that compares the whole number with a major version.
    fake_.flashVersion = c.version << 16 | 0x1234;
    // The set of failing calls outlives a round, so the entry has to be taken out again for the
    // cases that follow.
    if (c.version == 0)
      fake_.failing.insert("FlashVersion");
    else
      fake_.failing.erase("FlashVersion");
    fake_.variables["textvarnames"] = "";
    Platform()->SetCursorVisible(true);
    {
      // The inner block ends the host's life before the checks below it, so they see what the
      // destructor did without any call to Stop.
      TFlashHost host(TString(movie_.c_str()));
      EXPECT_EQ(host.Start(false, c.withStrings, false), c.started);
      EXPECT_EQ(windows_->IsSuspended(), c.started);
      EXPECT_EQ(Cursor(), !c.started);                       // hidden while the movie plays
      EXPECT_EQ(fake_.windows.size(), c.started ? 2u : 0u);  // blocker and player
    }
    // Deleting the host stops it: the screen is the game's again.
    EXPECT_TRUE(fake_.windows.empty());
    EXPECT_EQ(fake_.liveControls, 0);
    EXPECT_FALSE(windows_->IsSuspended());
    EXPECT_TRUE(Cursor());
  }
}

TEST_F(HostTest, MovieLoadingPassesTheTextsAndVariablesReadBack) {
  fake_.Install();
  struct Case {
    const char* names;  // "textvarnames"
    std::vector<std::string> set;
  };
  // The expected names are in alphabetical order, not in the order of the list, because they are
  // compared with the order in which fake_.variables is walked. Empty names, as in ";;title;", are
  // skipped.
  const Case cases[] = {
      {"title;body;", {"body", "title"}},
      {"title;body", {"title"}},  // the name after the last ";" is ignored
      {"", {}},
      {";;title;", {"title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    // Variables set for the previous case would otherwise be counted as set by this one.
    fake_.variables.clear();
    fake_.variables["textvarnames"] = c.names;
    TFlashHost host(TString(movie_.c_str()));
    ASSERT_TRUE(host.Start(true, true, true));
    std::vector<std::string> set;
    for (const auto& [name, value] : fake_.variables)
      if (name != "textvarnames") set.push_back(name);
    EXPECT_EQ(set, c.set);
    // The player is given the resolved path. The expectation is resolved too, since the temporary
    // folder may itself be reached through a symbolic link.
    EXPECT_EQ(std::get<TString>(fake_.properties["Movie"]), TString(fs::canonical(movie_).c_str()));
    EXPECT_EQ(std::get<bool>(fake_.properties["Loop"]), true);
    EXPECT_TRUE(LogHas("Call Stop"));
    EXPECT_TRUE(LogHas("Call Play"));
  }

  // Variables: "undefined" and a failing call read as the default.
  TFlashHost host(TString(movie_.c_str()));
  ASSERT_TRUE(host.Start(false, false, false));
  fake_.variables["score"] = "undefined";
  fake_.variables["name"] = "Ada";
  EXPECT_EQ(host.GetVariable("score", "0"), "0");
  EXPECT_EQ(host.GetVariable("name", "?"), "Ada");
  EXPECT_EQ(host.GetVariable("missing", "?"), "?");
  host.SetVariable("level", "3");
  EXPECT_EQ(fake_.variables["level"], "3");
  fake_.properties["Playing"] = true;
  EXPECT_TRUE(host.IsPlaying());
  // The property still holds true here, so the false result comes from the failed question and not
  // from the stored value.
  fake_.failing.insert("Playing");
  EXPECT_FALSE(host.IsPlaying());
}

TEST_F(HostTest, MovieStartFailuresLeaveTheScreenAsItWas) {
  fake_.Install();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int containerLoads;  // how often the container library was asked
  };
  // The load count shows how far Start got. A broken display is noticed before the container
  // library is asked for, hence 0; the other cases fail after that and have to undo what they
  // made. In the last case the display breaks inside the Play call, so Start has to look at the
  // display again after playing has begun.
  const Case cases[] = {
      {"display broken", [] { SetConfig("dxbroken", "1"); }, 0},
      {"container library missing", [this] { fake_.containerPresent = false; }, 1},
      {"no control", [this] { fake_.makeControls = false; }, 1},
      {"movie property refused", [this] { fake_.failing.insert("Movie"); }, 1},
      {"loop property refused", [this] { fake_.failing.insert("Loop"); }, 1},
      {"play refused", [this] { fake_.failing.insert("Play"); }, 1},
      {"display breaks while starting", [this] { fake_.during["Play"] = [] { SetConfig("dxbroken", "1"); }; },
       1},
  };
  TWindow focus;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh provider sets the load count, the failures and the hooks of the previous case back
    // to their initial state.
    fake_ = TFakeEmbedProvider();
    fake_.Install();
    fake_.variables["textvarnames"] = "";
    SetConfig("dxbroken", "0");
    // This has to come after the resets above: the first case sets "dxbroken" to "1", which the
    // reset to "0" would otherwise overwrite.
    c.arrange();
    Platform()->SetCursorVisible(true);
    windows_->SetFocus(&focus);
    TFlashHost host(TString(movie_.c_str()));
    EXPECT_FALSE(host.Start(false, true, false));
    EXPECT_EQ(fake_.loads, c.containerLoads);
    EXPECT_TRUE(fake_.windows.empty());
    EXPECT_EQ(fake_.liveControls, 0);
    EXPECT_TRUE(Cursor());
    EXPECT_FALSE(windows_->IsSuspended());
    EXPECT_FALSE(windows_->IsInputBlocked());
    EXPECT_EQ(windows_->GetFocus(), &focus);
  }
  SetConfig("dxbroken", "0");
  fake_ = TFakeEmbedProvider();
  fake_.Install();
  TFlashHost missing("no-such-movie.swf");
  EXPECT_FALSE(missing.Start(false, false, false));
  // The container was created before the missing file stopped the start, so the empty window list
  // below means that it was also taken down again.
  EXPECT_TRUE(LogHas("Create container"));
  EXPECT_TRUE(fake_.windows.empty());
  windows_->SetFocus(nullptr);
}

TEST_F(HostTest, StoppingGivesBackOnlyWhatTheHostTook) {
  fake_.Install();
  // Interactive: the mouse is the movie's, the right button is swallowed, no
  // blocker; stopping clears the input flag and leaves the focus alone.
  {
    TFlashHost host(TString(movie_.c_str()));
    ASSERT_TRUE(host.Start(false, false, true));
    EXPECT_TRUE(windows_->IsInputBlocked());
    EXPECT_TRUE(LogHas("SwallowRightButton"));
    EXPECT_TRUE(LogHas("SetArrowClassCursor"));
    EXPECT_EQ(fake_.FindWindow("blocker"), 0);
    host.Stop();
    EXPECT_FALSE(windows_->IsInputBlocked());
    // focusedMain counts across the whole test, as the provider is not replaced: 0 after the
    // interactive movie, 1 after the other one, and still 1 at the end.
    EXPECT_EQ(fake_.focusedMain, 0);
  }
  // Not interactive: a blocker; stopping gives the focus to the main window.
  {
    TFlashHost host(TString(movie_.c_str()));
    ASSERT_TRUE(host.Start(false, false, false));
    EXPECT_FALSE(windows_->IsInputBlocked());
    EXPECT_NE(fake_.FindWindow("blocker"), 0);
    host.Stop();
    EXPECT_EQ(fake_.focusedMain, 1);
    host.Stop();  // a second stop does nothing
    EXPECT_EQ(fake_.focusedMain, 1);
  }
  // A host that failed to start does not undo another host's show.
  TFlashHost playing(TString(movie_.c_str()));
  ASSERT_TRUE(playing.Start(false, false, true));
  // Set only once the first movie is running, so it hits the second host and leaves the first
  // one's show in place.
  fake_.failing.insert("Movie");
  {
    TFlashHost failed(TString(movie_.c_str()));
    EXPECT_FALSE(failed.Start(false, false, false));
    // This page is closed without ever being shown, so it has nothing to give back and must not
    // release the flags held by the playing movie.
    THTMLHost page("https://example.invalid/");
    page.Close();
  }
  EXPECT_TRUE(windows_->IsSuspended());
  EXPECT_TRUE(windows_->IsInputBlocked());
  EXPECT_FALSE(Cursor());
  EXPECT_EQ(fake_.focusedMain, 1);
}

TEST(HtmlHostButton, RectangleFromTextMetricsAndAlignment) {
  struct Case {
    int labelBytes, charWidth, lineHeight, align;
    TEmbedRect rect;  // from x 200, y 100
  };
  // The width is the label's bytes plus 4, times the character width: (10 + 4) * 7 = 98. The
  // height is 7/4 of the line height, rounded down: 16 gives 28 and 13 gives 91/4 = 22. Centring
  // moves the corner back by half the size, 200 - 49 = 151; right or bottom alignment moves it by
  // all of it, 200 - 98 = 102.
  const Case cases[] = {
      {10, 7, 16, 0, {200, 100, 98, 28}},
      {10, 7, 16, kButtonCentreX, {151, 100, 98, 28}},
      {10, 7, 16, kButtonRightX, {102, 100, 98, 28}},
      {10, 7, 16, kButtonCentreX | kButtonRightX, {151, 100, 98, 28}},  // centring wins
      {10, 7, 16, kButtonCentreY, {200, 86, 98, 28}},
      {10, 7, 16, kButtonBottomY, {200, 72, 98, 28}},
      {0, 8, 13, kButtonCentreX | kButtonCentreY, {184, 89, 32, 22}},  // 91/8 = 11, 91/4 = 22
      {6, 8, 13, kButtonRightX | kButtonBottomY, {120, 78, 80, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.labelBytes << " bytes, align " << c.align);
    const TEmbedRect r = THTMLHost::ButtonRect(200, 100, c.labelBytes, c.charWidth, c.lineHeight, c.align);
    EXPECT_EQ(r.x, c.rect.x);
    EXPECT_EQ(r.y, c.rect.y);
    EXPECT_EQ(r.width, c.rect.width);
    EXPECT_EQ(r.height, c.rect.height);
  }
}

TEST_F(HostTest, PageButtonFlagsThePageWithoutClosingIt) {
  fake_.Install();
  auto page = std::make_unique<THTMLHost>("https://example.invalid/login");
  ASSERT_TRUE(page->Show(true, true, 400, 500, "Cancel it!", kButtonCentreX));
  EXPECT_EQ(std::get<bool>(fake_.properties["Silent"]), true);
  const TEmbedHandle container = fake_.FindWindow("container");
  EXPECT_EQ(fake_.windows[container].title, "https://example.invalid/login");
  const TEmbedHandle button = fake_.FindWindow("button");
  ASSERT_NE(button, 0);
  EXPECT_EQ(fake_.windows[button].parent, container);
  // The label has 10 bytes, so the button is 98 wide as in the table above, and centring it on 400
  // gives 400 - 49 = 351.
  EXPECT_EQ(fake_.windows[button].rect.x, 351);
  EXPECT_EQ(fake_.windows[button].rect.width, 98);

  fake_.properties["LocationURL"] = TString("https://example.invalid/next");
  EXPECT_EQ(page->GetLocationUrl(), "https://example.invalid/next");
  EXPECT_FALSE(page->IsClosed());
  // The click sets a flag and nothing more: the page stays shown and the game suspended until the
  // owner sees IsClosed and closes or deletes the host.
  ASSERT_TRUE(fake_.Click(button));
  EXPECT_TRUE(page->IsClosed());
  EXPECT_TRUE(page->IsShown());
  EXPECT_TRUE(windows_->IsSuspended());

  // Deleting the host closes the page; its button is gone with it.
  page.reset();
  // Click reports false for a window that no longer exists, so no late click can reach the deleted
  // page.
  EXPECT_FALSE(fake_.Click(button));
  EXPECT_TRUE(fake_.windows.empty());
  EXPECT_EQ(fake_.liveControls, 0);
  EXPECT_TRUE(LogHas("Call Quit"));
  EXPECT_FALSE(windows_->IsSuspended());
  EXPECT_FALSE(windows_->IsInputBlocked());
  EXPECT_TRUE(Cursor());

  // A browser that refuses silent mode is not shown.
  fake_.failing.insert("Silent");
  THTMLHost loud("https://example.invalid/");
  EXPECT_FALSE(loud.Show(false, true, 0, 0, "x", 0));
  EXPECT_TRUE(fake_.windows.empty());
  EXPECT_TRUE(Cursor());
}

TEST_F(HostTest, CloseRequestClosesAndFlagsThePageBeforeTheCloseEvent) {
  fake_.Install();
  TManualTimeSource clock(1000);
  sys::ScriptedMessageSource source;
  // Waiting moves the manual clock instead of sleeping, so time-outs inside the pump can pass
  // without real time going by.
  source.SetWaitCallback([&](uint32_t ms) { clock.Advance(ms); });
  TEventPump pump(source, clock, [&](uint32_t ms) { clock.Advance(ms); });
  // This link is what lets the page hear of the close request; the pump calls it before it hands
  // out the close event.
  pump.SetCloseListeners(&ICloseListener::NotifyAll);

  THTMLHost page("https://example.invalid/");
  ASSERT_TRUE(page.Show(true, false, 0, 0, "", 0));
  sys::NativeMessage close;
  close.type = sys::MessageType::kClose;
  source.Post(close);
  bool sawClose = false;
  // The pump may hand out other events first. The limit of 8 makes a lost close event fail the
  // test instead of hanging it.
  for (int i = 0; i < 8 && !sawClose; ++i) {
    TPlatformEvent e;
    pump.GetEvent(&e);
    if (e.type == kEventClose) {
      sawClose = true;
      // Unlike the cancel button, a close request also takes the page down, so by the time the
      // game sees the event the page is both flagged and gone.
      EXPECT_TRUE(page.IsClosed());
      EXPECT_FALSE(page.IsShown());
      EXPECT_TRUE(fake_.windows.empty());
    }
  }
  EXPECT_TRUE(sawClose);
}

}  // namespace
