// Trophies with the real game-variable store, window script, INI resources
// and medal dialog (scripts/dlg_medal.lua from the asset folder beside the
// binaries), on the OpenGL device of a hidden window: the table's 21 rows as
// data, each earned by its own variable; the conditions' edge cases; the
// queue shown one pop-up at a time; texts that reach the dialog byte for
// byte without running; pop-ups whose dialog cannot start ending at once;
// and the medal id kept for the social service; every trophy's own
// picture.
#include "game/garden/trophies/trophy_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/ui/text_window.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/game/garden/hints/hint_test_support.h"

namespace {

const char* const kNoHints = "<hints><tutorials/><arrows/></hints>";

class Trophies : public hint_test::HintFixture {
 protected:
  std::string Document() const override { return kNoHints; }
  void SetUp() override {
    HintFixture::SetUp();
    if (HasFatalFailure()) return;
    dialog = hint_test::ReadSourceFile("assets/scripts/dlg_medal.lua");
    // The window library reads dialogs as "assets/<name>".
    AddMemoryFile("assets/scripts/dlg_medal.lua", dialog.data(), static_cast<unsigned long>(dialog.size()));
    // The window script waits for messages as the game's main loop does, so
    // the dialogs' buttons run their commands.
    Run("return function() while true do WaitForMessage() end end");
  }
  void TearDown() override {
    cTrophyManager::Destroy();
    HintFixture::TearDown();
  }
  void Set(const char* name, int value) { store->SetItemCount(TString(name), value); }
  int Get(const char* name) { return store->GetCount(TString(name)); }
  std::string Queue(const cTrophyManager& trophies) {
    std::string out;
    for (const auto& effect : trophies.GetQueue()) out += std::string(effect->GetMedalId().CStr()) + " ";
    return out;
  }
  std::string dialog;
};

// Each row earned alone: its condition through its own variable, the
// threshold of the shipped trophies.ini, the text and picture sections of the
// shipped trophy_effect.ini, its medal id; the variable records it; once
// earned it never queues again.
TEST_F(Trophies, EveryRowEarnsItsTrophyOnce) {
  const cIniFile& texts = cResourceManager::GetInstance()->GetIniFile(TString(cTrophyManager::kEffectFile));
  for (int row = 0; row < cTrophyManager::kTrophyCount; ++row) {
    const cTrophyRow& trophy = cTrophyManager::GetTable()[row];
    SCOPED_TRACE(trophy.trophy);
    for (int i = 0; i < cTrophyManager::kWatchedCount; ++i) Set(cTrophyManager::GetWatched()[i], 0);
    for (int i = 0; i < cTrophyManager::kTrophyCount; ++i)
      Set(cTrophyManager::GetTable()[i].trophy, i == row ? 0 : 1);
    cTrophyManager* trophies = cTrophyManager::CreateWith(L);
    const int threshold = trophies->GetThreshold(TString(trophy.trophy));
    switch (trophy.kind) {
      case cTrophyRow::kGardenDone: Set(trophy.variable, 2); break;
      case cTrophyRow::kExactThreshold: Set(trophy.variable, threshold); break;
      case cTrophyRow::kAtLeast: Set(trophy.variable, threshold + 7); break;
      case cTrophyRow::kDayEarnings:
        Set("day_money", 40);
        Set("money_total", 40 + threshold);
        break;
    }
    EXPECT_GT(row < 5 ? 2 : threshold, 0);
    EXPECT_EQ(Get(trophy.trophy), 1);
    ASSERT_EQ(trophies->GetQueue().size(), 1u);
    const cTrophyEffect& effect = *trophies->GetQueue().front();
    EXPECT_EQ(std::string(effect.GetMedalId().CStr()), trophy.medalId);
    EXPECT_EQ(std::string(effect.GetText().CStr()),
              texts.GetValue(TString(trophy.textSection), TString("string"), TString(), TString()).CStr());
    EXPECT_FALSE(effect.GetText().IsEmpty());
    EXPECT_FALSE(effect.GetPicture().IsEmpty());
    EXPECT_EQ(Global("EffectRunning"), "<function>");
    // Reaching it again queues nothing.
    store->NotifyAll();
    EXPECT_EQ(trophies->GetQueue().size(), 1u);
    cTrophyManager::Destroy();
  }
}

// The conditions' edges, from the Part's examples, with thresholds of a
// test's own (the pest key missing: 0).
TEST_F(Trophies, ConditionEdges) {
  const std::string ini =
      "[TROPHY]\ntrophy_5day_plant = 5\ntrophy_20day_plant = 20\ntrophy_5potions = 5\ntrophy_50potions = "
      "lots\n"
      "trophy_250potions = 250\ntrophy_800potions = 800\ntrophy_250pests = 250\ntrophy_1000pests = 1000\n"
      "trophy_100buds = 100\ntrophy_300buds = 300\ntrophy_1000buds = 1000\ntrophy_100coins = 100\n"
      "trophy_500coins = 500\ntrophy_1000coins = 1000\ntrophy_total_coins = 1000\n";
  AddMemoryFile("config/trophies.ini", ini.data(), static_cast<unsigned long>(ini.size()));
  cResourceManager::Destroy();
  const struct {
    const char* name;
    std::vector<std::pair<const char*, int>> changes;
    const char* queued;
  } cases[] = {
      {"4 to 5 earns the five",
       {{"potions_assembled", 4}, {"potions_assembled", 5}},
       "thornmere_junior_potion_maker "},
      {"4 to 6 passes it by",
       {{"potions_assembled", 4}, {"potions_assembled", 6}, {"potions_assembled", 7}},
       ""},
      {"a non-number threshold reads 0", {{"potions_assembled", 0}}, "thornmere_junior_potion_maker_50 "},
      {"total coins: at least (no day's earnings)",
       {{"day_money", 5000}, {"money_total", 999}, {"money_total", 5000}},
       "thornmere_high_earner_award_total "},
      {"a day's earnings of 550 on any change: 100, then 500",
       {{"day_money", 100}, {"money_total", 650}},
       "thornmere_earner_award thornmere_high_earner_award "},
      {"no earnings: nothing, even at threshold 0", {{"day_money", 70}, {"money_total", 70}}, ""},
      {"a missing pest threshold is 0: a reset earns it",
       {{"pest_killed_total", 0}},
       "thornmere_pest_crusher "},
      {"garden finished",
       {{"garden_3_progress", 1}, {"garden_3_progress", 2}},
       "thornmere_expert_expediter "},
      {"another variable at the value earns nothing", {{"money", 5}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < cTrophyManager::kTrophyCount; ++i) Set(cTrophyManager::GetTable()[i].trophy, 0);
    for (int i = 0; i < cTrophyManager::kWatchedCount; ++i) Set(cTrophyManager::GetWatched()[i], 0);
    // Variables moved before the manager exists earn nothing.
    Set("potions_assembled", 3);
    Set("pest_killed_total", 9);
    Set("money_total", 0);
    cTrophyManager* trophies = cTrophyManager::CreateWith(L);
    for (const auto& [name, value] : c.changes) Set(name, value);
    EXPECT_EQ(Queue(*trophies), c.queued);
    cTrophyManager::Destroy();
  }
}

// Two trophies at once: the first pop-up shows, the second only after the
// dialog's OK ended the first; the medal id follows the shown pop-up.
TEST_F(Trophies, PopUpsShowOneAtATime) {
  cTrophyManager* trophies = cTrophyManager::CreateWith(L);
  Set("day_money", 0);
  Set("money_total", 600);  // 100 and 500 coins in one day
  ASSERT_EQ(trophies->GetQueue().size(), 2u);
  EXPECT_EQ(Global("gAnswer"), "<nil>");
  EXPECT_FALSE(trophies->EffectRunning());
  const size_t modals = manager->GetModalStack().size();
  trophies->ShowNextMedal(0.01f);
  EXPECT_TRUE(trophies->EffectRunning());
  EXPECT_EQ(manager->GetModalStack().size(), modals + 1);
  EXPECT_EQ(std::string(Facebook_Callback_GetMedalName().CStr()), "thornmere_earner_award");
  trophies->ShowNextMedal(0.01f);  // still showing: nothing
  EXPECT_EQ(trophies->GetQueue().size(), 1u);
  Run("gAnswer = EffectRunning()");
  EXPECT_EQ(Global("gAnswer"), "true");

  // The medal came by itself: a press that began at once was on its way
  // before it came and does not answer it; one a person's reaction later
  // does.
  ClickCentre(Find("medal_ok"));
  Idle();
  EXPECT_TRUE(trophies->EffectRunning());
  EXPECT_TRUE(Contains("after the medal \"thornmere_earner_award\" came by itself, is not taken"));
  clock.Advance(TPressGuard::kReactionMs);
  ClickCentre(Find("medal_ok"));
  Idle();
  EXPECT_FALSE(trophies->EffectRunning());
  EXPECT_EQ(manager->GetModalStack().size(), modals);
  trophies->ShowNextMedal(0.01f);
  EXPECT_TRUE(trophies->EffectRunning());
  EXPECT_EQ(std::string(Facebook_Callback_GetMedalName().CStr()), "thornmere_high_earner_award");
  EXPECT_TRUE(trophies->GetQueue().empty());
  // The dialog shows the text and the picture it was given.
  TText* body = Find("medal_body")->CastToText();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string(body->GetText().CStr()), trophies->GetShown()->GetText().CStr());
}

// A text with quotes, backslashes, a long-string end, a line break and
// script after a quote reaches the dialog as it is, and nothing of it runs.
TEST_F(Trophies, TextsArriveUnchangedAndNeverRun) {
  const std::string text = "It's \\ ]] two\nlines '; gHit=1 --";
  const std::string picture = "x'; gHit=2; y='";
  cTrophyEffect effect{TString(text.c_str()), TString(picture.c_str()), TString("thornmere_buds_100")};
  cTrophyManager::CreateWith(L);
  ASSERT_TRUE(effect.Show());
  Run("gBody = gDialogTable.body gImage = gDialogTable.image");
  EXPECT_EQ(Global("gBody"), text);
  EXPECT_EQ(Global("gImage"), picture);
  EXPECT_EQ(Global("gHit"), "<nil>");
  EXPECT_EQ(std::string(Find("medal_body")->CastToText()->GetText().CStr()), text);
  // The script text the effect runs keeps the dialog call's own shape.
  const std::string script = effect.GetScriptText().CStr();
  const std::string head = "DisplayDialog{          'scripts/dlg_medal.lua',          body = '";
  EXPECT_EQ(script.substr(0, head.size()), head);
  EXPECT_EQ(script.substr(script.size() - 9), ",      };");
}

// A pop-up whose dialog cannot start ends at once (logged), so nothing waits
// for it; the next pop-up gets its turn.
TEST_F(Trophies, PopUpsThatCannotStartEndAtOnce) {
  cTrophyManager* trophies = cTrophyManager::CreateWith(L);
  const struct {
    const char* name;
    const char* setUp;
    const char* log;
  } cases[] = {
      {"no DisplayDialog", "gSaved = DisplayDialog DisplayDialog = nil", "the script has no DisplayDialog"},
      {"the dialog fails before opening", "gSaved = DisplayDialog DisplayDialog = function() error('no') end",
       "no dialog window opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set("potions_assembled", 4);
    Set("trophy_5potions", 0);
    Run(c.setUp);
    Set("potions_assembled", 5);  // threshold 5 in the shipped file
    ASSERT_EQ(trophies->GetQueue().size(), 1u);
    trophies->ShowNextMedal(0.01f);
    EXPECT_FALSE(trophies->EffectRunning());
    EXPECT_TRUE(trophies->GetQueue().empty());
    EXPECT_TRUE(Contains(c.log));
    Run("DisplayDialog = gSaved");
  }
}

TEST_F(Trophies, MissingDialogFileEndsAtOnce) {
  ClearFileIndex();  // no asset is found any more
  cTrophyEffect effect{TString("a"), TString("b"), TString("id")};
  EXPECT_FALSE(effect.Show());
  EXPECT_TRUE(Contains("there is no scripts/dlg_medal.lua"));
}

// The posting window of the dialog shows exactly for a medal with an id; the
// id is kept for the social service's callback; the manager's globals go
// with it.
TEST_F(Trophies, FacebookMedalAndGlobals) {
  cTrophyEffect effect{TString("a"), TString(""), TString("m1")};
  ASSERT_TRUE(effect.Show());
  TWindow* post = Find("fb_medal_post");
  ASSERT_NE(post, nullptr);
  for (const auto& [show, id, visible] : {std::tuple{true, "m1", true}, std::tuple{true, "", false},
                                          std::tuple{false, "m2", false}, std::tuple{true, "m3", true}}) {
    SetFacebookMedal(show, TString(id));
    EXPECT_EQ(post->IsVisible(), visible) << id;
    EXPECT_EQ(std::string(Facebook_Callback_GetMedalName().CStr()), id);
  }
  cTrophyManager::CreateWith(L);
  EXPECT_EQ(Global("ShowingTrophyComplete"), "<function>");
  cTrophyManager::Destroy();
  EXPECT_EQ(Global("ShowingTrophyComplete"), "<nil>");
  EXPECT_EQ(Global("EffectRunning"), "<nil>");
  EXPECT_EQ(cTrophyManager::GetInstance(), nullptr);
}

// Every trophy has its own picture, drawn at build time: the card's picture
// (its section of the shipped trophy_effect.ini) is the trophy room's
// (trophy_room.ini), a medal of its own that no other trophy's equals, and
// it bears an emblem: its middle holds several colours where a plain medal
// holds one. A medal read as a player sees it: its pixels of alpha at least
// half.
TEST_F(Trophies, EveryTrophyHasItsOwnPicture) {
  cResourceManager* resources = cResourceManager::GetInstance();
  const cIniFile& cards = resources->GetIniFile(TString(cTrophyManager::kEffectFile));
  const cIniFile& room = resources->GetIniFile(TString("config/ui/trophy_room.ini"));
  std::vector<rtest::Image> pictures(cTrophyManager::kTrophyCount);
  for (int row = 0; row < cTrophyManager::kTrophyCount; ++row) {
    const cTrophyRow& trophy = cTrophyManager::GetTable()[row];
    SCOPED_TRACE(trophy.trophy);
    const std::string card =
        cards.GetValue(TString(trophy.pictureSection), TString("picture"), TString(), TString()).CStr();
    const std::string shown =
        room.GetValue(TString(trophy.trophy), TString("tex_normal"), TString(), TString()).CStr();
    EXPECT_EQ(card, shown) << "the card and the trophy room show different pictures";
    ASSERT_TRUE(rtest::ReadPng(hint_test::BinAssets() + "/" + card + ".png", &pictures[row]))
        << "no picture " << card;
    rtest::Image grey;
    EXPECT_TRUE(rtest::ReadPng(hint_test::BinAssets() + "/" + card + "_d.png", &grey))
        << "no picture " << card << "_d";
    const rtest::Image& p = pictures[row];
    std::set<uint32_t> middle;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const int dx = 2 * x + 1 - p.width, dy = 2 * y + 1 - p.height;
        if (dx * dx + dy * dy <= 40 * 40 && (p.At(x, y) >> 24) >= 128) middle.insert(p.At(x, y) & 0xFFFFFFu);
      }
    EXPECT_GE(middle.size(), 4u) << card << ": a plain medal, no emblem";
  }
  // Two trophies' pictures differ in at least a few dozen pixels (a figure
  // on the medal, an emblem).
  for (int a = 0; a < cTrophyManager::kTrophyCount; ++a)
    for (int b = a + 1; b < cTrophyManager::kTrophyCount; ++b) {
      const rtest::Image &pa = pictures[a], &pb = pictures[b];
      if (pa.width != pb.width || pa.height != pb.height) continue;
      int differ = 0;
      for (std::size_t i = 0; i < pa.px.size(); ++i) differ += pa.px[i] != pb.px[i];
      EXPECT_GE(differ, 30) << cTrophyManager::GetTable()[a].trophy << " and "
                            << cTrophyManager::GetTable()[b].trophy << " show the same picture";
    }
}

// The medal dialog drawn headless, for the shipped trophy whose text holds an
// apostrophe, against a golden rendered by this code and checked by eye
// (tolerance as the other text-bearing goldens: anti-aliased glyph edges may
// round differently on another rasteriser version; a moved, missing or
// changed picture, text or button changes far more). On a mismatch the
// actual picture and a diff are written next to the build.
TEST_F(Trophies, MedalDialogGolden) {
  root->SetClearColor(TColor(0.13f, 0.22f, 0.16f, 1.0f));
  root->SetAlwaysClear(true);
  cTrophyManager* trophies = cTrophyManager::CreateWith(L);
  Set("day_plant_survive", 20);
  ASSERT_EQ(trophies->GetQueue().size(), 1u);
  EXPECT_NE(std::string(trophies->GetQueue().front()->GetText().CStr()).find('\''), std::string::npos);
  trophies->ShowNextMedal(0.01f);
  ASSERT_TRUE(trophies->EffectRunning());
  EXPECT_TRUE(rtest::MatchesGolden("medal_dialog", Shoot(), 24, false));
}

}  // namespace
