// The first garden's water in the real program, played from
// tests/data/garden/g1_water.scn: a water plant from the shop, the fountain
// restored (debug key U), and in the day the drop picked, the fountain's fill
// and its harvest, and the next drop answered "jug full" by the full barrel.
// What the beds, the fountain and the barrel's gauge did is checked against
// tools/garden_model/harvest_day.py (the plant, bud and fountain models)
// given what the timers drew before the day, the updates' time steps and the
// clicks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/garden/content_figures.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/garden/harvest_day_run.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

TEST(WaterDay, TheDropTheFountainAndTheFullBarrelFollowTheModel) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  const auto steps = dayscenario::ReadDayScenario(std::filesystem::path(thornmere_test::SourceDir()) /
                                                  "tests/data/garden/g1_water.scn");
  harvestday::HarvestDayRun run(steps);
  const dayscenario::DayRun day = run.Play();
  ASSERT_EQ(day.failure, "") << day.trace;
  EXPECT_EQ(day.status, 0);
  const std::string input = run.ModelInput(day);
  if (getenv("THORNMERE_DAY_VERBOSE"))
    std::fprintf(stderr, "%s\n%s\n%s\n", day.trace.c_str(), input.c_str(), run.Events().c_str());
  EXPECT_TRUE(thornmere_test::SameLines(harvestday::RunHarvestModel(input), run.Events())) << input;

  // The marks: the fresh garden's start water and its barrel's first level;
  // the fountain restored and empty, the barrel three below full; in the
  // evening the barrel full, one drop picked.
  const std::string full = std::to_string(thornmere_test::BarrelCapacity(1));
  const std::string less = std::to_string(thornmere_test::BarrelCapacity(1) - 3);
  size_t at = 0;
  for (const std::string& expected : std::vector<std::string>{
           "mark fresh water=" + std::to_string(thornmere_test::StartWater(1)) +
               " waterbarrel_capacity=" + full + " lvl_fountain=1",
           "mark restored water=" + less + " lvl_fountain=2 fountain_charge=0",
           "phase 3 -> 1",
           "phase 1 -> 2",
           "mark evening water=" + full + " water_plant_clicked=1",
       }) {
    const size_t found = day.trace.find(expected, at);
    EXPECT_NE(found, std::string::npos) << expected << "\n" << day.trace;
    if (found != std::string::npos) at = found;
  }
}
