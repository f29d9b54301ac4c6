// Effect sprites and pools on a manual clock: pool steps, pre-roll,
// deactivation, CreateFx children, the emitter placement, and the lifetime
// mends (finished children mid-draw, stale gParent, pools of a gone
// platform, clock switches).
#include "game/framework/fx/fx_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/lua/lua.h"
#include "engine/platform/platform.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/script.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"

namespace {

// Counts updates in the global "updates"; with gActive, one particle per
// update that lives 100 ms (so an update of 40 ms ages it by 40).
constexpr char kCounter[] = R"(
pAge = Allocate(1)
SetNumParticles(64)
pAge:Anim(pAge + fAge())
Anim(fExpire(fLess(100, pAge)))
updates = 0
function Update(seconds)
  updates = updates + 1
  if gActive then CreateParticles(1) end
end
)";

// Copies the emitter and two shared parameters into its particles.
constexpr char kCopier[] = R"(
pLoc = Allocate(2)
pDir = Allocate(2)
pK = Allocate(1)
pTint = Allocate(4)
SetNumParticles(8)
pLoc:Init(dLocus)
pDir:Init(dUp)
pK:Init(kSpeed)
pTint:Init(kTint)
function Update(seconds)
  if gActive then CreateParticles(1) end
end
)";

// Makes one child from the sibling file at its first update.
constexpr char kHarvest[] = R"(
made = false
function Update(seconds)
  if not made then
    made = true
    CreateFx{spec = "trail.lua", x = 3, y = 4, layer = 2.7}
  end
end
)";
constexpr char kTrail[] = "trailLoaded = 1\nfunction Update(s) end\n";
// Ends itself at its first update.
constexpr char kOneShot[] = "function Update(s) Done() end\n";

// A puff of 300 ms that its Restart function starts over.
constexpr char kPuff[] = R"(
pAge = Allocate(1)
SetNumParticles(64)
pAge:Anim(pAge + fAge())
Anim(fExpire(fLess(200, pAge)))
local generator, elapsed
function Restart()
  generator = NewParticleGenerator()
  elapsed = 0
end
Restart()
function Update(seconds)
  if gActive and elapsed < 300 then
    elapsed = elapsed + seconds * 1000
    CreateParticles(generator(70, seconds * 1000))
  end
end
)";

double Global(TFxSprite& sprite, const char* name) {
  lua_State* L = sprite.GetSystem().GetState();
  TLuaStackGuard guard(L);
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  return lua_tonumber(L, -1);
}

class FxSpriteTest : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    scope_.UseFileIndex().UsePlatform(Options());
    Register("fx/counter.lua", kCounter);
    Register("fx/copier.lua", kCopier);
    Register("fx/spells/harvest.lua", kHarvest);
    Register("fx/spells/trail.lua", kTrail);
    Register("fx/oneshot.lua", kOneShot);
    Register("fx/puff.lua", kPuff);
  }
  static void Register(const char* name, const char* text) {
    AddMemoryFile(TString(name), text, static_cast<unsigned long>(std::char_traits<char>::length(text)));
  }
  TPlatformOptions Options() {
    TPlatformOptions options;
    options.time = &clock_;
    return options;
  }
  // Runs the platform's tasks once (what an idle tick does).
  void Tick(uint32_t ms) {
    clock_.Advance(ms);
    scope_.Platform()->GetTaskList().DoAll(0);
  }
  void DrawTree(TSprite& sprite) { sprite.Draw(TDrawSpec(), -1); }

  TManualTimeSource clock_{1000};
  TScopedPlatformTimeSource time_{&clock_};
  thornmere_test::TEngineScope scope_;
};

TEST_F(FxSpriteTest, PoolStepsOncePerRunAndDropsWholeStepsOfTime) {
  // Gap since the last step -> updates of the drawn effect, step time moved.
  struct Case {
    uint32_t gap;
    int updates;
    uint32_t moved;
  } cases[] = {{30, 0, 0}, {40, 1, 40}, {79, 1, 40}, {130, 1, 120}, {100000, 1, 100000}};
  for (const Case& c : cases) {
    // A pool of its own, so that no remainder carries over.
    auto fx = TFxSprite::Create(0, "fx/counter.lua", TString::Format("steps%u", c.gap));
    ASSERT_NE(fx->GetPool(), nullptr);
    DrawTree(*fx);
    TFxSpriteAnimTask* pool = fx->GetPool();
    const uint32_t before = pool->GetLastStepTime();
    clock_.Advance(c.gap);
    pool->Step();
    EXPECT_EQ(Global(*fx, "updates"), c.updates) << c.gap;
    EXPECT_EQ(pool->GetLastStepTime() - before, c.moved) << c.gap;
  }
}

TEST_F(FxSpriteTest, EffectsMoveOnlyAfterTheirFirstDraw) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "");
  Tick(40);
  Tick(40);
  EXPECT_EQ(Global(*fx, "updates"), 0);
  DrawTree(*fx);
  Tick(40);
  EXPECT_EQ(Global(*fx, "updates"), 1);
}

TEST_F(FxSpriteTest, AdvanceRunsTenMillisecondUpdatesAndPreRollsBeforeTheFirstDraw) {
  // ms -> updates; before the first draw nothing happens until it.
  struct Case {
    int ms;
    int updates;
  } cases[] = {{25, 3}, {10, 1}, {11, 2}, {1, 1}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    auto early = TFxSprite::Create(0, "fx/counter.lua", "");
    early->Advance(c.ms);
    EXPECT_EQ(Global(*early, "updates"), 0);
    DrawTree(*early);
    EXPECT_EQ(Global(*early, "updates"), c.updates) << "pre-roll " << c.ms;

    auto late = TFxSprite::Create(0, "fx/counter.lua", "");
    DrawTree(*late);
    late->Advance(c.ms);
    EXPECT_EQ(Global(*late, "updates"), c.updates) << "advance " << c.ms;
  }
}

TEST_F(FxSpriteTest, HugeAdvanceIsCutToOneMinuteAndLogged) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "");
  fx->Advance(1000000000);
  EXPECT_EQ(fx->GetPreRoll(), TFxSprite::kMaxAdvanceMs);
  DrawTree(*fx);
  EXPECT_EQ(Global(*fx, "updates"), TFxSprite::kMaxAdvanceMs / 10);
  EXPECT_TRUE(Contains("cut to 60000 ms"));
}

TEST_F(FxSpriteTest, DeactivatedEffectUpdatesUntilItsParticlesAreGoneThenStops) {
  auto parent = TSprite::Create();
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "");
  parent->AddChild(fx);
  DrawTree(*parent);
  fx->Activate();
  EXPECT_EQ(fx->fxState, TFxSprite::kActive);
  fx->Advance(120);  // twelve updates, one particle each, none older than 100 ms yet
  ASSERT_EQ(fx->GetSystem().GetParticleCount(), 10);
  fx->Deactivate();
  int updates = static_cast<int>(Global(*fx, "updates"));
  int steps = 0;
  while (!fx->IsFinished() && steps < 20) {
    Tick(40);
    ++steps;
    EXPECT_EQ(Global(*fx, "updates"), ++updates);
  }
  EXPECT_TRUE(fx->IsFinished());
  EXPECT_EQ(fx->GetSystem().GetParticleCount(), 0);
  Tick(40);
  Tick(40);
  EXPECT_EQ(Global(*fx, "updates"), updates);
  EXPECT_EQ(fx->GetParent(), parent.get());
  // Activating again brings it back to life.
  fx->Activate();
  Tick(40);
  EXPECT_EQ(Global(*fx, "updates"), updates + 1);
}

TEST_F(FxSpriteTest, SuspendedPoolStandsStillAndResumesWithOneStep) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "");
  DrawTree(*fx);
  SuspendFXPool("");
  Tick(40);
  Tick(400);
  EXPECT_EQ(Global(*fx, "updates"), 0);
  ResumeFXPool("");
  Tick(40);
  EXPECT_EQ(Global(*fx, "updates"), 1);
}

TEST_F(FxSpriteTest, SuspendAndResumeOfAnUnknownPoolMakeNone) {
  SuspendFXPool("nobody");
  ResumeFXPool("nobody");
  EXPECT_EQ(FindFXPool("nobody"), nullptr);
  EXPECT_EQ(scope_.Platform()->GetTaskList().Size(), 0u);
}

TEST_F(FxSpriteTest, CreateFxMakesALoadedChildFromTheSiblingFile) {
  auto shared = std::make_shared<TParticleParam1>();
  TFxParameterMap parameters{{"kSpeed", shared}};
  auto fx = TFxSprite::Create(0, "fx/spells/harvest.lua", "spells", &parameters);
  EXPECT_EQ(fx->GetFxFolder(), TString("fx/spells"));
  DrawTree(*fx);
  fx->Advance(10);
  ASSERT_EQ(fx->GetChildren().size(), 1u);
  auto* child = dynamic_cast<TFxSprite*>(fx->GetChildren()[0].get());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetFileName(), TString("fx/spells/trail.lua"));
  EXPECT_EQ(Global(*child, "trailLoaded"), 1.0);
  EXPECT_EQ(child->GetLayer(), 2);
  EXPECT_EQ(child->GetDrawSpec().transform.Row(2).x, 3.0f);
  EXPECT_EQ(child->GetDrawSpec().transform.Row(2).y, 4.0f);
  EXPECT_EQ(child->GetPool(), fx->GetPool());
  EXPECT_EQ(child->GetPoolName(), TString("spells"));
  EXPECT_EQ(child->fxState, TFxSprite::kLoaded);
  ASSERT_EQ(child->GetParameters().count("kSpeed"), 1u);
  EXPECT_EQ(child->GetParameters().at("kSpeed"), shared);
}

TEST_F(FxSpriteTest, FolderOfTheFileName) {
  struct Case {
    const char* file;
    const char* folder;
  } cases[] = {{"fx/spells/harvest.lua", "fx/spells"}, {"harvest.lua", ""}, {"", ""}, {"/x.lua", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(TFxSprite::Create(0, c.file, "")->GetFxFolder(), TString(c.folder)) << c.file;
  }
}

TEST_F(FxSpriteTest, ScriptSeesEmitterAndSharedParametersAsMembers) {
  auto speed = std::make_shared<TParticleParam1>();
  auto tint = std::make_shared<TParticleParamColor>(TColor(0.5f, 0.25f, 0.0f, 1.0f));
  TFxParameterMap parameters{{"kSpeed", speed}, {"kTint", tint}};
  auto a = TFxSprite::Create(0, "fx/copier.lua", "", &parameters);
  auto b = TFxSprite::Create(0, "fx/copier.lua", "", &parameters);
  a->GetDrawSpec().transform.SetRow(2, TVec3(30, 40, 1));
  a->GetDrawSpec().transform.Rotate(1.5707964f);
  speed->value = 7.5f;
  DrawTree(*a);
  DrawTree(*b);
  a->Activate();
  b->Activate();
  a->Advance(10);
  b->Advance(10);
  const TParticleCollection& c = a->GetSystem().GetCollection();
  ASSERT_GE(c.FirstLive(), 0);
  const float* run = c.Run(c.FirstLive());
  // Renderer members take floats 0..9; the script's follow.
  EXPECT_EQ(run[10], 30.0f);
  EXPECT_EQ(run[11], 40.0f);
  EXPECT_NEAR(run[12], -1.0f, 1e-6);  // a quarter turn: up is (-1, 0)
  EXPECT_NEAR(run[13], 0.0f, 1e-6);
  EXPECT_EQ(run[14], 7.5f);
  EXPECT_EQ((std::vector<float>(run + 15, run + 19)), (std::vector<float>{0.5f, 0.25f, 0.0f, 1.0f}));
  // The other effect shares the parameter object: a new value reaches it.
  speed->value = -2.0f;
  b->Advance(10);
  const TParticleCollection& cb = b->GetSystem().GetCollection();
  float newest = 0.0f;
  for (int i = cb.FirstLive(); i >= 0; i = cb.NextLive(i)) {
    if (cb.Run(i)[14] == -2.0f) newest = -2.0f;
  }
  EXPECT_EQ(newest, -2.0f);
  // An unrotated, unplaced effect: the screen centre is not where it sits.
  EXPECT_EQ(cb.Run(cb.FirstLive())[10], 0.0f);
  EXPECT_EQ(cb.Run(cb.FirstLive())[13], -1.0f);
}

TEST_F(FxSpriteTest, PinnedLocusStaysWhileUpFollowsTheTransform) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "");
  fx->locusPinned = true;
  fx->locus.value = TVec2(5, 6);
  fx->GetDrawSpec().transform.SetRow(2, TVec3(100, 200, 1));
  fx->GetDrawSpec().transform.Rotate(3.14159265f);
  DrawTree(*fx);
  EXPECT_EQ(fx->locus.value.x, 5.0f);
  EXPECT_EQ(fx->locus.value.y, 6.0f);
  EXPECT_NEAR(fx->GetUp().value.y, 1.0f, 1e-6);
  fx->locusPinned = false;
  DrawTree(*fx);
  EXPECT_EQ(fx->locus.value.x, 100.0f);
  EXPECT_EQ(fx->locus.value.y, 200.0f);
}

TEST_F(FxSpriteTest, KilledAndFinishedEffectsLeaveTheirParentAndPool) {
  auto parent = TSprite::Create();
  auto killed = TFxSprite::Create(0, "fx/counter.lua", "");
  auto ended = TFxSprite::Create(1, "fx/oneshot.lua", "");
  TFxSpriteAnimTask* pool = killed->GetPool();
  parent->AddChild(killed);
  parent->AddChild(ended);
  DrawTree(*parent);
  killed->Kill();
  killed->Kill();  // a second kill does nothing
  EXPECT_FALSE(pool->Contains(killed));
  EXPECT_EQ(killed->GetPool(), nullptr);
  Tick(40);  // the one-shot ends itself in this update
  EXPECT_FALSE(pool->Contains(ended));
  // The parent holds the last handles while they leave during its draw.
  std::weak_ptr<TFxSprite> weakKilled = killed, weakEnded = ended;
  killed.reset();
  ended.reset();
  DrawTree(*parent);
  EXPECT_TRUE(parent->GetChildren().empty());
  EXPECT_TRUE(weakKilled.expired());
  EXPECT_TRUE(weakEnded.expired());
}

TEST_F(FxSpriteTest, MissingScriptStillGivesASpriteWithoutPool) {
  auto fx = TFxSprite::Create(0, "fx/absent.lua", "p");
  EXPECT_EQ(fx->GetPool(), nullptr);
  EXPECT_TRUE(fx->GetFileName().IsEmpty());
  EXPECT_EQ(FindFXPool("p"), nullptr);
  EXPECT_TRUE(fx->Load("fx/counter.lua", false));
  EXPECT_NE(fx->GetPool(), nullptr);
  EXPECT_FALSE(fx->Load("fx/absent.lua", false));
  EXPECT_EQ(fx->GetFileName(), TString("fx/counter.lua"));
}

TEST_F(FxSpriteTest, ReloadWithResetKeepsCreateFxWorking) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "");
  DrawTree(*fx);
  ASSERT_TRUE(fx->Load("fx/spells/harvest.lua", true));
  EXPECT_FALSE(fx->IsStarted());
  DrawTree(*fx);
  fx->Advance(10);
  EXPECT_EQ(fx->GetChildren().size(), 1u);
}

TEST_F(FxSpriteTest, StaleOrForgedParentIsRefused) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "");
  TScript* script = fx->GetSystem().GetScript();
  {
    auto gone = TFxSprite::Create(0, "fx/counter.lua", "");
    lua_State* L = fx->GetSystem().GetState();
    lua_pushstring(L, "gParent");
    lua_pushlightuserdata(L, gone.get());
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  script->DoLuaString("CreateFx{spec = 'counter.lua'}");
  EXPECT_TRUE(Contains("gParent names no live effect sprite"));
  script->DoLuaString("gParent = 12; CreateFx{spec = 'counter.lua'}");
  EXPECT_EQ(CountOf("gParent names no live effect sprite"), 2);
  EXPECT_TRUE(fx->GetChildren().empty());
}

TEST_F(FxSpriteTest, SelfCreatingEffectStopsAtTheNestingLimit) {
  Register("fx/loop/self.lua", "CreateFx{spec = 'self.lua'}\nfunction Update(s) end\n");
  auto fx = TFxSprite::Create(0, "fx/loop/self.lua", "");
  EXPECT_TRUE(Contains("effects nest deeper than"));
  int depth = 0;
  for (TSprite* s = fx.get(); !s->GetChildren().empty(); s = s->GetChildren()[0].get()) ++depth;
  EXPECT_LE(depth, 17);
}

TEST_F(FxSpriteTest, PoolGoneWithItsPlatformLeavesSpritesAndRegistry) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "gone");
  ASSERT_NE(fx->GetPool(), nullptr);
  scope_.UsePlatform(Options());  // the old platform and its task list go
  EXPECT_EQ(fx->GetPool(), nullptr);
  EXPECT_EQ(FindFXPool("gone"), nullptr);
  DrawTree(*fx);
  auto next = TFxSprite::Create(0, "fx/counter.lua", "gone");
  ASSERT_NE(next->GetPool(), nullptr);
  EXPECT_TRUE(scope_.Platform()->GetTaskList().Contains(next->GetPool()));
  DrawTree(*next);
  Tick(40);
  EXPECT_EQ(Global(*next, "updates"), 1);
}

TEST_F(FxSpriteTest, ClockSwitchOnlyRebasesTheNextStep) {
  auto fx = TFxSprite::Create(0, "fx/counter.lua", "timed");
  DrawTree(*fx);
  TFxSpriteAnimTask* pool = fx->GetPool();
  TManualTimeSource gameSource(5);
  TClock game(&gameSource);
  game.Start();
  Tick(40);
  EXPECT_EQ(Global(*fx, "updates"), 1);
  pool->SetClock(&game);
  pool->Step();  // game time 0 against a platform reading: no update
  EXPECT_EQ(Global(*fx, "updates"), 1);
  EXPECT_EQ(pool->GetLastStepTime(), 0u);
  gameSource.Advance(40);
  pool->Step();
  EXPECT_EQ(Global(*fx, "updates"), 2);
  pool->SetClock(nullptr);  // back before the game clock goes
}

TEST_F(FxSpriteTest, SharedStateCreateFxKeepsTheUpdatingSystemCurrent) {
  SetConfig(kSettingParticlesOneScript, "1");
  // The parent spawns a child mid-update, then particles of its own.
  Register("fx/shared/parent.lua", R"(
SetNumParticles(8)
function Update(s)
  CreateFx{spec = "child.lua"}
  CreateParticles(2)
end
)");
  Register("fx/shared/child.lua", "SetNumParticles(8)\nfunction Update(s) end\n");
  auto fx = TFxSprite::Create(0, "fx/shared/parent.lua", "");
  DrawTree(*fx);
  fx->Advance(10);
  ASSERT_EQ(fx->GetChildren().size(), 1u);
  auto child = std::static_pointer_cast<TFxSprite>(fx->GetChildren()[0]);
  EXPECT_EQ(fx->GetSystem().GetParticleCount(), 2);
  EXPECT_EQ(child->GetSystem().GetParticleCount(), 0);
  // One state: the last effect made holds "CreateFx" and "gParent". Once it
  // is gone, both name a dead sprite.
  auto last = TFxSprite::Create(0, "fx/shared/child.lua", "");
  last.reset();
  fx->GetSystem().GetScript()->DoLuaString("CreateFx{spec = 'child.lua'}");
  EXPECT_TRUE(Contains("the effect it was bound to is gone"));
  EXPECT_EQ(fx->GetChildren().size(), 1u);
}

// Started again, an effect whose script has a Restart runs as one loaded
// anew (the oracle beside it): the same particles at every step, on the
// script state it was loaded with. One without a Restart is loaded anew.
TEST_F(FxSpriteTest, RestartRunsAsALoadAnewOnTheSameState) {
  auto parent = TSprite::Create();
  auto restarted = TFxSprite::Create(0, "fx/puff.lua", "");
  auto reloaded = TFxSprite::Create(0, "fx/puff.lua", "");
  parent->AddChild(restarted);
  parent->AddChild(reloaded);
  lua_State* state = restarted->GetSystem().GetState();
  int most = 0;
  for (int start = 0; start < 3; ++start) {
    EXPECT_FALSE(restarted->Restart("fx/puff.lua"));
    ASSERT_TRUE(reloaded->Load("fx/puff.lua", true));
    EXPECT_EQ(restarted->fxState, TFxSprite::kLoaded);
    EXPECT_FALSE(restarted->IsStarted());
    restarted->Activate();
    reloaded->Activate();
    // Cut short in the middle of the puff, then a whole one.
    for (int step = 0; step < (start == 0 ? 4 : 12); ++step) {
      DrawTree(*parent);
      Tick(40);
      ASSERT_EQ(restarted->GetSystem().GetParticleCount(), reloaded->GetSystem().GetParticleCount())
          << "start " << start << " step " << step;
      most = std::max(most, restarted->GetSystem().GetParticleCount());
    }
  }
  EXPECT_GT(most, 5);
  EXPECT_EQ(restarted->GetSystem().GetState(), state);

  auto counter = TFxSprite::Create(0, "fx/counter.lua", "");
  counter->Activate();
  counter->Advance(50);
  EXPECT_TRUE(counter->Restart("fx/counter.lua"));
  EXPECT_EQ(Global(*counter, "updates"), 0.0);
  EXPECT_EQ(counter->GetFileName(), TString("fx/counter.lua"));
}

}  // namespace
