// The ambient butterflies on the garden scene: their flights, landings and
// picks against tools/garden_model/npc.py over seeded random frames, the
// flight geometry and the choice of the next point, the configurations they
// must survive, and the first garden's shipped butterflies.
#include "game/plants/npc/npc_butterflies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/paths/graph.h"
#include "game/garden/world/world.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

struct NpcPoint {
  float x, y;
  std::string area;
  std::vector<int> links;  // one way each; the file lists each link once
  bool taken = false;
};

struct NpcSection {
  int count;
  std::string area;
  float speed = 80.0f, height = 60.0f, sit = 3.0f;
  float alphaMin = 0.6f, alphaMax = 0.25f, scaleMin = 1.0f, scaleMax = 0.6f;
};

std::string Num(float v) {
  std::ostringstream out;
  out.precision(9);
  out << v;
  return out.str();
}

class NpcButterflies : public thornmere_test::GardenScreenTest {
 protected:
  void TearDown() override {
    flock.reset();
    cGraphManager::Destroy();
    GardenScreenTest::TearDown();
  }

  static std::string GraphXml(const std::vector<NpcPoint>& points) {
    std::string xml = "<root><points>";
    for (std::size_t i = 0; i < points.size(); ++i)
      xml += "<p" + std::to_string(i) + " x=\"" + Num(points[i].x) + "\" y=\"" + Num(points[i].y) +
             "\"><properties area=\"" + points[i].area + "\" free=\"" + (points[i].taken ? "0" : "1") +
             "\"/></p" + std::to_string(i) + ">";
    xml += "</points><links>";
    for (std::size_t i = 0; i < points.size(); ++i)
      for (int to : points[i].links)
        xml += "<l p1=\"p" + std::to_string(i) + "\" p2=\"p" + std::to_string(to) + "\"/>";
    return xml + "</links></root>";
  }
  static std::string Section(const NpcSection& s) {
    return "count = " + std::to_string(s.count) +
           "\ntex_npc = game/garden_1/location/butterfly01\ntex_shadow = "
           "game/garden_1/location/butterfly_shadow\nanim_sit = Sit\nanim_fly = Fly\nhabitation_area = " +
           s.area + "\nspeed = " + Num(s.speed) + "\nflight_height_max = " + Num(s.height) +
           "\nsit_time = " + Num(s.sit) + "\nshadow_alpha_min = " + Num(s.alphaMin) +
           "\nshadow_alpha_max = " + Num(s.alphaMax) + "\nshadow_scale_min = " + Num(s.scaleMin) +
           "\nshadow_scale_max = " + Num(s.scaleMax) + "\n";
  }
  // A flock loaded from an INI with the sections (named by the pattern) on
  // a graph of the points, each case under names of its own.
  cNPCButterflyManager& Load(const std::vector<NpcPoint>& points, const std::vector<NpcSection>& sections,
                             const std::string& handle = "NPC_%d") {
    const std::string name = "npc_test_" + std::to_string(++made_);
    WriteAsset(name + ".xml", GraphXml(points));
    std::string ini = "[COMMON]\ngraph_path = " + name + ".xml\nnpc_handle = " + handle + "\n";
    for (std::size_t i = 0; i < sections.size(); ++i)
      ini += "[NPC_" + std::to_string(i + 1) + "]\n" + Section(sections[i]);
    WriteAsset(name + ".ini", ini);
    LoadIni(name + ".ini");
    return *flock;
  }
  void LoadIni(const std::string& name) {
    flock = std::make_unique<cNPCButterflyManager>();
    flock->Load(TString(name.c_str()));
  }
  std::size_t Count() const { return flock->GetButterflies().size(); }
  const cNPCButterfly& At(std::size_t i) const { return *flock->GetButterflies()[i]; }

  std::unique_ptr<cNPCButterflyManager> flock;
  int made_ = 0;
};

// Five butterflies in two areas, 20,000 frames of 0 to 100 ms: every state,
// point, segment, the sprite's position and turn and the shadow's place,
// scale and alpha equal the model's, frame by frame; no two butterflies
// ever own one point.
TEST_F(NpcButterflies, MatchesTheModelOverSeededFrames) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  constexpr uint32_t kSeed = 20261215;
  constexpr int kFrames = 20000;
  // A meadow ring of five with a chord and a pond of four: three pond
  // butterflies often find their neighbours taken.
  const std::vector<NpcPoint> points = {
      {190, 180, "meadow", {1, 4}}, {420, 160, "meadow", {2}}, {540, 170, "meadow", {3, 0}},
      {740, 180, "meadow", {4}},    {600, 330, "meadow", {}},  {870, 340, "pond", {6}},
      {900, 445, "pond", {7}},      {860, 560, "pond", {8}},   {760, 660, "pond", {5, 3}},
  };
  NpcSection meadow{2, "meadow"};
  meadow.sit = 1.5f;
  NpcSection pond{3, "pond", 95.5f, 45.0f, 0.75f, 0.8f, 0.1f, 1.2f, 0.5f};
  GetGameRandom().Seed(kSeed);
  Load(points, {meadow, pond});
  ASSERT_EQ(Count(), 5u);

  std::mt19937 random(7);
  std::uniform_real_distribution<float> dt(0.0f, 0.1f);
  std::vector<float> dts(kFrames);
  for (float& d : dts) d = dt(random);

  std::ostringstream json;
  json.precision(9);
  json << "{\"seed\": " << kSeed << ", \"points\": [";
  for (std::size_t i = 0; i < points.size(); ++i) {
    json << (i ? ", " : "") << "[" << points[i].x << ", " << points[i].y << ", \"" << points[i].area
         << "\", [";
    // Each link of the file joins both of its points, in file order.
    std::vector<int> links;
    for (std::size_t a = 0; a < points.size(); ++a)
      for (int b : points[a].links) {
        if (a == i) links.push_back(b);
        if (static_cast<std::size_t>(b) == i) links.push_back(static_cast<int>(a));
      }
    for (std::size_t k = 0; k < links.size(); ++k) json << (k ? ", " : "") << links[k];
    json << "]]";
  }
  json << "], \"sections\": [";
  const NpcSection* sections[] = {&meadow, &pond};
  for (int i = 0; i < 2; ++i) {
    const NpcSection& s = *sections[i];
    json << (i ? ", " : "") << "{\"count\": " << s.count << ", \"area\": \"" << s.area
         << "\", \"speed\": " << s.speed << ", \"height\": " << s.height << ", \"sit\": " << s.sit
         << ", \"alpha_min\": " << s.alphaMin << ", \"alpha_max\": " << s.alphaMax
         << ", \"scale_min\": " << s.scaleMin << ", \"scale_max\": " << s.scaleMax << "}";
  }
  json << "], \"dts\": [";
  for (int i = 0; i < kFrames; ++i) json << (i ? ", " : "") << dts[i];
  json << "]}";

  const std::string script = "import runpy, sys\nsys.path.insert(0, '" + thornmere_test::SourceDir() +
                             "/tools/garden_model')\nrunpy.run_path('" + thornmere_test::SourceDir() +
                             "/tools/garden_model/npc.py', run_name='__main__')\n";
  const auto model = thornmere_test::RunPython(script, json.str());
  ASSERT_TRUE(model.has_value()) << "the model failed";
  std::istringstream lines(*model);

  int flights = 0, farFlights = 0, mismatches = 0;
  auto check = [&](int frame) {
    std::set<int> owned;
    for (std::size_t i = 0; i < Count(); ++i) {
      const cNPCButterfly& b = At(i);
      int mFrame, mIndex, mState, mPoint, mSegment;
      float v[7];
      lines >> mFrame >> mIndex >> mState >> mPoint >> mSegment;
      for (float& x : v) lines >> x;
      ASSERT_TRUE(lines) << "the model's trace ends at frame " << frame;
      const TVec2 sprite = b.GetSprite()->GetPosition();
      const TVec2 shadow = b.GetShadow()->GetPosition();
      const float ours[7] = {sprite.x,
                             sprite.y,
                             b.GetSprite()->GetRotation(),
                             shadow.x,
                             shadow.y,
                             b.GetShadow()->GetScale().x,
                             b.GetShadow()->GetAlpha()};
      bool same = mState == b.GetState() && mPoint == b.GetPoint()->GetIndex() && mSegment == b.GetSegment();
      for (int k = 0; k < 7; ++k)
        same = same && std::fabs(ours[k] - v[k]) <= 1e-4f * std::max(1.0f, std::fabs(v[k]));
      if (!same && ++mismatches <= 3)
        ADD_FAILURE() << "frame " << frame << " butterfly " << i << ": model state " << mState << " point "
                      << mPoint << " segment " << mSegment << " at " << v[0] << "," << v[1] << " turn "
                      << v[2] << " shadow " << v[3] << "," << v[4] << " x" << v[5] << " a" << v[6]
                      << "; ours " << b.GetState() << " " << b.GetPoint()->GetIndex() << " " << b.GetSegment()
                      << " at " << ours[0] << "," << ours[1] << " turn " << ours[2] << " shadow " << ours[3]
                      << "," << ours[4] << " x" << ours[5] << " a" << ours[6];
      EXPECT_TRUE(owned.insert(b.GetPoint()->GetIndex()).second)
          << "two butterflies own a point at " << frame;
      EXPECT_EQ(b.GetPoint()->GetProperty(TString("free")), TString("0"));
    }
  };
  check(0);
  for (int frame = 1; frame <= kFrames && mismatches == 0; ++frame) {
    std::vector<int> before(Count());
    for (std::size_t i = 0; i < Count(); ++i) before[i] = At(i).GetPoint()->GetIndex();
    flock->Update(dts[frame - 1]);
    for (std::size_t i = 0; i < Count(); ++i)
      if (At(i).GetPoint()->GetIndex() != before[i]) {
        ++flights;
        const auto& links =
            cGraphManager::GetInstance()->Find(TString("npc_test_1.xml"))->GetPoint(before[i])->GetLinks();
        if (std::find(links.begin(), links.end(), At(i).GetPoint()->GetIndex()) == links.end()) ++farFlights;
      }
    check(frame);
  }
  EXPECT_EQ(mismatches, 0);
  std::string rng;
  uint32_t next = 0;
  lines >> rng >> next;
  EXPECT_EQ(rng, "rng");
  EXPECT_EQ(GetGameRandom().Next(), next) << "the generator was drawn as often";
  EXPECT_GT(flights, 200) << "the butterflies fly on";
  EXPECT_GT(farFlights, 0) << "a taken neighbourhood sends some far";
}

// The arc of one flight, from (0, 0) to (200, 0) at height 100 and speed
// 100: the top at (100, 0, 100) after 141.42 px, the sprite 100 above its
// shadow there with the shadow's top look; a frame longer than the rest
// of a half goes on over the top; landing after about 2.83 s.
TEST_F(NpcButterflies, FliesTheArcAtItsSpeed) {
  NpcSection s{1, "a", 100.0f, 100.0f, 2.0f, 0.8f, 0.2f, 1.0f, 0.5f};
  // The second point is taken in the file, so the first is the one free.
  std::vector<NpcPoint> points = {{0, 0, "a", {1}}, {200, 0, "a", {}}};
  points[1].taken = true;
  Load(points, {s});
  ASSERT_EQ(Count(), 1u);
  // Nowhere to go: it sits on the one free point.
  EXPECT_EQ(At(0).GetState(), cNPCButterfly::kResting);
  EXPECT_EQ(At(0).GetPoint()->GetIndex(), 0);
  flock.reset();

  points[1].taken = false;
  Load(points, {s});
  ASSERT_EQ(Count(), 1u);
  const cNPCButterfly& b = At(0);
  ASSERT_EQ(b.GetState(), cNPCButterfly::kFlying);
  const bool fromLeft = b.GetPath()[0].x == 0.0f;
  const float dir = fromLeft ? 1.0f : -1.0f;
  EXPECT_EQ(b.GetPoint()->GetIndex(), fromLeft ? 1 : 0);
  EXPECT_FLOAT_EQ(b.GetPath()[1].x, 100.0f);
  EXPECT_FLOAT_EQ(b.GetPath()[1].z, 100.0f);

  flock->Update(std::sqrt(2.0f));  // exactly the first half
  EXPECT_EQ(b.GetSegment(), 1);
  EXPECT_NEAR(b.GetSprite()->GetPosition().x, 100.0f, 1e-3);
  EXPECT_NEAR(b.GetSprite()->GetPosition().y, -100.0f, 1e-3);
  EXPECT_NEAR(b.GetShadow()->GetPosition().y, 0.0f, 1e-3);
  EXPECT_NEAR(b.GetShadow()->GetScale().x, 0.5f, 1e-5);
  EXPECT_NEAR(b.GetShadow()->GetAlpha(), 0.2f, 1e-5);
  // Turned along the ground: right is a quarter turn, left three.
  EXPECT_NEAR(b.GetSprite()->GetRotation(), std::atan2(0.0f, dir) + 1.5707963f, 1e-5);
  flock->Update(1.4f);
  EXPECT_EQ(b.GetState(), cNPCButterfly::kFlying);
  flock->Update(0.02f);
  EXPECT_EQ(b.GetState(), cNPCButterfly::kResting) << "landed after 2.83 s";
  EXPECT_NEAR(b.GetSitTimer().GetDuration(), 2.0f, 1e-6);
  EXPECT_FLOAT_EQ(b.GetSitTimer().GetElapsed(), 0.0f);

  // Over the top in one frame: 2 s from the start is 58.58 px down the
  // second half.
  flock.reset();
  Load(points, {s});
  const cNPCButterfly& c = At(0);
  const float x0 = c.GetPath()[0].x;
  flock->Update(2.0f);
  EXPECT_EQ(c.GetSegment(), 1);
  EXPECT_NEAR(c.GetSprite()->GetPosition().x, x0 + (c.GetPath()[2].x > x0 ? 1 : -1) * 141.4214f, 1e-2);
  EXPECT_NEAR(c.GetSprite()->GetPosition().y, -58.5786f, 1e-2);
  EXPECT_NEAR(c.GetShadow()->GetScale().x, 1.0f - 0.5f * 0.585786f, 1e-4);
}

// How points are taken: a resting point whose neighbours are all taken
// sends the butterfly to a free point of its area however far; a neighbour
// of another area counts when it is free; an area without room for a
// section's next butterfly ends that section.
TEST_F(NpcButterflies, ChoosesFreePointsOnly) {
  const struct Case {
    const char* what;
    std::vector<NpcPoint> points;
    std::vector<NpcSection> sections;
    std::size_t butterflies;
    std::vector<int> firstTargets;  // each butterfly's point after loading
    const char* log;
  } cases[] = {
      {"two sections of 2 and 3, in order",
       {{0, 0, "a", {1}},
        {50, 0, "a", {2}},
        {100, 0, "a", {}},
        {0, 200, "b", {4}},
        {50, 200, "b", {5}},
        {100, 200, "b", {6}},
        {150, 200, "b", {}}},
       {{2, "a"}, {3, "b"}},
       5,
       {},
       nullptr},
      {"taken neighbours: off to the far free point",
       {{0, 0, "a", {1}}, {10, 0, "x", {}, true}, {900, 600, "a", {}}},
       {{1, "a"}},
       1,
       {},
       nullptr},
      {"three for two points: the third is not made",
       {{0, 0, "a", {1}}, {10, 0, "a", {}}},
       {{3, "a"}},
       2,
       {},
       "no free point of the area \"a\" is left for butterfly 3"},
      {"an empty area makes none", {{0, 0, "a", {}}}, {{2, "b"}, {1, "a"}}, 1, {}, "area \"b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    thornmere_test::LogCapture log;
    flock.reset();
    Load(c.points, c.sections);
    ASSERT_EQ(Count(), c.butterflies);
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << log.LogText();
    }
    std::set<int> owned;
    for (std::size_t i = 0; i < Count(); ++i) {
      EXPECT_TRUE(owned.insert(At(i).GetPoint()->GetIndex()).second);
      EXPECT_EQ(c.points[At(i).GetPoint()->GetIndex()].area.substr(0, 1) == "x", false)
          << "never onto a taken point";
    }
  }
  // The first two butterflies are the first section's.
  flock.reset();
  Load(cases[0].points, cases[0].sections);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(At(i).GetArea(), TString(i < 2 ? "a" : "b")) << i;
  // The far flight: whichever free point it starts on, it flies to the other.
  for (int run = 0; run < 6; ++run) {
    flock.reset();
    Load(cases[1].points, cases[1].sections);
    const cNPCButterfly& b = At(0);
    EXPECT_EQ(b.GetState(), cNPCButterfly::kFlying);
    EXPECT_NE(b.GetPoint()->GetIndex(), 1);
    EXPECT_NE(b.GetPath()[0].x, b.GetPath()[2].x);
    EXPECT_EQ(std::fabs(b.GetPath()[2].x - b.GetPath()[0].x), 900.0f);
  }
}

// Configurations the butterflies must survive: each loads, runs a minute of
// frames and ends, with the log saying what was wrong.
TEST_F(NpcButterflies, SurvivesBrokenConfigurations) {
  const std::vector<NpcPoint> ring = {{0, 0, "a", {1}}, {100, 0, "a", {2}}, {100, 100, "a", {0}}};
  NpcSection still{1, "a", 0.0f};
  NpcSection backwards{1, "a", -5.0f};
  NpcSection flat{1, "a", 80.0f, 0.0f};
  const struct Case {
    const char* what;
    std::vector<NpcSection> sections;
    const char* handle;
    std::size_t butterflies;
    const char* log;
  } cases[] = {
      {"speed 0 stays", {still}, "NPC_%d", 1, "has the speed 0"},
      {"a negative speed stays", {backwards}, "NPC_%d", 1, "has the speed -5"},
      {"height 0 flies flat", {flat}, "NPC_%d", 1, nullptr},
      {"a pattern without a number reads its section once", {{1, "a"}}, "NPC_1", 1, "names the section"},
      {"a pattern of the wrong kind names no section", {{1, "a"}}, "NPC_%s", 0, nullptr},
      {"no pattern", {{1, "a"}}, "", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    thornmere_test::LogCapture log;
    flock.reset();
    Load(ring, c.sections, c.handle);
    ASSERT_EQ(Count(), c.butterflies);
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << log.LogText();
    }
    std::vector<TVec2> start;
    for (std::size_t i = 0; i < Count(); ++i) start.push_back(At(i).GetGroundPosition());
    for (int frame = 0; frame < 1000; ++frame) {
      flock->Update(0.06f);
      for (std::size_t i = 0; i < Count(); ++i) {
        const cNPCButterfly& b = At(i);
        ASSERT_TRUE(std::isfinite(b.GetSprite()->GetPosition().y));
        ASSERT_TRUE(std::isfinite(b.GetShadow()->GetScale().x));
        ASSERT_TRUE(std::isfinite(b.GetShadow()->GetAlpha()));
      }
    }
    if (c.sections[0].speed <= 0.0f)
      for (std::size_t i = 0; i < Count(); ++i) {
        EXPECT_EQ(At(i).GetState(), cNPCButterfly::kResting);
        EXPECT_EQ(At(i).GetGroundPosition().x, start[i].x);
      }
    if (c.sections[0].height == 0.0f && Count() == 1) {
      EXPECT_FLOAT_EQ(At(0).GetShadow()->GetScale().x, 1.0f) << "the ground look";
      EXPECT_FLOAT_EQ(At(0).GetShadow()->GetAlpha(), 0.6f);
    }
  }

  // Seventy sections of one butterfly each on a graph of a hundred points:
  // the list ends after 64.
  std::vector<NpcPoint> many;
  for (int i = 0; i < 100; ++i) many.push_back({static_cast<float>(i * 10), 0.0f, "a", {}});
  {
    thornmere_test::LogCapture log;
    Load(many, std::vector<NpcSection>(70, NpcSection{1, "a"}));
    EXPECT_EQ(Count(), 64u);
    EXPECT_TRUE(log.Contains("more than 64 butterfly sections")) << log.LogText();
  }
  // No INI, no graph.
  LoadIni("npc_missing.ini");
  EXPECT_EQ(Count(), 0u);
  {
    thornmere_test::LogCapture log;
    WriteAsset("npc_nograph.ini",
               "[COMMON]\ngraph_path = nowhere.xml\nnpc_handle = NPC_%d\n[NPC_1]\ncount = 2\n");
    LoadIni("npc_nograph.ini");
    EXPECT_EQ(Count(), 0u);
    EXPECT_TRUE(log.Contains("no graph \"nowhere.xml\" with points")) << log.LogText();
  }
}

// Deleting the flock takes the sprites out of the world's "buildings"; the
// points they owned stay taken.
TEST_F(NpcButterflies, LeaveTheWorldWhenDeleted) {
  std::shared_ptr<cSpriteHolder> holder = cWorld::GetInstance()->GetHolder(TString("buildings"));
  ASSERT_NE(holder, nullptr);
  const std::size_t before = holder->Size();
  Load({{0, 0, "a", {1}}, {100, 0, "a", {}}, {50, 50, "a", {0}}}, {{2, "a"}});
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(holder->Size(), before + 4);
  EXPECT_EQ(At(0).GetSprite()->GetLayer(), 1000);
  EXPECT_EQ(At(0).GetShadow()->GetLayer(), 999);
  std::vector<const cGraphPoint*> owned = {At(0).GetPoint(), At(1).GetPoint()};
  flock.reset();
  EXPECT_EQ(holder->Size(), before);
  for (const cGraphPoint* p : owned) EXPECT_EQ(p->GetProperty(TString("free")), TString("0"));
}

// The first garden's shipped butterflies: six, two to each area, in the
// order of their sections, with their pictures.
TEST_F(NpcButterflies, TheFirstGardensButterflies) {
  ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
  LoadIni("config/world1/npc.ini");
  ASSERT_EQ(Count(), 6u);
  const char* areas[] = {"meadow", "meadow", "pond", "pond", "hedge", "hedge"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(At(i).GetArea(), TString(areas[i]));
    EXPECT_EQ(At(i).GetSpeed(), 80.0f);
    EXPECT_EQ(At(i).GetFlightHeight(), 60.0f);
    EXPECT_NE(At(i).GetSprite()->GetAnimatedTexture(), nullptr);
    EXPECT_NE(At(i).GetShadow()->GetTexture(), nullptr);
  }
}

}  // namespace
