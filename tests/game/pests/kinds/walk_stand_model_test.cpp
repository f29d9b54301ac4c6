// The spider and the walk-and-stand pests against the float32 model of
// tools/garden_model/pests_standers.py: 200 random scenes of each family
// (the spider in garden 5 with beds on both sides of its reach line; the
// small beetle in gardens 1, 2 and 4, the golem and the lizard in garden 3;
// random pest configurations, path and decoy graphs, beds with flowers and
// entry lists, gardens without beds; whacks, the might, the magnet and dying flowers at
// random frames) give the model's trace: each frame every pest's state,
// position and hit points, whether it can be clicked, the spider's thread
// (scale and whether it shows), the walk-and-stand kinds' stand effects and
// the lizard's eyes with the free decoy places, every flower and the money,
// and at the end the generator's next output. The stops end when the
// body's one-shot animations end, measured here on the game's clock.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "game/garden/paths/graph.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/spider_beetle.h"
#include "game/pests/kinds/walk_stand_beetle.h"
#include "tests/support/pests/model_scenes.h"

namespace {

class StandersModel : public thornmere_test::PestModelRun {
 protected:
  void RunFamily(const std::string& family);
  void TraceMore(int tick, std::size_t index, const cBeetleBase& pest,
                 std::vector<std::string>& out) override {
    std::string line = "x " + std::to_string(tick) + " " + std::to_string(index) + " " +
                       (pest.HasActionTag(TString("GameClick")) ? "1 " : "0 ") +
                       std::to_string(pest.GetPriority());
    if (pest.IsKindOf(cSpiderBeetle::TypeId())) {
      const auto& spider = static_cast<const cSpiderBeetle&>(pest);
      line += " " + thornmere_test::PestTraceBits(spider.GetThread()->GetScale().y) +
              (spider.GetThread()->IsVisible() ? " 1" : " 0");
    } else if (pest.IsKindOf(cBeetle5::TypeId()) || pest.IsKindOf(cGolemBeetle::TypeId()) ||
               pest.IsKindOf(cLizardBeetle::TypeId())) {
      const auto& stander = static_cast<const cWalkStandBeetle&>(pest);
      line += " " + std::to_string(stander.GetStandEffectStarts());
      if (pest.IsKindOf(cLizardBeetle::TypeId())) {
        if (const cBeetleFake* eyes = stander.GetEyes())
          line += " " + std::to_string(eyes->GetState()) + " " + std::to_string(eyes->GetHitPoints());
        else
          line += " - -";
        line += " " + std::to_string(FreeDecoyPlaces());
      }
    }
    out.push_back(line);
  }
};

// 200 scenes of one family ("spider" or "standers") against the model.
void StandersModel::RunFamily(const std::string& family) {
  // The animations the stops and the ice wait for, as the game plays them.
  const int anim = PlayFrames("game/garden_3/beetle/pest01/to_stand_d", "ToStand", true);
  for (const char* art : {"game/garden_2/beetle/pest02/to_stand_dr", "game/garden_3/beetle/pest02/to_stand_u",
                          "game/garden_4/beetle/pest02/to_stand_r", "game/garden_5/beetle/pest02/to_stand_d"})
    for (const char* function : {"ToStand", "ToMove"})
      ASSERT_EQ(PlayFrames(art, function, true), anim) << art;
  ASSERT_GT(anim, 1);
  const int freeze = PlayFrames("game/garden_5/beetle/ice", "SpiderFreeze");
  const int ice = PlayFrames("game/garden_3/beetle/ice", "DoAnim");
  for (const char* other :
       {"game/garden_1/beetle/ice", "game/garden_2/beetle/ice", "game/garden_4/beetle/ice"})
    ASSERT_EQ(PlayFrames(other, "DoAnim"), ice) << other;

  const std::optional<std::string> scenesText =
      thornmere_test::RunPestModel("pests_standers.py", "scenes 200 67 " + std::to_string(anim) + " " +
                                                            std::to_string(freeze) + " " + family);
  if (!scenesText) GTEST_SKIP() << "no /usr/bin/python3";
  const std::string path = thornmere_test::BuildDir() + "/standers_model_scenes_" + family + ".txt";
  std::ofstream(path, std::ios::binary) << *scenesText;
  std::future<std::optional<std::string>> model = std::async(
      std::launch::async, [&] { return thornmere_test::RunPestModel("pests_standers.py", "run " + path); });
  const std::vector<thornmere_test::PestModelScene> scenes = thornmere_test::ReadPestModelScenes(*scenesText);
  ASSERT_EQ(scenes.size(), 200u);
  ASSERT_EQ(scenes[0].Number("ice"), ice) << "the ice plays as long as the scenes say";
  std::vector<std::string> actual;
  for (const thornmere_test::PestModelScene& s : scenes) RunScene(s, actual);
  const std::optional<std::string> expected = model.get();
  ASSERT_TRUE(expected) << "the model failed";
  thornmere_test::ExpectSamePestTraces(*expected, actual);
}

// The two families run as two tests, so that a test runner runs them side
// by side.
TEST_F(StandersModel, TwoHundredRandomScenesOfTheSpiderFollowTheModel) { RunFamily("spider"); }

TEST_F(StandersModel, TwoHundredRandomScenesOfTheWalkAndStandPestsFollowTheModel) { RunFamily("standers"); }

}  // namespace
