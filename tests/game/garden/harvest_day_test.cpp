// The first garden's first harvest in the real program, played from
// tests/data/garden/g1_harvest.scn: beds dug with the shovel, camomiles
// planted from the shop, the day started, each flower watered at its request
// and its buds picked. What the beds, the storage and the water did is
// checked against tools/garden_model/harvest_day.py (the plant, bud and
// storage models) given what the flowers' timers drew before the day, the
// updates' time steps and the clicks; two runs in fresh folders write the
// same trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/garden/content_figures.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/garden/harvest_day_run.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

TEST(HarvestDay, TwoCamomilesWateredAndPickedFollowTheModelAndRepeat) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  const auto steps = dayscenario::ReadDayScenario(std::filesystem::path(thornmere_test::SourceDir()) /
                                                  "tests/data/garden/g1_harvest.scn");
  harvestday::HarvestDayRun run(steps);
  const dayscenario::DayRun first = run.Play();
  ASSERT_EQ(first.failure, "") << first.trace;
  EXPECT_EQ(first.status, 0);
  const std::string input = run.ModelInput(first);
  if (getenv("THORNMERE_DAY_VERBOSE"))
    std::fprintf(stderr, "%s\n%s\n%s\n", first.trace.c_str(), input.c_str(), run.Events().c_str());
  EXPECT_TRUE(thornmere_test::SameLines(harvestday::RunHarvestModel(input), run.Events())) << input;

  // The marks: the fresh garden with its start money; two digs and two
  // camomiles paid at the shop's prices, both beds taken; in the evening the
  // three buds picked, and the barrel full at the start and again in the
  // evening: two waterings took 2 of it, the night's rain filled it.
  const int start = thornmere_test::StartMoney(1), dig = thornmere_test::DigPrice(1);
  const int camomile = thornmere_test::FlowerPrice(1, 1);
  ASSERT_GT(start, 0);
  ASSERT_GT(dig, 0);
  ASSERT_GT(camomile, 0);
  const std::string full = std::to_string(thornmere_test::BarrelCapacity(1));
  ASSERT_EQ(thornmere_test::StartWater(1), thornmere_test::BarrelCapacity(1));
  const std::string fresh =
      "mark fresh money=" + std::to_string(start) + " water=" + full + " bud_collected=3 available_beds=0";
  const std::string planted = "mark planted money=" + std::to_string(start - 2 * dig - 2 * camomile) +
                              " available_beds=0 plant_count=2 planted_camomile=2";
  size_t at = 0;
  for (const std::string& expected : std::vector<std::string>{
           fresh,
           planted,
           "phase 3 -> 1",
           "phase 1 -> 2",
           "mark evening water=" + full + " bud_collected=6 camomile_bud_1=6 plant_count=2",
       }) {
    const size_t found = first.trace.find(expected, at);
    EXPECT_NE(found, std::string::npos) << expected << "\n" << first.trace;
    if (found != std::string::npos) at = found;
  }

  harvestday::HarvestDayRun again(steps);
  const dayscenario::DayRun second = again.Play();
  EXPECT_EQ(second.failure, "");
  EXPECT_EQ(second.trace, first.trace);
  EXPECT_EQ(again.Events(), run.Events());
}
