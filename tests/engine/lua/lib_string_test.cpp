// String library: format extensions, lualex, pack/unpack, patterns, and the
// string table's role as the per-type table of strings.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/lua/lib_support.h"

namespace {

using lib_test::LibState;

// Checks the string library through lists of Lua chunks with their expected text, and through
// random round trips for the features that come in pairs: quoting with loading, and pack with
// unpack. The random tests use fixed seeds, so a failing round comes back in the next run. Values
// that are awkward to write as source are put on the stack through the C API and reach the script
// as globals or arguments. The last test opens its own state, because it has to install an
// allocation hook before the state exists.
struct StringCase {
  const char* code;
  const char* expected;
};

class StringLibrary : public LibState {
 protected:
  void check_cases(const std::vector<StringCase>& cases) {
    // run gives an error back as ordinary text, so a case that should fail is compared like any
    // other. All cases of a list share one state.
    for (const StringCase& c : cases) EXPECT_EQ(run(c.code), c.expected) << c.code;
  }
};

TEST_F(StringLibrary, FormatDirectivesOfThisLanguage) {
  // The %b forms write raw bytes with the low byte first, so 258 as w is 2, 1. Integers wrap at 32
  // bits: 4294967295 + 16 leaves 15, printed as F, and 2147483648 turns negative under %d. %B
  // accepts nil and booleans but not 0. An unknown letter after %b produces nothing.
  check_cases({
      {"return string.format('%Q', 'a\\nb')", "\"a\\nb\""},
      {"return string.format('%Q', L\"A\\x263A\")", "L\"A\\x263a\""},
      {"return string.format('%bw%bb', 258, 7) == '\\2\\1\\7'", "true"},
      {"return string.format('%B', nil), string.format('%B', true)", "false\ttrue"},
      {"return string.format('%B', 0)", "error: bad argument #2 to `format' (boolean expected, got number)"},
      {"return string.len(string.format('%bF%bf%bd%bw%bb', 1, 1, 1, 1, 1))", "19"},
      {"return string.format('%bq|', 5)", "|"},
      {"return string.format('%b', 5)", ""},
      {"return string.format('%5.2f|%-4d|%x', 3.14159, 7, -1)", " 3.14|7   |ffffffff"},
      {"return string.format('%o %X %u', 8, 4294967295 + 16, -2)", "10 F 4294967294"},
      {"return string.format('%d', 2147483648)", "-2147483648"},
      {"return string.format('%q', 'a\\0b\"')", "\"a\\000b\\\"\""},
  });
}

TEST_F(StringLibrary, FormatRejectsMalformedDirectives) {
  // Width and precision may have two digits each, so the three digits of 123 are refused in either
  // place. A percent sign at the very end counts as an invalid option. The argument number in the
  // last message is 2 because the format string is argument 1.
  check_cases({
      {"return string.format('%123d', 1)", "error: invalid format (width or precision too long)"},
      {"return string.format('%1.123f', 1)", "error: invalid format (width or precision too long)"},
      {"return string.format('%-------------------d', 1)", "error: invalid format (too long)"},
      {"return string.format('%1$d', 1)", "error: obsolete option (d$) to `format'"},
      {"return string.format('%y', 1)", "error: invalid option to `format'"},
      {"return string.format('abc%')", "error: invalid option to `format'"},
      {"return string.format('%d')", "error: bad argument #2 to `format' (number expected, got no value)"},
  });
}

TEST_F(StringLibrary, SourceQuotingReadsBackAsTheSameValue) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 300; round++) {
    size_t len = rng() % 40;
    std::string s;
    // Any of the 256 byte values may appear, including zero, quotes, backslashes and line ends,
    // which are the ones that quoting has to escape.
    for (size_t i = 0; i < len; i++) s += static_cast<char>(rng() % 256);
    lua_settop(L, 0);
    lua_pushlstring(L, s.data(), s.size());
    lua_pushliteral(L, "subject");
    // The string was pushed before its name, but lua_settable wants the key below the value, so
    // the two change places here. The wide half below pushes the name first and needs no swap.
    lua_insert(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
    EXPECT_EQ(run("return loadstring('return ' .. string.format('%Q', subject))() == subject"), "true")
        << "round " << round;

    std::u16string w;
    for (size_t i = 0; i < len; i++) {
      // A quarter of the units come from the full 16-bit range, which includes unpaired surrogate
      // halves. Another quarter are control codes below 32, and the remaining half is ASCII.
      // Escapes thus often stand right before plain characters, where a hex digit could be taken
      // for part of the escape.
      unsigned pick = rng() % 4;
      w += static_cast<char16_t>(pick == 0 ? rng() % 0x10000 : pick == 1 ? rng() % 32 : rng() % 128);
    }
    lua_pushliteral(L, "subject");
    lua_pushlwstring(L, w.data(), w.size());
    lua_settable(L, LUA_GLOBALSINDEX);
    EXPECT_EQ(run("return loadstring('return ' .. string.format('%Q', subject))() == subject"), "true")
        << "wide round " << round;
  }
}

TEST_F(StringLibrary, LualexDecodesEscapes) {
  // Each backslash passes through two layers of quoting before lualex sees one. The second
  // argument chooses the output: 0 gives single bytes, 1 gives two bytes per unit with the low one
  // first, so 0x263A becomes 58, 38. An x without hex digits stays an x, and a lone backslash at
  // the end yields a zero byte.
  check_cases({
      {"return string.lualex('a\\\\x41b', 0)", "aAb"},
      {"return string.lualex('\\\\65\\\\66', 0)", "AB"},
      {"return string.lualex('\\\\q', 0)", "q"},
      {"return string.byte(string.lualex('x\\\\', 0), 2)", "0"},
      {"return string.lualex('\\\\xz', 0)", "xz"},
      {"return string.lualex('A\\\\x263a', 1) == 'A\\0\\58\\38'", "true"},
      {"return string.lualex('hi', 1) == 'h\\0i\\0'", "true"},
      {"return string.lualex(L\"x\", 0)",
       "error: bad argument #1 to `lualex' (string expected, got wstring)"},
  });
}

// unpack returns the next position first and then the values. For 'i z B' the data takes 4 + 3 + 1
// bytes, so the position is 9. When an item does not fit in the remaining data, unpack stops
// without an error and returns the position where that item began.
TEST_F(StringLibrary, PackAndUnpackFollowTheFormat) {
  // Little-endian is the default and > switches to big-endian. The stored length under 'a' claims
  // 4294967295 bytes with three present, so nothing is read and the position stays 1. In '\1a\0\2'
  // the first wp reads one unit and the second wants two that are not there, giving position 4. A
  // start outside the data, such as 4 or -5 for 'abc', comes back unchanged.
  check_cases({
      {"return string.pack('>H', 258) == '\\1\\2', string.pack('H', 258) == '\\2\\1'", "true\ttrue"},
      {"return string.pack('@4:255 b @', 1) == '\\1\\255\\255\\255'", "true"},
      {"return string.unpack(string.pack('i z B', -2, 'hi', true), 'i z B')", "9\t-2\thi\ttrue"},
      {"return string.unpack('\\1', 'h')", "1"},
      {"return string.pack('wP', L\"hi\") == '\\2\\0h\\0i\\0'", "true"},
      {"return string.pack('x')", "error: bad argument #1 to `pack' (bad code `x')"},
      {"return string.unpack('ab', 'x')", "error: bad argument #1 to `unpack' (bad code `x')"},
      {"return string.unpack('ab', '@')", "error: bad argument #1 to `unpack' (bad code `@')"},
      {"return string.pack('B', 0)", "error: bad argument #2 to `pack' (expected a boolean)"},
      {"return string.pack('z', L\"w\")", "error: bad argument #2 to `pack' (string expected, got wstring)"},
      {"return string.pack('wz', 'n')", "error: bad argument #2 to `pack' (wstring expected, got string)"},
      {"return string.pack('wz', 12) == '1\\0' .. '2\\0\\0\\0'", "true"},
      {"return string.unpack(string.pack('>wz', L\"ab\"), '>wz')", "7\tL\"ab\""},
      {"return string.unpack('\\255\\255\\255\\255abc', 'a')", "1"},
      {"return string.unpack('\\3\\0ab', 'wp')", "1"},
      {"return string.unpack('\\1a\\0\\2', 'wp wp')", "4\tL\"a\""},
      {"return string.unpack('abc', 'A2 A2')", "3\tab"},
      {"return string.unpack('abc', 'b', 4)", "4"},
      {"return string.unpack('abc', 'b', -5)", "-5"},
      {"return string.unpack('abc', 'b2', 2)", "4\t98\t99"},
  });
}

// A block pads to its size in one piece; sizes past the cap are refused
// before anything is built (a huge "@N" once padded byte by byte for hours).
TEST_F(StringLibrary, PackBlocksPadToTheirSizeWithinTheCap) {
  // The cap is 16777216, and one more is refused, as is a number too long for 64 bits. Padding
  // only adds: an i of four bytes in a block of 2 stays four bytes. A block without its closing @
  // is not padded at all, the default fill is zero, and a fill of 258 is reduced to its low byte,
  // 2.
  check_cases({
      {"return string.pack('@1000000000000 @')", "error: bad argument #1 to `pack' (block size too large)"},
      {"return string.pack('@16777217 @')", "error: bad argument #1 to `pack' (block size too large)"},
      {"return string.pack('b @99999999999999999999', 1)",
       "error: bad argument #1 to `pack' (block size too large)"},
      {"local s = string.pack('@16777216:7 b @', 1)\n"
       "return string.len(s), string.byte(s, 1), string.byte(s, 2), string.byte(s, 16777216)",
       "16777216\t1\t7\t7"},
      {"return string.len(string.pack('@2 i @', 5))", "4"},
      {"return string.pack('@3 b @4:1 b @', 5, 6) == '\\5\\0\\0\\6\\1\\1\\1'", "true"},
      {"return string.pack('@3:258 b @', 5) == '\\5\\2\\2'", "true"},
      {"return string.len(string.pack('@8 b', 5))", "1"},
      {"return string.len(string.pack('@0 b @', 1))", "1"},
  });
}

// unpack(pack(values)) gives the values back, for random formats.
TEST_F(StringLibrary, UnpackInvertsPackForRandomFormats) {
  // The script function names the first property that fails: the position must be one past the
  // packed data, the number of values must match, and then each value must be equal. collect turns
  // the results into a table whose n also counts the position, hence r.n - 1.
  ASSERT_EQ(run("function roundtrip(fmt, vals)\n"
                "  local packed = string.pack(fmt, unpack(vals))\n"
                "  local function collect(...) return arg end\n"
                "  local r = collect(string.unpack(packed, fmt))\n"
                "  if r[1] ~= string.len(packed) + 1 then return 'position ' .. r[1] end\n"
                "  if r.n - 1 ~= table.getn(vals) then return 'count ' .. r.n end\n"
                "  for i = 1, table.getn(vals) do\n"
                "    if r[i + 1] ~= vals[i] then return 'value ' .. i end\n"
                "  end\n"
                "  return 'ok'\n"
                "end"),
            "");
  std::mt19937 rng(99);
  const char* codes[] = {"b", "c", "h", "H", "i", "I", "l",  "L",  "f",  "d",
                         "n", "B", "z", "p", "P", "a", "wz", "wp", "wP", "wa"};
  for (int round = 0; round < 200; round++) {
    lua_settop(L, 0);
    lua_pushliteral(L, "roundtrip");
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string fmt = (rng() % 2) ? ">" : "<";
    // This holds index 2 for the format, which is complete only after the loop. The stack is then
    // function, format, values, the order that lua_pcall expects.
    lua_pushnil(L);  // the format, filled in below
    lua_newtable(L);
    int count = 1 + static_cast<int>(rng() % 8);
    // Each number is drawn from the range its code can hold, since a wrapped or rounded value
    // would fail the equality test. For f the values are multiples of 1/8 up to 1250, which a
    // float stores exactly.
    for (int k = 1; k <= count; k++) {
      std::string code = codes[rng() % (sizeof codes / sizeof codes[0])];
      fmt += code + " ";
      if (code == "b")
        lua_pushnumber(L, rng() % 256);
      else if (code == "c")
        lua_pushnumber(L, static_cast<int>(rng() % 256) - 128);
      else if (code == "h")
        lua_pushnumber(L, static_cast<int>(rng() % 65536) - 32768);
      else if (code == "H")
        lua_pushnumber(L, rng() % 65536);
      else if (code == "i" || code == "l")
        lua_pushnumber(L, static_cast<std::int32_t>(rng()));
      else if (code == "I" || code == "L")
        lua_pushnumber(L, static_cast<std::uint32_t>(rng()));
      else if (code == "f")
        lua_pushnumber(L, (static_cast<int>(rng() % 20001) - 10000) / 8.0);
      else if (code == "d" || code == "n")
        lua_pushnumber(L, std::ldexp(static_cast<double>(rng()), -static_cast<int>(rng() % 60)));
      else if (code == "B")
        lua_pushboolean(L, rng() % 2);
      else if (code[0] == 'w') {
        std::u16string w;
        size_t n = rng() % 20;
        // The units start at 1 because a zero would end a wz string early and cut the value short.
        for (size_t i = 0; i < n; i++) w += static_cast<char16_t>(1 + rng() % 0xFFFF);
        lua_pushlwstring(L, w.data(), w.size());
      } else {
        std::string v;
        // The length of a p string is kept in one byte, so 255 is the longest allowed. The other
        // narrow codes go up to 299, which takes them past what one byte can count.
        size_t n = rng() % (code == "p" ? 256 : 300);
        // Only z excludes the zero byte, its terminator. The length-prefixed codes must carry any
        // byte.
        for (size_t i = 0; i < n; i++) v += static_cast<char>(code == "z" ? 1 + rng() % 255 : rng() % 256);
        lua_pushlstring(L, v.data(), v.size());
      }
      lua_rawseti(L, -2, k);
    }
    lua_pushstring(L, fmt.c_str());
    // lua_replace moves the finished format from the top into the reserved slot and pops it, which
    // leaves exactly the function and its two arguments.
    lua_replace(L, 2);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << fmt << ": " << lib_test::describe(L, -1);
    EXPECT_EQ(lib_test::describe(L, -1), "ok") << fmt;
  }
}

// Every truncation of a packed string unpacks without reading past its end
// (the sanitizer build checks the reads) and yields a prefix of the values.
TEST_F(StringLibrary, UnpackStopsAtTheEndOfTruncatedData) {
  // The eight values mix fixed sizes, length prefixes and terminators, so the cuts fall inside
  // each kind. For every cut from nothing to the full length, the position must not pass the data,
  // the values must match the start of the list, and a longer cut must not return fewer of them.
  EXPECT_EQ(run("local vals = {7, L\"wide\", 'pp', 'aaaa', -3, 2.5, L\"pq\", 'xyz'}\n"
                "local fmt = '>i wz p a h d wP z'\n"
                "local data = string.pack(fmt, unpack(vals))\n"
                "local function collect(...) return arg end\n"
                "local full = collect(string.unpack(data, fmt))\n"
                "if full.n ~= 9 or full[1] ~= string.len(data) + 1 then return 'full read' end\n"
                "local prev = 0\n"
                "for cut = 0, string.len(data) do\n"
                "  local r = collect(string.unpack(string.sub(data, 1, cut), fmt))\n"
                "  if r[1] > cut + 1 then return 'position past the data at ' .. cut end\n"
                "  if r.n - 1 < prev then return 'fewer values at ' .. cut end\n"
                "  for i = 2, r.n do if r[i] ~= vals[i - 1] then return 'wrong value at ' .. cut end end\n"
                "  prev = r.n - 1\n"
                "end\n"
                "return 'ok'"),
            "ok");
}

TEST_F(StringLibrary, PatternsFollowTheClassicRules) {
  // An empty pattern matches before each letter and at the end, four times in 'abc'. A replacement
  // function that returns nil removes the match, so 'abc' becomes 'ac'. The frontier %f[%a]
  // matches at 5, where a letter follows the space. Thirty-three open parentheses exceed the
  // number of captures allowed.
  check_cases({
      {"return string.find('hello world', 'o w')", "5\t7"},
      {"return string.find('a+b', '+', 1, true)", "2\t2"},
      {"return string.find('key=val', '(%w+)=(%w+)')", "1\t7\tkey\tval"},
      {"return string.gsub('abc', '%w', '%1')", "error: invalid capture index"},
      {"return string.gsub('hello', '(l)(l)', '%2%1')", "hello\t1"},
      {"return string.find('f(a(b))', '%b()')", "2\t7"},
      {"return string.find('THE END', '%f[%a]%a+', 4)", "5\t7"},
      {"return string.find('x', '[a')", "error: malformed pattern (missing `]')"},
      {"return string.find('a', 'a%')", "error: malformed pattern (ends with `%')"},
      {"return string.find('x', '%f')", "error: missing `[' after `%f' in pattern"},
      {"return string.find('x', '%b')", "error: unbalanced pattern"},
      {"return string.find('x', '(x))')", "error: invalid pattern capture"},
      {"return string.find('x', '%1')", "error: invalid capture index"},
      {"return string.gsub('x', 'x', L\"y\")",
       "error: bad argument #3 to `gsub' (string or function expected)"},
      {"return string.gsub('x', 'x', function() return L\"y\" end)",
       "error: invalid replacement value (a wstring)"},
      {"return string.gsub('abc', 'b', function() return nil end)", "ac\t1"},
      {"return string.gsub('abc', '', '-')", "-a-b-c-\t4"},
      {"return string.find('x', string.rep('(', 33))", "error: too many captures"},
  });
}

TEST_F(StringLibrary, DeepPatternsFailWithAScriptErrorInsteadOfOverflowingTheStack) {
  // Each optional item can need another level of matching inside the previous one, so 300 of them
  // reach the limit even though the subject would match. The next case does the same with 5000
  // lazy items and a final b that the subject does not contain.
  EXPECT_EQ(run("return string.find(string.rep('a', 300), string.rep('a?', 300))"),
            "error: pattern too complex");
  EXPECT_EQ(run("return string.find(string.rep('a', 5000), string.rep('a-', 5000) .. 'b')"),
            "error: pattern too complex");
  // A long subject with a simple pattern is not limited.
  EXPECT_EQ(run("return string.find(string.rep('a', 100000) .. 'b', 'a*b')"), "1\t100001");
  // The depth counts within a single match and not over the whole call, so 50000 short matches in
  // one gsub pass.
  EXPECT_EQ(run("return (string.gsub(string.rep('ab', 50000), 'a(b)', '%1'))  == string.rep('b', 50000)"),
            "true");
}

TEST_F(StringLibrary, WideStringsAreRefusedAsStringArguments) {
  // No function here converts wide text silently. table.concat has no separate argument to blame
  // for a wide element, so it reports the table as containing non-strings.
  check_cases({
      {"return string.len(L\"abc\")", "error: bad argument #1 to `len' (string expected, got wstring)"},
      {"return string.rep(L\"a\", 2)", "error: bad argument #1 to `rep' (string expected, got wstring)"},
      {"return string.find('a', L\"a\")", "error: bad argument #2 to `find' (string expected, got wstring)"},
      {"return table.concat({'a', L\"b\"})",
       "error: bad argument #1 to `concat' (table contains non-strings)"},
  });
}

TEST_F(StringLibrary, StringTableIsThePerTypeTableOfStrings) {
  // Because strings use the string table itself, methods can be called on literals, and assigning
  // to a field of any string adds that field to the library for all of them.
  check_cases({
      {"return getmetatable('') == string", "true"},
      {"return ('abc'):upper(), ('x'):rep(3)", "ABC\txxx"},
      {"local s = 'q' s.extra = 5 return string.extra", "5"},
      {"return type(string.pack), type(string.unpack), type(string.lualex)", "function\tfunction\tfunction"},
  });
  // The same fact seen from C: the table registered for the type and the global named string must
  // be one object, not two tables with equal contents.
  lua_pushtypetable(L, LUA_TSTRING);
  lua_pushliteral(L, "string");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST_F(StringLibrary, SimpleFunctionsHandlePositionsAndBytes) {
  // Negative positions count from the end, and a range whose end lies before its start gives the
  // empty string. string.byte past the end returns no value at all, so the line ends after 99. A
  // function that uses an outer local cannot be dumped, while the & operator survives dumping: 6 &
  // 3 is 2.
  check_cases({
      {"return string.sub('hello', 2, -2), string.sub('hello', -3), string.sub('hello', 4, 2)", "ell\tllo\t"},
      {"return string.byte('A'), string.byte('abc', -1), string.byte('abc', 10)", "65\t99"},
      {"return string.char(104, 105)", "hi"},
      {"return string.char(256)", "error: bad argument #1 to `char' (invalid value)"},
      {"return string.rep('ab', 3), string.rep('x', -1)", "ababab\t"},
      {"return string.upper('a\\0b') == 'A\\0B', string.lower('A\\0B') == 'a\\0b'", "true\ttrue"},
      {"return string.len(string.dump(function() return 1 end)) > 10", "true"},
      {"local x = 1 return string.dump(function() return x end)", "error: unable to dump given function"},
      {"return loadstring(string.dump(function() return 6 & 3 end))()", "2"},
  });
}

// Memory for unpack's scratch copies comes from the state's allocation
// hook: reading a wide string of 40000 units asks the hook for its copy and
// for the string itself.
struct CountingHook {
  static size_t requested;
  // The hook serves all three memory operations: a new size of zero frees the block, and realloc
  // covers both resizing and a first request with a null block.
  static void* hook(void*, void* block, size_t oldsize, size_t newsize, int, int) {
    if (newsize == 0) {
      std::free(block);
      return nullptr;
    }
    // Only growth is added, so going from 100 to 150 bytes counts 50 and shrinking counts nothing.
    // The total shows how much was asked for, not how much is in use.
    if (newsize > oldsize) requested += newsize - oldsize;
    return std::realloc(block, newsize);
  }
};
size_t CountingHook::requested = 0;

TEST(StringLibraryMemory, UnpackScratchComesFromTheAllocationHook) {
  void* old_datum = nullptr;
  lua_Allocator old = lua_getallocator(&old_datum);
  // The hook goes in before lua_open, so every block of this state comes from it. The previous
  // allocator and its datum are kept for the end of the test.
  lua_setallocator(CountingHook::hook, nullptr);
  lua_State* L = lua_open();
  ASSERT_NE(L, nullptr);
  lua_pushcfunction(L, lib_test::open_all);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  // The data is 80000 bytes, or 40000 units of value 1. The function is stored as unpack_ so that
  // the base library's own unpack keeps its name.
  const char* setup = "data = string.rep('\\1\\0', 40000) unpack_ = string.unpack";
  ASSERT_EQ(luaL_loadbuffer(L, setup, std::strlen(setup), "=setup"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  lua_setgcthreshold(L, 1 << 22);  // no collection while measuring
  const char* code = "return unpack_(data, 'wA40000')";
  ASSERT_EQ(luaL_loadbuffer(L, code, std::strlen(code), "=measure"), 0);
  // The counter is reset after the chunk has been compiled, so the loader's memory is not part of
  // the measurement.
  CountingHook::requested = 0;
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
  EXPECT_EQ(lua_strlen(L, -1), 40000u);
  // 40000 units of two bytes make 80000 bytes, needed once for the scratch copy and once for the
  // string. The bound is a minimum because other requests during the call are counted as well.
  EXPECT_GE(CountingHook::requested, 2u * 80000u);
  // The state is closed while the hook is still installed, since its blocks must be released by
  // the allocator that supplied them. Only then does the previous one return.
  lua_close(L);
  lua_setallocator(old, old_datum);
}

}  // namespace
