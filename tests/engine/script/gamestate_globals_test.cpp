// The game-state store's script functions, with a handler that records
// what reaches the store.
#include "engine/script/gamestate_globals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/gamestate.h"
#include "tests/engine/script/script_support.h"

using script_test::BareState;
using script_test::Global;
using script_test::RunLua;

namespace {

// Shared by a test and its handler through a pointer, so a test can change an answer after the
// handler has been registered and read what the store passed on.
struct Answers {
  bool mute = false, restart = false, jump = false;
  std::vector<std::string> seen;
};

class FakeHandler : public TGameStateHandler {
 public:
  explicit FakeHandler(Answers* a) : a_(a) {}
  // Records the pair as "key=value". The value can still be read back from the store after this
  // returns false.
  bool SetState(const TString& key, const TString& value) override {
    a_->seen.push_back(std::string(key.CStr()) + "=" + value.CStr());
    return false;
  }
  // Passes the stored text through unchanged, except for "answer", which gets a value that no
  // script ever set.
  TString GetValue(const TString& key, const TString& current) override {
    return TString(key) == TString("answer") ? TString("42") : current;
  }
  bool QueryRestartMode() override { return a_->restart; }
  bool QueryJumpToMenu() override { return a_->jump; }
  bool QueryMuteGame() override { return a_->mute; }

 private:
  Answers* a_;
};

// The store is reached through static calls and so outlives a single test. TearDown destroys it
// before answers goes away, since the handler points there, and resets the platform flag for the
// next test.
class GameStateGlobals : public ::testing::Test {
 protected:
  void SetUp() override {
    TGameState::SetPlatformExists(true);
    TGameState::AddHandler(new FakeHandler(&answers));
    RegisterGameStateGlobals(state.L);
  }
  void TearDown() override {
    TGameState::Destroy();
    TGameState::SetPlatformExists(false);
  }
  Answers answers;
  BareState state;
};

// A key starting with "++" adds one to the number stored under the rest of the name, counting a
// missing value as 0 and ignoring the second argument. The handler sees the finished pair: after
// level and name, the third entry is "visits=1".
TEST_F(GameStateGlobals, ValuesRoundTripAsText) {
  ASSERT_EQ(RunLua(state.L,
                   "_SetState('level', 12) _SetState('name', 'moss')\n"
                   "level, name, absent, answer = GetState('level'), GetState('name'), GetState('none'), "
                   "GetState('answer')\n"
                   "_SetState('++visits') _SetState('++visits', 'ignored')\n"
                   "visits = GetState('visits')\n"
                   "_SetState() blank = GetState('')\n"),
            "");
  EXPECT_EQ(Global(state.L, "level"), "12");
  EXPECT_EQ(Global(state.L, "name"), "moss");
  // An unknown key gives an empty string, not nil.
  EXPECT_EQ(Global(state.L, "absent"), "");
  EXPECT_EQ(Global(state.L, "answer"), "42");
  EXPECT_EQ(Global(state.L, "visits"), "2");
  EXPECT_EQ(Global(state.L, "blank"), "");
  EXPECT_EQ(answers.seen.front(), "level=12");
  EXPECT_EQ(answers.seen[2], "visits=1");
}

TEST_F(GameStateGlobals, QueriesAskTheHandlers) {
  ASSERT_EQ(RunLua(state.L, "m, r, j = QueryMuteGame(), QueryRestartMode(), QueryJumpToMenu()"), "");
  EXPECT_EQ(Global(state.L, "m"), "false");
  EXPECT_EQ(Global(state.L, "r"), "false");
  EXPECT_EQ(Global(state.L, "j"), "false");
  // The mute answer stays false here, so the true result below can't come from the handler.
  answers.restart = answers.jump = true;
  ASSERT_EQ(RunLua(state.L,
                   "_SetState('mute', '1') m, r, j = QueryMuteGame(), QueryRestartMode(), QueryJumpToMenu()"),
            "");
  EXPECT_EQ(Global(state.L, "m"), "true");  // from the stored "mute"
  EXPECT_EQ(Global(state.L, "r"), "true");
  EXPECT_EQ(Global(state.L, "j"), "true");
}

// The first call shows that scripts work while the store exists. After Destroy, a value set and
// read at once comes back empty, so nothing was stored, and the queries still return real booleans
// instead of nil. TearDown then calls Destroy a second time, which has to be harmless.
TEST_F(GameStateGlobals, CallsWithoutAStoreAnswerEmptyAndFalse) {
  ASSERT_EQ(RunLua(state.L, "_SetState('kept', 'yes')"), "");
  TGameState::Destroy();
  TGameState::SetPlatformExists(false);
  ASSERT_EQ(RunLua(state.L,
                   "_SetState('k', 'v') v = GetState('k')\n"
                   "m, r, j = QueryMuteGame(), QueryRestartMode(), QueryJumpToMenu()"),
            "");
  EXPECT_EQ(Global(state.L, "v"), "");
  EXPECT_EQ(Global(state.L, "m"), "false");
  EXPECT_EQ(Global(state.L, "r"), "false");
  EXPECT_EQ(Global(state.L, "j"), "false");
}

}  // namespace
