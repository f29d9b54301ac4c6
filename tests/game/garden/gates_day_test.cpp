// The first garden finished in the real program (tests/data/garden/g1_gates.scn):
// the cheat F opens its gates in the shop while its butterflies fly. Every
// update of the garden is watched: the butterflies from the moment the
// scenario starts following them, the gates from the first update of the
// finished garden. Afterwards the gates' opening is replayed by
// tools/garden_model/gates.py (gem i after i intervals of 0.4 s, then the
// valve and holder curves of the gates' curve file) and the butterflies by
// tools/garden_model/npc.py, fed with the updates' frame times and the
// points the butterflies chose (drawn by the game's generator, which the
// garden's other systems share); both must agree with the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sound/sound.h"
#include "game/framework/timers/timer.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/npc/npc_butterflies.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGdOpenSound = "audio/sfx/game/gates_open.ogg";

// One butterfly as an update leaves it.
struct GdButterfly {
  int state = 0, point = -1, segment = 0;
  float path[9] = {}, flight[3] = {}, ground[2] = {}, sprite[2] = {}, shadow[2] = {};
  float rotation = 0, scale = 0, alpha = 0, sitElapsed = 0, sitDuration = 0;
  bool operator==(const GdButterfly&) const = default;
};

// The gates as an update of the finished garden leaves them.
struct GdGates {
  int gems = 0;
  bool open = false, sounding = false;
  float valves[6] = {};
  float dt = 0;
};

cNPCButterflyManager* GdFlock() { return dynamic_cast<cNPCButterflyManager*>(cNPCManager::GetInstance()); }

cGardenGatesBuilding* GdTheGates() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects())
    if (auto* gates = dynamic_cast<cGardenGatesBuilding*>(object)) return gates;
  return nullptr;
}

std::vector<GdButterfly> GdLook() {
  std::vector<GdButterfly> out;
  cNPCButterflyManager* flock = GdFlock();
  if (!flock) return out;
  for (const auto& b : flock->GetButterflies()) {
    GdButterfly s;
    s.state = b->GetState();
    s.point = b->GetPoint() ? b->GetPoint()->GetIndex() : -1;
    s.segment = b->GetSegment();
    for (int i = 0; i < 3; ++i) {
      s.path[3 * i] = b->GetPath()[i].x;
      s.path[3 * i + 1] = b->GetPath()[i].y;
      s.path[3 * i + 2] = b->GetPath()[i].z;
    }
    const TVec3 f = b->GetFlightPosition();
    s.flight[0] = f.x, s.flight[1] = f.y, s.flight[2] = f.z;
    s.ground[0] = b->GetGroundPosition().x, s.ground[1] = b->GetGroundPosition().y;
    s.sprite[0] = b->GetSprite()->GetPosition().x, s.sprite[1] = b->GetSprite()->GetPosition().y;
    s.shadow[0] = b->GetShadow()->GetPosition().x, s.shadow[1] = b->GetShadow()->GetPosition().y;
    s.rotation = b->GetSprite()->GetRotation();
    s.scale = b->GetShadow()->GetScale().x;
    s.alpha = b->GetShadow()->GetAlpha();
    s.sitElapsed = b->GetSitTimer().GetElapsed();
    s.sitDuration = b->GetSitTimer().GetDuration();
    out.push_back(s);
  }
  return out;
}

// True while an instance of the sound plays.
bool GdSounding(const char* name) {
  std::shared_ptr<TSound> sound = TSound::Get(TString(name), true, -1);
  return sound && sound->GetData() && !sound->GetData()->instances.empty();
}

float GdDelta(const char* timer) {
  cTimerManager* timers = cTimerManager::FindInstance();
  cTimer* t = timers ? timers->GetTimer(TString(timer), TString("game")) : nullptr;
  return t ? t->GetDelta() : 0.0f;
}

std::string GdNum(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The scenario with its own steps:
//   follow             the butterflies are followed from here on
//   wait gates_open    holds once the gates are open
//   wait gates_left    holds once the open gates took their click (no tag)
//   wait lua NAME N    holds once the script's global NAME is the number N
class GdGatesDay : public dayscenario::DayScenarioRun {
 public:
  using DayScenarioRun::DayScenarioRun;

  // The followed flock: where it started, the points each one chose, and
  // the frame time of every garden update since.
  std::vector<GdButterfly> start;
  std::vector<int> freeAtStart;
  std::vector<std::vector<int>> choices;
  std::vector<float> dts;
  std::vector<std::vector<GdButterfly>> after;  // the flock after each update
  // The gates at each update of the finished garden.
  std::vector<GdGates> gates;
  bool followFailed = false;

 protected:
  void OnWait() override {
    cGameWindow* garden = Garden();
    const int phase = garden ? garden->GetPhase() : -1;
    if (following_ && garden) {
      std::vector<GdButterfly> now = GdLook();
      if (now.size() != last_.size()) {
        followFailed = true;
        following_ = false;
      } else if (now != last_) {
        // An update: the garden moved its butterflies by the game timer's
        // delta of the previous wait.
        dts.push_back(lastGameDelta_);
        for (size_t i = 0; i < now.size(); ++i)
          if (now[i].point != last_[i].point) choices[i].push_back(now[i].point);
        after.push_back(now);
        if (lastPhase_ == cGameWindow::kFinished) {
          GdGates g;
          if (cGardenGatesBuilding* gd = GdTheGates()) {
            g.gems = gd->GetGemsLit();
            g.open = gd->IsOpen();
            const TVec2 l = gd->GetLeftValve()->GetPosition(), r = gd->GetRightValve()->GetPosition(),
                        h = gd->GetGemHolder()->GetPosition();
            const float v[6] = {l.x, l.y, r.x, r.y, h.x, h.y};
            std::copy(v, v + 6, g.valves);
          }
          g.dt = lastEffectsDelta_;
          g.sounding = GdSounding(kGdOpenSound);
          if (gates.empty() || gates.back().gems != g.gems || gates.back().open != g.open)
            Trace("gates at update " + std::to_string(gates.size() + 1) + ": gems " + std::to_string(g.gems) +
                  (g.open ? " open" : ""));
          gates.push_back(g);
        }
        last_ = now;
      }
    }
    lastGameDelta_ = GdDelta("game");
    lastEffectsDelta_ = GdDelta("effects");
    lastPhase_ = phase;
  }

  std::optional<bool> HoldsMore(const dayscenario::DayStep& step) override {
    const std::string what = step.words.empty() ? "" : step.words[0];
    cGardenGatesBuilding* gd = GdTheGates();
    if (what == "gates_open") return gd && gd->IsOpen();
    if (what == "gates_left") return !gd || !gd->HasActionTag(TString("FinishGarden"));
    if (what == "lua" && step.words.size() == 3) {
      TWindowManager* wm = TWindowManager::GetInstance();
      lua_State* L = wm && wm->GetScript() ? wm->GetScript()->GetState() : nullptr;
      if (!L) return false;
      lua_pushstring(L, step.words[1].c_str());
      lua_gettable(L, LUA_GLOBALSINDEX);
      const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
      lua_pop(L, 1);
      if (value != std::stod(step.words[2])) return false;
      Trace("lua " + step.words[1] + "=" + step.words[2]);
      return true;
    }
    return std::nullopt;
  }

  bool RunMore(const dayscenario::DayStep& step) override {
    if (step.verb != "follow") return false;
    start = last_ = GdLook();
    choices.assign(start.size(), {});
    freeAtStart.clear();
    if (cGraph* graph = cGraphManager::GetInstance()->Find(TString("config/world1/npc_path.xml")))
      for (size_t i = 0; i < graph->GetPointCount(); ++i)
        freeAtStart.push_back(graph->GetPoint(i)->GetProperty(TString("free")) == TString("0") ? 0 : 1);
    following_ = !start.empty();
    Trace("following " + std::to_string(start.size()) + " butterflies");
    return true;
  }

 private:
  bool following_ = false;
  std::vector<GdButterfly> last_;
  float lastGameDelta_ = 0, lastEffectsDelta_ = 0;
  int lastPhase_ = -1;
};

std::string GdModel(const std::string& module, const std::string& args, const std::string& input) {
  const std::string dir = thornmere_test::SourceDir() + "/tools/garden_model";
  const auto out = thornmere_test::RunPython(
      "import runpy, sys\nsys.path.insert(0, '" + dir + "')\nsys.argv = ['m'" + args +
          ", sys.argv[1]]\nrunpy.run_path('" + dir + "/" + module + "', run_name='__main__')\n",
      input);
  return out.value_or("");
}

std::string GdButterflyJson(const GdButterfly& b) {
  std::string j = "{\"state\": " + std::to_string(b.state) + ", \"point\": " + std::to_string(b.point) +
                  ", \"segment\": " + std::to_string(b.segment) + ", \"path\": [";
  for (int i = 0; i < 3; ++i)
    j += std::string(i ? ", " : "") + "[" + GdNum(b.path[3 * i]) + ", " + GdNum(b.path[3 * i + 1]) + ", " +
         GdNum(b.path[3 * i + 2]) + "]";
  j += "], \"flight\": [" + GdNum(b.flight[0]) + ", " + GdNum(b.flight[1]) + ", " + GdNum(b.flight[2]) +
       "], \"ground\": [" + GdNum(b.ground[0]) + ", " + GdNum(b.ground[1]) + "], \"sprite\": [" +
       GdNum(b.sprite[0]) + ", " + GdNum(b.sprite[1]) + "], \"shadow\": [" + GdNum(b.shadow[0]) + ", " +
       GdNum(b.shadow[1]) + "], \"rotation\": " + GdNum(b.rotation) + ", \"scale\": " + GdNum(b.scale) +
       ", \"alpha\": " + GdNum(b.alpha) + ", \"sit\": [" + GdNum(b.sitElapsed) + ", " + GdNum(b.sitDuration) +
       "]}";
  return j;
}

bool GdClose(float a, float b) { return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(b)); }

}  // namespace

// The first garden entered fresh: its six butterflies followed through the
// shop, then the cheat F: the gems light one per 0.4 s of the finished
// garden, the valves and the holder slide on their curves and, when those
// end, the gates are open with their sound; a click on them runs the
// garden's fn_FadeToMap, which leaves the garden.
TEST(GatesDay, TheFirstGardensGatesOpenAfterTheCheatAndItsButterfliesFollowTheModel) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  const fs::path source(thornmere_test::SourceDir());
  GdGatesDay run(dayscenario::ReadDayScenario(source / "tests/data/garden/g1_gates.scn"));
  const dayscenario::DayRun day = run.Play();
  ASSERT_EQ(day.failure, "") << day.trace;
  EXPECT_EQ(day.status, 0);
  if (getenv("THORNMERE_DAY_VERBOSE")) std::fputs(day.trace.c_str(), stderr);
  ASSERT_FALSE(run.followFailed) << "the flock changed its size";
  ASSERT_EQ(run.start.size(), 6u);

  // The gates against the model, update by update.
  ASSERT_GT(run.gates.size(), 30u) << day.trace;
  std::string input = "{\"ini\": \"" + (source / "assets/config/world1/gates.ini").string() +
                      "\", \"assets\": \"" + (source / "assets").string() + "\", \"garden\": 1, \"dts\": [";
  for (size_t i = 0; i < run.gates.size(); ++i) input += (i ? ", " : "") + GdNum(run.gates[i].dt);
  input += "]}";
  std::istringstream model(GdModel("gates.py", "", input));
  int firstOpen = -1, modelFirstOpen = -1, soundAt = -1, modelSoundAt = -1;
  std::vector<int> gemAt(6, -1), modelGemAt(6, -1);
  for (size_t i = 0; i < run.gates.size(); ++i) {
    const GdGates& g = run.gates[i];
    int frame = 0, gems = 0, open = 0, sound = 0, finish = 0;
    float v[6];
    model >> frame >> gems >> open >> sound >> finish;
    for (float& x : v) model >> x;
    ASSERT_TRUE(model) << "the gates model stopped at update " << i + 1;
    SCOPED_TRACE("gates update " + std::to_string(i + 1));
    EXPECT_EQ(g.gems, gems);
    EXPECT_EQ(g.open, open == 1);
    for (int k = 0; k < 6; ++k)
      EXPECT_TRUE(GdClose(g.valves[k], v[k])) << k << ": " << g.valves[k] << " vs " << v[k];
    if (gemAt[g.gems] < 0) gemAt[g.gems] = static_cast<int>(i);
    if (modelGemAt[gems] < 0) modelGemAt[gems] = static_cast<int>(i);
    if (g.open && firstOpen < 0) firstOpen = static_cast<int>(i);
    if (open && modelFirstOpen < 0) modelFirstOpen = static_cast<int>(i);
    if (g.sounding && soundAt < 0) soundAt = static_cast<int>(i);
    if (sound && modelSoundAt < 0) modelSoundAt = static_cast<int>(i);
  }
  EXPECT_EQ(gemAt, modelGemAt);
  EXPECT_EQ(firstOpen, modelFirstOpen);
  ASSERT_GE(firstOpen, 0) << "the gates never opened";
  // Gem i lights in the first update after its timer has run 0.4 s since
  // the previous gem (the frame that lights a gem does not advance it).
  for (int gem = 1; gem <= 5; ++gem) {
    ASSERT_GT(gemAt[gem], gemAt[gem - 1]);
    float ran = 0;
    for (int k = gem == 1 ? 0 : gemAt[gem - 1] + 1; k < gemAt[gem]; ++k) ran += run.gates[k].dt;
    EXPECT_GE(ran, 0.4f - 1e-5f) << "gem " << gem;
    EXPECT_LT(ran, 0.4f + run.gates[gemAt[gem] - 1].dt) << "gem " << gem;
  }
  // The opening sound starts with the finish.
  EXPECT_GE(modelSoundAt, 0);
  EXPECT_EQ(soundAt, modelSoundAt);

  // The click on the open gates ran fn_FadeToMap once and left the garden.
  EXPECT_NE(day.trace.find("lua gd_fades=1"), std::string::npos) << day.trace;

  // The butterflies at three updates against the model.
  const size_t n = run.dts.size();
  ASSERT_GT(n, 100u);
  const std::vector<size_t> samples = {n / 3, 2 * n / 3, n};
  std::string json = "{\"ini\": \"" + (source / "assets/config/world1/npc.ini").string() +
                     "\", \"graph\": \"" + (source / "assets/config/world1/npc_path.xml").string() +
                     "\", \"free\": [";
  for (size_t i = 0; i < run.freeAtStart.size(); ++i)
    json += (i ? ", " : "") + std::to_string(run.freeAtStart[i]);
  json += "], \"start\": [";
  for (size_t i = 0; i < run.start.size(); ++i) json += (i ? ", " : "") + GdButterflyJson(run.start[i]);
  json += "], \"choices\": [";
  for (size_t i = 0; i < run.choices.size(); ++i) {
    json += i ? ", [" : "[";
    for (size_t k = 0; k < run.choices[i].size(); ++k)
      json += (k ? ", " : "") + std::to_string(run.choices[i][k]);
    json += "]";
  }
  json += "], \"dts\": [";
  for (size_t i = 0; i < n; ++i) json += (i ? ", " : "") + GdNum(run.dts[i]);
  json += "], \"samples\": [" + std::to_string(samples[0]) + ", " + std::to_string(samples[1]) + ", " +
          std::to_string(samples[2]) + "]}";
  std::istringstream flock(GdModel("npc.py", ", '--replay'", json));
  int flights = 0;
  for (const auto& c : run.choices) flights += static_cast<int>(c.size());
  EXPECT_GE(flights, 6) << "the butterflies flew";
  if (getenv("THORNMERE_DAY_VERBOSE"))
    std::fprintf(stderr, "%d flights in %zu updates, samples %zu %zu %zu\n", flights, n, samples[0],
                 samples[1], samples[2]);
  for (size_t sample : samples) {
    std::set<int> owned;
    for (size_t i = 0; i < run.start.size(); ++i) {
      const GdButterfly& b = run.after[sample - 1][i];
      int frame = 0, index = 0, state = 0, point = 0, segment = 0;
      float v[7];
      flock >> frame >> index >> state >> point >> segment;
      for (float& x : v) flock >> x;
      ASSERT_TRUE(flock) << "the butterfly model stopped at " << sample;
      SCOPED_TRACE("update " + std::to_string(sample) + ", butterfly " + std::to_string(i));
      EXPECT_EQ(frame, static_cast<int>(sample));
      EXPECT_EQ(b.state, state);
      EXPECT_EQ(b.point, point);
      EXPECT_EQ(b.segment, segment);
      const float ours[7] = {b.sprite[0], b.sprite[1], b.rotation, b.shadow[0],
                             b.shadow[1], b.scale,     b.alpha};
      for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(GdClose(ours[k], v[k])) << k << ": " << ours[k] << " vs " << v[k];
      EXPECT_TRUE(owned.insert(b.point).second) << "two butterflies on one point";
    }
  }
  // Every choice was one the rules allow, and the model needed each.
  std::string rest, line;
  for (std::getline(flock, line); std::getline(flock, line);) rest += line + "\n";
  std::string used;
  for (size_t i = 0; i < run.choices.size(); ++i)
    used += "used " + std::to_string(i) + " " + std::to_string(run.choices[i].size()) + "\n";
  EXPECT_EQ(rest, used);
}
