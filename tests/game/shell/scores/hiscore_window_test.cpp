// The high-score window against the loopback hiscore service, on a manual
// clock: the states of the exchange and the panels each shows, the rows of
// the local and the global tables with scrolling, the buttons as a table of
// (state, button) cases, names shrunk to fit, the service's failures, a
// finished submission, and the script functions it lends and gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/gamestate.h"
#include "engine/script/message.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/text_window.h"
#include "tests/game/shell/scores/scores_test_support.h"
#include "tests/support/drawn_text.h"

namespace {

using scorestest::ScoresTest;

// A window with every named child the class looks for, and an UpdateButtons
// that counts its calls and records the state it saw.
std::string HiscoreDialog(const std::string& extra = std::string()) {
  // Each column is a pair: the text itself and a "shadow_" twin set 2 to its right. The rank
  // column has no prefix, so row 3 is '3' and 'shadow_3', beside 'name3' and 'score3'. Rows lie 34
  // apart, row 1 at y = 74 and row 10 at y = 380.
  std::string rows;
  for (int n = 1; n <= 10; ++n) {
    const std::string i = std::to_string(n), y = std::to_string(40 + n * 34);
    rows += "Text{ name = 'shadow_" + i + "', x = 2, y = " + y + ", w = 40, h = 30 }, ";
    rows += "Text{ name = '" + i + "', x = 0, y = " + y + ", w = 40, h = 30 }, ";
    rows += "Bitmap{ name = 'p1_" + i + "', x = 44, y = " + y + ", image = 'test/64x64' }, ";
    rows += "Text{ name = 'shadow_name" + i + "', x = 112, y = " + y + ", w = 200, h = 30 }, ";
    rows += "Text{ name = 'name" + i + "', x = 110, y = " + y + ", w = 200, h = 30 }, ";
    rows += "Text{ name = 'shadow_score" + i + "', x = 322, y = " + y + ", w = 80, h = 30 }, ";
    rows += "Text{ name = 'score" + i + "', x = 320, y = " + y + ", w = 80, h = 30 }, ";
  }
  std::string panels;
  // The panels all lie on the same spot, since the tests ask only whether a panel is visible and
  // what it says.
  for (const char* name : {"category", "error", "congratulations", "dnq", "yourrank", "eligible",
                           "eligibleasterisk", "server", "info", "local", "shadow_local", "global",
                           "topplayers", "shadow_topplayers", "yourrankglobalinfo", "rankvalue"})
    panels += std::string("Text{ name = '") + name + "', x = 500, y = 10, w = 200, h = 30 }, ";
  // Running the script sets buttonsUpdated back to 0, so the count belongs to the dialog just
  // opened. The style's font size of 20 is what the name-shrinking test measures against. The
  // extra text lands among the window's children, after a comma, so it must be a list of Lua table
  // fields or empty.
  return "buttonsUpdated = 0 "
         "function UpdateButtons() buttonsUpdated = buttonsUpdated + 1 buttonsState = GetState() end "
         "MakeDialog{ SetStyle{ font = { '__DEFAULT', 20, FColor(1, 1, 1) } }, "
         "HiscoreWindow{ name = 'hiscores', x = 0, y = 0, w = 760, h = 560, " +
         rows + panels +
         "Button{ name = 'scrollup', x = 420, y = 40, w = 40, h = 30 }, "
         "Button{ name = 'scrolldown', x = 420, y = 400, w = 40, h = 30 }, " +
         extra + " } }";
}

// Tests call UseScenario before the first Open, because it makes the profiles and high scores. The
// pointer Open returns belongs to the dialog that Close pops, so it must not be used after Close.
class Hiscores : public ScoresTest {
 protected:
  // An empty string from Lua means the script ran without an error. The result is checked against
  // null by the callers before they use it.
  THiscore* Open(const std::string& extra = std::string()) {
    EXPECT_EQ(Lua(HiscoreDialog(extra)), "");
    return FindAs<THiscore>("hiscores");
  }
  // Static, so that it can be handed to Settle as a plain function. A window that leaves both
  // fetching states, with a table or with an error, has settled.
  static bool Waiting(THiscore* w) {
    return w->GetState() == THiscore::kFetchingCategories || w->GetState() == THiscore::kFetchingScores;
  }
  // The dialog goes; a new one stands ready for the next window.
  void Close() {
    // The popped dialog gets its turn in Idle before the next one is pushed. The new one takes the
    // same name 'dlg', which the next Close pops by name; that lets a loop open and close a window
    // for each case.
    Run("DoPopModal('dlg')");
    Idle();
    Run("PushModal('dlg')");
  }
  // Presses a button of the window as its button would.
  static bool Press(THiscore* w, const char* button) {
    // The message goes straight to the window, so the named button need not exist or be visible.
    // The dialog has no "view" button at all, and "scrolldown" is pressed in cases where it is
    // hidden.
    TMessage message(kButtonPress, TString(button), nullptr);
    return w->OnMessage(&message);
  }
  // The rows shown, as "rank name score" lines.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int n = 1; n <= 10; ++n) {
      const std::string i = std::to_string(n);
      // The name decides whether a row counts as shown, so a hidden row is left out whatever its
      // rank and score still say.
      if (!Shown(("name" + i).c_str())) continue;
      // The full stop comes from the rank text itself: "1.", "Bo" and "300" make "1. Bo 300".
      out.push_back(TextOf(i.c_str()) + " " + TextOf(("name" + i).c_str()) + " " +
                    TextOf(("score" + i).c_str()));
    }
    return out;
  }
  // What a row shows twice is the same in its shadow.
  void ExpectShadowsMatch() {
    for (int n = 1; n <= 10; ++n) {
      const std::string i = std::to_string(n);
      // The empty column is the rank. Hidden rows are compared too, so a shadow left visible or
      // with an old text behind a hidden row is a failure.
      for (const std::string& column : {std::string(), std::string("name"), std::string("score")}) {
        SCOPED_TRACE(column + i);
        EXPECT_EQ(Shown((column + i).c_str()), Shown(("shadow_" + column + i).c_str()));
        EXPECT_EQ(TextOf((column + i).c_str()), TextOf(("shadow_" + column + i).c_str()));
      }
    }
  }
};

TEST_F(Hiscores, LocalTableThenTheServiceTablesOfACategory) {
  UseScenario("ok");
  // The lower score is logged first, so the order expected below comes from the table's sorting
  // and not from the order of logging.
  LogLocalScore("Ann", 120);
  LogLocalScore("Bo", 300);
  THiscore* window = Open();
  ASSERT_NE(window, nullptr);

  // The local table: this player's score is not sent yet.
  EXPECT_EQ(window->GetState(), THiscore::kLocal);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1. Bo 300", "2. Ann 120"}));
  ExpectShadowsMatch();
  for (const char* shown : {"local", "shadow_local", "info", "eligible", "eligibleasterisk"})
    EXPECT_TRUE(Shown(shown)) << shown;
  // Local entries are anonymous: no service mark.
  for (const char* hidden : {"global", "topplayers", "server", "error", "category", "scrollup", "scrolldown",
                             "name3", "p1_1", "p1_2", "p1_3"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  // Opening the window calls the script exactly once, counted from the 0 the dialog's script set.
  EXPECT_EQ(Global("buttonsUpdated"), "1");
  EXPECT_EQ(Lua("available = ScoreAvailable()"), "");
  EXPECT_EQ(Global("available"), "true");

  // "view": the categories, then the first category's scores.
  EXPECT_FALSE(Press(window, "view"));  // the script hears of it too
  // No time has passed since the press, so the window still waits for the categories and the local
  // rows are already gone.
  EXPECT_EQ(window->GetState(), THiscore::kFetchingCategories);
  EXPECT_TRUE(Shown("server"));
  EXPECT_FALSE(Shown("name1"));
  std::vector<int> states;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Written out instead of calling Settle, because the states on the way matter and Settle would
  // leave only the last. A state is recorded once however many steps it lasts.
  while (Waiting(window) && std::chrono::steady_clock::now() < deadline) {
    if (states.empty() || states.back() != window->GetState()) states.push_back(window->GetState());
    Pass(20);
    if (Waiting(window)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The last state is added even if the deadline ended the loop. A window stuck on the scores
  // would give 1, 2, 2 and fail the comparison.
  states.push_back(window->GetState());
  EXPECT_EQ(states, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Global("buttonsState"), "4");
  EXPECT_EQ(CountRequests("tables"), 1);
  EXPECT_EQ(CountRequests("get"), 1);
  // The last request is the one for scores, and it asks for the table of the first category, which
  // the panel below names "Today".
  EXPECT_NE(Requests().back().find("[\"table\", \"daily\"]"), std::string::npos) << Requests().back();

  // The service's rows; the anonymous one has no mark.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1. top-story-daily 900", "2. Bea 700", "3. Cid 500"}));
  ExpectShadowsMatch();
  EXPECT_TRUE(Shown("p1_1"));
  EXPECT_FALSE(Shown("p1_2"));
  EXPECT_TRUE(Shown("p1_3"));
  EXPECT_TRUE(Shown("global"));
  EXPECT_TRUE(Shown("category"));
  EXPECT_EQ(TextOf("category"), "Today");
  EXPECT_TRUE(Shown("yourrankglobalinfo"));
  for (const char* hidden :
       {"local", "info", "eligible", "server", "scrollup", "scrolldown", "congratulations"})
    EXPECT_FALSE(Shown(hidden)) << hidden;

  // Back to the local table.
  EXPECT_FALSE(Press(window, "viewlocal"));
  EXPECT_EQ(window->GetState(), THiscore::kLocal);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1. Bo 300", "2. Ann 120"}));
}

TEST_F(Hiscores, ScrollingAGlobalTable) {
  struct Case {
    const char* scenario;
    int presses;  // of "scrolldown"
    int offset;
    int firstRank, lastRank;
    bool up, down;
  };
  // A page has ten rows and a press moves by ten, but the offset stops five short of the row
  // count. With 23 rows it goes 0, 10, 18 and stays, so the last page shows ranks 19 to 23. With
  // 10 rows a press still moves to 5 although all were visible; with 3 rows it stays at 0.
  const Case cases[] = {
      {"rows23", 0, 0, 1, 10, false, true},   {"rows23", 1, 10, 11, 20, true, true},
      {"rows23", 2, 18, 19, 23, true, false}, {"rows23", 3, 18, 19, 23, true, false},
      {"rows3", 0, 0, 1, 3, false, false},    {"rows3", 1, 0, 1, 3, false, false},
      {"rows10", 1, 5, 6, 10, true, false},   {"rows0", 1, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " x" + std::to_string(c.presses));
    UseScenario(c.scenario);
    THiscore* window = Open();
    ASSERT_NE(window, nullptr);
    Press(window, "view");
    Settle(window, &Hiscores::Waiting);
    ASSERT_EQ(window->GetState(), THiscore::kGlobal);
    for (int i = 0; i < c.presses; ++i) Press(window, "scrolldown");
    EXPECT_EQ(window->GetScrollOffset(), c.offset);
    const std::vector<std::string> rows = Rows();
    // An empty table needs its own case, as 0 - 0 + 1 would expect one row.
    const int count = c.lastRank == 0 ? 0 : c.lastRank - c.firstRank + 1;
    ASSERT_EQ(static_cast<int>(rows.size()), count);
    if (count > 0) {
      // The service's rows follow a pattern: rank 1 is "1. gardener01 1000" and rank 19 is "19.
      // gardener19 820".
      EXPECT_EQ(rows.front(), std::to_string(c.firstRank) + ". gardener" + (c.firstRank < 10 ? "0" : "") +
                                  std::to_string(c.firstRank) + " " +
                                  std::to_string(1010 - 10 * c.firstRank));
      EXPECT_EQ(rows.back().substr(0, rows.back().find('.')), std::to_string(c.lastRank));
    }
    EXPECT_EQ(Shown("scrollup"), c.up);
    EXPECT_EQ(Shown("scrolldown"), c.down);
    ExpectShadowsMatch();
    // Up again from the end: ten back, never below the start.
    Press(window, "scrollup");
    // From 18 the offset goes to 8, while from 10 and from 5 it goes to 0.
    EXPECT_EQ(window->GetScrollOffset(), std::max(0, c.offset - 10));
    Close();
    // The high scores read the service address only when the profiles make them, so the next
    // scenario needs new profiles. The window is closed first, so that none is open while the
    // profiles go.
    cProfileManager::Destroy();
  }
}

TEST_F(Hiscores, ButtonsByState) {
  struct Case {
    const char* scenario;
    int from;  // 0 as opened, 4 after "view", 5 after a failed "view"
    const char* button;
    int state;
    bool handled;
    int category;
    const char* request;  // the request it starts, or ""
  };
  // Both category buttons lead from 0 to 1, because the service has two categories and the choice
  // wraps round. The game mode stays 0 but its buttons still fetch the scores again from a global
  // table; after an error they are left unhandled, while a category button tries again.
  const Case cases[] = {
      {"ok", 0, "gamemoderight", 0, true, 0, ""},
      {"ok", 0, "gamemodeleft", 0, true, 0, ""},
      {"ok", 4, "gamemodeleft", 2, true, 0, "get"},
      {"ok", 4, "gamemoderight", 2, true, 0, "get"},
      {"scoresbusy", 5, "gamemoderight", 5, false, 0, ""},
      {"ok", 0, "categoryleft", 0, true, 0, ""},  // no categories yet: ignored
      {"ok", 4, "categoryleft", 2, true, 1, "get"},
      {"ok", 4, "categoryright", 2, true, 1, "get"},
      {"scoresbusy", 5, "categoryright", 2, true, 1, "get"},
      {"ok", 4, "view", 1, false, 0, "tables"},
      {"ok", 0, "viewlocal", 0, false, 0, ""},
      {"ok", 4, "viewlocal", 0, false, 0, ""},
      {"scoresbusy", 5, "viewlocal", 0, false, 0, ""},
      {"scoresbusy", 5, "view", 1, false, 0, "tables"},
      {"ok", 4, "scrolldown", 4, false, 0, ""},
      {"ok", 4, "close", 4, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + std::to_string(c.from) + " " + c.button);
    UseScenario(c.scenario);
    THiscore* window = Open();
    ASSERT_NE(window, nullptr);
    if (c.from != 0) {
      Press(window, "view");
      Settle(window, &Hiscores::Waiting);
    }
    // Stops the test if the window did not reach the starting state, since the expectations below
    // would mean nothing.
    ASSERT_EQ(window->GetState(), c.from);
    // The server's log runs on through all the cases, so the requests of one case are counted as a
    // difference.
    const int tables = CountRequests("tables"), gets = CountRequests("get");
    const std::string updates = Global("buttonsUpdated");
    EXPECT_EQ(Press(window, c.button), c.handled);
    // Checked before any time passes, so a press that starts a fetch is seen in state 1 or 2 and
    // not in the state the answer leads to.
    EXPECT_EQ(window->GetState(), c.state);
    EXPECT_EQ(window->GetCategory(), c.category);
    EXPECT_EQ(window->GetResult(), THiscore::kNoResult);
    EXPECT_EQ(profiles->GetCurrentGameMode(), 0);
    // The request reaches the service.
    Settle(window, &Hiscores::Waiting);
    EXPECT_EQ(CountRequests("tables") - tables, std::string(c.request) == "tables" ? 1 : 0);
    // A case that starts with "tables" also expects one "get", because the window goes on to the
    // scores once the categories are there. This holds for "scoresbusy" too, where that second
    // request is the one that fails.
    EXPECT_EQ(CountRequests("get") - gets, std::string(c.request).empty() ? 0 : 1);
    if (c.state != c.from) {
      EXPECT_NE(Global("buttonsUpdated"), updates);
    }
    Close();
    cProfileManager::Destroy();
  }
}

TEST_F(Hiscores, ServiceFailuresShowItsTextAndTheLocalTableStillWorks) {
  struct Case {
    const char* scenario;  // "" : no service address at all
    const char* text;      // part of the error shown
  };
  const Case cases[] = {
      {"message", "Server busy"},
      {"scoresbusy", "Server busy"},
      {"status500", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    UseScenario(c.scenario);
    LogLocalScore("Ann", 75);
    THiscore* window = Open();
    ASSERT_NE(window, nullptr);
    Press(window, "view");
    Settle(window, &Hiscores::Waiting);
    ASSERT_EQ(window->GetState(), THiscore::kError);
    EXPECT_TRUE(Shown("error"));
    EXPECT_FALSE(TextOf("error").empty());
    EXPECT_NE(TextOf("error").find(c.text), std::string::npos) << TextOf("error");
    // The panel shows the window's own error text unchanged.
    EXPECT_EQ(TextOf("error"), std::string(window->GetErrorText().CStr()));
    EXPECT_FALSE(Shown("name1"));
    EXPECT_FALSE(Shown("server"));
    EXPECT_EQ(Global("buttonsState"), "5");
    // Nothing is retried.
    const size_t asked = Requests().size();
    // The clock moves on by 200 ms, which would let a timed retry start and appear in the server's
    // log.
    Pass(200);
    EXPECT_EQ(Requests().size(), asked);
    Press(window, "viewlocal");
    // Must stop the test when there are no rows, as front() of an empty vector is undefined.
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(Rows().front(), "1. Ann 75");
    Close();
    cProfileManager::Destroy();
  }
}

TEST_F(Hiscores, FinishedSubmissionsFetchTheCategoriesAgainAndSayWhetherTheScoreQualified) {
  UseScenario("ok");
  THiscore* window = Open();
  ASSERT_NE(window, nullptr);
  // The script function starts the fetch by itself, with no "view" pressed. The outcome is set at
  // once and kept until the global table appears, where it chooses between the congratulations,
  // "dnq" and the plain rank information.
  EXPECT_EQ(Lua("SubmissionDone(true)"), "");
  EXPECT_EQ(window->GetState(), THiscore::kFetchingCategories);
  EXPECT_EQ(window->GetResult(), THiscore::kQualified);
  Settle(window, &Hiscores::Waiting);
  ASSERT_EQ(window->GetState(), THiscore::kGlobal);
  EXPECT_TRUE(Shown("congratulations"));
  EXPECT_FALSE(Shown("dnq"));
  EXPECT_FALSE(Shown("yourrankglobalinfo"));

  // Twice in a row: each starts the categories again.
  const int tables = CountRequests("tables");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Lua("SubmissionDone(false)"), "");
    EXPECT_EQ(window->GetState(), THiscore::kFetchingCategories);
    EXPECT_EQ(window->GetResult(), THiscore::kNotQualified);
    // Waiting here makes the second submission start from a finished table, so two category
    // requests are expected in all.
    Settle(window, &Hiscores::Waiting);
  }
  EXPECT_EQ(CountRequests("tables") - tables, 2);
  ASSERT_EQ(window->GetState(), THiscore::kGlobal);
  EXPECT_TRUE(Shown("dnq"));
  EXPECT_FALSE(Shown("congratulations"));
  // "view" forgets the outcome.
  Press(window, "view");
  Settle(window, &Hiscores::Waiting);
  EXPECT_FALSE(Shown("dnq"));
  EXPECT_TRUE(Shown("yourrankglobalinfo"));
}

TEST_F(Hiscores, PlayersPlaceInTheServiceTable) {
  UseScenario("ok");
  LogLocalScore("Ann", 640);
  // The service lists the player under the account a submission named.
  hiscores->Submit(TString("ann-account"), TString("pw"), true, TServerSubmit::kSubmitScore);
  char error[512];
  // Settle only hands its first argument to the condition, so the fixture itself can stand where a
  // window usually does. A result of 1 from PollRequest means the submission is still running; the
  // window is opened only after it ends.
  Settle(this, [&](Hiscores*) { return hiscores->PollRequest(error, sizeof error, nullptr) == 1; });
  THiscore* window = Open();
  ASSERT_NE(window, nullptr);
  Press(window, "view");
  Settle(window, &Hiscores::Waiting);
  ASSERT_EQ(window->GetState(), THiscore::kGlobal);
  EXPECT_TRUE(Shown("yourrank"));
  EXPECT_FALSE(Shown("yourrankglobalinfo"));
  TStringTable* strings = GetStringTable();
  // With a string table the place is put into the "yourrank" text; without one the panel shows the
  // bare number.
  EXPECT_EQ(TextOf("yourrank"), strings ? strings->GetString(TString("yourrank"), TString("3")).CStr() : "3");
}

TEST_F(Hiscores, LongNamesShrinkWithTheirShadowsAndShortOnesGetTheirSizeBack) {
  UseScenario("");
  const std::string long1 = "Bartholomew Featherstonehaugh of the Lower Thornmere Allotments";
  // The name is exactly 63 characters long, so the cut keeps all of it, and the row is expected to
  // hold it whole.
  LogLocalScore(long1.substr(0, 63), 500);
  LogLocalScore("Al", 400);
  THiscore* window = Open();
  ASSERT_NE(window, nullptr);
  auto size = [&](const char* name) {
    TText* text = Find(name)->CastToText();
    // The -1 for a missing text or graphic fails the lower bound of 1 below, so it cannot pass for
    // a shrunken font.
    return text && text->GetTextGraphic() ? text->GetTextGraphic()->GetFontSize() : -1;
  };
  auto fits = [&](const char* name) {
    TText* text = Find(name)->CastToText();
    const TRect r = text->MeasureText();
    // The right edge must stay strictly inside the width, while the bottom may touch the height.
    return r.right < text->GetWidth() && r.top >= 0 && r.bottom <= text->GetHeight();
  };
  EXPECT_EQ(TextOf("name1"), long1.substr(0, 63));
  EXPECT_LT(size("name1"), 20);
  EXPECT_GE(size("name1"), 1);
  EXPECT_EQ(size("shadow_name1"), size("name1"));
  // Size 1 is the floor: a name that does not fit even then is accepted as it is.
  EXPECT_TRUE(fits("name1") || size("name1") == 1);
  // A short name keeps the style's size.
  EXPECT_EQ(size("name2"), 20);
  EXPECT_EQ(size("shadow_name2"), 20);

  // The long name leaves the table: the row it shrank gets the style's size.
  hiscores->SetParameter(2, TString("other-mode"));
  LogLocalScore("Cy", 10);
  Press(window, "viewlocal");
  EXPECT_EQ(TextOf("name1"), "Cy");
  EXPECT_EQ(size("name1"), 20);
  EXPECT_EQ(size("shadow_name1"), 20);
}

// A name is drawn as its player typed it: backslashes, tags and a per cent
// sign are no layout codes in the table or in its shadows.
TEST_F(Hiscores, NamesAreDrawnAsTyped) {
  UseScenario("");
  // After C++ escaping the first name holds real backslashes, as in \n and \x, and ends in two of
  // them; there is no line break in it. The second has a complete tag pair and an opening bracket
  // that is never closed.
  const std::string path = "%C:\\dir\\n\\x\\\\", tags = "Lt<b>x</b>y<%";
  LogLocalScore(path, 500);
  LogLocalScore(tags, 400);
  ASSERT_NE(Open(), nullptr);
  for (const auto& [row, name] : {std::pair<std::string, std::string>{"1", path}, {"2", tags}}) {
    for (const std::string& window : {"name" + row, "shadow_name" + row}) {
      const TText* text = Find(window.c_str())->CastToText();
      // Compares what is drawn and not the stored text, which may differ from it where characters
      // are escaped for the layout.
      EXPECT_EQ(thornmere_test::DrawnText(text), name) << window;
      EXPECT_FALSE(thornmere_test::AnyStyledRun(text)) << window;
    }
  }
}

TEST_F(Hiscores, GetStateIsTheWindowsWhileItLivesAndTheGameStatesAfter) {
  UseScenario("ok");
  // Set before the window opens, through the GetState that the fixture registered; this is the
  // function the window must put back.
  TGameState::GetInstance()->SetState(TString("mood"), TString("sunny"));
  EXPECT_EQ(Lua("before = GetState('mood')"), "");
  EXPECT_EQ(Global("before"), "sunny");
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Lua("during = GetState('mood')"), "");
  // The window's GetState ignores the argument and gives the window's state, 0 for the local
  // table.
  EXPECT_EQ(Global("during"), "0");
  Close();
  EXPECT_EQ(Lua("after = GetState('mood')"), "");
  EXPECT_EQ(Global("after"), "sunny");
  for (const char* gone : {"ScoreAvailable", "UpdateText", "SubmissionDone"})
    EXPECT_EQ(Global(gone), "<nil>");
  EXPECT_NE(Global("LaunchPrivacyPolicy"), "<nil>");

  // A script that replaced GetState meanwhile keeps its own.
  ASSERT_NE(Open(), nullptr);
  // The window puts the earlier GetState back only if the global is still its own. Otherwise
  // closing would undo the script's change and the result below would be "sunny".
  Run("GetState = function() return 'mine' end");
  Close();
  EXPECT_EQ(Lua("after = GetState('mood')"), "");
  EXPECT_EQ(Global("after"), "mine");
}

TEST_F(Hiscores, MissingChildrenAreSkippedAndLoggedOnce) {
  UseScenario("ok");
  LogLocalScore("Ann", 50);
  // A dialog of its own, with one correct child, 'score1'. 'name1' and 'p1_1' exist but are of the
  // wrong kind, and the remaining children are absent.
  EXPECT_EQ(Lua("function UpdateButtons() end "
                "MakeDialog{ HiscoreWindow{ name = 'hiscores', w = 400, h = 300, "
                "Window{ name = 'name1', w = 100, h = 20 }, Text{ name = 'score1', w = 60, h = 20 }, "
                "Text{ name = 'p1_1', w = 10, h = 10 } } }"),
            "");
  THiscore* window = FindAs<THiscore>("hiscores");
  ASSERT_NE(window, nullptr);
  // The score is filled in although the name beside it cannot be: an unusable child does not stop
  // the rest of its row.
  EXPECT_EQ(TextOf("score1"), "50");
  // Going to the global table and back updates the panels again, so a message logged at every
  // update would appear more than once.
  Press(window, "view");
  Settle(window, &Hiscores::Waiting);
  EXPECT_EQ(window->GetState(), THiscore::kGlobal);
  Press(window, "viewlocal");
  const std::string log = LogText();
  EXPECT_NE(log.find("\"name1\" is not a text window"), std::string::npos);
  EXPECT_NE(log.find("\"p1_1\" is not a picture window"), std::string::npos);
  for (const char* once :
       {"no window \"congratulations\"", "no window \"shadow_name1\"", "no window \"scrollup\""}) {
    const size_t first = log.find(once);
    EXPECT_NE(first, std::string::npos) << once;
    // The search resumes one character after the first find, so any hit is a second message.
    EXPECT_EQ(log.find(once, first + 1), std::string::npos) << once;
  }
}

}  // namespace
