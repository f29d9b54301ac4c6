// The front end's windows drawn headless on the OpenGL device (Mesa
// llvmpipe under the offscreen video driver), read back and compared with
// tests/golden/frontend_*.png. These pictures hold text, so they were
// looked at and kept rather than computed; the credits frames are also
// checked against each other: one second into the roll every row stands
// 100 pixels higher, and one loop on the roll is back at its start.
//
// Tolerance 2 per channel: the GPU blends in 8 bits and may round a step
// differently from one run to the next driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/lua/lualib.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/text_window.h"
#include "game/framework/audio/sound_player.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/shell/frontend/credits_window.h"
#include "game/shell/frontend/frontend_windows.h"
#include "game/shell/frontend/menu_screens.h"
#include "game/shell/frontend/options_window.h"
#include "game/shell/frontend/rollover_window.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"
#include "tests/support/text_contrast.h"

namespace {

using rtest::Image;

constexpr int kGoldenTolerance = 2;
const TColor kGoldenGround(40 / 255.0f, 60 / 255.0f, 50 / 255.0f, 1.0f);

class FrontEndGolden : public fwtest::GoldenWindowTest {
 protected:
  void SetUp() override {
    GoldenWindowTest::SetUp();
    if (HasFatalFailure()) return;
    cControlCommands::Create();
    RegisterFrameworkWindows(manager.get());
    RegisterFrontEndWindows(manager.get());
    // The labels read as the game shows them.
    std::ifstream in(thornmere_test::SourceDir() + "/assets/strings.xml", std::ios::binary);
    strings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    AddMemoryFile("strings.xml", strings.data(), static_cast<unsigned long>(strings.size()));
    ASSERT_TRUE(table.Reload("strings.xml"));
    SetStringTable(&table);
    manager->SetTranslateLabels(true);
    Run("PushModal('dlg')");
  }
  void TearDown() override {
    SetStringTable(nullptr);
    SetAudioPreferences(nullptr);
    prefs.reset();
    if (!user.empty()) {
      SetFileRoots(TString(), TString(), TString());
      std::error_code error;
      std::filesystem::remove_all(user, error);
    }
    cControlCommands::Destroy();
    cContextManager::Destroy();
    GoldenWindowTest::TearDown();
  }

  // The area of the screen, drawn over the ground colour and read back.
  Image Render(const TRect& area, const TColor& ground = kGoldenGround) {
    EXPECT_TRUE(renderer->BeginDraw(false));
    {
      TBegin2dGuard block;
      renderer->FillRect(area, ground, nullptr);
      renderer->SetBlendMode(kBlendNormal);
    }
    manager->GetTopModal()->DrawTree(0);
    renderer->EndDraw(false);
    return rtest::ReadBackBuffer(renderer->GetDisplayHandler(), area);
  }
  std::string Lua(const std::string& code) { return script_test::RunLua(L, code); }
  TString AddFile(const std::string& name, const std::string& bytes) {
    store.push_back(bytes);
    AddMemoryFile(TString(name.c_str()), store.back().data(),
                  static_cast<unsigned long>(store.back().size()));
    return TString(name.c_str());
  }

  TStringTable table;
  std::string strings;
  std::list<std::string> store;
  std::filesystem::path user;
  std::unique_ptr<TPrefs> prefs;
};

constexpr const char* kRoll =
    "[Thornmere]\n"
    "\n"
    "Gardener | Ann Example\n"
    "Weeding | Bo Sample\n"
    "|Cy Placeholder\n"
    "\n"
    "[Thanks]\n"
    "Everyone who planted a seed\n";

// Rows [from, from + count) of one image against rows [to, to + count) of another.
int RowsDiffering(const Image& a, int from, const Image& b, int to, int count) {
  int bad = 0;
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.At(x, from + y), q = b.At(x, to + y);
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)) > kGoldenTolerance) {
          ++bad;
          break;
        }
    }
  return bad;
}

TEST_F(FrontEndGolden, CreditsPauseThenOneHundredPixelsASecondThenBackAtTheStart) {
  AddFile("golden/roll.txt", kRoll);
  const std::string style =
      "x = 40, y = 30, w = 400, h = 240, intropause = 500, columngap = 20, columnwidth = 170, "
      "fontsize = 20, font = '__DEFAULT', fontcolor = { 0.92, 0.95, 0.88, 1 }, "
      "headercolor = { 1, 0.86, 0.45, 1 }, file = 'golden/roll.txt'";
  // The loop height first, then the roll that passes it at 100 px/s.
  ASSERT_EQ(Lua("MakeDialog{ CreditsWindow{ name = 'probe', time = 1000, " + style + " } }"), "");
  auto* probe = dynamic_cast<TCredits*>(Find("probe"));
  ASSERT_NE(probe, nullptr);
  const int loop = probe->GetLoopHeight();
  ASSERT_GT(loop, 240);
  TWindow::Destroy(probe);
  ASSERT_EQ(Lua("MakeDialog{ CreditsWindow{ name = 'roll', time = " + std::to_string(loop * 10) + ", " +
                style + " } }"),
            "");
  TWindow* roll = Find("roll");
  ASSERT_NE(roll, nullptr);
  const TRect area = roll->GetScreenRect();

  const Image start = Render(area);
  EXPECT_TRUE(rtest::MatchesGolden("frontend_credits_start", start, kGoldenTolerance, false));
  clock.Advance(499);
  EXPECT_EQ(RowsDiffering(Render(area), 0, start, 0, 240), 0) << "still in the intro pause";
  clock.Advance(1001);
  const Image second = Render(area);
  EXPECT_TRUE(rtest::MatchesGolden("frontend_credits_1s", second, kGoldenTolerance, false));
  EXPECT_EQ(RowsDiffering(second, 0, start, 100, 140), 0) << "every row 100 pixels higher";
  clock.Advance(static_cast<uint32_t>(loop * 10) - 1000);
  EXPECT_EQ(RowsDiffering(Render(area), 0, start, 0, 240), 0) << "one loop on: the start again";
}

TEST_F(FrontEndGolden, RolloverShowsItsCaption) {
  ASSERT_EQ(Lua("MakeDialog{ RolloverWindow{ name = 'area', x = 40, y = 40, w = 120, h = 80, activate = "
                "'caption', text = 'Rose garden' },"
                " Text{ name = 'caption', x = 40, y = 130, w = 200, h = 30, label = '#', "
                "font = { '__DEFAULT', 20, FColor(1, 0.95, 0.7) } } }"),
            "");
  Find("caption")->SetVisible(false);
  const TRect area(40, 40, 260, 170);
  const Image before = Render(area);
  TPlatformEvent move;
  move.type = kEventMouseMove;
  move.x = 60;
  move.y = 60;
  Send(move);
  EXPECT_TRUE(rtest::MatchesGolden("frontend_rollover_shown", Render(area), kGoldenTolerance, false));
  move.x = 300;
  Send(move);
  EXPECT_EQ(RowsDiffering(Render(area), 0, before, 0, 130), 0) << "hidden again";
}

TEST_F(FrontEndGolden, OptionsAtOneThousandNoneAndHalfMuted) {
  SetConfig(kSettingEncryptionKey, "golden-options-key");
  user = thornmere_test::ScratchFolder("thornmere-options-golden");
  std::filesystem::create_directories(user);
  SetFileRoots(TString(user.string().c_str()), TString(user.string().c_str()), TString());
  prefs = std::make_unique<TPrefs>(false);
  prefs->SetInt("curuser", 0, -1, false);
  prefs->SetInt("soundlevel", 1000, 0, false);
  prefs->SetInt("musiclevel", 0, 0, false);
  prefs->SetInt("ambientlevel", 500, 0, false);
  prefs->SetInt("soundoff", 1, 0, false);
  SetAudioPreferences(prefs.get());
  Run("PopModal('dlg')");
  Run("PushModal('dialogs/options.lua') ReadFile('dialogs/options.lua')");
  auto* options = dynamic_cast<TOptions*>(Find("options"));
  ASSERT_NE(options, nullptr);
  // The control settles in the centre.
  for (int i = 0; i < 5; ++i) {
    clock.Advance(10);
    options->Update();
  }
  EXPECT_TRUE(
      rtest::MatchesGolden("frontend_options", Render(options->GetScreenRect()), kGoldenTolerance, false));
}

// The screens of the front end as the game builds them from their dialogs:
// the main menu without a player and greeting Ann, the world map with the
// first two gardens finished (their finished pictures, the paths after
// them), and the trophy room with three trophies earned.
class FrontEndScreens : public FrontEndGolden {
 protected:
  void SetUp() override {
    FrontEndGolden::SetUp();
    root->SetSize(1024, 768);
    TXmlNode config;
    vars = cContextManager::CreateFrom(config, L);
    vars->SetNotify(true);
    cTimerManager::Create();
    cGameObjectManager::Create();
    // The game's scripts have the math library, as the game opens it.
    const int top = lua_gettop(L);
    luaopen_math(L);
    lua_settop(L, top);
    Run("PopModal('dlg')");
  }
  void TearDown() override {
    SetMenuPlayers({});
    Run("PopModal('" + open + "')");
    cGameObjectManager::Destroy();
    cTimerManager::Destroy();
    FrontEndGolden::TearDown();
  }
  // Opens the dialog file as the game does and lets its windows settle.
  TWindow* Open(const std::string& file, const char* window) {
    open = file;
    Run("PushModal('" + file + "') ReadFile('" + file + "')");
    TWindow* w = Find(window);
    for (int i = 0; i < 3 && w; ++i) {
      clock.Advance(10);
      Idle();
    }
    return w;
  }

  cContextManager* vars = nullptr;
  std::string open;
};

TEST_F(FrontEndScreens, MainMenuWithoutAPlayerAndGreetingAnn) {
  const TRect area(292, 40, 732, 660);
  ASSERT_NE(Open("dialogs/mainmenu.lua", "mainmenu"), nullptr);
  EXPECT_FALSE(Find("welcome")->IsVisible());
  EXPECT_TRUE(rtest::MatchesGolden("frontend_menu_nobody", Render(area), kGoldenTolerance, false));
  SetMenuPlayers({[] { return 1; }, [] { return TString("Ann"); }});
  ASSERT_EQ(Lua("SetWelcomeName()"), "");
  EXPECT_TRUE(rtest::MatchesGolden("frontend_menu_ann", Render(area), kGoldenTolerance, false));
}

TEST_F(FrontEndScreens, MapWithTheFirstTwoGardensFinished) {
  vars->SetItemCount(TString("garden_1_progress"), 2);
  vars->SetItemCount(TString("garden_2_progress"), 2);
  vars->SetItemCount(TString("garden_3_progress"), 1);
  vars->SetItemCount(TString("curr_garden"), 0);
  auto* map = dynamic_cast<cMap*>(Open("dialogs/map.lua", "map"));
  ASSERT_NE(map, nullptr) << LogText();
  for (int n = 1; n <= 5; ++n) EXPECT_NE(map->GetWorldButton(n), nullptr) << n;
  EXPECT_NE(Find("path_12"), nullptr);
  EXPECT_NE(Find("path_23"), nullptr);
  EXPECT_EQ(Find("path_34"), nullptr) << "garden 3 is not finished";
  EXPECT_TRUE(rtest::MatchesGolden("frontend_map", Render(TRect(0, 0, 1024, 768)), kGoldenTolerance, false));
}

// The map early in the game: the first garden finished, the second opened
// by it and not yet visited, the last three closed. A closed garden shows a
// grey, locked disc on a grey plate, takes no press (its button is switched
// off, so no hand comes over it) and opens no panel.
TEST_F(FrontEndScreens, MapWithTheFirstGardenFinishedAndTheRestClosed) {
  vars->SetItemCount(TString("garden_1_progress"), 2);
  vars->SetItemCount(TString("curr_garden"), 0);
  auto* map = dynamic_cast<cMap*>(Open("dialogs/map.lua", "map"));
  ASSERT_NE(map, nullptr) << LogText();
  for (int n = 1; n <= 5; ++n) {
    cButtonVisual* button = map->GetWorldButton(n);
    ASSERT_NE(button, nullptr) << n;
    EXPECT_EQ(button->IsClickable(), n <= 2) << "garden " << n;
    if (n > 2) {
      EXPECT_EQ(button->GetSprite()->GetTexture(), button->GetStateTexture(cButtonVisual::kDisabled));
    }
  }
  EXPECT_TRUE(
      rtest::MatchesGolden("frontend_map_closed", Render(TRect(0, 0, 1024, 768)), kGoldenTolerance, false));
}

// A garden's panel on the map tells a garden opened by the one before it
// but never entered from one the player is growing.
TEST_F(FrontEndScreens, AGardensPanelTellsNotYetVisitedFromGrowing) {
  struct Case {
    int progress, storySeen;
    const char* state;
  } const cases[] = {
      {0, 0, "Not yet visited"}, {1, 0, "Not yet visited"}, {1, 1, "Growing"}, {2, 1, "In full bloom"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.progress) + " " + std::to_string(c.storySeen));
    vars->SetItemCount(TString("garden_2_progress"), c.progress);
    vars->SetItemCount(TString("cutscene_seen_2"), c.storySeen);
    Run("gMapGarden = 2");
    ASSERT_NE(Open("dialogs/map_panel.lua", "map_panel"), nullptr) << LogText();
    TWindow* state = Find("garden_state");
    ASSERT_TRUE(state && state->CastToText());
    EXPECT_EQ(std::string(state->CastToText()->GetText().CStr()), c.state);
    Run("PopModal('dialogs/map_panel.lua')");
    open.clear();
  }
}

// Every text the front end's dialogs and the garden's medal, notice and hint
// cards show stands out from what it is drawn on by at least 4.5 : 1,
// measured on the rendered screen, and is not taller than its box (a taller
// one is cut short).
TEST_F(FrontEndScreens, EveryShownTextContrastsWithItsGround) {
  vars->SetItemCount(TString("garden_1_progress"), 2);
  // The words the game writes into a panel as it shows it (a hint, a
  // medal's text) are a long line of the game's own.
  const std::string words =
      "This bed is still full of weeds. Dig it with the shovel first, then plant your flower.";
  const struct {
    const char* file;
    const char* window;  // the dialog's own window (a nameless one goes by its file)
    std::string before;  // what the game sets before it opens the dialog
  } dialogs[] = {
      {"dialogs/mainmenu.lua", "mainmenu", ""},
      {"dialogs/map.lua", "map", ""},
      {"dialogs/options.lua", "options", ""},
      {"dialogs/trophyroom.lua", "trophyroom", ""},
      {"dialogs/quit.lua", "quit_dialog", ""},
      {"dialogs/chooseplayer.lua", "choose_player", ""},
      {"dialogs/pause.lua", "pause_panel", ""},
      {"dialogs/map_panel.lua", "map_panel", ""},
      {"dialogs/confirm_delete.lua", "confirm_delete", ""},
      {"dialogs/credits.lua", "dialogs/credits.lua", ""},
      {"dialogs/moregames.lua", "moregames", ""},
      {"scripts/dlg_medal.lua", "dlg_medal",
       "gDialogTable = { 'scripts/dlg_medal.lua', body = '" + words + "', image = 'dialogs/art/logo.png' }"},
      {"scripts/ok.lua", "dlg_ok",
       "gDialogTable = { 'scripts/ok.lua', body = 'dig_first', title = 'MEDAL_TITLE' }"},
      {"scripts/hint.lua", "hint", "gDialogTable = nil"},
      // The sample screens: the start screen the main menu's "Samples" opens
      // in cheat mode, and the samplers it opens.
      {"dialogs/start.lua", "start", ""},
      {"dialogs/widgets.lua", "widgets", ""},
      {"dialogs/visuals.lua", "visuals", ""},
      {"dialogs/game_widgets.lua", "game_widgets", ""},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.file);
    if (!d.before.empty()) Run(d.before);
    TWindow* top = Open(d.file, d.window);
    ASSERT_NE(top, nullptr) << LogText();
    // The hint's text window, which its overlay fills.
    if (TWindow* hint = std::string(d.window) == "hint" ? Find("text") : nullptr)
      hint->CastToText()->SetText(TString(words.c_str()));
    const Image screen = Render(TRect(0, 0, 1024, 768));
    // Drawn over black and over white, what stands under the words is the
    // same: nothing beneath the panel shows through where it carries text.
    // The widget sampler, a developer's page of every standard window, puts
    // its words straight on the start screen's ground.
    const bool ownGround = std::string(d.file) != "dialogs/widgets.lua";
    const Image overBlack = Render(TRect(0, 0, 1024, 768), TColor(0, 0, 0, 1));
    const Image overWhite = Render(TRect(0, 0, 1024, 768), TColor(1, 1, 1, 1));
    std::vector<TText*> texts;
    textcontrast::VisibleTexts(top, &texts);
    EXPECT_FALSE(texts.empty());
    for (TText* text : texts) {
      const TRect ink = textcontrast::InkRect(text);
      int through = 0;
      for (int y = std::max(0, ink.top); y < std::min(768, ink.bottom); ++y)
        for (int x = std::max(0, ink.left); x < std::min(1024, ink.right); ++x)
          through += overBlack.At(x, y) != overWhite.At(x, y);
      if (ownGround) {
        EXPECT_EQ(through, 0) << "pixels under \"" << text->GetText().CStr() << "\" in "
                              << text->GetName().CStr() << " show what lies beneath";
      }
      textcontrast::ExpectReadable(screen, text);
    }
    Run("PopModal('" + open + "')");
  }
  open = "dlg";  // what the fixture's end closes
  Run("PushModal('dlg')");
}

// The credits roll draws its rows itself, in its names' and its headings'
// colours, over the backdrop: both stand out by 4.5 : 1 from every pixel of
// the backdrop the roll passes over.
TEST_F(FrontEndScreens, CreditsRollStandsOutFromEveryPixelOfItsBackdrop) {
  TWindow* top = Open("dialogs/credits.lua", "dialogs/credits.lua");
  ASSERT_NE(top, nullptr) << LogText();
  TWindow* roll = Find("credits");
  ASSERT_NE(roll, nullptr);
  const TRect area = roll->GetScreenRect();
  roll->SetVisible(false);
  const Image ground = Render(area);
  ASSERT_FALSE(ground.px.empty());
  // The colours dialogs/credits.lua gives the roll.
  const struct {
    const char* what;
    uint32_t ink;
  } inks[] = {{"names", 0xEBF2E0u}, {"headings", 0xFFDB73u}};
  for (const auto& ink : inks) {
    double worst = 100.0;
    for (uint32_t pixel : ground.px)
      worst = std::min(
          worst, textcontrast::Contrast(textcontrast::Luminance(ink.ink), textcontrast::Luminance(pixel)));
    EXPECT_GE(worst, 4.5) << ink.what;
  }
}

// The player choice stands on a panel of its own size: every button lies
// inside the panel's picture, and the whole dialog is the golden.
TEST_F(FrontEndScreens, PlayerChoiceButtonsLieInsideItsPanel) {
  TWindow* top = Open("dialogs/chooseplayer.lua", "choose_player");
  ASSERT_NE(top, nullptr) << LogText();
  TWindow* ground = Find("cp_ground");
  ASSERT_NE(ground, nullptr);
  const TRect panel = ground->GetScreenRect();
  EXPECT_EQ(panel, top->GetScreenRect()) << "the panel covers the dialog";
  for (const char* name :
       {"create", "delete", "play", "close", "new_name", "new_name_field", "button0", "button9"}) {
    SCOPED_TRACE(name);
    TWindow* w = Find(name);
    ASSERT_NE(w, nullptr);
    const TRect r = w->GetScreenRect();
    EXPECT_TRUE(r.left >= panel.left && r.top >= panel.top && r.right <= panel.right &&
                r.bottom <= panel.bottom)
        << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  }
  EXPECT_TRUE(rtest::MatchesGolden("frontend_player_choice", Render(panel), kGoldenTolerance, false));

  // The new name's field is a box a new player can find: on each of its
  // four sides, within a few pixels of the field, something stands out from
  // the panel beside it by 3 : 1; and a typed name reads on it.
  TText* field = Find("new_name")->CastToText();
  ASSERT_NE(field, nullptr);
  field->SetText(TString("Ann Gardener"));
  const Image screen = Render(TRect(0, 0, 1024, 768));
  const TRect r = field->GetScreenRect();
  const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
  const double beside = textcontrast::Luminance(screen.At(r.left - 16, midY));
  struct Side {
    const char* name;
    int x, y, dx, dy;
  };
  for (const Side& side : {Side{"left", r.left - 1, midY, -1, 0}, Side{"right", r.right, midY, 1, 0},
                           Side{"top", midX, r.top - 1, 0, -1}, Side{"bottom", midX, r.bottom, 0, 1}}) {
    double strongest = 1.0;
    for (int step = 0; step < 8; ++step)
      strongest = std::max(
          strongest, textcontrast::Contrast(beside, textcontrast::Luminance(screen.At(
                                                        side.x + step * side.dx, side.y + step * side.dy))));
    EXPECT_GE(strongest, 3.0) << "the field's " << side.name << " edge";
  }
  EXPECT_GE(textcontrast::TextInkContrast(screen, field), 4.5);
}

// A question too long for the quit dialog's text box is cut: its last line
// that fits ends with an ellipsis, and nothing of it is drawn outside the box.
TEST_F(FrontEndScreens, TextTooLongForItsBoxEndsWithAnEllipsisInsideIt) {
  TWindow* top = Open("dialogs/quit.lua", "quit_dialog");
  ASSERT_NE(top, nullptr) << LogText();
  TText* text = Find("quit_text")->CastToText();
  ASSERT_NE(text, nullptr);
  const TRect area = top->GetScreenRect(), box = text->GetScreenRect();
  text->SetText(TString(""));
  const Image bare = Render(area);
  text->SetText(
      TString("Do you really want to leave the garden now, with the flowers still waiting for water, "
              "the pests still on the beds and the buds not yet counted?"));
  const Image cut = Render(area);
  const TTextGraphic* shown = text->GetTextGraphic()->CutToFit(box.bottom - box.top, 1.0f, text->GetInset());
  const std::string words = shown->GetText().CStr();
  EXPECT_EQ(words.substr(words.size() - 3), "\xE2\x80\xA6") << words;
  EXPECT_EQ(shown->GetLineCount(), 2) << words;
  int inside = 0, outside = 0;
  for (int y = 0; y < bare.height; ++y)
    for (int x = 0; x < bare.width; ++x) {
      if (bare.At(x, y) == cut.At(x, y)) continue;
      const int sx = area.left + x, sy = area.top + y;
      (sx >= box.left && sx < box.right && sy >= box.top && sy < box.bottom ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(FrontEndScreens, TrophyRoomWithThreeEarned) {
  for (const char* name : {"trophy_garden_gold1", "trophy_5potions", "trophy_100buds"})
    vars->SetItemCount(TString(name), 1);
  ASSERT_NE(Open("dialogs/trophyroom.lua", "trophyroom"), nullptr);
  EXPECT_TRUE(
      rtest::MatchesGolden("frontend_trophies", Render(TRect(80, 40, 944, 660)), kGoldenTolerance, false));
}

}  // namespace
