// The player choice window with real profiles in a scratch data folder: the
// players handed to the dialog's script, the selected button and its name,
// the shadow label, the redraw timer and the script globals. Names that
// would break a script text (quotes, backslashes, "]]", line breaks, control
// bytes, a zero byte, invalid UTF-8, an attempt to run code) reach the
// script as the stored bytes, run both by our interpreter and by Debian's
// lua5.1, and run nothing else.
#include "game/shell/frontend/choose_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/services/social/social_manager.h"
#include "engine/ui/text_window.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/shell/frontend/frontend_windows.h"
#include "tests/game/framework/framework_window_support.h"

namespace {

namespace fs = std::filesystem;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The names of the test: every kind that breaks naive quoting.
const std::vector<std::string>& AwkwardNames() {
  static const std::vector<std::string> names = {
      "O'Hara",
      "say \"hi\"",
      "back\\slash",
      "]]",
      "two\nlines",
      "carriage\rreturn",
      std::string("zero\0byte", 9),
      "bell\a\x01"
      "7",
      "\xff\xfe\xc3",
      "'); x=1 --",
      "\\'); x=1 --",
      "Ann",
  };
  return names;
}

// What UpdatePlayerChoices receives, written by the recording function:
// "current count" then one hex name per line.
constexpr char kRecorder[] = R"(
function hex(s)
  return (string.gsub(s, ".", function(c) return string.format("%02x", string.byte(c)) end))
end
function UpdatePlayerChoices(current, count, names, first)
  local out = current .. " " .. count
  if first then
    out = out .. " from " .. first
  end
  for i = 1, table.getn(names) do
    out = out .. "\n" .. hex(names[i])
  end
  recorded = out
end
)";

class ChoosePlayerTest : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    data_ = thornmere_test::ScratchFolder("thornmere-choose");
    fs::create_directories(data_ / "user");
    SetFileRoots(TString((data_ / "user").string().c_str()), TString(), TString());
    SetConfig(kSettingEncryptionKey, "Ch00sePlayer");
    SetConfig(kSettingInstallKey, "choose-test");
    RegisterFrontEndWindows(manager.get());
    profiles = cProfileManager::Create();
    profiles->SetCurrentUser(profiles->GetCurrentUser());
    Run(kRecorder);
  }
  void TearDown() override {
    cProfileManager::Destroy();
    CWFacebook::TFacebookManager::Shutdown();
    fwtest::WindowTest::TearDown();
    SetFileRoots(TString(), TString(), TString());
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }
  // The dialog: the window with ten radio buttons and a shadowed label.
  TChoosePlayer* Open() {
    std::string buttons;
    for (int i = 0; i < kPlayerButtons; ++i)
      buttons += "Button{ name = 'button" + std::to_string(i) + "', type = kRadio, w = 20, h = 20 }, ";
    EXPECT_EQ(
        Lua("recorded = nil MakeDialog{ ChoosePlayerWindow{ name = 'choose', w = 400, h = 300, " + buttons +
            "Window{ name = 'chosen', Text{ name = 'shadow_label', w = 100, h = 20 } }, "
            "Window{ name = 'plain', w = 10, h = 10 } } }"),
        "");
    return FindAs<TChoosePlayer>("choose");
  }
  // The stored names as the profile object reads them back.
  std::vector<std::string> StoredNames(int upTo) {
    std::vector<std::string> out;
    for (int i = 0; i < upTo; ++i) out.push_back(profiles->GetUserName(i).CStr());
    return out;
  }

  fs::path data_;
  cProfileManager* profiles = nullptr;
};

TEST_F(ChoosePlayerTest, NoPlayersGiveMinusOneZeroAndAnEmptyList) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Global("recorded"), "-1 0");
}

TEST_F(ChoosePlayerTest, AwkwardNamesArriveAsStoredAndRunNothingElse) {
  for (const std::string& name : AwkwardNames())
    profiles->CreateNewUser(TString(name.data(), static_cast<int>(name.size())));
  ASSERT_EQ(profiles->GetNumUsers(), 12);
  profiles->SetCurrentUser(3);
  const std::vector<std::string> stored = StoredNames(10);
  // The zero byte ends the stored name.
  EXPECT_EQ(stored[6], "zero");
  std::string expected = "3 12";
  for (const std::string& name : stored) expected += "\n" + Hex(name);

  Run("x = nil");
  TChoosePlayer* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Global("recorded"), expected) << "our interpreter";
  EXPECT_EQ(Global("x"), "<nil>");

  // The same call text under the reference interpreter.
  const char* const kReference = "/usr/bin/lua5.1";
  if (!fs::exists(kReference)) GTEST_SKIP() << "lua5.1 is not installed";
  std::vector<TString> names;
  for (int i = 0; i < 10; ++i) names.push_back(profiles->GetUserName(i));
  const TString call = PlayerChoicesCall(profiles->GetCurrentUser(), profiles->GetNumUsers(), names);
  const fs::path program = data_ / "choices.lua";
  {
    std::ofstream out(program, std::ios::binary);
    out << kRecorder << "x = nil\n" << call.CStr() << "\nio.write(recorded, '\\n', tostring(x), '\\n')\n";
  }
  FILE* pipe = popen((std::string(kReference) + " " + program.string()).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output, expected + "\nnil\n") << "Debian's lua5.1";
}

// More than ten players (a file from elsewhere) are shown ten at a time:
// the dialog opens on the current player's ten, its buttons stand for the
// players of the page shown, and the page turns within the players.
TEST_F(ChoosePlayerTest, MoreThanTenPlayersAreShownTenAtATimeFromTheCurrentOnesPage) {
  for (int i = 1; i <= 12; ++i) profiles->CreateNewUser(TString::Format("P%d", i));
  profiles->SetCurrentUser(11);
  TChoosePlayer* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Global("recorded"), "11 12 from 10\n" + Hex("P11") + "\n" + Hex("P12"));
  EXPECT_EQ(dialog->GetFirstShown(), 10);
  EXPECT_EQ(dialog->GetCurrentSelectedUser(), 10) << "none checked: the page's first";
  Run("SetButtonToggleState('button1', true)");
  EXPECT_EQ(dialog->GetCurrentSelectedUser(), 11);
  EXPECT_EQ(dialog->GetSelectedPlayerName(), TString("P12"));

  std::string firstTen = "11 12";
  for (int i = 1; i <= 10; ++i) firstTen += "\n" + Hex("P" + std::to_string(i));
  struct Turn {
    int step;
    int first;
  } turns[] = {{-1, 0}, {-5, 0}, {7, 10}, {-1, 0}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.step);
    Run("ShowPlayerPage(" + std::to_string(t.step) + ")");
    EXPECT_EQ(dialog->GetFirstShown(), t.first);
  }
  EXPECT_EQ(Global("recorded"), firstTen) << "the first page is handed over as a player choice always was";
  Run("SetButtonToggleState('button1', false) SetButtonToggleState('button3', true)");
  EXPECT_EQ(dialog->GetCurrentSelectedUser(), 3);
  // Players removed from the page shown: it goes back to the last one left.
  Run("ShowPlayerPage(1)");
  profiles->DeleteUser(11);
  profiles->DeleteUser(10);
  Run("SetPlayerChoices()");
  EXPECT_EQ(dialog->GetFirstShown(), 0);
}

TEST_F(ChoosePlayerTest, SelectedButtonNameAndShadowLabel) {
  for (const char* name : {"Ann", "Bob", "Cy"}) profiles->CreateNewUser(TString(name));
  TChoosePlayer* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // None checked: the first player.
  EXPECT_EQ(dialog->GetCurrentSelectedUser(), 0);
  EXPECT_EQ(dialog->GetSelectedPlayerName(), TString("Ann"));
  Run("SetButtonToggleState('button2', true)");
  EXPECT_EQ(Lua("n = GetCurrentSelectedUser() name = GetSelectedPlayerName()"), "");
  EXPECT_EQ(Global("n"), "2");
  EXPECT_EQ(Global("name"), "Cy");
  // A checked button without a player has no name.
  Run("SetButtonToggleState('button2', false) SetButtonToggleState('button7', true)");
  EXPECT_EQ(dialog->GetCurrentSelectedUser(), 7);
  EXPECT_EQ(dialog->GetSelectedPlayerName(), TString());

  auto* shadow = dynamic_cast<TText*>(Find("shadow_label"));
  ASSERT_NE(shadow, nullptr);
  Run("SetShadowLabel('chosen', 'Bob')");
  EXPECT_EQ(shadow->GetText(), TString("Bob"));
  // A child without a shadow label, or no such child: nothing changes.
  Run("SetShadowLabel('plain', 'x') SetShadowLabel('missing', 'y')");
  EXPECT_EQ(shadow->GetText(), TString("Bob"));
}

TEST_F(ChoosePlayerTest, AsksForRedrawsOnItsTimerAndItsGlobalsGoWithIt) {
  TChoosePlayer* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->GetExistingAnimTask(), nullptr) << "the redraw timer is armed";
  manager->HandleEvent(wtest::Event(kEventIdle));
  ASSERT_FALSE(manager->IsRedrawRequested());
  EXPECT_TRUE(dialog->Update());
  EXPECT_TRUE(manager->IsRedrawRequested());
  Run("PopModal('dlg')");
  manager->HandleEvent(wtest::Event(kEventIdle));
  for (const char* name :
       {"SetPlayerChoices", "GetCurrentSelectedUser", "GetSelectedPlayerName", "SetShadowLabel"})
    EXPECT_EQ(Global(name), "<nil>") << name;
}

}  // namespace
