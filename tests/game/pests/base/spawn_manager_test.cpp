// The pest spawn manager: day plans against the Python model
// (tools/garden_model/spawn.py) over seeded random schedule files and the
// shipped gardens, the plan's rules as a table of cases, the release of
// arrivals, the skip switch, the bed choice and the graphs it keeps.
#include "game/pests/base/spawn_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/framework/data/random_pool.h"
#include "game/garden/paths/graph.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/log_capture.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/python_oracle.h"

namespace {

// Records the types released, in order.
struct ReleaseLog : IPestOwner {
  // Duplicates are kept as well, so a test can compare the list item by item with the types of the
  // planned timeline.
  void GenerateBug(int type) override { released.push_back(type); }
  std::vector<int> released;
};

// One planned day: the schedule files, the game variables and the seed.
struct SpawnCase {
  std::string name;
  // Prepare() seeds the game's random numbers with this, so a case that sets no seed still plans
  // the same way on each run.
  uint32_t seed = 5489;
  // Prepare() sets the six variables it knows to 0 before it applies these, so a name left out
  // counts as 0. The value of curr_garden also picks the config/world folder the files go to.
  std::map<std::string, int> vars;
  // The length of the day in seconds, as PlanDay() takes it. Which day it is comes from
  // day_elapsed in the variables.
  float day = 60.0f;
  // Empty means that Prepare() writes no file and ModelInput() sends the shipped one; the same
  // holds for the curves.
  std::string ini;
  std::string curves;
};

// Gives the float's bit pattern as eight hex digits, so a comparison of text is exact to the last
// bit: 1.0f becomes 3f800000. The copy by memcpy reads the bits without breaking the aliasing
// rules.
std::string Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

// A curve file of the curves given as point lists "x,y;x,y;..." (anchors 0),
// named by the map's keys.
std::string CurveFile(const std::vector<std::pair<std::string, std::string>>& curves,
                      const char* extension = "Constant") {
  std::string out = "<Curves>\n";
  for (const auto& [name, points] : curves) {
    std::vector<std::string> list;
    std::stringstream in(points);
    // A semicolon ends a point and the comma inside it stays: "0,0;8,0" gives the two positions
    // "0,0" and "8,0".
    for (std::string p; std::getline(in, p, ';');) list.push_back(p);
    // The point count is taken from the split list, so it agrees with the number of Point tags
    // written below, which are numbered from 1.
    out += "<Curve name=\"" + name + "\" left_extension=\"" + extension + "\" right_extension=\"" +
           extension + "\" point_count=\"" + std::to_string(list.size()) + "\">\n";
    for (std::size_t i = 0; i < list.size(); ++i)
      out += "<Point" + std::to_string(i + 1) + " position=\"" + list[i] +
             "\" left_anchor=\"0,0\" right_anchor=\"0,0\"/>\n";
    out += "</Curve>\n";
  }
  return out + "</Curves>\n";
}

// Random schedule files and variables: odd numbers, separators and gaps,
// missing keys, tiny intervals, huge quantities, negative curve values.
std::vector<SpawnCase> RandomSpawnCases(int count) {
  // A fixed seed gives the same cases on each run with one standard library. Each pick moves the
  // generator on, so a draw added, removed or moved changes the cases that follow it.
  std::mt19937 rng(20261215);
  // Both ends can come up, so pick(0, 9) == 0 is true one time in ten. The bounds used with the
  // tables below must follow the tables' sizes.
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  auto real = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
  // Four forms share four tenths of the draws: a zero, a small whole number that may be negative,
  // an exponent and a negative fraction. The other six tenths are plain decimals from 0 to 5.
  auto number = [&]() -> std::string {
    char text[32];
    switch (pick(0, 9)) {
      case 0: return "0";
      case 1: return std::to_string(pick(-2, 9));
      case 2: return "1e1";
      case 3: return "-0.5";
      default: std::snprintf(text, sizeof text, "%.3f", real(0.0f, 5.0f)); return text;
    }
  };
  static const char* const kSeparators[] = {",", ", ", ";", " ", " x "};
  static const char* const kIntervals[] = {"", "10", "7.5", "0", "-3", "0.01", "abc", "4", "12.25", "3e0"};
  static const char* const kFirsts[] = {"", "3", "0", "-4", "2.5", "1e1", "x"};
  static const char* const kModes[] = {"Constant", "Linear", "Loop", "PingPong", "RelativeLoop"};
  std::vector<SpawnCase> cases;
  for (int i = 0; i < count; ++i) {
    SpawnCase c;
    c.name = "random" + std::to_string(i);
    c.seed = static_cast<uint32_t>(rng());
    // The ranges take in garden 1 on its first days, where the plan follows rules of its own, and
    // plant counts that may fall in none of the bands drawn below.
    c.vars["curr_garden"] = pick(1, 5);
    c.vars["day_elapsed"] = pick(0, 6);
    c.vars["plant_count"] = pick(0, 14);
    // A flower has a level in about one case in three, and the range of -1 to 5 goes past both
    // ends of the levels 0 to 3 that the plan tells apart.
    for (const char* flower : {"rose_top_level", "cornflower_top_level", "camomile_top_level"})
      c.vars[flower] = pick(0, 2) == 0 ? pick(-1, 5) : 0;
    // One day in five has an odd length, which may be negative; the others last 10, 20 and so on
    // up to 120 seconds.
    c.day = pick(0, 4) == 0 ? real(-5.0f, 200.0f) : static_cast<float>(pick(1, 12) * 10);
    std::string ini = "[TIME]\n";
    ini += std::string("interval = ") + kIntervals[pick(0, 9)] + "\n";
    ini += std::string("first = ") + kFirsts[pick(0, 6)] + "\nfake = 2\n[PROBABILITY]\n";
    for (int t = 1; t <= 4; ++t) {
      // One type in ten has no key at all.
      if (pick(0, 9) == 0) continue;
      const char* sep = kSeparators[pick(0, 4)];
      // Nine numbers fill the columns 0 to 8 that the flower levels choose from. One row in four
      // draws its length instead, so it may be short or empty and the chosen column may lie past
      // its end.
      const int numbers = pick(0, 3) == 0 ? pick(0, 9) : 9;
      ini += "type_" + std::to_string(t) + " = ";
      for (int n = 0; n < numbers; ++n) ini += (n ? sep : "") + number();
      ini += "\n";
    }
    ini += "[NUM_QUANTITY]\n";
    const int bands = pick(0, 9) == 0 ? 0 : pick(1, 4);
    for (int b = 1; b <= bands; ++b) {
      char range[64];
      // The two ends are drawn apart, so a band may be upside down, such as "4.8, 2.3", and bands
      // may overlap. The decimals matter because band ends are read truncated.
      std::snprintf(range, sizeof range, "%.1f, %.1f", real(-1.0f, 5.0f), real(2.0f, 16.0f));
      ini += "range_" + std::to_string(b) + " = " + range + "\n";
      // One quantity in twenty is large enough to reach the limit of 1000 arrivals within a few
      // slots. Of the rest, one in ten is -1 or 0, and the others are 1 to 5.
      const int q = pick(0, 19) == 0 ? pick(300, 3000) : pick(0, 9) == 0 ? pick(-1, 0) : pick(1, 5);
      ini += "quantity_" + std::to_string(b) + " = " + std::to_string(q) + "\n";
    }
    c.ini = ini;
    std::vector<std::pair<std::string, std::string>> curves;
    const int curveCount = pick(0, 9) == 0 ? 0 : pick(1, 4);
    for (int k = 1; k <= curveCount; ++k) {
      std::string points;
      float x = real(-1.0f, 1.0f);
      const int n = pick(2, 4);
      for (int p = 0; p < n; ++p) {
        char point[64];
        std::snprintf(point, sizeof point, "%.3f,%.3f", x, real(-3.0f, 9.0f));
        points += (p ? ";" : "") + std::string(point);
        // The step is never negative, so the points stay in order of x, though two of them may
        // share one.
        x += real(0.0f, 4.0f);
      }
      // One curve in eight takes the next number, which leaves a gap or a double: if the first of
      // two curves does so, the file holds "2" twice and no "1".
      curves.emplace_back(std::to_string(pick(0, 7) == 0 ? k + 1 : k), points);
    }
    c.curves = CurveFile(curves, kModes[pick(0, 4)]);
    cases.push_back(c);
  }
  return cases;
}

// Runs one case at a time through a manager of its own. Prepare() sets up files, variables, cache
// and random numbers; Plan() and Timeline() call it, plan the day and turn the result into text,
// exact for the comparison with the model and rounded for tables written by hand. ModelInput() and
// Model() put the same cases to the Python script.
class SpawnManager : public thornmere_test::PlantScene {
 protected:
  // The manager goes while the scene that the base class takes down still stands.
  void TearDown() override {
    manager_.reset();
    PlantScene::TearDown();
  }

  // A fresh resource cache (so that rewritten files are read again) and a
  // fresh manager.
  cPestSpawnManager& Fresh() {
    // The old manager is destroyed before the cache, so it never outlives the resources it was
    // made with.
    manager_.reset();
    cResourceManager::Destroy();
    // C++ has no arrays of length zero, so there is one row and the span's length of 0 makes the
    // table empty. Being static, the storage outlasts this call.
    static const cAssetRow kNoRows[1] = {};
    cResourceManager::CreateWithTable(std::span<const cAssetRow>(kNoRows, 0));
    manager_ = std::make_unique<cPestSpawnManager>(&owner);
    return *manager_;
  }

  // Writes the case's files (unless it plans a shipped garden) and its
  // variables; returns the manager to plan with.
  cPestSpawnManager& Prepare(const SpawnCase& c) {
    // A test may run many cases in one scene, so the values of the case before are cleared first;
    // otherwise a rose level set by one case would choose the column of the next.
    for (const char* name : {"curr_garden", "day_elapsed", "plant_count", "rose_top_level",
                             "cornflower_top_level", "camomile_top_level"})
      Set(name, 0);
    for (const auto& [name, value] : c.vars) Set(name.c_str(), value);
    const int garden = c.vars.count("curr_garden") ? c.vars.at("curr_garden") : 0;
    if (!c.ini.empty()) WriteAsset("config/world" + std::to_string(garden) + "/bug_manager.ini", c.ini);
    if (!c.curves.empty()) WriteAsset("config/world" + std::to_string(garden) + "/bug_manager.xml", c.curves);
    // This comes after the files are written: the emptied cache makes the manager read the new
    // text and not that of an earlier case with the same file name.
    cPestSpawnManager& m = Fresh();
    // Seeding is the last step, so nothing done while the manager is set up can move the plan's
    // random numbers.
    GetGameRandom().Seed(c.seed);
    return m;
  }

  // The plan as the model prints it.
  std::string Plan(const SpawnCase& c) {
    cPestSpawnManager& m = Prepare(c);
    m.PlanDay(c.day);
    // The count line also serves the callers, which look for "plan 0" to tell the empty plans.
    std::string out = "case " + c.name + "\nplan " + std::to_string(m.GetTimeline().size()) + "\n";
    for (const auto& e : m.GetTimeline()) out += std::to_string(e.type) + " " + Bits(e.time) + "\n";
    // The next random number shows that the manager and the model drew equally often. Without it,
    // a draw too many at the end of a plan would leave the timeline equal and go unseen.
    return out + "rng " + std::to_string(GetGameRandom().Next()) + "\n";
  }

  // The model's input for the cases; files are read from the shipped
  // assets when a case names none.
  static std::string ModelInput(const std::vector<SpawnCase>& cases) {
    std::string out;
    for (const SpawnCase& c : cases) {
      char day[64];
      // Nine significant digits bring a float back exactly, so the model plans with the very same
      // day length.
      std::snprintf(day, sizeof day, "%.9g", static_cast<double>(c.day));
      out += "case " + c.name + "\nseed " + std::to_string(c.seed) + "\n";
      for (const auto& [name, value] : c.vars) out += "var " + name + " " + std::to_string(value) + "\n";
      out += std::string("day ") + day + "\n";
      const int garden = c.vars.count("curr_garden") ? c.vars.at("curr_garden") : 0;
      std::string ini = c.ini, curves = c.curves;
      if (ini.empty()) ini = ShippedFile("config/world" + std::to_string(garden) + "/bug_manager.ini");
      if (curves.empty()) curves = ShippedFile("config/world" + std::to_string(garden) + "/bug_manager.xml");
      // The size in bytes goes before the text, because the text has line breaks of its own and
      // the reader must know where it ends.
      out += "ini " + std::to_string(ini.size()) + "\n" + ini;
      out += "curves " + std::to_string(curves.size()) + "\n" + curves;
      out += "end\n";
    }
    return out;
  }
  static std::string ShippedFile(const std::string& name) {
    // Binary mode keeps the bytes as they are, so the size sent to the model is that of the file.
    // A file that cannot be opened gives an empty text.
    std::ifstream in(thornmere_test::SourceDir() + "/assets/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::optional<std::string> Model(const std::vector<SpawnCase>& cases) {
    const std::string model = thornmere_test::SourceDir() + "/tools/garden_model/spawn.py";
    // The short program replaces sys.argv, so that the script sees its own name and the one
    // argument, and then runs it as the main module. An empty result makes the tests skip instead
    // of fail.
    return thornmere_test::RunPython(
        "import runpy, sys\nsys.argv = ['spawn.py', sys.argv[1]]\nrunpy.run_path('" + model +
            "', run_name='__main__')\n",
        ModelInput(cases));
  }

  // The case's timeline as "type@time" with times to 3 decimals.
  std::string Timeline(const SpawnCase& c) {
    // Three decimals hide the rounding of float sums, so the expected times can be written by
    // hand. An empty timeline gives an empty string, as the separator is put only between entries.
    cPestSpawnManager& m = Prepare(c);
    m.PlanDay(c.day);
    std::string out;
    for (const auto& e : m.GetTimeline()) {
      char text[48];
      std::snprintf(text, sizeof text, "%s%d@%.3f", out.empty() ? "" : " ", e.type,
                    static_cast<double>(e.time));
      out += text;
    }
    return out;
  }

  // Declared before the manager, which is given its address: members are destroyed in reverse
  // order, so the owner outlives it.
  ReleaseLog owner;
  std::unique_ptr<cPestSpawnManager> manager_;
};

// ---- the plan against the model ------------------------------------------------------

TEST_F(SpawnManager, PlansRandomFilesAsTheModelDoes) {
  // The model gets the 300 cases in one run and answers with one text, so the cases must be
  // planned below in the same order.
  const std::vector<SpawnCase> cases = RandomSpawnCases(300);
  std::optional<std::string> expected = Model(cases);
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  thornmere_test::LogCapture quiet;
  std::string actual;
  int planned = 0;
  for (const SpawnCase& c : cases) {
    const std::string one = Plan(c);
    actual += one;
    // The line break belongs to the search: "plan 0" followed by it matches an empty plan, while
    // "plan 10" does not.
    planned += one.find("plan 0\n") == std::string::npos;
  }
  EXPECT_TRUE(thornmere_test::SameLines(*expected, actual));
  // Two sides that plan nothing would also agree, so a minimum of filled plans keeps the
  // comparison meaningful.
  EXPECT_GT(planned, 100) << "most random files plan some pests";
}

// Five gardens, five days and four plant counts make 100 cases, with seeds 1 to 100. The cases
// carry no file text, so both sides read the shipped files.
TEST_F(SpawnManager, PlansTheShippedGardensAsTheModelDoes) {
  std::vector<SpawnCase> cases;
  uint32_t seed = 1;
  for (int garden = 1; garden <= 5; ++garden)
    for (int day = 1; day <= 5; ++day)
      for (int plants : {0, 2, 4, 9}) {
        SpawnCase c;
        c.name = "g" + std::to_string(garden) + "d" + std::to_string(day) + "p" + std::to_string(plants);
        c.seed = seed++;
        // The levels change with the day so that different weight columns are read: camomile is at
        // 2, 3, 1, 2 and 3 on days 1 to 5, cornflower joins on day 4 and rose on day 5.
        c.vars = {{"curr_garden", garden},
                  {"day_elapsed", day},
                  {"plant_count", plants},
                  {"camomile_top_level", 1 + day % 3},
                  {"cornflower_top_level", day > 3 ? 1 : 0},
                  {"rose_top_level", day == 5 ? 2 : 0}};
        c.day = static_cast<float>(60 + 10 * day);
        cases.push_back(c);
      }
  std::optional<std::string> expected = Model(cases);
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  std::string actual;
  int withPests = 0;
  for (const SpawnCase& c : cases) {
    const std::string one = Plan(c);
    actual += one;
    withPests += one.find("plan 0\n") == std::string::npos;
  }
  EXPECT_TRUE(thornmere_test::SameLines(*expected, actual));
  // Garden 1's first day accounts for four empty plans, one for each plant count, which leaves 96.
  // The bound of 90 gives the shipped files some room.
  EXPECT_GE(withPests, 90) << "every garden has pests after the first garden's first day";
}

// ---- the plan's rules ----------------------------------------------------------------

// A schedule INI: the given [TIME] and [NUM_QUANTITY] lines and weights.
std::string ScheduleIni(const std::string& time, const std::string& bands, const std::string& weights) {
  // An empty time text leaves the section without keys, so the plan falls back to an interval of
  // 10 and a first wave at 3.
  return "[TIME]\n" + time + "\n[PROBABILITY]\n" + weights + "\n[NUM_QUANTITY]\n" + bands + "\n";
}
const char* const kEvenWeights = "type_1 = 1,1,1,1,1,1,1,1,1\ntype_2 = 1,1,1,1,1,1,1,1,1";

// A pest's time is its slot plus the curve's value. Slots start at "first" and step by "interval"
// while they are within the day, and the pests of a wave share out the curve's x range from 0 to
// 8: four pests on a line from 0,0 to 8,8 read it at 0, 2, 4 and 6, so the slot at 23 gives 23,
// 25, 27 and 29. Garden 1's second day takes neither quantity nor type from the file.
TEST_F(SpawnManager, FollowsThePlanRules) {
  // The curve is 0 throughout, so pests arrive exactly at their slot's time.
  const std::string flat = CurveFile({{"1", "0,0;8,0"}});
  // The band holds the plant counts used with it, so each slot sends one pest.
  const std::string one = "range_1 = 1,20\nquantity_1 = 1";
  struct Case {
    const char* what;
    int garden, day, plants;
    std::string ini, curves;
    float length;
    std::string expected;  // "type@time ..." (types are checked as "?" when random)
  } const cases[] = {
      {"garden 1, first day: no pests", 1, 1, 3, ScheduleIni("", one, kEvenWeights), flat, 60.0f, ""},
      {"garden 1, day 0: no pests", 1, 0, 3, ScheduleIni("", one, kEvenWeights), flat, 60.0f, ""},
      {"garden 1, second day: one pest of type 1 at 10 s", 1, 2, 3,
       ScheduleIni("interval = 1\nfirst = 0", "range_1 = 1,20\nquantity_1 = 9", "type_2 = 1,1,1,1,1,1,1,1,1"),
       flat, 60.0f, "1@10.000"},
      {"slots at 3, 13, ... 53", 2, 3, 1,
       ScheduleIni("interval = 10\nfirst = 3", one, "type_2 = 1,1,1,1,1,1,1,1,1"), flat, 60.0f,
       "2@3.000 2@13.000 2@23.000 2@33.000 2@43.000 2@53.000"},
      {"defaults: 10 and 3", 2, 3, 1, ScheduleIni("", one, "type_2 = 1"), flat, 30.0f,
       "2@3.000 2@13.000 2@23.000"},
      {"quantity 4 over x 0..8", 2, 3, 1,
       ScheduleIni("interval = 100\nfirst = 23", "range_1 = 1,1\nquantity_1 = 4", "type_3 = 1"),
       CurveFile({{"1", "0,0;8,8"}}, "Linear"), 30.0f, "3@23.000 3@25.000 3@27.000 3@29.000"},
      {"plant_count 0 counts as 1", 2, 3, 0,
       ScheduleIni("interval = 100", "range_1 = 1,1\nquantity_1 = 2\nrange_2 = 0,0\nquantity_2 = 3",
                   "type_1 = 1"),
       flat, 10.0f, "1@3.000 1@3.000"},
      {"band 2,4 holds 4 plants", 2, 3, 4,
       ScheduleIni("interval = 100", "range_1 = 1,1\nquantity_1 = 1\nrange_2 = 2,4\nquantity_2 = 3",
                   "type_1 = 1"),
       flat, 10.0f, "1@3.000 1@3.000 1@3.000"},
      {"bands read truncated: 4.9 is 4", 2, 3, 5,
       ScheduleIni("interval = 100", "range_1 = 2.2,4.9\nquantity_1 = 2\nrange_2 = 5,5\nquantity_2 = 1",
                   "type_1 = 1"),
       flat, 10.0f, "1@3.000"},
      {"no band: no waves", 2, 3, 9, ScheduleIni("", "range_1 = 1,4\nquantity_1 = 2", "type_1 = 1"), flat,
       60.0f, ""},
      {"a gap ends the bands", 2, 3, 9,
       ScheduleIni("", "range_1 = 1,4\nquantity_1 = 2\nrange_3 = 1,20\nquantity_3 = 2", "type_1 = 1"), flat,
       60.0f, ""},
      {"quantity 0: no waves", 2, 3, 1, ScheduleIni("", "range_1 = 1,4\nquantity_1 = 0", "type_1 = 1"), flat,
       60.0f, ""},
      {"garden 1's pest stays with quantity 0", 1, 2, 1,
       ScheduleIni("", "range_1 = 1,4\nquantity_1 = 0", "type_1 = 1"), flat, 60.0f, "1@10.000"},
      {"weights summing to 0: no pests", 2, 3, 1, ScheduleIni("", one, "type_1 = 0\ntype_2 = 0"), flat, 60.0f,
       ""},
      {"a negative weight weighs 0", 2, 3, 1, ScheduleIni("", one, "type_1 = 1\ntype_2 = -1"), flat, 60.0f,
       "1@3.000 1@13.000 1@23.000 1@33.000 1@43.000 1@53.000"},
      {"no curve 1: no pests", 2, 3, 1, ScheduleIni("", one, "type_1 = 1"), CurveFile({{"2", "0,0;8,0"}}),
       60.0f, ""},
      {"no curve file: no pests", 2, 3, 1, ScheduleIni("", one, "type_1 = 1"), "<Curves/>", 60.0f, ""},
      {"negative times are dropped", 2, 3, 1, ScheduleIni("interval = 10\nfirst = 3", one, "type_4 = 1"),
       CurveFile({{"1", "0,-5;8,-5"}}), 25.0f, "4@8.000 4@18.000"},
      {"interval 0 is taken as 10 (logged)", 2, 3, 1,
       ScheduleIni("interval = 0\nfirst = 1", one, "type_1 = 1"), flat, 25.0f, "1@1.000 1@11.000 1@21.000"},
      {"a negative interval is taken as 10", 2, 3, 1,
       ScheduleIni("interval = -2\nfirst = 1", one, "type_1 = 1"), flat, 15.0f, "1@1.000 1@11.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnCase sc;
    sc.name = c.what;
    // No flower level is set, so column 0 is read and a row with a single weight is enough.
    sc.vars = {{"curr_garden", c.garden}, {"day_elapsed", c.day}, {"plant_count", c.plants}};
    sc.ini = c.ini;
    sc.curves = c.curves;
    sc.day = c.length;
    EXPECT_EQ(Timeline(sc), c.expected);
  }
}

// The day lasts 600 seconds, which explains the counts: an interval of 10 gives 60 slots and one
// of 100 gives 6, whether the first wave is at 0 or at 3. The tiny interval would give six million
// slots and is cut to 1000.
TEST_F(SpawnManager, CutsHugePlansAndRefusesBrokenCountsAndLogsIt) {
  struct Case {
    const char* what;
    std::string ini;
    std::size_t expected;
    // A part of the log line that is enough to recognise it, not the whole line.
    const char* logged;
    bool once = false;  // the line is a refused figure's, told once a run
  } const cases[] = {
      {"a tiny interval",
       ScheduleIni("interval = 0.0001\nfirst = 0", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1"), 1000,
       "more than 1000 wave slots"},
      {"a huge quantity",
       ScheduleIni("interval = 10\nfirst = 0", "range_1 = 1,9\nquantity_1 = 2000000000", "type_1 = 1"), 1000,
       "more than 1000 arrivals"},
      {"a quantity that is no number: no waves",
       ScheduleIni("interval = 10\nfirst = 0", "range_1 = 1,9\nquantity_1 = many", "type_1 = 1"), 0,
       "[NUM_QUANTITY] quantity_1 = \"many\" is not a whole number", true},
      {"a negative quantity: no waves",
       ScheduleIni("interval = 10\nfirst = 0", "range_1 = 1,9\nquantity_1 = -3", "type_1 = 1"), 0,
       "[NUM_QUANTITY] quantity_1 = \"-3\" is not a whole number", true},
      // Wave times and weights that cannot be used: their fallbacks.
      {"an interval in words: every 10 s",
       ScheduleIni("interval = often\nfirst = 0", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1"), 60,
       "[TIME] interval = \"often\" is not a number from 0.0001 to 86400; 10 is used", true},
      {"an interval of 1e40: every 10 s",
       ScheduleIni("interval = 1e40\nfirst = 0", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1"), 60,
       "[TIME] interval = \"1e40\" is not a number", true},
      {"an interval that is not a number: every 10 s",
       ScheduleIni("interval = nan\nfirst = 0", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1"), 60,
       "[TIME] interval = \"nan\" is not a number", true},
      {"no interval: every 10 s", ScheduleIni("first = 0", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1"), 60,
       "[TIME] interval is not given; 10 is used", true},
      {"a first wave before the day: at 3 s",
       ScheduleIni("interval = 100\nfirst = -4", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1"), 6,
       "[TIME] first = \"-4\" is not a number from 0 to 86400; 3 is used", true},
      {"a first wave past an int: at 3 s",
       ScheduleIni("interval = 100\nfirst = 66666666666666666666666662", "range_1 = 1,9\nquantity_1 = 1",
                   "type_1 = 1"),
       6, "[TIME] first = \"66666666666666666666666662\" is not a number", true},
      {"a negative weight weighs 0",
       ScheduleIni("interval = 100\nfirst = 0", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1\ntype_2 = -7"),
       6, "[PROBABILITY] type_2 weighs -7 in column 1, not a number of 0 or more; 0 is used", true},
      {"a weight past a float weighs 0",
       ScheduleIni("interval = 100\nfirst = 0", "range_1 = 1,9\nquantity_1 = 1", "type_1 = 1\ntype_2 = 1e40"),
       6, "[PROBABILITY] type_2 weighs inf in column 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    thornmere_test::LogCapture log;
    // A refused figure is told once a run, so the memory of it is cleared for each case; otherwise
    // a figure already told would leave this case's log without its line.
    ForgetToldFigures();
    SpawnCase sc;
    // A later garden and day keep the rules of garden 1 out of the way, and two plants fall in the
    // band 1 to 9.
    sc.vars = {{"curr_garden", 3}, {"day_elapsed", 4}, {"plant_count", 2}};
    sc.ini = c.ini;
    sc.curves = CurveFile({{"1", "0,0;8,0"}});
    sc.day = 600.0f;
    cPestSpawnManager& m = Prepare(sc);
    m.PlanDay(sc.day);
    EXPECT_EQ(m.GetTimeline().size(), c.expected);
    // The second plan meets the same bad figure again: a line told once must still be there
    // exactly once, while the lines about cut plans may repeat.
    m.PlanDay(sc.day);
    const std::string said = log.LogText();
    std::size_t lines = 0;
    for (std::size_t at = said.find(c.logged); at != std::string::npos; at = said.find(c.logged, at + 1))
      ++lines;
    if (c.once)
      EXPECT_EQ(lines, 1u) << said;
    else
      EXPECT_GE(lines, 1u) << said;
  }
}

TEST_F(SpawnManager, ChoosesWaveCurvesInCyclesNeverTwiceInARow) {
  // Curve k delays its pest by k tenths of a second: the delay names the curve.
  const std::string curves = CurveFile({{"1", "0,0.1;8,0.1"}, {"2", "0,0.2;8,0.2"}, {"3", "0,0.3;8,0.3"}});
  for (uint32_t seed : {1u, 7u, 99u, 5489u}) {
    SCOPED_TRACE(seed);
    SpawnCase c;
    c.seed = seed;
    c.vars = {{"curr_garden", 2}, {"day_elapsed", 3}, {"plant_count", 1}};
    // One slot a second with one pest each gives 300 entries, and the whole part of a time is its
    // slot.
    c.ini = ScheduleIni("interval = 1\nfirst = 0", "range_1 = 1,1\nquantity_1 = 1", "type_1 = 1");
    c.curves = curves;
    c.day = 300.0f;
    cPestSpawnManager& m = Prepare(c);
    m.PlanDay(c.day);
    std::vector<int> used;
    // The tenths of the time give the curve: 12.2 leaves 0.2, times ten is 2. Rounding takes up
    // the float error, which truncation could turn into the wrong number.
    for (const auto& e : m.GetTimeline())
      used.push_back(static_cast<int>(std::lround((e.time - std::floor(e.time)) * 10.0f)));
    ASSERT_EQ(used.size(), 300u);
    for (std::size_t cycle = 0; cycle + 3 <= 3; cycle += 3)
      EXPECT_EQ(std::set<int>(used.begin() + cycle, used.begin() + cycle + 3), (std::set<int>{1, 2, 3}));
    // This also covers the step from one cycle to the next, where a fresh shuffle could otherwise
    // begin with the curve just used.
    for (std::size_t i = 1; i < used.size(); ++i) ASSERT_NE(used[i], used[i - 1]) << "slot " << i;
    std::map<int, int> uses;
    for (int u : used) ++uses[u];
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(uses[k], 100) << "every cycle uses each curve once";
  }
}

TEST_F(SpawnManager, DrawsTypesByTheirWeights) {
  // Weights 1, 1, 2, 0 over 40 plans of 1000 pests: a chi-square test of
  // the three types that come (2 degrees of freedom, 0.1 % level) and none
  // of the fourth.
  std::map<int, int> counts;
  // The seeds are fixed, so the outcome is the same on each run and does not fail by chance.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SpawnCase c;
    c.seed = seed;
    c.vars = {{"curr_garden", 2}, {"day_elapsed", 3}, {"plant_count", 1}};
    // Ten slots of 100 pests make 1000 a plan, which just fits the limit on arrivals, so nothing
    // is cut.
    c.ini = ScheduleIni("interval = 10\nfirst = 0", "range_1 = 1,1\nquantity_1 = 100",
                        "type_1 = 1,1,1,1,1,1,1,1,1\ntype_2 = 1,1,1,1,1,1,1,1,1\ntype_3 = 2,2,2,2,2,2,2,2,2\n"
                        "type_4 = 0,0,0,0,0,0,0,0,0");
    c.curves = CurveFile({{"1", "0,0;8,5"}});
    c.day = 100.0f;
    cPestSpawnManager& m = Prepare(c);
    m.PlanDay(c.day);
    ASSERT_EQ(m.GetTimeline().size(), 1000u);
    for (const auto& e : m.GetTimeline()) ++counts[e.type];
  }
  EXPECT_EQ(counts[4], 0);
  // The weights add up to 4 and there are 40 times 1000 pests: a weight of 1 expects 10000 and a
  // weight of 2 expects 20000. The leading 0 lets the type serve as the index.
  const double expected[] = {0.0, 10000.0, 10000.0, 20000.0};
  double chi = 0.0;
  for (int t = 1; t <= 3; ++t) chi += (counts[t] - expected[t]) * (counts[t] - expected[t]) / expected[t];
  EXPECT_LT(chi, 13.82) << counts[1] << " " << counts[2] << " " << counts[3];
}

// Rose goes before cornflower and cornflower before camomile, whatever their levels. Levels are
// held to 3, and the three flowers take the columns from 6, 3 and 0 on: rose 2 with camomile 3
// reads column 7, and type 7 % 4 + 1 = 4 comes.
TEST_F(SpawnManager, TakesTheColumnOfTheMostAdvancedFlower) {
  // Column c holds weight only for type c % 4 + 1: the type that comes
  // names the column, and neighbouring columns differ.
  const std::string ini = ScheduleIni("interval = 100", "range_1 = 1,1\nquantity_1 = 1",
                                      "type_1 = 1,0,0,0,1,0,0,0,1\ntype_2 = 0,1,0,0,0,1,0,0,0\n"
                                      "type_3 = 0,0,1,0,0,0,1,0,0\ntype_4 = 0,0,0,1,0,0,0,1,0");
  struct Case {
    const char* what;
    int camomile, cornflower, rose;
    int type;
  } const cases[] = {
      {"no flower: column 0", 0, 0, 0, 1},
      {"camomile 2: column 1", 2, 0, 0, 2},
      {"camomile 3: column 2", 3, 0, 0, 3},
      {"cornflower 1: column 3", 3, 1, 0, 4},
      {"cornflower 3: column 5", 1, 3, 0, 2},
      {"rose 1: column 6", 3, 3, 1, 3},
      {"rose 2, camomile 3: column 7", 3, 0, 2, 4},
      {"rose 3: column 8", 0, 0, 3, 1},
      {"rose 7 is held to 3", 0, 0, 7, 1},
      {"cornflower 5 is held to 3", 0, 5, 0, 2},
      {"a negative rose counts as none", 2, 0, -4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnCase sc;
    sc.vars = {{"curr_garden", 2},
               {"day_elapsed", 3},
               {"plant_count", 1},
               {"camomile_top_level", c.camomile},
               {"cornflower_top_level", c.cornflower},
               {"rose_top_level", c.rose}};
    sc.ini = ini;
    sc.curves = CurveFile({{"1", "0,0;8,0"}});
    // The day is shorter than the interval, so there is one slot, at the default 3 seconds, and
    // one pest to name the column.
    sc.day = 10.0f;
    EXPECT_EQ(Timeline(sc), std::to_string(c.type) + "@3.000");
  }
}

TEST_F(SpawnManager, TakesTheRoseLevelThatARealRoseReaches) {
  // The shipped rose of the first garden, planted and levelled to 2, with
  // camomile at its top: the plan reads column 7.
  Set("camomile_top_level", 3);
  Set("rose_top_level", 0);
  // What the planted rose counts (declared with the plants).
  for (const char* name : {"planted_rose", "planted_rose_lvl_2"}) acceptedCounters.insert(name);
  std::unique_ptr<cPlantedFlower> rose = cPlantedFlower::Load(TString("config/world1/plant_3.lua"), 1);
  ASSERT_TRUE(rose);
  // The plant itself raises the variable here; the test sets it to 0 above and then only reads it.
  rose->LevelUp();
  ASSERT_EQ(Get("rose_top_level"), 2);
  // Type 4 has weight in column 7 alone and type 1 has none there, so a pest of type 4 proves the
  // column.
  WriteAsset("config/world2/bug_manager.ini",
             ScheduleIni("interval = 100", "range_1 = 1,20\nquantity_1 = 1",
                         "type_1 = 1,1,1,1,1,1,1,0,1\ntype_4 = 0,0,0,0,0,0,0,1,0"));
  WriteAsset("config/world2/bug_manager.xml", CurveFile({{"1", "0,0;8,0"}}));
  Set("curr_garden", 2);
  Set("day_elapsed", 3);
  // Fresh() and not Prepare(), which would set the rose's level back to 0 before the plan reads
  // it.
  cPestSpawnManager& m = Fresh();
  m.PlanDay(10.0f);
  ASSERT_EQ(m.GetTimeline().size(), 1u);
  EXPECT_EQ(m.GetTimeline().front().type, 4);
  rose.reset();
}

// Slots at 1, 6 and 11 seconds with three pests each make the nine arrivals; the flat curve lets
// each group fall due at once.
TEST_F(SpawnManager, ReleasesDueArrivalsInTimelineOrder) {
  SpawnCase c;
  c.vars = {{"curr_garden", 2}, {"day_elapsed", 3}, {"plant_count", 1}};
  c.ini = ScheduleIni("interval = 5\nfirst = 1", "range_1 = 1,1\nquantity_1 = 3", kEvenWeights);
  c.curves = CurveFile({{"1", "0,0;8,0"}});
  c.day = 12.0f;
  cPestSpawnManager& m = Prepare(c);
  m.PlanDay(c.day);
  std::vector<int> planned;
  for (const auto& e : m.GetTimeline()) planned.push_back(e.type);
  ASSERT_EQ(planned.size(), 9u);
  m.Update(0.5f);
  EXPECT_TRUE(owner.released.empty());
  m.Update(0.5f);  // three pests due at 1 s arrive in the same frame, in order
  EXPECT_EQ(owner.released, std::vector<int>(planned.begin(), planned.begin() + 3));
  m.ToggleSkip();  // due arrivals are dropped, not delayed
  // The clock reaches 6 and the second group falls due while the switch is on, so planned[3] to
  // planned[5] are missing from the final list.
  m.Update(5.0f);
  EXPECT_EQ(owner.released.size(), 3u);
  m.ToggleSkip();
  m.Update(-3.0f);  // the clock never goes back
  m.Update(std::nanf(""));
  // Neither the negative step nor the one that is not a number has moved the clock, so the next 5
  // seconds bring it to 11, when the last group is due.
  EXPECT_EQ(m.GetClock(), 6.0f);
  m.Update(5.0f);
  EXPECT_EQ(owner.released,
            (std::vector<int>{planned[0], planned[1], planned[2], planned[6], planned[7], planned[8]}));
  // The dropped arrivals have left the timeline too, not just the released ones.
  EXPECT_TRUE(m.GetTimeline().empty());
  m.PlanDay(c.day);  // a new plan starts its clock again
  EXPECT_EQ(m.GetClock(), 0.0f);
  EXPECT_EQ(m.GetTimeline().size(), 9u);
}

TEST_F(SpawnManager, SendsPestsToThePlantedBedsInTurn) {
  thornmere_test::GardenLog log;
  // The beds are given the log's address, so it is declared first and destroyed last.
  std::vector<std::unique_ptr<thornmere_test::StandInBed>> beds;
  for (int i = 1; i <= 3; ++i)
    beds.push_back(std::make_unique<thornmere_test::StandInBed>(&log, TString(), i, nullptr));
  cPestSpawnManager& m = Fresh();
  EXPECT_EQ(m.PickTargetBed(), nullptr) << "no beds: none";
  m.SetBeds({beds[0].get(), nullptr, beds[1].get(), beds[2].get()});
  EXPECT_EQ(m.GetBeds().size(), 3u) << "the null is left out";
  // No planted bed: a random one (RandRange over the three).
  std::set<cPlantBed*> picked;
  // With an even choice among three beds, the chance that 60 picks miss one of them is less than
  // one in a billion.
  for (int i = 0; i < 60; ++i) picked.insert(m.PickTargetBed());
  EXPECT_EQ(picked.size(), 3u);
  beds[0]->PlantFlower(TString("a.lua"), true);
  beds[2]->PlantFlower(TString("c.lua"), true);
  std::string order;
  // The middle bed has no plant, so the turn passes it by and goes between the first and the last.
  for (int i = 0; i < 5; ++i) order += m.PickTargetBed() == beds[0].get() ? "A" : "C";
  EXPECT_EQ(order, "ACACA");
  m.SetBeds({beds[0].get(), beds[1].get(), beds[2].get()});  // a new list starts again
  // The plant goes after the list was handed over, so the pick must look at the beds as they are
  // now. The first bed would be next on a new list, but it is empty and the turn goes to the
  // third, twice in a row.
  beds[0]->plant.reset();
  EXPECT_EQ(m.PickTargetBed(), beds[2].get());
  EXPECT_EQ(m.PickTargetBed(), beds[2].get());
}

TEST_F(SpawnManager, KeepsEveryDecoyGraphUntilItGoes) {
  SpawnCase c;
  // The case names no files, so the shipped ones of garden 4 are planned.
  c.vars = {{"curr_garden", 4}, {"day_elapsed", 3}, {"plant_count", 1}};
  cPestSpawnManager& m = Prepare(c);
  m.PlanDay(60.0f);
  cGraph* first = m.GetDecoyGraph();
  ASSERT_NE(first, nullptr);
  ASSERT_GT(first->GetPointCount(), 0u) << "the shipped decoy places";
  ASSERT_GT(m.GetPathGraph()->GetPointCount(), 0u) << "the shipped path graph";
  // A point held across a new plan, as by a user of the first graph that is not done with it.
  cGraphPoint* held = first->GetPoint(0);
  m.PlanDay(60.0f);  // a second start of the day
  // The first graph still exists, so its address cannot have been used again: a different pointer
  // means a new graph.
  EXPECT_NE(m.GetDecoyGraph(), first);
  held->SetProperty(TString("free"), TString("1"));  // still alive (ASan)
  EXPECT_EQ(held->GetProperty(TString("free")), TString("1"));
}

}  // namespace
