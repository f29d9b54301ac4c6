// Writing and reading precompiled chunks: the exact bytes, round trips,
// chunks from big-endian writers and stripped chunks.
#include <string>

#include "engine/lua/opcodes.h"
#include "tests/engine/lua/chunk_builder.h"
#include "tests/engine/lua/compiler_support.h"

namespace {

using namespace std::string_literals;
using chunk_test::ABC;
using chunk_test::ABx;
using chunk_test::Function;
using chunk_test::Writer;
using compiler_test::CompilerTest;

// Two digits, a space and the terminating zero fill buf exactly. The loop takes unsigned char
// because a negative char would widen to something like FFFFFFB6 and be cut off by the buffer. The
// check keeps pop_back off an empty string.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

using ChunkFormat = CompilerTest;

TEST_F(ChunkFormat, HeaderIsTwentyTwoFixedBytes) {
  std::string chunk = Dump("return");
  ASSERT_GE(chunk.size(), 22u);
  // Only the byte at index 5, the byte order, and the last eight bytes, a number, depend on the
  // writer's byte order. The big-endian test below expects 00 at index 5, the same eight bytes
  // reversed and the other thirteen unchanged.
  EXPECT_EQ(Hex(chunk.substr(0, 22)), "1B 4C 75 61 50 01 04 04 04 06 08 09 09 08 B6 09 93 68 E7 F5 7D 41");
}

// The whole chunk of a small function, field by field.
TEST_F(ChunkFormat, SmallFunctionLayout) {
  std::string chunk = Dump("return L\"hi\"");
  // In an instruction the opcode sits in the low bits and B starts at bit 15, so RETURN 0 2 is
  // 0x1F + (2 << 15) = 0x1001F, stored as 1F 00 01 00, and RETURN 0 1 is 0x801F. B is the number
  // of returned values plus one.
  EXPECT_EQ(Hex(chunk.substr(22)),
            "06 00 00 00 3D 74 65 73 74 00 "                     // source "=test" with its zero
            "00 00 00 00 "                                       // line defined
            "00 00 00 02 "                                       // upvalues, parameters, vararg, stack size
            "03 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 "   // three lines
            "00 00 00 00 "                                       // no locals
            "00 00 00 00 "                                       // no upvalue names
            "01 00 00 00 09 03 00 00 00 68 00 69 00 00 00 "      // L"hi": type 9, 3 units
            "00 00 00 00 "                                       // no nested functions
            "03 00 00 00 01 00 00 00 1F 00 01 00 1F 80 00 00");  // LOADK 0 0, RETURN 0 2, RETURN 0 1
}

TEST_F(ChunkFormat, NestedFunctionsWithTheSameSourceStoreNone) {
  std::string chunk = Dump("function f() end");
  // The nested function's source field follows the main function's lists
  // and its constant "f": an empty string (four zero bytes).
  std::string main_source = "\x06\0\0\0=test\0"s;
  EXPECT_EQ(chunk.substr(22, main_source.size()), main_source);
  // The pattern is a constant count of 1, a constant of type 4 with size 2 counting its zero, and
  // a nested function count of 1. It is 4 + 1 + 4 + 2 + 4 = 15 bytes long, so nested + 15 is where
  // the inner function's source size begins.
  size_t nested = chunk.find(
      "\x01\0\0\0"s
      "\x04\x02\0\0\0f\0"s
      "\x01\0\0\0"s);
  ASSERT_NE(nested, std::string::npos);
  EXPECT_EQ(chunk.substr(nested + 15, 4), "\0\0\0\0"s);
}

std::string FullListing(const Proto* p) { return luaU_listing(p, kListNested | kListLines | kListDetails); }

class RoundTrip : public CompilerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RoundTrip, LoadedTreeEqualsTheCompiledOne) {
  ASSERT_EQ(Load(GetParam()), 0);
  // The listing is taken before the pop, since afterwards the stack no longer keeps the prototype
  // from being collected.
  std::string original = FullListing(TopProto());
  std::string chunk;
  ASSERT_EQ(luaU_dump(L, TopProto(), compiler_test::StringWriter, &chunk), 0);
  lua_pop(L, 1);
  ASSERT_EQ(Load(chunk), 0) << PopMessage();
  EXPECT_EQ(FullListing(TopProto()), original);
  // Lua interns its strings, so comparing the pointers compares the text.
  EXPECT_EQ(TopProto()->source, luaS_new(L, "=test"));
  std::string again;
  ASSERT_EQ(luaU_dump(L, TopProto(), compiler_test::StringWriter, &again), 0);
  EXPECT_EQ(again, chunk);
  lua_pop(L, 1);
}

// The doubled backslashes leave the escapes to the Lua lexer. The narrow string has a zero in its
// middle, so it survives only if its stored size ends it.
INSTANTIATE_TEST_SUITE_P(
    Sources, RoundTrip,
    ::testing::Values("return",
                      "local a, b = L\"wide \\x263A\", \"narrow\\0zero\" return a, b, nil, 1.5, -0, 1e300",
                      "local t = {} t.x = nil for i = 1, 3 do t[i] = function(...) return i, arg end end",
                      "local u function f(a, b) local c = a .. b return function() u = c end end",
                      "for k, v in pairs(t) do if v then continue end while k do break end end",
                      "t = {&16 &4; f()} obj:m(1, 2) return x & 1 | y << 2 >> 3 ^ 4"));

TEST_F(ChunkFormat, LoadedChunkRuns) {
  std::string chunk = Dump("return L\"x\" .. 1, 6 & 3");
  ASSERT_EQ(Load(chunk), 0);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << PopMessage();
  EXPECT_EQ(lua_type(L, -2), LUA_TWSTRING);
  EXPECT_EQ(std::u16string(lua_towstring(L, -2)), u"x1");
  EXPECT_EQ(lua_tonumber(L, -1), 2);
  lua_pop(L, 2);
}

// A chunk written on a big-endian machine (byte order 0): every int, size,
// instruction, number and wide-string unit is byte-reversed.
TEST_F(ChunkFormat, BigEndianChunkReadsBackTheSameUnits) {
  Function f;
  f.source = "=be";
  // U+263A would read as 0x3A26 if its two bytes were not swapped, so a missed swap shows in the
  // result.
  f.k = {chunk_test::WStr(u"\u263A\u0041"), chunk_test::Num(2.5)};
  f.code = {ABx(OP_LOADK, 0, 0), ABx(OP_LOADK, 1, 1), ABC(OP_RETURN, 0, 3, 0), ABC(OP_RETURN, 0, 1, 0)};
  std::string chunk = Writer(true).Chunk(f);
  EXPECT_EQ(Hex(chunk.substr(0, 22)), "1B 4C 75 61 50 00 04 04 04 06 08 09 09 08 41 7D F5 E7 68 93 09 B6");
  ASSERT_EQ(Load(chunk, "=be"), 0) << PopMessage();
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << PopMessage();
  EXPECT_EQ(std::u16string(lua_towstring(L, -2)), u"\u263A\u0041");
  EXPECT_EQ(lua_tonumber(L, -1), 2.5);
  lua_pop(L, 2);
}

TEST_F(ChunkFormat, LittleEndianBuiltChunkMatchesTheWriter) {
  Function f;
  f.source = "=test";
  f.lines = {1, 1, 1};
  f.k = {chunk_test::WStr(u"hi")};
  f.code = {ABx(OP_LOADK, 0, 0), ABC(OP_RETURN, 0, 2, 0), ABC(OP_RETURN, 0, 1, 0)};
  EXPECT_EQ(Writer().Chunk(f), Dump("return L\"hi\""));
}

TEST_F(ChunkFormat, UpvalueNamesMayBeLeftOut) {
  Function inner;
  inner.source = "";
  inner.nups = 1;
  inner.code = {ABC(OP_GETUPVAL, 0, 0, 0), ABC(OP_RETURN, 0, 2, 0), ABC(OP_RETURN, 0, 1, 0)};
  Function main;
  main.k = {chunk_test::Num(7)};
  main.protos = {inner};
  // The MOVE after CLOSURE is not executed as a copy: it tells CLOSURE that the one upvalue is
  // register 0 of main. The call then puts the captured 7 in R1, and RETURN 1 2 returns it.
  main.code = {ABx(OP_LOADK, 0, 0),   ABx(OP_CLOSURE, 1, 0),   ABC(OP_MOVE, 0, 0, 0),
               ABC(OP_CALL, 1, 1, 2), ABC(OP_RETURN, 1, 2, 0), ABC(OP_RETURN, 0, 1, 0)};
  ASSERT_EQ(Load(Writer().Chunk(main)), 0) << PopMessage();
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << PopMessage();
  EXPECT_EQ(lua_tonumber(L, -1), 7);
  lua_pop(L, 1);
}

TEST_F(ChunkFormat, StrippedChunkHasNoDebugInformation) {
  std::string stripped = Dump("local a = 1\nfunction f(x) return a + x end", true);
  ASSERT_EQ(Load(stripped, "=stripped"), 0) << PopMessage();
  const Proto* p = TopProto();
  EXPECT_EQ(p->sizelineinfo, 0);
  EXPECT_EQ(p->sizelocvars, 0);
  EXPECT_EQ(p->p[0]->sizeupvalues, 0);
  EXPECT_EQ(p->p[0]->sizelineinfo, 0);
  // Without a stored source the chunk name stands in.
  EXPECT_EQ(std::string(getstr(p->source)), "=stripped");
  // An empty source in a nested function means the enclosing function's source, so both share one
  // string.
  EXPECT_EQ(p->p[0]->source, p->source);
  // Running the main function defines f with the local a captured as its upvalue; the call after
  // it shows that this works without the names.
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_EQ(Run("r = f(2)"), "");
}

TEST_F(ChunkFormat, DumpStrippedTakesTheFunctionOnTop) {
  ASSERT_EQ(Load("return 1"), 0);
  std::string out;
  EXPECT_EQ(lua_dumpstripped(L, compiler_test::StringWriter, &out), 1);
  EXPECT_EQ(out.substr(22, 4), "\0\0\0\0"s);  // no source
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_dumpstripped(L, compiler_test::StringWriter, &out), 0);
  lua_pop(L, 2);
}

// Counts its calls through ud and reports failure with 5, which the test can recognise when
// luaU_dump hands it back.
int FailingWriter(lua_State*, const void*, size_t, void* ud) {
  ++*static_cast<int*>(ud);
  return 5;
}

TEST_F(ChunkFormat, DumpStopsAtTheFirstWriterFailure) {
  ASSERT_EQ(Load("return 1"), 0);
  int calls = 0;
  EXPECT_EQ(luaU_dump(L, TopProto(), FailingWriter, &calls), 5);
  EXPECT_EQ(calls, 1);
  lua_pop(L, 1);
}

TEST_F(ChunkFormat, ChunkReadAcrossOneByteBlocks) {
  // With one byte per block, each size, instruction, number and string has to be put together
  // across several refills.
  std::string chunk = Dump("local s = \"" + std::string(300, 'q') + "\" return L\"ab\", s");
  compiler_test::ByteByByte reader{&chunk};
  ASSERT_EQ(lua_load(L, compiler_test::ByteByByte::Read, &reader, "=bytes"), 0) << PopMessage();
  lua_pop(L, 1);
}

}  // namespace
