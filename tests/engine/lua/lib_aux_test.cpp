// Auxiliary library: buffers (narrow and wide), argument checks, table
// sizes, and loading chunks from buffers and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/lua/lib_support.h"

namespace {

using lib_test::LibState;

// Runs the auxiliary library against a live Lua state, partly through small native functions
// called under lua_pcall and partly through script text given to run. The native functions hand
// their measurements back as Lua results, so the checks happen after the protected call has
// returned. As the expectations show, run gives the results joined by tabs, or the message after
// "error: ". The file tests write a chunk to the working folder, load it under its "::" name and
// delete it in TearDown. The last test swaps the file layer for its own opener and then takes that
// opener out again.
class AuxLibrary : public LibState {};

// A wide buffer flushes its 512-byte array as one wide piece of 256 units.
int fill_wide_buffer(lua_State* L) {
  // The units run from 0x4E00 to 0x4F2B, all different and none of them fitting in one byte. A
  // lost, repeated or narrowed unit therefore shows up in the element by element comparison.
  std::u16string units;
  for (int i = 0; i < 300; i++) units += static_cast<char16_t>(0x4E00 + i);
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  // 256 units of two bytes fill the 512-byte array exactly, and the test expects nothing on the
  // stack yet. A full array is only pushed when the next 44 units need room.
  luaL_addlwstring(&b, units.data(), 256);
  int pieces_after_256 = lua_gettop(L);
  luaL_addlwstring(&b, units.data() + 256, 44);
  int pieces_after_300 = lua_gettop(L);
  // The length has to be read here, while the flushed piece is still on top of the stack.
  // luaL_pushresult joins that piece with the 44 units left in the array. For a wide string
  // lua_strlen counts units, not bytes.
  size_t first_piece = lua_strlen(L, -1);
  // The joined string takes the lowest result slot and the three numbers follow it, so the test
  // finds the text at index 1 and the measurements at 2 to 4.
  luaL_pushresult(&b);
  lua_pushnumber(L, pieces_after_256);
  lua_pushnumber(L, static_cast<lua_Number>(first_piece));
  lua_pushnumber(L, pieces_after_300);
  return 4;
}

TEST_F(AuxLibrary, WideBufferPushesFullArraysAsWidePieces) {
  lua_pushcfunction(L, fill_wide_buffer);
  ASSERT_EQ(lua_pcall(L, 0, 4, 0), 0) << lib_test::describe(L, -1);
  EXPECT_EQ(lua_tonumber(L, 2), 0);    // nothing pushed while the array had room
  EXPECT_EQ(lua_tonumber(L, 3), 256);  // the first piece holds 256 units
  EXPECT_EQ(lua_tonumber(L, 4), 1);    // ... and is the only one
  ASSERT_EQ(lua_type(L, 1), LUA_TWSTRING);
  ASSERT_EQ(lua_strlen(L, 1), 300u);
  const lua_WChar* w = lua_towstring(L, 1);
  for (int i = 0; i < 300; i++) ASSERT_EQ(w[i], 0x4E00 + i) << i;
}

int empty_buffers(lua_State* L) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_pushresult(&b);
  // The second buffer starts only after the first one is finished. An open buffer keeps its pieces
  // on top of the stack, so two of them cannot be filled in turns.
  luaL_Buffer w;
  luaL_wbuffinit(L, &w);
  luaL_pushresult(&w);
  return 2;
}

TEST_F(AuxLibrary, BufferThatReceivedNothingYieldsTheEmptyString) {
  lua_pushcfunction(L, empty_buffers);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
  for (int i = 1; i <= 2; i++) {
    // Both results have the narrow type. A wide buffer that received nothing does not give a
    // LUA_TWSTRING, which matters to callers that test the type of what they built.
    EXPECT_EQ(lua_type(L, i), LUA_TSTRING) << i;
    EXPECT_EQ(lua_strlen(L, i), 0u) << i;
  }
}

// Many pieces of growing and shrinking size join into the right text while
// the stack stays shallow.
int many_pieces(lua_State* L) {
  int base = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  // The fixed seed gives the same lengths in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string expected;
  int deepest = 0;
  for (int i = 0; i < 2000; i++) {
    // Lengths run from 0 to 699, which covers empty pieces, pieces that fit in the 512-byte array
    // and pieces larger than it.
    std::string piece(rng() % 700, static_cast<char>('a' + i % 26));
    expected += piece;
    if (i % 3 == 0) {
      // luaL_addvalue takes its piece from the top of the stack, above whatever the buffer keeps
      // there, so the push must come directly before it. Every third round goes this way and the
      // others copy from memory.
      lua_pushlstring(L, piece.data(), piece.size());
      luaL_addvalue(&b);
    } else {
      luaL_addlstring(&b, piece.data(), piece.size());
    }
    // Pieces stay on the stack between calls, so the depth is sampled after each addition.
    // Measuring only at the end would miss the peak.
    deepest = std::max(deepest, lua_gettop(L) - base);
  }
  luaL_pushresult(&b);
  lua_pushboolean(L, std::string(lua_tostring(L, -1), lua_strlen(L, -1)) == expected);
  lua_pushnumber(L, deepest);
  return 2;
}

TEST_F(AuxLibrary, BufferJoinsPiecesAndKeepsTheStackShallow) {
  lua_pushcfunction(L, many_pieces);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lib_test::describe(L, -1);
  EXPECT_TRUE(lua_toboolean(L, 1));
  // The pieces average about 350 bytes, near 700000 bytes in total. Left unjoined in 512-byte
  // portions they would need well over a thousand slots, so a limit of 25 holds only if the buffer
  // keeps joining pieces as it goes.
  EXPECT_LE(lua_tonumber(L, 2), 25);
}

int check_wide(lua_State* L) {
  size_t n = 0;
  // A wrong type raises an error here and control does not come back, so the lines below run only
  // for an accepted argument.
  luaL_checklwstring(L, 1, &n);
  lua_pushnumber(L, static_cast<lua_Number>(n));
  return 1;
}

int check_narrow(lua_State* L) {
  luaL_checklstring(L, 1, nullptr);
  return 0;
}

TEST_F(AuxLibrary, StringChecksTellWideFromNarrow) {
  lua_register(L, "check_wide", check_wide);
  lua_register(L, "check_narrow", check_narrow);
  EXPECT_EQ(run("return check_wide('abc')"),
            "error: bad argument #1 to `check_wide' (wstring expected, got string)");
  EXPECT_EQ(run("return check_narrow(L\"abc\")"),
            "error: bad argument #1 to `check_narrow' (string expected, got wstring)");
  // Numbers are accepted where a wide string is wanted and are converted first: 12.5 becomes the
  // four units of its text, hence the second 4.
  EXPECT_EQ(run("return check_wide(L\"abcd\"), check_wide(12.5)"), "4\t4");
  EXPECT_EQ(run("return check_wide()"),
            "error: bad argument #1 to `check_wide' (wstring expected, got no value)");
}

int method_like(lua_State* L) {
  // The checks run in argument order. In obj.m(1, 'x') both arguments are wrong, but only the
  // first is reported.
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checknumber(L, 2);
  return 0;
}

TEST_F(AuxLibrary, ArgumentErrorsAccountForMethodCalls) {
  // The key "obj" is pushed before the table is built and waits beneath it. The inner lua_settable
  // uses up "m" and the function, which leaves key and table in place for the outer one.
  lua_pushliteral(L, "obj");
  lua_newtable(L);
  lua_pushliteral(L, "m");
  lua_pushcfunction(L, method_like);
  lua_settable(L, -3);
  lua_settable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(run("obj.m(1, 'x')"), "error: bad argument #1 to `m' (table expected, got number)");
  // With the colon, obj itself is argument 1 and 'x' is argument 2. The message subtracts the
  // hidden self and says #1, matching what the script author wrote between the parentheses.
  EXPECT_EQ(run("obj:m('x')"), "error: bad argument #1 to `m' (number expected, got string)");
  // Assigning s.m stores the function in the table shared by all strings, so s:m(1) passes 'str'
  // as self. Self has no number in the script's view, so the message speaks of a bad self instead.
  EXPECT_EQ(run("local s = 'str' s.m = obj.m return s:m(1)"),
            "error: calling `m' on bad self (table expected, got string)");
  // Here pcall makes the call, so no call site in Lua code supplies a name and the message shows a
  // question mark.
  EXPECT_EQ(run("return pcall(obj.m)"), "false\tbad argument #1 to `?' (table expected, got no value)");
}

TEST_F(AuxLibrary, TableSizesUseFieldNThenTheSizeTableThenACount) {
  // The three tables take different routes: a count of the elements gives 3, the field n gives 7
  // although one element exists, and the count in the last table stops at the first nil and gives
  // 1.
  EXPECT_EQ(run("return table.getn({1, 2, 3}), table.getn({n = 7, 1}), table.getn({1, nil, 3})"), "3\t7\t1");
  // Without a field n, setn records the size outside the table and t.n stays nil. With a numeric n
  // already there, as in the next case, setn updates that field.
  EXPECT_EQ(run("local t = {} table.setn(t, 4) return table.getn(t), t.n"), "4\tnil");
  EXPECT_EQ(run("local t = {n = 1} table.setn(t, 4) return table.getn(t), t.n"), "4\t4");
  // The size table lives at registry[2] and holds its keys weakly.
  lua_rawgeti(L, LUA_REGISTRYINDEX, 2);
  ASSERT_TRUE(lua_istable(L, -1));
  ASSERT_TRUE(lua_getmetatable(L, -1));
  lua_pushliteral(L, "__mode");
  lua_rawget(L, -2);
  EXPECT_EQ(lib_test::describe(L, -1), "k");
  lua_settop(L, 0);
  EXPECT_EQ(run("for i = 1, 50 do table.setn({}, i) end"), "");
  // Clearing the stack first makes sure that no leftover value keeps one of the sized tables alive
  // through the collection.
  lua_settop(L, 0);
  lua_setgcthreshold(L, 0);  // a full collection
  lua_rawgeti(L, LUA_REGISTRYINDEX, 2);
  int entries = 0;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // During the traversal the key is at -2 and the value at -1. Only the value is popped
    // afterwards, because lua_next needs the key to find the next entry.
    if (lua_istable(L, -2)) entries++;  // (its own "__mode" field is there too)
    lua_pop(L, 1);
  }
  EXPECT_EQ(entries, 0);  // the tables sized above are gone
}

int record_alert(lua_State* L) {
  lua_pushliteral(L, "alerted");
  lua_pushvalue(L, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  return 0;
}

TEST_F(AuxLibrary, DoStringReportsErrorsThroughAlert) {
  lua_register(L, "_ALERT", record_alert);
  EXPECT_EQ(lua_dostring(L, "x = 1 +"), LUA_ERRSYNTAX);
  EXPECT_EQ(run("return type(alerted)"), "string");
  EXPECT_EQ(lua_dostring(L, "error('runtime trouble')"), LUA_ERRRUN);
  // At this level error puts the chunk name and line in front of the text. A chunk given as a
  // string is named after its own source, so the source appears inside the message.
  EXPECT_EQ(run("return alerted"), "[string \"error('runtime trouble')\"]:1: runtime trouble");
  EXPECT_EQ(lua_dostring(L, "result = 6 * 7"), 0);
  EXPECT_EQ(run("return result"), "42");
  lua_settop(L, 0);
  // The length 11 covers "return 1, 2" without its terminator. The stack was emptied just before,
  // so the two slots counted next are the results of this chunk.
  EXPECT_EQ(lua_dobuffer(L, "return 1, 2", 11, "=chunk"), 0);
  EXPECT_EQ(lua_gettop(L), 2);  // results are kept
}

TEST_F(AuxLibrary, DoStringWithoutAlertWritesTheMessageToStandardError) {
  testing::internal::CaptureStderr();
  // Level 0 keeps error from adding a position, so the captured output can be compared whole, with
  // the newline that the reporting adds.
  int status = lua_dostring(L, "error('to stderr', 0)");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, LUA_ERRRUN);
  EXPECT_EQ(err, "to stderr\n");
  EXPECT_EQ(lua_gettop(L), 0);
  // A failing _ALERT does not escape either.
  EXPECT_EQ(run("_ALERT = function() error('alert broke', 0) end"), "");
  testing::internal::CaptureStderr();
  status = lua_dostring(L, "error('first', 0)");
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, LUA_ERRRUN);
  // The alert function's own message is written and 'first' is not, yet the status returned is
  // still the failure of the chunk.
  EXPECT_EQ(err, "alert broke\n");
}

// Files in the working folder are reached through the file layer as "::name".
class AuxFiles : public LibState {
 protected:
  // The random number keeps apart test processes that share the folder, and the counter keeps
  // apart files made within one process. The name is recorded without "::", since TearDown hands
  // it to the file system directly.
  std::string make(const std::string& bytes) {
    static int counter = 0;
    std::string name =
        "lib_aux_test_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++) + ".lua";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anyone loads it. Binary mode keeps line ends and dumped bytes exactly as given.
    std::ofstream(name, std::ios::binary) << bytes;
    created_.push_back(name);
    return "::" + name;
  }
  // gtest calls this even when an ASSERT has left the test body early, so the files of failed
  // tests are removed too.
  void TearDown() override {
    for (const auto& f : created_) std::filesystem::remove(f);
    LibState::TearDown();
  }
  std::vector<std::string> created_;
};

TEST_F(AuxFiles, LoadsTextFiles) {
  std::string name = make("answer = 6 * 7\r\nreturn answer\n");
  ASSERT_EQ(luaL_loadfile(L, name.c_str()), 0) << lib_test::describe(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
}

TEST_F(AuxFiles, MissingFileGivesFileErrorWithItsName) {
  EXPECT_EQ(luaL_loadfile(L, "::no_such_file_here.lua"), LUA_ERRFILE);
  std::string msg = lib_test::describe(L, -1);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // reason after the name is left open.
  EXPECT_EQ(msg.rfind("cannot read ::no_such_file_here.lua", 0), 0u) << msg;
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(run("return loadfile('::no_such_file_here.lua')"), "nil\t" + msg);
  EXPECT_EQ(run("return loadfile()").rfind("nil\tcannot read", 0), 0u);
}

TEST_F(AuxFiles, PrecompiledChunkLoadsInBinaryMode) {
  // The doubled backslashes are undone in two steps: the outer chunk turns them into the escapes
  // \r and \n, and the inner source turns those into real CR and LF bytes. The dump holds both
  // raw, so a read that translated line ends would change the joined text.
  ASSERT_EQ(run(R"(chunk = string.dump(loadstring('local t = {} for i = 1, 13 do t[i] = i end )"
                R"(return table.concat(t, "\\r\\n")')))"),
            "");
  lua_pushliteral(L, "chunk");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // A dump may contain zero bytes, so the copy uses the stored length instead of stopping at the
  // first zero.
  std::string bytes(lua_tostring(L, -1), lua_strlen(L, -1));
  lua_pop(L, 1);
  ASSERT_EQ(static_cast<unsigned char>(bytes[0]), 0x1B);
  std::string name = make(bytes);
  ASSERT_EQ(luaL_loadfile(L, name.c_str()), 0) << lib_test::describe(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lib_test::describe(L, -1), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13");
}

TEST_F(AuxFiles, SixteenBitTextLoadsThroughTheBinaryPath) {
  std::u16string text = u"return L\"\u263A\", 'ok'";
  // FF FE is the little-endian byte order mark, so each unit follows with its low byte first:
  // 0x263A is written as 3A 26.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  std::string name = make(bytes);
  ASSERT_EQ(luaL_loadfile(L, name.c_str()), 0) << lib_test::describe(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
  ASSERT_EQ(lua_type(L, 1), LUA_TWSTRING);
  EXPECT_EQ(lua_towstring(L, 1)[0], 0x263A);
  EXPECT_EQ(lib_test::describe(L, 2), "ok");
}

TEST_F(AuxFiles, RequireSearchesThePathOnceAndRecordsTheResult) {
  std::string name = make("loads = (loads or 0) + 1 return {name = _REQUIREDNAME}");
  // Two characters go at the front and four at the back, so "::ab.lua" becomes "ab", the part that
  // replaces the question mark in LUA_PATH.
  std::string module = name.substr(2, name.size() - 2 - 4);  // without "::" and ".lua"
  std::string code = "LUA_PATH = '::?.lua' local a = require('" + module + "') local b = require('" + module +
                     "') return a == b, loads, a.name == '" + module + "', _REQUIREDNAME";
  // The equal tables and a count of 1 show that the second require returns the recorded result
  // without running the file again. _REQUIREDNAME is set only while the file runs and is nil
  // afterwards.
  EXPECT_EQ(run(code), "true\t1\ttrue\tnil");
  EXPECT_EQ(run("LUA_PATH = '::?.none;::?.missing' return require('nothing_here')"),
            "error: could not load package `nothing_here' from path `::?.none;::?.missing'");
  std::string broken = make("this is not lua");
  std::string bmod = broken.substr(2, broken.size() - 2 - 4);
  std::string r = run("LUA_PATH = '::?.lua' return require('" + bmod + "')");
  EXPECT_EQ(r.rfind("error: error loading package `" + bmod + "' (", 0), 0u) << r;
  // A template with more marks than the stack can take is the stack check's error.
  EXPECT_EQ(run("LUA_PATH = string.rep('?', 5000) return require('x')"),
            "error: stack overflow (too many marks in a path component)");
  // This check comes last because _LOADED stays a number in this state, and any later require
  // would fail in the same way.
  EXPECT_EQ(run("_LOADED = 5 return require('x')"), "error: `_LOADED' is not a table");
}

// A host's opener replaces the file layer for loadfile, dofile and require;
// the reasons of its failures (and of failed reads) become the "cannot read"
// messages. This one opens plain paths below a scratch folder.
std::filesystem::path& opener_root() {
  // The opener is a plain function that receives only a name, so the folder has to be reachable
  // from outside its arguments. Returning a reference lets the test assign it.
  static std::filesystem::path root;
  return root;
}

std::FILE* scratch_opener(const char* name) { return std::fopen((opener_root() / name).c_str(), "rb"); }

TEST_F(AuxFiles, InstalledOpenerServesLoadfileDofileAndRequire) {
  opener_root() =
      std::filesystem::temp_directory_path() / ("lib_aux_opener_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(opener_root() / "folder");
  std::ofstream(opener_root() / "mod.lua") << "return {from = 'opener', name = _REQUIREDNAME}";
  // Larger than one read block, so that the chunk is read in several pieces.
  std::ofstream(opener_root() / "big.lua") << "return '" << std::string(200000, 'x') << "'";
  luaL_setfileopener(L, scratch_opener);
  // The first template tries a file named just "mod", which does not exist, and the second finds
  // mod.lua.
  EXPECT_EQ(run("LUA_PATH = '?;?.lua' local m = require('mod') return m.from, m.name"), "opener\tmod");
  EXPECT_EQ(run("return dofile('mod.lua').from"), "opener");
  EXPECT_EQ(run("return string.len(loadfile('big.lua')())"), "200000");
  // On POSIX systems a folder can be opened for reading and only the read fails, with EISDIR. This
  // covers the path for failed reads, while gone.lua below covers a failed open.
  EXPECT_EQ(run("return loadfile('folder')"),
            "nil\tcannot read folder: " + std::string(std::strerror(EISDIR)));
  EXPECT_EQ(run("return dofile('gone.lua')"),
            "error: cannot read gone.lua: " + std::string(std::strerror(ENOENT)));
  // Without an opener the file layer answers again: plain names are not in its index.
  luaL_setfileopener(L, nullptr);
  // The parentheses cut the call down to its first result, so the reason that follows nil is left
  // out of the comparison.
  EXPECT_EQ(run("return (loadfile('mod.lua'))"), "nil");
  std::filesystem::remove_all(opener_root());
}

}  // namespace
