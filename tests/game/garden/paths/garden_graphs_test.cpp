// The gardens' own navigation graphs (assets/config/world1..5): every file
// is well-formed for xmllint, reads whole, and holds what the garden's
// walkers look for: every seedbed reachable from every entry (with and
// without varied lengths, and by more than one way), the harmless beetles'
// eight free places and the butterflies' twelve points by area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "game/framework/data/random_pool.h"
#include "game/garden/paths/graph.h"
#include "tests/support/source_dir.h"

namespace {

// World 2 with "npc_path.xml" gives assets/config/world2/npc_path.xml under the source folder.
std::string GraphFile(int world, const char* name) {
  return thornmere_test::SourceDir() + "/assets/config/world" + std::to_string(world) + "/" + name;
}

// Reads one file whole and loads it, keeping Load's verdict in read. A file that cannot be opened
// leaves the text empty and so fails to load, which is why each test asserts read before it looks
// at the graph.
struct LoadedGraph {
  TXmlNode document;
  cGraph graph;
  bool read = false;
  explicit LoadedGraph(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    document.ParseString(text.str().c_str());
    read = graph.Load(document, TString(path.c_str()));
  }
};

TEST(GardenGraphs, EveryFileIsWellFormed) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  std::string command = "xmllint --noout";
  // All fifteen files go into one command, so one bad file is enough to make the exit status
  // nonzero. The quotes keep a source folder with spaces in its name in one piece.
  for (int world = 1; world <= 5; ++world)
    for (const char* name : {"garden_path.xml", "fake_beetle.xml", "npc_path.xml"})
      command += " '" + GraphFile(world, name) + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(GardenGraphs, EverySeedbedIsReachedFromEveryEntryByMoreThanOneWay) {
  for (int world = 1; world <= 5; ++world) {
    SCOPED_TRACE("world " + std::to_string(world));
    LoadedGraph g(GraphFile(world, "garden_path.xml"));
    ASSERT_TRUE(g.read);
    EXPECT_GE(g.graph.GetPointCount(), 25u);
    EXPECT_LE(g.graph.GetPointCount(), 40u);
    std::vector<cGraphPoint*> entries;
    for (std::size_t i = 0; i < g.graph.GetPointCount(); ++i) {
      const std::string name = g.graph.GetPoint(i)->GetProperty(TString("name")).CStr();
      // rfind with position 0 tests for a prefix: "long_1" and "short_2" are entries, "bed_1" is
      // not.
      if (name.rfind("long_", 0) == 0 || name.rfind("short_", 0) == 0) entries.push_back(g.graph.GetPoint(i));
    }
    // At least one entry of each kind must exist, or the loops over entries below could pass
    // without searching anything.
    ASSERT_NE(g.graph.FindPointByProperty(TString("name"), TString("long_1")), nullptr);
    ASSERT_NE(g.graph.FindPointByProperty(TString("name"), TString("short_1")), nullptr);
    int variedPairs = 0;
    for (int bed = 1; bed <= 8; ++bed) {
      const cGraphPoint* target =
          g.graph.FindPointByProperty(TString("name"), TString::Format("bed_%d", bed));
      ASSERT_NE(target, nullptr) << "bed_" << bed;
      for (const cGraphPoint* entry : entries) {
        std::list<TVec2> path;
        EXPECT_TRUE(g.graph.FindPath(entry->GetPosition(), target->GetPosition(), path, false))
            << entry->GetProperty(TString("name")).CStr() << " to bed_" << bed;
        std::set<std::string> ways;
        // Fixed seeds make the varied searches repeatable from run to run.
        for (uint32_t seed = 1; seed <= 12; ++seed) {
          GetGameRandom().SeedArray(&seed, 1);
          ASSERT_TRUE(g.graph.FindPath(entry->GetPosition(), target->GetPosition(), path, true));
          // The coordinates written out as text stand for the whole way, so the set's size is the
          // number of different ways seen.
          std::ostringstream way;
          for (const TVec2& p : path) way << p.x << "," << p.y << " ";
          ways.insert(way.str());
        }
        // Adds one for a pair of entry and bed whose twelve searches did not all give the same
        // way.
        variedPairs += ways.size() > 1;
      }
    }
    // More than half of the pairs must vary: four entries make 32 pairs, of which at least 17 have
    // to show a second way.
    EXPECT_GT(variedPairs, static_cast<int>(entries.size()) * 8 / 2) << "walkers spread over the loops";
  }
}

TEST(GardenGraphs, BeetlePlacesAndButterflyPointsCarryTheirProperties) {
  for (int world = 1; world <= 5; ++world) {
    SCOPED_TRACE("world " + std::to_string(world));
    LoadedGraph beetles(GraphFile(world, "fake_beetle.xml"));
    ASSERT_TRUE(beetles.read);
    std::vector<cGraphPoint*> points;
    beetles.graph.SelectPoints({{TString("free"), TString("1")}}, points);
    EXPECT_EQ(points.size(), 8u);
    // Together with the count above this means that every point of the file is free.
    EXPECT_EQ(beetles.graph.GetPointCount(), 8u);

    LoadedGraph butterflies(GraphFile(world, "npc_path.xml"));
    ASSERT_TRUE(butterflies.read);
    EXPECT_EQ(butterflies.graph.GetPointCount(), 12u);
    for (const char* area : {"meadow", "pond", "hedge"}) {
      // The vector still holds the beetles' eight points here. SelectPoints replaces its contents,
      // without which the check for three would pass on the old ones.
      butterflies.graph.SelectPoints({{TString("area"), TString(area)}, {TString("free"), TString("1")}},
                                     points);
      EXPECT_GE(points.size(), 3u) << area;
    }
  }
}

}  // namespace
