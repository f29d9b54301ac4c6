// The options window: switches and sliders filled from the current
// player's preferences when the dialog is built (a "soundoff" of 2 is not
// muted), "SaveVolumes" storing value x 1000 truncated, a dialog without
// some sliders, no preferences at all, the script global going with the
// window, and the movies' volume file rewritten by "SaveVolumes".
#include "game/shell/frontend/options_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/services/social/social_manager.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "game/framework/audio/sound_player.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/shell/frontend/frontend_windows.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/scratch_folder.h"

namespace {

// Fixture that drives the options window through the script, as the game does: Open builds the
// dialog from Lua text, and the tests then read its controls, call "SaveVolumes" and check what
// reached the preferences.
class OptionsTest : public fwtest::WindowTest {
 protected:
  // The encryption key and the file roots are set before the TPrefs is made, so that it and the
  // second readers in the tests work with the same key and scratch folder.
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    SetConfig(kSettingEncryptionKey, "options-test-key");
    user = thornmere_test::ScratchFolder("thornmere-options");
    std::filesystem::create_directories(user);
    SetFileRoots(TString(user.string().c_str()), TString(user.string().c_str()), TString());
    prefs = std::make_unique<TPrefs>(true);
    RegisterFrameworkWindows(manager.get());
    RegisterFrontEndWindows(manager.get());
  }
  // Player lends the audio code a bare pointer to prefs, so that pointer is taken back before
  // prefs is destroyed.
  void TearDown() override {
    SetAudioPreferences(nullptr);
    prefs.reset();
    SetFileRoots(TString(), TString(), TString());
    cControlCommands::Destroy();
    cContextManager::Destroy();
    fwtest::WindowTest::TearDown();
    std::error_code error;
    // With an error_code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(user, error);
  }
  // Player 1 is current.
  void Player(int sfx, int music, int ambient, int soundOff) {
    // The third argument picks the player: "curuser" belongs to no single player and goes under
    // -1, the levels go under player 1. Levels are whole thousandths, so 250 stands for a slider
    // at 0.25.
    prefs->SetInt("curuser", 1, -1, false);
    prefs->SetInt("soundlevel", sfx, 1, false);
    prefs->SetInt("musiclevel", music, 1, false);
    prefs->SetInt("ambientlevel", ambient, 1, false);
    prefs->SetInt("soundoff", soundOff, 1, false);
    SetAudioPreferences(prefs.get());
  }
  TOptions* Open(bool withAmbient = true) {
    // "fullscreen" starts switched on in the script, so a test that finds it off knows the window
    // itself set it.
    std::string code =
        "MakeDialog{ OptionsWindow{ name = 'options', x = 200, y = 200, w = 300, h = 300,"
        " Button{ name = 'fullscreen', type = kToggle, on = true, w = 20, h = 20 },"
        " Button{ name = 'mutebox', type = kToggle, y = 30, w = 20, h = 20 },"
        " Slider{ name = 'sfxlevelslider', y = 60, w = 200, h = 20 },"
        " Slider{ name = 'musiclevelslider', y = 90, w = 200, h = 20 },";
    if (withAmbient) code += " Slider{ name = 'ambientlevelslider', y = 120, w = 200, h = 20 },";
    code += " } }";
    EXPECT_EQ(Lua(code), "");
    return FindAs<TOptions>("options");
  }
  // Neither helper checks that the control was found, so ask only for names the open dialog has;
  // after Open(false) that excludes "ambientlevelslider".
  TSlider* SliderOf(const char* name) { return Find(name)->CastToSlider(); }
  bool On(const char* name) { return Find(name)->CastToButton()->IsOn(); }

  std::filesystem::path user;
  // Owned here; the audio code only borrows it once Player has run.
  std::unique_ptr<TPrefs> prefs;
};

TEST_F(OptionsTest, ControlsShowTheCurrentPlayersSettings) {
  struct Case {
    int sfx, music, ambient, soundOff;
    bool muted;
  } cases[] = {
      {1000, 0, 500, 1, true}, {250, 600, 750, 0, false}, {750, 600, 750, 2, false},  // only 1 means muted
  };
  for (const Case& c : cases) {
    // The preferences must be in place before Open, because the controls are filled while the
    // dialog is built.
    Player(c.sfx, c.music, c.ambient, c.soundOff);
    // Each case gets its own modal level, popped at the end, so the lookups by name find this
    // round's controls and not the last one's.
    Run("PushModal('case')");
    TOptions* options = Open();
    ASSERT_NE(options, nullptr);
    EXPECT_FLOAT_EQ(SliderOf("sfxlevelslider")->GetValue(), c.sfx / 1000.0f);
    EXPECT_FLOAT_EQ(SliderOf("musiclevelslider")->GetValue(), c.music / 1000.0f);
    EXPECT_FLOAT_EQ(SliderOf("ambientlevelslider")->GetValue(), c.ambient / 1000.0f);
    EXPECT_EQ(On("mutebox"), c.muted) << "soundoff " << c.soundOff;
    EXPECT_FALSE(On("fullscreen")) << "the platform shows a window here";
    Run("PopModal()");
  }
}

TEST_F(OptionsTest, SaveVolumesStoresTruncatedLevels) {
  Player(750, 600, 750, 0);
  // The values tell truncation from rounding: 0.7499 x 1000 is 749.9 and stores 749, and 0.0019
  // gives 1.9 and stores 1, where rounding would give 750 and 2.
  struct Case {
    float value;
    int stored;
  } cases[] = {{0.5f, 500}, {0.7499f, 749}, {1.0f, 1000}, {0.0f, 0}, {0.0019f, 1}};
  TOptions* options = Open();
  ASSERT_NE(options, nullptr);
  for (const Case& c : cases) {
    // The two sliders differ in SetValue's second argument, yet both levels must be stored alike.
    SliderOf("musiclevelslider")->SetValue(c.value, false);
    SliderOf("sfxlevelslider")->SetValue(c.value, true);
    ASSERT_EQ(Lua("SaveVolumes()"), "");
    // A second reader of the file sees what was stored.
    TPrefs reread(false);
    // The default of -1 is no possible level, so a missing entry cannot pass for a stored 0.
    EXPECT_EQ(reread.GetInt("musiclevel", -1, 1), c.stored) << c.value;
    EXPECT_EQ(reread.GetInt("soundlevel", -1, 1), c.stored) << c.value;
    EXPECT_EQ(reread.GetInt("ambientlevel", -1, 1), 750);
  }
}

TEST_F(OptionsTest, WithoutTheAmbientSliderTheOthersStillWork) {
  Player(300, 400, 900, 0);
  ASSERT_NE(Open(false), nullptr);
  EXPECT_FLOAT_EQ(SliderOf("sfxlevelslider")->GetValue(), 0.3f);
  SliderOf("sfxlevelslider")->SetValue(0.25f, false);
  ASSERT_EQ(Lua("SaveVolumes()"), "");
  TPrefs reread(false);
  EXPECT_EQ(reread.GetInt("soundlevel", -1, 1), 250);
  EXPECT_EQ(reread.GetInt("musiclevel", -1, 1), 400);
  // With no slider to read, the ambient level must keep its earlier 900 and not fall to 0 or a
  // default.
  EXPECT_EQ(reread.GetInt("ambientlevel", -1, 1), 900);
}

// Player is not called here, so the audio code is never handed the fixture's prefs.
TEST_F(OptionsTest, WithoutPreferencesTheDefaultsShowAndNothingIsStored) {
  TOptions* options = Open();
  ASSERT_NE(options, nullptr);
  EXPECT_FLOAT_EQ(SliderOf("sfxlevelslider")->GetValue(), 0.75f);
  EXPECT_FLOAT_EQ(SliderOf("musiclevelslider")->GetValue(), 0.6f);
  EXPECT_FLOAT_EQ(SliderOf("ambientlevelslider")->GetValue(), 0.75f);
  EXPECT_FALSE(On("mutebox"));
  ASSERT_EQ(Lua("SaveVolumes()"), "");
  EXPECT_NE(LogText().find("the volumes are not stored"), std::string::npos);
}

TEST_F(OptionsTest, TheScriptFunctionGoesWithTheWindow) {
  Player(750, 600, 750, 0);
  TOptions* options = Open();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(Global("SaveVolumes"), "<function>");
  EXPECT_TRUE(options->IsKindOf(cWindowExt::GetCreator()));
  EXPECT_TRUE(options->IsKindOf(TWindow::GetCreator()));
  TWindow::Destroy(options);
  EXPECT_EQ(Global("SaveVolumes"), "<nil>");
}

// With the player profiles, "SaveVolumes" also rewrites the embedded
// movies' volume file from the stored levels (100 x (L / 1000)^3) and loads
// it into the string table, where it said 21 for the default music level.
TEST_F(OptionsTest, SaveVolumesRewritesTheMovieVolumeFile) {
  cProfileManager::Create()->CreateNewUser(TString("Ann"));
  // The default music level of 600 gives 100 x 0.6^3 = 21.6, cut to 21.
  ASSERT_EQ(GetStringTable()->GetString(TString("FLASH_musicvolume")), TString("21"));
  ASSERT_NE(Open(), nullptr);
  SliderOf("musiclevelslider")->SetValue(1.0f, false);
  SliderOf("sfxlevelslider")->SetValue(0.5f, false);
  ASSERT_EQ(Lua("SaveVolumes()"), "");
  std::ifstream in(user / "flashvolume.xml", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The value's cell must follow directly after the name's, and the closing "<" keeps a longer
  // number such as 1000 from matching.
  EXPECT_NE(
      file.find("FLASH_musicvolume</Data></Cell>\n<Cell ss:StyleID=\"s21\"><Data ss:Type=\"String\">100<"),
      std::string::npos)
      << file;
  EXPECT_EQ(GetStringTable()->GetString(TString("FLASH_musicvolume")), TString("100"));
  // A slider at 0.5 stores 500, and 100 x 0.5^3 = 12.5 is cut to 12.
  EXPECT_EQ(GetStringTable()->GetString(TString("FLASH_sfxvolume")), TString("12"));
  cProfileManager::Destroy();
  CWFacebook::TFacebookManager::Shutdown();
  // The string table now holds this test's volumes; resetting it keeps them out of later tests.
  ResetStringTable();
}

}  // namespace
