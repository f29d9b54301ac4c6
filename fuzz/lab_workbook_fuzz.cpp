// Bytes become a laboratory workbook: the first byte picks a count scale,
// the rest is parsed as XML and read by both laboratory loaders; every
// recipe must hold one to seven buds of positive amounts and every price
// must be at least 0. Then each potion and bud price is paid out as a whole
// sale at counts drawn from the bytes: at most five coins, every coin but
// the last worth one price, the whole worth the count times the price (held
// to the int range).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/xml.h"
#include "game/framework/data/workbook.h"
#include "game/garden/lab/lab_sales.h"
#include "game/garden/lab/lab_workbook.h"

namespace {

void CheckSale(int n, int price) {
  const lab::cSaleSplit split = lab::SplitSale(n, price);
  if (n <= 0) {
    if (split.flights != 0) __builtin_trap();
    return;
  }
  if (split.flights < 1 || split.flights > lab::kMaxSaleFlights) __builtin_trap();
  if (split.flights != (n < lab::kMaxSaleFlights ? n : lab::kMaxSaleFlights)) __builtin_trap();
  const long long whole = static_cast<long long>(split.amount) * (split.flights - 1) + split.lastAmount;
  long long expected = static_cast<long long>(n) * price;
  const long long last = static_cast<long long>(price) * (n > 5 ? n - 4 : 1);
  if (last > INT32_MAX || last < INT32_MIN) return;  // the last coin is held to the int range
  if (whole != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int scale = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TXmlNode document;
  document.ParseString(text.c_str());
  cWorkbook workbook;
  workbook.LoadDocument(document);
  const auto potions = lab::ReadPotions(workbook);
  const auto prices = lab::ReadBudPrices(workbook);
  for (const lab::cPotionRow& potion : potions) {
    if (potion.cost < 0) __builtin_trap();
    if (potion.recipe.size() > static_cast<std::size_t>(lab::kMaxRecipeBuds)) __builtin_trap();
    for (const auto& [bud, amount] : potion.recipe)
      if (amount <= 0 || lab::BudIndex(bud) < 0) __builtin_trap();
  }
  for (int price : prices)
    if (price < 0) __builtin_trap();
  for (std::size_t i = 0; i < size; ++i) {
    const int n = static_cast<int>(data[i]) * (scale + 1) - 64;
    CheckSale(n, potions[i % potions.size()].cost);
    CheckSale(n, prices[i % prices.size()]);
  }
  return 0;
}
