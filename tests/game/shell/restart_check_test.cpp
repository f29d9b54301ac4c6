// The one comparison of the restart checks (restart_check.h), on states
// written out by hand: a variable of the save that came back otherwise is
// named with its record and both values, and the table of what a restart
// sets back on purpose lets through only what it names, in the record and
// the way it names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/shell/restart_check.h"

namespace restart_check_test {

using shelltest::GameState;

// What the player left: the second garden's day with its potions, its
// upgrades and buds, a card showing, a day's pests, the coins counted from
// the day's start; a quest's checkpoint; the player's counters, the first
// garden's tutorial over.
GameState Left() {
  return {{"garden 2's day: magic_object_slot_1", 1},
          {"garden 2's day: magic_object_slot_count_1", 6},
          {"garden 2's day: lvl_storage", 2},
          {"garden 2's day: bud_collected", 7},
          {"garden 2's day: money", 220},
          {"garden 2's day: money_total", 930},
          {"garden 2's day: day_money", 900},
          {"garden 2's day: bug_count", 2},
          {"garden 2's day: potions_assembled", 3},
          {"garden 2's quest 1: bug_count", 1},
          {"player: hint_pest_die", 1},
          {"player: hint_upgrade_storage", 2},
          {"player: hint_potion_make", 1},
          {"player: hint_new_plant", 2},
          {"player: g2_q1_state", 2}};
}

struct Case {
  const char* what;
  // The variable changed by the restart and its value after it.
  const char* key;
  int after;
  // With the first garden's tutorial under way when the player left.
  bool tutorialUnderWay;
  // The line the comparison gives ("" when the change is allowed).
  const char* lost;
};

TEST(RestartCheck, NamesWhatARestartLostAndLetsThroughOnlyWhatTheTableNames) {
  const Case cases[] = {
      {"a slot emptied", "garden 2's day: magic_object_slot_1", 0, false,
       "garden 2's day: magic_object_slot_1 1 before the restart, 0 after"},
      {"an upgrade dropped", "garden 2's day: lvl_storage", 1, false,
       "garden 2's day: lvl_storage 2 before the restart, 1 after"},
      {"buds lost", "garden 2's day: bud_collected", 0, false,
       "garden 2's day: bud_collected 7 before the restart, 0 after"},
      {"a variable only after the restart", "garden 2's day: rose_bud_3", 4, false,
       "garden 2's day: rose_bud_3 0 before the restart, 4 after"},
      {"the player's quest set back", "player: g2_q1_state", 1, false,
       "player: g2_q1_state 2 before the restart, 1 after"},
      {"a day's card left showing, due again", "player: hint_pest_die", 0, false, ""},
      {"a card shown that was not", "player: hint_pest_die", 2, false,
       "player: hint_pest_die 1 before the restart, 2 after"},
      {"a shop's card read, not set back", "player: hint_upgrade_storage", 1, false,
       "player: hint_upgrade_storage 2 before the restart, 1 after"},
      {"the day's pests gone", "garden 2's day: bug_count", 0, false, ""},
      {"the day's pests in a quest's checkpoint", "garden 2's quest 1: bug_count", 0, false,
       "garden 2's quest 1: bug_count 1 before the restart, 0 after"},
      {"the day's coins counted from the money held", "garden 2's day: day_money", 930, false, ""},
      {"the day's coins counted from elsewhere", "garden 2's day: day_money", 0, false,
       "garden 2's day: day_money 900 before the restart, 0 after"},
      {"an unfinished tutorial's step shown again", "player: hint_potion_make", 0, true, ""},
      {"a finished tutorial's step set back", "player: hint_potion_make", 0, false,
       "player: hint_potion_make 1 before the restart, 0 after"},
      {"the potions brewed, the tutorial over", "garden 2's day: potions_assembled", 0, false,
       "garden 2's day: potions_assembled 3 before the restart, 0 after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameState before = Left();
    if (c.tutorialUnderWay) before["player: hint_new_plant"] = 0;
    GameState after = before;
    after[c.key] = c.after;
    const std::vector<std::string> expected =
        *c.lost ? std::vector<std::string>{c.lost} : std::vector<std::string>{};
    EXPECT_EQ(shelltest::RestartLosses(before, after), expected);
    // Every change is told one way or the other.
    EXPECT_EQ(shelltest::RestartChangesAllowed(before, after).size(), *c.lost ? 0u : 1u);
  }
  EXPECT_EQ(shelltest::RestartLosses(Left(), Left()), std::vector<std::string>());
}

TEST(RestartCheck, RecordsAreNamedInWords) {
  EXPECT_EQ(shelltest::RecordName("g3_last_"), "garden 3's day");
  EXPECT_EQ(shelltest::RecordName("g5_q6_"), "garden 5's quest 6");
  EXPECT_EQ(shelltest::RecordName("other_"), "other_");
  EXPECT_EQ(shelltest::VariableName("garden 3's quest 2: lvl_storage"), "lvl_storage");
}

}  // namespace restart_check_test
