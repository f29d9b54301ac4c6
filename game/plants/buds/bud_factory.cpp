/*
 * Turns the "product_name" of a bud section into a bud object. Create compares the word with the
 * rows of a fixed table and calls the maker of the matching row; a word that matches no row ends
 * in a flower bud. The small maker functions give constructors with different parameters one
 * common signature, so that the table can hold them all.
 */
#include <set>
#include <string>

#include "engine/core/log.h"
#include "game/framework/data/ini_file.h"
#include "game/plants/buds/bud_kinds.h"
#include "game/plants/buds/flower_bud.h"
#include "game/plants/buds/tool_buds.h"
#include "game/plants/buds/water_bud.h"

namespace {

std::unique_ptr<aBud> MakeWaterBud(const cIniFile& ini, const TString& section, const TString&, float,
                                   float) {
  return std::make_unique<cBudWater>(ini, section);
}

// The radius is passed on to this kind alone; the other makers leave that parameter unnamed and
// drop it.
std::unique_ptr<aBud> MakeFertilizerBud(const cIniFile& ini, const TString& section, const TString&,
                                        float radius, float) {
  return std::make_unique<cBudFertilizer>(ini, section, radius);
}

std::unique_ptr<aBud> MakeMagnetBud(const cIniFile& ini, const TString& section, const TString&, float,
                                    float) {
  return std::make_unique<cBudPestMagnet>(ini, section);
}

std::unique_ptr<aBud> MakeButterflyBud(const cIniFile& ini, const TString& section, const TString&, float,
                                       float) {
  return std::make_unique<cBudButterfly>(ini, section);
}

std::unique_ptr<aBud> MakeMightBud(const cIniFile& ini, const TString& section, const TString&, float,
                                   float auraTime) {
  return std::make_unique<cBudCursorMight>(ini, section, auraTime);
}

// The special kinds; a word without a maker grows flower buds.
constexpr cBudKindRow kKinds[] = {
    {"water", &MakeWaterBud},         {"fertilize", &MakeFertilizerBud}, {"pest_magnet", &MakeMagnetBud},
    {"butterfly", &MakeButterflyBud}, {"might", &MakeMightBud},
};

// The set stores the text of the word, not the pointer, so equal words count as one wherever they
// are kept.
void ReportMissingKind(const char* word) {
  static std::set<std::string> reported;
  if (reported.insert(word).second)
    LogPrintf("buds: the \"%s\" bud kind is not built yet; its sections grow flower buds", word);
}

}  // namespace

// The span points at a table with static storage, so callers may keep it for the whole run.
std::span<const cBudKindRow> GetBudKinds() { return kKinds; }

std::unique_ptr<aBud> aBud::Create(const cIniFile& ini, const TString& section, const TString& actionCounter,
                                   float radius, float auraTime) {
  const TString word = ini.GetValue(section, TString("product_name"), TString(), TString());
  for (const cBudKindRow& kind : kKinds) {
    if (!(word == kind.word)) continue;
    // For example, "might" passes four rows and builds a cBudCursorMight with auraTime, while
    // actionCounter goes unused; that name matters only to the flower bud below.
    if (kind.make) return kind.make(ini, section, actionCounter, radius, auraTime);
    ReportMissingKind(kind.word);
    break;
  }
  return std::make_unique<cBudProduct>(ini, section, actionCounter);
}
