// MT19937 checked against independent generators: the C++ library's
// std::mt19937 for single-word seeding, and Python's random module (its
// seed(int) uses key seeding on the integer's 32-bit words) for key seeding
// and 53-bit doubles.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "tests/support/source_dir.h"

namespace {

const char* const kPython = "/usr/bin/python3";

// RunOracle appends to both vectors, so a caller hands in a fresh one. The doubles are kept as
// whole numbers because an integer below 2^53 passes through text and back without rounding.
struct OracleRun {
  std::vector<uint32_t> ints;
  std::vector<uint64_t> doubles;  // random() * 2^53
};

// Runs the Python oracle; fails the calling test when it does not answer.
bool RunOracle(const std::vector<uint32_t>& key, int ints, int doubles, OracleRun* out) {
  std::string cmd = std::string(kPython) + " " + thornmere_test::SourceDir() +
                    "/tests/data/core/mt_oracle.py " + std::to_string(ints) + " " + std::to_string(doubles);
  // A space, up to eight hex digits and the terminator take ten bytes, so a 32-bit word always
  // fits.
  char word[16];
  for (uint32_t w : key) {
    std::snprintf(word, sizeof word, " %x", static_cast<unsigned>(w));
    cmd += word;
  }
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[64];
  int n = 0;
  // Integers come first and doubles after them, one number to a line, so the running count n alone
  // decides which vector a line belongs to.
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const unsigned long long v = std::strtoull(line, nullptr, 10);
    if (n < ints) {
      out->ints.push_back(static_cast<uint32_t>(v));
    } else {
      out->doubles.push_back(v);
    }
    ++n;
  }
  // The exit status is known once the pipe is closed. The line count is checked as well, so an
  // oracle that stops halfway counts as a failure and no test compares against a short list.
  const int status = pclose(pipe);
  return status == 0 && n == ints + doubles;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper
// function it would leave the helper while the test ran on.
#define REQUIRE_PYTHON()                                                         \
  do {                                                                           \
    if (!std::filesystem::exists(kPython)) GTEST_SKIP() << kPython << " absent"; \
  } while (0)

// Tests give this key to the oracle and leave their own TMersenneTwister unseeded, so it must
// match whatever the default constructor seeds with.
const std::vector<uint32_t> kDefaultKey = {0xd4c4cf4bu, 0x3e2019a7u, 0xe6489797u, 0x5746fcb5u};

}  // namespace

TEST(MersenneTwister, SeedGivesTheReferenceFirstOutput) {
  TMersenneTwister mt;
  mt.Seed(5489);
  EXPECT_EQ(mt.Next(), 3499211612u);
}

TEST(MersenneTwister, SeedMatchesTheLibraryGeneratorAcrossRegenerations) {
  // Zero, the top bit alone and all bits set exercise the 32-bit wraparound in the seeding
  // arithmetic.
  for (uint32_t seed : {0u, 1u, 5489u, 19650218u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    TMersenneTwister mt;
    mt.Seed(seed);
    std::mt19937 reference(seed);
    // Runs through three full blocks of the state and five outputs into the fourth, so errors that
    // show up after a regeneration are caught too.
    for (int i = 0; i < 3 * TMersenneTwister::kWords + 5; ++i) {
      ASSERT_EQ(mt.Next(), reference()) << "output " << i;
    }
  }
}

TEST(MersenneTwister, TenThousandthOutputOfSeed5489) {
  // The value the C++ standard requires of a default-seeded mt19937.
  TMersenneTwister mt;
  mt.Seed(5489);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = mt.Next();
  EXPECT_EQ(v, 4123659995u);
}

TEST(MersenneTwister, DefaultGeneratorsRepeatTheSameSequence) {
  TMersenneTwister a;
  TMersenneTwister b;
  // The draws alternate, so two generators sharing one state would differ at the first comparison.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST(MersenneTwister, ReseedingRestartsTheSequence) {
  TMersenneTwister mt;
  mt.Seed(42);
  const uint32_t first = mt.Next();
  // 700 draws go past the 624-word state, so reseeding has to restore the read position as well as
  // the words.
  for (int i = 0; i < 700; ++i) mt.Next();
  mt.Seed(42);
  EXPECT_EQ(mt.Next(), first);
}

TEST(MersenneTwister, DefaultSeedMatchesPython) {
  REQUIRE_PYTHON();
  OracleRun py;
  ASSERT_TRUE(RunOracle(kDefaultKey, 1500, 0, &py));
  TMersenneTwister mt;
  for (size_t i = 0; i < py.ints.size(); ++i) ASSERT_EQ(mt.Next(), py.ints[i]) << "output " << i;
}

TEST(MersenneTwister, SeedArrayMatchesPythonSeed) {
  REQUIRE_PYTHON();
  std::vector<std::vector<uint32_t>> keys = {
      {0u},  // Python seeds 0 with the one-word key 0
      {5489u}, {1u}, {0xFFFFFFFFu}, {0x12345678u, 0x9abcdef0u}, {0x0u, 0x0u, 0x1u},
  };
  // Keys longer than the state take the longer mixing loop.
  std::vector<uint32_t> longKey;
  // The product wraps modulo 2^32, and the odd multiplier keeps the 700 words distinct.
  for (uint32_t i = 0; i < 700; ++i) longKey.push_back(i * 2654435761u + 1u);
  keys.push_back(longKey);
  for (const auto& key : keys) {
    SCOPED_TRACE(testing::Message() << key.size() << "-word key starting " << key[0]);
    OracleRun py;
    ASSERT_TRUE(RunOracle(key, 700, 0, &py));
    TMersenneTwister mt;
    mt.SeedArray(key.data(), static_cast<int>(key.size()));
    for (size_t i = 0; i < py.ints.size(); ++i) ASSERT_EQ(mt.Next(), py.ints[i]) << "output " << i;
  }
}

TEST(MersenneTwister, NextDoubleMatchesPythonRandom) {
  REQUIRE_PYTHON();
  OracleRun py;
  // The three integers make the doubles start at an odd output. As each double takes two outputs,
  // one of them uses outputs 623 and 624 counted from 0, the last of one block and the first of
  // the next.
  ASSERT_TRUE(RunOracle(kDefaultKey, 3, 1000, &py));
  TMersenneTwister mt;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mt.Next(), py.ints[i]);
  for (size_t i = 0; i < py.doubles.size(); ++i) {
    const double d = mt.NextDouble();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    // Both the conversion and the division by 2^53 are exact, so plain equality is the right
    // comparison here.
    ASSERT_EQ(d, static_cast<double>(py.doubles[i]) / 9007199254740992.0) << "double " << i;
  }
}

TEST(MersenneTwister, EmptyKeySeedsLikeTheWordZero) {
  TMersenneTwister zero;
  const uint32_t word = 0;
  zero.SeedArray(&word, 1);
  TMersenneTwister empty;
  // With a count of 0 the null pointer must not be read; a negative count has to end in the same
  // state.
  empty.SeedArray(nullptr, 0);
  TMersenneTwister negative;
  negative.SeedArray(&word, -3);
  for (int i = 0; i < 700; ++i) {
    const uint32_t expected = zero.Next();
    ASSERT_EQ(empty.Next(), expected);
    ASSERT_EQ(negative.Next(), expected);
  }
}

TEST(MersenneTwister, RandomFloatMatchesPythonAndStaysBelowOne) {
  EXPECT_EQ(TMersenneTwister::UnitFloat(0), 0.0f);
  EXPECT_LT(TMersenneTwister::UnitFloat(0xFFFFFFFFu), 1.0f);
  // The largest input comes closest to 1 and must round down to 0.99999994f, the last float below
  // 1.
  EXPECT_EQ(TMersenneTwister::UnitFloat(0xFFFFFFFFu), 0.99999994f);
  REQUIRE_PYTHON();
  // Python's random.seed(n) keys the generator like SeedArray of the word n;
  // the float is the output times 2.3283063671497593e-10 rounded to float32.
  const char* const script =
      "import random, struct\n"
      "for seed in (0, 1, 5489, 4294967295):\n"
      "    random.seed(seed)\n"
      "    for _ in range(700):\n"
      "        v = random.getrandbits(32) * 2.3283063671497593e-10\n"
      "        print(seed, struct.unpack('<I', struct.pack('<f', v))[0])\n";
  // The shell receives the script in double quotes, which is why the Python text uses single
  // quotes throughout.
  std::string cmd = std::string(kPython) + " -c \"" + script + "\"";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  TMersenneTwister mt;
  // No seed equals -1, so the first line read always seeds the generator. The wide type keeps
  // 4294967295 from turning into -1.
  long long current = -1;
  int lines = 0;
  unsigned long long seed = 0;
  unsigned long long bits = 0;
  while (std::fscanf(pipe, "%llu %llu", &seed, &bits) == 2) {
    if (static_cast<long long>(seed) != current) {
      current = static_cast<long long>(seed);
      const uint32_t word = static_cast<uint32_t>(seed);
      mt.SeedArray(&word, 1);
    }
    const float f = mt.RandomFloat();
    // Comparing bit patterns leaves no tolerance: a float one rounding step off fails.
    uint32_t got;
    std::memcpy(&got, &f, sizeof got);
    ASSERT_EQ(got, bits) << "seed " << seed << " draw " << lines % 700;
    ASSERT_LT(f, 1.0f);
    ++lines;
  }
  EXPECT_EQ(pclose(pipe), 0);
  // The loop ends quietly at the first line it cannot read, so this count is what notices missing
  // output.
  EXPECT_EQ(lines, 4 * 700);
}
