// Window styles: the lookup through the default style's parent chain, the
// typed getters and their conversions.
#include "engine/ui/window_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/script/script.h"
#include "tests/support/log_capture.h"

namespace {

class WindowStyleTest : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    script.DoLuaString(
        "grand = { deep = 'from grandparent', flag = true }\n"
        "parentStyle = { parent = grand, size = 14 }\n"
        "gCurrentDefaultStyle = { parent = parentStyle, off = true, colour = {0.5, 0.25, 1, 0.75} }\n"
        "own = { parent = { hidden = 1 }, off = false, name = 42, length = 12.7, neg = -3.9,\n"
        "        text = 'yes', big = 1e12, tbl = {1, 2}, fn = function() end, nan = 0/0 }\n");
    own = script.GetGlobalTable("own");
    ASSERT_NE(own, nullptr);
  }
  lua_State* L() { return script.GetState(); }

  TScript script;
  std::unique_ptr<TLuaTable> own;
};

TEST_F(WindowStyleTest, LookupOrderAndTypedValues) {
  TWindowStyle style(own.get());
  const int top = lua_gettop(L());
  // Own table first; false is a value, not a miss.
  EXPECT_FALSE(style.GetBool("off", true));
  // The default style, then its parent's parent.
  EXPECT_EQ(style.GetInt("size", 0), 14);
  EXPECT_EQ(std::string(style.GetString("deep", TString()).CStr()), "from grandparent");
  EXPECT_TRUE(style.GetBool("flag", false));
  // The own table's "parent" is not followed.
  EXPECT_EQ(style.GetInt("hidden", -5), -5);
  EXPECT_FALSE(style.Has("hidden"));
  // Conversions: numbers as text, truncation toward zero, saturation, NaN.
  EXPECT_EQ(std::string(style.GetString("name", TString()).CStr()), "42");
  EXPECT_EQ(style.GetInt("length", 10), 12);
  EXPECT_EQ(style.GetInt("neg", 0), -3);
  EXPECT_EQ(style.GetInt("big", 0), INT32_MAX);
  EXPECT_EQ(style.GetInt("nan", 7), 0);
  EXPECT_DOUBLE_EQ(style.GetNumber("length", 0), 12.7);
  EXPECT_EQ(style.GetNumber("tbl", 9), 0.0);
  const TColor c = style.GetColor("colour", TColor());
  EXPECT_EQ(c, TColor(0.5f, 0.25f, 1.0f, 0.75f));
  EXPECT_EQ(style.GetColor("missing", TColor(1, 2, 3, 4)), TColor(1, 2, 3, 4));
  EXPECT_EQ(style.GetColor("size", TColor(1, 2, 3, 4)), TColor(0, 0, 0, 0));
  EXPECT_NE(style.GetTable("tbl"), nullptr);
  EXPECT_EQ(style.GetTable("fn"), nullptr);
  EXPECT_NE(style.GetFunction("fn"), nullptr);
  EXPECT_EQ(style.GetFunction("tbl"), nullptr);
  EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(WindowStyleTest, BooleanConversionsLogTheOddOnes) {
  TWindowStyle style(own.get());
  EXPECT_FALSE(style.GetBool("text", true));
  EXPECT_TRUE(Contains("PopBool used on lua string yes"));
  EXPECT_TRUE(style.GetBool("size", false));  // a number other than 0
  EXPECT_FALSE(style.GetBool("tbl", true));
  EXPECT_TRUE(Contains("PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"));
  EXPECT_TRUE(style.GetBool("missing", true));
}

// Chains of any length resolve whole; a cycle anywhere along the chain (a
// self-link, a loop reached after a long tail, a long loop) reads the keys
// it does not hold as missing, keeps the keys it does hold, and is logged
// once however often it is read.
TEST_F(WindowStyleTest, LongChainsResolveWholeAndCyclesEndTheSearch) {
  struct Case {
    const char* name;
    const char* build;  // leaves the chain in gCurrentDefaultStyle
    bool cycle;
  } const cases[] = {
      {"70 appended styles", "local t = { last = 'found' } for i = 1, 69 do t = { parent = t } end g = t",
       false},
      {"5000 links", "local t = { last = 'found' } for i = 1, 4999 do t = { parent = t } end g = t", false},
      {"self-link", "local a = { last = 'found' } a.parent = a g = a", true},
      {"two-table loop", "local a = {} local b = { parent = a, last = 'found' } a.parent = b g = a", true},
      {"loop after a tail of 100",
       "local a = { last = 'found' } local b = { parent = a } a.parent = b local t = b"
       " for i = 1, 100 do t = { parent = t } end g = t",
       true},
      {"loop of 300",
       "local first = { last = 'found' } local t = first for i = 1, 299 do t = { parent = t } end"
       " first.parent = t g = first",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.DoLuaString(TString((std::string(c.build) + " gCurrentDefaultStyle = g").c_str()));
    const std::string before = LogText();
    TWindowStyle style(own.get());
    const int top = lua_gettop(L());
    EXPECT_EQ(std::string(style.GetString("last", TString("missed")).CStr()), "found");
    EXPECT_EQ(style.GetInt("nowhere", 3), 3);
    EXPECT_EQ(style.GetInt("nowhere", 4), 4);
    EXPECT_EQ(lua_gettop(L()), top);
    const std::string added = LogText().substr(before.size());
    const std::string line = "runs in a cycle";
    if (c.cycle) {
      ASSERT_NE(added.find(line), std::string::npos) << added;
      EXPECT_EQ(added.find(line), added.rfind(line));
    } else {
      EXPECT_EQ(added.find("ERROR"), std::string::npos) << added;
    }
  }
}

TEST_F(WindowStyleTest, FailingIndexMetamethodReadsAsMissing) {
  script.DoLuaString("broken = setmetatable({}, { __index = function() error('bad style') end })");
  auto broken = script.GetGlobalTable("broken");
  TWindowStyle style(broken.get());
  const int top = lua_gettop(L());
  EXPECT_EQ(style.GetInt("x", 11), 11);
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_TRUE(Contains("ERROR: Style key 'x' could not be read"));
}

TEST(WindowStyleNone, NoTableGivesEveryDefault) {
  TWindowStyle style(nullptr);
  EXPECT_EQ(style.GetInt("x", 5), 5);
  EXPECT_TRUE(style.GetBool("fit", true));
  EXPECT_EQ(style.GetTable("t"), nullptr);
}

}  // namespace
