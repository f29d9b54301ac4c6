/*
 * Holds the arithmetic of sales and of the storage gauge as pure functions of their arguments.
 */
#include "game/garden/lab/lab_sales.h"

#include <cmath>
#include <cstdint>

#include "engine/core/saturate.h"

namespace lab {

cSaleSplit SplitSale(int n, int price) {
  cSaleSplit split;
  if (n <= 0) return split;
  split.flights = n <= kMaxSaleFlights ? n : kMaxSaleFlights;
  split.amount = price;
  // Seven goods at 10 fly as five coins: four of 10 and a last of (7 - 4) * 10 = 30, 70 in all.
  // The 4 is kMaxSaleFlights less one and must change with it.
  const int64_t multiplier = n > kMaxSaleFlights ? static_cast<int64_t>(n) - 4 : 1;
  split.lastAmount = SaturateToInt(static_cast<double>(static_cast<int64_t>(price) * multiplier));
  return split;
}

cGaugeView ComputeStorageGauge(int collected, int capacity, const TRect& bar) {
  cGaugeView view;
  float fill;
  if (capacity == 0)
    fill = collected > 0 ? 1.0f : 0.0f;
  else
    fill = static_cast<float>(collected) / static_cast<float>(capacity);
  if (fill > 1.0f) fill = 1.0f;
  // A negative count or capacity can give a negative fill; it reads as empty.
  if (!(fill > 0.0f)) fill = 0.0f;
  view.fill = fill;
  if (collected > 0) {
    const float span = static_cast<float>((bar.right - bar.left) - kGaugeLead);
    // For a bar from 0 to 265 half full, the span is 200 and the edge 200 * 0.5 + 65 = 165.
    const float right = span * fill + static_cast<float>(bar.left + kGaugeLead);
    view.right = SaturateToInt(static_cast<double>(std::trunc(right)));
  }
  // The thresholds compare in double precision, as the single-precision
  // fill widened (74 of 100 is above 0.74).
  const double wide = fill;
  if (wide > 0.74)
    view.picture = 4;
  else if (wide > 0.49)
    view.picture = 3;
  else if (wide > 0.24)
    view.picture = 2;
  else if (wide > 0.0)
    view.picture = 1;
  return view;
}

}  // namespace lab
