// Balance figures: what is taken, what is refused, what the log says.
#include "game/framework/data/figures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "engine/script/lua_wrappers.h"
#include "game/framework/data/ini_file.h"
#include "tests/support/log_capture.h"

namespace {

// The global table "t" of a chunk run on a bare state.
struct FigureChunk {
  explicit FigureChunk(const std::string& text) : L(lua_open()) {
    luaopen_base(L);
    ok = luaL_loadbuffer(L, text.data(), text.size(), "figures") == 0 && lua_pcall(L, 0, 0, 0) == 0;
    lua_settop(L, 0);
    lua_pushstring(L, "t");
    lua_rawget(L, LUA_GLOBALSINDEX);
    table = std::make_unique<TLuaTable>(L);
  }
  ~FigureChunk() {
    table.reset();
    lua_close(L);
  }
  lua_State* L;
  bool ok = false;
  std::unique_ptr<TLuaTable> table;
};

std::size_t FigureLines(const std::string& log, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// One table of texts, read as a price (whole coins, fallback 7) and as a
// time (seconds, fallback 9.75), from an INI file, from a script's field and
// from a script's number; every refusal is one line naming the file, the
// field and the value used, however often the figure is read.
TEST(Figures, RefusedFiguresFallBackWithOneLine) {
  struct Case {
    const char* text;    // as the content writes it; null: not given
    const char* number;  // the same as a script's number, or null
    double price;        // what the price reads (7: refused)
    double seconds;      // what the time reads (9.75: refused)
  } const cases[] = {
      {nullptr, nullptr, 7, 9.75},                                            // not given
      {"12", "12", 12, 12},                                                   // valid
      {"0", "0", 0, 0},                                                       // the range's low end
      {"+12", nullptr, 12, 12},                                               // a sign
      {"1e3", "1e3", 1000, 1000},                                             // an exponent
      {"1000000", "1000000", 1000000, 9.75},                                  // the price's high end
      {"2.5", "2.5", 7, 2.5},                                                 // a fraction: no price
      {"-5", "-5", 7, 9.75},                                                  // negative
      {"-0.5", "-0.5", 7, 9.75},                                              // negative
      {"nan", "0/0", 7, 9.75},                                                // not a number
      {"inf", "1/0", 7, 9.75},                                                // infinite
      {"abc", nullptr, 7, 9.75},                                              // a word
      {"5x", nullptr, 7, 9.75},                                               // a number and more
      {"1e40", "1e40", 7, 9.75},                                              // past every range
      {"66666666666666666666666662", "66666666666666666666666662", 7, 9.75},  // past an int
      {"+-3", nullptr, 7, 9.75},                                              // two signs
  };
  const cFigureRange seconds{0.0, 86400.0, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "not given");
    const bool refusedPrice = c.price == 7;
    const bool refusedTime = c.seconds == 9.75;
    thornmere_test::LogCapture log;
    ForgetToldFigures();

    // An INI file.
    const std::string body = std::string("[SHOP]\n") +
                             (c.text ? std::string("price = ") + c.text + "\n" : "") +
                             (c.text ? std::string("time = ") + c.text + "\n" : "");
    cIniFile ini;
    ini.LoadFromBytes(body.data(), body.size());
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(GetIniWholeFigure(ini, "SHOP", "price", kCoinFigure, 7), c.price);
      EXPECT_EQ(GetIniFigure(ini, "SHOP", "time", seconds, 9.75), c.seconds);
    }
    // A script's field, given as text and as a number.
    const std::string fields = c.text ? std::string("price = '") + c.text + "', " : "";
    const std::string numbers = c.number ? std::string("number = ") + c.number + ", " : "";
    FigureChunk chunk("t = { " + fields + numbers + " }");
    ASSERT_TRUE(chunk.ok);
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(GetScriptWholeFigure(*chunk.table, "price", "shop.lua", "price", kCoinFigure, 7), c.price);
      EXPECT_EQ(GetScriptFigure(*chunk.table, "price", "shop.lua", "time", seconds, 9.75), c.seconds);
      if (c.number || !c.text) {
        EXPECT_EQ(GetScriptWholeFigure(*chunk.table, "number", "shop.lua", "number", kCoinFigure, 7),
                  c.price);
      }
    }

    const std::string said = log.LogText();
    // No name of the INI: a file read from bytes has none.
    EXPECT_EQ(FigureLines(said, ": [SHOP] price"), refusedPrice ? 1u : 0u) << said;
    EXPECT_EQ(FigureLines(said, ": [SHOP] time"), refusedTime ? 1u : 0u) << said;
    EXPECT_EQ(FigureLines(said, "shop.lua: price"), refusedPrice ? 1u : 0u) << said;
    EXPECT_EQ(FigureLines(said, "shop.lua: time"), refusedTime ? 1u : 0u) << said;
    if (refusedPrice) {
      EXPECT_EQ(FigureLines(said, c.text ? "is not a whole number from 0 to 1000000; 7 is used"
                                         : "is not given; 7 is used"),
                c.number || !c.text ? 3u : 2u)
          << said;
    }
    if (refusedTime && c.text) {
      EXPECT_EQ(FigureLines(said, "is not a number from 0 to 86400; 9.75 is used"), 2u) << said;
    }
  }
}
