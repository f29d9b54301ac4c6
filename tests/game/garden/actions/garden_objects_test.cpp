// The makers the plants and the pests register for the garden's objects:
// without one nothing is built and the kind is logged once; a maker gets the
// arguments as given; the NPC butterflies are one instance at a time.
#include "game/garden/actions/garden_objects.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_capture.h"

namespace {

// The smallest concrete fountain. Its charge lets a test recognise the object its own maker built.
class Fountain : public cFountain {
 public:
  explicit Fountain(float charge) : charge_(charge) {}
  void OnAction(const TString&, int) override {}
  float GetWaterCharge() const override { return charge_; }

 private:
  float charge_;
};

// Counts living instances through the caller's integer, which must therefore outlive every Npc.
class Npc : public cNPCManager {
 public:
  explicit Npc(int* alive) : alive_(alive) { ++*alive_; }
  ~Npc() override { --*alive_; }
  void Load(const TString&) override {}
  void Update(float) override {}

 private:
  int* alive_;
};

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GardenMakers : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  // Makers and the NPC manager are shared by the whole process, so both are cleared to keep one
  // test's setup out of the next.
  void TearDown() override {
    cNPCManager::Destroy();
    garden_makers::Clear();
  }
};

TEST_F(GardenMakers, KindsWithoutAMakerAreNotBuiltAndLoggedOnce) {
  for (int i = 0; i < 3; ++i) {
    // The bed number changes each round, yet the log must still hold one line for the kind, not
    // one per request.
    EXPECT_EQ(garden_makers::MakeBed(TString("config/world1/seedbed.ini"), i + 1), nullptr);
    EXPECT_EQ(garden_makers::MakeFountain(TString("config/world1/fountain.ini")), nullptr);
    EXPECT_EQ(cBeetle::Create(1, nullptr), nullptr);
    EXPECT_EQ(cBugManager::Create(nullptr), nullptr);
    EXPECT_EQ(cNPCManager::Create(), nullptr);
  }
  const std::string log = LogText();
  for (const char* kind : {"seedbeds", "fountain", "pests", "pest schedule", "NPC butterflies"})
    EXPECT_EQ(Occurrences(log, std::string("no maker for the ") + kind + " is registered"), 1) << kind << "\n"
                                                                                               << log;
}

TEST_F(GardenMakers, MakersGetTheArgumentsAndCanBeRemovedAgain) {
  TString seen;
  // The maker writes to seen by reference, so it must not be called after this test ends; setting
  // a null maker below removes it.
  garden_makers::SetFountainMaker([&](const TString& path) {
    seen = path;
    return std::make_unique<Fountain>(2.5f);
  });
  std::unique_ptr<cFountain> fountain = garden_makers::MakeFountain(TString("config/world3/fountain.ini"));
  ASSERT_NE(fountain, nullptr);
  EXPECT_EQ(fountain->GetWaterCharge(), 2.5f);
  EXPECT_STREQ(seen.CStr(), "config/world3/fountain.ini");
  garden_makers::SetFountainMaker(nullptr);
  EXPECT_EQ(garden_makers::MakeFountain(TString("x")), nullptr);
  // The earlier request found a maker, so this line can only come from the request made after the
  // removal.
  EXPECT_TRUE(Contains("no maker for the fountain")) << LogText();
}

TEST_F(GardenMakers, OneNpcManagerAtATime) {
  int alive = 0;
  garden_makers::SetNpcMaker([&] { return std::make_unique<Npc>(&alive); });
  cNPCManager* first = cNPCManager::Create();
  ASSERT_NE(first, nullptr);
  // The second Create returns the existing manager without running the maker again, which is why
  // alive stays at 1.
  EXPECT_EQ(cNPCManager::Create(), first);
  EXPECT_EQ(cNPCManager::GetInstance(), first);
  EXPECT_EQ(alive, 1);
  // Has to happen before alive goes out of scope, because the Npc destructor writes to it.
  cNPCManager::Destroy();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(cNPCManager::GetInstance(), nullptr);
  // Destroying when there is no instance must do nothing.
  cNPCManager::Destroy();
}

TEST_F(GardenMakers, AbstractKindsAnswerForTheirTokens) {
  Fountain fountain(0.0f);
  EXPECT_TRUE(fountain.IsKindOf(cGameObject::TypeId()));
  EXPECT_FALSE(fountain.IsKindOf(PlantBedClassId()));
  // Each class's own TypeId has to equal the token from the free function, so that code using
  // either one selects the same objects.
  EXPECT_EQ(cPlantBed::TypeId(), PlantBedClassId());
  EXPECT_EQ(cProductivePlant::TypeId(), ProductivePlantClassId());
  EXPECT_EQ(aBud::TypeId(), BudClassId());
  EXPECT_EQ(cBeetle::TypeId(), BeetleClassId());
}

}  // namespace
