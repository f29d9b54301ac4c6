// How a sale is paid out, apart from the screen: the storage gauge's bar and
// pictures, and the split of a whole sale into coin flights.
#pragma once

#include "engine/core/rect.h"

namespace lab {

// A whole sale of n goods at a price flies as at most five coins: n coins
// when n <= 5, else five, the last worth (n - 4) prices. Every coin but the
// last carries one price. n <= 0 flies nothing. The last coin's worth is
// worked out in 64 bits and held to the int range.
struct cSaleSplit {
  int flights = 0;
  int amount = 0;
  int lastAmount = 0;
};
inline constexpr int kMaxSaleFlights = 5;
cSaleSplit SplitSale(int n, int price);

// The storage gauge for a number of buds held and the storage's capacity.
//   fill      collected / capacity in single precision, held to 0 .. 1; a
//             capacity of 0 is full with anything collected, else empty
//   right     right edge of the bar's source rectangle: the first 65 pixels
//             show as soon as anything is collected, the rest in
//             proportion; 0 when nothing is
//   picture   1 .. 4 for the storage picture "store0<picture>", 0 for none
struct cGaugeView {
  float fill = 0.0f;
  int right = 0;
  int picture = 0;
};
inline constexpr int kGaugeLead = 65;
cGaugeView ComputeStorageGauge(int collected, int capacity, const TRect& bar);

}  // namespace lab
