// The progress meter: advancing, clamping, percent and interpolation, with
// the empty range that a swap over an empty table sets.
#include "game/framework/curves/progress_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProgressMeter, StartsAsAHundredthStepOverZeroToOne) {
  cProgressMeter m;
  EXPECT_EQ(m.GetMinimum(), 0.0f);
  EXPECT_EQ(m.GetMaximum(), 1.0f);
  EXPECT_EQ(m.GetStep(), 0.01f);
  EXPECT_EQ(m.GetCurrent(), 0.0f);
}

TEST(ProgressMeter, AdvancesByItsStepAndStopsAtTheMaximum) {
  struct Case {
    float minimum, maximum, step;
    std::vector<float> readings;  // after each advance
    float percent, interpolated;  // at the end; Interpolate(0, 50)
  };
  const std::vector<Case> cases = {
      {0, 10, 3, {3, 6, 9, 10}, 100, 50},
      {2, 6, 1, {3, 4}, 50, 25},
      {-4, 4, 2, {-2}, 25, 12.5f},
      // Empty range: done from the start, and no division by zero.
      {5, 5, 1, {5, 5}, 100, 50},
  };
  for (const Case& c : cases) {
    cProgressMeter m;
    m.SetRange(c.minimum, c.maximum, c.step);
    EXPECT_EQ(m.GetCurrent(), c.minimum);
    for (float expected : c.readings) {
      m.Advance();
      EXPECT_FLOAT_EQ(m.GetCurrent(), expected) << c.minimum << ".." << c.maximum;
    }
    EXPECT_FLOAT_EQ(m.Percent(), c.percent) << c.minimum << ".." << c.maximum;
    EXPECT_FLOAT_EQ(m.Interpolate(0.0f, 50.0f), c.interpolated) << c.minimum << ".." << c.maximum;
  }
}

}  // namespace
