// Draw parameters and curve animations on curve sets with straight handles
// (control points on the segment), so every value has an exact expectation.
#include "game/framework/curves/draw_params.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "game/framework/curves/bezier.h"

namespace {

// A straight curve from (t0, v0) to (t1, v1), held flat on both sides.
std::string Curve(const std::string& name, float t0, float v0, float t1, float v1) {
  // std::to_string writes six decimals, so the whole-number points used in these tests reach the
  // XML unchanged.
  auto pt = [](float a, float b) { return std::to_string(a) + "," + std::to_string(b); };
  return "<Curve name=\"" + name + "\" point_count=\"2\"><Point1 position=\"" + pt(t0, v0) +
         "\" left_anchor=\"0,0\" right_anchor=\"0,0\"/><Point2 position=\"" + pt(t1, v1) +
         "\" left_anchor=\"0,0\" right_anchor=\"0,0\"/></Curve>";
}

// Wraps the body in the root element and builds the set from the parsed document, which is gone
// when the function returns. An empty body is allowed and gives a set with no curves to find.
std::shared_ptr<const cBezierFunctionSet> Set(const std::string& body) {
  TXmlNode document;
  document.ParseString(("<Curves>" + body + "</Curves>").c_str());
  return std::make_shared<cBezierFunctionSet>(document);
}

// The map is a function-local static because the curve set source is a plain function and can
// reach only static state. It outlives a single test, so the fixture has to empty it.
std::map<std::string, std::shared_ptr<const cBezierFunctionSet>>& Files() {
  static std::map<std::string, std::shared_ptr<const cBezierFunctionSet>> files;
  return files;
}

// Looks up with find rather than operator[], so asking for an unknown name returns null and leaves
// no empty entry behind.
std::shared_ptr<const cBezierFunctionSet> FromFiles(const TString& file) {
  const auto it = Files().find(file.CStr());
  return it == Files().end() ? nullptr : it->second;
}

class DrawParams : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old source must be read before ours replaces it, or TearDown would have nothing to
    // restore.
    previous_ = GetCurveSetSource();
    SetCurveSetSource(&FromFiles);
    // Alpha curves run on 0..255 while GetAlpha reads 0..1: at time 0.25 the curve gives 63.75,
    // and 63.75 / 255 = 0.25.
    Files()["fade.xml"] = Set("<Folder name=\"fade\">" + Curve("alpha", 0, 0, 1, 255) + "</Folder>");
    // No Folder here, so the curves are found by bare name with an empty prefix. Halfway, at time
    // 1, x is 50 and y is 20.
    Files()["plain.xml"] = Set(Curve("x", 0, 0, 2, 100) + Curve("y", 0, 10, 2, 30));
    // Scale curves are in percent. At 0.5, scale is 150 and scalex is 100, which read back as 1.5
    // and 1.0.
    Files()["pop.xml"] = Set("<Folder name=\"pop\">" + Curve("scale", 0, 100, 1, 200) +
                             Curve("scalex", 0, 50, 1, 150) + "</Folder>");
    // x has no y beside it, which leaves the position alone. Rotation is in degrees on the curve
    // and in radians in the parameters.
    Files()["move.xml"] = Set("<Folder name=\"move\">" + Curve("x", 0, 0, 1, 40) +
                              Curve("rotation", 0, 0, 1, 90) + "</Folder>");
    // Alpha begins only after x and y have ended, so neither curve alone covers the full span of 0
    // to 3.
    Files()["span.xml"] = Set("<Folder name=\"s\">" + Curve("x", 0, 0, 1, 10) + Curve("y", 0, 0, 1, 10) +
                              Curve("alpha", 2, 0, 3, 255) + "</Folder>");
  }
  void TearDown() override {
    Files().clear();
    SetCurveSetSource(previous_);
  }
  cCurveSetSource previous_ = nullptr;
};

TEST_F(DrawParams, StartAsIdentityAndConvertPoints) {
  cDrawParams p;
  EXPECT_EQ(p.GetPosition().x, 0.0f);
  EXPECT_EQ(p.GetScale().y, 1.0f);
  EXPECT_EQ(p.GetAlpha(), 1.0f);
  EXPECT_EQ(p.GetRotation(), 0.0f);
  struct Case {
    float x, y;
    TPoint expected;
  };
  // Conversion to whole points cuts toward zero, so -2.9 becomes -2 and -0.5 becomes 0, and values
  // beyond the int range stop at its limits. The lowest int is spelled as a subtraction because
  // 2147483648 does not fit an int.
  const std::vector<Case> cases = {
      {2.9f, -2.9f, {2, -2}}, {-0.5f, 0.5f, {0, 0}}, {1e20f, -1e20f, {2147483647, -2147483647 - 1}}};
  for (const Case& c : cases) {
    p.SetPosition(c.x, c.y);
    EXPECT_EQ(p.GetPositionPoint(), c.expected) << c.x << "," << c.y;
  }
  p.SetPositionPoint(TPoint(16777217, -3));  // the nearest float
  // 16777217 is 2^24 + 1, one bit more than a float's significand holds. It lies midway between
  // 16777216 and 16777218, and the tie goes to the even significand.
  EXPECT_EQ(p.GetPosition().x, 16777216.0f);
  p.SetUniformScale(2.0f);
  EXPECT_EQ(p.GetScale().x, 2.0f);
  EXPECT_EQ(p.GetScale().y, 2.0f);
}

// A class that reaches the parameters along two paths has one set.
TEST_F(DrawParams, VirtualBaseIsShared) {
  struct Fader : cDrawParamsListener {};
  struct Mover : virtual cDrawParams {};
  struct Both : Fader, Mover {};
  Both both;
  // The casts choose the inheritance path. Writing through Mover and reading through Fader would
  // give different values if there were two copies of the parameters.
  static_cast<Mover&>(both).SetAlpha(0.25f);
  EXPECT_EQ(static_cast<Fader&>(both).GetAlpha(), 0.25f);
  both.StartCurve("fade.xml", "fade", false, false);
  both.UpdateCurve(0.5f);
  EXPECT_FLOAT_EQ(static_cast<Mover&>(both).GetAlpha(), 0.5f);
}

// What one tick writes, by curve set and prefix.
TEST_F(DrawParams, UpdateWritesTheCurvesItHas) {
  struct Case {
    const char* what;
    const char* file;
    const char* prefix;
    float dt;
    TVec2 position, scale;
    float alpha, rotation;
    bool running;
  };
  // Positions of {7, 8}, scales of {3, 3}, alpha 0.75 and rotation 0.5 are the values set before
  // the tick, so seeing them here means that the curve set left that parameter alone.
  const std::vector<Case> cases = {
      {"alpha only", "fade.xml", "fade", 0.25f, {7, 8}, {3, 3}, 0.25f, 0.5f, true},
      {"empty prefix: no dot", "plain.xml", "", 1.0f, {50, 20}, {3, 3}, 0.75f, 0.5f, true},
      {"scalex wins, scale stands in for y", "pop.xml", "pop", 0.5f, {7, 8}, {1.0f, 1.5f}, 0.75f, 0.5f, true},
      {"x without y moves nothing",
       "move.xml",
       "move",
       0.5f,
       {7, 8},
       {3, 3},
       0.75f,
       45.0f * 3.1415927f / 180.0f,
       true},
      {"at the end: values written, then dropped",
       "fade.xml",
       "fade",
       1.0f,
       {7, 8},
       {3, 3},
       1.0f,
       0.5f,
       false},
      {"no curve under the prefix", "fade.xml", "nothing", 0.1f, {7, 8}, {3, 3}, 0.75f, 0.5f, false},
  };
  for (const Case& c : cases) {
    cDrawParamsListener p;
    // These starting values differ from the defaults, so a tick that wrongly reset a parameter to
    // 0 or 1 would show.
    p.SetPosition(7, 8);
    p.SetUniformScale(3);
    p.SetAlpha(0.75f);
    p.SetRotation(0.5f);
    p.StartCurve(c.file, c.prefix, false, false);
    // Even a prefix without curves creates an animation. It is the first tick that finds it
    // finished and drops it.
    ASSERT_NE(p.GetAnimation(), nullptr) << c.what;
    p.UpdateCurve(c.dt);
    EXPECT_FLOAT_EQ(p.GetPosition().x, c.position.x) << c.what;
    EXPECT_FLOAT_EQ(p.GetPosition().y, c.position.y) << c.what;
    EXPECT_FLOAT_EQ(p.GetScale().x, c.scale.x) << c.what;
    EXPECT_FLOAT_EQ(p.GetScale().y, c.scale.y) << c.what;
    EXPECT_FLOAT_EQ(p.GetAlpha(), c.alpha) << c.what;
    EXPECT_FLOAT_EQ(p.GetRotation(), c.rotation) << c.what;
    EXPECT_EQ(p.IsCurveRunning(), c.running) << c.what;
    // The running flag and the animation pointer must change together: a finished animation is
    // released in the same tick that writes its last values.
    EXPECT_EQ(p.GetAnimation() != nullptr, c.running) << c.what;
  }
}

TEST_F(DrawParams, AnimationSpansItsCurvesAndMissingCurvesGiveTheEmptySpan) {
  cBezierDrawParams span(Files()["span.xml"], "s");
  EXPECT_EQ(span.GetStart(), 0.0f);
  EXPECT_EQ(span.GetEnd(), 3.0f);
  cBezierDrawParams none(Files()["span.xml"], "t");
  EXPECT_EQ(none.GetStart(), 1000000.0f);
  EXPECT_EQ(none.GetEnd(), -1000000.0f);
  // The start lies above the end here, so the animation counts as finished as soon as it is
  // started.
  none.Start(false, false);
  EXPECT_TRUE(none.IsFinished());
  // A getter without a curve returns false and must leave its output argument as it was, which is
  // how the caller keeps the old value.
  float untouched = 42.0f;
  EXPECT_FALSE(none.GetX(untouched));
  EXPECT_EQ(untouched, 42.0f);
  cBezierDrawParams null(nullptr, "s");
  EXPECT_FALSE(null.HasX());
}

// Times read after each advance, forwards and backwards, with and without looping.
TEST_F(DrawParams, TimeStepsAndWraps) {
  // steps, times and finished run in parallel, one entry per advance, and must have equal lengths
  // because the loop below is bounded by steps alone.
  struct Case {
    const char* what;
    bool backwards, loop;
    std::vector<float> steps;
    std::vector<float> times;
    std::vector<bool> finished;
  };
  // The span is 0 to 1, and a loop shifts the time by one span length at most per advance.
  // Forwards, 0.9 + 0.3 = 1.2 wraps to 0.2; backwards, 0.1 - 0.3 = -0.2 wraps to 0.8. A step of
  // 2.5 wraps to 1.5, still past the end, so it finishes despite looping. Without a loop the time
  // is not clamped and may end at -0.2.
  const std::vector<Case> cases = {
      {"loop forwards",
       false,
       true,
       {0.3f, 0.3f, 0.3f, 0.3f, 0.3f},
       {0.3f, 0.6f, 0.9f, 0.2f, 0.5f},
       {false, false, false, false, false}},
      {"loop forwards, one long step wraps once", false, true, {2.5f}, {1.5f}, {true}},
      {"loop backwards",
       true,
       true,
       {0.3f, 0.3f, 0.3f, 0.3f},
       {0.7f, 0.4f, 0.1f, 0.8f},
       {false, false, false, false}},
      {"backwards, no loop", true, false, {0.4f, 0.4f, 0.4f}, {0.6f, 0.2f, -0.2f}, {false, false, true}},
      {"forwards, no loop", false, false, {0.5f, 0.5f}, {0.5f, 1.0f}, {false, true}},
  };
  for (const Case& c : cases) {
    cBezierDrawParams a(Files()["fade.xml"], "fade");
    a.Start(c.backwards, c.loop);
    EXPECT_EQ(a.GetTime(), c.backwards ? 1.0f : 0.0f) << c.what;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      a.Advance(c.steps[i]);
      // The steps add up with rounding in float, so the times are compared with a tolerance.
      EXPECT_NEAR(a.GetTime(), c.times[i], 1e-6f) << c.what << " step " << i;
      EXPECT_EQ(a.IsFinished(), c.finished[i]) << c.what << " step " << i;
    }
  }
}

TEST_F(DrawParams, LongLoopStepIsDroppedByItsTick) {
  cDrawParamsListener p;
  p.StartCurve("fade.xml", "fade", false, true);
  p.UpdateCurve(2.5f);  // 1.5 after the one wrap: finished, written, dropped
  EXPECT_FALSE(p.IsCurveRunning());
  EXPECT_EQ(p.GetAnimation(), nullptr);
  EXPECT_FLOAT_EQ(p.GetAlpha(), 1.0f);  // the curve's right side is flat
}

TEST_F(DrawParams, InfiniteAnimationRunsAMillionSeconds) {
  cDrawParamsListener p;
  EXPECT_FALSE(p.IsCurveInfinite());
  p.SetCurveInfinite();  // nothing runs: nothing happens
  // Without an animation the end reads as 0.
  EXPECT_EQ(p.GetCurveEnd(), 0.0f);
  p.StartCurve("fade.xml", "fade", false, false);
  p.SetCurveInfinite();
  EXPECT_TRUE(p.IsCurveInfinite());
  EXPECT_EQ(p.GetCurveStart(), 0.0f);
  EXPECT_EQ(p.GetCurveEnd(), 1000000.0f);
  p.UpdateCurve(999990.0f);
  EXPECT_TRUE(p.IsCurveRunning());
  EXPECT_FLOAT_EQ(p.GetAlpha(), 1.0f);
  // 999990 + 10 is exactly 1000000 in float, so this tick lands on the end itself, and reaching
  // the end is enough to finish.
  p.UpdateCurve(10.0f);
  EXPECT_FALSE(p.IsCurveRunning());
}

TEST_F(DrawParams, StartsThatChangeNothing) {
  cDrawParamsListener p;
  p.StartCurve("fade.xml", "fade", false, false);
  p.UpdateCurve(0.5f);
  const cBezierDrawParams* running = p.GetAnimation();
  p.StartCurve("", "fade", true, true);  // empty file name
  EXPECT_EQ(p.GetAnimation(), running);
  p.StartCurve("unknown.xml", "fade", true, true);  // no curve set there
  EXPECT_EQ(p.GetAnimation(), running);
  // A restart would show here: these calls ask for backwards playback, which would begin at time
  // 1.
  EXPECT_FLOAT_EQ(p.GetAnimation()->GetTime(), 0.5f);
  // TearDown puts the earlier source back, so the null does not leak into other tests.
  SetCurveSetSource(nullptr);
  p.StartCurve("fade.xml", "fade", true, true);  // no source at all
  EXPECT_EQ(p.GetAnimation(), running);
}

// The animation keeps its curve set when the file's set is replaced.
TEST_F(DrawParams, AnimationHoldsItsCurveSet) {
  cDrawParamsListener p;
  p.StartCurve("fade.xml", "fade", false, false);
  Files()["fade.xml"] = Set("");  // the reload: the old set's only other holder lets go
  p.UpdateCurve(0.5f);
  // The new set has no alpha curve, so reading from it would have left alpha at its default of 1.
  EXPECT_FLOAT_EQ(p.GetAlpha(), 0.5f);
}

}  // namespace
