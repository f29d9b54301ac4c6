// Value parsers and string helpers: the documented cases, and the number
// scanner against a Python regular-expression model on seeded strings.
#include "game/framework/data/parsers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/python_oracle.h"

namespace {

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 are equal as floats but
// differ here, and a NaN would match itself if its bits agree. The copy through memcpy reads the
// bits without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Copies the pieces into std::string so that a whole result can be compared with an expected
// vector in one check.
std::vector<std::string> Split(const char* text, const char* separator, bool removeSpace) {
  std::vector<TString> pieces;
  SplitString(text, separator, pieces, removeSpace);
  std::vector<std::string> out;
  for (const TString& p : pieces) out.emplace_back(p.CStr());
  return out;
}

}  // namespace

// A run is a stretch of signs and digits that is used up whole, even when only its start is read:
// after "3-4" gives 3, the next call finds just " x" and returns the fallback. A lone sign is
// still a run, so it reads 0 and not -99.
TEST(NumberScanner, IntegersOneAfterAnother) {
  struct Case {
    const char* text;
    std::vector<int> expected;  // successive NextInt(-99)
  } cases[] = {
      {"  -12,5", {-12, 5, -99}},
      {"abc", {-99, -99}},
      {"", {-99}},
      {"3-4 x", {3, -99}},  // one run "3-4" reads as 3
      {"- + 7", {0, 0, 7, -99}},
      {"1.5;2", {1, 5, 2, -99}},  // the point separates integers
      {"99999999999 -99999999999", {2147483647, -2147483647 - 1, -99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One scanner serves the whole case, because each call continues where the last one stopped.
    // The closing -99 in each list shows that nothing is left to read.
    cNumberScanner scanner(c.text);
    for (int expected : c.expected) EXPECT_EQ(scanner.NextInt(-99), expected);
  }
  cNumberScanner none("abc");
  none.NextInt(0);
  EXPECT_EQ(none.Position(), 0);  // no number: the position stays
}

// Here the point and the exponent letter belong to the run, so "1.5e2" is one number, 150, where
// the integer scanner would stop at the point. Out of range values become infinity or 0 and not
// the fallback.
TEST(NumberScanner, RealsOneAfterAnother) {
  struct Case {
    const char* text;
    std::vector<float> expected;  // successive NextFloat(-1)
  } cases[] = {
      {"1.5e2;x", {150.0f, -1.0f}},
      {"0.25, -3", {0.25f, -3.0f, -1.0f}},
      {".5E1 e", {5.0f, 0.0f, -1.0f}},  // a lone "e" is a run that reads 0
      {"1e999 1e-999", {INFINITY, 0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cNumberScanner scanner(c.text);
    for (float expected : c.expected) EXPECT_EQ(scanner.NextFloat(-1.0f), expected);
  }
}

// Parts missing from the text are filled in by type: a point takes them from the given default, so
// "7" over (3, 4) is (7, 4); a vector takes 0; a colour takes 0 for red, green and blue and 1 for
// alpha. Colour bytes are divided by 255.
TEST(ValueParsers, PointsVectorsAndColours) {
  EXPECT_EQ(ParsePoint("7", TPoint(3, 4)), TPoint(7, 4));
  EXPECT_EQ(ParsePoint("", TPoint(3, 4)), TPoint(3, 4));
  EXPECT_EQ(ParsePoint("10,-20", TPoint(3, 4)), TPoint(10, -20));
  EXPECT_EQ(ParseVec2("1.5,  -2.25"), TVec2(1.5f, -2.25f));
  EXPECT_EQ(ParseVec2("8"), TVec2(8.0f, 0.0f));
  EXPECT_EQ(ParseColor(""), TColor(0, 0, 0, 1));
  EXPECT_EQ(ParseColor("255,128,0"), TColor(1, 128.0f / 255.0f, 0, 1));
  EXPECT_EQ(ParseColor("0 0 0 128"), TColor(0, 0, 0, 128.0f / 255.0f));
  // No clamping: 510 is 2 and a negative byte wraps as an unsigned number.
  EXPECT_EQ(ParseColor("510").r, 2.0f);
  EXPECT_EQ(ParseColor("-1").r, 4294967295.0f / 255.0f);
}

TEST(StringHelpers, SuffixDirectoryAndDefault) {
  EXPECT_STREQ(EnsureSuffix("icon", ".png").CStr(), "icon.png");
  EXPECT_STREQ(EnsureSuffix("icon.png", ".png").CStr(), "icon.png");
  EXPECT_STREQ(EnsureSuffix("", ".png").CStr(), ".png");
  // The whole suffix has to match, dot included, so "png" does not count as already ending in
  // ".png".
  EXPECT_STREQ(EnsureSuffix("png", ".png").CStr(), "png.png");
  EXPECT_STREQ(StripDirectory("a/b/c.png").CStr(), "c.png");
  EXPECT_STREQ(StripDirectory("c.png").CStr(), "c.png");
  EXPECT_STREQ(StripDirectory("dir/").CStr(), "");
  EXPECT_STREQ(StringOrDefault("", "d").CStr(), "d");
  EXPECT_STREQ(StringOrDefault("x", "d").CStr(), "x");
}

// A separator at the very end opens no further piece: "a, b,,c," gives four pieces, the empty one
// coming from the doubled comma. With removeSpace each piece loses its first space wherever it
// stands, so " a b " becomes "a b ".
TEST(StringHelpers, SplitStringPieces) {
  using V = std::vector<std::string>;
  struct Case {
    const char *text, *separator;
    bool removeSpace;
    V expected;
  } cases[] = {
      {"a, b,,c,", ",", true, V{"a", "b", "", "c"}},
      {"a  b", "x", true, V{"a b"}},  // one space only
      {" a b ", ",", true, V{"a b "}},
      {"a, b", ",", false, V{"a", " b"}},
      {"", ",", false, V{}},
      {",", ",", false, V{""}},
      {",,", ",", false, V{"", ""}},
      {"a::b", "::", false, V{"a", ":b"}},  // the search resumes one byte after the separator began
      {"abc", "", false, V{"abc"}},         // an empty separator gives the whole text
      {"a b", "", true, V{"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + c.separator);
    EXPECT_EQ(Split(c.text, c.separator, c.removeSpace), c.expected);
  }
  std::vector<TString> list = {"kept"};
  SplitString("x,y", ",", list, false);
  ASSERT_EQ(list.size(), 3u);  // appends to what the list holds
  EXPECT_STREQ(list[0].CStr(), "kept");
}

// Seeded strings over number bytes and separators; Python's re module finds
// the runs, and a regular expression of an optional sign and digits (or a
// real number's mantissa and exponent) reads each one, rounded to float32.
TEST(NumberScanner, MatchesARegexModelOnSeededStrings) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  // The sign and digits are optional in both patterns, so a run such as "+-3" still matches and
  // reads 0. A lone "-" gives 0.0 but "-0" gives -0.0, which the bit comparison tells apart.
  // struct.pack raises OverflowError for a finite value past float32, such as 1e39, and the model
  // turns that into infinity.
  const char* const script = R"PY(
import random, re, struct, sys
random.seed(32106)
ALPHABET = "+-0123456789.Ee ,;x"
INT_RUN = re.compile(r'[-+0-9]+')
REAL_RUN = re.compile(r'[-+0-9.Ee]+')
def to_int(run):
    m = re.match(r'([-+]?)([0-9]*)', run)
    v = int(m.group(2) or '0')
    if m.group(1) == '-':
        v = -v
    return max(-2**31, min(2**31 - 1, v))
def to_float(run):
    m = re.match(r'([-+]?)((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)?', run)
    if not m.group(2):
        return 0.0
    v = float(m.group(2))
    return -v if m.group(1) == '-' else v
def f32_bits(v):
    try:
        packed = struct.pack('<f', v)
    except OverflowError:
        packed = struct.pack('<f', float('inf') if v > 0 else float('-inf'))
    return struct.unpack('<I', packed)[0]
for i in range(10000):
    s = ''.join(random.choice(ALPHABET) for _ in range(random.randint(0, 24)))
    calls = len(s) + 1
    ints = [to_int(m.group(0)) for m in INT_RUN.finditer(s)]
    reals = [f32_bits(to_float(m.group(0))) for m in REAL_RUN.finditer(s)]
    ints += [-777] * (calls - len(ints))
    reals += [f32_bits(-777.0)] * (calls - len(reals))
    print('%s\t%s\t%s' % (s, ' '.join(map(str, ints)), ' '.join('%08x' % b for b in reals)))
)PY";
  const auto out = thornmere_test::RunPython(script);
  ASSERT_TRUE(out.has_value()) << "the regex model failed";
  std::istringstream lines(*out);
  std::string line;
  int checked = 0;
  // Whole lines are read because the text may be empty or hold spaces. Its alphabet has no tab, so
  // the first tab always ends it.
  while (std::getline(lines, line)) {
    const auto tab1 = line.find('\t');
    const auto tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos);
    const std::string text = line.substr(0, tab1);
    std::istringstream ints(line.substr(tab1 + 1, tab2 - tab1 - 1));
    std::istringstream reals(line.substr(tab2 + 1));
    // Each scanner keeps its own position, and the two split a text differently: "1.5" is two
    // integers but one real.
    cNumberScanner intScanner(TString(text.c_str()));
    cNumberScanner realScanner(TString(text.c_str()));
    // A run takes at least one byte, so a text of n bytes has at most n runs and call n + 1 must
    // return the fallback. The script pads its lists to the same count: "7" gives "7 -777".
    for (std::size_t k = 0; k <= text.size(); ++k) {
      long long expectedInt;
      std::string expectedReal;
      ints >> expectedInt;
      reals >> expectedReal;
      ASSERT_EQ(intScanner.NextInt(-777), expectedInt) << "'" << text << "' integer " << k;
      ASSERT_EQ(Bits(realScanner.NextFloat(-777.0f)), std::stoul(expectedReal, nullptr, 16))
          << "'" << text << "' real " << k;
    }
    ++checked;
  }
  // Without this count, output that was empty or cut short would pass unnoticed.
  EXPECT_EQ(checked, 10000);
}
