// The game's main loop under the real engine entry, headless: a termination
// signal's close request ends the program with status 0, Alt+Enter's choice is kept in the
// shared preference that the next start reads, and on the content the build
// lays out the start dialog's button plays a listed effect.
#include <gtest/gtest.h>
#include <stdlib.h>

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
#include "engine/render/render_host.h"
#include "engine/sound/sound_manager.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/paths/graph.h"
#include "game/garden/world/world.h"
#include "game/shell/frontend/credits_window.h"
#include "game/shell/game_main.h"
#include "tests/engine/script/script_support.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

class GameMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("shell");
    fs::create_directories(root_ / "install" / "assets");
    fs::create_directories(root_ / "data");
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved_[name] = old ? old : "";
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "data").c_str(), 1);
    cwd_ = fs::current_path();
    // A hot key swallows the character that follows it: none is pending.
    TWindow::SetSwallowNextChar(false);
    scope_.UseRecordingDevice(nullptr, nullptr);
    options_.installFolder = (root_ / "install").string();
    options_.messageSource = &source_;
    options_.platform.time = &clock_;
    options_.platform.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
  }
  void TearDown() override {
    // The pointer position is the process's: later tests start without one.
    ForgetRenderPointerPosition();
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
  // One start: the queued messages, then GameMain; the display mode it left.
  // before, when given, runs first inside the engine.
  int Start(bool* fullScreen, std::function<void()> before = {}) {
    SetPreInitSettings();
    return EngineMain(
        line_.c_str(),
        [this, fullScreen, &before](TPlatform* platform, const char* line) {
          if (returningPlayer_) shelltest::KeepAReturningPlayer();
          if (before) before();
          const int status = GameMain(platform, line);
          if (fullScreen) platform->GetDisplayMode(nullptr, nullptr, fullScreen);
          return status;
        },
        options_);
  }

  // The framework samples (dialogs/start.lua) open from the main menu's
  // "Samples" button, which the menu shows only with the cheat setting on:
  // the click is the first input of the run, queued once the menu is on top
  // (the opening movie before it takes any input). Each wait of the pump
  // then goes on to onWait.
  void OpenSamplesFirst(std::function<void(uint32_t)> onWait) {
    line_ = "--multiple options=cheatmode=1";
    source_.SetWaitCallback([this, onWait, clicked = false](uint32_t ms) mutable {
      if (!clicked && source_.Pending() == 0 && shelltest::TopDialog() == "dialogs/mainmenu.lua") {
        clicked = true;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, kSamplesX, kSamplesY);
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, kSamplesX, kSamplesY);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, kSamplesX, kSamplesY);
      }
      onWait(ms);
    });
  }
  static constexpr int kSamplesX = 80, kSamplesY = 730;
  // Clicks through the main menu's screens (below).
  void VisitMenuScreens(bool trophiesOnly);
  // The same, then `then` queues its input once the samples are on top.
  void OnceTheSamplesShow(std::function<void()> then) {
    OpenSamplesFirst([this, then, done = false](uint32_t ms) mutable {
      clock_.Advance(ms);
      if (done || shelltest::TopDialog() != "dialogs/start.lua") return;
      done = true;
      then();
    });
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
  // The data folder holds a player, so the game opens on its main menu.
  bool returningPlayer_ = true;
};

TEST_F(GameMainTest, SignalEndsTheLoopAndFullScreenChoiceIsKept) {
  bool full = false;
  // First start: no preference yet, so full screen; Alt+Enter leaves it.
  source_.Push(sys::MessageType::kSysKeyDown, 13, sys::kModAlt);
  source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  EXPECT_EQ(Start(&full), 0);
  EXPECT_FALSE(full);
  EXPECT_EQ(source_.Pending(), 0u);
  // Second start reads the stored choice: a window.
  source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  full = true;
  EXPECT_EQ(Start(&full), 0);
  EXPECT_FALSE(full);
  // Alt+Enter again: full screen, kept for the third start.
  source_.Push(sys::MessageType::kSysKeyDown, 13, sys::kModAlt);
  source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  EXPECT_EQ(Start(&full), 0);
  EXPECT_TRUE(full);
  source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  full = false;
  EXPECT_EQ(Start(&full), 0);
  EXPECT_TRUE(full);
}

// What the audio manager was asked to play: the name, whether the sound
// table lists it, and whether the resource manager gave its effect with a
// decoded sound.
struct EffectRequest {
  std::string name;
  bool listed = false;
  bool loaded = false;
};

TEST_F(GameMainTest, StartButtonPlaysTheListedScreenSwitchEffect) {
  // The content the build lays out: the start dialog, the sound table and
  // the generated effect.
  const fs::path bin = fs::path(thornmere_test::BuildDir()) / "bin";
  ASSERT_TRUE(fs::exists(bin / "assets/dialogs/start.lua"));
  ASSERT_TRUE(fs::exists(bin / "assets/audio/sfx/main_menu/screenswitch.ogg"));
  options_.installFolder = bin.string();

  // The manager is made before GameMain's own Create (which then returns
  // it), with a lookup that notes each request and hands on to the
  // resource manager as the default one does.
  std::vector<EffectRequest> requests;
  std::vector<int> sectors;
  auto lookup = [&requests, &sectors](const TString& name) {
    cExtendedSound* effect = FindResourceEffect(name);
    EffectRequest request;
    request.name = name.CStr();
    request.listed = cAudioManager::GetInstance()->GetSoundPlayer().GetTable().count(name) == 1;
    request.loaded = effect && effect->GetSound() != nullptr;
    requests.push_back(request);
    sectors.push_back(cResourceManager::FindInstance() ? cResourceManager::FindInstance()->GetCurrentSector()
                                                       : -1);
    return effect;
  };

  // Enter presses the dialog's default button, twice; then the window closes.
  OnceTheSamplesShow([this] {
    source_.Push(sys::MessageType::kChar, 13);
    source_.Push(sys::MessageType::kChar, 13);
    source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  });
  EXPECT_EQ(Start(nullptr, [&lookup] { cAudioManager::Create(lookup); }), 0);
  EXPECT_EQ(source_.Pending(), 0u);

  ASSERT_EQ(requests.size(), 2u);
  for (const EffectRequest& request : requests) {
    EXPECT_EQ(request.name, "audio/sfx/main_menu/screenswitch.ogg");
    EXPECT_TRUE(request.listed) << "the sound table lists the effect";
    EXPECT_TRUE(request.loaded) << "the effect's file loaded through the resource manager";
  }
  EXPECT_EQ(sectors, std::vector<int>(2, 1)) << "the front end's sector is current";
  // Both went at the end of the loop.
  EXPECT_EQ(cAudioManager::GetInstance(), nullptr);
  EXPECT_EQ(cResourceManager::FindInstance(), nullptr);
}

// While the loop runs the game variables (on the "current_" copy), the
// control commands, the game timers, the "WindowExt" type, the script's
// "RandRange", the garden's world with its eleven layers, the game-object
// manager and the navigation graphs (reading the first garden's walks) exist;
// they are gone when GameMain returns.
TEST_F(GameMainTest, FrameworkPiecesLiveForTheLoop) {
  struct Seen {
    bool vars = false, prefix = false, commands = false, timers = false, windowExt = false;
    bool randRange = false, objects = false;
    std::vector<std::string> layers;
    std::size_t gardenPathPoints = 0;
  } seen;
  options_.installFolder = (fs::path(thornmere_test::BuildDir()) / "bin").string();
  options_.platform.sleep = [this, &seen](uint32_t ms) {
    clock_.Advance(ms);
    seen.objects = cGameObjectManager::GetInstance() != nullptr;
    seen.layers.clear();
    if (cWorld* world = cWorld::GetInstance()) {
      for (const char* name :
           {"pre-terrain", "back", "terrain", "buildings", "objects", "night", "effect_upg", "effect",
            "interface", "interface_post_draw", "mirror_post_draw"})
        if (world->GetHolder(TString(name))) seen.layers.push_back(name);
    }
    if (!seen.gardenPathPoints) {
      if (cGraph* graph = cGraphManager::GetInstance()->Load(TString("config/world1/garden_path.xml")))
        seen.gardenPathPoints = graph->GetPointCount();
    }
    cContextManager* vars = cContextManager::GetInstance();
    seen.vars = vars != nullptr;
    seen.prefix = vars && vars->GetPrefix() == TString("current_");
    seen.commands = cControlCommands::GetInstance() != nullptr;
    seen.timers = cTimerManager::FindInstance() != nullptr;
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindowScript* script = wm ? wm->GetScript() : nullptr;
    seen.windowExt = script && script->FindWindowType(TString("WindowExt")) != nullptr;
    seen.randRange = script && script_test::Global(script->GetState(), "RandRange") == "<function>";
  };
  source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  EXPECT_EQ(Start(nullptr), 0);
  EXPECT_TRUE(seen.randRange);
  EXPECT_TRUE(seen.objects);
  EXPECT_EQ(seen.layers.size(), 11u);
  EXPECT_GE(seen.gardenPathPoints, 25u) << "the first garden's walks, read through the registry";
  EXPECT_EQ(cGameObjectManager::GetInstance(), nullptr);
  EXPECT_EQ(cWorld::GetInstance(), nullptr);
  EXPECT_TRUE(seen.vars);
  EXPECT_TRUE(seen.prefix);
  EXPECT_TRUE(seen.commands);
  EXPECT_TRUE(seen.timers);
  EXPECT_TRUE(seen.windowExt);
  EXPECT_EQ(cContextManager::GetInstance(), nullptr);
  EXPECT_EQ(cControlCommands::GetInstance(), nullptr);
  EXPECT_EQ(cTimerManager::FindInstance(), nullptr);
}

// The start dialog's "Visuals" button opens the visuals sampler: every
// window of it is made (no unknown type), and its picture handed to the
// world's "effect" layer finds it: the garden's world exists from start-up
// (both in the log).
TEST_F(GameMainTest, StartDialogOpensTheVisualsSampler) {
  const fs::path bin = fs::path(thornmere_test::BuildDir()) / "bin";
  ASSERT_TRUE(fs::exists(bin / "assets/dialogs/visuals.lua"));
  options_.installFolder = bin.string();
  // The panel (520 x 300) is centred on the 1024 x 768 screen; the button's
  // middle is 200 + 60 right of and 254 + 18 below the panel's corner.
  OnceTheSamplesShow([this] {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, 512, 506);
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, 512, 506);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, 512, 506);
    source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  });
  EXPECT_EQ(Start(nullptr), 0);
  // The pointer position is the process's: later tests start without one.
  ForgetRenderPointerPosition();
  std::string log;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "data")) {
    if (entry.path().filename() != "logfile.txt") continue;
    std::ifstream in(entry.path());
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(log.find("cBitmapVisual 'pic_holder': no world for the holder"), std::string::npos) << log;
  EXPECT_EQ(log.find("cBitmapVisual 'pic_holder': the world has no holder"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unknown window type"), std::string::npos) << log;
  EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
}

// The C key on the start screen opens the control sampler, whose panel is
// an extended window that the dialog shows at once.
TEST_F(GameMainTest, CKeyOpensTheControlSampler) {
  const fs::path bin = fs::path(thornmere_test::BuildDir()) / "bin";
  ASSERT_TRUE(fs::exists(bin / "assets/dialogs/controls.lua"));
  options_.installFolder = bin.string();
  std::string top;
  int panelState = -1;
  bool covers = false;
  bool pressed = false;
  OpenSamplesFirst([&](uint32_t ms) {
    clock_.Advance(ms);
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* modal = wm ? wm->GetTopModal() : nullptr;
    if (!modal) return;
    top = modal->GetName().CStr();
    // Its own backdrop covers the screen: the start screen is not drawn
    // beneath it.
    covers = (modal->GetFlags() & kWindowCovering) != 0;
    if (auto* panel = dynamic_cast<cWindowExt*>(modal->FindChild(TString("panel"), -1)))
      panelState = panel->GetState();
    if (!pressed && top == "dialogs/start.lua") {
      pressed = true;
      source_.Push(sys::MessageType::kKeyDown, 'C');
      source_.Push(sys::MessageType::kKeyUp, 'C');
      source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
    }
  });
  EXPECT_EQ(Start(nullptr), 0);
  EXPECT_EQ(top, "dialogs/controls.lua");
  EXPECT_TRUE(covers);
  EXPECT_GE(panelState, cControl::kShowing);
}

}  // namespace

namespace {

// In the running game the sampler's panel takes the close request while it
// is not hidden: Escape lifts it away first (the state line says so), then
// the sampler closes and the start screen is on top again.
// The loop's idle waits move the test clock much further than the panel's
// drop-in and lift-away need: measured runs reached the closed sampler after
// 4 to 17 test-clock minutes, varying with the machine's load. Only hours
// mean stuck.
constexpr uint64_t kStuckMs = 4ull * 3600 * 1000;

TEST_F(GameMainTest, EscapeClosesTheControlSamplerAfterItsPanel) {
  const fs::path bin = fs::path(thornmere_test::BuildDir()) / "bin";
  options_.installFolder = bin.string();
  int phase = 0;
  std::string label;
  bool sawClosing = false;
  OpenSamplesFirst([&](uint32_t ms) {
    clock_.Advance(ms);
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* modal = wm ? wm->GetTopModal() : nullptr;
    if (!modal) return;
    const std::string top = modal->GetName().CStr();
    auto* panel = dynamic_cast<cWindowExt*>(modal->FindChild(TString("panel"), -1));
    TWindow* state = modal->FindChild(TString("state"), -1);
    TText* text = state ? state->CastToText() : nullptr;
    label = text ? text->GetText().CStr() : "";
    sawClosing = sawClosing || label == "Closing: the panel lifts away first";
    // Keys as the window sends them: the key, its character, its release.
    auto press = [this](int key, int character) {
      source_.Push(sys::MessageType::kKeyDown, key);
      source_.Push(sys::MessageType::kChar, character);
      source_.Push(sys::MessageType::kKeyUp, key);
    };
    if (phase == 0 && top == "dialogs/start.lua") {
      press('C', 'c');
      phase = 1;
    } else if (phase == 1 && panel && panel->GetState() == cControl::kShowed) {
      press(27, 27);
      phase = 2;
    } else if (phase == 2 && top == "dialogs/start.lua") {
      source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
      phase = 3;
    } else if (clock_.GetMilliseconds() > kStuckMs && phase < 3) {
      source_.Push(sys::MessageType::kClose,
                   sys::kCloseBySignal);  // stuck: end the run, the checks below fail
      phase = 4;
    }
  });
  EXPECT_EQ(Start(nullptr), 0);
  EXPECT_EQ(phase, 3) << "the last label: " << label;
  EXPECT_TRUE(sawClosing);
}

}  // namespace

namespace {

// A working folder whose assets/ holds no start script leaves the screen
// empty: the log says why.
TEST_F(GameMainTest, MissingStartScriptIsLoggedAsAnError) {
  source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  EXPECT_EQ(Start(nullptr), 0);
  std::ifstream in(root_ / "data" / "Larkspan" / "Thornmere" / "logfile.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("ERROR: GameMain: the start script scripts/mainloop.lua is missing"), std::string::npos)
      << log;
}

}  // namespace
// The main menu's picture buttons lead to their screens and back, as a
// player clicks them: the options (the music slider dragged to its middle is
// heard at once, type 1001 at 0.5; OK stores 500, which a second reader of
// the preferences file sees), the credits roll, the world map entered coming
// from garden 3, which presses that garden's button once (its panel opens
// once and "curr_garden" is 0 after), and the trophy room with its click
// mode current (a run of its own).
void GameMainTest::VisitMenuScreens(bool trophiesOnly) {
  const fs::path bin = fs::path(thornmere_test::BuildDir()) / "bin";
  ASSERT_TRUE(fs::exists(bin / "assets/dialogs/mainmenu.lua"));
  options_.installFolder = bin.string();
  int stage = trophiesOnly ? 13 : 0, panelsOpened = 0;
  uint64_t since = 0, shownAt = 0;
  float heard = -1.0f;
  std::string creditsTop, trophyAction, panelGarden, lastTop;
  bool creditsRoll = false;
  int stored = -1, gardenAfter = -1;
  auto centre = [](TWindow* w) {
    const TRect r = w->GetScreenRect();
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  // A picture button takes the click from the object manager: the pointer
  // moves onto it first, then presses and releases.
  auto click = [this](int x, int y) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x - 1, y - 1);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, x, y);
  };
  auto escape = [this] {
    source_.Push(sys::MessageType::kKeyDown, 27);
    source_.Push(sys::MessageType::kChar, 27);
    source_.Push(sys::MessageType::kKeyUp, 27);
  };
  source_.SetWaitCallback([&](uint32_t ms) {
    clock_.Advance(ms);
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* modal = wm ? wm->GetTopModal() : nullptr;
    if (!modal || source_.Pending() > 0) return;
    const std::string top = modal->GetName().CStr();
    if (top == "dialogs/map_panel.lua" && lastTop != top) ++panelsOpened;
    const uint64_t now = clock_.GetMilliseconds();
    if (top != lastTop) shownAt = now;
    lastTop = top;
    if (now > 300000 && (stage < 11 || stage == 13)) {
      source_.Push(sys::MessageType::kClose,
                   sys::kCloseBySignal);  // stuck: end the run, the checks below fail
      ADD_FAILURE() << "stuck at stage " << stage;
      stage = 12;
      return;
    }
    TWindow* slider = modal->FindChild(TString("musiclevelslider"), -1);
    switch (stage) {
      case 13:  // the menu settles, then its trophies button
        if (top != "dialogs/mainmenu.lua" || now < shownAt + 500) return;
        click(512, 492);
        stage = 6;
        break;
      case 0:  // the menu settles, then its options button
        if (top != "dialogs/mainmenu.lua" || now < shownAt + 500) return;
        click(512, 364);
        stage = 1;
        since = now;
        break;
      case 1: {
        if (top != "dialogs/options.lua" || !slider || slider->GetChildren().empty() || now < since + 3000)
          return;
        const TPoint thumb = centre(slider->GetChildren().front());
        const TPoint middle = centre(slider);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, thumb.x, thumb.y);
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, thumb.x, thumb.y);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, middle.x, middle.y);
        stage = 2;
        break;
      }
      case 2: {
        TSoundManager* sound = TSoundManager::Get();
        heard = sound ? sound->GetVolume(1001) : -2.0f;
        const TPoint middle = centre(slider);
        const TPoint ok = centre(modal->FindChild(TString("ok"), -1));
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, middle.x, middle.y);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, ok.x, ok.y);
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, ok.x, ok.y);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, ok.x, ok.y);
        stage = 3;
        break;
      }
      case 3:
        if (top != "dialogs/mainmenu.lua") return;
        {
          // The current player's block (Ann, player 0) holds the level.
          TPrefs reread(false);
          stored = reread.GetInt(TString("musiclevel"), -1, 0);
        }
        click(512, 556);
        stage = 4;
        break;
      case 4:
        if (top == "dialogs/mainmenu.lua") return;
        creditsTop = top;
        creditsRoll = dynamic_cast<TCredits*>(modal->FindChild(TString("credits"), -1)) != nullptr;
        escape();
        stage = 5;
        break;
      case 5:
        if (top != "dialogs/mainmenu.lua") return;
        // Coming from garden 3, which the player has reached.
        cContextManager::GetInstance()->SetItemCount(TString("garden_3_progress"), 1);
        cContextManager::GetInstance()->SetItemCount(TString("curr_garden"), 3);
        click(512, 300);
        stage = 8;
        break;
      case 6:
        if (top != "dialogs/trophyroom.lua") return;
        if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
          trophyAction = objects->GetActionName().CStr();
        {
          const TPoint back = centre(modal->FindChild(TString("back"), -1));
          source_.Push(sys::MessageType::kMouseMove, 0, 0, back.x, back.y);
          source_.Push(sys::MessageType::kLButtonDown, 0, 0, back.x, back.y);
          source_.Push(sys::MessageType::kLButtonUp, 0, 0, back.x, back.y);
        }
        stage = 7;
        break;
      case 7:
        if (top != "dialogs/mainmenu.lua") return;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
        stage = 11;
        break;
      case 8:
        if (top != "dialogs/map_panel.lua") return;
        if (TWindow* name = modal->FindChild(TString("garden_name"), -1))
          panelGarden = name->CastToText() ? name->CastToText()->GetText().CStr() : "";
        escape();
        stage = 9;
        since = now;
        break;
      case 9:  // the map stays, without a second press
        if (top != "dialogs/map.lua" || now < since + 1000) return;
        gardenAfter = cContextManager::GetInstance()->GetCount(TString("curr_garden"));
        escape();
        stage = 10;
        break;
      case 10:
        if (top != "dialogs/mainmenu.lua") return;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
        stage = 11;
        break;
      default: break;
    }
  });
  EXPECT_EQ(Start(nullptr), 0);
  ForgetRenderPointerPosition();
  std::ifstream in(root_ / "data" / "Larkspan" / "Thornmere" / "logfile.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stage, 11) << "the last screen: " << lastTop << " at " << clock_.GetMilliseconds() << "\n" << log;
  if (trophiesOnly) {
    EXPECT_EQ(trophyAction, "UIClick");
    return;
  }
  EXPECT_FLOAT_EQ(heard, 0.5f) << "the music volume follows the slider at once";
  EXPECT_EQ(stored, 500) << "a second reader of the preferences file";
  EXPECT_EQ(creditsTop, "dialogs/credits.lua");
  EXPECT_TRUE(creditsRoll);
  EXPECT_EQ(panelGarden, "Ember Hollow") << "garden 3's panel";
  EXPECT_EQ(panelsOpened, 1);
  EXPECT_EQ(gardenAfter, 0);
}

TEST_F(GameMainTest, MenuButtonsOpenTheirScreensAndReturn) { VisitMenuScreens(false); }

TEST_F(GameMainTest, MenuTrophiesButtonOpensTheTrophyRoom) { VisitMenuScreens(true); }
