// Hit polygons: the point test's rules as a table, the text and section
// readers, and 10,000 random points on random polygons against a Python
// model in unbounded integers (tests/game/framework/objects/hit_polygon_model.py).
#include "game/framework/objects/hit_polygon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/framework/data/ini_file.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

cHitPolygon Parsed(const char* text) {
  cHitPolygon polygon;
  ParseHitPolygon(TString(text), polygon);
  return polygon;
}

std::string Points(const cHitPolygon& polygon) {
  std::string out;
  for (const TPoint& p : polygon.points) out += std::to_string(p.x) + "," + std::to_string(p.y) + ";";
  return out;
}

std::string Box(const cHitPolygon& p) {
  return std::to_string(p.top) + " " + std::to_string(p.left) + " " + std::to_string(p.right) + " " +
         std::to_string(p.bottom);
}

TEST(HitPolygon, PointTestFollowsTheEdgeRules) {
  struct Case {
    const char* polygon;
    TPoint point;
    bool hit;
    const char* why;
  };
  const Case cases[] = {
      {"0,0;10,0;10,10;0,10;", {5, 5}, true, "inside"},
      {"0,0;10,0;10,10;0,10;", {10, 5}, true, "the right border is inside"},
      {"0,0;10,0;10,10;0,10;", {5, 0}, true, "the top border is inside"},
      {"0,0;10,0;10,10;0,10;", {0, 5}, false, "the left border is outside"},
      {"0,0;10,0;10,10;0,10;", {5, 10}, false, "the bottom border is outside"},
      {"0,0;10,0;10,10;0,10;", {11, 5}, false, "outside the box"},
      {"0,0;10,0;10,10;0,10;", {-1, 5}, false, "left of the box"},
      {"0,0;10,10;", {5, 5}, false, "two points never hit, even on the segment"},
      {"", {0, 0}, false, "no points"},
      // A concave U: the notch between the arms is outside.
      {"0,0;30,0;30,30;20,30;20,10;10,10;10,30;0,30;", {15, 20}, false, "in the notch"},
      {"0,0;30,0;30,30;20,30;20,10;10,10;10,30;0,30;", {25, 20}, true, "in the right arm"},
      {"0,0;30,0;30,30;20,30;20,10;10,10;10,30;0,30;", {5, 20}, true, "in the left arm"},
      // The crossing x truncates toward zero: the edge (0,0)-(3,10) crosses
      // y = 5 at 1.5, taken as 1. At x = 1 the edge is not counted (the
      // point is inside); at x = 2 it is (outside).
      {"0,0;3,10;-10,10;-10,0;", {1, 5}, true, "on the truncated crossing"},
      {"0,0;3,10;-10,10;-10,0;", {2, 5}, false, "right of the truncated crossing"},
      // Coordinates as large as INI files may give: the product of the
      // crossing (50000 x 100000) no longer fits 32 bits.
      {"0,0;100000,100000;0,100000;", {40000, 50000}, true, "left of a long diagonal"},
      {"0,0;100000,100000;0,100000;", {60000, 50000}, false, "right of a long diagonal"},
      {"-2147483648,-2147483648;2147483647,-2147483648;2147483647,2147483647;",
       {2147483647, 0},
       true,
       "the full 32-bit range"},
      {"-2147483648,-2147483648;2147483647,-2147483648;2147483647,2147483647;",
       {-2147483647, 0},
       false,
       "the full 32-bit range, left of the diagonal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.polygon) + " " + c.why);
    EXPECT_EQ(HitPolygonContains(c.point, Parsed(c.polygon)), c.hit);
  }
}

TEST(HitPolygon, TextFormatReadsPointsAndTheirBox) {
  struct Case {
    const char* text;
    const char* points;
    const char* box;  // top left right bottom
  };
  const Case cases[] = {
      {"10,20;30,40;", "10,20;30,40;", "20 10 30 40"},
      {"10,20;;30,40", "10,20;0,0;30,40;", "0 0 30 40"},
      {"5", "5,0;", "0 5 5 0"},
      {";", "0,0;", "0 0 0 0"},
      {" -3 , 7 ;8,-9", "-3,7;8,-9;", "-9 -3 8 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const cHitPolygon polygon = Parsed(c.text);
    EXPECT_EQ(Points(polygon), c.points);
    EXPECT_EQ(Box(polygon), c.box);
  }
  // An empty text leaves what was there, box and all.
  cHitPolygon kept = Parsed("1,2;3,4;5,6;");
  ParseHitPolygon(TString(), kept);
  EXPECT_EQ(Points(kept), "1,2;3,4;5,6;");
  EXPECT_EQ(Box(kept), "2 1 5 6");
  // A new text replaces the points and the box.
  ParseHitPolygon(TString("7,7;"), kept);
  EXPECT_EQ(Points(kept), "7,7;");
  EXPECT_EQ(Box(kept), "7 7 7 7");
}

// An outline that can hold a point: three points or more, not all on one
// line (a missing key, one point, a broken value read as 0,0, a line).
TEST(HitPolygon, AnOutlineHasAreaUnlessItIsMissingOrFlat) {
  const struct {
    const char* text;
    bool area;
  } cases[] = {
      {"", false},
      {"-30,-41;30,-41;34,11;-34,11", true},
      {"1,2;3,4", false},
      {"abc;def;ghi", false},
      {"0,0;0,0;0,0;5,5", false},
      {"-30,-40;0,0;30,40;60,80", false},
      {"0,0;0,0;10,0;10,0;10,1", true},
      {"2147483647,2147483647;-2147483648,-2147483648;2147483647,-2147483648", true},
      {"2147483647,2147483646;-2147483647,-2147483646;0,0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HitPolygonHasArea(Parsed(c.text)), c.area) << c.text;
}

TEST(HitPolygon, IniReadersTakeAKeyOrNumberedKeys) {
  cIniFile ini;
  const std::string text =
      "[pest]\nbounding_points = -5,-5;5,-5;5,5;-5,5;\nempty =\n"
      "[RECT]\nv0 = 1,1\nv1 = 9,1\nv2 = 9,9\nv3 = 1,9\n"
      "[GAP]\nv0 = 4,4\nv2 = 8,8\n"
      "[NOSTART]\nv1 = 3,3\nv2 = 6,0\n";
  ini.LoadFromBytes(text.data(), text.size());

  cHitPolygon key;
  ReadHitPolygonKey(ini, TString("pest"), TString("bounding_points"), key);
  EXPECT_EQ(Points(key), "-5,-5;5,-5;5,5;-5,5;");
  EXPECT_TRUE(HitPolygonContains(TPoint(0, 0), key));
  ReadHitPolygonKey(ini, TString("pest"), TString("empty"), key);
  EXPECT_EQ(Points(key), "-5,-5;5,-5;5,5;-5,5;") << "an empty value leaves the polygon";

  cHitPolygon rect;
  ReadHitPolygonSection(ini, TString("RECT"), rect);
  EXPECT_EQ(Points(rect), "1,1;9,1;9,9;1,9;");
  EXPECT_EQ(Box(rect), "1 1 9 9");

  cHitPolygon gap;
  ReadHitPolygonSection(ini, TString("GAP"), gap);
  EXPECT_EQ(Points(gap), "4,4;") << "the numbered keys end at the first gap";

  cHitPolygon noStart;
  ReadHitPolygonSection(ini, TString("NOSTART"), noStart);
  EXPECT_EQ(Points(noStart), "0,0;3,3;6,0;") << "a missing v0 still adds (0, 0)";
  EXPECT_EQ(Box(noStart), "0 0 6 3");

  // Points already held stay in front; the box restarts at v0's point.
  cHitPolygon appended = Parsed("-50,-50;");
  ReadHitPolygonSection(ini, TString("RECT"), appended);
  EXPECT_EQ(Points(appended), "-50,-50;1,1;9,1;9,9;1,9;");
  EXPECT_EQ(Box(appended), "1 1 9 9");
}

TEST(HitPolygon, RandomPointsAgreeWithThePythonModel) {
  std::ifstream model(thornmere_test::SourceDir() + "/tests/game/framework/objects/hit_polygon_model.py");
  std::stringstream script;
  script << model.rdbuf();
  ASSERT_FALSE(script.str().empty());

  std::mt19937 rng(20261214);
  std::ostringstream input;
  std::vector<std::pair<TPoint, cHitPolygon>> cases;
  const int64_t spans[] = {12, 1000, 70000, 2147483647};
  for (int poly = 0; poly < 500; ++poly) {
    const int64_t span = spans[poly % 4];
    std::uniform_int_distribution<int64_t> coordinate(-span, span);
    std::uniform_int_distribution<int> corners(2, 12);
    cHitPolygon polygon;
    std::string text;
    const int n = corners(rng);
    for (int k = 0; k < n; ++k)
      text += std::to_string(coordinate(rng)) + "," + std::to_string(coordinate(rng)) + ";";
    ParseHitPolygon(TString(text.c_str()), polygon);
    for (int k = 0; k < 20; ++k) {
      TPoint p;
      if (k % 5 == 0) {
        // On a corner, or on the same row as one: the edge cases.
        const TPoint& corner = polygon.points[rng() % polygon.points.size()];
        p = corner;
        if (k % 10 == 0) p.x = polygon.left + static_cast<int32_t>(rng() % 3) - 1;
      } else {
        std::uniform_int_distribution<int64_t> x(polygon.left, polygon.right);
        std::uniform_int_distribution<int64_t> y(polygon.top, polygon.bottom);
        p = TPoint(static_cast<int32_t>(x(rng)), static_cast<int32_t>(y(rng)));
      }
      input << p.x << " " << p.y << " " << polygon.points.size();
      for (const TPoint& c : polygon.points) input << " " << c.x << " " << c.y;
      input << "\n";
      cases.emplace_back(p, polygon);
    }
  }
  ASSERT_EQ(cases.size(), 10000u);
  const auto expected = thornmere_test::RunPython(script.str(), input.str());
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  std::string ours;
  int hits = 0;
  for (const auto& [point, polygon] : cases) {
    const bool hit = HitPolygonContains(point, polygon);
    hits += hit;
    ours += hit ? "1\n" : "0\n";
  }
  EXPECT_TRUE(thornmere_test::SameLines(*expected, ours));
  // The cases are worth having only when both answers are common.
  EXPECT_GT(hits, 1500);
  EXPECT_LT(hits, 8500);
}

}  // namespace
