// The game state store: values, counters, handlers and muting.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/gamestate.h"

namespace {

// Records what the store asks of the sound manager.
class FakeVolume : public IVolumeControl {
 public:
  // The tests' expected logs show the store calling this with -1, so the argument is logged as
  // well as the call.
  float GetVolume(int soundType) override {
    log += "get(" + std::to_string(soundType) + ") ";
    return master;
  }
  void SetMasterVolume(float volume) override {
    char text[32];
    // %g rounds to six significant digits, so the float 0.7f logs as "0.7" and 0 logs as "0",
    // which lets the tests compare whole call logs as text.
    std::snprintf(text, sizeof text, "set(%g) ", volume);
    log += text;
    master = volume;
  }
  std::string log;
  // The starting volume differs from 0, so a restored volume can be told apart from a muted one.
  float master = 0.7f;
};

// A handler whose answers the test chooses; it logs into a shared string.
class ScriptedHandler : public TGameStateHandler {
 public:
  // The log is borrowed, and it must outlive the handler because the destructor still writes to
  // it.
  ScriptedHandler(std::string name, std::string* log) : name_(std::move(name)), log_(log) {}
  ~ScriptedHandler() override { *log_ += "delete " + name_ + "; "; }

  // The offer is logged before the answer is worked out, so refused changes show up too. With no
  // `takes` set the handler returns false and lets the change pass on.
  bool SetState(const TString& key, const TString& value) override {
    *log_ += name_ + " set " + key.CStr() + "=" + value.CStr() + "; ";
    return takes && takes(key, value);
  }
  // Without an `answer` the value passes through unchanged. Reads are not logged, so calling Get
  // leaves an expected log untouched.
  TString GetValue(const TString& key, const TString& current) override {
    return answer ? answer(key, current) : current;
  }
  bool QueryRestartMode() override { return Ask("restart", restart); }
  bool QueryJumpToMenu() override { return Ask("menu", menu); }
  bool QueryMuteGame() override { return Ask("mute", mute); }
  bool IsBusy() override { return Ask("busy", busy); }
  // This replaces the base Finish without calling it, so the finished flag is tested with
  // PlainHandler further down. The callback runs while the handler is still whole.
  void Finish() override {
    *log_ += "finish " + name_ + "; ";
    if (onFinish) onFinish();
  }

  std::function<bool(const TString&, const TString&)> takes;
  std::function<TString(const TString&, const TString&)> answer;
  std::function<void()> onFinish;
  bool restart = false, menu = false, mute = false, busy = false;

 private:
  // Logs the question even when the answer is no, which is how the tests see who was asked and in
  // what order.
  bool Ask(const char* what, bool result) {
    *log_ += name_ + " " + what + "? ";
    return result;
  }
  std::string name_;
  std::string* log_;
};

// Gives each test a live store with no handlers and no sound manager. The store's state is static,
// so whatever a test changes there has to be undone before the next one.
class GameStateTest : public testing::Test {
 protected:
  // The platform flag has to come first, since GetInstance returns null without it. A failed
  // assertion here keeps the test body from running with a null `store`.
  void SetUp() override {
    TGameState::SetPlatformExists(true);
    store = TGameState::GetInstance();
    ASSERT_NE(store, nullptr);
  }
  // Destroying the store deletes its handlers while `log`, which their destructors write to, is
  // still alive.
  void TearDown() override {
    TGameState::Destroy();
    TGameState::SetPlatformExists(false);
    TGameState::SetVolumeControl(nullptr);
  }
  // The store takes ownership: Destroy deletes the handler, so the returned pointer is good only
  // until then and a test must not delete it.
  ScriptedHandler* AddHandler(const std::string& name) {
    auto* h = new ScriptedHandler(name, &log);
    TGameState::AddHandler(h);
    return h;
  }
  // Reads go through the handlers, so an `answer` set on one of them changes what this returns.
  std::string Get(const char* key) { return store->GetState(TString(key)).CStr(); }
  void Set(const char* key, const char* value) { store->SetState(TString(key), TString(value)); }

  TGameState* store = nullptr;
  std::string log;
};

}  // namespace

// Uses no fixture because it needs the time before the platform exists, so it has to clean up the
// static state itself.
TEST(GameStateLifetime, ExistsOnlyOnceThePlatformDoes) {
  TGameState::SetPlatformExists(false);
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
  TGameState::SetPlatformExists(true);
  TGameState* first = TGameState::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TGameState::GetInstance(), first);
  first->SetState(TString("level"), TString("3"));
  TGameState::Destroy();
  TGameState* second = TGameState::GetInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->GetState(TString("level")).CStr(), "");  // a fresh store
  TGameState::Destroy();
  TGameState::SetPlatformExists(false);
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
}

TEST_F(GameStateTest, StoresTextAndReadsAbsentKeysAsEmpty) {
  Set("userdatadir", "/home/p/.local/share/x");
  EXPECT_EQ(Get("userdatadir"), "/home/p/.local/share/x");
  EXPECT_EQ(Get("nothing"), "");
  store->SetStateInt(TString("score"), -42);
  EXPECT_EQ(Get("score"), "-42");
}

// A leading "++" adds one to the number under the rest of the key and ignores the value given:
// "visits" goes from absent to 1, then to 2.
TEST_F(GameStateTest, PlusPlusKeysCountUp) {
  Set("++visits", "ignored");
  EXPECT_EQ(Get("visits"), "1");
  Set("++visits", "");
  EXPECT_EQ(Get("visits"), "2");
  // Text that is no number counts as 0, so "abc" becomes 1.
  Set("words", "abc");
  Set("++words", "");
  EXPECT_EQ(Get("words"), "1");
  // One more than INT_MAX would overflow an int; the counter stays at 2147483647 instead.
  store->SetStateInt(TString("big"), INT_MAX);
  Set("++big", "");
  EXPECT_EQ(Get("big"), "2147483647");
  Set("++", "");  // the empty name counts too
  EXPECT_EQ(Get(""), "1");
  // Handlers see the counter under its own name.
  AddHandler("h");
  // The stored 2 becomes 3, and the handler is offered the finished value, not the "++" key or the
  // empty text.
  Set("++visits", "");
  EXPECT_EQ(log, "h set visits=3; ");
}

// The old count is read the way GetState reads it, handlers included: nothing is stored for
// "lives", the handler answers 41, and 42 is stored.
TEST_F(GameStateTest, CounterReadsThroughTheHandlers) {
  ScriptedHandler* h = AddHandler("h");
  h->answer = [](const TString& key, const TString& current) {
    return key == TString("lives") ? TString("41") : current;
  };
  Set("++lives", "");
  // With the answer still in place the read would give 41 and hide the stored value.
  h->answer = nullptr;
  EXPECT_EQ(Get("lives"), "42");
}

// Handlers are offered a change in the order they were added, and the first to return true keeps
// it from the rest. Here b takes "level", so c never hears of it.
TEST_F(GameStateTest, FirstHandlerThatTakesAChangeEndsIt) {
  ScriptedHandler* a = AddHandler("a");
  ScriptedHandler* b = AddHandler("b");
  AddHandler("c");
  b->takes = [](const TString& key, const TString&) { return key == TString("level"); };
  Set("level", "5");
  EXPECT_EQ(log, "a set level=5; b set level=5; ");
  EXPECT_EQ(Get("level"), "5");  // stored all the same
  log.clear();
  Set("other", "x");
  EXPECT_EQ(log, "a set other=x; b set other=x; c set other=x; ");
  (void)a;
}

// Each handler receives what the one before it returned: "x" becomes "xa", then "xab". An absent
// key starts the chain as empty text, hence "ab".
TEST_F(GameStateTest, ReadsPassThroughEveryHandlerInOrder) {
  ScriptedHandler* a = AddHandler("a");
  ScriptedHandler* b = AddHandler("b");
  a->answer = [](const TString&, const TString& current) { return current + TString("a"); };
  b->answer = [](const TString&, const TString& current) { return current + TString("b"); };
  Set("k", "x");
  EXPECT_EQ(Get("k"), "xab");
  EXPECT_EQ(Get("absent"), "ab");
}

TEST_F(GameStateTest, QueriesAskHandlersInOrderUntilOneSaysYes) {
  ScriptedHandler* a = AddHandler("a");
  ScriptedHandler* b = AddHandler("b");
  AddHandler("c");
  EXPECT_FALSE(store->QueryRestartMode());
  EXPECT_EQ(log, "a restart? b restart? c restart? ");
  // b now says yes to all three questions, so c drops out of the log while a, which comes first,
  // is still asked.
  b->restart = b->menu = b->busy = true;
  log.clear();
  EXPECT_TRUE(store->QueryRestartMode());
  EXPECT_TRUE(store->QueryJumpToMenu());
  EXPECT_TRUE(store->IsHandlerBusy());
  EXPECT_EQ(log, "a restart? b restart? a menu? b menu? a busy? b busy? ");
  (void)a;
}

TEST_F(GameStateTest, QueryMuteGameFallsBackToTheStoredValue) {
  ScriptedHandler* h = AddHandler("h");
  EXPECT_FALSE(store->QueryMuteGame());
  h->mute = true;
  EXPECT_TRUE(store->QueryMuteGame());
  h->mute = false;
  // The handler takes the change, yet the value is stored all the same, and that stored value is
  // what the query falls back to when the handler says no.
  h->takes = [](const TString&, const TString&) { return true; };
  Set("mute", "1");
  EXPECT_TRUE(store->QueryMuteGame());
  Set("mute", "0");
  EXPECT_FALSE(store->QueryMuteGame());
}

// Each case plays its steps against one store and one volume. In the last case the first mute
// saves 0.7 and sets 0, the handler takes the unmute so the volume stays at 0, the second mute
// sets 0 again without a new get, and the final unmute restores 0.7. Saving again there would have
// kept 0 and left the game silent.
TEST_F(GameStateTest, MuteSavesAndRestoresTheMasterVolume) {
  struct Step {
    const char* value;
    bool sound;         // a sound manager is present for this step
    bool handlerTakes;  // the handler takes this change
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The exact calls over all steps together, so an extra save or set fails the case even if the
    // final volume is right.
    std::string calls;
    float master;
  } cases[] = {
      {"mute then unmute", {{"1", true, false}, {"0", true, false}}, "get(-1) set(0) set(0.7) ", 0.7f},
      {"muting twice saves the volume once",
       {{"1", true, false}, {"1", true, false}, {"2", true, false}, {"0", true, false}, {"0", true, false}},
       "get(-1) set(0) set(0.7) ",
       0.7f},
      {"unmuting an unmuted game changes nothing", {{"0", true, false}}, "", 0.7f},
      {"non-numeric text counts as 0", {{"yes", true, false}}, "", 0.7f},
      {"a handler that takes the mute prevents the change", {{"1", true, true}}, "", 0.7f},
      {"without a sound manager nothing changes", {{"1", false, false}, {"0", false, false}}, "", 0.7f},
      {"a mute that changed nothing is not undone later",
       {{"1", false, false}, {"0", true, false}},
       "",
       0.7f},
      {"a mute a handler took is not undone later", {{"1", true, true}, {"0", true, false}}, "", 0.7f},
      {"muting again after a handler took the unmute keeps the first saved volume",
       {{"1", true, false}, {"0", true, true}, {"1", true, false}, {"0", true, false}},
       "get(-1) set(0) set(0) set(0.7) ",
       0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own store and handler. This also deletes the fixture's store, so `store`
    // must not be used until it is fetched again after the loop.
    TGameState::Destroy();
    TGameState* s = TGameState::GetInstance();
    std::string handlerLog;
    auto* h = new ScriptedHandler("h", &handlerLog);
    TGameState::AddHandler(h);
    FakeVolume volume;
    for (const Step& step : c.steps) {
      // Only the pointer given to the store changes between steps; `volume` keeps its level and
      // log for the whole case.
      TGameState::SetVolumeControl(step.sound ? &volume : nullptr);
      // Copied and captured by value because the lambda stays in the handler after this pass of
      // the loop ends.
      const bool takes = step.handlerTakes;
      h->takes = [takes](const TString&, const TString&) { return takes; };
      s->SetState(TString("mute"), TString(step.value));
      // The text is stored as given whatever happens to the volume, so "yes" reads back as "yes"
      // though it counts as 0.
      EXPECT_STREQ(s->GetState(TString("mute")).CStr(), step.value);
    }
    EXPECT_EQ(volume.log, c.calls);
    EXPECT_FLOAT_EQ(volume.master, c.master);
    // `volume` ends with this pass of the loop, so the static pointer to it has to be cleared
    // first.
    TGameState::SetVolumeControl(nullptr);
    TGameState::Destroy();  // the handler logs into handlerLog as it goes
  }
  store = TGameState::GetInstance();
}

TEST_F(GameStateTest, DestroyFinishesEveryHandlerBeforeDeletingAny) {
  // Clears away the fixture's store so that the first handler can be added while there is none.
  TGameState::Destroy();
  TGameState::SetPlatformExists(false);
  // Handlers may arrive before the store exists.
  ScriptedHandler* a = new ScriptedHandler("a", &log);
  TGameState::AddHandler(a);
  TGameState::SetPlatformExists(true);
  store = TGameState::GetInstance();
  AddHandler("b");
  Set("final", "yes");
  // Drops the offers of "final", leaving only what Destroy causes.
  log.clear();
  // A handler may still read the store while it finishes.
  std::string seen;
  // GetInstance must still return the old store, with its values, while handlers finish. Deleting
  // the store or its handlers earlier would break this read.
  a->onFinish = [&seen] { seen = TGameState::GetInstance()->GetState(TString("final")).CStr(); };
  TGameState::Destroy();
  EXPECT_EQ(seen, "yes");
  EXPECT_EQ(log, "finish a; finish b; delete a; delete b; ");
  log.clear();
  // The list is empty afterwards: a new store has no handlers.
  store = TGameState::GetInstance();
  Set("x", "1");
  EXPECT_EQ(log, "");
}

// The list grows while the store is walking it, and the newcomer at its end is reached in the same
// pass.
TEST_F(GameStateTest, HandlerMayAddAHandlerWhileBeingOffered) {
  ScriptedHandler* a = AddHandler("a");
  a->takes = [this](const TString&, const TString&) {
    // The log holds "a set k=v; ", 11 characters, at this point, so the handler is added. After
    // the pass it holds 25, so a further change would not add another.
    if (log.size() < 20) AddHandler("late");
    return false;
  };
  Set("k", "v");
  EXPECT_EQ(log, "a set k=v; late set k=v; ");
}

// A handler that keeps the base Finish and tells whether it ran by the time
// it is deleted.
class PlainHandler : public TGameStateHandler {
 public:
  explicit PlainHandler(std::vector<bool>* finished) : finished_(finished) {}
  // The base part of the object still exists while this destructor body runs, so its flag can be
  // read here.
  ~PlainHandler() override { finished_->push_back(IsFinished()); }
  bool SetState(const TString&, const TString&) override { return false; }

 private:
  std::vector<bool>* finished_;
};

TEST_F(GameStateTest, TeardownSetsTheFinishedFlagBeforeDeleting) {
  std::vector<bool> finished;
  auto* early = new PlainHandler(&finished);
  EXPECT_FALSE(early->IsFinished());
  TGameState::AddHandler(early);
  TGameState::AddHandler(new PlainHandler(&finished));
  // TearDown calls Destroy again, so the test also relies on a second call with no store being
  // harmless.
  TGameState::Destroy();
  EXPECT_EQ(finished, (std::vector<bool>{true, true}));
}

TEST_F(GameStateTest, ServiceHooksRunOnlyWhenRegistered) {
  // Nothing registered: each call does nothing.
  TGameState::AddMetricsHandler();
  TGameState::LoadHandlerModules();
  TGameState::UploadExitStats();
  Set("k", "v");
  EXPECT_EQ(log, "");

  std::string calls;
  TGameStateServiceHooks hooks;
  // The hook only creates the handler; AddMetricsHandler puts it into the store's list, as the
  // last log line shows.
  hooks.createMetricsHandler = [this, &calls] {
    calls += "create; ";
    return new ScriptedHandler("metrics", &log);
  };
  hooks.loadHandlerModules = [&calls] { calls += "modules; "; };
  hooks.uploadExitStats = [&calls](const TExitUploadLimit&) { calls += "upload; "; };
  // The hooks are passed by address and are local to this test. TearDown does not clear them, so
  // the test has to do so itself before it ends.
  TGameState::SetServiceHooks(&hooks);
  TGameState::AddMetricsHandler();
  TGameState::LoadHandlerModules();
  TGameState::UploadExitStats();
  TGameState::SetServiceHooks(nullptr);
  // With the hooks withdrawn this adds no second "upload; " to `calls`.
  TGameState::UploadExitStats();
  EXPECT_EQ(calls, "create; modules; upload; ");
  // The metrics handler belongs to the store by now and goes on hearing changes after the hooks
  // are gone.
  Set("k", "w");
  EXPECT_EQ(log, "metrics set k=w; ");
}
