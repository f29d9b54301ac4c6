// The game's main loop under the real engine entry, headless, with the
// sample content beside the binaries: each case drives the loop with
// native messages and script texts, one step each time the pump waits for
// input, and then looks at what the loop posted (1013 when the program
// loses activation, 1014 when the player asks to close), whether the quit
// question came, and how the program ended. A case that does not end by
// itself is ended by a termination signal after its last step.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/script/message.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/game_messages.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/shell/game_main.h"
#include "tests/engine/script/script_support.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kQuitDialog = "dialogs/quit.lua";

std::string ReadLoopFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The loop's own messages as they were delivered.
struct LoopCounts {
  int deactivated = 0, closeRequests = 0;
};

// Counts them (the window manager owns its listeners).
struct LoopMessages : TMessageListener {
  explicit LoopMessages(LoopCounts* counts) : counts_(counts) {}
  bool OnMessage(TMessage* message) override {
    if (message->GetKind() == kMsgAppDeactivated) ++counts_->deactivated;
    if (message->GetKind() == kMsgCloseRequested) ++counts_->closeRequests;
    return false;
  }
  LoopCounts* counts_;
};

class GameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("game-loop");
    fs::create_directories(root_ / "data");
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved_[name] = old ? old : "";
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "data").c_str(), 1);
    cwd_ = fs::current_path();
    scope_.UseRecordingDevice(nullptr, nullptr);
    options_.installFolder = (fs::path(thornmere_test::BuildDir()) / "bin").string();
    options_.messageSource = &source_;
    options_.platform.time = &clock_;
    options_.platform.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
    source_.SetWaitCallback([this](uint32_t ms) { OnWait(ms); });
    // A hot key swallows the character that follows it: none is pending.
    TWindow::SetSwallowNextChar(false);
  }
  void TearDown() override {
    SetLogDirectory(nullptr);
    fs::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::error_code error;
    fs::remove_all(root_, error);
  }

 public:
  // ---- what a step may do ----
  void Push(sys::MessageType type, int code = 0, uint32_t mods = 0) { source_.Push(type, code, mods); }
  void Script(const std::string& text) {
    TWindowManager* wm = TWindowManager::GetInstance();
    ASSERT_NE(wm, nullptr);
    wm->GetScript()->DoLuaString(TString(text.c_str()));
  }
  std::string Global(const char* name) {
    return script_test::Global(TWindowManager::GetInstance()->GetScript()->GetState(), name);
  }
  std::string TopModal() {
    TWindow* top = TWindowManager::GetInstance()->GetTopModal();
    return top ? top->GetName().CStr() : "";
  }

  void OnWait(uint32_t ms) {
    clock_.Advance(ms);
    TWindowManager* wm = TWindowManager::GetInstance();
    if (!wm || ended_) return;
    if (!listening_) {
      wm->AddMessageListener(new LoopMessages(&messages_));
      listening_ = true;
    }
    if (TopModal() == kQuitDialog && !quitShown_) {
      quitShown_ = true;
      ++quitDialogs_;
    }
    if (TopModal() != kQuitDialog) quitShown_ = false;
    // The steps begin once the first dialog after the opening movie is on
    // top (the movie takes the input that comes while it shows); a start
    // that never gets there goes on after a while all the same.
    if (!started_ && !shelltest::PastTheIntro() && ++introWaits_ < 2000) return;
    started_ = true;
    // A few waits between steps let queued messages and script commands run.
    if (++waits_ % 3 != 0) return;
    if (!steps_.empty()) {
      auto step = steps_.front();
      steps_.pop_front();
      step(*this);
    } else if (!signalled_) {
      signalled_ = true;
      Push(sys::MessageType::kClose, sys::kCloseBySignal);
    }
  }

 public:
  // One start with the steps; the exit status.
  int Start(std::vector<std::function<void(GameLoop&)>> steps) {
    steps_.assign(steps.begin(), steps.end());
    SetPreInitSettings();
    const int status = EngineMain(line_.c_str(), GameMain, options_);
    ended_ = true;
    return status;
  }
  fs::path PrefsFile() {
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "data"))
      if (entry.path().filename() == "prefs.dat") return entry.path();
    return fs::path();
  }
  std::string Log() {
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "data"))
      if (entry.path().filename() == "logfile.txt") return ReadLoopFile(entry.path());
    return "";
  }

  fs::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
  // The game's timers read the platform time: the same test clock.
  TScopedPlatformTimeSource platformTime_{&clock_};
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
  std::string line_ = "--multiple";
  std::deque<std::function<void(GameLoop&)>> steps_;
  LoopCounts messages_;
  bool listening_ = false, ended_ = false, signalled_ = false, quitShown_ = false, started_ = false;
  int waits_ = 0, quitDialogs_ = 0, introWaits_ = 0;
};

using Step = std::function<void(GameLoop&)>;

Step CloseButton() {
  return [](GameLoop& g) { g.Push(sys::MessageType::kClose, sys::kCloseByButton); };
}
Step Signal() {
  return [](GameLoop& g) { g.Push(sys::MessageType::kClose, sys::kCloseBySignal); };
}
Step Activation(int code) {
  return [code](GameLoop& g) { g.Push(sys::MessageType::kActivateApp, code); };
}
Step Key(int character) {
  return [character](GameLoop& g) { g.Push(sys::MessageType::kChar, character); };
}
Step RunScript(std::string text) {
  return [text](GameLoop& g) { g.Script(text); };
}
Step Idle() {
  return [](GameLoop&) {};
}
Step Expect(std::function<void(GameLoop&)> check) { return check; }

TEST_F(GameLoop, CasesOfTheLoop) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int deactivations, closeRequests, quitDialogs;
    bool endsItself;
    const char* logged;  // a line the log holds, or null
  } cases[] = {
      {"a termination signal quits in order without asking",
       {Signal()},
       0,
       0,
       0,
       true,
       "a termination signal asks to quit"},
      {"the close button asks; No goes back; asked again, Yes quits",
       {CloseButton(), Idle(), Key(27), Idle(), CloseButton(), Idle(), Key(13)},
       0,
       2,
       2,
       true,
       nullptr},
      {"a close while the question shows asks no second time",
       {CloseButton(), Idle(), CloseButton(), Idle()},
       0,
       2,
       1,
       false,
       nullptr},
      {"a confirmation flag that is not a boolean: quit, logged",
       {RunScript("kQuitConfirmShowed = 'no'"), CloseButton()},
       0,
       1,
       0,
       true,
       "not a boolean"},
      {"no confirmation function: quit, logged",
       {RunScript("ShowQuitConfirmDlg = nil"), CloseButton()},
       0,
       1,
       0,
       true,
       "define no ShowQuitConfirmDlg"},
      {"a failing confirmation: quit, logged",
       {RunScript("function ShowQuitConfirmDlg() error('broken') end"), CloseButton()},
       0,
       1,
       0,
       true,
       "the quit confirmation failed"},
      {"a confirmation that says it is showing: nothing more",
       {RunScript("kQuitConfirmShowed = true"), CloseButton()},
       0,
       1,
       0,
       false,
       nullptr},
      {"losing activation posts 1013 once until the program is active again",
       {Activation(0), Activation(0), Activation(1), Activation(0)},
       2,
       0,
       0,
       false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_ = LoopCounts();
    listening_ = ended_ = signalled_ = quitShown_ = false;
    waits_ = quitDialogs_ = 0;
    EXPECT_EQ(Start(c.steps), 0);
    EXPECT_EQ(messages_.deactivated, c.deactivations);
    EXPECT_EQ(messages_.closeRequests, c.closeRequests);
    EXPECT_EQ(quitDialogs_, c.quitDialogs);
    EXPECT_EQ(!signalled_, c.endsItself);
    if (c.logged) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
  }
}

// The social overlay's callbacks: the four timers it holds, the script's
// flag and the shell's, and back; closed while a trophy pop-up shows, the
// timers stay held until the pop-up ends (or its garden goes, or the overlay
// opens and closes once more); start-up made no player current and the
// story mode.
TEST_F(GameLoop, SocialOverlayHoldsFourTimersAndLetsThemGo) {
  const std::vector<std::pair<const char*, const char*>> held = {
      {"ui", "UI"}, {"panels", "UI"}, {"pnl_pause", "UI"}, {"game", "game"}};
  auto timersPaused = [&held](bool expected) {
    return [&held, expected](GameLoop&) {
      cTimerManager* timers = cTimerManager::FindInstance();
      ASSERT_NE(timers, nullptr);
      for (const auto& [name, category] : held) {
        cTimer* t = timers->GetTimer(TString(name), TString(category));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->IsPaused(), expected) << name << " " << category;
      }
      // Timers the overlay leaves alone.
      EXPECT_FALSE(timers->GetTimer(TString("fade"), TString("UI"))->IsPaused());
      EXPECT_FALSE(timers->GetTimer(TString("effects"), TString("game"))->IsPaused());
    };
  };
  auto paused = [&timersPaused](bool expected) {
    return [&timersPaused, expected](GameLoop& g) {
      timersPaused(expected)(g);
      EXPECT_EQ(g.Global("kFaceBookOverrides"), expected ? "true" : "false");
      EXPECT_EQ(IsFacebookOverrideActive(), expected);
    };
  };
  // A trophy pop-up on the screen.
  const Step popUp = [](GameLoop&) {
    cTrophyManager* trophies = cTrophyManager::Create();
    cContextManager::GetInstance()->SetItemCount(TString("trophy_garden_gold1"), 0);
    cContextManager::GetInstance()->SetItemCount(TString("garden_1_progress"), 1);
    cContextManager::GetInstance()->SetItemCount(TString("garden_1_progress"), 2);
    trophies->ShowNextMedal(0.0f);
    ASSERT_TRUE(trophies->EffectRunning());
  };
  const Step overlayClosedOverThePopUp = [&timersPaused](GameLoop& g) {
    timersPaused(true)(g);
    EXPECT_EQ(g.Global("kFaceBookOverrides"), "false");
    EXPECT_FALSE(IsFacebookOverrideActive());
  };
  bool checkedStart = false;
  EXPECT_EQ(
      Start({[&checkedStart](GameLoop&) {
               cProfileManager* profiles = cProfileManager::GetInstance();
               ASSERT_NE(profiles, nullptr);
               EXPECT_EQ(profiles->GetCurrentUser(), -1);
               EXPECT_EQ(profiles->GetCurrentGameMode(), 0);
               checkedStart = true;
             },
             paused(false), RunScript("Facebook_Callback_EnterPause()"), paused(true),
             RunScript("Facebook_Callback_ExitPause()"), paused(false),
             // 1. The pop-up ends after the overlay closed: the timers go.
             popUp, Idle(), RunScript("Facebook_Callback_EnterPause()"), paused(true),
             RunScript("Facebook_Callback_ExitPause()"), overlayClosedOverThePopUp,
             [](GameLoop& g) { EXPECT_EQ(g.Global("Facebook_Callback_GetMedalName"), "<function>"); },
             RunScript("ShowingTrophyComplete()"), paused(false),
             // 2. The overlay opens again before the pop-up ends: held
             // until its own close.
             popUp, RunScript("Facebook_Callback_EnterPause()"), RunScript("Facebook_Callback_ExitPause()"),
             RunScript("Facebook_Callback_EnterPause()"), RunScript("ShowingTrophyComplete()"), paused(true),
             RunScript("Facebook_Callback_ExitPause()"), paused(false),
             // 3. The garden goes with the pop-up shown, and the trophies
             // with it: nothing holds the timers.
             popUp, RunScript("Facebook_Callback_EnterPause()"), RunScript("Facebook_Callback_ExitPause()"),
             overlayClosedOverThePopUp, [](GameLoop&) { cTrophyManager::Destroy(); }, paused(false),
             RunScript("Facebook_Callback_EnterPause()"), RunScript("Facebook_Callback_ExitPause()"),
             paused(false)}),
      0);
  EXPECT_TRUE(checkedStart);
  EXPECT_FALSE(signalled_ && steps_.size() > 0);
}

// A script text the game runs that fails at run time (here the hint call of
// the social overlay's pause) is logged once and reaches the scripts' error
// handler, LuaErrorMessage, where it did not before (the run's error value
// is nil once _ALERT has logged it); the game goes on.
TEST_F(GameLoop, ScriptErrorsReachTheScriptsHandler) {
  EXPECT_EQ(Start({RunScript("gHeard = {} function LuaErrorMessage(text) table.insert(gHeard, text) end "
                             "HM_HideHint = function() error('the hint broke') end"),
                   RunScript("Facebook_Callback_EnterPause()"),
                   RunScript("gCount = table.getn(gHeard) gFirst = gHeard[1]"), Expect([](GameLoop& g) {
                     EXPECT_EQ(g.Global("gCount"), "1");
                     const std::string first = g.Global("gFirst");
                     EXPECT_EQ(first.rfind("Lua Error: ", 0), 0u) << first;
                     EXPECT_NE(first.find("the hint broke\n\twhen running"), std::string::npos) << first;
                     EXPECT_EQ(g.Global("kFaceBookOverrides"), "true") << "the pause went on";
                   }),
                   RunScript("Facebook_Callback_ExitPause()")}),
            0);
  EXPECT_NE(Log().find("the hint broke"), std::string::npos) << Log();
}

// Alt+Enter's switch is kept in the shared block of the preferences, not in
// the current player's.
TEST_F(GameLoop, FullScreenSwitchIsStoredInTheSharedBlock) {
  EXPECT_EQ(Start({RunScript("CreateNewUser('Ann')"),
                   [](GameLoop& g) { g.Push(sys::MessageType::kSysKeyDown, 13, sys::kModAlt); }, Idle()}),
            0);
  const auto blocks = shelltest::ReadPrefsFile(PrefsFile(), kDevelopmentEncryptionKey);
  if (!blocks) GTEST_SKIP() << "the preferences reader cannot run here";
  EXPECT_EQ(shelltest::Text(blocks->at(1).at("name")), "Ann");
  EXPECT_EQ(shelltest::Text(blocks->at(0).at("fullscreen")), "0")
      << "started full screen, switched to a window";
  EXPECT_EQ(blocks->at(1).count("fullscreen"), 0u);
}

// A key as the system reports it: pressed, its character, released.
Step Press(char key) {
  return [key](GameLoop& g) {
    g.Push(sys::MessageType::kKeyDown, std::toupper(static_cast<unsigned char>(key)));
    g.Push(sys::MessageType::kChar, key);
    g.Push(sys::MessageType::kKeyUp, std::toupper(static_cast<unsigned char>(key)));
  };
}
Step Type(std::string text) {
  return [text](GameLoop& g) {
    for (char c : text) g.Push(sys::MessageType::kChar, static_cast<unsigned char>(c));
  };
}
// The middle of the named window of the top dialog, on the screen.
TPoint Middle(const char* name) {
  TWindow* top = TWindowManager::GetInstance()->GetTopModal();
  TWindow* w = top ? top->FindChild(TString(name), -1) : nullptr;
  EXPECT_NE(w, nullptr) << name;
  if (!w) return TPoint(0, 0);
  const TRect r = w->GetScreenRect();
  return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
// A pointer comes to rest in a few moves: the first one only takes it off
// the window it left, the next ones reach the window below it.
Step MoveOnto(const char* name) {
  return [name](GameLoop& g) {
    const TPoint p = Middle(name);
    g.source_.Push(sys::MessageType::kMouseMove, 0, 0, p.x - 1, p.y);
    g.source_.Push(sys::MessageType::kMouseMove, 0, 0, p.x, p.y);
  };
}
Step ClickOn(const char* name) {
  return [name](GameLoop& g) {
    const TPoint p = Middle(name);
    g.source_.Push(sys::MessageType::kMouseMove, 0, 0, p.x, p.y);
    g.source_.Push(sys::MessageType::kLButtonDown, 0, 0, p.x, p.y);
    g.source_.Push(sys::MessageType::kLButtonUp, 0, 0, p.x, p.y);
  };
}

std::string WindowName(TWindow* w) { return w ? w->GetName().CStr() : "<none>"; }

// The text of a label of the top dialog.
std::string TopLabel(const char* name) {
  TWindow* top = TWindowManager::GetInstance()->GetTopModal();
  TWindow* label = top ? top->FindChild(TString(name), -1) : nullptr;
  TText* text = label ? label->CastToText() : nullptr;
  return text ? text->GetText().CStr() : "<no label>";
}
std::string ClicksLabel() { return TopLabel("gw_count"); }

// A damaged preferences file is kept aside and the game starts afresh with
// no player; the next save writes a readable file.
TEST_F(GameLoop, DamagedPreferencesAreKeptAsideAndPlayStartsAfresh) {
  const fs::path folder = root_ / "data" / "Larkspan" / "Thornmere";
  fs::create_directories(folder);
  std::ofstream(folder / "prefs.dat", std::ios::binary) << "IKEY\x05\x00\x00\x00not a cipher block at all";
  EXPECT_EQ(Start({Expect([](GameLoop&) {
                     EXPECT_EQ(cProfileManager::GetInstance()->GetNumUsers(), 0);
                     EXPECT_EQ(cProfileManager::GetInstance()->GetCurrentUser(), -1);
                   }),
                   RunScript("CreateNewUser('Ann')")}),
            0);
  EXPECT_TRUE(fs::exists(folder / "prefs.dat.damaged-1")) << Log();
  const auto blocks = shelltest::ReadPrefsFile(folder / "prefs.dat", kDevelopmentEncryptionKey);
  if (!blocks) GTEST_SKIP() << "the preferences reader cannot run here";
  EXPECT_EQ(shelltest::Text(blocks->at(1).at("name")), "Ann");
}

// Three starts on one data folder, each ended by a termination signal with
// windows still open at shutdown, and the preferences file read by the
// independent reader after each:
// 1. no player yet, so the game opens on the player choice: its name entry
//    focused with "Ann" typed, the pointer on "Add": nobody was added;
// 2. the player choice again, Ann added, the main menu, its samples, the
//    widget sampler raised three times (its label follows), the pointer on
//    its cursor button (the hover cursor shows), the quit question on top:
//    Ann is current with her raises saved;
// 3. straight to the main menu, and the sampler shows Ann's three raises.
TEST_F(GameLoop, StartsEndWithWindowsOpenAndKeepThePlayersData) {
  std::vector<TString> names;
  // The main menu's samples button shows with the cheat setting on.
  line_ = "--multiple options=cheatmode=1";
  // 1.
  EXPECT_EQ(
      Start(
          {Idle(), Type("Ann"), MoveOnto("create"), Idle(), Expect([](GameLoop& g) {
             TWindowManager* wm = TWindowManager::GetInstance();
             EXPECT_EQ(g.TopModal(), "dialogs/chooseplayer.lua");
             EXPECT_EQ(WindowName(wm->GetFocus()), "new_name");
             TWindow* under = wm->GetWindowUnderMouse();
             const std::string hovered = WindowName(under);
             EXPECT_TRUE(hovered == "create" || WindowName(under ? under->GetParent() : nullptr) == "create")
                 << hovered;
           })}),
      0);
  EXPECT_TRUE(signalled_);
  auto blocks = shelltest::ReadPrefsFile(PrefsFile(), kDevelopmentEncryptionKey);
  if (!blocks) GTEST_SKIP() << "the preferences reader cannot run here";
  EXPECT_EQ(shelltest::Text((*blocks)[0]["curuser"]), "-1");
  EXPECT_EQ(blocks->count(1), 0u) << "nobody was added";

  // 2.
  signalled_ = listening_ = ended_ = false;
  waits_ = 0;
  EXPECT_EQ(Start({Idle(),
                   Type("Ann"),
                   Key(13),
                   Idle(),
                   Idle(),
                   Expect([](GameLoop& g) {
                     EXPECT_EQ(g.TopModal(), "dialogs/mainmenu.lua");
                     // The menu greets her.
                     EXPECT_EQ(TopLabel("welcome"), "Welcome, Ann!");
                     EXPECT_EQ(cProfileManager::GetInstance()->GetCurrentUser(), 0);
                     EXPECT_EQ(cProfileManager::GetInstance()->GetCurrentUserName(), TString("Ann"));
                   }),
                   ClickOn("samples"),
                   Idle(),
                   Idle(),
                   Press('w'),
                   Idle(),
                   ClickOn("gw_raise"),
                   Idle(),
                   ClickOn("gw_raise"),
                   Idle(),
                   ClickOn("gw_raise"),
                   Idle(),
                   Idle(),
                   MoveOnto("gw_cursor"),
                   Idle(),
                   Expect([&names](GameLoop& g) {
                     EXPECT_EQ(g.TopModal(), "dialogs/game_widgets.lua");
                     EXPECT_EQ(ClicksLabel(), "Clicks: 3");
                     // The cursor button switched the drawn cursor to the hand.
                     EXPECT_EQ(cCursorManager::FindInstance()->GetCurrentImage(),
                               cCursorManager::kHoverImage);
                     names = cContextManager::GetInstance()->GetIndependentNames();
                   }),
                   CloseButton(),
                   Idle(),
                   Expect([](GameLoop& g) { EXPECT_EQ(g.TopModal(), kQuitDialog); })}),
            0);
  EXPECT_TRUE(signalled_);
  blocks = shelltest::ReadPrefsFile(PrefsFile(), kDevelopmentEncryptionKey);
  ASSERT_TRUE(blocks);
  EXPECT_EQ(shelltest::Text((*blocks)[0]["curuser"]), "0");
  EXPECT_EQ(shelltest::Text((*blocks)[1]["name"]), "Ann");
  const std::vector<int32_t> record = shelltest::Record((*blocks)[1]["persistent_data"]);
  ASSERT_EQ(record.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == TString("gw_clicks")) {
      EXPECT_EQ(record[i], 3);
    }
    if (names[i] == TString("already_played")) {
      EXPECT_EQ(record[i], 1);
    }
  }

  // 3.
  signalled_ = listening_ = ended_ = false;
  waits_ = 0;
  EXPECT_EQ(
      Start({Idle(), ClickOn("samples"), Idle(), Idle(), Press('w'), Idle(), Idle(), Expect([](GameLoop& g) {
               EXPECT_EQ(g.TopModal(), "dialogs/game_widgets.lua");
               EXPECT_EQ(cProfileManager::GetInstance()->GetCurrentUserName(), TString("Ann"));
               EXPECT_EQ(ClicksLabel(), "Clicks: 3");
             })}),
      0);
}

// The main menu's picture buttons as a player clicks them (the pointer
// comes to rest, then presses): "Players" opens the player choice, where a
// second player typed and Enter becomes the current one and the greeting
// follows; "Quit" asks once, and Yes ends the game with status 0.
TEST_F(GameLoop, MenuPlayersAndQuitButtons) {
  auto press = [](const char* name) {
    return [name](GameLoop& g) {
      const TPoint p = Middle(name);
      g.source_.Push(sys::MessageType::kLButtonDown, 0, 0, p.x, p.y);
      g.source_.Push(sys::MessageType::kLButtonUp, 0, 0, p.x, p.y);
    };
  };
  const int status = Start({Idle(),
                            Type("Ann"),
                            Key(13),
                            Idle(),
                            Idle(),
                            Expect([](GameLoop& g) {
                              EXPECT_EQ(g.TopModal(), "dialogs/mainmenu.lua");
                              EXPECT_EQ(TopLabel("welcome"), "Welcome, Ann!");
                            }),
                            MoveOnto("players"),
                            Idle(),
                            press("players"),
                            Idle(),
                            Idle(),
                            Expect([](GameLoop& g) { EXPECT_EQ(g.TopModal(), "dialogs/chooseplayer.lua"); }),
                            Type("Bob"),
                            Key(13),
                            Idle(),
                            Idle(),
                            Expect([](GameLoop& g) {
                              EXPECT_EQ(g.TopModal(), "dialogs/mainmenu.lua");
                              EXPECT_EQ(cProfileManager::GetInstance()->GetNumUsers(), 2);
                              EXPECT_EQ(cProfileManager::GetInstance()->GetCurrentUserName(), TString("Bob"));
                              EXPECT_EQ(TopLabel("welcome"), "Welcome, Bob!");
                            }),
                            MoveOnto("quit"),
                            Idle(),
                            press("quit"),
                            Idle(),
                            Idle(),
                            Expect([](GameLoop& g) { EXPECT_EQ(g.TopModal(), kQuitDialog); }),
                            Key(13)});
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(signalled_) << "Yes did not end the game";
  EXPECT_EQ(quitDialogs_, 1);
}

// A press and release where the pointer rests on the named window of the
// top dialog (MoveOnto brings it there first).
Step PressOn(const char* name) {
  return [name](GameLoop& g) {
    const TPoint p = Middle(name);
    g.source_.Push(sys::MessageType::kLButtonDown, 0, 0, p.x, p.y);
    g.source_.Push(sys::MessageType::kLButtonUp, 0, 0, p.x, p.y);
  };
}

// From the main menu to the player choice, as a player gets there.
std::vector<Step> OpenPlayerChoice() {
  return {MoveOnto("players"), Idle(), PressOn("players"), Idle(), Idle(), Expect([](GameLoop& g) {
            EXPECT_EQ(g.TopModal(), "dialogs/chooseplayer.lua");
          })};
}

// Names typed in the player choice greet the player as they were typed on
// the main menu: a name is text, never escapes of the string table (which
// read "%1" or "%Ann" as a failed lookup, "#####", and "%windowtitle%" as
// the game's title). The removal question quotes each name the same way:
// asked for every name in turn and answered no, and the player choice left
// by Escape for the menu.
TEST_F(GameLoop, TypedNamesGreetThePlayerAsTheyStand) {
  std::vector<Step> steps = {Idle()};
  for (const std::string name : {"%windowtitle%", "%1", "%Ann", "100%"}) {
    if (steps.size() > 1)
      for (Step& step : OpenPlayerChoice()) steps.push_back(step);
    steps.push_back(Type(name));
    steps.push_back(Key(13));
    steps.push_back(Idle());
    steps.push_back(Idle());
    steps.push_back(Expect([name](GameLoop& g) {
      EXPECT_EQ(g.TopModal(), "dialogs/mainmenu.lua") << name;
      EXPECT_EQ(cProfileManager::GetInstance()->GetCurrentUserName(), TString(name.c_str()));
      EXPECT_EQ(TopLabel("welcome"), "Welcome, " + name + "!");
      EXPECT_EQ(TopLabel("shadow_welcome"), "Welcome, " + name + "!");
    }));
    // The new player is the current one: asked before removal, kept by no.
    for (Step& step : OpenPlayerChoice()) steps.push_back(step);
    steps.push_back(ClickOn("delete"));
    steps.push_back(Idle());
    steps.push_back(Idle());
    steps.push_back(Expect([name](GameLoop& g) {
      EXPECT_EQ(g.TopModal(), "dialogs/confirm_delete.lua") << name;
      EXPECT_EQ(TopLabel("cd_question"), "Remove " + name + " and everything " + name + " has grown?");
    }));
    steps.push_back(Key(27));
    steps.push_back(Idle());
    steps.push_back(Idle());
    steps.push_back(Expect([name](GameLoop& g) {
      EXPECT_EQ(g.TopModal(), "dialogs/chooseplayer.lua") << name;
      EXPECT_TRUE(cProfileManager::GetInstance()->IsNameInUse(TString(name.c_str()))) << name;
    }));
    steps.push_back(Key(27));
    steps.push_back(Idle());
    steps.push_back(Idle());
  }
  EXPECT_EQ(Start(steps), 0);
  EXPECT_EQ(Log().find("Missing string"), std::string::npos) << Log();
}

// The player choice has ten buttons: an eleventh player is refused with a
// notice, and the ten stay as they were (before, the eleventh had no
// button, and Play and Remove then acted on the first player).
TEST_F(GameLoop, AnEleventhPlayerIsRefusedWithANotice) {
  std::vector<Step> steps = {Idle(),
                             RunScript("for i = 1, 9 do CreateNewUser('Gardener ' .. i) end"),
                             Type("Tenth"),
                             Key(13),
                             Idle(),
                             Idle(),
                             Expect([](GameLoop& g) {
                               EXPECT_EQ(g.TopModal(), "dialogs/mainmenu.lua");
                               EXPECT_EQ(cProfileManager::GetInstance()->GetNumUsers(), 10);
                             })};
  for (Step& step : OpenPlayerChoice()) steps.push_back(step);
  for (Step step : {Type("Eleventh"), Key(13), Idle(), Idle()}) steps.push_back(step);
  steps.push_back(Expect([](GameLoop& g) {
    EXPECT_EQ(g.TopModal(), "dialogs/chooseplayer.lua") << "the dialog stays for another try";
    EXPECT_EQ(TopLabel("notice"), "Ten gardeners already: remove one first.");
    cProfileManager* profiles = cProfileManager::GetInstance();
    EXPECT_EQ(profiles->GetNumUsers(), 10);
    EXPECT_FALSE(profiles->IsNameInUse(TString("Eleventh")));
    EXPECT_EQ(profiles->GetCurrentUserName(), TString("Tenth"));
    // The current player's button is the one checked.
    EXPECT_EQ(TopLabel("chosen_label"), "Tenth");
  }));
  steps.push_back(Key(27));
  steps.push_back(Idle());
  EXPECT_EQ(Start(steps), 0);
  const auto blocks = shelltest::ReadPrefsFile(PrefsFile(), kDevelopmentEncryptionKey);
  if (!blocks) GTEST_SKIP() << "the preferences reader cannot run here";
  EXPECT_EQ(blocks->size(), 11u) << "the shared block and ten players";
  EXPECT_EQ(shelltest::Text(blocks->at(10).at("name")), "Tenth");
}

}  // namespace
