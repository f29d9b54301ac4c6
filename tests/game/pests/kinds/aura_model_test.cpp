// The pests with an aura against the float32 model of
// tools/garden_model/pests_aura.py: 200 random scenes of each family (the
// scorpion and the toad in gardens 2 and 4; the burning golem and the
// firefly in gardens 3 and 5), with random pest sections (missing, broken
// and non-finite values among them), path and decoy graphs, beds with
// flowers and entry lists, arrivals, presses in every state (a few in a
// row, so that some fall in a bite or in the stand after it), the might
// power, the magnet and dying flowers at random frames, give the model's
// trace: each frame every pest's state, position and hit points, whether it
// can be clicked and its hit priority, the aura's alpha and turn, the
// stored walking speed, the walk time and the aura timer, the effects'
// switches, the kill counters, the scorpion's eyes and the free decoy
// places, every flower and the money, and at the end the generator's next
// output. A bite lasts as long as the attack animation plays on the game's
// clock, measured here.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/pests/kinds/aura_beetle.h"
#include "tests/support/pests/model_scenes.h"

namespace {

class AuraModel : public thornmere_test::PestModelRun {
 protected:
  void TraceMore(int tick, std::size_t index, const cBeetleBase& base,
                 std::vector<std::string>& out) override {
    const auto& pest = static_cast<const cAuraBeetle&>(base);
    const cAuraBeetle::Kind& kind = pest.GetKind();
    auto onOff = [&](const std::shared_ptr<TFxSprite>& fx) -> std::string {
      if (!kind.effects) return "-";
      return fx && fx->fxState == TFxSprite::kActive ? "1" : "0";
    };
    std::string line = "x " + std::to_string(tick) + " " + std::to_string(index) + " " +
                       (pest.HasActionTag(TString("GameClick")) ? "1 " : "0 ") +
                       std::to_string(pest.GetPriority());
    for (float v : {pest.GetAura()->GetAlpha(), pest.GetAura()->GetRotation(), pest.GetCurrentSpeed(),
                    pest.GetWalkTimer(), pest.GetAuraTimer()})
      line += " " + thornmere_test::PestTraceBits(v);
    line += " " + onOff(pest.GetAlwaysFx()) + " " + onOff(pest.GetAttackFx());
    line += " " + (kind.habits.killCounter ? std::to_string(Get(kind.habits.killCounter)) : std::string("-"));
    line += " " + (pest.GetDecoy() ? std::to_string(pest.GetDecoy()->GetState()) : std::string("-"));
    line += " " + std::to_string(FreeDecoyPlaces());
    out.push_back(line);
  }

  // The family's scenes, written by the model; the model's run of them
  // starts at once, beside the game's.
  struct Family {
    std::vector<thornmere_test::PestModelScene> scenes;
    std::future<std::optional<std::string>> trace;
  };
  static std::optional<Family> StartFamily(const char* family, int seed, int bite, int iceFirst,
                                           int iceSecond) {
    const std::string args = std::string("scenes 200 ") + std::to_string(seed) + " " + family + " " +
                             std::to_string(bite) + " " + std::to_string(iceFirst) + " " +
                             std::to_string(iceSecond);
    const std::optional<std::string> text = thornmere_test::RunPestModel("pests_aura.py", args);
    if (!text) return std::nullopt;
    const std::string path = thornmere_test::BuildDir() + "/aura_model_scenes_" + family + ".txt";
    std::ofstream(path, std::ios::binary) << *text;
    Family out;
    out.scenes = thornmere_test::ReadPestModelScenes(*text);
    out.trace = std::async(std::launch::async,
                           [path] { return thornmere_test::RunPestModel("pests_aura.py", "run " + path); });
    return out;
  }
  void Compare(Family& family) {
    ASSERT_EQ(family.scenes.size(), 200u);
    std::vector<std::string> actual;
    for (const thornmere_test::PestModelScene& s : family.scenes) RunScene(s, actual);
    const std::optional<std::string> expected = family.trace.get();
    ASSERT_TRUE(expected) << "the model failed";
    thornmere_test::ExpectSamePestTraces(*expected, actual);
  }
};

// The frames a bite lasts (while the attack animation plays on the game's
// clock) and the frames of each garden's ice (on the platform's clock).
struct AuraFrames {
  int bite = 0;
  int ice[6] = {};
};

class AuraFamilies : public AuraModel {
 protected:
  AuraFrames Frames() {
    AuraFrames f;
    f.bite = PlayFrames("game/garden_2/beetle/pest01/attack_d", "DoAnim", true);
    for (int garden = 2; garden <= 5; ++garden)
      for (const char* direction : {"u", "ur", "r", "dr", "d"}) {
        const std::string art =
            "game/garden_" + std::to_string(garden) + "/beetle/pest01/attack_" + std::string(direction);
        EXPECT_EQ(PlayFrames(art.c_str(), "DoAnim", true), f.bite) << art;
      }
    for (int garden = 2; garden <= 5; ++garden)
      f.ice[garden] = PlayFrames(("game/garden_" + std::to_string(garden) + "/beetle/ice").c_str(), "DoAnim");
    return f;
  }
};

// The two families run as two tests, so that a test runner can run them
// side by side.
TEST_F(AuraFamilies, RandomScenesOfTheScorpionAndTheToadFollowTheModel) {
  const AuraFrames f = Frames();
  ASSERT_GT(f.bite, 1);
  std::optional<Family> scorpions = StartFamily("scorpion", 66, f.bite, f.ice[2], f.ice[4]);
  if (!scorpions) GTEST_SKIP() << "no /usr/bin/python3";
  Compare(*scorpions);
}

TEST_F(AuraFamilies, RandomScenesOfTheBurningGolemAndTheFireflyFollowTheModel) {
  const AuraFrames f = Frames();
  ASSERT_GT(f.bite, 1);
  std::optional<Family> golems = StartFamily("golem", 67, f.bite, f.ice[3], f.ice[5]);
  if (!golems) GTEST_SKIP() << "no /usr/bin/python3";
  Compare(*golems);
}

}  // namespace
