// A whole garden day in the real program, played from a scenario file
// (tests/data/garden/day.scn, a 30-second day) by the scenario runner of
// tests/support/garden/day_scenario.h. The day's updates, and the board
// updates in which the quest board's reward images land and its quests are
// handed in, are checked against tools/garden_day_model.py fed with the
// same deltas; the first one-shots of the ambience, with the game's
// generator seeded anew as the garden opens, against the same model with
// Python's generator seeded the same way. The effect registries, the pests
// and the cursor's might are empty at the day's end and after the last
// hand-in. Two runs in fresh
// folders must write the same trace (the sounds that start included), leave
// the same preference files and draw the same frames at the scenario's
// "frame" steps: the three of the day are also compared with
// tests/golden/day_*.png, and the still parts of the evening shop's four
// (the garden with every building, weedy, dug and planted beds and two
// pests, the game's clock held) with tests/golden/garden2_evening_shop.png.
// Those goldens are the program's own pictures, checked by eye once:
// THORNMERE_WRITE_GOLDENS=1 writes them from a run instead of comparing
// (a mismatch writes actual, expected and difference pictures to the
// build's golden-failures folder). A run with another seed differs only in
// the sounds the generator picks (a test of its own). The bugs potion's
// recharge, which outlasts the short day, has a day of the garden's own
// length (tests/data/garden/potion_recharge.scn).
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/settings.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/plants/buildings/magic_object.h"
#include "game/plants/buildings/magic_potion.h"
#include "game/plants/npc/npc_butterflies.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

using dayscenario::DayRun;
using dayscenario::DayScenarioRun;
using dayscenario::DayStep;
using dayscenario::DayUpdate;
using dayscenario::JsonReals;
using dayscenario::ReadDayScenario;
using dayscenario::RunDayModel;

namespace {

// The platform's start time of the day's runs, which seeds the generators.
constexpr uint32_t kSeed = 20261215u;

// Largest channel difference per pixel against the day's goldens, as for
// the other goldens with text: rasteriser versions may round glyph and
// rotated edges differently; a missing, moved or changed window, sprite or
// text differs by far more. Two runs here must give the same bytes.
constexpr int kGoldenTolerance = 24;

// Where the evening shop's picture shows something that moves.
constexpr uint32_t kMoving = 0xFFFF00FFu;

// The first of the pictures with what moves from one to another marked
// kMoving: each pixel that differs between any two of them, and those
// within two pixels of it (the soft edges of a moving thing); the
// rectangles given (what stands still only while the game's clock is held,
// the drawn pointer) are marked too.
rtest::Image StillParts(const std::vector<rtest::Image>& shots, const std::vector<TRect>& covered) {
  rtest::Image still = shots.front();
  std::vector<bool> moved(still.px.size(), false);
  for (const TRect& r : covered)
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, still.height); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, still.width); ++x)
        moved[static_cast<std::size_t>(y) * still.width + x] = true;
  for (std::size_t a = 0; a < shots.size(); ++a)
    for (std::size_t b = a + 1; b < shots.size(); ++b)
      for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = moved[i] || shots[a].px[i] != shots[b].px[i];
  for (int y = 0; y < still.height; ++y)
    for (int x = 0; x < still.width; ++x) {
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          near = u >= 0 && v >= 0 && u < still.width && v < still.height &&
                 moved[static_cast<std::size_t>(v) * still.width + u];
        }
      if (near) still.At(x, y) = kMoving;
    }
  return still;
}

// The still parts against the golden of the name: a pixel marked as moving
// in either is left out of the comparison (a butterfly may fly elsewhere
// after any change to what draws from the generator).
::testing::AssertionResult StillPartsMatchGolden(const std::string& name, const rtest::Image& still) {
  rtest::Image golden;
  if (!rtest::ReadPng(rtest::GoldenPath(name), &golden)) return rtest::MatchesGolden(name, still, 0, false);
  if (golden.width != still.width || golden.height != still.height) {
    return rtest::MatchesImage(name, still, golden, kGoldenTolerance, false);
  }
  rtest::Image actual = still;
  for (std::size_t i = 0; i < actual.px.size(); ++i)
    if (actual.px[i] == kMoving || golden.px[i] == kMoving) actual.px[i] = golden.px[i] = kMoving;
  return rtest::MatchesImage(name, actual, golden, kGoldenTolerance, false);
}

// A trace split into its lines without the sounds the generator chooses,
// those sounds' lines (the ambience's one-shots, every ambient sound but a
// world's base loop, and the world music's tracks), and the coins' sounds,
// which come where the coins land: the coins of a pest's bounty fly from
// where the pest was, and the pests walk where the generator sends them.
struct SplitTrace {
  std::string plain;
  std::vector<std::string> drawn, coins;
};

SplitTrace SplitSeedDrivenSounds(const std::string& trace) {
  SplitTrace split;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const bool ambient = line.rfind("sound audio/ambient/", 0) == 0 && line.size() > 9 &&
                         line.compare(line.size() - 9, 9, "/base.ogg") != 0;
    bool music = line == "sound audio/music/empty.ogg";
    for (const char* world : {"english", "jungle", "shade", "icelava", "cave"})
      music = music || line.rfind(std::string("sound audio/music/") + world + "/", 0) == 0;
    if (line.rfind("seed ", 0) == 0) continue;  // the seeding itself
    if (ambient || music)
      split.drawn.push_back(line);
    else if (line == "sound audio/sfx/game/coins_credit.ogg")
      split.coins.push_back(line);
    else
      split.plain += line + "\n";
  }
  return split;
}

// The day's runner with two verbs more: "pests LABEL", which writes the
// classes of the garden's live pests (and how many of each) into the trace,
// and "registries LABEL" (below). It traces where the first slot's potion
// starts recharging (with the update it came before, the day's time then
// and the recharge's length) and where it ends, and each hand-in of the
// quest board: the reward images that fly, the board update in which each
// is gone and the one in which the quest is handed in.
class SecondGardenDayRun : public DayScenarioRun {
 public:
  // startTime: the platform's start time, which seeds the generators.
  SecondGardenDayRun(std::vector<DayStep> steps, uint32_t startTime) : DayScenarioRun(std::move(steps)) {
    startTime_ = startTime;
    traceSounds_ = true;
  }

  // The board's hand-ins: from the wait after NextQuest (the reward images
  // made, none stepped yet) to the hand-in, each garden update's effects
  // delta, the update in which each image is gone and the one in which the
  // hand-in happened (counted from 1 after NextQuest).
  struct HandIn {
    std::vector<std::array<float, 4>> rewards;  // start x, y, target x, y
    std::vector<uint64_t> serials;
    std::vector<float> dts;
    std::vector<int> landed;
    int handIn = -1;
  };
  const std::vector<HandIn>& HandIns() const { return handIns_; }

  // The ambience from the scenario's "seed" to the day: the seed, the
  // effects timer's delta of each garden update from the garden's first
  // until the day starts, and the update (from 0) of each ambient one-shot
  // that started.
  struct Ambience {
    bool seeded = false, opened = false, done = false;
    uint32_t seed = 0;
    size_t traceAt = 0;
    std::vector<float> dts;
    std::vector<int> oneShots;
  };
  const Ambience& GetAmbience() const { return ambience_; }

  // Where the live pests stood at each "pests LABEL" step, by label.
  const std::map<std::string, std::vector<TPoint>>& PestPlaces() const { return pestPlaces_; }
  // The rectangles the ambient butterflies and their shadows covered at
  // each "butterflies LABEL" step, by label.
  const std::map<std::string, std::vector<TRect>>& ButterflyRects() const { return butterflyRects_; }

 protected:
  void OnWait() override {
    RecordAmbience();
    TraceHandIn();
    cGameWindow* garden = Garden();
    auto* magic = garden ? dynamic_cast<cGardenMagicObject*>(garden->GetMagicObject()) : nullptr;
    const cMagicPotion* recharging = nullptr;
    for (int kind = 0; magic && kind < magic->GetPotionCount(); ++kind)
      if (const cMagicPotion* potion = magic->GetPotion(0, kind); potion && potion->IsRecharging())
        recharging = potion;
    if ((recharging != nullptr) == recharging_) return;
    recharging_ = recharging != nullptr;
    char line[128];
    const float elapsed = garden->GetDayTimer().GetElapsed();
    if (recharging)
      std::snprintf(line, sizeof line, "recharge starts before update %zu at %.9g for %.9g", UpdateCount(),
                    elapsed, recharging->GetRechargeTime());
    else
      std::snprintf(line, sizeof line, "recharge ends before update %zu at %.9g", UpdateCount(), elapsed);
    Trace(line);
  }

  bool RunMore(const DayStep& step) override {
    if (step.verb == "registries") {
      TraceRegistries(step.words.at(0));
      return true;
    }
    if (step.verb == "walkpests") {
      // The pests alone move on, in slices of a frame: the garden outside a
      // day does not step them.
      const int slices = static_cast<int>(std::stof(step.words.at(0)) * 50.0f);
      if (cGameWindow* garden = Garden())
        for (int k = 0; k < slices; ++k)
          for (std::size_t i = 0; i < garden->GetPests().size(); ++i) garden->GetPests()[i]->Update(0.02f);
      return true;
    }
    if (step.verb == "point") {
      MoveNow(std::stoi(step.words.at(0)), std::stoi(step.words.at(1)));
      return true;
    }
    if (step.verb == "butterflies") {
      // Where the ambient butterflies and their shadows were last drawn.
      std::vector<TRect>& rects = butterflyRects_[step.words.at(0)];
      if (auto* npcs = dynamic_cast<cNPCButterflyManager*>(cNPCManager::GetInstance()))
        for (const auto& butterfly : npcs->GetButterflies()) {
          TRect r;
          rects.push_back(butterfly->GetSprite()->GetRect(r, TDrawSpec(), 0));
          rects.push_back(butterfly->GetShadow()->GetRect(r, TDrawSpec(), 0));
        }
      return true;
    }
    if (step.verb != "pests") return false;
    std::map<std::string, int> kinds;
    if (cGameWindow* garden = Garden())
      for (const auto& pest : garden->GetPests()) {
        if (!pest || pest->GetState() == 9) continue;
        const auto& object = *pest;
        const char* mangled = typeid(object).name();
        int status = 0;
        char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        kinds[status == 0 && name ? name : mangled] += 1;
        std::free(name);
      }
    std::vector<TPoint>& places = pestPlaces_[step.words.at(0)];
    if (cGameWindow* garden = Garden())
      for (const auto& pest : garden->GetPests())
        if (pest && pest->GetState() != 9) places.push_back(pest->GetPosition());
    std::string line = "pests " + step.words.at(0);
    for (const auto& [kind, count] : kinds) line += " " + kind + "=" + std::to_string(count);
    Trace(line);
    return true;
  }

 private:
  // "registries LABEL": what the garden keeps of passing things, through
  // their own accessors: the effects of each kind (live, and finished but
  // not yet deleted), the pests, the cursor's timed might.
  void TraceRegistries(const std::string& label) {
    std::string line = "registries " + label;
    auto kind = [&](const char* name, std::size_t live, std::size_t finished) {
      line += " " + std::string(name) + "=" + std::to_string(live) + "/" + std::to_string(finished);
    };
    kind("fly_text", cFxFlyText::Registry().GetActiveCount(), cFxFlyText::Registry().GetFinishedCount());
    kind("particle", cFxParticle::Registry().GetActiveCount(), cFxParticle::Registry().GetFinishedCount());
    kind("fly_image", cFxFlyImage::Registry().GetActiveCount(), cFxFlyImage::Registry().GetFinishedCount());
    kind("reward", cFxFlyImageReward::Registry().GetActiveCount(),
         cFxFlyImageReward::Registry().GetFinishedCount());
    kind("trail", cFxMoution::Registry().GetActiveCount(), cFxMoution::Registry().GetFinishedCount());
    kind("lab_fly_image", cFxAFlyImage::Registry().GetActiveCount(),
         cFxAFlyImage::Registry().GetFinishedCount());
    line += " all=" + std::to_string(CountAllEffects());
    cGameWindow* garden = Garden();
    line += " pests=" + (garden ? std::to_string(garden->GetPests().size()) : std::string("-"));
    cCursorManager* cursors = cCursorManager::FindInstance();
    line += std::string(" might=") + (cursors && cursors->IsMightActive() ? "1" : "0");
    Trace(line);
  }

  void RecordAmbience() {
    Ambience& a = ambience_;
    const std::string& trace = TraceSoFar();
    if (!a.seeded) {
      const size_t at = trace.rfind("seed ");
      if (at == std::string::npos || (at > 0 && trace[at - 1] != '\n')) return;
      a.seeded = true;
      a.seed = static_cast<uint32_t>(std::stoul(trace.substr(at + 5)));
      return;
    }
    cGameWindow* garden = Garden();
    if (a.done || !garden) return;
    if (!a.opened) {
      // The garden was made by a step of the last wait, after the clock had
      // moved on for it: its timer was not yet due in that turn, so no
      // update of it came before this wait.
      a.opened = true;
      a.traceAt = trace.size();
      return;
    }
    if (garden->GetPhase() == cGameWindow::kDay) {
      a.done = true;
      return;
    }
    // The update since the last wait moved on by the delta the effects
    // timer had then; the sounds it started are traced now.
    a.dts.push_back(lastEffects_);
    std::istringstream lines(trace.substr(a.traceAt));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("sound audio/ambient/", 0) == 0 && line.find("/base.ogg") == std::string::npos)
        a.oneShots.push_back(static_cast<int>(a.dts.size()) - 1);
    a.traceAt = trace.size();
  }

  void TraceHandIn() {
    cTimerManager* timers = cTimerManager::FindInstance();
    cTimer* effects = timers ? timers->GetTimer(TString("effects"), TString("game")) : nullptr;
    cGameWindow* garden = Garden();
    TWindow* w = garden ? garden->FindChild(TString("quest_mirror_dlg"), -1) : nullptr;
    auto* board =
        w && w->IsKindOf(cQuestMirrorWindow::GetCreator()) ? static_cast<cQuestMirrorWindow*>(w) : nullptr;
    const bool pending = board && board->IsHandInPending();
    if (!inHandIn_ && pending) {
      inHandIn_ = true;
      HandIn h;
      cFxFlyImageReward::Registry().ForEachActive([&](const cFxFlyImageReward& f) {
        const cFlightPath& path = f.GetPath();
        h.rewards.push_back({path.start.x, path.start.y, path.target.x, path.target.y});
        h.serials.push_back(f.GetFxSerial());
        char line[160];
        std::snprintf(line, sizeof line, "reward %zu flies from %g,%g to %g,%g", h.rewards.size() - 1,
                      path.start.x, path.start.y, path.target.x, path.target.y);
        Trace(line);
      });
      h.landed.assign(h.rewards.size(), -1);
      handIns_.push_back(std::move(h));
    } else if (inHandIn_) {
      HandIn& h = handIns_.back();
      h.dts.push_back(lastEffects_);
      const int update = static_cast<int>(h.dts.size());
      for (size_t k = 0; k < h.serials.size(); ++k) {
        bool live = false;
        cFxFlyImageReward::Registry().ForEachActive(
            [&](const cFxFlyImageReward& f) { live = live || f.GetFxSerial() == h.serials[k]; });
        if (live || h.landed[k] >= 0) continue;
        h.landed[k] = update;
        Trace("reward " + std::to_string(k) + " lands in board update " + std::to_string(update) +
              " money=" + std::to_string(dayscenario::Counter("money")) +
              " water=" + std::to_string(dayscenario::Counter("water")));
      }
      if (!pending) {
        h.handIn = update;
        inHandIn_ = false;
        Trace("hand-in in board update " + std::to_string(update));
      }
    }
    lastEffects_ = effects ? effects->GetDelta() : 0.0f;
  }

  Ambience ambience_;
  std::map<std::string, std::vector<TPoint>> pestPlaces_;
  std::map<std::string, std::vector<TRect>> butterflyRects_;
  bool recharging_ = false;
  bool inHandIn_ = false;
  float lastEffects_ = 0;
  std::vector<HandIn> handIns_;
};

// The model's landings and hand-in for a hand-in the run saw
// (tools/garden_day_model.py): "land K U" for each reward, then "handin U".
std::vector<std::string> ModelHandIn(const SecondGardenDayRun::HandIn& h) {
  std::string input = "{\"rewards\": [";
  for (size_t k = 0; k < h.rewards.size(); ++k) {
    char v[160];
    std::snprintf(v, sizeof v, "%s[%.9g, %.9g, %.9g, %.9g]", k ? ", " : "", h.rewards[k][0], h.rewards[k][1],
                  h.rewards[k][2], h.rewards[k][3]);
    input += v;
  }
  return RunDayModel(input + "], \"dts\": " + JsonReals(h.dts) + "}");
}

// The model's first one-shot of each of the ambience's two timers for the
// ambience a run saw (tools/garden_day_model.py), the second garden's
// butterflies and fountain drawing before them: "first A U", "first B U",
// "clean C".
std::vector<std::string> ModelAmbience(const SecondGardenDayRun::Ambience& a) {
  const std::filesystem::path config =
      std::filesystem::path(thornmere_test::SourceDir()) / "assets/config/world2";
  return RunDayModel("{\"ambience\": {\"seed\": " + std::to_string(a.seed) + ", \"npc\": \"" +
                     (config / "npc.ini").string() + "\", \"graph\": \"" +
                     (config / "npc_path.xml").string() + "\", \"fountain\": \"" +
                     (config / "fountain.lua").string() + "\", \"dts\": " + JsonReals(a.dts) + "}}");
}

// The game's generator seeded anew before the garden opened, as Python's
// is for the model: the garden's making draws for its butterflies, its
// fountain and then the ambience's two timers, whose first one-shots come in
// the updates the model says (which one-shots they are, and what comes
// after, the flower storage's and the butterflies' draws in the updates
// decide, which the model leaves out).
void ExpectAmbienceFollowsTheModel(const SecondGardenDayRun& run, const std::string& trace) {
  const SecondGardenDayRun::Ambience& ambience = run.GetAmbience();
  ASSERT_TRUE(ambience.seeded) << trace;
  EXPECT_GT(ambience.dts.size(), 50u);
  const std::vector<std::string> timers = ModelAmbience(ambience);
  ASSERT_EQ(timers.size(), 3u);
  EXPECT_EQ(timers[2], "clean 1");
  std::vector<int> firstOneShots;
  for (int k = 0; k < 2; ++k) {
    int update = -2;
    ASSERT_EQ(std::sscanf(timers[k].c_str(), "first %*c %d", &update), 1) << timers[k];
    firstOneShots.push_back(update);
  }
  std::sort(firstOneShots.begin(), firstOneShots.end());
  ASSERT_GE(ambience.oneShots.size(), 2u) << trace;
  EXPECT_EQ(std::vector<int>(ambience.oneShots.begin(), ambience.oneShots.begin() + 2), firstOneShots)
      << "seed " << ambience.seed << "\n"
      << trace;
}

}  // namespace

// The second garden entered fresh with its tutorial skipped and a day of
// 30 seconds: the welcome,
// the board's second quest accepted, a day with bought buds, pests asked
// for, the bugs potion and the thousand-pests medal earned, the program in
// the background mid-day (the pause) and back, the dusk and the end of the
// day, the medal confirmed, the quest completed with its two rewards paid,
// the garden left and entered again. The day's updates and the board's
// landings and hand-ins follow the model;
// a second run in a fresh folder repeats the first (trace, preferences and
// frames), and the frames are the day's goldens.
TEST(GardenDay, AScriptedDayOfTheSecondGardenFollowsTheModelAndRepeats) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  const auto steps =
      ReadDayScenario(std::filesystem::path(thornmere_test::SourceDir()) / "tests/data/garden/day.scn");
  ASSERT_GT(steps.size(), 10u);
  SecondGardenDayRun firstRun(steps, kSeed);
  const DayRun first = firstRun.Play();
  ASSERT_EQ(first.failure, "") << first.trace;
  EXPECT_EQ(first.status, 0);

  if (getenv("THORNMERE_DAY_VERBOSE")) std::fputs(first.trace.c_str(), stderr);
  // The day against the model, update by update.
  ASSERT_GT(first.updates.size(), 50u) << first.trace;
  EXPECT_EQ(first.duration, 30.0f);
  const std::vector<std::string> model = dayscenario::ModelDay(first, "assets/curves/night_2.xml");
  ASSERT_EQ(model.size(), first.updates.size()) << first.trace;
  int ticks = 0, modelTicks = 0;
  for (size_t i = 0; i < model.size(); ++i) {
    const DayUpdate& u = first.updates[i];
    int index = 0, sound = 0, ended = 0;
    double arrow = 0;
    char alpha[32] = {};
    ASSERT_EQ(std::sscanf(model[i].c_str(), "%d %lf %31s %d %d", &index, &arrow, alpha, &sound, &ended), 5);
    SCOPED_TRACE("update " + std::to_string(i) + ": model " + model[i]);
    EXPECT_NEAR(u.arrow, arrow, 1e-5);
    EXPECT_EQ(u.ended, ended == 1);
    // The end of the day starts the night again: the last update's alpha
    // is gone.
    if (!u.ended) {
      EXPECT_NEAR(u.alpha, std::atof(alpha), 1e-5);
    }
    // A last-seconds tick sets the countdown to 1: in the update the model
    // ticks in, and no other.
    const float tickBefore = i > 0 ? first.updates[i - 1].tick : first.tickBefore;
    const bool ticked = u.tick == 1.0f && tickBefore != 1.0f;
    EXPECT_EQ(ticked, sound == 1);
    ticks += ticked;
    modelTicks += sound;
  }
  EXPECT_EQ(ticks, modelTicks);
  EXPECT_GE(modelTicks, 4);

  // The board's two hand-ins (the first quest's one reward, the second
  // quest's two) against the model: the board update in which each reward
  // image lands and the one in which the quest is handed in.
  const auto& handIns = firstRun.HandIns();
  ASSERT_EQ(handIns.size(), 2u) << first.trace;
  EXPECT_EQ(handIns[0].rewards.size(), 1u);
  EXPECT_EQ(handIns[1].rewards.size(), 2u);
  for (const SecondGardenDayRun::HandIn& h : handIns) {
    std::vector<std::string> seen;
    for (size_t k = 0; k < h.landed.size(); ++k)
      seen.push_back("land " + std::to_string(k) + " " + std::to_string(h.landed[k]));
    seen.push_back("handin " + std::to_string(h.handIn));
    EXPECT_EQ(seen, ModelHandIn(h)) << first.trace;
  }

  // The ambience's first one-shots against the model.
  ExpectAmbienceFollowsTheModel(firstRun, first.trace);

  // What the scenario's marks read, in order: the first quest paid its
  // coins; the accepted quest's days; the day's buds and the thousand pests;
  // the keys Z and C brought two scorpions and a wanderer, and the
  // bug-killing potion clicked in its slot killed all three and paid their
  // bounties; the end of the day counted the day, cleared the pests, gave the
  // medal and the night's rain (3 water to the barrel's first level's
  // capacity); the second
  // quest's two rewards (its coins, 2 water) were paid;
  // in the evening's shop two beds were dug and one planted for nothing, and
  // the keys Z and C brought a scorpion and a wanderer;
  // the garden entered again took back the day's record and accepted its
  // quest again, leaving the quest's days as they were.
  // The coins, from the content: the garden's start money, the first and
  // second quests' rewards, and the bounties of two scorpions and a
  // wanderer.
  const int start = thornmere_test::StartMoney(2);
  const int afterFirst = start + thornmere_test::QuestCoins(2, 1);
  const int evening = afterFirst + 2 * thornmere_test::PestBounty(2, "g2_scorpion") +
                      thornmere_test::PestBounty(2, "wanderer_g2");
  const int completed = evening + thornmere_test::QuestCoins(2, 2);
  for (int figure :
       {start, thornmere_test::QuestCoins(2, 1), thornmere_test::QuestCoins(2, 2),
        thornmere_test::PestBounty(2, "g2_scorpion"), thornmere_test::PestBounty(2, "wanderer_g2")})
    ASSERT_GT(figure, 0);
  const std::string money = "money=" + std::to_string(completed);
  // The water: the night fills the first level's barrel; the second quest
  // pays 2 more.
  const int full = thornmere_test::BarrelCapacity(1);
  ASSERT_GT(full, 3);
  const std::string rained = std::to_string(full), rewarded = std::to_string(full + 2);
  size_t at = 0;
  for (const std::string& expected : std::vector<std::string>{
           "phase 0 -> 3",
           "mark fresh day_elapsed=0 money=" + std::to_string(start) +
               " level_time=30 quest_line_2=1 bug_count=0",
           "mark first money=" + std::to_string(afterFirst) + " quest_line_2=2 cornflower_bud_2=0",
           "mark accepted day_accept_quest=0 quest_day_active=1 quest_deadline=3",
           "mark installed magic_object_slot_1=2 magic_object_slot_count_1=6 day_unlock_potion_bugs=-3",
           "phase 3 -> 1",
           "mark day day_elapsed=1 day_money=" + std::to_string(start) +
               " quest_day_active=1 quest_deadline=3",
           "pests keys cBeetle3=1 cBeetle4=2",
           "mark potion magic_object_slot_1=2 magic_object_slot_count_1=5",
           "pests potion\n",
           "mark played bud_collected=3 camomile_bud_1=3 pest_killed_total=1000",
           "phase 1 -> 2",
           "phase 2 -> 3",
           "mark evening day_elapsed=1 max_day_g2=1 day_plant_survive=0 bug_count=0 trophy_1000pests=1 "
           "money=" +
               std::to_string(evening) + " water=" + rained,
           "registries evening fly_text=0/0 particle=0/0 fly_image=0/0 reward=0/0 trail=0/0 "
           "lab_fly_image=0/0 "
           "all=0 pests=0 might=0",
           "mark completed " + money + " water=" + rewarded +
               " quest_line_2=3 potion_2=0 curr_quest=3 g2_q1_state=4 "
               "g2_q2_state=4 "
               "g2_q3_state=2",
           "registries end fly_text=0/0 particle=0/0 fly_image=0/0 reward=0/0 trail=0/0 lab_fly_image=0/0 "
           "all=0 pests=0 might=0",
           "mark beds " + money + " available_beds=1 plant_count=1",
           "pests shop cBeetle3=1 cBeetle4=1",
           "phase 0 -> 3",
           "mark again day_elapsed=1 " + money + " water=" + rewarded +
               " quest_line_2=3 day_accept_quest=1 quest_day_active=2 "
               "quest_deadline=2 g2_q3_state=2",
       }) {
    const size_t found = first.trace.find(expected, at);
    EXPECT_NE(found, std::string::npos) << expected << "\n" << first.trace;
    if (found != std::string::npos) at = found;
  }

  // The day's frames: the shop before the day, mid-day and the medal.
  const bool writeGoldens = getenv("THORNMERE_WRITE_GOLDENS") != nullptr;
  for (const char* name : {"shop", "midday", "medal"}) {
    auto it = first.frames.find(name);
    ASSERT_NE(it, first.frames.end()) << name;
    const std::string golden = std::string("day_") + name;
    if (writeGoldens) {
      EXPECT_TRUE(rtest::WritePng(rtest::GoldenPath(golden), it->second)) << rtest::GoldenPath(golden);
      std::fprintf(stderr, "wrote %s: review it before it is committed\n", rtest::GoldenPath(golden).c_str());
    } else {
      EXPECT_TRUE(rtest::MatchesGolden(golden, it->second, kGoldenTolerance, false));
    }
  }

  // The evening's shop with everything in it: the still parts of its four
  // pictures against tests/golden/garden2_evening_shop.png (checked by
  // eye: the gates, the arch of the falls, the storage, the water barrel,
  // the magic object, weedy, dug and planted beds, the scorpion and the
  // wanderer; the falls and the sparkles move and are left out).
  {
    std::vector<rtest::Image> shots;
    for (const char* name : {"evening_1", "evening_2", "evening_3", "evening_4"}) {
      auto it = first.frames.find(name);
      ASSERT_NE(it, first.frames.end()) << name;
      shots.push_back(it->second);
    }
    // Both pests on the garden's ground, below its back edge and above the
    // shop's buttons.
    const auto places = firstRun.PestPlaces().find("shop");
    ASSERT_NE(places, firstRun.PestPlaces().end());
    EXPECT_EQ(places->second.size(), 2u);
    for (const TPoint& p : places->second) {
      EXPECT_TRUE(p.x > 40 && p.x < 984 && p.y > 280 && p.y < 640) << p.x << "," << p.y;
    }
    // The butterflies stand still with the game's clock and would fly
    // elsewhere after any change that draws from the generator before; the
    // pointer rests at (1000, 300), its drawn hand around that point.
    const auto flyers = firstRun.ButterflyRects().find("shop");
    ASSERT_NE(flyers, firstRun.ButterflyRects().end());
    EXPECT_FALSE(flyers->second.empty());
    std::vector<TRect> covered = flyers->second;
    covered.push_back(TRect(1000 - 12, 300 - 12, 1000 + 28, 300 + 36));
    const rtest::Image still = StillParts(shots, covered);
    // Most of the garden stands still (about a ninth moves): had the
    // game's clock not been held, the pests and the buildings would move
    // and little would be left to compare.
    EXPECT_LT(std::count(still.px.begin(), still.px.end(), kMoving), std::ssize(still.px) / 4);
    const std::string golden = "garden2_evening_shop";
    if (writeGoldens) {
      EXPECT_TRUE(rtest::WritePng(rtest::GoldenPath(golden), still)) << rtest::GoldenPath(golden);
      std::fprintf(stderr, "wrote %s: review it before it is committed\n", rtest::GoldenPath(golden).c_str());
    } else {
      EXPECT_TRUE(StillPartsMatchGolden(golden, still));
    }
  }

  // The preferences the day left, read by the independent reader: the
  // second garden's day record ("g2_last_") and the checkpoint of the quest
  // accepted again ("g2_q3_") hold the day's end: the money after the
  // bounties and the rewards, the water, the day, the buds.
  if (const auto prefs = first.files.find("Larkspan/Thornmere/prefs.dat"); prefs != first.files.end()) {
    const std::filesystem::path file =
        std::filesystem::path(thornmere_test::BuildDir()) / "garden_day_prefs.dat";
    std::ofstream(file, std::ios::binary) << prefs->second;
    const auto blocks = shelltest::ReadPrefsFile(file, kDevelopmentEncryptionKey);
    if (blocks) {
      const std::vector<std::string> names = shelltest::ContextList("game_state");
      ASSERT_TRUE(blocks->count(1)) << "Ann's block";
      for (const char* record : {"g2_last__data", "g2_q3__data"}) {
        SCOPED_TRACE(record);
        ASSERT_TRUE(blocks->at(1).count(record));
        const std::vector<int32_t> values = shelltest::Record(blocks->at(1).at(record));
        ASSERT_EQ(values.size(), names.size());
        std::map<std::string, int> saved;
        for (size_t i = 0; i < names.size(); ++i) saved[names[i]] = values[i];
        for (const auto& [name, value] : std::map<std::string, int>{
                 {"money", completed}, {"water", full + 2}, {"day_elapsed", 1}, {"bud_collected", 3}}) {
          ASSERT_TRUE(saved.count(name)) << name;
          EXPECT_EQ(saved[name], value) << name;
        }
      }
    }
  }

  // A second run in a fresh folder: the same trace (its sounds too), the
  // same preference files byte for byte and the same frames pixel for pixel.
  const DayRun second = SecondGardenDayRun(steps, kSeed).Play();
  EXPECT_EQ(second.failure, "");
  EXPECT_EQ(second.trace, first.trace);
  ASSERT_TRUE(first.files.count("Larkspan/Thornmere/prefs.dat"));
  EXPECT_EQ(second.files.size(), first.files.size());
  for (const auto& [name, bytes] : first.files) {
    auto it = second.files.find(name);
    EXPECT_TRUE(it != second.files.end() && it->second == bytes) << name << " differs";
  }
  EXPECT_EQ(second.frames.size(), first.frames.size());
  for (const auto& [name, frame] : first.frames) {
    auto it = second.frames.find(name);
    ASSERT_NE(it, second.frames.end()) << name;
    EXPECT_TRUE(rtest::MatchesImage("day_" + name + "_second_run", it->second, frame, 0, false));
  }
}

// Another seed (the platform's start time, which seeds the game's and the
// particles' generators, and the word the scenario seeds the game's
// generator with as the garden opens, the ambience's first one-shots
// following the model for it too): only the sounds the generator picks differ (the
// ambience's one-shots and when they come, the world's music tracks) and
// the moments the bounties' coins land (as many coins, in other waits); with
// them left out the traces are equal, and without them they are not. A test
// of its own, so that each stays under a minute in the sanitizer build.
TEST(GardenDay, AnotherSeedChangesOnlyTheDrawnSounds) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  const auto steps =
      ReadDayScenario(std::filesystem::path(thornmere_test::SourceDir()) / "tests/data/garden/day.scn");
  const DayRun first = SecondGardenDayRun(steps, kSeed).Play();
  ASSERT_EQ(first.failure, "") << first.trace;
  // The other run's generators from another start, and the game's
  // generator seeded anew with another word too.
  auto otherSteps = steps;
  for (DayStep& step : otherSteps)
    if (step.verb == "seed") step.words.at(0) = std::to_string(std::stoul(step.words.at(0)) + 7);
  SecondGardenDayRun otherRun(otherSteps, kSeed + 7);
  const DayRun other = otherRun.Play();
  ASSERT_EQ(other.failure, "") << other.trace;
  ExpectAmbienceFollowsTheModel(otherRun, other.trace);
  const auto [firstPlain, firstDrawn, firstCoins] = SplitSeedDrivenSounds(first.trace);
  const auto [otherPlain, otherDrawn, otherCoins] = SplitSeedDrivenSounds(other.trace);
  EXPECT_EQ(otherCoins, firstCoins);
  EXPECT_FALSE(firstCoins.empty());
  EXPECT_EQ(otherPlain, firstPlain);
  EXPECT_NE(otherDrawn, firstDrawn);
  EXPECT_GE(firstDrawn.size(), 10u);
  EXPECT_NE(firstPlain.find("sound audio/ambient/jungle/base.ogg"), std::string::npos);
}

// The bugs potion in a day of the second garden's own length (100 seconds):
// the click uses a charge and starts its recharge, which lasts its level's
// time of the day and ends within the update that reaches it; a click once
// it has recharged uses the next charge.
TEST(GardenDay, TheBugsPotionRechargesForItsTimeOfTheDayAndServesAgain) {
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  const auto steps = ReadDayScenario(std::filesystem::path(thornmere_test::SourceDir()) /
                                     "tests/data/garden/potion_recharge.scn");
  ASSERT_GT(steps.size(), 10u);
  const DayRun day = SecondGardenDayRun(steps, kSeed).Play();
  ASSERT_EQ(day.failure, "") << day.trace;
  EXPECT_EQ(day.duration, 100.0f);
  size_t at = 0;
  for (const char* expected : {
           "mark fresh level_time=100",
           "mark installed magic_object_slot_1=2 magic_object_slot_count_1=6",
           "phase 3 -> 1",
           "mark potion magic_object_slot_1=2 magic_object_slot_count_1=5",
           "pests potion\n",
           "mark recharged magic_object_slot_count_1=4",
       }) {
    const size_t found = day.trace.find(expected, at);
    EXPECT_NE(found, std::string::npos) << expected << "\n" << day.trace;
    if (found != std::string::npos) at = found;
  }

  // The potion clicked in the day recharges for its level's time of the
  // day: it ends within the update that reaches it.
  float start = -1, length = 0, end = -1;
  for (size_t from = day.trace.find("recharge "); from != std::string::npos;
       from = day.trace.find("recharge ", from + 1)) {
    size_t update = 0;
    float at = 0, time = 0;
    const char* text = day.trace.c_str() + from;
    if (std::sscanf(text, "recharge starts before update %zu at %f for %f", &update, &at, &time) == 3 &&
        start < 0) {
      start = at;
      length = time;
    } else if (std::sscanf(text, "recharge ends before update %zu at %f", &update, &at) == 2 && start >= 0 &&
               end < 0) {
      end = at;
    }
  }
  ASSERT_GE(start, 0.0f) << day.trace;
  ASSERT_GE(end, 0.0f) << day.trace;
  EXPECT_GT(length, 0.0f);
  float longest = 0;
  for (const DayUpdate& u : day.updates) longest = std::max(longest, u.dt);
  EXPECT_GE(end - start, length - longest) << day.trace;
  EXPECT_LE(end - start, length + longest) << day.trace;
}
