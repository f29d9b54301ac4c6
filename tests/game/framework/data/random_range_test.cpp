// Random ranges on the game's generator, against Python's random module on
// the same MT19937: random.seed(n) seeds like SeedArray of the one word n,
// random.random() is the 53-bit fraction RandRange uses and getrandbits(32)
// the next output.
#include "game/framework/data/random_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/ui/window_script.h"
#include "game/framework/data/random_pool.h"
#include "tests/engine/script/script_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

// Puts the shared generator at a fixed start, so what a test draws doesn't depend on the tests
// that ran before it.
void SeedGameRandom(uint32_t seed) { GetGameRandom().SeedArray(&seed, 1); }

// Outputs the generator has left after the calls, compared with a twin that
// skipped that many outputs.
void ExpectConsumed(uint32_t seed, int outputs) {
  // The twin skips the expected number of outputs and the next ones are compared, so one draw too
  // many or too few shows as a mismatch. The check itself takes one output from the game's
  // generator, so seed again before counting further.
  TMersenneTwister twin;
  twin.SeedArray(&seed, 1);
  for (int i = 0; i < outputs; ++i) twin.Next();
  EXPECT_EQ(GetGameRandom().Next(), twin.Next()) << "after " << outputs << " outputs";
}

TEST(RandRange, MatchesPythonsFractionOnTheSameGenerator) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  // Each pass takes three outputs: two for random.random() and one for getrandbits(32). A
  // RandRange or RandRangeFloat that draws a different number would shift every later value. f32
  // rounds to single precision after each step that the C++ side holds in a float.
  const char* const script = R"PY(
import math, random, struct
def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
ranges = [(0, 1), (1, 5), (-7, 3), (0, 5), (-2147483648, 2147483647), (10, 10), (4, 3)]
for seed in (1, 77, 4096):
    random.seed(seed)
    out = []
    for i in range(300):
        lo, hi = ranges[i % len(ranges)]
        out.append(lo + math.floor(random.random() * (hi - lo + 1)))
        flo, fhi = (2.0, 5.0) if i % 2 == 0 else (-1.5, 0.25)
        f = f32(random.getrandbits(32) * 2.3283063671497593e-10)
        out.append(repr(f32(flo + (fhi - flo) * f)))
    print(seed, ' '.join(str(v) for v in out))
)PY";
  const auto out = thornmere_test::RunPython(script);
  ASSERT_TRUE(out.has_value()) << "the Python model failed";
  // Must keep the order of the Python list, since both sides pick by i % 7. The full int range
  // spans 2^32 values, which doesn't fit an int. For {4, 3} the span is 0, so the result is 4.
  const int ranges[][2] = {{0, 1}, {1, 5}, {-7, 3}, {0, 5}, {INT32_MIN, INT32_MAX}, {10, 10}, {4, 3}};
  std::istringstream lines(*out);
  std::string line;
  int seeds = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    uint32_t seed;
    in >> seed;
    SeedGameRandom(seed);
    for (int i = 0; i < 300; ++i) {
      long long expectedInt;
      std::string expectedFloat;
      in >> expectedInt >> expectedFloat;
      const auto& r = ranges[i % 7];
      ASSERT_EQ(RandRange(r[0], r[1]), expectedInt) << "seed " << seed << " call " << i;
      const float f = i % 2 == 0 ? RandRangeFloat(2.0f, 5.0f) : RandRangeFloat(-1.5f, 0.25f);
      // Exact equality works because the script prints a value already rounded to single
      // precision, which stof reads back unchanged.
      ASSERT_EQ(f, std::stof(expectedFloat)) << "seed " << seed << " call " << i;
    }
    ++seeds;
  }
  // Without this count, empty output from the script would pass with nothing compared.
  EXPECT_EQ(seeds, 3);
}

TEST(RandRange, BoundsAndDrawsPerCall) {
  struct Case {
    int minimum, maximum;
    std::set<int> allowed;
  };
  // Comparing whole sets checks both directions: no value outside the range appears, and each
  // value inside it turns up within 500 draws.
  const Case cases[] = {
      {10, 10, {10}},           // equal bounds
      {1, 5, {1, 2, 3, 4, 5}},  // never 0 or 6
      {7, 6, {7}},              // maximum one below minimum
      {-3, -1, {-3, -2, -1}},
  };
  for (const Case& c : cases) {
    // Seeding again for each case lets the count below start from zero: 500 calls at two outputs
    // each make 1000, even where only one result is possible.
    SeedGameRandom(5);
    std::set<int> seen;
    for (int i = 0; i < 500; ++i) seen.insert(RandRange(c.minimum, c.maximum));
    EXPECT_EQ(seen, c.allowed) << c.minimum << ".." << c.maximum;
    ExpectConsumed(5, 1000);
  }
  SeedGameRandom(6);
  // Each starts at the opposite end of the range, so the first draws replace both.
  float lowest = 2.0f, highest = 1.0f;
  for (int i = 0; i < 2000; ++i) {
    const float f = RandRangeFloat(1.0f, 2.0f);
    lowest = std::min(lowest, f);
    highest = std::max(highest, f);
  }
  EXPECT_GE(lowest, 1.0f);
  EXPECT_LT(highest, 2.0f);
  // A float takes one output per call, against two for an integer.
  ExpectConsumed(6, 2000);
}

// The start-up step: the game's generator takes the platform's next number
// as a classic seed, and scripts reach RandRange through the window
// manager's script.
class InitRandRangeTest : public wtest::ManagerTest {
 protected:
  // Hands the manager a real window script, so the function that InitRandRange registers can be
  // called from Lua.
  struct RealScript : wtest::FakeScript {
    TWindowScript window;
    TWindowScript* GetWindowScript() override { return &window; }
  };
  void SetUp() override {
    wtest::ManagerTest::SetUp();
    manager->SetScript(&real);
  }
  void TearDown() override {
    // real belongs to this class and is destroyed before the base's members, so the manager gets
    // the base's script back first.
    if (manager) manager->SetScript(&script);
    wtest::ManagerTest::TearDown();
  }
  // The fixed clock and start time make two platforms built from these options give the same first
  // number.
  TPlatformOptions Options() {
    TPlatformOptions options;
    options.time = &clock;
    options.startTime = 424242;
    return options;
  }
  // The platform's first number for the start time of Options().
  uint32_t FirstPlatformNumber() {
    TPlatform twin(Options());
    return twin.Random();
  }
  lua_State* L() { return real.window.GetState(); }
  // The script's RandRange(a, b) as a number, and RandRange(lo, hi) on a
  // twin of the generator as it was before the call.
  void ExpectScriptCall(const std::string& args, int lo, int hi) {
    // Rewinds the generator to replay the call in C++, then puts back the state the script left,
    // so repeated calls move on to new numbers.
    const TMersenneTwister before = GetGameRandom();
    ASSERT_EQ(script_test::RunLua(L(), "result = RandRange(" + args + ")"), "") << args;
    const TMersenneTwister after = GetGameRandom();
    GetGameRandom() = before;
    const int want = RandRange(lo, hi);
    EXPECT_EQ(script_test::Global(L(), "result"), std::to_string(want)) << args;
    GetGameRandom() = after;
  }
  RealScript real;
};

TEST_F(InitRandRangeTest, SeedsFromThePlatformsNextNumberLikePythonsClassicSeeding) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  const uint32_t seed = FirstPlatformNumber();
  GetGameRandom().Seed(1);  // something else first
  {
    // The platform is gone after this block, yet the seeded generator and the script function are
    // used below.
    TPlatform platform(Options());
    InitRandRange();
  }
  // Python's generator with the state of the classic one-word seeding.
  const char* const script = R"PY(
import random, sys
seed = int(open(sys.argv[1]).read())
mt = [seed]
for i in range(1, 624):
    mt.append((1812433253 * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i) & 0xffffffff)
r = random.Random()
r.setstate((3, tuple(mt) + (624,), None))
print(' '.join(str(1 + int(r.random() * 1000)) for _ in range(20)))
)PY";
  // The 624 after the state words marks them all as used, so the first draw makes a new block, as
  // after a fresh seeding.
  const auto out = thornmere_test::RunPython(script, std::to_string(seed));
  ASSERT_TRUE(out.has_value());
  std::string got;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(script_test::RunLua(L(), "result = RandRange(1, 1000)"), "");
    got += (i ? " " : "") + script_test::Global(L(), "result");
  }
  EXPECT_EQ(got + "\n", *out) << "seed " << seed;
}

TEST_F(InitRandRangeTest, ScriptArgumentsAreTruncatedAndSaturated) {
  TPlatform platform(Options());
  InitRandRange();
  ASSERT_EQ(script_test::Global(L(), "RandRange"), "<function>");
  // Truncation goes towards zero, so -0.5 becomes 0 and not -1. Not-a-number and missing arguments
  // read 0, which makes "5" the reversed range 5 to 0.
  struct Case {
    const char* args;
    int lo, hi;
  } cases[] = {
      {"1.9, 4.9", 1, 4},
      {"-1.9, -0.5", -1, 0},
      {"-1e300, 1e300", INT32_MIN, INT32_MAX},
      {"1e300, 1e300", INT32_MAX, INT32_MAX},
      {"0/0, 0/0", 0, 0},
      {"0/0, 3", 0, 3},
      {"5", 5, 0},
      {"", 0, 0},
  };
  // One draw could agree by chance, as -1 to 0 has only two results; twenty in a row hardly can.
  for (const Case& c : cases)
    for (int i = 0; i < 20; ++i) ExpectScriptCall(c.args, c.lo, c.hi);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(script_test::RunLua(L(), "result = RandRange(1.9, 4.9)"), "");
    seen.insert(script_test::Global(L(), "result"));
  }
  EXPECT_EQ(seen, (std::set<std::string>{"1", "2", "3", "4"}));
}

TEST_F(InitRandRangeTest, WithoutPlatformOrScriptItSaysSoAndKeepsGoing) {
  manager->SetScript(&script);
  // The twin has the same seed, so a new seed or a single draw inside InitRandRange would show in
  // the next output.
  GetGameRandom().Seed(99);
  TMersenneTwister want;
  want.Seed(99);
  InitRandRange();
  EXPECT_EQ(GetGameRandom().Next(), want.Next()) << "no platform: the seed stays";
}

}  // namespace
