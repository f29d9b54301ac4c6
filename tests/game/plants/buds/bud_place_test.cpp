// Bud places with real flower buds on the garden scene: which bud ripens
// when, against the Python model tools/garden_model/buds.py over random
// operation scripts, the edge cases of the cycle and the waits, places
// whose bud lists are short or empty, and places deleted while their buds
// are ripe, hovered, flying or about to be collected.
#include "game/plants/buds/bud_place.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script/script.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/effects/fly_images.h"
#include "game/plants/buds/flower_bud.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/python_oracle.h"

namespace {

constexpr int kPlaceY = 300;
int PlaceX(int place) { return 100 + 200 * place; }

class BudPlaces : public thornmere_test::PlantScene {
 protected:
  // A place of the first `buds` buds of buds.ini at place slot `slot`, with
  // the harvest times given per level and the level number.
  std::unique_ptr<cBudPlace> MakePlace(int buds, const std::vector<std::vector<float>>& times, int level,
                                       int slot = 0) {
    auto place = std::make_unique<cBudPlace>();
    for (int i = 0; i < buds; ++i) place->AddBud(MakeBud(("BUD_" + std::to_string(i + 1)).c_str()));
    for (int l = 0; l < static_cast<int>(times.size()); ++l) Fill(*place, l, times[l]);
    place->SetLevel(level, 0.0f, false);
    place->PlaceBuds(PlaceX(slot), kPlaceY, 10);
    Apply();
    return place;
  }
  // The level's harvest times as a script table's list.
  void Fill(cBudPlace& place, int level, const std::vector<float>& times) {
    std::string list;
    for (float t : times) {
      char number[32];
      std::snprintf(number, sizeof number, "%.9g", static_cast<double>(t));
      list += std::string(list.empty() ? "" : ", ") + number;
    }
    Run("gPlantLevel = { time_harvest = { " + list + " } }");
    std::unique_ptr<TLuaTable> table = script->GetGlobalTable("gPlantLevel");
    ASSERT_TRUE(table);
    place.FillHarvestPool(level, *table, TString("time_harvest"), TString("harvest_times.lua"), 8.0f);
  }
  // A click on the place's spot.
  void Click(int slot = 0) { Press(TPoint(PlaceX(slot), kPlaceY)); }
  // Updates until a bud is out (at most `limit` frames of dt); the frames taken.
  int UpdateUntilOut(cBudPlace& place, float dt, int limit = 1000) {
    for (int frame = 1; frame <= limit; ++frame) {
      place.Update(dt);
      if (place.GetCurrent() >= 0) return frame;
    }
    return -1;
  }
  std::size_t Occurrences(const std::string& part) const {
    const std::string text = LogText();
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // The harvest sound's number among the sounds since the last call, or 0.
  int TakeHarvestSound() {
    const std::string heard = TakeSounds();
    const std::string::size_type at = heard.find("player_harvest_fruit");
    return at == std::string::npos ? 0 : heard[at + 20] - '0';
  }
};

// ---- the cycle ----------------------------------------------------------------------

TEST_F(BudPlaces, EachCycleShowsTheLevelsBudsOnceInAShuffledOrder) {
  struct Case {
    int buds, level;
    // Ripenings watched, and how many buds one cycle shows.
    int ripenings, cycle;
  } const cases[] = {
      {3, 1, 6, 1},                               // level 1: always the first bud
      {3, 2, 8, 2}, {3, 3, 12, 3}, {2, 3, 8, 2},  // a list shorter than the level: only its buds
      {1, 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("buds " + std::to_string(c.buds) + ", level " + std::to_string(c.level));
    std::unique_ptr<cBudPlace> place = MakePlace(c.buds, {{0.5f}, {0.5f}, {0.5f}}, c.level);
    EXPECT_EQ(place->GetCycleSize(), c.cycle);
    std::vector<int> shown;
    for (int i = 0; i < c.ripenings; ++i) {
      ASSERT_GT(UpdateUntilOut(*place, 0.1f), 0);
      shown.push_back(place->GetCurrent());
      place->GetBuds()[place->GetCurrent()]->Hide();
    }
    for (std::size_t start = 0; start + c.cycle <= shown.size(); start += c.cycle) {
      std::vector<int> cycle(shown.begin() + start, shown.begin() + start + c.cycle);
      std::sort(cycle.begin(), cycle.end());
      for (int i = 0; i < c.cycle; ++i) EXPECT_EQ(cycle[i], i) << "cycle from ripening " << start;
    }
  }
}

TEST_F(BudPlaces, ShortAndEmptyBudListsNeverReadPastTheirBuds) {
  std::unique_ptr<cBudPlace> empty = MakePlace(0, {{0.0f}, {0.0f}, {0.0f}}, 3);
  EXPECT_EQ(empty->GetCycleSize(), 0);
  EXPECT_EQ(UpdateUntilOut(*empty, 1.0f, 50), -1) << "a place without buds never ripens";
  empty->RipenNext();
  empty->DropBud();
  empty->DropBudAndRestart();
  EXPECT_EQ(empty->GetCurrent(), -1);

  const std::size_t before = Occurrences("grows only those");
  std::unique_ptr<cBudPlace> shortList = MakePlace(2, {{0.0f}, {0.0f}, {0.0f}}, 3);
  shortList->SetLevel(3, 0.0f, false);
  EXPECT_EQ(Occurrences("grows only those") - before, 1u) << "logged once per place";

  // Levels outside 1..3 are held to the range.
  shortList->SetLevel(7, 0.0f, false);
  EXPECT_EQ(shortList->GetLevelIndex(), 2);
  shortList->SetLevel(0, 0.0f, false);
  EXPECT_EQ(shortList->GetLevelIndex(), 0);
  EXPECT_EQ(shortList->GetCycleSize(), 1);
}

// ---- waits --------------------------------------------------------------------------

TEST_F(BudPlaces, WaitsRunOnlyWhileNoBudIsOut) {
  struct Case {
    const char* what;
    std::vector<float> times;
    // Before the step: collect the first bud (through a click) when true.
    void (*step)(cBudPlace&);
    // Frames of 1 s from the step until the next bud is out.
    int framesToNextBud;
  };
  const Case cases[] = {
      // A wait of 0: the update after the collection notices the bud gone,
      // the next ripens; never while the bud is out.
      {"0 s", {0.0f}, nullptr, 2},
      {"3 s", {3.0f}, nullptr, 5},
      // SetHarvestWait: exactly that many seconds from 0.
      {"set 2 s", {9.0f}, [](cBudPlace& p) { p.SetHarvestWait(2); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<cBudPlace> place = MakePlace(1, {c.times, c.times, c.times}, 1);
    place->SetHarvestWait(0);
    ASSERT_EQ(UpdateUntilOut(*place, 1.0f), 1);
    for (int i = 0; i < 20; ++i) place->Update(1.0f);
    EXPECT_EQ(place->GetCurrent(), 0) << "still out, nothing else ripened";
    EXPECT_EQ(place->GetHarvestTimer(0).GetElapsed(), 0.0f) << "the wait does not run while a bud is out";
    Click();
    EXPECT_FALSE(place->GetBuds()[0]->IsRipe());
    if (c.step) c.step(*place);
    EXPECT_EQ(UpdateUntilOut(*place, 1.0f), c.framesToNextBud);
  }
}

TEST_F(BudPlaces, ForcedWaitGivesTwoWaitsThenThePoolAgain) {
  std::unique_ptr<cBudPlace> place = MakePlace(1, {{5.0f}, {5.0f}, {5.0f}}, 1);
  place->ForceHarvestWait(18.0f);
  std::vector<float> waits{place->GetHarvestTimer(0).GetDuration()};
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(UpdateUntilOut(*place, 0.5f), 0);
    // Drawn at ripening: the wait after this bud.
    waits.push_back(place->GetHarvestTimer(0).GetDuration());
    place->DropBud();
  }
  EXPECT_EQ(waits, (std::vector<float>{18.0f, 18.0f, 5.0f, 5.0f}));
}

TEST_F(BudPlaces, DropsAtTheEndOfTheDay) {
  // DropBud without a bud out changes nothing, the wait included.
  std::unique_ptr<cBudPlace> place = MakePlace(3, {{4.0f}, {4.0f}, {4.0f}}, 3);
  place->Update(1.5f);
  const float elapsed = place->GetHarvestTimer(2).GetElapsed();
  const std::deque<int> order = place->GetOrder();
  place->DropBud();
  place->DropBudAndRestart();
  EXPECT_EQ(place->GetHarvestTimer(2).GetElapsed(), elapsed);
  EXPECT_EQ(place->GetHarvestTimer(2).GetDuration(), 4.0f);
  EXPECT_EQ(place->GetOrder(), order);

  // DropBud hides the bud out and takes its click tags; the wait is not
  // restarted.
  place->RipenNext();
  aBud& bud = *place->GetBuds()[place->GetCurrent()];
  bud.AddActionTag(TString("HintClickMe"));
  place->DropBud();
  EXPECT_FALSE(bud.IsRipe());
  for (const char* tag : {"GameClick", "CollectHarvest", "HintClickMe"})
    EXPECT_FALSE(bud.HasActionTag(TString(tag)));
  EXPECT_EQ(UpdateUntilOut(*place, 1.0f), 5) << "the whole 4 s wait";

  // DropBudAndRestart (a special plant's day end): the next bud on the next frame.
  place->DropBudAndRestart();
  EXPECT_EQ(UpdateUntilOut(*place, 1.0f), 1);
}

TEST_F(BudPlaces, LevelChangesKeepTheBudOutAndSetAngleAndFlip) {
  std::unique_ptr<cBudPlace> place = MakePlace(3, {{1.0f}, {1.0f}, {1.0f}}, 1);
  place->RipenNext();
  ASSERT_EQ(place->GetCurrent(), 0);
  place->SetLevel(2, 0.25f, true);
  EXPECT_EQ(place->GetCurrent(), 0);
  EXPECT_TRUE(place->GetBuds()[0]->IsRipe());
  for (const std::unique_ptr<aBud>& bud : place->GetBuds()) {
    auto& flower = static_cast<cBudProduct&>(*bud);
    EXPECT_EQ(flower.GetAngle(), 0.25f);
    EXPECT_TRUE(flower.GetMainSprite()->GetDrawSpec().flags & TDrawSpec::kMirrorX);
  }
  // Every bud at the spot, five layers up, hit first by that priority.
  place->PlaceBuds(640, 200, 30);
  Apply();
  for (const std::unique_ptr<aBud>& bud : place->GetBuds()) {
    EXPECT_EQ(bud->GetPosition(), TPoint(640, 200));
    EXPECT_EQ(bud->GetPriority(), 35);
  }
}

// ---- deletion -----------------------------------------------------------------------

TEST_F(BudPlaces, DeletedWithABudRipeHoveredAndAnotherInFlight) {
  std::unique_ptr<cBudPlace> place = MakePlace(2, {{0.0f}, {0.0f}, {0.0f}}, 2);
  place->RipenNext();
  Click();
  EXPECT_EQ(cFxFlyImage::GetActiveCount(), 1u);
  place->Update(0.1f);
  place->Update(0.1f);
  ASSERT_GE(place->GetCurrent(), 0);
  MoveTo(TPoint(PlaceX(0), kPlaceY));
  ASSERT_NE(Objects()->GetHoveredObject(), nullptr);
  place.reset();
  Apply();
  EXPECT_EQ(Objects()->GetHoveredObject(), nullptr);
  MoveTo(TPoint(PlaceX(0), kPlaceY));
  Objects()->OnMouseDown(TPoint(PlaceX(0), kPlaceY));
  for (int i = 0; i < 40; ++i) StepEffects(0.05f);
  EXPECT_EQ(cFxFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(Get("bud_collected"), 1);
}

// A might click's broadcast still queued when the place goes: the bud's
// removal applies the manager's queue, so the bud is collected once, on its
// way out, and its flight outlives it.
TEST_F(BudPlaces, ABroadcastQueuedForABudWhosePlaceGoesInThatFrame) {
  std::unique_ptr<cBudPlace> place = MakePlace(2, {{0.0f}, {0.0f}, {0.0f}}, 1);
  std::unique_ptr<cBudPlace> other = MakePlace(1, {{0.0f}, {0.0f}, {0.0f}}, 1, 1);
  place->RipenNext();
  other->RipenNext();
  Objects()->BroadcastAction(new cActCollectHarvest(TVec2(PlaceX(0), kPlaceY), 100.0f));
  place.reset();
  Apply();
  EXPECT_EQ(Get("bud_collected"), 1);
  EXPECT_TRUE(other->GetBuds()[0]->IsRipe()) << "200 px away";
  EXPECT_EQ(cFxFlyImage::GetActiveCount(), 1u);
  for (int i = 0; i < 40; ++i) StepEffects(0.05f);
  EXPECT_EQ(cFxFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(Get("bud_collected"), 1);
}

// ---- against the model --------------------------------------------------------------

// Random operation scripts in the model's language (tools/garden_model/buds.py).
std::string MakeScript(int runs) {
  std::mt19937 gen(20261215);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  auto seconds = [&]() {
    static const float kTimes[] = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.75f};
    return pick(3) == 0 ? static_cast<float>(pick(4000)) / 1000.0f : kTimes[pick(7)];
  };
  auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return std::string(text);
  };
  std::ostringstream out;
  for (int run = 0; run < runs; ++run) {
    const int places = 1 + pick(4);
    out << "run " << gen() << " " << places << "\n";
    for (int p = 0; p < places; ++p) {
      out << "buds " << p << " " << (pick(6) == 0 ? pick(3) : 3) << "\n";
      for (int level = 0; level < 3; ++level) {
        out << "times " << p << " " << level;
        for (int n = pick(6) == 0 ? 0 : 1 + pick(3); n > 0; --n) out << " " << number(seconds());
        out << "\n";
      }
      out << "level " << p << " " << 1 + pick(3) << "\n";
    }
    for (int op = 40 + pick(40); op > 0; --op) {
      const int p = pick(places);
      switch (pick(16)) {
        case 0: out << "level " << p << " " << 1 + pick(3) << "\n"; break;
        case 1: out << "wait " << p << " " << pick(5) << "\n"; break;
        case 2: out << "force " << p << " " << number(static_cast<float>(pick(9)) * 0.5f) << "\n"; break;
        case 3: out << "drop " << p << "\n"; break;
        case 4: out << "restart " << p << "\n"; break;
        case 5: out << "ripen " << p << "\n"; break;
        case 6:
        case 7:
        case 8: out << "collect " << p << "\n"; break;
        default: {
          static const float kFrames[] = {0.016f, 0.033f, 0.1f, 0.5f, 1.0f};
          const float dt = pick(3) == 0 ? static_cast<float>(gen() % 100000u) / 40000.0f : kFrames[pick(5)];
          out << "update " << number(dt) << "\n";
        }
      }
    }
    out << "end\n";
  }
  return out.str();
}

TEST_F(BudPlaces, MatchTheModelOverRandomScripts) {
  const std::string model = thornmere_test::SourceDir() + "/tools/garden_model/buds.py";
  const std::string script = MakeScript(1000);
  std::optional<std::string> expected =
      thornmere_test::RunPython("import runpy, sys\nsys.argv = ['buds.py', sys.argv[1]]\nrunpy.run_path(" +
                                    std::string("'") + model + "', run_name='__main__')\n",
                                script);
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  Set("storage_capacity", 1000000);

  std::ostringstream trace;
  std::vector<std::unique_ptr<cBudPlace>> places;
  std::vector<std::vector<bool>> ripe;
  int tick = 0;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op == "run") {
      uint32_t seed = 0;
      std::size_t count = 0;
      words >> seed >> count;
      places.clear();
      DeleteAllEffects();
      places.resize(count);
      ripe.assign(count, {});
      GetGameRandom().Seed(seed);
      tick = 0;
      continue;
    }
    if (op == "end") {
      trace << "rng " << GetGameRandom().Next() << "\n";
      continue;
    }
    ++tick;
    TakeSounds();
    if (op == "update") {
      float dt = 0;
      words >> dt;
      for (auto& place : places) place->Update(dt);
    } else {
      int p = 0;
      words >> p;
      if (op == "buds") {
        int n = 0;
        words >> n;
        places[p] = std::make_unique<cBudPlace>();
        for (int i = 0; i < n; ++i)
          places[p]->AddBud(MakeBud(("BUD_" + std::to_string(i + 1)).c_str(), "plain_buds.ini"));
        places[p]->PlaceBuds(PlaceX(p), kPlaceY, 10);
        ripe[p].assign(n, false);
      } else if (op == "times") {
        int level = 0;
        words >> level;
        std::vector<float> times;
        for (float t; words >> t;) times.push_back(t);
        Fill(*places[p], level, times);
      } else if (op == "level") {
        int level = 1;
        words >> level;
        places[p]->SetLevel(level, 0.0f, false);
      } else if (op == "collect") {
        Click(p);
      } else if (op == "drop") {
        places[p]->DropBud();
      } else if (op == "restart") {
        places[p]->DropBudAndRestart();
      } else if (op == "wait") {
        int s = 0;
        words >> s;
        places[p]->SetHarvestWait(s);
      } else if (op == "force") {
        float s = 0;
        words >> s;
        places[p]->ForceHarvestWait(s);
      } else if (op == "ripen") {
        places[p]->RipenNext();
      }
    }
    Apply();
    const int sound = TakeHarvestSound();
    for (std::size_t p = 0; p < places.size(); ++p) {
      if (!places[p]) continue;
      for (std::size_t b = 0; b < ripe[p].size(); ++b) {
        const bool now = places[p]->GetBuds()[b]->IsRipe();
        if (now == ripe[p][b]) continue;
        trace << tick << " " << p << " " << b << " ";
        if (now)
          trace << "ripen";
        else if (op == "collect")
          trace << "collect " << sound;
        else
          trace << "drop";
        trace << "\n";
        ripe[p][b] = now;
      }
    }
    StepEffects(0.05f);
  }
  places.clear();
  EXPECT_TRUE(thornmere_test::SameLines(*expected, trace.str()));

  EXPECT_GT(std::count(expected->begin(), expected->end(), '\n'), 10000);
}

}  // namespace
