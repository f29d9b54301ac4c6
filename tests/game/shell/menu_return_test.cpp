// Runs of the real program through the front end: coming back to the main
// menu from the world map and the trophy room by each way out, the menu's
// picture buttons still take the pointer (the Options button, moved onto,
// pressed and released, opens the options window); and a garden entered from
// the map for the first time opens with its story, whose Skip closes it with
// its fade and leaves the garden's screen in its place; and the high scores,
// opened from the menu, show this computer's table and the loopback score
// service's, and send a score to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/render/render_host.h"
#include "engine/services/http/simple_http.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/shell/cutscenes/cutscene_window.h"
#include "game/shell/game_main.h"
#include "game/shell/scores/hiscore_window.h"
#include "tests/engine/services/loopback_fixture.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

// Where the menu's picture buttons and a trophy sit on the 1024 x 768 screen.
constexpr int kMenuPlayY = 300, kMenuOptionsY = 364, kMenuTrophiesY = 492, kMenuX = 512;
constexpr int kTrophyX = 152, kTrophyY = 230;

class ShellRun : public shelltest::InProcessProgram {
 public:
  ShellRun() : InProcessProgram("menu_return", Display::kRecording) {}
  // The cases' ways back to the menu press and click through these.
  using InProcessProgram::Click;
  using InProcessProgram::ClickChild;
  using InProcessProgram::source_;
  void Escape() { Key(27, 27); }

  // One run: each step waits for its dialog on top (and no input pending),
  // then queues its input. The screens that were on top, in order, come back.
  struct Step {
    const char* waitFor;
    std::function<void(TWindow*)> input;
    // When given, the step also waits until this holds.
    std::function<bool(TWindow*)> ready = nullptr;
  };
  std::vector<std::string> Run(const std::vector<Step>& steps) {
    std::vector<std::string> seen;
    std::size_t next = 0;
    uint64_t settledAt = 0;
    std::string last;
    const uint64_t start = clock_.GetMilliseconds();
    source_.SetWaitCallback([&](uint32_t ms) {
      Advance(ms);
      TWindowManager* wm = TWindowManager::GetInstance();
      TWindow* modal = wm ? wm->GetTopModal() : nullptr;
      if (!modal || source_.Pending() > 0) return;
      const std::string top = modal->GetName().CStr();
      const uint64_t now = clock_.GetMilliseconds();
      if (!top.empty() && top[0] == '_') return;  // the engine's own screen between dialogs
      // The opening movie comes before every run's first dialog.
      if (top == shelltest::kIntroDialog) {
        introShown_ = introShown_ || seen.empty();
        return;
      }
      if (top != last) {
        seen.push_back(top);
        last = top;
        settledAt = now;
      }
      // A stuck run ends. The cap is generous: while the score service is
      // awaited the clock runs on with each wait, however long the loaded
      // machine takes to answer.
      if (now > start + 600000) {
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
        next = steps.size() + 1;
        return;
      }
      if (next >= steps.size() || top != steps[next].waitFor || now < settledAt + 300) return;
      if (steps[next].ready && !steps[next].ready(modal)) return;
      steps[next++].input(modal);
    });
    // A returning player: the game opens on its main menu.
    auto game = [](TPlatform* platform, const char* line) {
      shelltest::KeepAReturningPlayer();
      return GameMain(platform, line);
    };
    EXPECT_EQ(EngineMain(line_.c_str(), game, options_), 0);
    source_.SetWaitCallback([this](uint32_t ms) { Advance(ms); });
    ForgetRenderPointerPosition();
    if (next != steps.size()) ADD_FAILURE() << "stopped before step " << next << "\n" << LogText();
    return seen;
  }

  std::string line_ = "--multiple";
  // The opening movie was on top before any other dialog.
  bool introShown_ = false;
};

TEST_F(ShellRun, PictureButtonsWorkAfterComingBackToTheMenu) {
  const std::string menu = "dialogs/mainmenu.lua";
  struct Case {
    const char* way;
    int menuButtonY;                                 // the menu's button that leaves it
    const char* screen;                              // the screen it opens
    std::function<void(ShellRun*, TWindow*)> leave;  // back to the menu from there
  };
  const Case cases[] = {
      {"map, Escape", kMenuPlayY, "dialogs/map.lua", [](ShellRun* t, TWindow*) { t->Escape(); }},
      {"map, Back", kMenuPlayY, "dialogs/map.lua", [](ShellRun* t, TWindow* m) { t->ClickChild(m, "back"); }},
      {"trophy room, Back", kMenuTrophiesY, "dialogs/trophyroom.lua",
       [](ShellRun* t, TWindow* m) { t->ClickChild(m, "back"); }},
      {"trophy room, Escape over a trophy", kMenuTrophiesY, "dialogs/trophyroom.lua",
       [](ShellRun* t, TWindow*) {
         t->source_.Push(sys::MessageType::kMouseMove, 0, 0, kTrophyX, kTrophyY);
         t->Escape();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    std::string actionBack;
    std::size_t objectsBack = 0;
    const auto seen = Run({
        {menu.c_str(),
         [&](TWindow*) {
           // Not coming back from a garden: the map opens no panel by itself.
           cContextManager::GetInstance()->SetItemCount(TString("curr_garden"), 0);
           Click(kMenuX, c.menuButtonY);
         }},
        {c.screen, [&](TWindow* m) { c.leave(this, m); }},
        {menu.c_str(),
         [&](TWindow*) {
           if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) {
             actionBack = objects->GetActionName().CStr();
             objectsBack = objects->GetObjectCount();
           }
           Click(kMenuX, kMenuOptionsY);
         }},
        {"dialogs/options.lua",
         [&](TWindow*) { source_.Push(sys::MessageType::kClose, sys::kCloseBySignal); }},
    });
    EXPECT_EQ(seen, (std::vector<std::string>{menu, c.screen, menu, "dialogs/options.lua"}));
    EXPECT_EQ(actionBack, "UIClick");
    EXPECT_EQ(objectsBack, 6u) << "the menu's six picture buttons, and nothing of the screen before";
  }
}

TEST_F(ShellRun, FirstVisitFromTheMapPlaysTheGardensStoryThenTheGarden) {
  const std::string menu = "dialogs/mainmenu.lua";
  int firstIndex = -1, stages = 0;
  float firstCover = -1.0f;
  bool gardenAfter = false, seen = false;
  std::string storyText;
  const auto screens = Run({
      {menu.c_str(),
       [&](TWindow*) {
         cContextManager::GetInstance()->SetItemCount(TString("curr_garden"), 0);
         Click(kMenuX, kMenuPlayY);
       }},
      {"dialogs/map.lua", [&](TWindow*) { Click(170, 560); }},  // garden 1
      {"dialogs/map_panel.lua", [&](TWindow* m) { ClickChild(m, "play"); }},
      {"cutscene_window",
       [&](TWindow* m) {
         if (cCutsceneWindow* story = cCutsceneWindow::GetCurrent()) {
           firstIndex = story->GetStageIndex();
           stages = static_cast<int>(story->GetStages().size());
           firstCover = story->GetCoverAlpha();
           if (!story->GetStages().empty() && !story->GetStages()[0]->GetTexts().empty())
             storyText = story->GetStages()[0]->GetTexts()[0]->GetTextGraphic().GetText().CStr();
         }
         ClickChild(m, "btn_skip");
       }},
      {"scripts/garden.lua",
       [&](TWindow* m) {
         gardenAfter = m->FindChild(TString("GameWindow"), -1) != nullptr;
         seen = cContextManager::GetInstance()->GetCount(TString("cutscene_seen_1")) == 1;
         source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
       }},
  });
  EXPECT_EQ(screens,
            (std::vector<std::string>{menu, "dialogs/map.lua", "dialogs/map_panel.lua", "dialogs/map.lua",
                                      "scripts/garden.lua", "cutscene_window", "scripts/garden.lua"}));
  EXPECT_EQ(firstIndex, 0);
  EXPECT_EQ(stages, 3) << "the first garden's story has three scenes";
  EXPECT_EQ(storyText, "Dawn breaks over the old meadow.");
  EXPECT_GT(firstCover, 0.2f) << "the dawn scene's fade clears the cover";
  EXPECT_LT(firstCover, 1.0f) << "still on its way 0.3 s in";
  EXPECT_TRUE(gardenAfter) << "the garden's screen replaced the story";
  EXPECT_TRUE(seen);
}

// The game opens with its movie scene: no movie can play here, so it ends
// at its first update, says so in the log, and the main menu follows.
TEST_F(ShellRun, TheGameOpensWithItsMovieSceneThenTheMenu) {
  std::string menuAt;
  const auto screens = Run({
      {"dialogs/mainmenu.lua",
       [&](TWindow*) {
         menuAt = LogText();
         source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
       }},
  });
  EXPECT_TRUE(introShown_);
  EXPECT_EQ(screens, (std::vector<std::string>{"dialogs/mainmenu.lua"}));
  EXPECT_NE(
      menuAt.find("cWndFlashScene intro: the movie \"movies/intro.swf\" cannot play here; the scene ends"),
      std::string::npos)
      << menuAt;
}

// The framework samples' M key opens the movie scene: no movie can play
// here, so it ends at its first update, says so in the log and gives the
// samples back.
TEST_F(ShellRun, SamplesMovieSceneEndsAtOnceAndSaysWhy) {
  line_ = "--multiple options=cheatmode=1";
  int movieScenes = 0;
  const auto screens = Run({
      {"dialogs/mainmenu.lua", [&](TWindow*) { Click(80, 730); }},
      {"dialogs/start.lua", [&](TWindow*) { Key('M', 'm'); }},
      {"dialogs/start.lua",
       [&](TWindow*) {
         movieScenes = static_cast<int>(LogText().find("cannot play here") != std::string::npos);
         source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
       }},
  });
  const std::string log = LogText();
  EXPECT_NE(log.find("cWndFlashScene intro: the movie \"movies/intro.swf\" cannot play here"),
            std::string::npos)
      << log;
  EXPECT_EQ(movieScenes, 1);
}

// The main menu's "High scores": this computer's table holds the player's
// score; "Everyone's" fetches the loopback service's table; "Send score"
// opens the submission, where the typed name is sent, and the window then
// says the score made the list; "Privacy" opens the page the settings name.
TEST_F(ShellRun, HighScoresFromTheMenuShowTheTablesAndSendAScore) {
  services_test::ClearProxyVariables();
  // Time-outs long enough for a server on a loaded machine.
  TSimpleHttp::SetTestTimeouts(10000, 10000);
  services_test::TLoopbackServer server;
  const fs::path requests = root_ / "requests.log";
  const std::string key = "Sc0resKey123";
  ASSERT_TRUE(server.Start("--key " + key + " --log '" + requests.string() + "'"));
  // The game runs from a folder of its own holding the service's address.
  const fs::path folder = root_ / "game";
  fs::create_directories(folder);
  fs::create_directory_symlink(fs::path(thornmere_test::BuildDir()) / "bin" / "assets", folder / "assets");
  std::ofstream(folder / "hiscoreserver.txt") << server.Url("/hiscore/ok") << "\n";
  line_ = "--multiple -wd=" + folder.string() + " options=encryptionkey=" + key +
          "&privacypolicyurl=https://privacy.example/thornmere";
  std::vector<std::string> opened;
  options_.platform.openWebLink = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };

  auto hiscores = [](TWindow* m) { return dynamic_cast<THiscore*>(m->FindChild(TString("hiscores"), -1)); };
  auto text = [](TWindow* m, const char* name) {
    TWindow* w = m->FindChild(TString(name), -1);
    TText* t = w ? w->CastToText() : nullptr;
    return t && w->IsVisible() ? std::string(t->GetText().CStr()) : std::string("<hidden>");
  };
  // Waits on the service's answer (real time passes for the server).
  auto inState = [&](int state) {
    return [&, state](TWindow* m) {
      THiscore* w = hiscores(m);
      const bool done = w && w->GetState() == state;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return done;
    };
  };
  std::string localRow, globalRow, congratulations;
  const auto screens = Run({
      {"dialogs/mainmenu.lua",
       [&](TWindow* m) {
         // A finished game's score.
         cProfileManager::GetInstance()->LogHighScore(1234, false, false);
         ClickChild(m, "hiscores");
       }},
      {"dialogs/hiscores.lua",
       [&](TWindow* m) {
         localRow = text(m, "1") + " " + text(m, "name1") + " " + text(m, "score1");
         ClickChild(m, "view");
       }},
      {"dialogs/hiscores.lua",
       [&](TWindow* m) {
         globalRow = text(m, "2") + " " + text(m, "name2") + " " + text(m, "score2");
         ClickChild(m, "submit");
       },
       inState(THiscore::kGlobal)},
      {"dialogs/submit.lua",
       [&](TWindow*) {
         for (char c : std::string("Nia")) source_.Push(sys::MessageType::kChar, static_cast<uint8_t>(c));
       }},
      {"dialogs/submit.lua", [&](TWindow* m) { ClickChild(m, "submittoserver"); },
       [](TWindow* m) {
         TWindow* send = m->FindChild(TString("submittoserver"), -1);
         return send && send->IsVisible();
       }},
      {"dialogs/hiscores.lua",
       [&](TWindow* m) {
         congratulations = text(m, "congratulations");
         ClickChild(m, "privacy");
       },
       inState(THiscore::kGlobal)},
      {"dialogs/hiscores.lua", [&](TWindow* m) { ClickChild(m, "back"); }},
      {"dialogs/mainmenu.lua",
       [&](TWindow*) { source_.Push(sys::MessageType::kClose, sys::kCloseBySignal); }},
  });
  TSimpleHttp::SetTestTimeouts(0, 0);
  EXPECT_EQ(screens,
            (std::vector<std::string>{"dialogs/mainmenu.lua", "dialogs/hiscores.lua", "dialogs/submit.lua",
                                      "dialogs/hiscores.lua", "dialogs/mainmenu.lua"}));
  EXPECT_EQ(localRow, "1. Ann 1234");
  EXPECT_EQ(globalRow, "2. Bea 700");
  EXPECT_EQ(congratulations, "Well done: your score made the list!");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://privacy.example/thornmere"}));
  // The submission reached the service under the typed name, with the score.
  const std::string seen = services_test::ReadFile(requests);
  const size_t submit = seen.find("[\"action\", \"submit\"]");
  ASSERT_NE(submit, std::string::npos) << seen;
  const std::string line =
      seen.substr(seen.rfind('\n', submit) + 1, seen.find('\n', submit) - seen.rfind('\n', submit));
  EXPECT_NE(line.find("[\"name\", \"Nia\"]"), std::string::npos) << line;
  EXPECT_NE(line.find("[\"score\", \"1234\"]"), std::string::npos) << line;
}

// A garden played to its end logs its score for the player: the first
// garden (entered from the samples' G) holds a score, and its sixth gate
// level finishes it in the shop; back on the main menu, the high scores
// show the score in this computer's table.
TEST_F(ShellRun, AFinishedGardensScoreReachesTheHighScores) {
  line_ = "--multiple options=cheatmode=1";
  auto garden = [](TWindow* m) {
    TWindow* w = m->FindChild(TString("GameWindow"), -1);
    return w && w->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(w) : nullptr;
  };
  auto inPhase = [&](int phase) {
    return [&, phase](TWindow* m) { return garden(m) && garden(m)->GetPhase() == phase; };
  };
  auto script = [](const std::string& text) {
    TWindowManager::GetInstance()->GetScript()->DoLuaString(TString(text.c_str()));
  };
  auto text = [](TWindow* m, const char* name) {
    TWindow* w = m->FindChild(TString(name), -1);
    TText* t = w ? w->CastToText() : nullptr;
    return t && w->IsVisible() ? std::string(t->GetText().CStr()) : std::string("<hidden>");
  };
  std::string row;
  const auto screens = Run({
      {"dialogs/mainmenu.lua", [&](TWindow*) { Click(80, 730); }},
      {"dialogs/start.lua", [&](TWindow*) { Key('G', 'g'); }},
      {"scripts/garden.lua",
       [&](TWindow*) { script("SetItemCount('highscore', 4321); SetItemCount('lvl_gates', 6)"); },
       inPhase(cGameWindow::kShop)},
      // The garden is left as its scripts leave it.
      {"scripts/garden.lua", [&](TWindow*) { script("DoPopModal('scripts/garden.lua')"); },
       inPhase(cGameWindow::kFinished)},
      {"dialogs/start.lua",
       [&](TWindow*) {  // B: back to the menu
         Key('B', 'b');
       }},
      {"dialogs/mainmenu.lua", [&](TWindow* m) { ClickChild(m, "hiscores"); }},
      {"dialogs/hiscores.lua",
       [&](TWindow* m) {
         row = text(m, "1") + " " + text(m, "name1") + " " + text(m, "score1");
         source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
       }},
  });
  EXPECT_EQ(screens,
            (std::vector<std::string>{"dialogs/mainmenu.lua", "dialogs/start.lua", "scripts/garden.lua",
                                      "dialogs/start.lua", "dialogs/mainmenu.lua", "dialogs/hiscores.lua"}));
  EXPECT_EQ(row, "1. Ann 4321");
}

}  // namespace
