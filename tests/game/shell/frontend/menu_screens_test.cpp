// The main menu, the world map and the trophy room as window types: the
// greeting with and without players, the cheat keys with the cheat setting
// off and on, a garden screen left in the tree removed before the screen's
// own step (also while focused and hovered), "moregames" without the
// cross-sell file, the finished gardens' pictures, a missing or wrong world
// button, the quit flag reset once, the trophy room's click mode replaced
// and its presses kept from the object manager, and the script global and
// trail request going with the window.
#include "game/shell/frontend/menu_screens.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/render/texture.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/shell/frontend/frontend_windows.h"
#include "tests/game/framework/framework_window_support.h"

namespace {

// A texture's resource name (the cache adds a kind suffix after ':').
std::string NameOf(const std::shared_ptr<TTexture>& texture) {
  if (!texture) return "(none)";
  const std::string name = texture->GetName().CStr();
  return name.substr(0, name.find(':'));
}

constexpr const char* kMenuStrings =
    "<?xml version=\"1.0\"?><Workbook><Worksheet><Table>"
    "<Row><Cell><Data>welcome</Data></Cell><Cell><Data>Hello, %1%!</Data></Cell></Row>"
    "</Table></Worksheet></Workbook>";

class MenuScreens : public fwtest::PumpedWindowTest {
 protected:
  void SetUp() override {
    // Pictures for the finished gardens' buttons and the plain ones.
    for (int n = 1; n <= 5; ++n) {
      for (const char* suffix : {"b", "u", "u_a"}) {
        const std::string name = "map/w" + std::to_string(n) + "_" + suffix;
        pictures.push_back(name);
      }
    }
    fwtest::PumpedWindowTest::SetUp();
    for (const std::string& name : pictures) {
      std::filesystem::create_directories(folder / "map");
      std::filesystem::copy_file(folder / "test" / "64x64.png", folder / (name + ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    ScanAssetDirectory(TString(folder.string().c_str()), ".");
    cResourceManager::CreateWithTable({});
    TXmlNode config;
    vars = cContextManager::CreateFrom(config, L);
    vars->SetNotify(true);
    cControlCommands::Create();
    cTimerManager::Create();
    objects = cGameObjectManager::Create();
    cAudioManager::Create([this](const TString& name) {
      played.push_back(name.CStr());
      return nullptr;
    });
    RegisterFrameworkWindows(manager.get());
    RegisterFrontEndWindows(manager.get());
    AddDialog("strings_menu.xml", kMenuStrings);
    ASSERT_TRUE(table.Reload("strings_menu.xml"));
    SetStringTable(&table);
  }
  void TearDown() override {
    SetMenuPlayers({});
    SetStringTable(nullptr);
    SetConfig("cheatmode", "0");
    // The windows go while the managers their destructors reach are alive.
    manager.reset();
    cAudioManager::Destroy();
    cGameObjectManager::Destroy();
    cTimerManager::Destroy();
    cControlCommands::Destroy();
    cContextManager::Destroy();
    cResourceManager::Destroy();
    fwtest::PumpedWindowTest::TearDown();
  }
  TMainMenu* OpenMenu(const std::string& extra = "") {
    EXPECT_EQ(Lua("MakeDialog{ MainMenu{ name = 'mainmenu', w = 800, h = 600,"
                  " Text{ name = 'welcome', w = 300, h = 30, label = '#' },"
                  " Text{ name = 'shadow_welcome', y = 2, w = 300, h = 30, label = '#' },"
                  " Button{ name = 'changeplayer', y = 40, w = 80, h = 30 },"
                  " Button{ name = 'moregames', y = 80, w = 80, h = 30 }," +
                  extra + " } }"),
              "");
    return FindAs<TMainMenu>("mainmenu");
  }
  // A map with the world buttons of the given gardens (x = 100 * n).
  cMap* OpenMap(const std::vector<int>& gardens, const std::string& extra = "") {
    std::string code = "MakeDialog{ Map{ name = 'map', w = 800, h = 600,";
    for (int n : gardens) {
      code += " ButtonVisual{ name = 'btn_world_" + std::to_string(n) + "', x = " + std::to_string(100 * n) +
              ", y = 300, tex_normal = 'map/w" + std::to_string(n) + "_b', actions = { 'UIClick' } },";
    }
    code += extra + " } }";
    EXPECT_EQ(Lua(code), "");
    return FindAs<cMap>("map");
  }
  // Time passes: the platform's tasks and the top modal window's (the
  // screens' timers) run once.
  void Step(uint32_t ms) {
    Tick(ms);
    Idle();
  }
  bool Shown(const char* name) { return Find(name)->IsVisible(); }
  std::string Text(const char* name) { return Find(name)->CastToText()->GetText().CStr(); }

  std::vector<std::string> pictures;
  TStringTable table;
  cContextManager* vars = nullptr;
  cGameObjectManager* objects = nullptr;
  std::vector<std::string> played;
};

TEST_F(MenuScreens, GreetingFollowsThePlayers) {
  struct Case {
    int players;
    const char* name;
    bool shown;
    const char* text;
  } cases[] = {
      {0, "Ann", false, ""},  // nobody plays: all three hidden
      {1, "Ann", true, "Hello, Ann!"},
      {3, "Bo Sample", true, "Hello, Bo Sample!"},
      // A name is text as it stands, never escapes of the table.
      {1, "%Ann", true, "Hello, %Ann!"},
      {1, "%1", true, "Hello, %1!"},
      {1, "%welcome%", true, "Hello, %welcome%!"},
      {1, "%%", true, "Hello, %%!"},
      {1, "", true, "Hello, !"},
      {1, "\x01", true, "Hello, \x01!"},
  };
  for (const Case& c : cases) {
    SetMenuPlayers({[&c] { return c.players; }, [&c] { return TString(c.name); }});
    Run("PushModal('case')");
    ASSERT_NE(OpenMenu(), nullptr);
    EXPECT_EQ(Shown("welcome"), c.shown) << c.players;
    EXPECT_EQ(Shown("shadow_welcome"), c.shown) << c.players;
    EXPECT_EQ(Shown("changeplayer"), c.shown) << c.players;
    if (c.shown) {
      EXPECT_EQ(Text("welcome"), c.text);
      EXPECT_EQ(Text("shadow_welcome"), c.text);
    }
    Run("PopModal('case')");
  }
  // Unset, nobody plays; the script function refreshes on demand.
  SetMenuPlayers({});
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_FALSE(Shown("welcome"));
  SetMenuPlayers({[] { return 1; }, [] { return TString("Ann"); }});
  ASSERT_EQ(Lua("SetWelcomeName()"), "");
  EXPECT_TRUE(Shown("welcome"));
  EXPECT_EQ(Text("shadow_welcome"), "Hello, Ann!");
}

TEST_F(MenuScreens, WelcomeThatIsNoTextIsLeftAlone) {
  SetMenuPlayers({[] { return 1; }, [] { return TString("Ann"); }});
  ASSERT_EQ(Lua("MakeDialog{ MainMenu{ name = 'mainmenu', w = 800, h = 600,"
                " Button{ name = 'welcome', w = 80, h = 30 } } }"),
            "");
  EXPECT_TRUE(Shown("welcome"));
  EXPECT_NE(LogText().find("\"welcome\" is no text window"), std::string::npos);
}

TEST_F(MenuScreens, CheatKeysOnlyWithCheatMode) {
  const std::vector<std::string> progress = {"garden_1_progress", "garden_2_progress", "garden_3_progress",
                                             "garden_4_progress", "garden_5_progress"};
  struct Case {
    bool cheat;
    uint8_t key;
    int progress;  // every garden's, -1: untouched
    int current;   // "curr_garden", -1: untouched
    int trophies;  // the 21 trophy variables, -1: untouched
    bool sound;
  } cases[] = {
      {false, 'O', -1, -1, -1, false}, {false, 'Z', -1, -1, -1, false}, {false, 'T', -1, -1, -1, false},
      {false, 'R', -1, -1, -1, false}, {true, 'O', 1, 5, -1, true},     {true, 'Z', 2, 5, -1, true},
      {true, 'T', -1, -1, 1, false},   {true, 'R', -1, -1, -1, true},   {true, 'Q', -1, -1, -1, false},
      {true, 'o', -1, -1, -1, false},  // key codes are the upper-case letters
  };
  const char* trophies[] = {"trophy_garden_gold1", "trophy_5day_plant", "trophy_800potions",
                            "trophy_1000pests",    "trophy_1000buds",   "trophy_total_coins"};
  TMainMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  for (const Case& c : cases) {
    SetConfig("cheatmode", c.cheat ? "1" : "0");
    for (const std::string& name : progress) vars->SetItemCount(TString(name.c_str()), 7);
    vars->SetItemCount(TString("curr_garden"), 7);
    for (const char* name : trophies) vars->SetItemCount(TString(name), 7);
    played.clear();
    EXPECT_FALSE(menu->OnKeyUp(c.key)) << "the key goes on to other handlers";
    const std::string what = std::string(c.cheat ? "on " : "off ") + char(c.key);
    for (const std::string& name : progress)
      EXPECT_EQ(vars->GetCount(TString(name.c_str())), c.progress < 0 ? 7 : c.progress) << what << name;
    EXPECT_EQ(vars->GetCount(TString("curr_garden")), c.current < 0 ? 7 : c.current) << what;
    for (const char* name : trophies)
      EXPECT_EQ(vars->GetCount(TString(name)), c.trophies < 0 ? 7 : c.trophies) << what << name;
    EXPECT_EQ(played, c.sound ? std::vector<std::string>{TMainMenu::kCheatSound} : std::vector<std::string>{})
        << what;
  }
}

// The garden screen goes before the new screen's own steps, also while it
// holds the keyboard focus and the pointer (the manager forgets both).
TEST_F(MenuScreens, GardenScreenLeftInTheTreeIsRemoved) {
  for (const char* screen : {"MainMenu", "Map"}) {
    Run("PushModal('garden')");
    ASSERT_EQ(Lua("MakeDialog{ Window{ name = 'GameWindow', w = 800, h = 600,"
                  " Button{ name = 'inside', x = 10, y = 10, w = 100, h = 100 } } }"),
              "");
    TWindow* garden = Find("GameWindow");
    ASSERT_NE(garden, nullptr);
    garden->SetTimer(10, true, true, false);
    manager->SetFocus(Find("inside"));
    MoveTo(50, 50);
    Run("PushModal('next')");
    ASSERT_EQ(Lua(std::string("MakeDialog{ ") + screen + "{ name = 'screen', w = 800, h = 600 } }"), "");
    EXPECT_EQ(root->FindChild(TString("GameWindow"), -1), nullptr) << screen;
    MoveTo(60, 60);
    Step(20);
    Feed(sys::MessageType::kKeyDown, 'A');
    Run("PopModal('next')");
    Run("PopModal('garden')");
  }
  // Nothing to remove: nothing happens.
  RemoveGardenScreen();
}

TEST_F(MenuScreens, MenuTakesTheFocusAndHidesMoreGamesWithoutTheCrossSellFile) {
  TMainMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(manager->GetFocus(), menu);
  EXPECT_FALSE(Shown("moregames"));
  Run("PopModal('dlg')");
  Run("PushModal('with')");
  AddDialog("xsell/xsell.xml", "<xsell/>");
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_TRUE(Shown("moregames")) << "its state from the script stays";
}

// The menu's task runs on the interface panels' clock: pausing that timer
// stops its updates (and so the object manager's queue there).
TEST_F(MenuScreens, PausedPanelsFreezeTheMenu) {
  cTimerManager* timers = cTimerManager::FindInstance();
  timers->AddTimer(TString("panels"), TString("UI"));
  timers->StartTimer(TString("panels"), TString("UI"));
  TMainMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->GetExistingAnimTask(), nullptr);
  cTimer* panels = timers->GetTimer(TString("panels"), TString("UI"));
  EXPECT_EQ(menu->GetExistingAnimTask()->GetClock(), panels->GetClock());
  // A queued command waits while the panels are paused.
  struct Counting : aAction {
    int* count;
    explicit Counting(int* c) : count(c) {}
    bool OnObjectEvent(cGameObject*, int) override { return false; }
    bool Update(float) override { return false; }
    bool IsPersistent() const override { return false; }
    void OnStartPersistent() override {}
    TString GetName() const override { return TString("Counting"); }
    ~Counting() override { ++*count; }
  };
  int freed = 0;
  timers->PauseTimer(TString("panels"), TString("UI"));
  objects->BroadcastAction(new Counting(&freed));
  Step(50);
  EXPECT_EQ(freed, 0);
  timers->StartTimer(TString("panels"), TString("UI"));
  Step(50);
  EXPECT_EQ(freed, 1);
}

TEST_F(MenuScreens, ScriptFunctionGoesWithTheMenu) {
  TMainMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Lua("assert(type(SetWelcomeName) == 'function')"), "");
  TWindow::Destroy(menu);
  EXPECT_EQ(Lua("assert(SetWelcomeName == nil)"), "");
}

TEST_F(MenuScreens, OnlyFinishedGardensGetTheFinishedPictures) {
  const int progress[5] = {2, 1, 0, 2, 3};
  for (int n = 1; n <= 5; ++n) vars->SetItemCount(TString::Format("garden_%d_progress", n), progress[n - 1]);
  cMap* map = OpenMap({1, 2, 3, 4, 5});
  ASSERT_NE(map, nullptr);
  for (int n = 1; n <= 5; ++n) {
    cButtonVisual* button = map->GetWorldButton(n);
    ASSERT_NE(button, nullptr) << n;
    const bool finished = progress[n - 1] == 2;
    const std::string normal = std::string("map/w") + std::to_string(n) + (finished ? "_u" : "_b");
    EXPECT_EQ(NameOf(button->GetStateTexture(cButtonVisual::kNormal)), normal) << n;
    const std::string active = std::string("map/w") + std::to_string(n) + "_u_a";
    for (int state : {cButtonVisual::kOver, cButtonVisual::kPushed}) {
      EXPECT_EQ(NameOf(button->GetStateTexture(state)) == active, finished) << n << " state " << state;
    }
  }
}

// A world button missing from the style, or of another kind, is skipped.
TEST_F(MenuScreens, MissingOrWrongWorldButtonsAreSkipped) {
  for (int n = 1; n <= 5; ++n) vars->SetItemCount(TString::Format("garden_%d_progress", n), 2);
  vars->SetItemCount(TString("curr_garden"), 2);
  cMap* map = OpenMap({1, 4, 5}, "Window{ name = 'btn_world_2', w = 10, h = 10 }");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetWorldButton(2), nullptr);
  EXPECT_EQ(map->GetWorldButton(3), nullptr);
  EXPECT_EQ(map->GetWorldButton(0), nullptr);
  EXPECT_EQ(map->GetWorldButton(6), nullptr);
  EXPECT_EQ(NameOf(map->GetWorldButton(4)->GetStateTexture(cButtonVisual::kNormal)), "map/w4_u");
  Step(20);
  EXPECT_EQ(vars->GetCount(TString("curr_garden")), 0) << "read and cleared on the first update";
  EXPECT_NE(LogText().find("no world button 3; skipped"), std::string::npos);
  EXPECT_NE(LogText().find("\"btn_world_2\" is no picture button"), std::string::npos);
}

// "kQuitConfirmShowed = false;" runs once per map, once its parent (the
// dialog) is the top modal window; the first update does nothing else.
TEST_F(MenuScreens, QuitFlagIsResetOncePerMap) {
  ASSERT_EQ(Lua("kQuitConfirmShowed = true"), "");
  ASSERT_NE(OpenMap({1, 2, 3, 4, 5}), nullptr);
  Step(20);
  EXPECT_EQ(Global("kQuitConfirmShowed"), "true") << "not on the first update";
  Run("PushModal('over')");
  Step(30);
  EXPECT_EQ(Global("kQuitConfirmShowed"), "true") << "another window is on top";
  Run("PopModal('over')");
  Step(20);
  EXPECT_EQ(Global("kQuitConfirmShowed"), "false");
  ASSERT_EQ(Lua("kQuitConfirmShowed = true"), "");
  Step(50);
  EXPECT_EQ(Global("kQuitConfirmShowed"), "true") << "once per map window";
}

TEST_F(MenuScreens, TrophyRoomReplacesTheClickModeAndKeepsPressesAway) {
  objects->StartAction(new cActPersistent(TString("GameClick")));
  ASSERT_EQ(Lua("MakeDialog{ ScreenTrophy{ name = 'room', w = 800, h = 600,"
                " ButtonVisual{ name = 'cup', x = 200, y = 200, tex_normal = 'map/w1_b', actions = { "
                "'UIClick' } } } }"),
            "");
  aAction* first = objects->GetCurrentAction();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), TString("UIClick"));
  Step(20);
  auto* cup = FindAs<cButtonVisual>("cup");
  ASSERT_NE(cup, nullptr);
  MoveTo(200, 200);
  EXPECT_EQ(objects->GetHoveredObject(), static_cast<cGameObject*>(cup)) << "movement reaches the manager";
  EXPECT_EQ(cup->GetState(), cButtonVisual::kOver);
  Press(200, 200);
  EXPECT_EQ(cup->GetState(), cButtonVisual::kOver) << "a press does not";
  Release(200, 200);
  // A second room: one current "UIClick", the first one replaced.
  Run("PushModal('again')");
  ASSERT_EQ(Lua("MakeDialog{ ScreenTrophy{ name = 'room', w = 800, h = 600 } }"), "");
  EXPECT_EQ(objects->GetCurrentAction()->GetName(), TString("UIClick"));
  EXPECT_EQ(objects->GetPersistentCount(), 0u);
  Run("PopModal('again')");
  TWindow::Destroy(Find("room"));
  ASSERT_NE(objects->GetCurrentAction(), nullptr);
  EXPECT_EQ(objects->GetCurrentAction()->GetName(), TString("UIClick")) << "stays after the room";
}

}  // namespace

namespace {

// A screen built after a trophy room that went while one of its pictures
// was hovered still gets the pointer.
TEST_F(MenuScreens, PointerWorksAfterAHoveredTrophyRoomWent) {
  Run("PushModal('room')");
  ASSERT_EQ(
      Lua("MakeDialog{ ScreenTrophy{ name = 'room', w = 800, h = 600,"
          " Text{ name = 'trophy_text', y = 500, w = 300, h = 30, label = '#' },"
          " ButtonVisual{ name = 'cup', x = 200, y = 200, tex_normal = 'map/w1_b', actions = { 'UIClick' },"
          "   on_enter = function() SetLabel('trophy_text', 'cup') end,"
          "   on_exit = function() SetLabel('trophy_text', '') end } } }"),
      "");
  Step(20);
  ASSERT_EQ(Lua("cup_SetClickable(false)"), "");  // not earned yet
  MoveTo(200, 200);
  ASSERT_NE(objects->GetHoveredObject(), nullptr);
  // As the game closes a dialog: the next one is built before the closed
  // one's windows go (deferred).
  TWindow* closed = manager->GetTopModal();
  manager->PopModal();
  Run("PushModal('menu')");
  ASSERT_EQ(Lua("MakeDialog{ MainMenu{ name = 'mainmenu', w = 800, h = 600,"
                " ButtonVisual{ name = 'play', x = 200, y = 200, tex_normal = 'map/w2_b', actions = { "
                "'UIClick' } } } }"
                " GM_StartPersistentAction('UIClick')"),
            "");
  (void)closed;
  Step(20);
  MoveTo(201, 201);
  auto* play = FindAs<cButtonVisual>("play");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(objects->GetHoveredObject(), static_cast<cGameObject*>(play)) << LogText();
}

}  // namespace
