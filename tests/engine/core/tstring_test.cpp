/*
 * Checks TString and the free UTF-8 helpers through their results, buffer counts, capacities and
 * log lines. A table of small closures covers single operations; separate tests cover what needs
 * state over several steps, such as shared buffers, growth, ordering and the stored length. Two
 * tests feed generated input to Python and compare its output with the result here, and they are
 * skipped when no output comes back. The tests for bad formats and malformed bytes use a fixture
 * that captures the log, because an empty or zero result alone does not tell the cause. Random
 * generators have fixed seeds, so a failure repeats.
 */
#include "engine/core/tstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"

namespace {

// Copies the bytes before the first zero into a std::string, so that comparisons go by content and
// not by pointer. A stored length that disagrees with the bytes does not show up here; the tests
// that care compare Length() separately.
std::string Str(const TString& s) { return s.CStr(); }

// Turns a numeric result into text so that it fits the one expected column of the table. The long
// long parameter takes both the int positions and the unsigned lengths and code points.
std::string Num(long long v) { return std::to_string(v); }

// The literal stands for the six bytes a\b\\c, with one backslash and then a pair. Each call
// builds a new object because Replace changes its string in place.
TString Backslashes() { return TString("a\\b\\\\c"); }

// Log lines of the failure cases go to a folder of their own.
class TStringLog : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a log that never started is
  // reported as such and not as a series of missing log lines.
  void SetUp() override { ASSERT_TRUE(LogStarted()); }
};

}  // namespace

// One table over searching, replacing, cutting, formatting and UTF-8.
TEST(TString, OperationsTable) {
  // One row of the table. The work sits in a closure and runs only in the loop at the end, where a
  // mismatch is reported together with the row's description.
  struct Case {
    const char* what;
    std::function<std::string()> run;
    // Numbers are compared as decimal text. For the formatting rows the value follows from C
    // conversion rules: %hhd keeps the low byte of 300, which is 300 - 256 = 44, %hu keeps 70000 -
    // 65536 = 4464, and %u shows -1 as 4294967295.
    std::string expected;
  };
  // Shared by reference between many rows, which works because it is const: rows that change a
  // text build a TString of their own.
  const TString abc("abc");
  // In a backward search the start counts from the end: the first place tried is length - needle
  // length - start. For "c" in "abc" that is 3 - 1 - 0 = 2, a hit, while start 1 begins at index 1
  // and misses. The empty needle follows the same sum, so start 0 gives 3, which is no position in
  // the text and yields -1, and start 1 gives 2. FindFirstOf and FindFirstNotOf report a miss
  // differently: they return the length, 5 for "hello", and not -1.
  const Case cases[] = {
      // Substring
      {"Substring(3,-1) of abc is empty", [&] { return Str(abc.Substring(3, -1)); }, ""},
      {"Substring(1,10) of abc", [&] { return Str(abc.Substring(1, 10)); }, "bc"},
      {"Substring(1,1) of abc", [&] { return Str(abc.Substring(1, 1)); }, "b"},
      {"Substring count 0", [&] { return Str(abc.Substring(0, 0)); }, ""},
      {"Substring negative start", [&] { return Str(abc.Substring(-1, 2)); }, ""},
      {"Substring of empty", [] { return Str(TString().Substring(0)); }, ""},
      // Find
      {"Find c backward start 0", [&] { return Num(abc.Find("c", TString::kBackward, 0)); }, "2"},
      {"Find c backward start 1", [&] { return Num(abc.Find("c", TString::kBackward, 1)); }, "-1"},
      {"Find b forward", [&] { return Num(abc.Find("b")); }, "1"},
      {"Find bc forward from 1", [&] { return Num(abc.Find("bc", 0, 1)); }, "1"},
      {"Find ab forward from 1", [&] { return Num(abc.Find("ab", 0, 1)); }, "-1"},
      {"Find needle longer than text", [&] { return Num(abc.Find("abcd")); }, "-1"},
      {"Find start at length", [&] { return Num(abc.Find("a", 0, 3)); }, "-1"},
      {"Find negative start", [&] { return Num(abc.Find("a", 0, -1)); }, "-1"},
      {"Find in empty", [] { return Num(TString().Find("a")); }, "-1"},
      {"Find empty needle forward", [&] { return Num(abc.Find("", 0, 1)); }, "1"},
      {"Find empty needle backward start 0", [&] { return Num(abc.Find("", TString::kBackward, 0)); }, "-1"},
      {"Find empty needle backward start 1", [&] { return Num(abc.Find("", TString::kBackward, 1)); }, "2"},
      {"Find case-insensitive", [&] { return Num(TString("xABc").Find("bC", TString::kNoCase)); }, "2"},
      {"Find case-sensitive misses", [&] { return Num(TString("xABc").Find("bC")); }, "-1"},
      {"Find backward last of two", [] { return Num(TString("abab").Find("ab", TString::kBackward)); }, "2"},
      {"Find case folding is ASCII only",
       [] { return Num(TString("\xC3\x89").Find("\xC3\xA9", TString::kNoCase)); }, "-1"},
      // FindChar
      {"FindChar forward", [&] { return Num(abc.FindChar('b')); }, "1"},
      {"FindChar backward start 0", [&] { return Num(abc.FindChar('c', TString::kBackward, 0)); }, "2"},
      {"FindChar backward start 1", [&] { return Num(abc.FindChar('c', TString::kBackward, 1)); }, "-1"},
      {"FindChar backward finds a", [&] { return Num(abc.FindChar('a', TString::kBackward, 2)); }, "0"},
      {"FindChar after start", [&] { return Num(abc.FindChar('a', 0, 1)); }, "-1"},
      {"FindChar no case", [&] { return Num(abc.FindChar('B', TString::kNoCase)); }, "1"},
      {"FindChar start past end", [&] { return Num(abc.FindChar('a', 0, 5)); }, "-1"},
      // FindFirstOf / FindFirstNotOf
      {"FindFirstOf blank", [] { return Num(TString("hello world").FindFirstOf(" ")); }, "5"},
      {"FindFirstOf none", [] { return Num(TString("hello").FindFirstOf("xyz")); }, "5"},
      {"FindFirstOf from start", [] { return Num(TString("a,b,c").FindFirstOf(",", 2)); }, "3"},
      {"FindFirstOf start past end", [&] { return Num(abc.FindFirstOf("a", 7)); }, "3"},
      {"FindFirstOf of empty", [] { return Num(TString().FindFirstOf("a")); }, "0"},
      {"FindFirstNotOf", [] { return Num(TString("  \tx").FindFirstNotOf(" \t")); }, "3"},
      {"FindFirstNotOf all in set", [] { return Num(TString("aaa").FindFirstNotOf("a")); }, "3"},
      // Replace
      {"Replace every backslash by nothing",
       [] {
         // The two adjacent backslashes are separate matches, so three bytes go and "abc" is left.
         TString s = Backslashes();
         return Str(s.Replace("\\", "", TString::kReplaceAll));
       },
       "abc"},
      {"Replace first backslash only",
       [] {
         // Without kReplaceAll the work ends after the match at index 1, and the pair further on
         // stays.
         TString s = Backslashes();
         return Str(s.Replace("\\", ""));
       },
       "ab\\\\c"},
      {"Replace growing, all",
       [] {
         // The result is twice as long as the source, 3 bytes to 6, so it cannot be built within
         // the old text length.
         TString s("aaa");
         return Str(s.Replace("a", "bb", TString::kReplaceAll));
       },
       "bbbbbb"},
      {"Replace by text holding the search",
       [] {
         // The search has to go on behind the inserted text. If it looked at the replacement
         // again, each "aa" would offer new matches and the loop would not end.
         TString s("xax");
         return Str(s.Replace("a", "aa", TString::kReplaceAll));
       },
       "xaax"},
      {"Replace from a start",
       [] {
         // The match at index 0 lies before the start and is left alone. The next one at index 2
         // is replaced, and the part before the start is still in the result.
         TString s("abab");
         return Str(s.Replace("ab", "X", TString::kReplaceAll, 1));
       },
       "abX"},
      {"Replace backward first",
       [] {
         // Backward without kReplaceAll takes the last match, at index 2, where a forward call
         // would give "Xab".
         TString s("abab");
         return Str(s.Replace("ab", "X", TString::kBackward));
       },
       "abX"},
      {"Replace backward all",
       [] {
         TString s("abab");
         return Str(s.Replace("ab", "X", TString::kBackward | TString::kReplaceAll));
       },
       "XX"},
      {"Replace backward all, replacement holds search",
       [] {
         // The replacement ends with the search text, so after the change an "a" stands at index
         // 1. A backward scan that did not move wholly before the replaced place would find it
         // again and keep adding "y".
         TString s("abbb");
         return Str(s.Replace("a", "ya", TString::kBackward | TString::kReplaceAll));
       },
       "yabbb"},
      {"Replace case-insensitive",
       [] {
         // Only the comparison ignores case; the replacement goes in as written.
         TString s("Hello");
         return Str(s.Replace("h", "J", TString::kNoCase));
       },
       "Jello"},
      {"Replace empty search does nothing",
       [] {
         // Find does report a position for an empty needle, so Replace needs its own rule here: an
         // empty search would match without ever moving forward.
         TString s("abc");
         return Str(s.Replace("", "x", TString::kReplaceAll));
       },
       "abc"},
      {"Replace in empty string",
       [] {
         // A default-constructed string has no buffer, so this also covers Replace with nothing to
         // read or write.
         TString s;
         return Str(s.Replace("a", "x"));
       },
       ""},
      {"Replace absent",
       [] {
         TString s("abc");
         return Str(s.Replace("z", "x"));
       },
       "abc"},
      {"Replace with itself as search",
       [] {
         // The search argument is the very object being changed. Its bytes must stay readable
         // until the matching is finished, even though the target's buffer is rewritten.
         TString s("abc");
         return Str(s.Replace(s, "x"));
       },
       "x"},
      // Erase, case, joining
      {"Erase middle",
       [] {
         TString s("abcdef");
         s.Erase(1, 2);
         return Str(s);
       },
       "adef"},
      {"Erase count past end",
       [] {
         // Only two bytes follow index 4, so the count of 100 is cut down to what is there.
         TString s("abcdef");
         s.Erase(4, 100);
         return Str(s);
       },
       "abcd"},
      {"Erase start past end",
       [] {
         // Index 3 is the terminator and not a character, so there is nothing to remove.
         TString s("abc");
         s.Erase(3);
         return Str(s);
       },
       "abc"},
      {"MakeLower is ASCII only",
       [] {
         // C3 89 is a two-byte UTF-8 character. Both bytes lie outside ASCII and must stay as they
         // are, since changing one alone would turn it into another character or a broken one.
         TString s("AbC\xC3\x89Z");
         s.MakeLower();
         return Str(s);
       },
       "abc\xC3\x89z"},
      {"operator+", [&] { return Str(abc + TString("de") + 'f'); }, "abcdef"},
      {"append to itself",
       [] {
         // Source and target are the same buffer. The append must neither read from a buffer it
         // has already let go nor look for the source's terminator after overwriting it.
         TString s("ab");
         s += s;
         return Str(s);
       },
       "abab"},
      {"Append bytes stops at zero",
       [] {
         // The count covers five bytes, but the text ends at the zero among them, so only "ab" is
         // added.
         TString s("x");
         s.Append("ab\0cd", 5);
         return Str(s);
       },
       "xab"},
      {"bytes with a zero keep what is before it", [] { return Str(TString("ab\0cd", 5)); }, "ab"},
      {"CharAt past the end", [&] { return Num(abc.CharAt(3)); }, "0"},
      // Numbers
      {"ToInt with blanks, sign and tail", [] { return Num(TString("  -42x").ToInt()); }, "-42"},
      {"ToInt of text", [] { return Num(TString("abc").ToInt()); }, "0"},
      {"ToInt clamps", [] { return Num(TString("99999999999").ToInt()); }, Num(INT_MAX)},
      {"ToFloat", [] { return Num(static_cast<long long>(TString(" -2.5e2").ToFloat())); }, "-250"},
      {"ToFloat of text", [] { return Num(static_cast<long long>(TString("x1").ToFloat())); }, "0"},
      // Format
      {"Format mixed", [] { return Str(TString::Format("%d-%s-%c", 5, "x", 'y')); }, "5-x-y"},
      {"Format float", [] { return Str(TString::Format("%5.2f|%g", 3.14159, 0.5)); }, " 3.14|0.5"},
      {"Format hex and unsigned", [] { return Str(TString::Format("%x %X %u %o", 255, 255u, -1, 8)); },
       "ff FF 4294967295 10"},
      {"Format star width and precision", [] { return Str(TString::Format("[%*d][%.*s]", 4, 7, 2, "abc")); },
       "[   7][ab]"},
      {"Format negative star width", [] { return Str(TString::Format("[%*d]", -3, 7)); }, "[7  ]"},
      {"Format flags", [] { return Str(TString::Format("[%-4s][%+d][%05d][%#x]", "ab", 3, 42, 255)); },
       "[ab  ][+3][00042][0xff]"},
      {"Format length modifiers",
       [] { return Str(TString::Format("%hhd %hu %ld %lld %zu", 300, 70000, -5L, 1LL << 40, sizeof(int))); },
       "44 4464 -5 1099511627776 4"},
      {"Format percent", [] { return Str(TString::Format("100%%")); }, "100%"},
      {"Format null text",
       [] {
         // The variable gives the null pointer the type const char*, which makes it a text
         // argument whose value is null.
         const char* none = nullptr;
         return Str(TString::Format("%s", none));
       },
       "(null)"},
      {"Format TString and std::string",
       [] { return Str(TString::Format("%s/%s", TString("a"), std::string("b"))); }, "a/b"},
      {"Format 5000 characters", [] { return Num(TString::Format("%s", std::string(5000, 'x')).Length()); },
       "5000"},
      {"Format 4095 and 4096 characters",
       [] {
         // With the terminator the first result takes 4096 bytes and the second 4097, so the pair
         // sits on both sides of a power of two. The row checks both lengths through their sum,
         // 4095 + 4096 = 8191.
         return Num(TString::Format("%s", std::string(4095, 'x')).Length() +
                    TString::Format("%s%s", std::string(4095, 'x'), "y").Length());
       },
       "8191"},
      {"SetFormatted",
       [] {
         // The old text is replaced and not appended to.
         TString s("old");
         s.SetFormatted("%d items", 3);
         return Str(s);
       },
       "3 items"},
      // UTF-8
      {"Utf8Encode of U+FEFF writes nothing",
       [] {
         // The array starts zeroed so that the sum covers two facts: the returned count is 0 and
         // the first byte was not touched.
         char b[4] = {};
         return Num(Utf8Encode(0xFEFF, b) + b[0]);
       },
       "0"},
      {"Utf8Encode of U+FFFE, U+FFFF, U+110000",
       [] {
         // The array may stay uninitialised because only the returned counts are used, one for
         // each refused code point.
         char b[4];
         return Num(Utf8Encode(0xFFFE, b) + Utf8Encode(0xFFFF, b) + Utf8Encode(0x110000, b));
       },
       "0"},
      {"Utf8Encode of a surrogate",
       [] {
         // A lone surrogate is not refused like the values above; it gets the ordinary three-byte
         // form.
         char b[4];
         return Num(Utf8Encode(0xD800, b));
       },
       "3"},
      {"Utf8DecodeChar E2 82 AC", [] { return Num(Utf8DecodeChar("\xE2\x82\xAC")); }, Num(0x20AC)},
      {"Utf8DecodeChar of the end", [] { return Num(Utf8DecodeChar("")); }, "0"},
      {"Utf8CharLength lead bytes",
       [] {
         // Packs four results into one number, one decimal digit each: F8 counts as 4, E0 as 3, 80
         // as 1 and C2 as 2. Each text holds just the lead byte and a zero, so the length comes
         // from the lead byte alone, without a look at the bytes that should follow.
         return Num(Utf8CharLength("\xF8") * 1000 + Utf8CharLength("\xE0") * 100 +
                    Utf8CharLength("\x80") * 10 + Utf8CharLength("\xC2"));
       },
       "4312"},
      {"FromCodePoint", [] { return Str(TString::FromCodePoint(0x1F600)); }, "\xF0\x9F\x98\x80"},
      {"FromCodePoint refused", [] { return Num(TString::FromCodePoint(0xFFFF).Length()); }, "0"},
      {"Wide round trip", [] { return Str(WideToUtf8(Utf8ToWide("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"))); },
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"Wide keeps a byte-order mark", [] { return Str(WideToUtf8(u"\xFEFFx")); }, "\xEF\xBB\xBFx"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// Copying only adds a user to the buffer; the first change through one of the handles must give
// that handle a buffer of its own. UseCount makes this visible from outside.
TEST(TString, CopiesShareUntilOneChanges) {
  TString original("garden");
  TString copy = original;
  EXPECT_TRUE(copy.SharesBufferWith(original));
  EXPECT_EQ(original.UseCount(), 2);

  // Different ways of writing to a string, each of which has to detach first. A new method that
  // changes the text belongs in this list, because a forgotten detach would alter the other copies
  // without notice.
  const std::vector<std::function<void(TString&)>> changes = {
      [](TString& s) { s += TString("!"); },
      [](TString& s) { s += '!'; },
      [](TString& s) { s.WriteAt(0, "G", 1, false); },
      [](TString& s) { s.Erase(0, 1); },
      [](TString& s) { s.Replace("g", "G"); },
      [](TString& s) {
        // "garden" is lower case already, so MakeLower alone would leave the text equal and the
        // last check of the loop would fail. The Replace makes it differ.
        s.MakeLower();
        s.Replace("a", "A");
      },
      [](TString& s) {
        // Reserve comes first, so the write that follows meets a buffer which was already enlarged
        // for this handle.
        s.Reserve(100);
        s.WriteAt(-1, "x", 1, true);
      },
  };
  for (const auto& change : changes) {
    // A new copy for each change, so that each one starts from a shared buffer and not from the
    // one the previous change split off.
    TString c = original;
    change(c);
    EXPECT_FALSE(c.SharesBufferWith(original));
    // The pointer check alone is not enough: a change that wrote first and detached afterwards
    // would pass it and still spoil the original.
    EXPECT_STREQ(original.CStr(), "garden");
    EXPECT_STRNE(c.CStr(), "garden");
  }
  EXPECT_EQ(original.UseCount(), 2);  // the copies above are gone again

  TString assigned;
  assigned = original;
  TString& alias = assigned;
  assigned = alias;  // self-assignment is harmless
  // The three users are original, copy and assigned. A self-assignment that dropped its reference
  // without taking it again would leave 2.
  EXPECT_EQ(original.UseCount(), 3);
}

// Capacity counts the terminator, so "abc" has 4. Construction from a plain literal fits exactly,
// while construction with a byte count, from null or by joining gives at least 16. From there the
// need decides: 15 bytes still fit in 16, 16 bytes take 17, and Substring(1) of 18 characters
// takes 17 + 1 = 18.
TEST(TString, CapacityRules) {
  EXPECT_EQ(TString("abc").Capacity(), 4);
  EXPECT_EQ(TString("").Capacity(), 1);
  EXPECT_EQ(TString(nullptr).Capacity(), 16);
  EXPECT_EQ(TString("ab", 2).Capacity(), 16);
  EXPECT_EQ(TString("0123456789abcde", 15).Capacity(), 16);
  EXPECT_EQ(TString("0123456789abcdef", 16).Capacity(), 17);
  EXPECT_EQ(TString("0123456789abcdefgh").Substring(1).Capacity(), 18);
  EXPECT_EQ((TString("abc") + TString("d")).Capacity(), 16);

  TString reserved;
  reserved.Reserve(5);
  EXPECT_EQ(reserved.Capacity(), 16);

  // Appending grows the capacity geometrically: a text built one byte at a
  // time changes buffers a logarithmic number of times.
  TString grown("abc");
  // The old capacity is 4, and five characters with their terminator need 6. The check is a lower
  // bound, so the growth step may be larger.
  grown += TString("de");
  EXPECT_GE(grown.Capacity(), 6);
  TString built;
  // Starting last at -1, which is no capacity, makes the first buffer count as a change too.
  int capacities = 0, last = -1;
  for (int i = 0; i < 100000; ++i) {
    built += static_cast<char>('a' + i % 26);
    if (built.Capacity() != last) ++capacities;
    last = built.Capacity();
  }
  EXPECT_EQ(built.Length(), 100000u);
  // Doubling from 16 reaches 131072 after 13 steps, which is 14 different capacities for 100000
  // characters. The limit of 20 leaves a little room, while growth by a fixed amount would go far
  // beyond it.
  EXPECT_LE(capacities, 20);

  TString doubled;
  doubled.Reserve(16);
  // The temporary std::string lives until the end of the full expression, so data() stays valid
  // during the call. The 40 bytes and their terminator need 41, which is why 32 is not enough.
  EXPECT_EQ(doubled.WriteAt(-1, std::string(40, 'x').data(), 40, true), 40);
  EXPECT_EQ(doubled.Capacity(), 64);  // 16 -> 32 -> 64
  EXPECT_EQ(doubled.Length(), 40u);

  // Without a buffer CStr() still has to return a readable empty text, so callers need no null
  // check.
  TString empty;
  EXPECT_FALSE(empty.HasBuffer());
  EXPECT_STREQ(empty.CStr(), "");
  EXPECT_EQ(empty.Length(), 0u);
}

TEST(TString, WriteAtKeepsTheTextTerminated) {
  // WriteAt returns the offset behind the last byte written and not the new length: writing two
  // bytes at 1 gives 3 although the text is still six long.
  TString s("abc");
  // No terminator asked for, but the bytes run over the old end.
  EXPECT_EQ(s.WriteAt(3, "def", 3, false), 6);
  EXPECT_STREQ(s.CStr(), "abcdef");
  // Inside the text without terminator: the rest stays.
  EXPECT_EQ(s.WriteAt(1, "XY", 2, false), 3);
  EXPECT_STREQ(s.CStr(), "aXYdef");
  // With terminator.
  s.WriteAt(2, "Z", 1, true);
  // The terminator lands at index 3, right behind the Z, and cuts off the "def" that stood there.
  EXPECT_STREQ(s.CStr(), "aXZ");
  // Past the end: the gap is zero, the text still ends at the old end.
  TString t("ab");
  // Offsets 2 to 9 are the gap, "q" goes to 10, and the result is 10 + 1 = 11.
  EXPECT_EQ(t.WriteAt(10, "q", 1, false), 11);
  EXPECT_STREQ(t.CStr(), "ab");
}

TEST(TString, ComparisonOrdersEmptyFirstAndBytesUnsigned) {
  TString nullEmpty;
  // An empty text that does own a buffer, in contrast to the default-constructed one above. Both
  // must count as the same value.
  TString bufferEmpty = TString("abc").Substring(3);
  EXPECT_TRUE(bufferEmpty.HasBuffer());
  EXPECT_EQ(nullEmpty.Compare(bufferEmpty), 0);
  EXPECT_LT(nullEmpty.Compare("a"), 0);
  EXPECT_GT(TString("a").Compare(nullEmpty), 0);
  EXPECT_LT(TString("ab").Compare("abc"), 0);
  // As a signed char 0xFF would be -1 and sort before "a", which is 97.
  EXPECT_GT(TString("\xFF").Compare("a"), 0);  // unsigned
  EXPECT_TRUE(TString("a") < TString("b"));
  EXPECT_TRUE(TString("b") > TString("a"));
  EXPECT_TRUE(TString("same") == TString("same"));

  // A collation handler decides when one is registered.
  SetCollateFunction([](const char* a, const char* b) { return -std::strcmp(a, b) * 1000; });
  // The handler reverses strcmp, so "a" now sorts after "b". The factor shows that only the sign
  // of the result matters.
  EXPECT_GT(TString("a").Compare("b"), 0);
  // Asked about an empty text, the reversing handler would put it last. The result is still
  // negative, so the empty rule is applied before the handler is consulted.
  EXPECT_LT(nullEmpty.Compare("a"), 0);  // the empty rule comes first
  // The handler belongs to no single string, so it must be taken out again; otherwise later
  // comparisons in the same process would run in reverse.
  SetCollateFunction(nullptr);
  EXPECT_LT(TString("a").Compare("b"), 0);
}

TEST(TString, FormatVHandlesLongResults) {
  // A va_list can only be started inside a function with a variable argument list, so this lambda
  // supplies one. The result is built before va_end, because the list may not be read after it.
  auto viaList = [](const char* format, ...) {
    va_list args;
    va_start(args, format);
    TString s = TString::FormatV(format, args);
    va_end(args);
    return s;
  };
  EXPECT_STREQ(viaList("%d:%s", 7, "x").CStr(), "7:x");
  const std::string big(5000, 'q');
  // Passes c_str() and not the string object: arguments behind the dots of a C-style call have to
  // be plain values, unlike those of TString::Format.
  const TString s = viaList("<%s>", big.c_str());
  EXPECT_EQ(s.Length(), 5002u);
  EXPECT_EQ(std::string(s.CStr()), "<" + big + ">");
}

// A bad format gives an empty string and an error line, not a partly filled text. The five calls
// come first and the log is read once afterwards, so each expected message belongs to one of them.
TEST_F(TStringLog, FormatWithMissingOrWrongArgumentsGivesEmptyAndLogs) {
  const TString tooFew = TString::Format("%d and %d", 1);
  EXPECT_TRUE(tooFew.IsEmpty());
  const TString wrongKind = TString::Format("%s", 42);
  EXPECT_TRUE(wrongKind.IsEmpty());
  // The pointer is null, so a formatter that carried out the %n would write through it. Refusing
  // has to happen before the argument is used.
  const TString writes = TString::Format("%n", static_cast<int*>(nullptr));
  EXPECT_TRUE(writes.IsEmpty());
  const TString dangling = TString::Format("50%");
  EXPECT_TRUE(dangling.IsEmpty());
  const TString numbered = TString::Format("%1$d", 1);
  EXPECT_TRUE(numbered.IsEmpty());

  const std::string log = LogText();
  // The log line quotes the format itself, which is how a reader finds the call that caused it.
  EXPECT_NE(log.find("ERROR: TString::Format(\"%d and %d\"): too few arguments"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: TString::Format(\"%s\"): %s needs a text argument"), std::string::npos) << log;
  EXPECT_NE(log.find("%n is refused"), std::string::npos) << log;
  EXPECT_NE(log.find("format ends inside a conversion"), std::string::npos) << log;
  EXPECT_NE(log.find("numbered arguments are not supported"), std::string::npos) << log;
}

// In the list below, "\xC3" and "A" are separate literals because A is a hex digit and would
// otherwise become part of the escape.
TEST_F(TStringLog, MalformedUtf8GivesZeroAndALogLineWithoutOverread) {
  // Exact-size heap copies, so that a read past the zero trips the sanitizer.
  const std::vector<std::string> malformed = {
      std::string("\x80", 1),          // continuation byte as lead
      std::string("\xE2\x82", 2),      // cut short by the end
      std::string("\xF0\x9F\x98", 3),  // cut short by the end
      std::string("\xC3"
                  "A",
                  2),  // second byte without its top bit
      std::string("\xFF", 1),
  };
  for (const std::string& bytes : malformed) {
    // One byte more than the text for its terminator and nothing behind it. Reading on in a
    // std::string's own storage might go unnoticed, since that can be larger than its content.
    std::unique_ptr<char[]> exact(new char[bytes.size() + 1]);
    std::memcpy(exact.get(), bytes.c_str(), bytes.size() + 1);
    // Zero is also the answer at the end of a text, so only the log line tells the two apart.
    EXPECT_EQ(Utf8DecodeChar(exact.get()), 0u);
    const std::u16string wide = Utf8ToWide(TString(exact.get()));
    EXPECT_FALSE(wide.empty());
    // The wide conversion does not give up on a bad sequence; it puts the replacement character
    // U+FFFD in its place.
    EXPECT_EQ(wide[0], u'\xFFFD');
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("ERROR: Utf8DecodeChar: malformed UTF-8 sequence at byte 0 (lead byte 0x80)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: Utf8ToWide: malformed UTF-8 sequence at byte 0 (lead byte 0xe2)"),
            std::string::npos)
      << log;
}

// Encoding and decoding agree with Python's UTF-8 codec on valid input, and
// the wide conversions with its UTF-16 codec.
TEST(TString, Utf8AgreesWithPython) {
  // The fixed points sit at the edges where the encoded length changes, such as 7F/80, 7FF/800 and
  // FFFD/10000, on both sides of the surrogate range and at the last valid point. The random ones
  // fill the space between.
  std::vector<std::uint32_t> points = {0x0,      0x1,      0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                                       0xE000,   0xFEFE,   0xFF00, 0xFFFD, 0x10000, 0x1F600, 0xFFFFF,
                                       0x100000, 0x10FFFF, 0xE9,   0x20AC, 0x4E2D};
  std::mt19937 random(7);
  while (points.size() < 400) {
    const std::uint32_t cp = random() % 0x110000;
    // Python raises an error when it encodes a surrogate, and Utf8Encode writes nothing for the
    // other three, so none of these can be compared.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) continue;
    points.push_back(cp);
  }
  std::string input;
  for (std::uint32_t cp : points) input += std::to_string(cp) + "\n";
  const auto output = thornmere_test::RunPython(R"(
import sys
for line in open(sys.argv[1]):
    c = chr(int(line))
    print(c.encode('utf-8').hex(), c.encode('utf-16-le').hex())
)",
                                                input);
  if (!output) GTEST_SKIP() << "no /usr/bin/python3";
  std::istringstream lines(*output);
  std::string allUtf8;
  std::u16string allWide;
  for (std::uint32_t cp : points) {
    std::string utf8Hex, utf16Hex;
    ASSERT_TRUE(lines >> utf8Hex >> utf16Hex);
    char bytes[4];
    const int n = Utf8Encode(cp, bytes);
    std::string mine;
    for (int k = 0; k < n; ++k) {
      char hex[3];
      // Without the cast a negative char would be widened to ffffffe2, and the three-byte array
      // would keep only "ff".
      std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(bytes[k]));
      mine += hex;
    }
    EXPECT_EQ(mine, utf8Hex) << "U+" << std::hex << cp;
    std::string zeroTerminated(bytes, static_cast<std::size_t>(n));
    EXPECT_EQ(Utf8DecodeChar(zeroTerminated.c_str()), cp);
    // U+0000 is encoded as one zero byte, but reading that byte back means the end of the text, so
    // its length is 0 although n is 1.
    EXPECT_EQ(Utf8CharLength(zeroTerminated.c_str()), cp == 0 ? 0 : n);
    // A zero byte in the middle would end the collected text when it is turned into a TString
    // below.
    if (cp == 0) continue;
    allUtf8 += zeroTerminated;
    // Python prints UTF-16 with the low byte first, four hex digits per unit. U+20AC arrives as
    // "ac20", so lo is AC, hi is 20 and the unit is 20AC. Points above FFFF give eight digits and
    // pass through the loop twice.
    for (std::size_t k = 0; k + 3 < utf16Hex.size(); k += 4) {
      const unsigned lo = std::stoul(utf16Hex.substr(k, 2), nullptr, 16);
      const unsigned hi = std::stoul(utf16Hex.substr(k + 2, 2), nullptr, 16);
      allWide += static_cast<char16_t>(lo | (hi << 8));
    }
  }
  EXPECT_TRUE(Utf8ToWide(TString(allUtf8.c_str())) == allWide);
  EXPECT_EQ(std::string(WideToUtf8(allWide).CStr()), allUtf8);
}

// The length is kept with the text: after every kind of change it is what
// the bytes before the first zero say, including changes that put a zero
// inside (WriteAt of bytes holding one, or past the end) and changes made
// to a copy.
TEST(TString, LengthFollowsEveryChange) {
  std::mt19937 random(11);
  TString s("start");
  for (int step = 0; step < 4000; ++step) {
    // Also a check of its own: the copy must keep a correct length after s has changed.
    TString copy = s;  // some changes act on a shared buffer
    const int length = static_cast<int>(s.Length());
    // Runs from 0 to length + 2, so some positions lie behind the end of the text.
    const int at = length == 0 ? 0 : static_cast<int>(random() % (length + 3));
    std::string bytes(random() % 6, 'x');
    // The literal has seven characters, the last two being a backslash and the digit 0. A real
    // zero byte comes only from the next line, in about one of 40 steps.
    for (char& c : bytes) c = "abcAB\\0"[random() % 7];
    if (random() % 40 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = '\0';
    switch (random() % 9) {
      case 0: s += TString(bytes.c_str()); break;
      case 1: s.Append(bytes.data(), static_cast<int>(bytes.size())); break;
      case 2: s += static_cast<char>('a' + random() % 3); break;
      // Gets the raw byte count, so a zero inside the bytes reaches WriteAt. The cases that go
      // through c_str() stop at that zero.
      case 3: s.WriteAt(at, bytes.data(), static_cast<int>(bytes.size()), random() % 2 == 0); break;
      case 4: s.Erase(at, static_cast<int>(random() % 4) - 1); break;
      case 5: s.Replace(TString("a"), TString(bytes.c_str()), static_cast<int>(random() % 8)); break;
      case 6: s.Replace(TString("ab"), TString(""), TString::kReplaceAll); break;
      case 7: s.MakeLower(); break;
      default: s = s.Substring(at / 2) + TString(bytes.c_str()); break;
    }
    // Fatal, because each step builds on the text the previous one left, and failures after the
    // first would say nothing new.
    ASSERT_EQ(s.Length(), std::strlen(s.CStr())) << "step " << step;
    ASSERT_EQ(copy.Length(), std::strlen(copy.CStr())) << "step " << step;
    if (s.HasBuffer()) {
      // Strictly greater, since the terminator needs a byte too. A string without a buffer has no
      // such room and is left out.
      ASSERT_GT(s.Capacity(), static_cast<int>(s.Length()));
    }
    // Keeps the text short, so that 4000 steps, each scanning it with strlen, stay quick.
    if (s.Length() > 3000) s = s.Substring(0, 100);
  }
}

// Replacing every occurrence forward agrees with Python's str.replace (which
// replaces left to right without overlaps), for texts long enough that a
// tail move per occurrence would show.
TEST(TString, ReplaceAllAgreesWithPython) {
  std::mt19937 random(5);
  struct Case {
    std::string text, search, replacement;
  };
  // Fixed cases for matches that could overlap ("aaaa" becomes "bb"), an empty replacement, an
  // absent search and an empty text.
  std::vector<Case> cases = {{"aaaa", "aa", "b"}, {"abab", "ab", ""}, {"xyz", "q", "long"}, {"", "a", "b"}};
  for (int i = 0; i < 40; ++i) {
    Case c;
    const int n = i == 0 ? 200000 : static_cast<int>(random() % 60);
    // The alphabet holds no newline, because newlines separate the fields in the file passed to
    // Python.
    for (int k = 0; k < n; ++k) c.text += "ab<\\"[random() % 4];
    // One or two copies of the same character, and never an empty search: Python would insert the
    // replacement between all characters there, while Replace does nothing.
    c.search = std::string(1 + random() % 2, "ab<"[random() % 3]);
    // The limit is drawn again on each pass, so short replacements are more frequent; three
    // characters is the maximum.
    for (int k = 0; k < static_cast<int>(random() % 4); ++k) c.replacement += "\\<xy"[random() % 4];
    cases.push_back(c);
  }
  std::string input;
  // Three lines per case, matching the step of 3 in the script. The final newline leaves an empty
  // last piece, which the script's len(lines) - 1 excludes.
  for (const Case& c : cases) input += c.text + "\n" + c.search + "\n" + c.replacement + "\n";
  const auto output = thornmere_test::RunPython(R"(
import sys
lines = open(sys.argv[1], encoding='latin-1').read().split('\n')
for i in range(0, len(lines) - 1, 3):
    print(lines[i].replace(lines[i + 1], lines[i + 2]))
)",
                                                input);
  if (!output) GTEST_SKIP() << "no /usr/bin/python3";
  std::istringstream lines(*output);
  for (const Case& c : cases) {
    std::string expected;
    // Reads by line and not by word, because a result may be empty and would then be skipped,
    // shifting the later cases.
    std::getline(lines, expected);
    TString mine(c.text.c_str());
    mine.Replace(TString(c.search.c_str()), TString(c.replacement.c_str()), TString::kReplaceAll);
    EXPECT_EQ(Str(mine), expected) << c.text.substr(0, 40) << " / " << c.search << " / " << c.replacement;
    // Compares the stored length as well, which the text comparison above cannot see.
    EXPECT_EQ(mine.Length(), expected.size());
  }
}

TEST(TString, WorksAsAMapKey) {
  std::map<TString, int, TStringLess> map;
  // The keys go in against their sorted order, so the order read back comes from TStringLess. The
  // empty key comes first and adds only its value, which gives "0", "a1" and "b2".
  map["b"] = 2;
  map["a"] = 1;
  map[""] = 0;
  std::string order;
  for (const auto& [key, value] : map) order += std::string(key.CStr()) + std::to_string(value);
  EXPECT_EQ(order, "0a1b2");
}
