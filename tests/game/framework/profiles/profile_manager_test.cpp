// The players' profiles on real preferences in a scratch data folder, with
// a sound manager on the virtual device: a fresh install, new players and
// their inherited volumes, deleting, muting, the game variables reloaded
// per player, medals and scores, the script globals, the volume file's bytes
// against a single-precision model in Python, and the mended faults (a
// stored player that does not exist, levels beyond their range, a pop that
// never shrinks the modal stack, the preferences saved when the object goes,
// a stored sound switch at the integer range's ends, scores without a
// current player or after a rename, names with a zero byte or too long).
#include "game/framework/profiles/profile_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/player_data.h"
#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/lua/lua.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/services/social/social_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/string_table.h"
#include "game/framework/vars/context_manager.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileKey = "Pr0filesKey1";

// Game variables of the tests: a counter the players keep.
constexpr char kContexts[] = R"(<contexts>
  <independent><already_played val="0"/><apples val="2"/></independent>
  <game_state><money/></game_state>
  <phases><current_/></phases>
</contexts>)";

struct Recorder : cContextListener {
  void OnContextChanged(const TString& name, int oldValue, int newValue) override {
    heard.push_back(std::string(name.CStr()) + ":" + std::to_string(oldValue) + ">" +
                    std::to_string(newValue));
  }
  std::vector<std::string> heard;
};

class ProfilesTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    dir_ = thornmere_test::ScratchFolder("thornmere-profiles");
    fs::create_directories(dir_ / "user");
    fs::create_directories(dir_ / "common");
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options);
    LibraryTest::SetUp();
    SetFileRoots(TString((dir_ / "user").string().c_str()), TString((dir_ / "common").string().c_str()),
                 TString());
    SetConfig(kSettingEncryptionKey, kProfileKey);
    SetConfig(kSettingInstallKey, "profiles-test");
    TSoundManagerOptions sound;
    sound.device = TSoundDeviceKind::kVirtual;
    sound.time = &clock;
    sound.startThread = false;
    InstallSound([sound] { return std::make_unique<TSoundManager>(sound); });
    scope.Platform()->InitSound();
    ASSERT_NE(TSoundManager::Get(), nullptr);
  }
  void TearDown() override {
    cProfileManager::Destroy();
    cContextManager::Destroy();
    CWFacebook::TFacebookManager::Shutdown();
    LibraryTest::TearDown();
    TPlatform::SetSoundMaker({});
    SetFileRoots(TString(), TString(), TString());
    ResetStringTable();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A profile object as start-up makes it: the game mode, then the player
  // the file names current.
  cProfileManager* Start() {
    cProfileManager* p = cProfileManager::Create();
    p->SetCurrentGameMode(0);
    p->SetCurrentUser(p->GetCurrentUser());
    return p;
  }
  static TPrefs& Prefs() { return *cProfileManager::GetInstance()->GetPrefs(); }
  static int Stored(const char* key, int user) { return Prefs().GetInt(TString(key), -99, user); }
  static float Volume(int type) { return TSoundManager::Get()->GetVolume(type); }
  // The master volume: the volume of a type nobody set.
  static float Master() { return Volume(4242); }
  std::string FlashFile() const {
    std::ifstream in(dir_ / "user" / "flashvolume.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(ProfilesTest, FreshInstallHasNoPlayerDefaultVolumesAndTheStoryMode) {
  cProfileManager* p = Start();
  EXPECT_EQ(p->GetNumUsers(), 0);
  EXPECT_EQ(p->GetCurrentUser(), -1);
  EXPECT_EQ(Stored("curuser", -1), -1) << "start-up stores the current player";
  EXPECT_EQ(p->GetCurrentGameMode(), 0);
  EXPECT_EQ(p->GetLKGameModeName(0), TString("story"));
  p->ApplyVolumes();
  EXPECT_FLOAT_EQ(Volume(kSoundTypeEffects), 0.75f);
  EXPECT_FLOAT_EQ(Volume(kSoundTypeUntyped), 0.75f);
  EXPECT_FLOAT_EQ(Volume(kSoundTypeMusic), 0.6f);
  EXPECT_FLOAT_EQ(Volume(kSoundTypeAmbient), 0.75f);
  EXPECT_FLOAT_EQ(Master(), 1.0f);
  // Without a player the shared block's levels count.
  Prefs().SetInt(TString("musiclevel"), 300, -1, false);
  p->ApplyVolumes();
  EXPECT_FLOAT_EQ(Volume(kSoundTypeMusic), 0.3f);
}

TEST_F(ProfilesTest, NewPlayerTakesTheVolumesOfThePlayerCurrentBefore) {
  cProfileManager* p = Start();
  Prefs().SetInt(TString("soundlevel"), 300, -1, false);
  Prefs().SetInt(TString("soundoff"), 1, -1, false);
  p->CreateNewUser(TString("Ann"));
  EXPECT_EQ(p->GetNumUsers(), 1);
  EXPECT_EQ(p->GetCurrentUser(), 0);
  EXPECT_EQ(p->GetCurrentUserName(), TString("Ann"));
  EXPECT_EQ(Stored("soundlevel", 0), 300);
  EXPECT_EQ(Stored("musiclevel", 0), 600);
  EXPECT_EQ(Stored("ambientlevel", 0), 750);
  EXPECT_EQ(Stored("soundoff", 0), 1);
  EXPECT_FLOAT_EQ(Master(), 0.0f) << "the copied mute switch is applied";
  Prefs().SetInt(TString("soundoff"), 0, 0, false);
  p->ApplyVolumes();
  EXPECT_FLOAT_EQ(Volume(kSoundTypeEffects), 0.3f);
  // Ann's levels pass to the next new player.
  Prefs().SetInt(TString("musiclevel"), 100, 0, false);
  p->CreateNewUser(TString("Bob"));
  EXPECT_EQ(p->GetCurrentUser(), 1);
  EXPECT_EQ(Stored("musiclevel", 1), 100);
  EXPECT_TRUE(p->IsNameInUse(TString("Bob")));
  EXPECT_FALSE(p->IsNameInUse(TString("bob")));
  // Every write is in the file at once.
  TPrefs reread(false);
  EXPECT_EQ(reread.GetUserCount(), 2);
  EXPECT_EQ(reread.GetString(TString("name"), TString(), 1), TString("Bob"));
}

// Removing the current player makes the one before current, or the last
// one left; removing another player keeps the current one.
TEST_F(ProfilesTest, DeletingKeepsTheCurrentPlayerOrMakesTheFormerOrLastCurrent) {
  struct Case {
    const char* what;
    int players, current, removed;
    int expectedCount, expectedCurrent;
    std::vector<std::string> names;
  } cases[] = {
      {"the first of three: the last remaining one", 3, 0, 0, 2, 1, {"B", "C"}},
      {"the last of three: the one before it", 3, 2, 2, 2, 1, {"A", "B"}},
      {"the only one: none", 1, 0, 0, 0, -1, {}},
      {"beyond the players: nothing removed, nobody moved", 3, 2, 7, 3, 2, {"A", "B", "C"}},
      {"one before the current: the current stays, a place down", 3, 2, 0, 2, 1, {"B", "C"}},
      {"one after the current: the current stays", 3, 0, 2, 2, 0, {"A", "B"}},
      {"one between: the current stays", 3, 2, 1, 2, 1, {"A", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cProfileManager::Destroy();
    std::error_code ignored;
    fs::remove(dir_ / "user" / "prefs.dat", ignored);
    cProfileManager* p = Start();
    for (int i = 0; i < c.players; ++i) p->CreateNewUser(TString(std::string(1, char('A' + i)).c_str()));
    p->SetCurrentUser(c.current);
    p->DeleteUser(c.removed);
    EXPECT_EQ(p->GetNumUsers(), c.expectedCount);
    EXPECT_EQ(p->GetCurrentUser(), c.expectedCurrent);
    if (c.current != c.removed && c.removed < c.players) {
      EXPECT_EQ(p->GetCurrentUserName(), TString(std::string(1, char('A' + c.current)).c_str()));
    }
    std::vector<std::string> names;
    for (int i = 0; i < p->GetNumUsers(); ++i) names.push_back(p->GetUserName(i).CStr());
    EXPECT_EQ(names, c.names);
    TPrefs reread(false);
    EXPECT_EQ(reread.GetUserCount(), c.expectedCount) << "saved at once";
  }
}

TEST_F(ProfilesTest, MuteTogglesTheSwitchAndTheMasterVolume) {
  cProfileManager* p = Start();
  p->CreateNewUser(TString("Ann"));
  p->ToggleSoundMute();
  EXPECT_EQ(Stored("soundoff", 0), 1);
  EXPECT_EQ(TGameState::GetInstance()->GetState(TString("mute")), TString("1"));
  EXPECT_FLOAT_EQ(Master(), 0.0f);
  p->ToggleSoundMute();
  EXPECT_EQ(Stored("soundoff", 0), 0);
  EXPECT_FLOAT_EQ(Master(), 1.0f);
}

// A value stored by hand swaps by its parity, without overflowing at the
// integer range's ends (logged). Adding one to 2147483647 is undefined and
// wraps to an even number in an ordinary build, which would pass by chance:
// this program runs in the sanitizer build, where the overflow stops it.
TEST_F(ProfilesTest, MuteOfAStoredSwitchOutsideZeroAndOneGoesByItsParity) {
  cProfileManager* p = Start();
  p->CreateNewUser(TString("Ann"));
  struct Case {
    int stored, toggled;
  } cases[] = {{2, 1}, {3, 0}, {2147483647, 0}, {-2147483647 - 1, 1}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Prefs().SetInt(TString("soundoff"), c.stored, 0, false);
    p->ToggleSoundMute();
    EXPECT_EQ(Stored("soundoff", 0), c.toggled);
    EXPECT_FLOAT_EQ(Master(), c.toggled ? 0.0f : 1.0f);
  }
  EXPECT_NE(LogText().find("sound switch 2147483647 is taken by its parity"), std::string::npos) << LogText();
}

// Scores and medals go under the current player's name: none is kept once
// the last player is removed (the removed name stays behind otherwise), and
// a renamed player's next score goes under the new name.
TEST_F(ProfilesTest, ScoresGoUnderTheCurrentPlayersNameOnly) {
  cProfileManager* p = Start();
  p->CreateNewUser(TString("Ann"));
  p->LogHighScore(100, true, false);
  p->DeleteUser(0);
  ASSERT_EQ(p->GetCurrentUser(), -1);
  p->LogHighScore(900, true, true);
  EXPECT_EQ(TGameState::GetInstance()->GetState(TString("LastGameHiScore")), TString("900"));
  EXPECT_NE(LogText().find("no player is current; the score 900"), std::string::npos) << LogText();
  p->CreateNewUser(TString("Bob"));
  p->ChangeCurrentUserName(TString("Rob"));
  p->LogHighScore(300, false, false);
  TLkHiscores* scores = p->GetHiscores();
  std::vector<std::string> table;
  for (int i = 0; i < scores->GetNumScores(true); ++i) {
    char name[64] = {0};
    int score = 0;
    ASSERT_TRUE(scores->GetScore(true, i, nullptr, name, sizeof name, nullptr, &score, nullptr, 0));
    table.push_back(std::string(name) + " " + std::to_string(score));
  }
  EXPECT_EQ(table, (std::vector<std::string>{"Rob 300", "Ann 100"}));
  EXPECT_EQ(p->NumEarnedMedals(), 0) << "Rob earned none";
  scores->SetParameter(1, TString());
  EXPECT_EQ(p->NumEarnedMedals(), 0) << "nothing under no name";
}

// Player names as the scripts give them: a zero byte (which would reach the
// profiles cut short) or only blanks refuse the name, a long one is shortened on a
// character boundary, each with a log line; a refused name adds no player
// and renames nobody, and a shortened one is the name in use.
TEST_F(ProfilesTest, PlayerNamesAreRefusedOrShortenedVisibly) {
  const std::string sixtyTwo(62, 'n');
  struct Case {
    const char* what;
    std::string name;
    bool added;
    std::string stored;
    const char* logged;
  } cases[] = {
      {"plain", "Ann", true, "Ann", nullptr},
      {"exactly the limit", sixtyTwo + "x", true, sixtyTwo + "x", nullptr},
      {"a two-byte character across the limit", sixtyTwo + "\xC3\xA9", true, sixtyTwo, "shortened"},
      {"far beyond any record", std::string(5 * 1024 * 1024, 'z'), true, std::string(63, 'z'), "shortened"},
      {"a zero byte", std::string("Ann\0Bob", 7), false, "",
       "CreateNewUser: a player name holding a zero byte"},
      {"only blanks", "   ", false, "", "a name of only blanks is no name"},
      {"blanks and a tab", " \t ", false, "", "a name of only blanks is no name"},
      {"blanks around a letter", "  a  ", true, "  a  ", nullptr},
  };
  auto setName = [this](const char* global, const std::string& bytes) {
    lua_pushstring(L, global);
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_settable(L, LUA_GLOBALSINDEX);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cProfileManager::Destroy();
    std::error_code ignored;
    fs::remove(dir_ / "user" / "prefs.dat", ignored);
    cProfileManager* p = Start();
    setName("gName", c.name);
    Run("CreateNewUser(gName)");
    EXPECT_EQ(p->GetNumUsers(), c.added ? 1 : 0);
    EXPECT_EQ(p->GetCurrentUser(), c.added ? 0 : -1);
    if (c.added) {
      EXPECT_EQ(std::string(p->GetCurrentUserName().CStr()), c.stored);
      Run("inUse = IsNameInUse(gName)");
      EXPECT_EQ(Global("inUse"), "true");
      TPrefs reread(false);
      EXPECT_EQ(std::string(reread.GetString(TString("name"), TString(), 0).CStr()), c.stored);
      // A refused rename keeps the name.
      setName("gOther", std::string("Eve\0", 4));
      Run("ChangeCurrentUserName(gOther)");
      EXPECT_EQ(std::string(p->GetCurrentUserName().CStr()), c.stored);
      setName("gOther", "  ");
      Run("ChangeCurrentUserName(gOther)");
      EXPECT_EQ(std::string(p->GetCurrentUserName().CStr()), c.stored);
    }
    if (c.logged) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText().substr(0, 2000);
    }
  }
  EXPECT_NE(LogText().find("ChangeCurrentUserName: a player name holding a zero byte"), std::string::npos);
}

TEST_F(ProfilesTest, ChoosingAPlayerReloadsTheGameVariablesWithNoticesOn) {
  TXmlNode config;
  config.ParseString(kContexts);
  cContextManager* vars = cContextManager::CreateFrom(config, L);
  EXPECT_FALSE(vars->GetNotify());
  cProfileManager* p = Start();
  EXPECT_TRUE(vars->GetNotify()) << "choosing a player switches the notices on";
  EXPECT_EQ(vars->GetPrefix(), TString("current_"));
  p->CreateNewUser(TString("Ann"));
  vars->SetItemCount(TString("already_played"), 1);
  vars->SetItemCount(TString("apples"), 9);
  vars->SavePersistent();
  p->CreateNewUser(TString("Bob"));
  EXPECT_EQ(vars->GetCount(TString("apples")), 2) << "a new player starts from the configured values";
  p->SetCurrentUser(0);
  EXPECT_EQ(vars->GetCount(TString("apples")), 9);
  // A listener of the reloaded store hears the changes that follow.
  Recorder recorder;
  vars->AddListener(TString("apples"), &recorder);
  vars->SupplyItem(TString("apples"), 1);
  EXPECT_EQ(recorder.heard, std::vector<std::string>{"apples:9>10"});
}

// Choosing a player (another, or the same again) first saves the counters of
// the one current; deleting a player saves the current one's while the
// indices are right, and no player's record takes another's counters.
TEST_F(ProfilesTest, ChoosingAPlayerSavesTheCurrentOneFirst) {
  TXmlNode config;
  config.ParseString(kContexts);
  cContextManager* vars = cContextManager::CreateFrom(config, L);
  cProfileManager* p = Start();
  p->CreateNewUser(TString("Ann"));
  vars->SetItemCount(TString("already_played"), 1);
  vars->SetItemCount(TString("apples"), 5);
  p->SetCurrentUser(0);  // "Not you?" and Ann again
  EXPECT_EQ(vars->GetCount(TString("apples")), 5);
  vars->SetItemCount(TString("apples"), 6);
  p->CreateNewUser(TString("Bob"));
  vars->SetItemCount(TString("already_played"), 1);
  vars->SetItemCount(TString("apples"), 30);
  p->CreateNewUser(TString("Cid"));
  vars->SetItemCount(TString("already_played"), 1);
  vars->SetItemCount(TString("apples"), 40);
  p->SetCurrentUser(0);
  EXPECT_EQ(vars->GetCount(TString("apples")), 6);
  p->SetCurrentUser(2);
  EXPECT_EQ(vars->GetCount(TString("apples")), 40);
  // Bob goes; Cid (now player 1) stays current with his own counters, and
  // Ann keeps hers.
  vars->SetItemCount(TString("apples"), 41);
  p->DeleteUser(1);
  EXPECT_EQ(p->GetCurrentUser(), 1);
  EXPECT_EQ(p->GetCurrentUserName(), TString("Cid"));
  EXPECT_EQ(vars->GetCount(TString("apples")), 41);
  p->SetCurrentUser(0);
  EXPECT_EQ(vars->GetCount(TString("apples")), 6);
}

TEST_F(ProfilesTest, ScoresAndMedalsOfTheCurrentPlayer) {
  cProfileManager* p = Start();
  p->CreateNewUser(TString("Ann"));
  p->LogHighScore(1234, true, true);
  EXPECT_EQ(TGameState::GetInstance()->GetState(TString("LastGameHiScore")), TString("1234"));
  EXPECT_EQ(p->NumEarnedMedals(), 2);
  EXPECT_EQ(p->NumMedalsToSubmit(), 2);
  EXPECT_EQ(p->GetMedalName(0), TString("cobbleway_medal1"));
  EXPECT_EQ(p->GetMedalType(0), 0);
  EXPECT_EQ(p->GetMedalName(1), TString("cobbleway_medal2"));
  EXPECT_EQ(p->GetMedalType(1), 1);
  EXPECT_EQ(p->GetMedalGameData(1), TString("12345"));
  EXPECT_EQ(p->GetMedalGameMode(0), TString("story"));
  EXPECT_EQ(p->GetMedalName(2), TString());
  EXPECT_EQ(p->GetMedalType(2), -1);
  // The name table.
  EXPECT_EQ(p->GetLKMedalName(0), TString("cobbleway_medal1"));
  EXPECT_EQ(p->GetLKMedalName(1), TString("cobbleway_medal2"));
  EXPECT_EQ(p->GetLKMedalName(-1), TString());
  EXPECT_EQ(p->GetLKMedalName(2), TString());
  EXPECT_EQ(p->GetLKGameModeName(1), TString());
  // Another player has none of Ann's medals.
  p->CreateNewUser(TString("Bob"));
  EXPECT_EQ(p->NumEarnedMedals(), 0);
}

TEST_F(ProfilesTest, OnlyModeZeroIsAGameMode) {
  cProfileManager* p = cProfileManager::Create();
  EXPECT_EQ(p->GetCurrentGameMode(), -1);
  p->SetCurrentGameMode(1);
  EXPECT_EQ(p->GetCurrentGameMode(), -1);
  p->SetCurrentGameMode(0);
  EXPECT_EQ(p->GetCurrentGameMode(), 0);
  p->SetCurrentGameMode(1);
  EXPECT_EQ(p->GetCurrentGameMode(), 0);
}

TEST_F(ProfilesTest, ScriptFunctionsReachTheProfilesAndGoWithThem) {
  Start();
  Run("CreateNewUser('Zoe') CreateNewUser('Yan') n = GetNumUsers() used = IsNameInUse('Zoe') "
      "SetCurrentUser(0) ChangeCurrentUserName('Zed') mode = GetLKGameModeName(0) medal = GetLKMedalName(1) "
      "pre = IsPreRelease() full = ToggleFullScreen()");
  EXPECT_EQ(Global("n"), "2");
  EXPECT_EQ(Global("used"), "true");
  EXPECT_EQ(cProfileManager::GetInstance()->GetUserName(0), TString("Zed"));
  EXPECT_EQ(Global("mode"), "story");
  EXPECT_EQ(Global("medal"), "cobbleway_medal2");
  EXPECT_EQ(Global("pre"), "false");
  // No display to switch: refused, nothing stored.
  EXPECT_EQ(Global("full"), "false");
  EXPECT_EQ(Stored("fullscreen", -1), -99);
  cProfileManager::Destroy();
  for (const char* name :
       {"ToggleFullScreen", "ToggleSoundMute",       "SetCurrentGameMode", "GetNumUsers",    "CreateNewUser",
        "SetCurrentUser",   "ChangeCurrentUserName", "DeleteUser",         "IsNameInUse",    "QuitToMainMenu",
        "LogHighScore",     "NumMedalsToSubmit",     "NumEarnedMedals",    "GetMedalName",   "GetMedalType",
        "GetMedalGameMode", "GetMedalGameData",      "GetLKGameModeName",  "GetLKMedalName", "IsPreRelease"})
    EXPECT_EQ(Global(name), "<nil>") << name;
}

// The volume file against a model written from the file's description: the
// percentage is 100 x (L / 1000)^3 in single precision, truncated.
TEST_F(ProfilesTest, VolumeFileBytesMatchASinglePrecisionModel) {
  struct Case {
    const char* what;
    int music, sound, voice;  // -1: not stored
    bool muted;
    const char* voiceover;  // the setting, or null
  } cases[] = {
      {"defaults", -1, -1, -1, false, nullptr},
      {"full, silent, half", 1000, 0, 500, false, nullptr},
      {"beyond the range: taken at its ends", 5000, -20, 999, false, nullptr},
      {"odd levels", 333, 871, 1, false, nullptr},
      {"muted", 1000, 1000, 1000, true, nullptr},
      {"no voice-over", 1000, 600, 750, false, "0"},
      {"voice-over on", 1000, 600, 750, false, "1"},
  };
  std::string input;
  for (const Case& c : cases) {
    input += std::to_string(c.music < 0 ? 600 : c.music) + " " + std::to_string(c.sound < 0 ? 750 : c.sound) +
             " " + std::to_string(c.voice < 0 ? 750 : c.voice) + " " + (c.muted ? "1" : "0") + " " +
             (c.voiceover ? c.voiceover : "-") + "\n";
  }
  const auto model = thornmere_test::RunPython(R"(
import struct, sys
def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]
def percent(level):
    l = f32(min(1000, max(0, level)) / 1000.0)
    return int(f32(100.0 * f32(f32(l * l) * l)))
def row(label, value):
    return ('<Row>\n<Cell ss:StyleID="s21"><Data ss:Type="String">%s</Data></Cell>\n'
            '<Cell ss:StyleID="s21"><Data ss:Type="String">%d</Data></Cell>\n</Row>' % (label, value))
out = []
for line in open(sys.argv[1]):
    music, sound, voice, muted, voiceover = line.split()
    values = [percent(int(music)), percent(int(sound)), percent(int(voice))]
    if muted == '1':
        values = [0, 0, 0]
    elif voiceover != '-' and voiceover != '1':
        values[2] = 0
    text = '%s\n%s\n%s\n' % (row('FLASH_musicvolume', values[0]), row('FLASH_sfxvolume', values[1]),
                               row('FLASH_voxvolume', values[2]))
    out.append(text.encode().hex())
print('\n'.join(out))
)",
                                               input);
  if (!model) GTEST_SKIP() << "no /usr/bin/python3";
  std::vector<std::string> expected;
  {
    std::istringstream lines(*model);
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
  }
  ASSERT_EQ(expected.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    cProfileManager::Destroy();
    std::error_code ignored;
    fs::remove(dir_ / "user" / "prefs.dat", ignored);
    cProfileManager* p = Start();
    p->CreateNewUser(TString("Ann"));
    if (c.music >= 0) Prefs().SetInt(TString("musiclevel"), c.music, 0, false);
    if (c.sound >= 0) Prefs().SetInt(TString("soundlevel"), c.sound, 0, false);
    if (c.voice >= 0) Prefs().SetInt(TString("volevel"), c.voice, 0, false);
    TGameState::GetInstance()->SetStateInt(TString("mute"), c.muted ? 1 : 0);
    // An empty setting counts as absent.
    SetConfig(TString("voiceoveractive"), c.voiceover ? c.voiceover : "");
    p->SaveFlashVolumes();
    std::string hex;
    for (unsigned char ch : FlashFile()) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    EXPECT_EQ(hex, expected[i]) << FlashFile();
  }
  // The file is loaded into the string table.
  EXPECT_EQ(GetStringTable()->GetString(TString("FLASH_musicvolume")), TString("100"));
  EXPECT_EQ(GetStringTable()->GetString(TString("FLASH_voxvolume")), TString("42"));
}

TEST_F(ProfilesTest, StoredPlayerThatDoesNotExistReadsAsNone) {
  cProfileManager* p = Start();
  p->CreateNewUser(TString("Ann"));
  p->CreateNewUser(TString("Bob"));
  for (int stored : {2, 5, -2, -100}) {
    SCOPED_TRACE(stored);
    Prefs().SetInt(TString("curuser"), stored, -1, false);
    EXPECT_EQ(p->GetCurrentUser(), -1);
    // A rename then goes to no player: the two keep their names and no
    // nameless third appears.
    p->ChangeCurrentUserName(TString("Ghost"));
    EXPECT_EQ(p->GetNumUsers(), 2);
  }
  EXPECT_EQ(p->GetUserName(0), TString("Ann"));
  EXPECT_EQ(p->GetUserName(1), TString("Bob"));
  EXPECT_NE(LogText().find("is not one of the 2 players; none is current"), std::string::npos) << LogText();
  // Choosing a player below -1 or from the count up changes nothing.
  p->SetCurrentUser(1);
  p->SetCurrentUser(-3);
  p->SetCurrentUser(2);
  EXPECT_EQ(p->GetCurrentUser(), 1);
  EXPECT_NE(LogText().find("player -3 does not exist"), std::string::npos) << LogText();
}

TEST_F(ProfilesTest, LevelsBeyondTheirRangeAreTakenAtTheNearerEnd) {
  cProfileManager* p = Start();
  p->CreateNewUser(TString("Ann"));
  Prefs().SetInt(TString("soundlevel"), 99999, 0, false);
  Prefs().SetInt(TString("musiclevel"), -5, 0, false);
  Prefs().SetInt(TString("ambientlevel"), 2147483647, 0, false);
  p->ApplyVolumes();
  EXPECT_FLOAT_EQ(Volume(kSoundTypeEffects), 1.0f);
  EXPECT_FLOAT_EQ(Volume(kSoundTypeMusic), 0.0f);
  EXPECT_FLOAT_EQ(Volume(kSoundTypeAmbient), 1.0f);
  // The default levels and half a level.
  EXPECT_EQ(FlashVolumePercent(600), 21);
  EXPECT_EQ(FlashVolumePercent(750), 42);
  EXPECT_EQ(FlashVolumePercent(500), 12);
  EXPECT_EQ(FlashVolumePercent(2147483647), 100);
  EXPECT_EQ(FlashVolumePercent(-2147483647 - 1), 0);
}

// A window whose children, told that their modal window was popped, push a
// new one in its place: popping to the main menu would never end.
class Reopener : public TWindow {
 public:
  // Bounded, so that a loop without the guard ends (at the root) and fails.
  static inline int budget = 0;
  void OnModalPopped() override {
    if (budget <= 0) return;
    --budget;
    if (TWindowManager* wm = TWindowManager::GetInstance()) {
      auto* again = new TWindow();
      again->SetName(TString("again"));
      auto* child = new Reopener();
      again->AddChild(child, false);
      wm->PushModal(again);
    }
  }
};

TEST_F(ProfilesTest, QuitToMainMenuPopsToTheRootAndStopsAtAPopThatReopens) {
  cProfileManager* p = Start();
  for (const char* name : {"menu", "options", ""}) {
    auto* w = new TWindow();
    w->SetName(TString(name));
    manager->PushModal(w);
  }
  ASSERT_EQ(manager->GetModalStack().size(), 4u);
  p->QuitToMainMenu();
  EXPECT_EQ(manager->GetTopModal(), root);
  // One that comes back every time it is popped.
  Reopener::budget = 50;
  auto* w = new TWindow();
  w->SetName(TString("stubborn"));
  w->AddChild(new Reopener(), false);
  manager->PushModal(w);
  p->QuitToMainMenu();
  EXPECT_EQ(manager->GetModalStack().size(), 2u);
  EXPECT_EQ(manager->GetTopModal()->GetName(), TString("again"));
  EXPECT_NE(LogText().find("QuitToMainMenu"), std::string::npos) << LogText();
  Reopener::budget = 0;
}

// A stored record without a name is not a player: it is left out when the
// preferences load (the file as it was kept aside first), the current player
// follows its record, and the game never makes one.
TEST_F(ProfilesTest, StoredRecordsWithoutANameAreNotPlayers) {
  struct Case {
    const char* what;
    int current;   // stored "curuser"
    int expected;  // the current player afterwards
    TString expectedName;
  } cases[] = {
      {"the current player after the nameless one", 3, 1, TString("Cy")},
      {"the current player before it", 0, 0, TString("Ann")},
      {"the nameless record was current", 1, -1, TString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cProfileManager::Destroy();
    std::error_code ignored;
    fs::remove(dir_ / "user" / "prefs.dat", ignored);
    fs::remove(dir_ / "user" / "prefs.dat.damaged-1", ignored);
    {
      // Ann, a record with progress but no name, an empty name, then Cy.
      TPrefs writer(true);
      writer.SetString(TString("name"), TString("Ann"), 0, false);
      writer.SetString(TString("soundlevel"), TString("100"), 1, false);
      writer.SetString(TString("name"), TString(), 2, false);
      writer.SetString(TString("name"), TString("Cy"), 3, false);
      writer.SetInt(TString("curuser"), c.current, -1, false);
      ASSERT_TRUE(writer.Save());
    }
    std::ifstream in(dir_ / "user" / "prefs.dat", std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ResetPlayerDataNotices();
    cProfileManager* p = Start();
    ASSERT_EQ(p->GetNumUsers(), 2);
    EXPECT_EQ(p->GetUserName(0), TString("Ann"));
    EXPECT_EQ(p->GetUserName(1), TString("Cy"));
    EXPECT_EQ(p->GetCurrentUser(), c.expected);
    EXPECT_EQ(p->GetCurrentUserName(), c.expectedName);
    std::ifstream kept(dir_ / "user" / "prefs.dat.damaged-1", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), before);
    TPlayerDataNotice notice;
    ASSERT_TRUE(TakePlayerDataNotice(&notice));
    EXPECT_EQ(notice.problem, TPlayerDataProblem::kKeptAside);
    EXPECT_EQ(notice.subject, TString("prefs.dat.damaged-1"));
    TPrefs reread(false);
    EXPECT_EQ(reread.GetUserCount(), 2) << "the file holds the players left";
  }
  EXPECT_NE(LogText().find("the stored player record(s) 1, 2 have no name"), std::string::npos) << LogText();

  // The game makes no nameless player, nor takes a name away.
  cProfileManager* p = cProfileManager::GetInstance();
  const int before = p->GetNumUsers();
  p->CreateNewUser(TString());
  Run("CreateNewUser('')");
  EXPECT_EQ(p->GetNumUsers(), before);
  p->SetCurrentUser(0);
  p->ChangeCurrentUserName(TString());
  Run("ChangeCurrentUserName('')");
  EXPECT_EQ(p->GetCurrentUserName(), TString("Ann"));
  ResetPlayerDataNotices();
}

TEST_F(ProfilesTest, DestroySavesWhatWasStoredWithoutSaving) {
  Start();
  Prefs().SetString(TString("unsaved"), TString("kept"), -1, false);
  cProfileManager::Destroy();
  TPrefs reread(false);
  EXPECT_EQ(reread.GetString(TString("unsaved"), TString(), -1), TString("kept"));
}

}  // namespace
