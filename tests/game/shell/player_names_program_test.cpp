// Players' names in the real program (in-process GameMain over a manual
// clock, the recording display), typed into the player choice as a player
// types them: a name holding backslashes, tags and a per cent sign is drawn
// as typed in the main menu's greeting, the player list, the chosen
// player's label and its shadow, and the removal question; a name of only
// blanks is refused with a notice, and the keys go on into the name field;
// removing a player who is not the current one keeps the current player
// (the second of three, where the rule for the current one's own removal
// would make the first current). What is drawn is read from each text
// window's layout (tests/support/drawn_text.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/shell/frontend/choose_player.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/drawn_text.h"

// Its own namespace: the folder's test files share translation units.
namespace player_names_test {

constexpr const char* kChoiceDialog = "dialogs/chooseplayer.lua";
constexpr const char* kRemoveQuestion = "dialogs/confirm_delete.lua";
constexpr int kPlayersButtonY = 428;
constexpr int kBackspace = 8;

// Two names a player may type (the field takes 20 characters): a path
// with its backslashes, and tags with a lone angle bracket; each holds a
// per cent sign, which the string table would read as an escape.
const std::string kPathName = "%C:\\dir\\n\\x\\\\";
const std::string kTagName = "Lt<b>x</b>y<%";
const std::string kPlainName = "Ann";

// What a text window of the top dialog draws, and whether any of it is
// styled.
struct Drawn {
  std::string text;
  bool styled = false;
};
Drawn DrawnIn(TWindow* modal, const char* name) {
  TWindow* found = modal ? modal->FindChild(TString(name), -1) : nullptr;
  const TText* text = found ? found->CastToText() : nullptr;
  if (!text) return {"<no text window " + std::string(name) + ">", false};
  // A text broken over lines at blanks reads with the blanks.
  return {thornmere_test::DrawnText(text, " "), thornmere_test::AnyStyledRun(text)};
}

// A label of the game's strings (the content the game runs with) with a
// mark for its first argument, read while the game runs.
std::string Label(const char* label) {
  return GetStringTable()->GetString(TString(label), TString("\x01")).CStr();
}
// The label with every mark replaced by the name.
std::string Filled(const std::string& text, const std::string& name) {
  std::string out;
  for (char c : text) {
    if (c == '\x01')
      out += name;
    else
      out += c;
  }
  return out;
}

// The player whose button is on in the player choice (-1 without it).
int Selected() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* found = wm ? wm->GetRootWindow()->FindChild(TString("choose_player"), -1) : nullptr;
  return found && found->IsKindOf(TChoosePlayer::GetCreator())
             ? static_cast<TChoosePlayer*>(found)->GetCurrentSelectedUser()
             : -1;
}

class PlayerNamesProgram : public shelltest::InProcessProgram {
 protected:
  PlayerNamesProgram() : InProcessProgram("player-names", Display::kRecording) {
    cheatMode_ = false;
    returningPlayer_ = false;
  }

  // Characters as the keyboard gives them to the focused field.
  void Type(const std::string& text) {
    for (char c : text) source_.Push(sys::MessageType::kChar, static_cast<unsigned char>(c));
  }

  bool Play(const std::vector<Step>& steps) {
    StepPlay play;
    play.maxWaits = 40000;
    play.readyHoldMs = 300;
    play.endAfterLast = true;
    play.where = [] {
      TWindow* top = TWindowManager::GetInstance()->GetTopModal();
      return "top " + shelltest::TopDialog() + ", player " + std::to_string(Selected()) +
             " chosen, named \"" + DrawnIn(top, "chosen_label").text + "\"";
    };
    return PlaySteps(steps, play);
  }
};

int Players() { return cProfileManager::GetInstance()->GetNumUsers(); }

TEST_F(PlayerNamesProgram, NamesAreDrawnAsTypedBlanksAreRefusedAndRemovingAnotherKeepsTheCurrent) {
  Drawn firstGreeting, firstShadowGreeting, firstListed, firstChosen, firstChosenShadow;
  Drawn blankNotice, greeting, listedPath, listedTags, chosenAtOpen, chosenTags, question, greetingAfter;
  std::vector<Drawn> listedAfter;
  int playersAfterBlank = -1, playersAfter = -1;
  std::string currentAfter, welcome, removal, blank;
  ASSERT_TRUE(Play({
      // A new player's first start opens on the player choice.
      {kChoiceDialog, nullptr,
       [&](TWindow* m) {
         welcome = Label("welcome");
         removal = Label("CHOOSE_PLAYER_CONFIRM_DELETE");
         blank = Label("CHOOSE_PLAYER_BLANK");
         Type(kPathName);
         ClickChild(m, "create");
       }},
      {kMenu, nullptr,
       [&](TWindow* m) {
         firstGreeting = DrawnIn(m, "welcome");
         firstShadowGreeting = DrawnIn(m, "shadow_welcome");
         Click(kMenuX, kPlayersButtonY);
       }},
      {kChoiceDialog, nullptr,
       [&](TWindow* m) {
         firstListed = DrawnIn(m, "button0_label");
         firstChosen = DrawnIn(m, "chosen_label");
         firstChosenShadow = DrawnIn(m, "shadow_label");
         Type("   ");
         ClickChild(m, "create");
       }},
      {kChoiceDialog,
       [] { return !DrawnIn(TWindowManager::GetInstance()->GetTopModal(), "notice").text.empty(); },
       [&](TWindow* m) {
         blankNotice = DrawnIn(m, "notice");
         playersAfterBlank = Players();
         // The keys are the field's again: the blanks are mended at once.
         for (int i = 0; i < 3; ++i) source_.Push(sys::MessageType::kChar, kBackspace);
         Type(kTagName);
         ClickChild(m, "create");
       }},
      {kMenu, nullptr,
       [&](TWindow* m) {
         greeting = DrawnIn(m, "welcome");
         Click(kMenuX, kPlayersButtonY);
       }},
      // A third player, who stays current while the second is removed.
      {kChoiceDialog, nullptr,
       [&](TWindow* m) {
         Type(kPlainName);
         ClickChild(m, "create");
       }},
      {kMenu, nullptr, [&](TWindow*) { Click(kMenuX, kPlayersButtonY); }},
      {kChoiceDialog, nullptr,
       [&](TWindow* m) {
         listedPath = DrawnIn(m, "button0_label");
         listedTags = DrawnIn(m, "button1_label");
         chosenAtOpen = DrawnIn(m, "chosen_label");
         ClickChild(m, "button1");
       }},
      {kChoiceDialog,
       [] { return DrawnIn(TWindowManager::GetInstance()->GetTopModal(), "chosen_label").text == kTagName; },
       [&](TWindow* m) {
         chosenTags = DrawnIn(m, "chosen_label");
         ClickChild(m, "delete");
       }},
      {kRemoveQuestion, nullptr,
       [&](TWindow* m) {
         question = DrawnIn(m, "cd_question");
         ClickChild(m, "cd_yes");
       }},
      {kChoiceDialog, [] { return Players() == 2; },
       [&](TWindow* m) {
         playersAfter = Players();
         currentAfter = cProfileManager::GetInstance()->GetCurrentUserName().CStr();
         listedAfter = {DrawnIn(m, "button0_label"), DrawnIn(m, "button1_label")};
         ClickChild(m, "close");
       }},
      {kMenu, nullptr, [&](TWindow* m) { greetingAfter = DrawnIn(m, "welcome"); }},
  }));

  const std::string welcomePath = Filled(welcome, kPathName), welcomeTags = Filled(welcome, kTagName);
  struct Shown {
    const char* where;
    const Drawn& drawn;
    std::string expected;
  } shown[] = {
      {"greeting", firstGreeting, welcomePath},
      {"greeting's shadow", firstShadowGreeting, welcomePath},
      {"player list", firstListed, kPathName},
      {"chosen player", firstChosen, kPathName},
      {"chosen player's shadow", firstChosenShadow, kPathName},
      {"greeting of the second player", greeting, welcomeTags},
      {"player list, first", listedPath, kPathName},
      {"player list, second", listedTags, kTagName},
      {"chosen player at the opening (the current one)", chosenAtOpen, kPlainName},
      {"chosen player after a press on the second", chosenTags, kTagName},
      {"removal question", question, Filled(removal, kTagName)},
      {"greeting after the removal", greetingAfter, Filled(welcome, kPlainName)},
      {"notice for a name of blanks", blankNotice, blank},
  };
  for (const Shown& s : shown) {
    EXPECT_EQ(s.drawn.text, s.expected) << s.where;
    EXPECT_FALSE(s.drawn.styled) << s.where;
  }
  ASSERT_EQ(listedAfter.size(), 2u);
  EXPECT_EQ(listedAfter[0].text, kPathName) << "the list after the removal";
  EXPECT_EQ(listedAfter[1].text, kPlainName) << "the list after the removal";
  EXPECT_EQ(playersAfterBlank, 1) << "the name of blanks added no player";
  EXPECT_EQ(playersAfter, 2);
  EXPECT_EQ(currentAfter, kPlainName) << "removing the second player kept the third current";
  EXPECT_EQ(LogText().find("no player is added"), std::string::npos)
      << "the dialog refused the blanks itself";
}

}  // namespace player_names_test
