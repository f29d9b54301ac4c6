// The table behind aBud::Create: which bud kind a bud section's
// "product_name" builds. The special words come first, in the order they
// are compared; any other word, the empty one included, builds the flower
// bud (cBudProduct). A word whose kind is not built yet builds a flower bud
// as well, logged once per word.
#pragma once

#include <memory>
#include <span>

#include "engine/core/tstring.h"

class aBud;
class cIniFile;

struct cBudKindRow {
  // Builds the kind from (bud INI, section, action-counter name, radius,
  // aura time); each kind takes the arguments it needs.
  using Maker = std::unique_ptr<aBud> (*)(const cIniFile& ini, const TString& section,
                                          const TString& actionCounter, float radius, float auraTime);
  const char* word;
  // Null while the kind does not exist.
  Maker make;
};

// The special words and their makers, in comparison order.
std::span<const cBudKindRow> GetBudKinds();
