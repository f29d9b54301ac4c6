// The resource manager on a manual clock with a journalling resource kind:
// registration, lookups, the silent and the incremental swap, reloading,
// and the manager's life cycle around the platform's task list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/progress_meter.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/game/framework/resources/recording_kind.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"

namespace {

using restest::cRecordingData;
using restest::Journal;

const cResourceClassId kRec = cRecordingData::ClassId();

class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options);
    journal_.time = &time_;
    restest::CurrentJournal() = &journal_;
  }
  void TearDown() override {
    cResourceManager::Destroy();
    restest::CurrentJournal() = nullptr;
  }

  cResourceManager* Make(const std::vector<cAssetRow>& rows) {
    cResourceManager* m = cResourceManager::CreateWithTable(rows);
    journal_.events.clear();
    return m;
  }
  // Runs the platform's tasks once, as an idle tick does.
  void Tick() { scope_.Platform()->GetTaskList().DoAll(0); }
  bool Listed(cResourceManager* m) { return scope_.Platform()->GetTaskList().Contains(m); }
  bool Loaded(cResourceManager* m, const char* name) {
    cResource* r = m->Find(TString(name));
    return r && r->IsLoaded();
  }
  // Ticks every ms until the swap ends; returns the times of the runs that did work.
  // With dues, the due time each working run left behind.
  std::vector<uint32_t> RunSwap(cResourceManager* m, std::vector<size_t>* loadsPerRun = nullptr,
                                std::vector<uint32_t>* dues = nullptr) {
    std::vector<uint32_t> runs;
    for (int guard = 0; guard < 100000 && m->IsSwapping(); ++guard) {
      const size_t before = journal_.events.size();
      const uint32_t at = time_.GetMilliseconds();
      Tick();
      if (journal_.events.size() != before || !m->IsSwapping()) {
        runs.push_back(at);
        if (loadsPerRun) loadsPerRun->push_back(journal_.events.size() - before);
        if (dues) dues->push_back(m->GetDueTime());
      }
      time_.Advance(1);
    }
    return runs;
  }

  TManualTimeSource time_{1000};
  TScopedPlatformTimeSource platformTime_{&time_};
  thornmere_test::TEngineScope scope_;
  Journal journal_;
};

TEST_F(ResourceManagerTest, RegistrationKeepsEachSectorOnceInTheOrderAdded) {
  cResourceManager* m =
      Make({{"a", kRec, 3}, {"a", kRec, 3}, {"a", kRec, 1}, {"a", kRec, 5}, {"a", kRec, 1}});
  ASSERT_EQ(m->GetTable().size(), 1u);
  EXPECT_EQ(m->Find("a")->GetSectors(), (std::vector<int>{3, 1, 5}));
  // A name keeps its first kind: a later row with another kind adds a sector only.
  m->AddResource("a", cTextureData::ClassId(), 2);
  EXPECT_EQ(m->Find("a")->GetClassName(), std::string("cRecordingData"));
  EXPECT_EQ(m->Find("a")->GetSectors(), (std::vector<int>{3, 1, 5, 2}));
}

TEST_F(ResourceManagerTest, CreationLoadsSectorZeroOnly) {
  journal_.time = nullptr;
  cResourceManager::CreateWithTable(
      std::vector<cAssetRow>{{"s0", kRec, 0}, {"s1", kRec, 1}, {"both", kRec, 0}, {"both", kRec, 2}});
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"+both", "+s0"}));
  cResourceManager* m = cResourceManager::GetInstance();
  journal_.events.clear();
  m->ReloadAssets();
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"-both", "+both", "-s0", "+s0"}));
}

// Swaps between sectors of a small table, silent and incremental, give the
// same loads and unloads and leave the same resources loaded.
struct SwapCase {
  const char* what;
  int from, to;
  std::vector<std::string> events;  // in name order
  std::vector<std::string> loaded;  // afterwards
};

TEST_F(ResourceManagerTest, SwapRuleTable) {
  const std::vector<SwapCase> cases = {
      {"2 to 3: shared stays, 2 alone goes, 3 alone comes", 2, 3, {"-only2", "+only3"}, {"both23", "only3"}},
      {"same sector: loads what is missing, unloads nothing", 2, 2, {"+late2"}, {"both23", "late2", "only2"}},
      {"to a sector nobody has: everything of 2 goes", 2, 9, {"-both23", "-only2"}, {}},
  };
  const std::vector<cAssetRow> rows = {
      {"both23", kRec, 2}, {"both23", kRec, 3}, {"only2", kRec, 2}, {"only3", kRec, 3}, {"other", kRec, 4}};
  for (bool incremental : {false, true}) {
    for (const SwapCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (incremental ? " (incremental)" : " (silent)"));
      cResourceManager* m = Make(rows);
      m->SilentSwapToSector(c.from);
      if (c.from == c.to) m->AddResource("late2", kRec, 2);  // registered after the sector loaded
      journal_.events.clear();
      cProgressMeter meter;
      if (incremental) {
        m->BeginSwap(c.to, &meter);
        RunSwap(m);
        EXPECT_FLOAT_EQ(meter.Percent(), 100.0f);
      } else {
        m->SilentSwapToSector(c.to);
      }
      EXPECT_EQ(journal_.events, c.events);
      std::vector<std::string> loaded;
      for (auto& [name, r] : m->GetTable())
        if (r->IsLoaded()) loaded.push_back(name.CStr());
      EXPECT_EQ(loaded, c.loaded);
      EXPECT_EQ(m->GetCurrentSector(), c.to);
      EXPECT_FALSE(Listed(m));
      cResourceManager::Destroy();
    }
  }
}

TEST_F(ResourceManagerTest, IncrementalSwapDoesEightSevenMillisecondLoadsPerRunTenMillisecondsApart) {
  std::vector<cAssetRow> rows;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("r" + std::to_string(100 + i));
  for (const std::string& n : names) rows.push_back({n.c_str(), kRec, 1});
  cResourceManager* m = Make(rows);
  journal_.loadCost = 7;
  cProgressMeter meter;
  const uint32_t start = time_.GetMilliseconds();
  m->BeginSwap(1, &meter);
  EXPECT_TRUE(Listed(m));
  EXPECT_EQ(meter.GetMaximum(), 20.0f);

  std::vector<size_t> loads;
  std::vector<uint32_t> dues;
  const std::vector<uint32_t> runs = RunSwap(m, &loads, &dues);
  // Each load costs 7 ms; the budget of 50 ms is checked after each one: 8
  // loads (56 ms) per run. Each run is due 10 ms after the previous one
  // started, so after a 56 ms run the next one is already due and runs at
  // the next tick (here 1 ms later).
  EXPECT_EQ(loads, (std::vector<size_t>{8, 8, 4}));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], start + 10);
  EXPECT_EQ(dues[0], runs[0] + 10);
  EXPECT_EQ(runs[1], runs[0] + 56 + 1);
  EXPECT_EQ(dues[1], runs[1] + 10);
  EXPECT_EQ(runs[2], runs[1] + 56 + 1);
  EXPECT_EQ(m->GetPeriod(), 10);
  EXPECT_EQ(m->GetCurrentSector(), 1);
  EXPECT_FLOAT_EQ(meter.Percent(), 100.0f);
}

TEST_F(ResourceManagerTest, CurrentSectorReadsTheOldOneUntilTheLastRun) {
  cResourceManager* m = Make({{"a", kRec, 1}, {"b", kRec, 1}, {"c", kRec, 1}});
  journal_.loadCost = 30;
  m->BeginSwap(1, nullptr);
  time_.Advance(10);
  Tick();  // a and b (60 ms)
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"+a", "+b"}));
  EXPECT_EQ(m->GetCurrentSector(), 0);
  EXPECT_TRUE(Listed(m));
  time_.Advance(10);
  Tick();
  EXPECT_EQ(m->GetCurrentSector(), 1);
  EXPECT_FALSE(Listed(m));
}

TEST_F(ResourceManagerTest, EmptyTableSwapEndsAtItsFirstRun) {
  cResourceManager* m = Make({});
  cProgressMeter meter;
  m->BeginSwap(4, &meter);
  EXPECT_FLOAT_EQ(meter.Percent(), 100.0f);  // an empty range reads as done
  EXPECT_FLOAT_EQ(meter.Interpolate(3.0f, 8.0f), 8.0f);
  time_.Advance(10);
  Tick();
  EXPECT_EQ(m->GetCurrentSector(), 4);
  EXPECT_FALSE(Listed(m));
  EXPECT_EQ(m->GetMeter(), nullptr);
}

TEST_F(ResourceManagerTest, UnknownNameJoinsTheCurrentSectorAndLeavesWithIt) {
  cResourceManager* m = Make({{"keep", kRec, 2}});
  m->SilentSwapToSector(2);
  cResource* r = m->GetResource("fresh", kRec);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSectors(), std::vector<int>{2});
  EXPECT_TRUE(r->IsLoaded());
  // Asking again changes nothing.
  journal_.events.clear();
  EXPECT_EQ(m->GetResource("fresh", kRec), r);
  EXPECT_TRUE(journal_.events.empty());
  m->SilentSwapToSector(3);
  EXPECT_FALSE(r->IsLoaded());
  EXPECT_FALSE(Loaded(m, "keep"));
}

TEST_F(ResourceManagerTest, ResourceCreatedMidSwapRestartsTheWalkAndTheMeterStopsAtItsMaximum) {
  cResourceManager* m = Make({{"a", kRec, 1}, {"b", kRec, 1}, {"c", kRec, 1}, {"d", kRec, 1}});
  journal_.loadCost = 30;
  cProgressMeter meter;
  m->BeginSwap(1, &meter);
  time_.Advance(10);
  Tick();  // a, b
  EXPECT_FLOAT_EQ(meter.GetCurrent(), 2.0f);
  // A lookup meanwhile creates "bb" in the current sector (0) and sends the walk back to "a".
  m->GetResource("bb", kRec);
  std::vector<size_t> loads;
  RunSwap(m, &loads);
  // a and b are visited again (nothing to do); bb joined the current sector 0,
  // which the swap leaves, so it unloads; c and d load.
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"+a", "+b", "+bb", "-bb", "+c", "+d"}));
  EXPECT_FLOAT_EQ(meter.GetCurrent(), 4.0f);
  EXPECT_FLOAT_EQ(meter.Percent(), 100.0f);
  EXPECT_EQ(m->GetCurrentSector(), 1);
}

TEST_F(ResourceManagerTest, SecondBeginSwapRestartsTowardTheNewTargetAndDropsWhatTheOldWalkLoaded) {
  cResourceManager* m =
      Make({{"a2", kRec, 2}, {"b2", kRec, 2}, {"c3", kRec, 3}, {"d0", kRec, 0}, {"d0", kRec, 3}});
  m->ReloadAssets();
  journal_.events.clear();
  journal_.loadCost = 30;
  cProgressMeter first, second;
  m->BeginSwap(2, &first);
  time_.Advance(10);
  Tick();  // a2, b2 loaded toward 2
  EXPECT_TRUE(Loaded(m, "a2"));
  m->BeginSwap(3, &second);
  EXPECT_EQ(scope_.Platform()->GetTaskList().Size(), 1u);  // listed once
  EXPECT_EQ(m->GetMeter(), &second);
  RunSwap(m);
  EXPECT_FALSE(Loaded(m, "a2"));
  EXPECT_FALSE(Loaded(m, "b2"));
  EXPECT_TRUE(Loaded(m, "c3"));
  EXPECT_TRUE(Loaded(m, "d0"));
  EXPECT_EQ(m->GetCurrentSector(), 3);
  EXPECT_FLOAT_EQ(first.GetCurrent(), 2.0f);  // the abandoned meter is left alone
  EXPECT_FLOAT_EQ(second.Percent(), 100.0f);
}

TEST_F(ResourceManagerTest, ForgottenMeterIsNoLongerAdvanced) {
  cResourceManager* m = Make({{"a", kRec, 1}, {"b", kRec, 1}});
  auto meter = std::make_unique<cProgressMeter>();
  m->BeginSwap(1, meter.get());
  m->ForgetMeter(meter.get());
  meter.reset();  // under the sanitizer an advance now would be a use after free
  RunSwap(m);
  EXPECT_EQ(m->GetCurrentSector(), 1);
}

TEST_F(ResourceManagerTest, DestroyMidSwapTakesTheManagerOffTheTaskList) {
  cResourceManager* m = Make({{"a", kRec, 1}, {"b", kRec, 1}});
  journal_.loadCost = 60;
  m->BeginSwap(1, nullptr);
  time_.Advance(10);
  Tick();
  ASSERT_TRUE(Listed(m));
  cResourceManager::Destroy();
  EXPECT_EQ(cResourceManager::FindInstance(), nullptr);
  EXPECT_EQ(scope_.Platform()->GetTaskList().Size(), 0u);
  time_.Advance(100);
  Tick();                       // would run a freed task
  cResourceManager::Destroy();  // a second call does nothing
}

TEST_F(ResourceManagerTest, PlatformTeardownMidSwapLeavesNoSingletonBehind) {
  cResourceManager* m = Make({{"a", kRec, 1}, {"b", kRec, 1}});
  journal_.loadCost = 60;
  m->BeginSwap(1, nullptr);
  time_.Advance(10);
  Tick();
  scope_.UsePlatform();  // the old platform's task list deletes the manager
  EXPECT_EQ(cResourceManager::FindInstance(), nullptr);
  cResourceManager::Destroy();  // nothing left to delete
  EXPECT_EQ(journal_.Count("-a"), 1);
}

// Payload getters meeting another kind or an unloaded resource.
TEST_F(ResourceManagerTest, GettersGiveEmptyFormsForAnotherKindLoggedOncePerName) {
  thornmere_test::LogCapture log;
  cResourceManager* m = Make({{"rec", kRec, 0}});
  m->ReloadAssets();
  EXPECT_EQ(m->GetTextureResource("rec"), nullptr);
  EXPECT_EQ(m->GetTexture("rec"), nullptr);
  EXPECT_EQ(m->GetAnimatedTexture("rec"), nullptr);
  EXPECT_TRUE(m->GetCurveSet("rec").Curves().empty());
  EXPECT_NE(m->GetCurveSetHandle("rec"), nullptr);
  EXPECT_FALSE(m->GetXml("rec").HasChildren());
  EXPECT_EQ(m->GetSound("rec"), nullptr);
  EXPECT_TRUE(m->GetIniFile("rec").GetSections().empty());
  EXPECT_EQ(log.CountOf("\"rec\""), 1);
  EXPECT_TRUE(log.Contains("is a cRecordingData, not a cTextureData"));
}

TEST_F(ResourceManagerTest, GetterMidSwapGivesTheEmptyFormOfAnAlreadyUnloadedResource) {
  thornmere_test::LogCapture log;
  cResourceManager* m = Make({{"config/a.ini", cInifileData::ClassId(), 0}, {"z", kRec, 1}, {"zz", kRec, 1}});
  m->ReloadAssets();
  journal_.loadCost = 60;
  m->BeginSwap(1, nullptr);
  time_.Advance(10);
  Tick();  // the INI file (sector 0 only) is unloaded, z loads and overruns the budget
  ASSERT_TRUE(m->IsSwapping());
  EXPECT_FALSE(Loaded(m, "config/a.ini"));
  EXPECT_TRUE(m->GetIniFile("config/a.ini").GetSections().empty());
  EXPECT_TRUE(log.Contains("\"config/a.ini\" is not loaded"));
}

TEST_F(ResourceManagerTest, BaseIdentityMakesNothing) {
  cResourceManager* m = Make({});
  EXPECT_EQ(m->GetResource("x", cResource::ClassId()), nullptr);
  EXPECT_TRUE(m->GetTable().empty());
}

}  // namespace

namespace {

// The window manager's script, as the real window script offers it.
class ScriptLink : public IWindowManagerScript {
 public:
  explicit ScriptLink(TWindowScript* script) : script_(script) {}
  void SetParentWindow(TWindow*) override {}
  void PushParentWindow(TWindow*) override {}
  void PopParentWindow() override {}
  void ForgetWindow(TWindow*) override {}
  void PassMessage(TMessage* m) override { delete m; }
  bool IsScriptSuspended() const override { return false; }
  void ResumeWithNothing() override {}
  void StopMovieSafe() override {}
  bool RunScriptFile(const TString&) override { return false; }
  void RunScriptText(const TString&) override {}
  TWindowScript* GetWindowScript() override { return script_; }

 private:
  TWindowScript* script_;
};

TEST_F(ResourceManagerTest, ScriptGlobalsSwapAndReloadWhileTheManagerLives) {
  TWindowScript script;
  ScriptLink link(&script);
  TWindowManager windows;
  windows.SetScript(&link);
  cResourceManager* m = Make({{"a", kRec, 0}, {"b", kRec, 2}});
  script.DoLuaString("SilentSwapToSector(2.9)");  // truncated toward zero
  EXPECT_EQ(m->GetCurrentSector(), 2);
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"-a", "+b"}));
  journal_.events.clear();
  script.DoLuaString("ReloadAssets()");
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"-b", "+b"}));

  cResourceManager::Destroy();
  script.DoLuaString("return SilentSwapToSector == nil and ReloadAssets == nil", -1, 1);
  EXPECT_TRUE(script.PopBool());
  windows.SetScript(nullptr);
}

}  // namespace
