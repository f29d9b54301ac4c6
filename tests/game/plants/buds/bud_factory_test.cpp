// The bud factory: which kind each "product_name" builds, what the kinds
// answer for, and the special words whose kinds are not built yet.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/plants/buds/bud_kinds.h"
#include "game/plants/buds/flower_bud.h"
#include "tests/support/plants/plant_scene.h"

namespace {

class BudFactory : public thornmere_test::PlantScene {};

TEST_F(BudFactory, EveryWordBuildsItsKind) {
  std::string ini = "[FX_GROWN]\n";
  struct Case {
    const char* word;
    const char* kind;
    // Logged as a kind not built yet.
    bool stillFlower;
  } const cases[] = {
      {"water", "cBudWater", false},
      {"fertilize", "cBudFertilizer", false},
      {"pest_magnet", "cBudPestMagnet", false},
      {"butterfly", "cBudButterfly", false},
      {"might", "cBudCursorMight", false},
      {"", "cBudProduct", false},
      {"camomile", "cBudProduct", false},
      {"waterlily", "cBudProduct", false},
      {"might ", "cBudProduct", false},
  };
  for (const Case& c : cases)
    ini += std::string("[KIND_") + std::to_string(&c - cases) + "]\nproduct_name = \"" + c.word + "\"\n";
  WriteAsset("kinds.ini", ini);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.word + "\"");
    const std::string section = "KIND_" + std::to_string(&c - cases);
    std::unique_ptr<aBud> bud = MakeBud(section.c_str(), "kinds.ini");
    ASSERT_TRUE(bud);
    EXPECT_STREQ(bud->GetClassName(), c.kind);
    EXPECT_EQ(Contains(std::string("\"") + c.word + "\" bud kind is not built yet"), c.stillFlower);
    // Again: logged once per word.
    const std::string before = LogText();
    MakeBud(section.c_str(), "kinds.ini");
    EXPECT_EQ(LogText().find("bud kind is not built yet", before.size()), std::string::npos);
  }
  // The special words in the order they are compared.
  std::string words;
  for (const cBudKindRow& row : GetBudKinds()) words += std::string(row.word) + " ";
  EXPECT_EQ(words, "water fertilize pest_magnet butterfly might ");
}

TEST_F(BudFactory, KindsAnswerForTheirClassesOnly) {
  std::unique_ptr<aBud> bud = MakeBud("BUD_1");
  struct Case {
    cGameClassId id;
    bool is;
  } const cases[] = {{cBudProduct::TypeId(), true},       {aBud::TypeId(), true},
                     {cGameObject::TypeId(), true},       {cPlantBed::TypeId(), false},
                     {cProductivePlant::TypeId(), false}, {cBeetle::TypeId(), false}};
  for (const Case& c : cases) EXPECT_EQ(bud->IsKindOf(c.id), c.is) << &c - cases;
  EXPECT_EQ(AsBud(bud.get()), bud.get());
  EXPECT_NE(cBudProduct::TypeId(), aBud::TypeId());

  // A kind that neither turns nor mirrors keeps its look.
  thornmere_test::GardenLog log;
  thornmere_test::StandInBud plain(&log, "plain", nullptr);
  const TPoint before = plain.GetPosition();
  plain.SetAngle(1.0f);
  plain.SetFlip(true);
  EXPECT_EQ(plain.GetPosition(), before);
  EXPECT_EQ(log.Take(), "");
}

}  // namespace
