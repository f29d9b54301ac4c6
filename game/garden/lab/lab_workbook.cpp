/*
 * Turns two sheets of a workbook into plain arrays of potion rows and bud prices. Each reader
 * first maps the header texts to column numbers, logs the columns it lacks, then looks cells up
 * through that map, so a faulty sheet still yields a full array with zeros in the gaps. Everything
 * is indexed by bud order, which ties the names, the column titles and the rose test together.
 */
#include "game/garden/lab/lab_workbook.h"

#include "engine/core/log.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/workbook.h"

namespace lab {

const char* const kBudNames[kBudKinds] = {"camomile_bud_1",   "camomile_bud_2",   "camomile_bud_3",
                                          "cornflower_bud_1", "cornflower_bud_2", "cornflower_bud_3",
                                          "rose_bud_1",       "rose_bud_2",       "rose_bud_3"};
// Runs parallel to kBudNames: entry i of both is the same bud, so a change of order has to be made
// in both.
const char* const kBudColumns[kBudKinds] = {"101", "102", "103", "201", "202", "203", "301", "302", "303"};

int BudIndex(const TString& name) {
  for (int i = 0; i < kBudKinds; ++i)
    if (name == kBudNames[i]) return i;
  // Callers must test for -1 before they use the result as an index.
  return -1;
}

namespace {

using Columns = std::map<TString, int, TStringLess>;

// The value of the named column in a row; a column the header lacks reads 0
// (CheckColumns logs it).
int Value(const cSheet& sheet, const Columns& columns, int row, const char* column) {
  const auto found = columns.find(TString(column));
  if (found == columns.end()) return 0;
  // The map counts columns from 1 while GetCell counts from 0, hence the step back.
  return sheet.GetCell(row, found->second - 1).ToInt();
}

// A price cell of a row: a whole number of coins, else 0 (logged once). A
// column the header lacks reads 0 (CheckColumns logs it).
int Price(const TString& file, const char* sheetName, const cSheet& sheet, const Columns& columns, int row,
          const char* column) {
  const auto found = columns.find(TString(column));
  if (found == columns.end()) return 0;
  const TString text = sheet.GetCell(row, found->second - 1);
  return CheckWholeFigure(file, TString::Format("sheet \"%s\" row %d column \"%s\"", sheetName, row, column),
                          !text.IsEmpty(), text, kCoinFigure, 0);
}

// Logs each column the sheet's header lacks, once.
void CheckColumns(const char* sheetName, const Columns& columns, bool withCost) {
  // Only the potions sheet has a cost column; the bud sheet passes false so that its absence is
  // not logged.
  if (withCost && columns.find(TString("cost")) == columns.end())
    LogPrintf("laboratory: the sheet \"%s\" has no column \"cost\"; it reads 0", sheetName);
  for (const char* column : kBudColumns)
    if (columns.find(TString(column)) == columns.end())
      LogPrintf("laboratory: the sheet \"%s\" has no column \"%s\"; it reads 0", sheetName, column);
}

// Rests on the order of kBudNames, where the roses are entries 6 to 8.
bool IsRose(int bud) { return bud >= 6; }

}  // namespace

Columns ReadColumns(const cSheet& sheet) {
  Columns columns;
  if (sheet.RowCount() == 0) return columns;
  const cSheet::Row& header = sheet.GetRow(0);
  // emplace leaves an existing key alone, which is what makes the first of two equal headers win.
  for (std::size_t i = 0; i < header.size(); ++i) columns.emplace(header[i], static_cast<int>(i + 1));
  return columns;
}

std::array<cPotionRow, kPotionCount> ReadPotions(const cWorkbook& workbook, const TString& file) {
  std::array<cPotionRow, kPotionCount> potions;
  const cSheet& sheet = workbook.GetSheet(TString("Potions"));
  const Columns columns = ReadColumns(sheet);
  CheckColumns("Potions", columns, true);
  for (int n = 1; n <= kPotionCount; ++n) {
    cPotionRow& potion = potions[n - 1];
    // RowCount includes the header, so potion n has a row only while n is below it: with 6 rows,
    // potions 1 to 5 are read and 6 to 9 keep cost 0 and an empty recipe.
    if (n >= sheet.RowCount()) {
      LogPrintf("laboratory: the sheet \"Potions\" has no row for potion %d; it costs 0 and takes no buds",
                n);
      continue;
    }
    potion.cost = Price(file, "Potions", sheet, columns, n, "cost");
    for (int bud = 0; bud < kBudKinds; ++bud) {
      const int amount = Value(sheet, columns, n, kBudColumns[bud]);
      // Zero means the potion does not use the bud, so it is passed over without a log line.
      if (amount == 0) continue;
      if (amount < 0) {
        LogPrintf("laboratory: potion %d takes %d of \"%s\"; that bud is left out", n, amount,
                  kBudNames[bud]);
        continue;
      }
      // Only roses need the test: the six other kinds come first and cannot pass the limit by
      // themselves. With all six in the recipe one rose still joins, making seven, and the next is
      // left out.
      if (IsRose(bud) && static_cast<int>(potion.recipe.size()) >= kMaxRecipeBuds) {
        LogPrintf("laboratory: potion %d already takes %d buds; \"%s\" is left out", n, kMaxRecipeBuds,
                  kBudNames[bud]);
        continue;
      }
      potion.recipe[TString(kBudNames[bud])] = amount;
    }
    // A row of no bud and no price keeps the potion's place empty on
    // purpose (a potion the garden cannot brew); one with a price was
    // meant to be brewed.
    if (potion.recipe.empty() && potion.cost != 0)
      LogPrintf("laboratory: potion %d names no bud; it can never be brewed", n);
  }
  // One header and nine potions make ten rows; only an eleventh brings this message.
  if (sheet.RowCount() > kPotionCount + 1)
    LogPrintf("laboratory: the sheet \"Potions\" has %d potion rows; only the first %d are read",
              sheet.RowCount() - 1, kPotionCount);
  return potions;
}

std::array<int, kBudKinds> ReadBudPrices(const cWorkbook& workbook, const TString& file) {
  std::array<int, kBudKinds> prices{};
  const cSheet& sheet = workbook.GetSheet(TString("Buds"));
  const Columns columns = ReadColumns(sheet);
  CheckColumns("Buds", columns, false);
  // The prices stand in row 1, so the sheet needs at least two rows. The array was zeroed when it
  // was made and can be returned as it is.
  if (sheet.RowCount() < 2) {
    LogWrite("laboratory: the sheet \"Buds\" has no price row; every bud sells for 0");
    return prices;
  }
  for (int bud = 0; bud < kBudKinds; ++bud) {
    prices[bud] = Price(file, "Buds", sheet, columns, 1, kBudColumns[bud]);
  }
  return prices;
}

}  // namespace lab
