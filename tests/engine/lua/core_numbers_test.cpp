// Text <-> number conversions: the strict narrow reader, the wide reader with
// hexadecimal floats and "%.14g" output, checked against Python's float
// parsing and formatting.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lua/numbers.h"
#include "tests/engine/lua/core_support.h"

namespace {

// The text is a std::string passed on with its size, so a row can hold a NUL inside it. The value
// is compared just for rows marked as numbers.
struct NarrowCase {
  std::string text;
  bool is_number;
  double value;
};

TEST(NumberReader, NarrowTextFollowsTheStrictDecimalRules) {
  const double inf = HUGE_VAL;
  const std::vector<NarrowCase> cases = {
      {"1", true, 1},
      {" 1", true, 1},  // leading blanks are skipped
      {"1 ", true, 1},  // and trailing ones too
      {"\t-2.5\n", true, -2.5},
      {"+3", true, 3},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"00012", true, 12},
      {"1e2", true, 100},
      {"1E+2", true, 100},
      {"25e-2", true, 0.25},
      {"0.1", true, 0.1},
      {"1e400", true, inf},
      {"-1e400", true, -inf},
      {"1e-400", true, 0},
      {"0e999999999999", true, 0},
      {"0x10", false, 0},  // the C library would read 16
      {"0X1p4", false, 0},
      {"0x", false, 0},
      {"inf", false, 0},  // the C library would read infinity
      {"-inf", false, 0},
      {"infinity", false, 0},
      {"nan", false, 0},
      {"NAN(123)", false, 0},
      {"1,5", false, 0},  // no locale separator
      {"1.5.2", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"- 1", false, 0},
      {"1 2", false, 0},
      {"1d", false, 0},
      {std::string("1\0", 2), false, 0},
  };
  for (const auto& c : cases) {
    lua_Number n = -12345;
    bool ok = luaO_str2d(c.text.data(), c.text.size(), &n);
    EXPECT_EQ(ok, c.is_number) << "text \"" << c.text << "\"";
    // When a text is refused, what the reader left in n is not checked, so the zeros in those rows
    // are mere fillers.
    if (ok && c.is_number) {
      EXPECT_EQ(n, c.value) << "text \"" << c.text << "\"";
      // Zeros of either sign compare equal, so the sign needs its own check: "1e-400" must
      // underflow to +0, not -0.
      EXPECT_EQ(std::signbit(n), std::signbit(c.value)) << "text \"" << c.text << "\"";
    }
  }
}

TEST(NumberReader, NarrowDecimalsRoundLikePythonFloat) {
  std::mt19937 rng(20240611);
  std::vector<std::string> texts;
  // Zero digits give an empty string, so a text may end in a bare point such as "12.", which the
  // reader must accept.
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; i++) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
  };
  for (int i = 0; i < 1500; i++) {
    std::string s;
    if (rng() % 4 == 0) s.push_back('-');
    s += digits(1 + static_cast<int>(rng() % 20));
    if (rng() % 2) s += "." + digits(static_cast<int>(rng() % 20));
    // The cast to int comes before the subtraction, since the generator's result is unsigned.
    // Exponents run from -320 to 319, and with up to 20 digits in front the values reach both the
    // subnormal numbers and infinity.
    if (rng() % 2) s += "e" + std::to_string(static_cast<int>(rng() % 640) - 320);
    texts.push_back(s);
  }
  std::ostringstream prog;
  prog << "import struct\nfor s in [";
  for (const auto& t : texts) prog << "'" << t << "',";
  // Python prints the bits of each double as 16 hex digits, 3ff0000000000000 for 1.0, so no second
  // decimal conversion can hide or add a rounding error.
  prog << "]:\n    print('%016x' % struct.unpack('<Q', struct.pack('<d', float(s)))[0])\n";
  std::istringstream out(core_test::RunPython(prog.str()));
  for (const auto& t : texts) {
    std::string hex;
    // Results are matched to texts by position alone, so the test stops at a missing one.
    ASSERT_TRUE(static_cast<bool>(out >> hex)) << "python gave too few results";
    std::uint64_t expected = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), expected, 16);
    lua_Number n = 0;
    ASSERT_TRUE(luaO_str2d(t.data(), t.size(), &n)) << t;
    // Comparing bits catches an error in the last place and tells -0 from 0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(n), expected) << t;
  }
}

struct WideCase {
  std::u16string text;
  bool is_number;
  double value;
};

TEST(NumberReader, WideTextReadsDecimalAndHexadecimalForms) {
  const std::vector<WideCase> cases = {
      {u"0x1F", true, 31},    {u"0X1f", true, 31},
      {u"0x1.8p1", true, 3},  {u"0x1.8P-1", true, 0.75},
      {u"0x.8", true, 0.5},   {u"0x1p1", false, 0},  // no fraction point: the exponent is not read
      {u"0x10", true, 16},    {u"0x", true, 0},
      {u"1e2", true, 100},    {u"-2.5", true, -2.5},
      {u"+7", true, 7},       {u"1 ", true, 1},
      {u"7\t\n", true, 7},    {u" 1", false, 0},  // leading blanks are not skipped
      {u"-", true, -0.0},     {u".", true, 0},
      {u"5e", true, 5},       {u"1e-2", true, 0.01},
      {u"", false, 0},        {u"x", false, 0},
      {u"1x", false, 0},      {u"7\u00a0", false, 0},  // no-break space is not white space here
      {u"7\u3000", false, 0}, {std::u16string(u"1\0", 2), false, 0},
  };
  for (const auto& c : cases) {
    lua_Number n = -12345;
    bool ok = luaO_wstr2d(c.text.data(), c.text.size(), &n);
    // Narrowing each unit to a char loses the high byte, which is harmless because the result goes
    // just into failure messages.
    std::string shown(c.text.begin(), c.text.end());
    EXPECT_EQ(ok, c.is_number) << "text \"" << shown << "\"";
    if (ok && c.is_number) {
      EXPECT_EQ(n, c.value) << "text \"" << shown << "\"";
      // The "-" row depends on this: it must give -0.0, which the comparison above cannot tell
      // from 0.
      EXPECT_EQ(std::signbit(n), std::signbit(c.value)) << "text \"" << shown << "\"";
    }
  }
}

TEST(NumberReader, WideReaderReportsWhereItStopped) {
  const std::u16string text = u"0x1p1";
  // The starting value matches neither expected count, so a reader that failed to store one would
  // be noticed.
  std::size_t consumed = 99;
  EXPECT_EQ(lua_wstr2number(text.data(), text.size(), &consumed), 1.0);
  EXPECT_EQ(consumed, 3u);  // stopped at 'p'
  const std::u16string dec = u"12.5e1xyz";
  EXPECT_EQ(lua_wstr2number(dec.data(), dec.size(), &consumed), 125.0);
  // "12.5e1" is six units long; the exponent is taken in and "xyz" is left.
  EXPECT_EQ(consumed, 6u);
}

TEST(NumberReader, WideHexFloatsMatchPythonFromhex) {
  std::mt19937 rng(77);
  const char* hexdigits = "0123456789abcdefABCDEF";
  std::vector<std::string> texts;
  for (int i = 0; i < 800; i++) {
    std::string s = (rng() % 2) ? "0x" : "0X";
    // With up to 6 digits before the point and 1 to 7 after it, there is at least one digit for
    // fromhex to accept. At most 13 digits make 52 bits, which fit a double's significand, so
    // these values need no rounding.
    int ni = static_cast<int>(rng() % 7), nf = 1 + static_cast<int>(rng() % 7);
    for (int k = 0; k < ni; k++) s.push_back(hexdigits[rng() % 22]);
    // The point is written every time because the wide reader does not read an exponent without
    // one.
    s.push_back('.');
    for (int k = 0; k < nf; k++) s.push_back(hexdigits[rng() % 22]);
    s.push_back((rng() % 2) ? 'p' : 'P');
    int e = static_cast<int>(rng() % 200) - 100;
    if (e >= 0 && rng() % 2) s.push_back('+');
    s += std::to_string(e);
    texts.push_back(s);
  }
  std::ostringstream prog;
  prog << "import struct\nfor s in [";
  for (const auto& t : texts) prog << "'" << t << "',";
  prog << "]:\n    print('%016x' % struct.unpack('<Q', struct.pack('<d', float.fromhex(s)))[0])\n";
  std::istringstream out(core_test::RunPython(prog.str()));
  for (const auto& t : texts) {
    std::string hex;
    ASSERT_TRUE(static_cast<bool>(out >> hex)) << "python gave too few results";
    std::uint64_t expected = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), expected, 16);
    std::u16string wide(t.begin(), t.end());
    lua_Number n = 0;
    ASSERT_TRUE(luaO_wstr2d(wide.data(), wide.size(), &n)) << t;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(n), expected) << t;
  }
}

TEST(NumberFormat, FourteenSignificantDigitsLikePython) {
  std::mt19937_64 rng(99);
  // Several values sit where %g changes its form: 1e-4 prints as 0.0001 but 1e-5 as 1e-05, and
  // 1e14 already needs an exponent at 14 digits. 123456789012345 has 15 digits, so one must be
  // rounded away.
  std::vector<double> values = {0.0,      1.0,
                                -1.0,     0.1,
                                1.0 / 3,  1e15,
                                1e14,     123456789012345.0,
                                1e-5,     1e-4,
                                2.5e-310, 1.7976931348623157e308,
                                100,      3.14159265358979};
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 1500; i++) {
    double v;
    // The three kinds are random bit patterns of any magnitude, fractions scaled by 1e-20 to 1e19,
    // and whole numbers from -1000000 to 999999.
    switch (i % 3) {
      case 0: v = std::bit_cast<double>(rng()); break;
      case 1: v = unit(rng) * std::pow(10.0, static_cast<double>(rng() % 40) - 20); break;
      default: v = static_cast<double>(static_cast<std::int64_t>(rng() % 2000000) - 1000000); break;
    }
    // Random bits can form infinities and NaNs. They are dropped here because Python prints a NaN
    // without its sign, while the formatter is expected to write "-nan".
    if (std::isfinite(v)) values.push_back(v);
  }
  std::ostringstream prog;
  prog << "import struct\nfor b in [";
  // The doubles travel as integers holding their bits, so Python formats exactly the same values.
  for (double v : values) prog << std::bit_cast<std::uint64_t>(v) << ",";
  prog << "]:\n    print('%.14g' % struct.unpack('<d', struct.pack('<Q', b))[0])\n";
  std::istringstream out(core_test::RunPython(prog.str()));
  for (double v : values) {
    std::string expected;
    ASSERT_TRUE(static_cast<bool>(out >> expected)) << "python gave too few results";
    char buf[LUAI_MAXNUMBER2STR];
    int len = luaO_num2str(v, buf);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(len)), expected);
    char16_t wbuf[LUAI_MAXNUMBER2STR];
    int wlen = luaO_num2wstr(v, wbuf);
    EXPECT_EQ(std::string(wbuf, wbuf + wlen), expected);
    // The returned length leaves out the terminator, which must stand right after the text.
    EXPECT_EQ(wbuf[wlen], u'\0');
  }
}

TEST(NumberFormat, SpecialValuesReadLikeTheCLibrary) {
  const std::vector<std::pair<double, std::string>> cases = {
      {HUGE_VAL, "inf"}, {-HUGE_VAL, "-inf"}, {std::nan(""), "nan"}, {-std::nan(""), "-nan"},
      {-0.0, "-0"},      {1e100, "1e+100"},   {1e-100, "1e-100"}};
  for (const auto& [v, text] : cases) {
    char buf[LUAI_MAXNUMBER2STR];
    luaO_num2str(v, buf);
    // Building the string without a length relies on the terminator in the narrow buffer.
    EXPECT_EQ(std::string(buf), text);
  }
}

TEST(NumberFormat, DecimalPointIgnoresTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the query
  // returned.
  std::string saved = old ? old : "C";
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                  std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  char buf[LUAI_MAXNUMBER2STR];
  luaO_num2str(2.5, buf);
  lua_Number n = 0;
  bool comma_reads = luaO_str2d("2,5", &n);
  bool point_reads = luaO_str2d("2.5", &n);
  // The locale belongs to the whole process, so it is put back before the checks, and other tests
  // do not run under it.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(std::string(buf), "2.5");
  EXPECT_FALSE(comma_reads);
  EXPECT_TRUE(point_reads);
  EXPECT_EQ(n, 2.5);
  if (!switched) GTEST_LOG_(INFO) << "no comma locale installed; checked in the C locale only";
}

TEST(NumberConversion, DoubleToIntTruncatesAndSaturates) {
  const std::vector<std::pair<double, int>> cases = {{2.9, 2},
                                                     {-2.9, -2},
                                                     {1e20, INT_MAX},
                                                     {-1e20, INT_MIN},
                                                     {HUGE_VAL, INT_MAX},
                                                     {-HUGE_VAL, INT_MIN},
                                                     {std::nan(""), 0},
                                                     {2147483647.5, INT_MAX},
                                                     {-2147483648.0, INT_MIN}};
  // A plain cast is undefined for NaN and for values outside int's range, so those results are
  // fixed here. 2147483647.5 is still in range once its fraction is cut off, and -2147483648.0 is
  // INT_MIN itself.
  for (const auto& [v, expected] : cases) EXPECT_EQ(luaO_num2int(v), expected) << v;
}

}  // namespace
