// The laboratory's workbook: each garden's potion recipes and prices and its
// bud prices, read from the sheets "Potions" and "Buds" of
// "config/world<garden>/slots.xml".
//
// Both sheets name their columns in the header row (row 0): "cost" and the
// bud columns "101" .. "303" (camomile, cornflower, rose; levels 1 to 3).
// Columns are found by their header text, the first of two equal headers
// counting; their order does not matter. A recipe's amounts are decimal
// integers read the way TString::ToInt reads them (blanks, sign, digits,
// anything after ignored; empty reads 0). A price (a potion's "cost", a
// bud's price) must be a whole number of coins from 0 to a million
// (figures.h): one that is empty or is no such number is logged once,
// naming the file, the sheet, the row and the column, and reads 0.
//
// "Potions": rows 1 to 9 are the nine potions; a recipe holds every bud
// column that is not 0, except that a rose column joins only while the
// recipe holds at most six buds (so seven at most). "Buds": row 1 holds the
// price of each bud kind.
//
// Faults are logged and read as the harmless value: a missing sheet is the
// workbook's own fallback (its first sheet by name); a missing column or row
// reads 0; a negative amount leaves that bud out;
// a potion row that names no bud gives an empty recipe (logged; it is never
// brewable); rows after the ninth potion are not read (logged).
#pragma once

#include <array>
#include <map>

#include "engine/core/tstring.h"

class cSheet;
class cWorkbook;

namespace lab {

inline constexpr int kPotionCount = 9;
inline constexpr int kBudKinds = 9;
// The most buds a recipe holds: rose columns stop joining at this many.
inline constexpr int kMaxRecipeBuds = 7;

// The nine bud kinds in bud order; each is also the counter of that kind.
extern const char* const kBudNames[kBudKinds];
// The workbook column of each bud kind, in bud order.
extern const char* const kBudColumns[kBudKinds];
// 0 .. 8 for a bud name, -1 for anything else.
int BudIndex(const TString& name);

using cRecipe = std::map<TString, int, TStringLess>;

struct cPotionRow {
  int cost = 0;
  cRecipe recipe;
};

// Header text -> column number from 1 (the first of equal texts wins).
std::map<TString, int, TStringLess> ReadColumns(const cSheet& sheet);

// The nine potions of the sheet "Potions" (slot 1 first).
// file names the workbook in the log.
std::array<cPotionRow, kPotionCount> ReadPotions(const cWorkbook& workbook,
                                                 const TString& file = TString("the laboratory's workbook"));
// The nine bud prices of the sheet "Buds", in bud order.
std::array<int, kBudKinds> ReadBudPrices(const cWorkbook& workbook,
                                         const TString& file = TString("the laboratory's workbook"));

}  // namespace lab
