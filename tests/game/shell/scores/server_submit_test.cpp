// The submission dialog's native side against the loopback hiscore service:
// the set-up text (run by our interpreter and by Debian's lua5.1, it sets
// exactly the dialog's globals to the stored bytes, whatever they hold), a
// submission under a plain name (remembered and offered again) or an
// account, the medals, the service's failure, the end of a submission with
// and without a modal window to close, the Send button following the edits,
// and that the password never reaches the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files/prefs.h"
#include "engine/script/message.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/text_window.h"
#include "tests/game/shell/scores/scores_test_support.h"

namespace {

using scorestest::ScoresTest;
namespace fs = std::filesystem;

// The loop variable is unsigned char so that bytes from 0x80 up give digit indexes 0 to 15 instead
// of negative ones. The high half comes first and the digits are lowercase, as with the %02x in
// kDump, so the two sides compare as plain text: byte 0x7f gives 7f.
std::string HexBytes(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Names and passwords that break naive quoting.
const std::vector<std::string>& AwkwardTexts() {
  // Entries such as the one with x=1 would run as code if the quoting let them out of their
  // string; they would then set x, which the expected dump wants nil.
  static const std::vector<std::string> texts = {
      "O'Hara",           "back\\slash", "]]",      "two\nlines",
      "carriage\rreturn", "soh\x01",     "del\x7f", "'; gRemember=false; x=1 --",
      "\\'; x=1 --",      "plain",
  };
  return texts;
}

// Prints the dialog's globals as hex (numbers and booleans as themselves),
// then the canary x.
constexpr char kDump[] = R"(
local function hex(s)
  return (string.gsub(s, ".", function(c) return string.format("%02x", string.byte(c)) end))
end
local function show(v)
  if type(v) == "string" then return "s:" .. hex(v) end
  return type(v) .. ":" .. tostring(v)
end
dump = show(gNameEdit) .. " " .. show(gAccountEdit) .. " " .. show(gPassEdit) .. " " .. show(gRemember) ..
       " " .. show(gMedalsMode) .. " " .. show(gEligibleScore) .. " " .. show(x)
)";
// Run before each set-up text, so that a value left by the previous text cannot stand in for one
// this text failed to set. The canary x is cleared with the six dialog globals.
constexpr char kClear[] =
    "gNameEdit, gAccountEdit, gPassEdit, gRemember, gMedalsMode, gEligibleScore, x = nil, nil, nil, nil, "
    "nil, "
    "nil, nil\n";

// Builds the line kDump should produce. gRemember is fixed at true, so this serves players with a
// remembered account; tail holds gMedalsMode and gEligibleScore. The name nplain, for example,
// starts the line with s:6e706c61696e.
std::string Expected(const std::string& name, const std::string& account, const std::string& password,
                     const std::string& tail) {
  return "s:" + HexBytes(name) + " s:" + HexBytes(account) + " s:" + HexBytes(password) + " boolean:true " +
         tail + " nil:nil";
}

// Returns what the program prints on standard output. A pipe that won't open or a nonzero exit
// leaves a marker in the result, so the caller's comparison fails instead of passing on partial
// output.
std::string RunReference(const std::string& program) {
  FILE* pipe = popen(("/usr/bin/lua5.1 '" + program + "'").c_str(), "r");
  if (!pipe) return "<no pipe>";
  std::string output;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  if (pclose(pipe) != 0) output += "<failed>";
  return output;
}

// The tests open the dialog through Open, start a submission from Lua or directly, let time pass
// with Finish, and then look at the globals, the windows and the requests the service received.
class Submit : public ScoresTest {
 protected:
  // The dialog: the two edits, the Send button, the waiting and error
  // panels, and a SwitchModes that records its calls.
  TServerSubmit* Open() {
    EXPECT_EQ(Lua("switched = '' function SwitchModes(w) switched = switched .. tostring(w) .. ';' end "
                  "MakeDialog{ SubmitWindow{ name = 'submit', w = 400, h = 300, "
                  "TextEdit{ name = 'nameedit', w = 200, h = 24 }, "
                  "TextEdit{ name = 'accountedit', y = 30, w = 200, h = 24 }, "
                  "Button{ name = 'submittoserver', x = 10, y = 100, w = 80, h = 30 }, "
                  "Text{ name = 'submitconnect', y = 140, w = 200, h = 24 }, "
                  "Text{ name = 'submiterror', y = 170, w = 300, h = 24 }, "
                  "Button{ name = 'submiterrorok', y = 200, w = 80, h = 30 } } }"),
              "");
    return FindAs<TServerSubmit>("submit");
  }
  static bool Polling(TServerSubmit* w) { return w->IsWaiting(); }
  // Time passes until the dialog has gone or has stopped polling.
  void Finish() {
    // The limit is real time, so a hung request cannot block the run. Running out of time is not
    // reported here; callers must check the outcome themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      // The dialog is looked up again on each turn, because Pass may have closed and destroyed it;
      // a pointer kept from before could dangle. A null result means it has left the top modal
      // window.
      auto* w = dynamic_cast<TServerSubmit*>(manager->GetTopModal()->FindChild(TString("submit"), -1));
      if (!w || !Polling(w)) return;
      Pass(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Remembers an account for the current player through a real submission.
  void RememberAccount(const std::string& account, const std::string& password) {
    // The lengths are passed along with the data, so the strings are taken by size and not by
    // looking for a terminator.
    hiscores->Submit(TString(account.data(), static_cast<int>(account.size())),
                     TString(password.data(), static_cast<int>(password.size())), true,
                     TServerSubmit::kSubmitScore);
    char error[512];
    // The callback captures the error buffer by reference, which is sound because Settle finishes
    // with it before this function returns. The wait ends when PollRequest gives 1.
    Settle(this, [&](Submit*) { return hiscores->PollRequest(error, sizeof error, nullptr) == 1; });
  }
  std::string LastSubmission() {
    std::vector<std::string> lines = Requests();
    // With no requests the result is an empty string, since back on an empty vector is undefined;
    // a caller searching it for expected text then fails normally.
    return lines.empty() ? std::string() : lines.back();
  }
  TPrefs* Prefs() { return profiles->GetPrefs(); }
};

TEST_F(Submit, SetupTextSetsExactlyTheDialogsGlobalsHereAndInTheReferenceInterpreter) {
  UseScenario("ok");
  LogLocalScore("Ann", 4321);
  std::vector<std::string> texts;
  std::vector<std::string> expected;
  for (const std::string& awkward : AwkwardTexts()) {
    SCOPED_TRACE(HexBytes(awkward));
    // The different first letters keep the three values distinct, so a text that swapped two of
    // the fields would be caught.
    const std::string name = "n" + awkward, account = "a" + awkward, password = "p" + awkward;
    Prefs()->SetString(TString(kAnonUserNamePref), TString(name.data(), static_cast<int>(name.size())), 0,
                       true);
    RememberAccount(account, password);
    // That sent the score: another one waits to be sent.
    LogLocalScore("Ann", 4321);
    // Taken after the name, account and score are in place, since the text reflects what is stored
    // at the time of the call. The Lua check below asks for it again through the script function.
    const TString text = GetLuaServerSubmitSetupVars(false);
    texts.push_back(text.CStr());
    expected.push_back(Expected(name, account, password, "boolean:false number:4321"));
    // Our interpreter, through the function the dialog calls.
    EXPECT_EQ(Lua(std::string(kClear) + "assert(loadstring(GetLuaServerSubmitSetupVars(false)))()" + kDump),
              "");
    EXPECT_EQ(Global("dump"), expected.back());
  }

  // Debian's lua5.1 runs the same texts.
  if (!fs::exists("/usr/bin/lua5.1")) GTEST_SKIP() << "lua5.1 is not installed";
  const fs::path program = scratch_.Path() / "setup.lua";
  {
    // Binary mode writes the carriage return and newline bytes unchanged. The enclosing block
    // closes the stream, and so flushes the file, before the reference interpreter reads it.
    std::ofstream out(program, std::ios::binary);
    // One print per text gives one output line per text. The dump is in hex, so a value holding a
    // newline cannot split its line.
    for (const std::string& text : texts) out << kClear << text << "\n" << kDump << "print(dump)\n";
  }
  std::string want;
  for (const std::string& line : expected) want += line + "\n";
  EXPECT_EQ(RunReference(program.string()), want);
}

TEST_F(Submit, SetupTextWithoutAccountOrScoreAndForMedals) {
  UseScenario("ok");
  EXPECT_EQ(GetLuaServerSubmitSetupVars(false),
            TString("gNameEdit=''; gAccountEdit=''; gPassEdit=''; gRemember=false; gMedalsMode=false;"
                    "gEligibleScore=0"));
  // In medals mode the text ends after gMedalsMode and does not set gEligibleScore at all, unlike
  // the score text above, which sets it to 0.
  EXPECT_EQ(GetLuaServerSubmitSetupVars(true),
            TString("gNameEdit=''; gAccountEdit=''; gPassEdit=''; gRemember=false; gMedalsMode=true;"));
}

TEST_F(Submit, PlainNameIsStoredSentAndOfferedAgain) {
  UseScenario("ok");
  LogLocalScore("Ann", 880);
  TServerSubmit* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // Counted while the dialog is open, so closing its modal window must leave exactly one fewer.
  const size_t modals = manager->GetModalStack().size();
  // gReturnValue is cleared first so that an old outcome cannot pass for this one. A password is
  // given without an account, to check below that it is not sent.
  EXPECT_EQ(Lua("gReturnValue = nil SubmitToServer('Nia O\\'Dell', '', 'ignored', true, false)"), "");
  EXPECT_EQ(Global("switched"), "true;");
  EXPECT_TRUE(Polling(dialog));
  Finish();
  // Done: the answer for the high scores, the dialog closed with its modal window.
  EXPECT_EQ(Global("gReturnValue"), "qualified");
  EXPECT_EQ(manager->GetModalStack().size(), modals - 1);
  const std::string sent = LastSubmission();
  EXPECT_NE(sent.find("[\"action\", \"submit\"]"), std::string::npos) << sent;
  EXPECT_NE(sent.find("[\"name\", \"Nia O'Dell\"]"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("ignored"), std::string::npos) << sent;
  // The name is stored at once and offered again.
  EXPECT_EQ(Prefs()->GetString(TString(kAnonUserNamePref), TString(), 0), TString("Nia O'Dell"));
  EXPECT_EQ(Lua(std::string(kClear) + "assert(loadstring(GetLuaServerSubmitSetupVars(false)))()"), "");
  EXPECT_EQ(Global("gNameEdit"), "Nia O'Dell");
  // The call asked to remember, yet the flag stays false, because a plain name leaves no account
  // to remember.
  EXPECT_EQ(Global("gRemember"), "false");
  // The score is sent now.
  EXPECT_EQ(Global("gEligibleScore"), "0");
}

TEST_F(Submit, AccountAndMedalsSelectors) {
  struct Case {
    bool medals;
    const char* action;   // what the service is asked
    const char* outcome;  // gReturnValue
  };
  const Case cases[] = {{false, "submit", "qualified"}, {true, "medals", "success"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    UseScenario("ok");
    LogLocalScore("Ann", 300);
    profiles->LogHighScore(300, true, false);
    TServerSubmit* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Lua(std::string("gReturnValue = nil SubmitToServer('', 'ann-acct', 'S3cr3t-pw', true, ") +
                  (c.medals ? "true" : "false") + ")"),
              "");
    Finish();
    EXPECT_EQ(Global("gReturnValue"), c.outcome);
    const std::string sent = LastSubmission();
    EXPECT_NE(sent.find(std::string("[\"action\", \"") + c.action + "\"]"), std::string::npos) << sent;
    EXPECT_NE(sent.find("ann-acct"), std::string::npos) << sent;
    // The account is remembered; no plain name is stored.
    TString account, password;
    EXPECT_TRUE(hiscores->GetSavedAccount(&account, &password));
    EXPECT_EQ(account, TString("ann-acct"));
    // The default is a marker rather than an empty string, so a name stored as empty would be told
    // apart from none stored.
    EXPECT_EQ(Prefs()->GetString(TString(kAnonUserNamePref), TString("<none>"), 0), TString("<none>"));
    EXPECT_EQ(LogText().find("S3cr3t-pw"), std::string::npos);
    // The finished submission closed a modal window, so another is pushed before the next case
    // opens its dialog.
    Run("PushModal('dlg')");
    cProfileManager::Destroy();
  }
}

TEST_F(Submit, FailureShowsTheServicesTextAndStopsPolling) {
  UseScenario("badlogin");
  LogLocalScore("Ann", 10);
  TServerSubmit* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Lua("gReturnValue = nil SubmitToServer('', 'ann-acct', 'Wr0ng-pw', false, false)"), "");
  // The fixture's SwitchModes only records its calls, so the panels are put into the waiting state
  // by hand. The visibility checked below must then come from the dialog's handling of the
  // failure.
  Run("EnableWindow('submitconnect', true) EnableWindow('submiterror', false) EnableWindow('submiterrorok', "
      "false)");
  Finish();
  // Asserted first, because the checks after it use the dialog pointer, which is valid only if the
  // failure left the dialog open.
  ASSERT_EQ(FindAs<TServerSubmit>("submit"), dialog);
  EXPECT_FALSE(Polling(dialog));
  EXPECT_TRUE(Find("submiterror")->IsVisible());
  EXPECT_NE(Find("submiterror")->CastToText()->GetText().Find("Wrong password"), -1);
  EXPECT_FALSE(Find("submitconnect")->IsVisible());
  EXPECT_TRUE(Find("submiterrorok")->IsVisible());
  EXPECT_EQ(Global("gReturnValue"), "<nil>");
  // Nothing is retried.
  const size_t asked = Requests().size();
  Pass(200);
  EXPECT_EQ(Requests().size(), asked);
  EXPECT_EQ(LogText().find("Wr0ng-pw"), std::string::npos);
}

TEST_F(Submit, SendButtonFollowsTheEditsAndDropsItsHoverLook) {
  UseScenario("ok");
  TServerSubmit* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  TButton* send = FindButton("submittoserver");
  ASSERT_NE(send, nullptr);
  // Sets the edit's text first and then hands the dialog the change message directly, so the
  // dialog finds the new text when it reacts. The result tells whether the dialog took the
  // message.
  auto changed = [&](const char* name, const char* text) {
    static_cast<TText*>(Find(name))->SetText(TString(text));
    TMessage message(kTextEditChanged, TString(name), Find(name));
    return dialog->OnMessage(&message);
  };
  struct Case {
    const char* edit;
    const char* text;
    bool shown;
  };
  // The rows build on each other, so their order matters. After the fourth both edits are filled;
  // the fifth empties the account but Nia keeps the button shown; the sixth empties the name too
  // and hides it.
  const Case cases[] = {
      {"nameedit", "N", true},   {"nameedit", "", false},   {"accountedit", "acct", true},
      {"nameedit", "Nia", true}, {"accountedit", "", true}, {"nameedit", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + "=" + c.text);
    // Hover is forced before each edit, so that a hidden button no longer in that state proves the
    // dialog reset it.
    send->SetState(kButtonHover);
    EXPECT_TRUE(changed(c.edit, c.text));
    EXPECT_EQ(send->IsVisible(), c.shown);
    if (!c.shown) {
      EXPECT_NE(send->GetState(), kButtonHover);
    }
  }
  // Other messages are not the dialog's.
  TMessage press(kButtonPress, TString("submittoserver"), send);
  EXPECT_FALSE(dialog->OnMessage(&press));
}

TEST_F(Submit, NothingToSendShowsTheErrorAtOnce) {
  UseScenario("ok");  // the player has no score and no medals
  TServerSubmit* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // The third name uses Lua's decimal escapes: 195 and 169 are the bytes C3 and A9, which in UTF-8
  // make one accented letter.
  for (const char* call : {"SubmitToServer('Nia', '', '', false, false)",             // no score
                           "SubmitToServer('', 'acct', 'pw', false, true)",           // no medals
                           "SubmitToServer('N\\195\\169', '', '', false, false)"}) {  // not plain ASCII
    SCOPED_TRACE(call);
    // Both are hidden again for each call, so that finding them visible proves this call showed
    // them and not an earlier one.
    Run("EnableWindow('submiterror', false) EnableWindow('submiterrorok', false)");
    EXPECT_EQ(Lua(std::string("gReturnValue = nil ") + call), "");
    EXPECT_FALSE(dialog->IsWaiting());
    EXPECT_TRUE(Find("submiterror")->IsVisible());
    EXPECT_TRUE(Find("submiterrorok")->IsVisible());
    Pass(100);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Global("gReturnValue"), "<nil>");
  }
  EXPECT_TRUE(Contains("nothing was sent"));
}

TEST_F(Submit, DoneWithoutAModalWindowClosesNothing) {
  UseScenario("ok");
  LogLocalScore("Ann", 55);
  // Made without a dialog around it, so the test drives Update itself and must destroy the window
  // at the end.
  auto* loose = new TServerSubmit();
  loose->SetName(TString("loose"));
  const size_t modals = manager->GetModalStack().size();
  loose->SubmitToServer(TString("Nia"), TString(), TString(), false, false);
  bool more = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (more && std::chrono::steady_clock::now() < deadline) {
    // Update returns true while the submission is still running. If the deadline ends the loop
    // instead, more stays true and the check after the loop fails.
    more = loose->Update();
    if (more) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(more);
  EXPECT_EQ(Global("gReturnValue"), "qualified");
  EXPECT_EQ(manager->GetModalStack().size(), modals);
  EXPECT_TRUE(Contains("stands in no modal window; nothing is closed"));
  TWindow::Destroy(loose);
}

}  // namespace
