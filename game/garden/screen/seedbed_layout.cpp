/*
 * Turns the "LAYOUT" section of a garden's INI file into a list of bed places, holding their
 * number to a fixed limit.
 */
#include "game/garden/screen/seedbed_layout.h"

#include "engine/core/log.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"

std::vector<cSeedbedPlace> ReadSeedbedLayout(const cIniFile* ini, const TString& source) {
  static const TString kSection("LAYOUT");
  auto value = [&](const TString& key) { return GetIniValue(ini, kSection, key, TString(), TString()); };
  int count = value(TString("count")).ToInt();
  if (count > kMaxSeedbeds) {
    LogPrintf("garden: the seedbed layout \"%s\" asks for %d beds; %d are made", source, count, kMaxSeedbeds);
    count = kMaxSeedbeds;
  }
  std::vector<cSeedbedPlace> beds;
  for (int i = 1; i <= count; ++i) {
    cSeedbedPlace place;
    // File numbers start at 1 and the list at 0: position_1 and name_1 become beds[0].
    place.position = ParsePoint(value(TString::Format("position_%d", i)), TPoint(0, 0));
    place.name = value(TString::Format("name_%d", i));
    beds.push_back(place);
  }
  return beds;
}
