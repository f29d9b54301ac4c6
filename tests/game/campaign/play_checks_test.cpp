// The money ledger of the scripted player (play_checks.h) on made-up
// plays: what it takes as paid as shown, and each kind of fault it stops at.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "game/framework/objects/game_object.h"
#include "tests/game/campaign/play_checks.h"

namespace {

struct Step {
  uint64_t at;
  int money;             // a look at this money (-1: no look)
  const char* what;      // an action owed from this time ("" none)
  const char* shown;     // the words the player read for it
  int amount;            // what it should change the money by
  bool happened = true;  // whether the action took place
  bool sale = false;     // a credit tied to its sale (a laboratory sale)
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* fault;  // a part of the fault kept, "" for none
};

TEST(MoneyLedger, TakesWhatWasShownAndStopsAtTheFirstChangeItDoesNotExplain) {
  const Case cases[] = {
      {"a flower charged its tip's price",
       {{0, -1, "a flower planted", "Camomile: 20 coins", -20}, {100, 80, "", "", 0}, {3000, 80, "", "", 0}},
       ""},
      {"two bounties and a sale landing in one look",
       {{0, -1, "a pest's bounty", "+5", 5},
        {0, -1, "a pest's bounty", "+8", 8},
        {0, -1, "one rose_bud_1 sold", "12", 12},
        {200, 125, "", "", 0},
        {9000, 125, "", "", 0}},
       ""},
      {"a purchase refused: nothing made, nothing owed",
       {{0, -1, "an upgrade", "Upgrade: 150 coins, holds 30 buds", -150, false}, {5000, 100, "", "", 0}},
       ""},
      // A charge is tied to what it bought, at the look that sees it (before
      // anything owed is due).
      {"an upgrade charged whose level is not raised",
       {{0, -1, "the storage upgraded to level 2", "Upgrade: 80 coins, holds 30 buds", -80, false},
        {100, 20, "", "", 0}},
       "the storage upgraded to level 2: charged 80 coins as the screen showed (\"Upgrade: 80 coins, "
       "holds 30 buds\"; the money 100 -> 20), and it did not take place"},
      {"a potion charged with its slot left empty",
       {{0, -1, "a potion put in the magic object (potion 3 in slot 1)", "Rain potion: 40 coins", -40, false},
        {100, 60, "", "", 0}},
       "a potion put in the magic object (potion 3 in slot 1): charged 40 coins"},
      {"an upgrade not made, charged in the look a bounty lands",
       {{0, -1, "a pest's bounty", "+5", 5},
        {0, -1, "the fountain upgraded to level 3", "Upgrade: 80 coins, 3 drops a day", -80, false},
        {100, 25, "", "", 0}},
       "the fountain upgraded to level 3: charged 80 coins"},
      {"two flowers of one price, the first refused: the charge is the second's",
       {{0, -1, "a flower planted (bed 1)", "Camomile: 20 coins", -20, false},
        {0, -1, "a flower planted (bed 2)", "Camomile: 20 coins", -20},
        {100, 80, "", "", 0},
        {3000, 80, "", "", 0}},
       ""},
      // A laboratory sale's credit is tied to the sale: a press that sold
      // nothing explains no coin, and one of the same price that sold does.
      {"a press that sold nothing, then a sale of the same price: the coin is the sale's",
       {{0, -1, "one camomile_bud_2 sold in the laboratory", "4", 4, false, true},
        {100, -1, "one rose_bud_1 sold in the laboratory", "4", 4, true, true},
        {900, 104, "", "", 0},
        {9000, 104, "", "", 0}},
       ""},
      {"a coin for a laboratory sale that did not take place",
       {{0, -1, "one camomile_bud_2 sold in the laboratory", "4", 4, false, true}, {900, 104, "", "", 0}},
       "one camomile_bud_2 sold in the laboratory: paid 4 coins as the screen showed (\"4\"; the money 100 "
       "-> "
       "104), and it did not take place"},
      {"an upgrade not charged",
       {{0, -1, "the storage upgraded to level 2", "Upgrade: 150 coins, holds 30 buds", -150},
        {5000, 100, "", "", 0}},
       "the storage upgraded to level 2: the screen showed \"Upgrade: 150 coins, holds 30 buds\" (-150), and "
       "the money did not change"},
      {"a bounty paid twice",
       {{0, -1, "a pest's bounty", "+5", 5}, {10, 110, "", "", 0}, {5000, 110, "", "", 0}},
       "the money changed by +10"},
      {"a flower charged more than its tip",
       {{0, -1, "a flower planted", "Camomile: 20 coins", -20}, {10, 75, "", "", 0}, {5000, 75, "", "", 0}},
       "a flower planted"},
      {"a change nothing shown explains",
       {{0, 100, "", "", 0}, {10, 160, "", "", 0}, {5000, 160, "", "", 0}},
       "the money changed by +60 (100 -> 160) and no action the screen showed explains it"},
      {"a change for a price the screen did not show",
       {{0, -1, "a bed dug", "", 0}, {10, 90, "", "", 0}},
       "the money changed by -10 for a bed dug, whose price the screen did not show"},
      {"a price read off words that name none",
       {{0, -1, "a bed dug", "Laboratory: brew potions, sell buds", 0}, {10, 90, "", "", 0}},
       "whose price the screen did not show (it read \"Laboratory: brew potions, sell buds\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    campaign::MoneyLedger ledger;
    ledger.Open(2, 100);
    for (const Step& s : c.steps) {
      if (*s.what) {
        const bool happened = s.happened;
        ledger.Owe({s.what, s.shown, s.amount, s.at + 1500, [happened] { return happened; }, s.sale});
      }
      if (s.money >= 0) ledger.Look(s.at, s.money, 4);
    }
    if (*c.fault) {
      EXPECT_NE(ledger.Fault().find(c.fault), std::string::npos) << ledger.Fault();
      EXPECT_NE(ledger.Fault().find("garden 2 day 4"), std::string::npos) << ledger.Fault();
    } else {
      EXPECT_EQ(ledger.Fault(), "");
    }
  }
}

// The figures a player reads: a price in words, a bare figure, none.
TEST(MoneyLedger, ReadsTheCoinsAPlayerReads) {
  EXPECT_EQ(campaign::ShownCoins("Dig a bed: 10 coins"), 10);
  EXPECT_EQ(campaign::ShownCoins("Upgrade: 150 coins, holds 30 buds"), 150);
  EXPECT_EQ(campaign::ShownCoins("Dig up and sell Camomile for 1 coin?"), 1);
  EXPECT_EQ(campaign::ShownCoins("Reward: 90 coins and 2 water. 6 days left."), 90);
  EXPECT_EQ(campaign::ShownCoins("+8"), 8);
  EXPECT_EQ(campaign::ShownCoins("12"), 12);
  EXPECT_EQ(campaign::ShownCoins("+1 water"), -1);
  EXPECT_EQ(campaign::ShownCoins("Sell a flower: click one to dig it up for coins"), -1);
  EXPECT_EQ(campaign::ShownCoins(""), -1);
}

// A garden object as the player keys it (the scripted player's Key).
struct KeyedThing : cGameObject {
  void OnAction(const TString&, int) override {}
};
uint64_t KeyOf(campaign::ObjectKeys& keys, const cGameObject* o) { return keys.Of(o, o->WatchAlive()); }

// An object keeps its number for its life; another made where a freed one
// stood (as the heap often gives a new pest or flower the block of one
// gone) gets a number of its own, so nothing kept of the first (a death
// counted, a pest pressed) is taken for the second's.
TEST(ObjectKeys, AnObjectMadeWhereOneWasFreedIsAnotherOne) {
  campaign::ObjectKeys keys;
  alignas(KeyedThing) unsigned char block[sizeof(KeyedThing)];
  KeyedThing* first = new (block) KeyedThing;
  KeyedThing beside;
  const uint64_t a = KeyOf(keys, first), other = KeyOf(keys, &beside);
  EXPECT_NE(a, other);
  EXPECT_EQ(KeyOf(keys, first), a);
  first->~KeyedThing();
  KeyedThing* second = new (block) KeyedThing;
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  const uint64_t b = KeyOf(keys, second);
  EXPECT_NE(b, a);
  EXPECT_NE(b, other);
  EXPECT_EQ(KeyOf(keys, second), b);
  EXPECT_EQ(KeyOf(keys, &beside), other);
  second->~KeyedThing();
}

}  // namespace
