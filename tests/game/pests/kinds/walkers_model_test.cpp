// The first garden's walkers and the wanderers against the float32 model
// of tools/garden_model/pests.py: 200 random scenes (gardens 1, 2 and 4;
// random pest configurations, location boxes, path and decoy graphs, beds
// with flowers of random hit points and entry lists with unknown names;
// arrivals, whacks, the might, the magnet and dying flowers at random
// frames) run through the game's factory and the real spawn manager give
// the model's trace: each frame every pest's state, position and hit
// points, every flower's hit points and the money, and at the end the
// generator's next output.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pests/model_scenes.h"

namespace {

class WalkersModel : public thornmere_test::PestModelRun {};

TEST_F(WalkersModel, RandomScenesFollowTheModel) {
  const std::optional<std::string> scenesText = thornmere_test::RunPestModel("pests.py", "scenes 200 65");
  if (!scenesText) GTEST_SKIP() << "no /usr/bin/python3";
  const std::string path = thornmere_test::BuildDir() + "/walkers_model_scenes.txt";
  std::ofstream(path, std::ios::binary) << *scenesText;
  // The model runs beside the game.
  std::future<std::optional<std::string>> model =
      std::async(std::launch::async, [&] { return thornmere_test::RunPestModel("pests.py", "run " + path); });
  const std::vector<thornmere_test::PestModelScene> scenes = thornmere_test::ReadPestModelScenes(*scenesText);
  ASSERT_EQ(scenes.size(), 200u);
  ASSERT_EQ(PlayFrames("game/garden_1/beetle/ice", "DoAnim"), scenes[0].Number("ice"))
      << "the ice plays as long as the scenes say";
  std::vector<std::string> actual;
  for (const thornmere_test::PestModelScene& s : scenes) RunScene(s, actual);
  const std::optional<std::string> expected = model.get();
  ASSERT_TRUE(expected) << "the model failed";
  thornmere_test::ExpectSamePestTraces(*expected, actual);
}

}  // namespace
