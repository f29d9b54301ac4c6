// Curves: the documented cases, the guards against broken curve files, an
// independent float32 evaluation in Python on seeded curves in every mode,
// and the samples against the exact Bezier curve.
#include "game/framework/curves/bezier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

// A curve read from the attributes and points given.
struct Curve {
  // Declared before the function, so it is destroyed after it: the node handed to the constructor
  // stays valid for the function's whole life. Keep this order.
  std::unique_ptr<TXmlNode> document;
  std::unique_ptr<cBezierFunction> function;
  // Forwards to the curve, so a test writes curve->Evaluate(x) on the holder itself. The access is
  // const: a test can read a curve but not change it.
  const cBezierFunction* operator->() const { return function.get(); }
};

// Splices the attributes and points into one Curve element and builds the function from that node.
// The name is fixed as "c", which is what the log checks look for. The result of FindChild is
// dereferenced unchecked, so the arguments must leave the element readable.
Curve MakeCurve(const std::string& attributes, const std::string& points) {
  Curve curve;
  curve.document = std::make_unique<TXmlNode>();
  const std::string text = "<Curve name=\"c\" " + attributes + ">" + points + "</Curve>";
  curve.document->ParseString(text.c_str());
  curve.function = std::make_unique<cBezierFunction>(*curve.document->FindChild("Curve"));
  return curve;
}

// Writes one numbered point element; Point(2, "1,10") gives <Point2 position="1,10" .../>. The
// anchors are offsets from the point, not positions, so the default "0,0" puts both handles on
// their points and makes the segment a straight line.
std::string Point(int n, const char* position, const char* left = "0,0", const char* right = "0,0") {
  return "<Point" + std::to_string(n) + " position=\"" + position + "\" left_anchor=\"" + left +
         "\" right_anchor=\"" + right + "\"/>";
}

// The straight curve from (0, 0) to (1, 10) with the given modes.
Curve Straight(const char* left, const char* right, const char* to = "1,10") {
  // With both handles at zero the middle of the curve parameter is also the middle of the line, so
  // expected values can be read off by proportion: input 0.5 gives 5 for the default end point.
  return MakeCurve(
      std::string("point_count=\"2\" left_extension=\"") + left + "\" right_extension=\"" + right + "\"",
      Point(1, "0,0") + Point(2, to));
}

// The caller supplies the document, so it lives on beside the set that is returned. The body is
// wrapped in the Curves root that a set reads from.
std::unique_ptr<cBezierFunctionSet> MakeSet(const std::string& body, TXmlNode& document) {
  document.ParseString(("<Curves>" + body + "</Curves>").c_str());
  return std::make_unique<cBezierFunctionSet>(document);
}

// Copies the bytes rather than casting a pointer, which would break the aliasing rules. Comparing
// bit patterns is stricter than comparing floats: 0 and -0 differ, and a one-bit rounding
// difference shows.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

}  // namespace

// A segment gets 50 samples per unit of input, rounded up, and the end point is added once at the
// close: 1 * 50 + 1 = 51 here.
TEST(Curve, StraightSegmentSamplesItsLine) {
  auto curve = MakeCurve("point_count=\"2\"", Point(1, "0,0") + Point(2, "1,100"));
  ASSERT_EQ(curve->GetSamples().size(), 51u);  // t = 0, 0.02 .. 0.98 and the end point
  // Samples are even in the curve parameter, not in the input, but every one
  // lies on the line.
  for (const TVec2& s : curve->GetSamples()) EXPECT_NEAR(s.y, 100.0f * s.x, 1e-3f);
  // With zero handles the input is 3t^2 - 2t^3, so the second sample, at t = 0.02, lies near
  // 0.0012. A table assumed to be evenly spaced in the input would be read at the wrong place.
  EXPECT_LT(curve->GetSamples()[1].x, 0.02f);
  EXPECT_EQ(curve->GetSamples().back(), TVec2(1, 100));
  EXPECT_FLOAT_EQ(curve->Evaluate(0.5f), 50.0f);
  EXPECT_EQ(curve->GetStart(), 0.0f);
  EXPECT_EQ(curve->GetEnd(), 1.0f);
  EXPECT_EQ(curve->GetSpan(), TVec2(1, 100));
}

// An input equal to an end is handled by the extension, not by the table lookup. It shows with
// Loop: at input 0 the distance to the last point is one whole span, the remainder is 0, and the
// lookup lands on the last point, giving 10. On the right the same wrap gives the first point, 0.
TEST(Curve, EndsBelongToTheExtensionModes) {
  struct Case {
    const char* mode;
    float atFirst;  // with the mode on the left
    float atLast;   // with the mode on the right
  } cases[] = {
      {"Constant", 0, 10}, {"Linear", 0, 10}, {"Loop", 10, 0}, {"PingPong", 0, 10}, {"RelativeLoop", 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_FLOAT_EQ(Straight(c.mode, "Constant")->Evaluate(0.0f), c.atFirst);
    EXPECT_FLOAT_EQ(Straight("Constant", c.mode)->Evaluate(1.0f), c.atLast);
  }
}

TEST(Curve, ExtensionsBeyondTheEnds) {
  auto pingPong = Straight("PingPong", "PingPong");
  auto relative = Straight("RelativeLoop", "RelativeLoop");
  auto loop = Straight("Loop", "Loop");
  auto linear = Straight("Linear", "Linear", "1,50");
  auto constant = Straight("Constant", "Constant");
  struct Case {
    const char* what;
    // A reference, because a Curve owns its parts through unique pointers and cannot be copied
    // into the table. The curves above must therefore outlive the cases.
    const Curve& curve;
    float input, expected;
  } cases[] = {
      {"ping-pong 1.5", pingPong, 1.5f, 5.0f},
      {"ping-pong 2", pingPong, 2.0f, 0.0f},
      {"ping-pong 2.5", pingPong, 2.5f, 5.0f},
      {"ping-pong -0.25", pingPong, -0.25f, 2.5f},
      {"relative 1.5", relative, 1.5f, 15.0f},
      {"relative 2.5", relative, 2.5f, 25.0f},
      {"relative -0.5", relative, -0.5f, -5.0f},
      {"loop 1.25", loop, 1.25f, 2.5f},
      {"loop -0.25", loop, -0.25f, 7.5f},
      {"linear -1", linear, -1.0f, -50.0f},  // first samples (0, 0) and (0.02, 1)
      {"linear 3", linear, 3.0f, 150.0f},
      {"constant -7", constant, -7.0f, 0.0f},
      {"constant 7", constant, 7.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.curve->Evaluate(c.input), c.expected, 1e-2f);
  }
  // The slope comes from the first two samples. Both lie on the line y = 50x, so it is 50 whatever
  // their spacing.
  EXPECT_FLOAT_EQ(linear->GetLeftSlope(), 50.0f);
}

// The steep middle handles throw the curve far outside 0 to 1 inside its span, and both extensions
// grow outside it. The bounds therefore have to be applied last, to the result of every branch,
// not just to the samples.
TEST(Curve, ValuesStayWithinMinimumAndMaximum) {
  auto curve = MakeCurve(
      "min_value=\"0\" max_value=\"1\" point_count=\"3\" left_extension=\"Linear\" "
      "right_extension=\"RelativeLoop\"",
      Point(1, "0,-5") + Point(2, "1,5", "-0.5,30", "0.5,-30") + Point(3, "2,3"));
  // The span is 2, so this walk covers five spans to the left of the curve and four to the right,
  // as well as the inside.
  for (float x = -10.0f; x <= 10.0f; x += 0.01f) {
    const float v = curve->Evaluate(x);
    ASSERT_GE(v, 0.0f) << x;
    ASSERT_LE(v, 1.0f) << x;
  }
  // Without bounds in the file the limits are -1e10 and 1e10, not infinity. The line's slope of 10
  // takes input 1e30 to about 1e31, which is cut to 1e10.
  auto unbounded = Straight("Linear", "Linear");
  EXPECT_EQ(unbounded->GetMinimum(), -1e10f);
  EXPECT_EQ(unbounded->Evaluate(1e30f), 1e10f);
}

// Curves too short to have a segment still hold one sample, so evaluation always has something to
// read. Without points that sample gives 0 for every input.
TEST(Curve, NoPointOrOnePoint) {
  auto none = MakeCurve("min_value=\"-5\" max_value=\"5\"", "");
  EXPECT_EQ(none->GetSamples().size(), 1u);
  for (float x : {-1e9f, 0.0f, 3.0f}) EXPECT_EQ(none->Evaluate(x), 0.0f);
  // The input span of an empty curve is 1 rather than 0, so a division by it stays defined.
  EXPECT_EQ(none->GetSpan(), TVec2(1, 0));
  auto one =
      MakeCurve("point_count=\"1\" left_extension=\"Loop\" right_extension=\"Linear\"", Point(1, "2,7"));
  for (float x : {-1e9f, 2.0f, 3.0f}) EXPECT_EQ(one->Evaluate(x), 7.0f);
  // A single point has no width, and a loop over a span of 0 would take a remainder by zero, which
  // is NaN. The requested Loop is therefore replaced by Constant.
  EXPECT_EQ(one->GetLeftMode(), kCurveConstant);
  EXPECT_EQ(one->GetStart(), 2.0f);
  EXPECT_EQ(one->GetEnd(), 2.0f);
}

// Names and numbers must convert both ways for modes 0 to 4. Matching is case-sensitive, an
// unknown name gives -1, and a number past the last mode gives a null name, which callers must
// check before using it as text.
TEST(Curve, ModeNamesAndUnknownModes) {
  for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(CurveModeFromName(CurveModeName(mode)), mode);
  EXPECT_EQ(CurveModeFromName("loop"), -1);
  EXPECT_EQ(CurveModeName(5), nullptr);
  thornmere_test::LogCapture log;
  // Each side falls back on its own: the bad left name becomes Constant while the valid Loop on
  // the right is kept.
  auto curve = Straight("Bounce", "Loop");
  EXPECT_EQ(curve->GetLeftMode(), kCurveConstant);
  EXPECT_EQ(curve->GetRightMode(), kCurveLoop);
  EXPECT_TRUE(log.Contains("Curve \"c\": unknown left_extension \"Bounce\"; Constant is used"));
}

// Broken curve files: each is read without stopping or looping, and every
// finite input gives a finite value within the curve's bounds.
TEST(Curve, BrokenCurvesAreMended) {
  // Starts before any curve is built, because the messages are written while a curve is being
  // read.
  thornmere_test::LogCapture log;
  // The expected counts follow from the sampling. Points at 0, 2 and 1 give 100 samples for the
  // first segment and none for the second, which runs backwards. Samples beyond the end input 1
  // are then dropped, leaving 51, and the end point makes 52. With points at 0, 1 and 0 only the
  // first sample survives beside the end point, so 2 remain.
  struct Case {
    const char* what;
    std::string attributes, points;
    std::vector<std::pair<float, float>> values;  // input and expected value
    std::size_t samples;                          // 0: not checked
  } cases[] = {
      {"point_count beyond the points: missing ones skipped",
       "point_count=\"5\"",
       Point(1, "0,0") + Point(3, "1,10") + "<Point02 position=\"9,9\"/>",
       {{0.5f, 5.0f}},
       51},
      {"huge point_count",
       "point_count=\"2000000000\"",
       Point(1, "0,0") + Point(2, "1,10"),
       {{0.5f, 5.0f}},
       51},
      {"negative point_count", "point_count=\"-3\"", Point(1, "4,4"), {{1.0f, 0.0f}}, 1},
      {"point left of its predecessor",
       "point_count=\"3\" right_extension=\"Linear\"",
       Point(1, "0,0") + Point(2, "2,20") + Point(3, "1,10"),
       // The sample at input 1 and the end point share their input: slope 0.
       {{0.5f, 5.0f}, {1.0f, 10.0f}, {3.0f, 10.0f}},
       52},
      {"points collapsing to one sample",
       "point_count=\"2\" left_extension=\"Linear\" right_extension=\"Loop\"",
       Point(1, "1,5") + Point(2, "1,9"),
       {{0.0f, 9.0f}, {1.0f, 9.0f}, {2.0f, 9.0f}},
       1},
      {"zero span: repeating modes become Constant",
       "point_count=\"3\" left_extension=\"PingPong\" right_extension=\"RelativeLoop\"",
       Point(1, "0,0") + Point(2, "1,5") + Point(3, "0,7"),
       {{-5.0f, 0.0f}, {5.0f, 7.0f}},
       2},
      {"non-finite numbers read 0",
       "point_count=\"2\"",
       Point(1, "0,1e50") + Point(2, "1,10", "nan,0", "0,-1e40"),
       {{0.5f, 5.0f}},
       51},
      {"a non-finite maximum reads 0",
       "point_count=\"2\" min_value=\"-inf\" max_value=\"1e99\"",
       Point(1, "0,0") + Point(2, "1,10"),
       {{0.5f, 0.0f}},
       51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto curve = MakeCurve(c.attributes, c.points);
    if (c.samples) {
      EXPECT_EQ(curve->GetSamples().size(), c.samples);
    }
    for (auto [input, expected] : c.values) EXPECT_NEAR(curve->Evaluate(input), expected, 1e-3f) << input;
    // Inputs may repeat but must not fall: the lookup halves the table by input and would pick the
    // wrong neighbours in an unsorted one. Starting at 1 keeps the index i - 1 valid and skips
    // tables of one sample.
    for (std::size_t i = 1; i < curve->GetSamples().size(); ++i)
      ASSERT_LE(curve->GetSamples()[i - 1].x, curve->GetSamples()[i].x) << "sample " << i;
    // The outermost inputs are close to the largest float, about 3.4e38, where a distance or a
    // count of whole spans is most likely to leave the finite range.
    for (float x : {-3e38f, -1e9f, -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, 1e9f, 3e38f}) {
      const float v = curve->Evaluate(x);
      ASSERT_TRUE(std::isfinite(v)) << x;
      ASSERT_GE(v, curve->GetMinimum());
      ASSERT_LE(v, curve->GetMaximum());
    }
  }
  // This belongs to the first case. Its points 1 and 3 count, while "Point02" does not stand for
  // point 2, since the element name must match exactly.
  EXPECT_TRUE(log.Contains("point_count 5 but 2 of those points present"));
}

// Near 2^24 floats are 2 apart, so many samples share an input and the last
// two samples share the end point's: the lower sample's value, slope 0.
TEST(Curve, EqualNeighbouringInputsNeitherDivideByZeroNorGiveNaN) {
  // The span of 4 asks for 200 samples, but only 16777216, 16777218 and 16777220 are available as
  // inputs in that range. Neighbours therefore collide at both ends, and a slope taken as rise
  // over run would divide by zero.
  auto curve = MakeCurve("point_count=\"2\" left_extension=\"PingPong\" right_extension=\"PingPong\"",
                         Point(1, "16777216,0") + Point(2, "16777220,100"));
  const auto& samples = curve->GetSamples();
  // Stops the test before the indexing below, which needs at least two samples.
  ASSERT_GE(samples.size(), 3u);
  EXPECT_EQ(samples[samples.size() - 2].x, samples.back().x);
  EXPECT_EQ(curve->GetRightSlope(), 0.0f);
  EXPECT_EQ(samples[0].x, samples[1].x);
  EXPECT_EQ(curve->GetLeftSlope(), 0.0f);
  // Ping-pong at the end point reads the table at its last input.
  EXPECT_NEAR(curve->Evaluate(16777220.0f), 100.0f, 0.1f);
  // The step has to be 2. Above 2^24 adding 1 to a float rounds back to the same number, and the
  // loop would never end.
  for (float x = 16777000.0f; x < 16777500.0f; x += 2.0f) ASSERT_FALSE(std::isnan(curve->Evaluate(x))) << x;
}

// At 50 samples per unit the two segments would ask for 1e11 samples. The density is lowered to
// respect the limit instead of cutting the curve short, which the checks at the middle of each
// segment confirm: both halves still read 0.5.
TEST(Curve, LongCurvesAreSampledCoarser) {
  thornmere_test::LogCapture log;
  auto curve = MakeCurve("point_count=\"3\"", Point(1, "0,0") + Point(2, "1e9,1") + Point(3, "2e9,0"));
  EXPECT_LE(curve->GetSamples().size(), static_cast<std::size_t>(cBezierFunction::kMaxSamples) + 3);
  EXPECT_NEAR(curve->Evaluate(5e8f), 0.5f, 1e-3f);
  EXPECT_NEAR(curve->Evaluate(1.5e9f), 0.5f, 1e-3f);
  EXPECT_TRUE(log.Contains("samples asked; sampled coarser"));
}

// The names overlap on purpose, and each curve carries a different value so that the result tells
// which one was kept. A full name joins the folder names and the curve's own name with dots, so a
// root curve may itself be called "menu.x" and collide with one in a folder.
TEST(CurveSet, FullNamesFoldersAndTheFirstOfANameWins) {
  TXmlNode document;
  auto set = MakeSet(
      "<Folder name=\"menu\">"
      "  <Curve name=\"x\" point_count=\"1\">" +
          Point(1, "0,1") +
          "</Curve>"
          "  <Folder name=\"intro\"><Curve name=\"x\" point_count=\"1\">" +
          Point(1, "0,2") +
          "</Curve></Folder>"
          "</Folder>"
          "<Curve name=\"menu.x\" point_count=\"1\">" +
          Point(1, "0,3") +
          "</Curve>"
          "<Curve name=\"Fade\" point_count=\"2\">" +
          Point(1, "-1,0") + Point(2, "6,0") +
          "</Curve>"
          "<Curve name=\"fade\" point_count=\"2\">" +
          Point(1, "0,0") + Point(2, "4,0") +
          "</Curve>"
          "<Curves name=\"nested\"/>"
          "<FolderCurve name=\"both\"><Curve name=\"inner\"/></FolderCurve>"
          "<Folder name=\"menu\"><Folder name=\"intro\"><Curve name=\"x\" point_count=\"1\">" +
          Point(1, "0,4") + "</Curve></Folder></Folder>",
      document);
  // Curves directly under the root come first: "menu.x" there wins over the
  // folder's curve of the same full name.
  ASSERT_NE(set->FindCurve("menu.x"), nullptr);
  // The root curve holds 3 and the one in the folder 1. The root wins although it stands later in
  // the document.
  EXPECT_EQ(set->FindCurve("menu.x")->Evaluate(0), 3.0f);
  // Sub-folders before their folder's curves, depth first, first folder first.
  EXPECT_EQ(set->FindCurve("menu.intro.x")->Evaluate(0), 2.0f);
  EXPECT_NE(set->FindCurve("nested"), nullptr);  // its name contains "Curve"
  EXPECT_NE(set->FindCurve("both"), nullptr);    // a curve and a folder at once
  EXPECT_NE(set->FindCurve("both.inner"), nullptr);
  // This lookup takes the name as written, unlike GetCurveEnd below, which lower-cases it first.
  // That is why "Fade" there gives 4, the end of "fade", and not 6.
  EXPECT_EQ(set->FindCurve("MENU.X"), nullptr);
  EXPECT_EQ(set->GetCurveEnd("Fade"), 4.0f);  // lower-cased: the curve "fade"
  // The set's range runs from the smallest start to the largest end over its curves; here "Fade"
  // supplies both, -1 and 6.
  EXPECT_EQ(set->GetStart(), -1.0f);
  EXPECT_EQ(set->GetEnd(), 6.0f);
  // An unknown name falls back to the end of the whole set, so a caller cannot tell it from a real
  // curve ending there.
  EXPECT_EQ(set->GetCurveEnd("none"), 6.0f);
}

// An empty set reports a start greater than its end, the values a minimum and maximum search
// begins with. Code that subtracts them gets a negative length, so it has to test for an empty set
// first.
TEST(CurveSet, EmptySets) {
  cBezierFunctionSet empty;
  EXPECT_EQ(empty.GetStart(), 100000.0f);
  EXPECT_EQ(empty.GetEnd(), -100000.0f);
  EXPECT_EQ(empty.GetCurveEnd("x"), -100000.0f);
  TXmlNode noRoot;
  // The root must be Curves; a lone Curve at the top is not picked up.
  noRoot.ParseString("<Curve name=\"x\"/>");
  cBezierFunctionSet fromDocument(noRoot);
  EXPECT_TRUE(fromDocument.Curves().empty());
  TXmlNode missing;
  missing.ParseFile("curves/no_such_file.xml");
  cBezierFunctionSet fromMissing(missing);
  EXPECT_TRUE(fromMissing.Curves().empty());
  EXPECT_EQ(fromMissing.FindCurve("x"), nullptr);
}

// Python samples and evaluates the same seeded curves with every operation
// rounded to float32, on grids through both ends and a hundred spans either
// side, in every pair of modes; for curves whose handles stay inside their
// segments it also gives the exact Bezier value (double precision, bisection
// in the curve parameter).
TEST(CurveOracle, SeededCurvesMatchAFloat32PythonEvaluation) {
  // Checked separately so that a failed run below means a broken script and not an absent
  // interpreter.
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  // Prints tab-separated lines: C with a curve's XML, P with input and value as float bits plus
  // the exact value or "-", and S with the range of the exact values. Every operation is rounded
  // in turn, so the order of operations must match the C++ code to the last bit. Curve numbers
  // modulo 5 and divided by 5 run through all 25 pairs of modes four times. Even-numbered curves
  // keep their handles within half a gap, so the input rises steadily and bisection finds the one
  // matching parameter.
  const char* const script = R"PY(
import math, random, struct
def f32(v):
    try:
        return struct.unpack('<f', struct.pack('<f', v))[0]
    except OverflowError:
        return math.copysign(math.inf, v)
def bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]
MODES = ['Constant', 'Linear', 'Loop', 'PingPong', 'RelativeLoop']
def build(keys):
    samples = []
    for i in range(len(keys) - 1):
        p0, _, r0 = keys[i]
        p3, l3, _ = keys[i + 1]
        p1 = (f32(p0[0] + r0[0]), f32(p0[1] + r0[1]))
        p2 = (f32(p3[0] + l3[0]), f32(p3[1] + l3[1]))
        c = math.ceil(f32(f32(p3[0] - p0[0]) * 50.0))
        count = int(c) if c > 0 else 0
        for k in range(count):
            t = f32(k / count)
            w = f32(1.0 - t)
            b0 = f32(f32(w * w) * w)
            b1 = f32(f32(f32(3.0 * w) * w) * t)
            b2 = f32(f32(f32(3.0 * w) * t) * t)
            b3 = f32(f32(t * t) * t)
            b = [f32(f32(f32(f32(b0 * p0[j]) + f32(b1 * p1[j])) + f32(b2 * p2[j])) + f32(b3 * p3[j])) for j in (0, 1)]
            if not samples or (samples[-1][0] <= b[0] <= p3[0]):
                samples.append(tuple(b))
    end = keys[-1][0]
    while samples and samples[-1][0] > end[0]:
        samples.pop()
    samples.append(end)
    return samples
def sample(s, x):
    lo, hi = 0, len(s) - 1
    while lo < hi - 1:
        mid = (lo + hi) // 2
        if x >= s[mid][0]:
            lo = mid
        else:
            hi = mid
    (xa, ya), (xb, yb) = s[lo], s[hi]
    if xa == xb:
        return ya
    return f32(ya + f32(f32(f32(x - xa) / f32(xb - xa)) * f32(yb - ya)))
def slope(a, b):
    dx = f32(b[0] - a[0])
    return 0.0 if dx == 0 else f32(f32(b[1] - a[1]) / dx)
def evaluate(s, left, right, lo_bound, hi_bound, x):
    first, last = s[0], s[-1]
    sx, sy = f32(last[0] - first[0]), f32(last[1] - first[1])
    if x <= first[0]:
        mode, d = left, f32(last[0] - x)
        at = lambda o: sample(s, f32(last[0] - o))
        if mode == 0: v = first[1]
        elif mode == 1: v = f32(first[1] + f32(f32(x - first[0]) * slope(s[0], s[1])))
        elif mode == 2: v = at(math.fmod(d, sx))
        elif mode == 3: v = at(f32(sx - abs(f32(math.fmod(d, f32(2.0 * sx)) - sx))))
        else: v = f32(at(math.fmod(d, sx)) - f32(float(math.floor(f32(d / sx))) * sy))
    elif x >= last[0]:
        mode, e = right, f32(x - first[0])
        at = lambda o: sample(s, f32(first[0] + o))
        if mode == 0: v = last[1]
        elif mode == 1: v = f32(last[1] + f32(f32(x - last[0]) * slope(s[-2], s[-1])))
        elif mode == 2: v = at(math.fmod(e, sx))
        elif mode == 3: v = at(f32(sx - abs(f32(math.fmod(e, f32(2.0 * sx)) - sx))))
        else: v = f32(at(math.fmod(e, sx)) + f32(float(math.floor(f32(e / sx))) * sy))
    else:
        v = sample(s, x)
    return max(lo_bound, v) if v < lo_bound else min(hi_bound, v)
def exact(keys, x):
    for i in range(len(keys) - 1):
        p0, _, r0 = keys[i]
        p3, l3, _ = keys[i + 1]
        if not (p0[0] <= x <= p3[0]):
            continue
        c = [p0, (p0[0] + r0[0], p0[1] + r0[1]), (p3[0] + l3[0], p3[1] + l3[1]), p3]
        bez = lambda t, j: (1-t)**3 * c[0][j] + 3*(1-t)**2*t * c[1][j] + 3*(1-t)*t*t * c[2][j] + t**3 * c[3][j]
        a, b = 0.0, 1.0
        for _ in range(80):
            m = (a + b) / 2
            if bez(m, 0) < x: a = m
            else: b = m
        return bez((a + b) / 2, 1)
random.seed(7140)
for number in range(100):
    left, right = MODES.index(MODES[number % 5]), MODES.index(MODES[(number // 5) % 5])
    inside = number % 2 == 0
    keys = []
    x = f32(random.uniform(-5, 5))
    for p in range(random.randint(2, 5)):
        if p:
            x = f32(x + random.uniform(0.5, 3.0))
        pos = (x, f32(random.uniform(-100, 100)))
        if inside:
            keys.append([pos, None, None])
        else:
            keys.append([pos, (f32(random.uniform(-2, 1)), f32(random.uniform(-80, 80))),
                         (f32(random.uniform(-1, 2)), f32(random.uniform(-80, 80)))])
    if inside:
        for i in range(len(keys)):
            gap_l = keys[i][0][0] - keys[i - 1][0][0] if i else 1.0
            gap_r = keys[i + 1][0][0] - keys[i][0][0] if i + 1 < len(keys) else 1.0
            keys[i][1] = (f32(-random.uniform(0, gap_l / 2)), f32(random.uniform(-60, 60)))
            keys[i][2] = (f32(random.uniform(0, gap_r / 2)), f32(random.uniform(-60, 60)))
    keys = [tuple(tuple(v) for v in k) for k in keys]
    bounded = not inside and number % 3 == 0
    lo_bound, hi_bound = (f32(-40.0), f32(60.0)) if bounded else (f32(-1e10), f32(1e10))
    points = ''.join('<Point%d position="%r,%r" left_anchor="%r,%r" right_anchor="%r,%r"/>' %
                     (i + 1, k[0][0], k[0][1], k[1][0], k[1][1], k[2][0], k[2][1]) for i, k in enumerate(keys))
    bounds = ' min_value="-40" max_value="60"' if bounded else ''
    print('C\t<Curve name="c%d" point_count="%d" left_extension="%s" right_extension="%s"%s>%s</Curve>' %
          (number, len(keys), MODES[left], MODES[right], bounds, points))
    s = build(keys)
    first, last = s[0][0], s[-1][0]
    span = f32(last - first)
    grid = [first, last, f32(first - 100 * span), f32(last + 100 * span)]
    grid += [f32(first + (last - first) * i / 150) for i in range(151)]
    grid += [f32(first - 100 * span + (200 * span + last - first) * i / 400) for i in range(401)]
    values = []
    for g in grid:
        v = evaluate(s, left, right, lo_bound, hi_bound, g)
        e = exact(keys, g) if inside and first < g < last else None
        values.append(e)
        print('P\t%08x\t%08x\t%s' % (bits(g), bits(v), repr(e) if e is not None else '-'))
    known = [v for v in values if v is not None]
    print('S\t%r' % ((max(known) - min(known)) if known else 0.0))
)PY";
  const auto out = thornmere_test::RunPython(script);
  ASSERT_TRUE(out.has_value()) << "the float32 model failed";
  std::istringstream lines(*out);
  std::string line;
  std::unique_ptr<cBezierFunction> curve;
  std::string curveText;
  std::vector<std::pair<float, double>> exactValues;  // input, exact value
  int curves = 0;
  int points = 0;
  int compared = 0;
  while (std::getline(lines, line)) {
    const char kind = line[0];
    if (kind == 'C') {
      // Skips the kind letter and the tab. The text is kept so that a failure can print the whole
      // curve.
      curveText = line.substr(2);
      // The node dies at the end of this block while later P lines still evaluate the curve, so
      // the function must keep its own copy of whatever it needs from the XML.
      TXmlNode node;
      node.ParseString(curveText.c_str());
      curve = std::make_unique<cBezierFunction>(*node.FindChild("Curve"));
      exactValues.clear();
      ++curves;
    } else if (kind == 'P') {
      std::istringstream in(line.substr(2));
      std::string x, y, e;
      in >> x >> y >> e;
      // Passing the input as bits avoids any rounding through decimal text; both sides evaluate
      // exactly the same float.
      const float input = FromBits(static_cast<uint32_t>(std::stoul(x, nullptr, 16)));
      const float got = curve->Evaluate(input);
      // Equality to the bit, with no tolerance. A regrouped sum or a fused multiply-add in the C++
      // code is enough to fail here, so a change to the arithmetic needs the same change in the
      // script.
      ASSERT_EQ(Bits(got), std::stoul(y, nullptr, 16))
          << curveText << "\n at " << input << ": got " << got << ", Python "
          << FromBits(static_cast<uint32_t>(std::stoul(y, nullptr, 16)));
      // Kept for later, because the tolerance depends on the range, which arrives only in the S
      // line after all points of the curve.
      if (e != "-") exactValues.emplace_back(input, std::stod(e));
      ++points;
    } else if (kind == 'S') {
      const double span = std::stod(line.substr(2));
      for (auto [input, value] : exactValues) {
        // Allows 1 % of the curve's range, since straight lines between samples cut the corners of
        // the true curve.
        ASSERT_NEAR(curve->Evaluate(input), value, 0.01 * span) << curveText << "\n at " << input;
        ++compared;
      }
    }
  }
  EXPECT_EQ(curves, 100);
  // Each curve has 4 inputs at and far beyond the ends, 151 across the span and 401 over the wide
  // range: 556.
  EXPECT_EQ(points, 100 * 556);
  // Guards against an empty pass: the 50 curves with exact values each have about 149 inputs
  // strictly inside their span.
  EXPECT_GT(compared, 5000);
}

// A damaged curve file gives the curves the lenient XML reader parsed.
TEST(CurveSet, DamagedFilesGiveWhatWasParsed) {
  // Read in binary so that the cuts below fall at the same bytes on every platform.
  std::ifstream in(thornmere_test::SourceDir() + "/assets/curves/dlg_drop_down.xml", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  thornmere_test::LogCapture log;
  std::size_t most = 0;
  // Cuts the text every 53 bytes, from nothing at all to nearly the whole file, so the breaks fall
  // inside tags, names and numbers alike.
  for (std::size_t cut = 0; cut <= text.size(); cut += 53) {
    TXmlNode document;
    document.ParseString(text.substr(0, cut).c_str());
    cBezierFunctionSet set(document);
    // Whatever survives a cut, including a curve that lost some of its points, must still evaluate
    // to finite numbers before, inside and after its span.
    for (const auto& [name, curve] : set.Curves())
      for (float x : {-1.0f, 0.0f, 0.3f, 1.0f, 5.0f})
        ASSERT_TRUE(std::isfinite(curve->Evaluate(x))) << name.CStr();
    most = std::max(most, set.Curves().size());
  }
  // Without this a reader that gave no curves for any cut would pass, as the loops above would
  // have nothing to check.
  EXPECT_GE(most, 8u);
}
