// The three flying images step by step against a float32 model written in
// Python from the flight rules (tools/golden/fx_model.py):
// position, alpha, scale and rotation of the image after every step, where
// each trail copy was left, and the step of arrival. Bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/mat.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/game/garden/effects/effects_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

// The values index the table of kind names in the model test, so their order must match it.
enum Kind { kFly, kReward, kLab };

// One flight as both sides see it: Run plays it through the game, and everything but its
// description is written out as a line for the model.
struct FlightCase {
  const char* what;
  Kind kind;
  TVec2 start, target;
  float a, b;  // end scale (fly, lab); start and end scale (reward)
  float delay;
  int steps;
  // Frame lengths in seconds, used in turn and repeated until all the steps have run.
  std::vector<float> dts;
};

const std::vector<FlightCase>& FlightCases() {
  static const std::vector<FlightCase> cases = {
      {"rightwards bows to larger y", kFly, {100, 300}, {700, 300}, 1.0f, 0, 0, 60, {0.01f}},
      {"leftwards bows to larger y, shrinking to half",
       kFly,
       {700, 300},
       {100, 300},
       0.5f,
       0,
       0,
       60,
       {0.01f}},
      {"straight down after a delay", kFly, {400, 100}, {400, 600}, 1.0f, 0, 0.5f, 20, {0.1f, 0.05f}},
      {"straight up", kFly, {400, 600}, {400, 100}, 1.0f, 0, 0, 50, {0.01f}},
      {"diagonal, uneven frames",
       kFly,
       {123.5f, 77.25f},
       {911.75f, 640.5f},
       0.5f,
       0,
       0.02f,
       90,
       {0.016f, 0.009f, 0.021f}},
      {"frames shorter than the trail period", kFly, {50, 50}, {90, 80}, 1.0f, 0, 0, 30, {0.002f}},
      {"start is the target", kFly, {300, 300}, {300, 300}, 0.5f, 0, 0, 3, {0.01f}},
      {"reward grows from half to twice", kReward, {512, 700}, {100, 50}, 0.5f, 2.0f, 0.2f, 90, {0.01f}},
      {"reward shrinks, uneven frames", kReward, {900, 80}, {40, 700}, 1.5f, 0.25f, 0, 90, {0.013f, 0.007f}},
      {"reward whose start is the target", kReward, {10, 10}, {10, 10}, 1.0f, 3.0f, 0, 2, {0.01f}},
      {"laboratory coin bows towards the middle", kLab, {200, 600}, {900, 100}, 0.5f, 0, 0, 70, {0.01f}},
      {"laboratory flight through the bow point", kLab, {100, 368}, {900, 368}, 1.0f, 0, 0, 70, {0.01f}},
      {"laboratory, short frames and a delay", kLab, {700, 700}, {650, 40}, 1.0f, 0, 0.3f, 300, {0.004f}},
      {"laboratory flight of length 0", kLab, {512, 368}, {512, 368}, 0.5f, 0, 0, 2, {0.01f}},
  };
  return cases;
}

class FlightModel : public fxtest::EffectsTest {
 protected:
  // The image's state after each step, in the model's format.
  std::string Run(const FlightCase& c) {
    // Shared ownership keeps the image readable after the purge has deleted its flight, so rows go
    // on being written past the arrival.
    std::shared_ptr<cSpriteExt> sprite;
    switch (c.kind) {
      case kFly:
        // No pointer to the flight is kept, because its registry owns it and deletes it in the
        // purge.
        sprite = (new cFxFlyImage("fx/yellow_dot.png", c.start, c.target, "", "", "", "", 0, c.delay,
                                  "effect", c.a))
                     ->GetSprite();
        break;
      case kReward:
        sprite = (new cFxFlyImageReward("fx/yellow_dot.png", c.start, c.target, c.a, c.b, "", "", "", c.delay,
                                        "interface_post_draw"))
                     ->GetSprite();
        break;
      case kLab:
        sprite = (new cFxAFlyImage(nullptr, "fx/yellow_dot.png", c.start, c.target, "", "", 0, c.delay, "",
                                   "", "effect", c.a))
                     ->GetSprite();
        break;
    }
    std::ostringstream out;
    bool arrived = false;
    for (int i = 0; i < c.steps; ++i) {
      const float dt = c.dts[i % c.dts.size()];
      // Taken before the step so that the difference afterwards is the number of trail copies it
      // left. Only the flight's own kind is stepped in this loop, so earlier copies stay listed
      // and cannot hide a new one.
      const std::size_t copies = cFxMoution::GetActiveCount();
      switch (c.kind) {
        case kFly:
          cFxFlyImage::UpdateAll(dt);
          // Read between update and purge, because the purge takes finished flights away and the
          // count with them. Once set, the flag stays set, so every later row ends in 1.
          arrived = arrived || cFxFlyImage::Registry().GetFinishedCount() > 0;
          cFxFlyImage::PurgeFinished();
          break;
        case kReward:
          cFxFlyImageReward::UpdateAll(dt);
          arrived = arrived || cFxFlyImageReward::Registry().GetFinishedCount() > 0;
          cFxFlyImageReward::PurgeFinished();
          break;
        case kLab:
          cFxAFlyImage::UpdateAll(dt);
          arrived = arrived || cFxAFlyImage::Registry().GetFinishedCount() > 0;
          cFxAFlyImage::PurgeFinished();
          break;
      }
      out << fxtest::Hex(sprite->GetPosition().x) << ' ' << fxtest::Hex(sprite->GetPosition().y) << ' '
          << fxtest::Hex(sprite->GetAlpha()) << ' ' << fxtest::Hex(sprite->GetScale().x) << ' '
          << fxtest::Hex(sprite->GetRotation());
      const std::size_t made = cFxMoution::GetActiveCount() - copies;
      EXPECT_LE(made, 1u) << c.what << ": one copy per step at most";
      if (made == 1) {
        TVec2 at;
        // Copies are visited in the order they were made, so the last assignment leaves the
        // position of the new one.
        cFxMoution::Registry().ForEachActive([&](const cFxMoution& m) { at = m.GetSprite()->GetPosition(); });
        out << " 1 " << fxtest::Hex(at.x) << ' ' << fxtest::Hex(at.y);
      } else {
        // Zeros fill the columns of the missing copy, so each row has nine fields whether or not
        // one was left.
        out << " 0 0 0";
      }
      out << (arrived ? " 1" : " 0") << '\n';
    }
    // Marks where one flight's rows stop, since all cases are joined into one text.
    out << "end\n";
    // Clears an unfinished flight and the trail copies, so the next case steps only its own
    // flight.
    DeleteAllEffects();
    return out.str();
  }
};

TEST_F(FlightModel, EveryStepMatchesTheFloat32Model) {
  std::ostringstream input, actual;
  for (const FlightCase& c : FlightCases()) {
    static const char* kinds[] = {"fly", "reward", "lab"};
    input << kinds[c.kind];
    // The seven floats go out as bit patterns, because decimal text could round them and the model
    // has to start from the same values as the game.
    for (float v : {c.start.x, c.start.y, c.target.x, c.target.y, c.a, c.b, c.delay})
      input << ' ' << fxtest::Hex(v);
    input << ' ' << c.steps;
    for (float dt : c.dts) input << ' ' << fxtest::Hex(dt);
    input << '\n';
    actual << Run(c);
  }
  const std::string script = "import sys\nsys.path.insert(0, '" + thornmere_test::SourceDir() +
                             "/tools/golden')\nimport fx_model\nfx_model.main(sys.argv[1])\n";
  const auto expected = thornmere_test::RunPython(script, input.str());
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  EXPECT_TRUE(thornmere_test::SameLines(*expected, actual.str()));
}

// The control point lies a third of the path length off the line: to larger
// y for flights to either side, to smaller x flying down, to larger x
// flying up; the laboratory's bows towards (512, 368).
TEST_F(FlightModel, ControlPointsBowToTheDocumentedSide) {
  struct Case {
    const char* what;
    TVec2 start, target;
    TVec2 offset;  // control point minus the path's middle, rounded
  } cases[] = {
      {"right", {100, 300}, {700, 300}, {0, 200}},
      {"left", {700, 300}, {100, 300}, {0, 200}},
      {"down", {400, 100}, {400, 700}, {-200, 0}},
      {"up", {400, 700}, {400, 100}, {200, 0}},
  };
  for (const Case& c : cases) {
    // The path is ready once the flight is constructed, so no step is needed.
    auto* fx = new cFxFlyImage("fx/yellow_dot", c.start, c.target, "", "", "", "", 0, 0, "effect", 1.0f);
    const cFlightPath& path = fx->GetPath();
    // For the flight to the right the middle is (400, 300) and a third of 600 is 200, so the
    // control point is (400, 500). Flying down, the middle is (400, 400) and the control point
    // (200, 400).
    const TVec2 middle = (c.start + c.target) * 0.5f;
    EXPECT_NEAR(path.control.x - middle.x, c.offset.x, 1e-3) << c.what;
    EXPECT_NEAR(path.control.y - middle.y, c.offset.y, 1e-3) << c.what;
  }
  auto* lab =
      new cFxAFlyImage(nullptr, "fx/yellow_dot", {100, 100}, {700, 100}, "", "", 0, 0, "", "", "effect", 1);
  // Middle (400, 100); towards (512, 368): unit (112, 268) / 290.46, a third of 600 along it.
  const TVec2 c = lab->GetPath().control;
  // The direction is cut to unit length first, so only the path's length sets how far the bow
  // goes. In numbers the control point is about (477.1, 284.5).
  EXPECT_NEAR(c.x, 400 + 200 * 112 / std::hypot(112.0, 268.0), 1e-3);
  EXPECT_NEAR(c.y, 100 + 200 * 268 / std::hypot(112.0, 268.0), 1e-3);
}

// The column product of the engine's rotation matrix, as the flights use it.
TEST(FlightGeometry, RotationMatrixTurnsColumnVectors) {
  const float quarter = static_cast<float>(std::numbers::pi / 2);
  struct Case {
    float angle;
    TVec2 in, out;
  } cases[] = {{0, {1, 0}, {1, 0}},         {0, {3, -4}, {3, -4}},      {-quarter, {1, 0}, {0, 1}},
               {-quarter, {0, 1}, {-1, 0}}, {quarter, {1, 0}, {0, -1}}, {quarter, {0, 1}, {1, 0}}};
  for (const Case& c : cases) {
    // The product works out as (x cos + y sin, -x sin + y cos), so a negative angle takes the x
    // axis to the y axis: -quarter turns (1, 0) into (0, 1).
    const TVec2 r = RotationMatrix(c.angle) * c.in;
    EXPECT_NEAR(r.x, c.out.x, 1e-6) << c.angle;
    EXPECT_NEAR(r.y, c.out.y, 1e-6) << c.angle;
  }
  // Compared exactly, without a tolerance: an angle of 0 has to give the default matrix.
  EXPECT_TRUE(RotationMatrix(0) == TMat3());
}

// The cut is at the first dot, not the last: a.b.c gives a, not a.b. A name without a dot is kept
// whole, and one that starts with a dot gives an empty name.
TEST(FlightGeometry, TextureNameIsTheFileNameBeforeItsFirstDot) {
  struct Case {
    const char* file;
    const char* texture;
  } cases[] = {{"fx/yellow_dot.png", "fx/yellow_dot"},
               {"fx/yellow_dot", "fx/yellow_dot"},
               {"a.b.c", "a"},
               {".png", ""},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(TextureNameOfImage(c.file), TString(c.texture)) << c.file;
}

}  // namespace
