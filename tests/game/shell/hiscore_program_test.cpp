// The high scores in the real program: the main menu's High scores button
// opens this computer's table, drawn on a hidden OpenGL window and compared
// with tests/golden/hiscores_local_table.png once its panel has settled; its
// "Send score" opens the submission dialog (its entry, then the error it
// shows when no score service answers), and Back returns to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/render/render_host.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/shell/scores/hiscore_window.h"
#include "game/shell/scores/server_submit.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/text_contrast.h"

namespace {

// Largest difference allowed in any colour channel of any pixel: room for
// the rounding of another software rasteriser's blending and glyph edges,
// far below what a missing, moved or changed row of the table changes (the
// table's text stands well over 100 apart from its paper in every channel).
constexpr int kTableTolerance = 24;

// How long the table is left to settle before its picture is taken, and a
// second picture later on that must show the same (nothing still moving).
constexpr uint64_t kTableSettleMs = 3000, kTableSecondShotMs = 1000;

// Where the pointer rests while the table is looked at: a corner the table
// leaves empty.
constexpr int kParkX = 1000, kParkY = 743;

// How long a dialog's view is left to settle before its words are read, and
// how long a click is given to take effect before it is made again (under
// load a move and a press can reach the game in one update, and the press
// then reaches no button).
constexpr uint64_t kViewSettleMs = 600, kClickAgainMs = 1500;

// A word read off the screen: its text, the window it is in, its contrast
// with its ground and its height against its box's.
struct Reading {
  std::string text, where;
  double contrast;
  int64_t textHeight, boxHeight;
};

class HiscoreProgram : public shelltest::InProcessProgram {
 protected:
  HiscoreProgram() : InProcessProgram("hiscore-program") {}

  static rtest::Image Screen() {
    TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
    return rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, kScreenWidth, kScreenHeight));
  }
  // The picture with the parked cursor's corner blacked out.
  static rtest::Image Unpointed(rtest::Image shot) {
    for (int y = kParkY - 16; y < kScreenHeight; ++y)
      for (int x = kParkX - 16; x < kScreenWidth; ++x) shot.At(x, y) = 0xFF000000u;
    return shot;
  }
  // Reads every shown word under the modal window off the screen.
  static void ReadWords(TWindow* modal, const char* where, const rtest::Image& screen,
                        std::vector<Reading>* out) {
    std::vector<TText*> texts;
    textcontrast::VisibleTexts(modal, &texts);
    for (TText* text : texts)
      out->push_back({text->GetText().CStr(), std::string(where) + "/" + text->GetName().CStr(),
                      textcontrast::TextInkContrast(screen, text), text->MeasureText().Height(),
                      text->GetScreenRect().Height()});
  }
  // Presses a button of the modal window; the pointer then rests in the
  // corner again, off every word.
  void Press(TWindow* modal, const char* name) {
    ClickChild(modal, name);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, kParkX, kParkY);
  }
  // The strongest contrast with the card's ground, next to the field, met
  // on the way out of the field's box on each of its four sides (a box the
  // eye can find has an edge that stands out by 3 : 1 on every side).
  static double WeakestEdge(const rtest::Image& shot, const TRect& r) {
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const double card = textcontrast::Luminance(shot.At(r.left - 16, midY));
    double weakest = 1e9;
    for (const auto& [x0, y0, dx, dy] : {std::array<int, 4>{r.left - 1, midY, -1, 0},
                                         {r.right, midY, 1, 0},
                                         {midX, r.top - 1, 0, -1},
                                         {midX, r.bottom, 0, 1}}) {
      double best = 1.0;
      for (int step = 0; step < 12; ++step)
        best = std::max(best, textcontrast::Contrast(
                                  card, textcontrast::Luminance(shot.At(x0 + step * dx, y0 + step * dy))));
      weakest = std::min(weakest, best);
    }
    return weakest;
  }
  // Pixels of the box that differ by 3 : 1 from the one picture to the other.
  static int ClearlyChanged(const rtest::Image& a, const rtest::Image& b, const TRect& r) {
    int changed = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (textcontrast::Contrast(textcontrast::Luminance(a.At(x, y)),
                                   textcontrast::Luminance(b.At(x, y))) >= 3)
          ++changed;
    return changed;
  }
  static bool On(TWindow* modal, const char* name) {
    TWindow* w = modal->FindChild(TString(name), -1);
    TButton* b = w ? w->CastToButton() : nullptr;
    return b && b->IsOn();
  }
  static bool Shown(TWindow* modal, const char* name) {
    TWindow* w = modal->FindChild(TString(name), -1);
    return w && w->IsVisible();
  }
  static std::string Row(TWindow* modal, int row) {
    std::string line;
    for (const std::string& name :
         {std::to_string(row), "name" + std::to_string(row), "score" + std::to_string(row)}) {
      TWindow* w = modal->FindChild(TString(name.c_str()), -1);
      TText* t = w ? w->CastToText() : nullptr;
      line +=
          (line.empty() ? "" : " ") + (t && w->IsVisible() ? std::string(t->GetText().CStr()) : "<hidden>");
    }
    return line;
  }
};

// Three players' finished games are this computer's table: the menu's
// button shows it (the local state, best first), its picture matches
// the golden and stays still, and Back leaves it for the menu. On the way
// "Send score" opens the submission dialog with the player's remembered
// name; Send, with no score service set, brings its error and OK the entry
// back; Cancel returns to the table, whose Everyone's then shows its error.
// Every word of the table, of both views of the dialog and of the error
// stands out from its ground and fits its box.
TEST_F(HiscoreProgram, TheMenusHighScoresShowThisComputersTableAndGoBack) {
  enum Stage {
    kMenu,
    kTable,
    kSubmit,
    kTicked,
    kUnticked,
    kSubmitError,
    kSubmitEntry,
    kTableAgain,
    kServiceError,
    kBack,
    kDone
  } stage = kMenu;
  uint64_t since = 0, clicked = 0;
  int shotFrames = -1, state = -1;
  std::string rows[4], submitError;
  rtest::Image first, second;
  std::vector<Reading> readings, submitReadings;
  cProfileManager* profiles = nullptr;
  std::vector<std::string> screens;
  // The entry's picture with "Remember me" as it came, ticked, and unticked
  // again; the name field's and the tick box's boxes on the screen.
  rtest::Image untouched, ticked, unticked;
  TRect nameBox, tickBox;
  bool cameTicked = true, wentOff = false;
  const int status = Run([&] {
    const std::string top = shelltest::TopDialog();
    if (screens.empty() || screens.back() != top) screens.push_back(top);
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* modal = wm ? wm->GetTopModal() : nullptr;
    const uint64_t now = clock_.GetMilliseconds();
    if (!modal || source_.Pending() > 0 || shelltest::FramesBegun() < 0) return true;
    // A press that took no effect is made again once the wait is over.
    const auto pressAgain = [&](const char* button) {
      if (now < clicked + kClickAgainMs) return;
      Press(modal, button);
      clicked = now;
    };
    switch (stage) {
      case kMenu:
        if (top != "dialogs/mainmenu.lua") return true;
        if (since == 0) since = now;
        if (now < since + 500) return true;
        // Two more players' games, then Ann's: the table is best first.
        profiles = cProfileManager::GetInstance();
        profiles->CreateNewUser(TString("Bea"));
        profiles->SetCurrentUser(1);
        profiles->LogHighScore(980, false, false);
        profiles->CreateNewUser(TString("Cyrus the Long-Named Gardener"));
        profiles->SetCurrentUser(2);
        profiles->LogHighScore(455, false, false);
        profiles->SetCurrentUser(0);
        profiles->LogHighScore(1234, false, false);
        ClickChild(modal, "hiscores");
        // The pointer then rests in the corner, where its drawn cursor is
        // left out of the pictures.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, kParkX, kParkY);
        stage = kTable;
        since = 0;
        return true;
      case kTable: {
        if (top != "dialogs/hiscores.lua") return true;
        if (since == 0) since = now;
        const int frames = shelltest::FramesBegun();
        if (now < since + kTableSettleMs) return true;
        if (first.width == 0) {
          first = Unpointed(Screen());
          shotFrames = frames;
          if (auto* table = dynamic_cast<THiscore*>(modal->FindChild(TString("hiscores"), -1)))
            state = table->GetState();
          for (int row = 1; row <= 4; ++row) rows[row - 1] = Row(modal, row);
          return true;
        }
        if (now < since + kTableSettleMs + kTableSecondShotMs || frames <= shotFrames + 1) return true;
        second = Unpointed(Screen());
        ReadWords(modal, "hiscores", second, &readings);
        // The name the player sent under last time fills the dialog's name.
        profiles->GetPrefs()->SetString(TString(kAnonUserNamePref), TString("Ann Gardener"),
                                        profiles->GetCurrentUser(), true);
        Press(modal, "submit");
        stage = kSubmit;
        since = 0;
        clicked = now;
        return true;
      }
      case kSubmit:
        if (top != "dialogs/submit.lua") {
          pressAgain("submit");
          return true;
        }
        if (!Shown(modal, "submittoserver")) return true;
        if (since == 0) since = now;
        if (now < since + kViewSettleMs) return true;
        untouched = Unpointed(Screen());
        ReadWords(modal, "submit entry", untouched, &submitReadings);
        nameBox = modal->FindChild(TString("nameedit"), -1)->GetScreenRect();
        tickBox = modal->FindChild(TString("remember"), -1)->GetScreenRect();
        cameTicked = On(modal, "remember");
        Press(modal, "remember");
        stage = kTicked;
        since = 0;
        clicked = now;
        return true;
      case kTicked:
      case kUnticked: {
        // "Remember me" pressed: first on, then off again.
        const bool wanted = stage == kTicked;
        if (On(modal, "remember") != wanted) {
          pressAgain("remember");
          return true;
        }
        if (since == 0) since = now;
        if (now < since + kViewSettleMs) return true;
        if (wanted) {
          ticked = Unpointed(Screen());
          Press(modal, "remember");
          stage = kUnticked;
        } else {
          unticked = Unpointed(Screen());
          wentOff = true;
          Press(modal, "submittoserver");
          stage = kSubmitError;
        }
        since = 0;
        clicked = now;
        return true;
      }
      case kSubmitError:
        if (!Shown(modal, "submiterror")) {
          if (Shown(modal, "submittoserver")) pressAgain("submittoserver");
          return true;
        }
        if (since == 0) since = now;
        if (now < since + kViewSettleMs) return true;
        if (TText* error = modal->FindChild(TString("submiterror"), -1)->CastToText())
          submitError = error->GetText().CStr();
        ReadWords(modal, "submit error", Unpointed(Screen()), &submitReadings);
        Press(modal, "submiterrorok");
        stage = kSubmitEntry;
        since = 0;
        clicked = now;
        return true;
      case kSubmitEntry:
        if (Shown(modal, "submiterror")) {
          pressAgain("submiterrorok");
          return true;
        }
        if (!Shown(modal, "entry")) return true;
        Press(modal, "cancel");
        stage = kTableAgain;
        clicked = now;
        return true;
      case kTableAgain:
        if (top != "dialogs/hiscores.lua") {
          if (Shown(modal, "cancel")) pressAgain("cancel");
          return true;
        }
        Press(modal, "view");
        stage = kServiceError;
        since = 0;
        clicked = now;
        return true;
      case kServiceError: {
        // Everyone's table, with no score service set: the window's error.
        auto* table = dynamic_cast<THiscore*>(modal->FindChild(TString("hiscores"), -1));
        if (!table || table->GetState() != THiscore::kError) {
          if (Shown(modal, "view")) pressAgain("view");
          return true;
        }
        if (since == 0) since = now;
        if (now < since + kViewSettleMs) return true;
        ReadWords(modal, "hiscores error", Unpointed(Screen()), &submitReadings);
        Press(modal, "back");
        stage = kBack;
        clicked = now;
        return true;
      }
      case kBack:
        if (top != "dialogs/mainmenu.lua") {
          if (Shown(modal, "back")) pressAgain("back");
          return true;
        }
        stage = kDone;
        return false;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << LogText();
  EXPECT_EQ(state, THiscore::kLocal);
  EXPECT_EQ(rows[0], "1. Ann 1234");
  EXPECT_EQ(rows[1], "2. Bea 980");
  EXPECT_EQ(rows[2], "3. Cyrus the Long-Named Gardener 455");
  EXPECT_EQ(rows[3], "<hidden> <hidden> <hidden>");
  ASSERT_EQ(first.width, kScreenWidth);
  EXPECT_TRUE(rtest::MatchesImage("hiscores_local_table_still", second, first, 0, false));
  EXPECT_TRUE(rtest::MatchesGolden("hiscores_local_table", first, kTableTolerance, false));
  // Every word of the table stands out from its ground by 4.5 : 1 and fits its box.
  EXPECT_FALSE(readings.empty());
  // So does every word of the submission dialog, its entry and its error,
  // and of the table's own error when everyone's table cannot be fetched.
  EXPECT_EQ(submitError, "Unable to connect to server. Please try again later.");
  std::vector<std::string> submitWords;
  for (const Reading& r : submitReadings) submitWords.push_back(r.where + " " + r.text);
  for (const char* word :
       {"submit entry/title Send to the score service", "submit entry/eligiblescore Your score: 1234",
        "submit entry/nameedit Ann Gardener", "submit entry/label Send", "submit entry/label Cancel",
        "submit error/submiterror Unable to connect to server. Please try again later.",
        "hiscores error/error Unable to connect to server. Please try again later.", "submit error/label OK"})
    EXPECT_NE(std::find(submitWords.begin(), submitWords.end(), word), submitWords.end()) << word;
  readings.insert(readings.end(), submitReadings.begin(), submitReadings.end());
  // The name is typed in a box whose edge the eye finds on the card, and
  // "Remember me" shows a box that looks clearly different ticked, and as
  // before once unticked again; the button holds the choice Send passes on.
  ASSERT_EQ(untouched.width, kScreenWidth);
  EXPECT_GE(WeakestEdge(untouched, nameBox), 3.0);
  EXPECT_FALSE(cameTicked);
  EXPECT_TRUE(wentOff);
  EXPECT_GE(ClearlyChanged(untouched, ticked, tickBox), 20);
  EXPECT_EQ(ClearlyChanged(untouched, unticked, tickBox), 0);
  for (const Reading& r : readings) {
    EXPECT_GE(r.contrast, 4.5) << "\"" << r.text << "\" in " << r.where;
    EXPECT_LE(r.textHeight, r.boxHeight) << "\"" << r.text << "\" in " << r.where;
  }
  // Menu, table, menu: nothing else came up on top on the way.
  std::vector<std::string> dialogs;
  for (const std::string& s : screens)
    if (!s.empty() && s[0] != '_' && s != shelltest::kIntroDialog) dialogs.push_back(s);
  EXPECT_EQ(dialogs,
            (std::vector<std::string>{"dialogs/mainmenu.lua", "dialogs/hiscores.lua", "dialogs/submit.lua",
                                      "dialogs/hiscores.lua", "dialogs/mainmenu.lua"}));
}

}  // namespace
