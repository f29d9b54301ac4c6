// Navigation graphs: the reader's rules (point numbering, link ends, bad
// links), nearest points, property queries, the search's ties and
// variation, a model of the search in Python on 500 random graphs, the
// registry, and damaged input.
#include "game/garden/paths/graph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

// A graph read from text.
struct ParsedGraph {
  // Load's result is dropped because some texts are meant to fail; the tests look at the resulting
  // counts instead.
  TXmlNode document;
  cGraph graph;
  explicit ParsedGraph(const std::string& xml) {
    document.ParseString(xml.c_str());
    graph.Load(document);
  }
};

// Writes a path as "0,0 100,0". The write position is still zero before the first point, so no
// space leads the text, and an empty path gives an empty string.
std::string PathText(const std::list<TVec2>& path) {
  std::ostringstream out;
  for (const TVec2& p : path) out << (out.tellp() ? " " : "") << p.x << "," << p.y;
  return out.str();
}

// A square 0-1-2-3 with the diagonal 0-2 missing, and a lone point 4:
//   p0 (0,0) - p1 (100,0) - p2 (100,100) - p3 (0,100) - p0; p4 (500,500).
const char* const kSquare =
    "<root><points><p0 x=\"0\" y=\"0\"><properties name=\"a\" area=\"meadow\" free=\"1\"/></p0>"
    "<p1 x=\"100\" y=\"0\"><properties area=\"meadow\"/></p1><p2 x=\"100\" y=\"100\"><properties "
    "area=\"pond\" "
    "free=\"1\"/></p2><p3 x=\"0\" y=\"100\"><properties area=\"meadow\" free=\"1\"/></p3><p4 x=\"500\" "
    "y=\"500\"/></points>"
    "<links><l p1=\"p0\" p2=\"p1\"/><l p1=\"p1\" p2=\"p2\"/><l p1=\"p2\" p2=\"p3\"/><l p1=\"p3\" "
    "p2=\"p0\"/></links></root>";

// Points are looked up as p0, p1 and so on until a name is missing, so a gap ends the count: p3
// after p1 is never reached. A link end is the number after its first character, whatever that is,
// which turns "12" into 2.
TEST(Graph, ReaderNumbersPointsAndReadsLinkEndsAsFiled) {
  struct Case {
    const char* what;
    std::string xml;
    std::size_t points;
    // The accepted links in file order, each with its ends as written: a link from p1 to p0 stays
    // {1, 0} and is not sorted. Refused links leave no entry.
    std::vector<std::pair<uint32_t, uint32_t>> links;
  } cases[] = {
      {"points 0, 1 and 3: two points", "<root><points><p0/><p1/><p3/></points></root>", 2, {}},
      {"p01 is not p1", "<root><points><p0/><p01/></points></root>", 1, {}},
      {"a link to point 99 of ten is ignored; 12 without the letter is point 2",
       "<root><points><p0/><p1/><p2/><p3/><p4/><p5/><p6/><p7/><p8/><p9/></points>"
       "<links><a p1=\"p99\" p2=\"p1\"/><b p1=\"12\" p2=\"p3\"/></links></root>",
       10,
       {{2, 3}}},
      {"negative ends are refused",
       "<root><points><p0/><p1/></points><links><l p1=\"p-1\" p2=\"p1\"/>"
       "<l p1=\"p1\" p2=\"p-2147483648\"/><l p1=\"p1\" p2=\"p0\"/></links></root>",
       2,
       {{1, 0}}},
      {"a missing end reads as point 0; to itself is kept",
       "<root><points><p0/><p1/></points><links><l p2=\"p1\"/><l p1=\"p1\" p2=\"p1\"/></links></root>",
       2,
       {{0, 1}, {1, 1}}},
      {"the document node holding the root",
       "<?xml version=\"1.0\"?><root><points><p0/></points></root>",
       1,
       {}},
  };
  for (const Case& c : cases) {
    ParsedGraph g(c.xml);
    EXPECT_EQ(g.graph.GetPointCount(), c.points) << c.what;
    EXPECT_EQ(g.graph.GetLinkPairs(), c.links) << c.what;
  }
  // The root element itself.
  TXmlNode document;
  document.ParseString(kSquare);
  cGraph graph;
  // Load accepts the root element as well as the document node around it, which the cases above
  // use.
  ASSERT_TRUE(graph.Load(*document.FindChild("root")));
  EXPECT_EQ(graph.GetPointCount(), 5u);
  // A link can be walked both ways: point 1 lists 0 although that link is filed from p0 to p1.
  EXPECT_EQ(graph.GetPoint(1)->GetLinks(), (std::vector<int32_t>{0, 2}));
  EXPECT_FLOAT_EQ(graph.GetLinkLength(0, 1), 100.0f);
  // Two points without a link between them have length 0, so a zero here does not mean that they
  // lie close together.
  EXPECT_EQ(graph.GetLinkLength(0, 2), 0.0f);
  EXPECT_EQ(graph.GetPoint(0)->GetProperty(TString("name")), TString("a"));
  EXPECT_EQ(graph.GetPoint(4)->GetPosition().x, 500.0f);
}

TEST(Graph, NearestPointAndPropertyQueries) {
  ParsedGraph g(kSquare);
  cGraph& graph = g.graph;
  // Points 0 and 1 are both about 51 away from (50, -10).
  EXPECT_EQ(graph.FindNearestPoint(TVec2(50, -10))->GetIndex(), 0) << "equal distances: the lower index";
  EXPECT_EQ(graph.FindNearestPoint(TVec2(90, 80))->GetIndex(), 2);
  EXPECT_EQ(graph.FindPointByProperty(TString("area"), TString("pond"))->GetIndex(), 2);
  EXPECT_EQ(graph.FindPointByProperty(TString("area"), TString("hedge")), nullptr);
  EXPECT_EQ(graph.FindPointByProperty(TString("name"), TString(""))->GetIndex(), 1)
      << "absent reads as empty";
  struct Case {
    cGraphFilter filter;
    // Every pair of the filter has to match, and a filter without pairs takes all points. Meadow
    // alone would give 0, 1 and 3; asking for free "1" as well drops point 1. Results come in
    // index order.
    std::vector<int> want;
  } cases[] = {
      {{{TString("area"), TString("meadow")}, {TString("free"), TString("1")}}, {0, 3}},
      {{{TString("area"), TString("meadow")}, {TString("free"), TString("")}}, {1}},
      {{}, {0, 1, 2, 3, 4}},
      {{{TString("area"), TString("")}}, {4}},
  };
  // The null entry shows that SelectPoints clears the vector first; were it to append, the loop
  // over the result would follow a null pointer.
  std::vector<cGraphPoint*> result = {nullptr};
  for (const Case& c : cases) {
    graph.SelectPoints(c.filter, result);
    std::vector<int> got;
    for (cGraphPoint* p : result) got.push_back(p->GetIndex());
    EXPECT_EQ(got, c.want);
  }
}

TEST(Graph, SearchWalksFromStartToTargetAndAddsFarEnds) {
  ParsedGraph g(kSquare);
  cGraph& graph = g.graph;
  // A stray point is in the list before the first search. Each search has to replace what it finds
  // there, and a failed one has to leave the list empty.
  std::list<TVec2> path = {TVec2(9, 9)};
  // The search runs between the graph points nearest to start and target. The exact start or
  // target is added only when it lies far enough from its point: (-5, 0) is put before 0,0, while
  // (100, 0.5) is left out and the path ends at 100,0. When both ends share a nearest point, as
  // (10, 10) and (20, 0) share point 0, there is no path and the result is false.
  struct Case {
    TVec2 start, target;
    bool found;
    const char* want;
  } cases[] = {
      {{0, 0}, {100, 0}, true, "0,0 100,0"},
      {{-5, 0}, {100, 0.5f}, true, "-5,0 0,0 100,0"},   // the start is 5 away, the target 0.5
      {{1, 0}, {100, 100}, true, "0,0 100,0 100,100"},  // equal ways: the lower index relaxed first
      {{0, 100}, {100, 0}, true, "0,100 0,0 100,0"},
      {{10, 10}, {20, 0}, false, ""},   // the same nearest point
      {{0, 0}, {490, 490}, false, ""},  // the lone point
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graph.FindPath(c.start, c.target, path, false), c.found) << c.want;
    EXPECT_EQ(PathText(path), c.want);
  }
  // Unvaried searches repeat; varied ones draw one factor per link in
  // [1, 2), the same both ways, and use up one draw per link.
  std::set<std::string> ways;
  // Both ways round the square are 200 long, so only the drawn factors decide between them, and
  // forty seeds are enough to see each way.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    GetGameRandom().SeedArray(&seed, 1);
    ASSERT_TRUE(graph.FindPath(TVec2(0, 0), TVec2(100, 100), path, true));
    ways.insert(PathText(path));
    // A second generator with the same seed is stepped once for each of the square's four links.
    // If its next output equals the game generator's, the search used exactly four draws, so a
    // change in that number would shift every later draw of the game.
    TMersenneTwister twin;
    twin.SeedArray(&seed, 1);
    for (int i = 0; i < 4; ++i) twin.Next();
    EXPECT_EQ(GetGameRandom().Next(), twin.Next());
  }
  EXPECT_EQ(ways, (std::set<std::string>{"0,0 100,0 100,100", "0,0 0,100 100,100"}));
  // The drawn factors belong to one search alone: after forty varied searches the stored lengths
  // are unchanged and the tie goes to the lower index again.
  ASSERT_TRUE(graph.FindPath(TVec2(0, 0), TVec2(100, 100), path, false));
  EXPECT_EQ(PathText(path), "0,0 100,0 100,100");
}

// The model prints one record a line: G with the seed of a graph, X with its XML, and Q with a
// search and its expected result. A Q line holds start and target, the varied flag, whether a way
// exists, the number of points and then their coordinates.
TEST(Graph, RandomGraphsAgreeWithThePythonModel) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  std::ifstream file(thornmere_test::SourceDir() + "/tests/game/garden/paths/graph_model.py");
  std::stringstream model;
  model << file.rdbuf();
  ASSERT_FALSE(model.str().empty());
  const auto out = thornmere_test::RunPython(model.str(), "500 20260301");
  ASSERT_TRUE(out.has_value()) << "the Python model failed";
  // Coordinates travel as the bit patterns of the floats, so no decimal rounding comes between the
  // two programs and the comparison is exact to the last bit.
  auto asFloat = [](uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  };
  auto asBits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  std::istringstream lines(*out);
  std::string line;
  std::unique_ptr<ParsedGraph> current;
  int graphs = 0, searches = 0, found = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("G ", 0) == 0) {
      // The generator is seeded here and not before each search. The searches that follow share
      // one stream of draws, so a varied search that draws too many or too few also upsets those
      // after it.
      const uint32_t seed = static_cast<uint32_t>(std::stoul(line.substr(2)));
      GetGameRandom().SeedArray(&seed, 1);
      ++graphs;
    } else if (line.rfind("X ", 0) == 0) {
      current = std::make_unique<ParsedGraph>(line.substr(2));
    } else if (line.rfind("Q ", 0) == 0) {
      // A search line before any graph line stops the test instead of following a null pointer.
      ASSERT_TRUE(current);
      std::istringstream in(line.substr(2));
      uint32_t sx, sy, tx, ty, count;
      int varied, expectFound;
      in >> sx >> sy >> tx >> ty >> varied >> expectFound >> count;
      std::list<TVec2> path;
      const bool got = current->graph.FindPath(TVec2(asFloat(sx), asFloat(sy)),
                                               TVec2(asFloat(tx), asFloat(ty)), path, varied != 0);
      // Stops at the first difference, since later searches on the same stream could differ merely
      // as a result of it.
      ASSERT_EQ(got, expectFound != 0) << "graph " << graphs << ": " << line;
      // The count is checked first, so the loop below reads exactly as many coordinate pairs as
      // the line holds.
      ASSERT_EQ(path.size(), count) << "graph " << graphs << ": " << line;
      for (const TVec2& p : path) {
        uint32_t x, y;
        in >> x >> y;
        ASSERT_EQ(asBits(p.x), x) << "graph " << graphs << ": " << line;
        ASSERT_EQ(asBits(p.y), y) << "graph " << graphs << ": " << line;
      }
      ++searches;
      found += got;
    }
  }
  EXPECT_EQ(graphs, 500);
  // Six searches for each of the 500 graphs. A model that stopped early would otherwise pass with
  // fewer comparisons.
  EXPECT_EQ(searches, 3000);
  // More than a fifth must succeed, as agreement on "no way" alone would say little about the
  // paths.
  EXPECT_GT(found, 600) << "enough searches find a way to mean something";
}

TEST(Graph, DamagedInputGivesAnEmptyGraphAndOneLogLine) {
  struct Case {
    const char* what;
    std::string xml;
  } cases[] = {
      {"no root", "<Workbook><Worksheet/></Workbook>"},
      {"nothing at all", ""},
      {"no points", "<root><links><l p1=\"p0\" p2=\"p1\"/></links></root>"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the counts apart. The count is taken after the queries,
    // so it also shows that searching an empty graph adds no line with the file's name.
    thornmere_test::LogCapture log;
    TXmlNode document;
    document.ParseString(c.xml.c_str());
    cGraph graph;
    std::list<TVec2> path;
    EXPECT_FALSE(graph.Load(document, TString("world9/broken.xml"))) << c.what;
    EXPECT_EQ(graph.GetPointCount(), 0u) << c.what;
    // An empty graph has no nearest point, so callers have to expect null here.
    EXPECT_EQ(graph.FindNearestPoint(TVec2(0, 0)), nullptr);
    EXPECT_FALSE(graph.FindPath(TVec2(0, 0), TVec2(5, 5), path, true));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(log.CountOf("world9/broken.xml"), 1) << c.what;
  }
  // More points than a graph may hold: empty, logged.
  std::string big = "<root><points>";
  // The loop includes the limit itself and so writes 4097 points, p0 to p4096, one too many.
  for (uint32_t i = 0; i <= cGraph::kMaxPoints; ++i) big += "<p" + std::to_string(i) + "/>";
  big += "</points></root>";
  thornmere_test::LogCapture log;
  ParsedGraph huge(big);
  // The graph is refused as a whole and not cut down to its first 4096 points.
  EXPECT_EQ(huge.graph.GetPointCount(), 0u);
  EXPECT_TRUE(log.Contains("more than 4096 points"));
  // Exactly the limit is read.
  big = "<root><points>";
  for (uint32_t i = 0; i < cGraph::kMaxPoints; ++i) big += "<p" + std::to_string(i) + "/>";
  big += "</points></root>";
  ParsedGraph full(big);
  EXPECT_EQ(full.graph.GetPointCount(), cGraph::kMaxPoints);
}

// The square's five points and four links must be gone after the second load. Point 0 was linked
// to 1 and 3 before and afterwards has only 1, reached through a link filed from the other end.
TEST(Graph, ASecondLoadStartsAfresh) {
  ParsedGraph g(kSquare);
  TXmlNode small;
  small.ParseString(
      "<root><points><p0 x=\"0\" y=\"0\"/><p1 x=\"3\" y=\"4\"/></points>"
      "<links><l p1=\"p1\" p2=\"p0\"/></links></root>");
  ASSERT_TRUE(g.graph.Load(small));
  EXPECT_EQ(g.graph.GetPointCount(), 2u);
  EXPECT_EQ(g.graph.GetLinkPairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
  EXPECT_EQ(g.graph.GetPoint(0)->GetLinks(), (std::vector<int32_t>{1}));
  std::list<TVec2> path;
  // With a single link there is only one way, so the varied search gives the same path whatever
  // the generator draws.
  ASSERT_TRUE(g.graph.FindPath(TVec2(0, 0), TVec2(3, 4), path, true));
  EXPECT_EQ(PathText(path), "0,0 3,4");
}

// The registry over the resource manager, on files in a scratch asset tree.
class GraphRegistry : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  // The files are written before the folder is scanned, so that the scan finds them. Each stream
  // is a temporary that closes at the end of its statement, which puts its text on disk in time.
  void SetUp() override {
    dir_ = thornmere_test::ScratchFolder("thornmere-graphs");
    std::filesystem::create_directories(dir_ / "config");
    std::ofstream(dir_ / "config/walk.xml") << kSquare;
    std::ofstream(dir_ / "config/sheet.xml") << "<Workbook><Worksheet/></Workbook>";
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    ScanAssetDirectory(TString(dir_.string().c_str()), TString("."));
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    // Taken down in the reverse order of use: the graphs first, then the resource manager they
    // load through, and the folder last. This also removes the registry that the test's last line
    // makes again.
    cGraphManager::Destroy();
    cResourceManager::Destroy();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  // Declared before scope_ and therefore destroyed after it, since the platform options hold a
  // pointer to this clock.
  TManualTimeSource time_{0};
  thornmere_test::TEngineScope scope_;
};

TEST_F(GraphRegistry, GraphsLoadByNameAndReplacedOnesLiveUntilDestroy) {
  cGraphManager* graphs = cGraphManager::Create();
  EXPECT_EQ(cGraphManager::GetInstance(), graphs);
  // Find only looks up what Load has registered and does not load by itself.
  EXPECT_EQ(graphs->Find(TString("config/walk.xml")), nullptr);
  cGraph* first = graphs->Load(TString("config/walk.xml"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPointCount(), 5u);
  EXPECT_EQ(graphs->Find(TString("config/walk.xml")), first);
  // Loaded again: a new graph; a walker still holding the old one can use it.
  const cGraphPoint* held = first->FindPointByProperty(TString("area"), TString("pond"));
  // Loading a name again changes what Find returns for it but leaves the first graph and its
  // points alive, so the pointers taken from it stay valid until Destroy.
  cGraph* second = graphs->Load(TString("config/walk.xml"));
  EXPECT_NE(second, first);
  EXPECT_EQ(graphs->Find(TString("config/walk.xml")), second);
  EXPECT_EQ(held->GetPosition().x, 100.0f);
  std::list<TVec2> path;
  EXPECT_TRUE(first->FindPath(TVec2(0, 0), TVec2(100, 100), path, false));
  // Missing and damaged resources: empty graphs, one line each, no way found.
  for (const char* name : {"config/none.xml", "config/sheet.xml"}) {
    // Load returns a graph even when the resource is missing or has no root, so a failure shows in
    // the point count and the log, not as a null pointer.
    cGraph* empty = graphs->Load(TString(name));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetPointCount(), 0u);
    EXPECT_FALSE(empty->FindPath(TVec2(0, 0), TVec2(1, 1), path, false));
    EXPECT_EQ(CountOf(std::string("graph \"") + name + "\""), 1) << name;
  }
  // From here on first, second, held and graphs must not be used, as Destroy ends the lives of the
  // replaced graphs too.
  cGraphManager::Destroy();
  EXPECT_NE(cGraphManager::GetInstance(), nullptr) << "asking makes it again";
}

}  // namespace
