// Script string literals made from data: run by our interpreter and by
// Debian's lua5.1, each gives back exactly the bytes it was made from, and
// nothing in the text escapes the literal.
#include "engine/script/script_literal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "tests/support/scratch_folder.h"

namespace {

// Reads the bytes as unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7f: 0xe9
// gives digits[14] and digits[9], "e9". With a signed char the index could be negative.
std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The bytes an engine text keeps of a sample: a zero byte ends it.
std::string Kept(const std::string& text) { return text.substr(0, text.find('\0')); }

// Both tests walk this one list in the same order. The sample with a zero byte is given its
// length, 8, because a plain literal would end at the zero; Kept then reduces it to "nul". The
// samples that assign x = 1 are the ones that try to leave the literal and run as code.
const std::vector<std::string>& Samples() {
  static const std::vector<std::string> samples = {
      "",
      "plain",
      "it's",
      "say \"hi\"",
      "back\\slash\\",
      "]]",
      "line\nbreak",
      "carriage\rreturn",
      std::string("nul\0byte", 8),
      "tab\tbell\a del\x7f",
      "\x01"
      "2",  // a control byte before a digit
      "\xff\xfe bad utf-8 \xc3",
      "caf\xc3\xa9",
      "'); x = 1 --",
      "\\'); x = 1 --",
      "\\\n' .. (function() x = 1 end)() .. '",
  };
  return samples;
}

TEST(ScriptLiteral, OurInterpreterReadsBackTheBytesAndRunsNothingElse) {
  lua_State* L = lua_open();
  luaopen_base(L);
  for (const std::string& text : Samples()) {
    SCOPED_TRACE(HexOf(text));
    const TString literal = ScriptStringLiteral(TString(text.data(), static_cast<int>(text.size())));
    // One state serves all the samples, so x is cleared in front of each literal; a value left by
    // an earlier sample would otherwise be blamed on this one.
    const std::string code = std::string("x = nil s = ") + literal.CStr();
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "literal"), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    lua_pushstring(L, "s");
    lua_gettable(L, LUA_GLOBALSINDEX);
    // Takes the length from the interpreter rather than from a terminator, so extra bytes behind a
    // zero would show up as a difference.
    EXPECT_EQ(std::string(lua_tostring(L, -1), lua_strlen(L, -1)), Kept(text));
    lua_pop(L, 1);
    lua_pushstring(L, "x");
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}

TEST(ScriptLiteral, ReferenceInterpreterReadsBackTheSameBytes) {
  const char* const kReference = "/usr/bin/lua5.1";
  if (!std::filesystem::exists(kReference)) GTEST_SKIP() << "lua5.1 is not installed";
  namespace fs = std::filesystem;
  const fs::path folder = thornmere_test::ScratchFolder("thornmere-literal");
  fs::create_directories(folder);
  const fs::path program = folder / "literals.lua";
  {
    // The inner block closes the stream, and so flushes the program to disk, before the
    // interpreter is started on it.
    std::ofstream out(program, std::ios::binary);
    // The parentheses around string.gsub keep its first result and drop the substitution count,
    // which would otherwise be passed on as a second value.
    out << "local function hex(s) return (string.gsub(s, '.', function(c) return string.format('%02x', "
           "string.byte(c)) end)) end\n";
    for (const std::string& text : Samples()) {
      const TString literal = ScriptStringLiteral(TString(text.data(), static_cast<int>(text.size())));
      out << "x = nil print('[' .. hex(" << literal.CStr() << ") .. ']', x)\n";
    }
  }
  // Runs the program through the shell and reads its standard output; the loop gathers chunks
  // until fread returns 0.
  FILE* pipe = popen((std::string(kReference) + " " + program.string()).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  // A literal that breaks the syntax stops the whole program with a non-zero status, so this fails
  // even before the outputs are compared.
  EXPECT_EQ(pclose(pipe), 0) << output;
  fs::remove_all(folder);
  std::string expected;
  // The sample "it's" must print as [69742773], a tab and nil. The tab comes from print's two
  // arguments, and the nil shows that x was not assigned.
  for (const std::string& text : Samples()) expected += "[" + HexOf(Kept(text)) + "]\tnil\n";
  EXPECT_EQ(output, expected);
}

}  // namespace
