// Damaged and hostile chunks: every header and chunk error with its message,
// and the code checks that keep unsound code from ever running.
#include <functional>
#include <string>
#include <vector>

#include "engine/lua/opcodes.h"
#include "tests/engine/lua/chunk_builder.h"
#include "tests/engine/lua/compiler_support.h"

namespace {

using namespace chunk_test;
using compiler_test::CompilerTest;

// A valid function: LOADK 0 0; RETURN 0 2; RETURN 0 1 with one constant.
Function Valid() {
  Function f;
  f.k = {Num(1)};
  // B in RETURN is the number of results plus one, so 2 returns register 0 and 1 returns nothing.
  // Code is the last field written, so these three words are the final 12 bytes of the chunk and
  // their count stands in the 4 bytes before them.
  f.code = {ABx(OP_LOADK, 0, 0), ABC(OP_RETURN, 0, 2, 0), ABC(OP_RETURN, 0, 1, 0)};
  return f;
}

std::string ValidChunk() { return Writer().Chunk(Valid()); }

std::string Patched(std::string s, size_t at, char c) {
  s[at] = c;
  return s;
}

struct LoadErrorCase {
  const char* name;
  std::string chunk;
  std::string message;
};

const std::vector<LoadErrorCase>& LoadErrors() {
  static const std::vector<LoadErrorCase> cases = [] {
    std::string good = ValidChunk();
    // Offsets follow the header: signature 0 to 3, version 4, byte order 5, the eight sizes 6 to
    // 13, the test number 14 to 21, and the main function from 22. A cut at 29 falls in the source
    // name, since its length fills 22 to 25 and "=built" starts at 26. Patching byte 21 changes
    // the high byte of the little-endian test number.
    std::vector<LoadErrorCase> c = {
        {"BadSignature", Patched(good, 3, 'b'), "bad signature in test"},
        {"VersionTooNew", Patched(good, 4, '\x51'), "test too new: read version 5.1; expected at most 5.0"},
        {"VersionTooOld", Patched(good, 4, '\x40'), "test too old: read version 4.0; expected at least 5.0"},
        {"IntSize", Patched(good, 6, 8), "virtual machine mismatch in test: size of int is 4 but read 8"},
        {"SizeTSize", Patched(good, 7, 8),
         "virtual machine mismatch in test: size of size_t is 4 but read 8"},
        {"InstructionSize", Patched(good, 8, 2),
         "virtual machine mismatch in test: size of Instruction is 4 but read 2"},
        {"OpcodeWidth", Patched(good, 9, 7), "virtual machine mismatch in test: size of OP is 6 but read 7"},
        {"AWidth", Patched(good, 10, 9), "virtual machine mismatch in test: size of A is 8 but read 9"},
        {"BWidth", Patched(good, 11, 8), "virtual machine mismatch in test: size of B is 9 but read 8"},
        {"CWidth", Patched(good, 12, 8), "virtual machine mismatch in test: size of C is 9 but read 8"},
        {"NumberSize", Patched(good, 13, 4),
         "virtual machine mismatch in test: size of number is 8 but read 4"},
        {"TestNumber", Patched(good, 21, '\x42'), "unknown number format in test"},
        {"TestNumberNaN", good.substr(0, 14) + std::string("\0\0\0\0\0\0\xF8\x7F", 8) + good.substr(22),
         "unknown number format in test"},
        {"EmptyChunk", good.substr(0, 1), "unexpected end of file in test"},
        {"CutInTheHeader", good.substr(0, 17), "unexpected end of file in test"},
        {"CutInsideTheSource", good.substr(0, 29), "unexpected end of file in test"},
        {"CutInsideTheCode", good.substr(0, good.size() - 2), "unexpected end of file in test"},
    };
    {
      Function f = Valid();
      f.line = -1;
      c.push_back({"NegativeLineDefined", Writer().Chunk(f), "bad integer in test"});
    }
    {
      Function f = Valid();
      f.locals = {Local{"x", 0, -5}};
      c.push_back({"NegativeLocalEnd", Writer().Chunk(f), "bad integer in test"});
    }
    {
      Function f = Valid();
      // The writer adds no value after an unknown type, so the loader has to stop at the type
      // byte.
      f.k[0].type = 5;
      c.push_back({"ConstantTypeFive", Writer().Chunk(f), "bad constant type (5) in test"});
    }
    {
      Function f = Valid();
      f.k[0].type = 1;
      c.push_back({"BooleanConstant", Writer().Chunk(f), "bad constant type (1) in test"});
    }
    {
      Function f = Valid();
      f.nups = 1;
      // Two names for one upvalue. Leaving the names out altogether gets past this check, as the
      // nested functions in the code checks do.
      f.upnames = {"a", "b"};
      c.push_back(
          {"UpvalueNameCountDiffers", Writer().Chunk(f), "bad nupvalues in test: read 2; expected 1"});
    }
    {
      // A lying code count: the loader runs out of bytes instead of
      // reserving memory for two billion instructions.
      std::string s = good.substr(0, good.size() - 16) + std::string("\xFF\xFF\xFF\x7F", 4) +
                      good.substr(good.size() - 12);
      // The last 16 bytes of the chunk are the code count and three instructions. Only the count
      // changes, to 2147483647, so the bytes run out after three.
      c.push_back({"HugeCodeCount", s, "unexpected end of file in test"});
    }
    {
      Function f = Valid();
      f.k = {Str(std::string(100, 'x'))};
      std::string s = Writer().Chunk(f);
      // The run of x appears once, and its length word lies in the 4 bytes before it. The new
      // length is 0xFFFFFFF0 in little-endian order, far beyond the bytes that follow.
      size_t at = s.find(std::string(100, 'x'));
      s = s.substr(0, at - 4) + std::string("\xF0\xFF\xFF\xFF", 4) + s.substr(at);
      c.push_back({"HugeStringLength", s, "unexpected end of file in test"});
    }
    {
      Function f = Valid();
      f.k = {Nil(), Num(1)};
      std::string s = Writer().Chunk(f);
      c.push_back({"CutInsideAString", s.substr(0, 22 + 8), "unexpected end of file in test"});
    }
    return c;
  }();
  return cases;
}

class ChunkLoadErrors : public CompilerTest, public ::testing::WithParamInterface<LoadErrorCase> {};

TEST_P(ChunkLoadErrors, Message) {
  int status = Load(GetParam().chunk);
  ASSERT_NE(status, 0);
  // A damaged chunk is reported with the run-time error status, and the message is the only value
  // left on the stack.
  EXPECT_EQ(status, LUA_ERRRUN);
  EXPECT_EQ(PopMessage(), GetParam().message);
  EXPECT_EQ(lua_gettop(L), 0);
}

INSTANTIATE_TEST_SUITE_P(All, ChunkLoadErrors, ::testing::ValuesIn(LoadErrors()),
                         [](const ::testing::TestParamInfo<LoadErrorCase>& info) {
                           return std::string(info.param.name);
                         });

using ChunkNames = CompilerTest;

TEST_F(ChunkNames, NameLosesItsPrefixOrBecomesBinaryString) {
  std::string bad = Patched(ValidChunk(), 3, 'b');
  // The "@" that marks a file name is dropped, a name without a marker is kept whole, and a name
  // that starts with the escape byte of a chunk is replaced.
  EXPECT_EQ(CompileError(bad, "@dir/file.luac"), "bad signature in dir/file.luac");
  EXPECT_EQ(CompileError(bad, "plain"), "bad signature in plain");
  EXPECT_EQ(CompileError(bad, bad.c_str()), "bad signature in binary string");
}

// ---- the code checks -------------------------------------------------------------

struct CodeCase {
  const char* name;
  std::function<void(Function&)> damage;
};

// The starting point has two registers, three instructions and one constant, the number 1.
// Operands that can name either a register or a constant use 250 and up for constants, so 250 is
// constant 0, 251 is already beyond the table, and 249 is a register. A jump goes to its own
// position plus 1 plus the offset: from 0, an offset of 2 gives 3, past the end, and -2 gives -1.
const std::vector<CodeCase>& CodeCases() {
  static const std::vector<CodeCase> cases = {
      {"Opcode39", [](Function& f) { f.code[0] = ABC(39, 0, 0, 0); }},
      {"Opcode63", [](Function& f) { f.code[0] = ABC(63, 0, 0, 0); }},
      // The interpreter's own forms (which would read register 0 as a constant).
      {"OpcodeOfAQuickenedForm", [](Function& f) { f.code[0] = ABC(OPQ_ADD_KR, 0, 0, 0); }},
      {"NoCode", [](Function& f) { f.code.clear(); }},
      {"LastInstructionIsNotReturn",
       [](Function& f) {
         f.code.pop_back();
         f.code.pop_back();
       }},
      {"StackSizeAbove250", [](Function& f) { f.stack = 251; }},
      {"ParametersBeyondTheStack",
       [](Function& f) {
         // Two parameters alone would fit in the two registers; the variable arguments take one
         // more.
         f.params = 2;
         f.vararg = 1;
       }},
      {"VarargFlagTwo", [](Function& f) { f.vararg = 2; }},
      {"LineInfoOfTheWrongLength",
       [](Function& f) {
         f.lines = {1, 2};
       }},
      {"RegisterAtTheStackSize", [](Function& f) { f.code[0] = ABC(OP_MOVE, 2, 0, 0); }},
      {"SourceRegisterBeyondTheStack", [](Function& f) { f.code[0] = ABC(OP_MOVE, 0, 200, 0); }},
      {"ConstantIndexBeyondTheTable", [](Function& f) { f.code[0] = ABx(OP_LOADK, 0, 1); }},
      {"RKConstantBeyondTheTable", [](Function& f) { f.code[0] = ABC(OP_ADD, 0, 250, 251); }},
      {"RKRegisterBeyondTheStack", [](Function& f) { f.code[0] = ABC(OP_ADD, 0, 249, 0); }},
      {"GlobalNamedByANumber", [](Function& f) { f.code[0] = ABx(OP_GETGLOBAL, 0, 0); }},
      {"UpvalueBeyondTheCount", [](Function& f) { f.code[0] = ABC(OP_GETUPVAL, 0, 0, 0); }},
      {"LoadNilBackwards", [](Function& f) { f.code[0] = ABC(OP_LOADNIL, 1, 0, 0); }},
      {"NewTableSizeOperandTooLarge", [](Function& f) { f.code[0] = ABC(OP_NEWTABLE, 0, 255, 0); }},
      {"NewTableHashOperandTooLarge", [](Function& f) { f.code[0] = ABC(OP_NEWTABLE, 0, 0, 40); }},
      {"SelfKeyIsNotAString", [](Function& f) { f.code[0] = ABC(OP_SELF, 0, 0, 250); }},
      {"SelfResultBeyondTheStack",
       [](Function& f) {
         // The key is a proper string here, so the registers decide: SELF writes A and A + 1, and
         // register 2 does not exist.
         f.k = {Str("m")};
         f.code[0] = ABC(OP_SELF, 1, 0, 250);
       }},
      {"ConcatOfOneRegister", [](Function& f) { f.code[0] = ABC(OP_CONCAT, 0, 1, 1); }},
      {"JumpPastTheEnd", [](Function& f) { f.code[0] = AsBx(OP_JMP, 0, 2); }},
      {"JumpBeforeTheStart", [](Function& f) { f.code[0] = AsBx(OP_JMP, 0, -2); }},
      {"ForLoopBeforeTheStart",
       [](Function& f) {
         // Three registers are enough for the loop, which leaves the target, 0 + 1 - 5 = -4, as
         // the reason for refusal.
         f.stack = 3;
         f.code[0] = AsBx(OP_FORLOOP, 0, -5);
       }},
      {"ForLoopRegistersBeyondTheStack", [](Function& f) { f.code[0] = AsBx(OP_FORLOOP, 0, 0); }},
      {"ComparisonNotFollowedByAJump", [](Function& f) { f.code[0] = ABC(OP_EQ, 1, 0, 1); }},
      {"TestNotFollowedByAJump", [](Function& f) { f.code[0] = ABC(OP_TEST, 0, 0, 0); }},
      {"GeneratorLoopNeedsRoomForItsCall",
       [](Function& f) {
         f.stack = 6;
         f.code = {ABC(OP_TFORLOOP, 0, 0, 1), AsBx(OP_JMP, 0, -2), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"GeneratorLoopNeedsRoomForItsResults",
       [](Function& f) {
         // With C of 5 the copied call fits in registers 8 to 10, but six results from 8 on would
         // reach 13, beyond the twelve available.
         f.stack = 12;
         f.code = {ABC(OP_TFORLOOP, 0, 0, 5), AsBx(OP_JMP, 0, -2), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"CallArgumentsBeyondTheStack", [](Function& f) { f.code[0] = ABC(OP_CALL, 0, 3, 1); }},
      {"CallResultsBeyondTheStack", [](Function& f) { f.code[0] = ABC(OP_CALL, 0, 1, 4); }},
      {"OpenCallFollowedByAnOrdinaryInstruction",
       [](Function& f) {
         // C of 0 leaves an open number of results, which only the very next instruction may take;
         // MOVE takes none.
         f.code = {ABC(OP_CALL, 0, 1, 0), ABC(OP_MOVE, 0, 1, 0), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"OpenCallAsTheLastButOne",
       [](Function& f) {
         f.code = {ABC(OP_CALL, 0, 1, 0), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"OpenArgumentsWithoutAnOpenCall",
       [](Function& f) {
         // B of 0 means arguments up to the end of open results, and no call before it left any.
         f.code = {ABC(OP_CALL, 0, 0, 1), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"OpenReturnWithoutAnOpenCall", [](Function& f) { f.code = {ABC(OP_RETURN, 0, 0, 0)}; }},
      {"OpenListWithoutAnOpenCall",
       [](Function& f) {
         f.code = {ABC(OP_NEWTABLE, 0, 0, 0), ABx(OP_SETLISTO, 0, 0), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"OpenResultsBelowTheirUser",
       [](Function& f) {
         // The first call leaves its results from register 1 up, below the function of the second
         // call at 2, so the open range does not match its arguments.
         f.stack = 4;
         f.code = {ABC(OP_CALL, 1, 1, 0), ABC(OP_CALL, 2, 0, 1), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"OpenListAboveItsCall",
       [](Function& f) {
         // The call puts its results from register 1 up, over the table itself, while the list
         // needs its values above the table.
         f.stack = 4;
         f.code = {ABC(OP_NEWTABLE, 1, 0, 0), ABC(OP_CALL, 1, 1, 0), ABx(OP_SETLISTO, 1, 0),
                   ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"JumpToAnInstructionUsingOpenResults",
       [](Function& f) {
         // The jump lands on 2, the RETURN that takes open results, without passing the CALL that
         // makes them.
         f.code = {AsBx(OP_JMP, 0, 1), ABC(OP_CALL, 1, 1, 0), ABC(OP_RETURN, 0, 0, 0)};
       }},
      {"TailCallNotFollowedByReturn",
       [](Function& f) {
         f.code = {ABC(OP_TAILCALL, 0, 1, 0), ABC(OP_CALL, 0, 0, 1), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"TailCallWithFixedResults",
       [](Function& f) {
         f.code = {ABC(OP_TAILCALL, 0, 1, 2), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"ListBeyondTheStack",
       [](Function& f) {
         f.code = {ABC(OP_NEWTABLE, 0, 0, 0), ABx(OP_SETLIST, 0, 31), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"ClosureOfAMissingFunction", [](Function& f) { f.code[0] = ABx(OP_CLOSURE, 0, 0); }},
      {"ClosureWithoutItsUpvalueList",
       [](Function& f) {
         // Two upvalues call for two capture entries after CLOSURE, but just one MOVE follows
         // before the RETURN.
         Function inner = Valid();
         inner.source = "";
         inner.nups = 2;
         f.protos = {inner};
         f.code = {ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 0, 0), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"ClosureUpvalueListWithAnotherOpcode",
       [](Function& f) {
         Function inner = Valid();
         inner.nups = 1;
         f.protos = {inner};
         f.code = {ABx(OP_CLOSURE, 0, 0), ABC(OP_LOADNIL, 0, 0, 0), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"ClosureCapturesARegisterBeyondTheStack",
       [](Function& f) {
         Function inner = Valid();
         inner.nups = 1;
         f.protos = {inner};
         f.code = {ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 9, 0), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"JumpIntoAClosureUpvalueList",
       [](Function& f) {
         // The jump lands on 2, the capture entry, which would then run as a real move into
         // register 200.
         Function inner = Valid();
         inner.nups = 1;
         f.protos = {inner};
         f.code = {AsBx(OP_JMP, 0, 1), ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 200, 0, 0),
                   ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"LoadBoolSkippingPastTheEnd",
       [](Function& f) {
         // A nonzero C skips one instruction, so 0 goes on to 2 and the code has only 0 and 1.
         f.code = {ABC(OP_LOADBOOL, 0, 1, 1), ABC(OP_RETURN, 0, 1, 0)};
       }},
      {"EmptyStringConstant",
       [](Function& f) {
         // The absent flag writes length 0, no string at all; a present empty string would have
         // length 1.
         f.k = {Str("")};
         f.k[0].absent = true;
       }},
      {"EmptyWideStringConstant",
       [](Function& f) {
         f.k = {WStr(u"")};
         f.k[0].absent = true;
       }},
      {"LocalWithoutAName",
       [](Function& f) {
         f.locals = {Local{"", 0, 1}};
       }},
      {"UpvalueNameMissing",
       [](Function& f) {
         f.nups = 1;
         f.upnames = {""};
       }},
      {"MainFunctionWithUpvalues",
       [](Function& f) {
         f.nups = 1;
         f.code[0] = ABC(OP_GETUPVAL, 0, 0, 0);
       }},
      {"NestedFunctionIsCheckedToo",
       [](Function& f) {
         Function inner = Valid();
         // The outer function stays valid and no CLOSURE refers to the inner one, so the check
         // must visit nested functions by itself.
         inner.code[0] = ABC(OP_MOVE, 0, 7, 0);
         f.protos = {inner};
       }},
      {"FunctionsNestedTooDeeply",
       [](Function& f) {
         Function inner = Valid();
         // Wraps from the inside out, giving 261 levels, each valid on its own, so depth alone is
         // the reason for refusal.
         for (int i = 0; i < 260; i++) {
           Function outer = Valid();
           outer.protos = {inner};
           inner = outer;
         }
         f = inner;
       }},
  };
  return cases;
}

class ChunkCodeChecks : public CompilerTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ChunkCodeChecks, DamagedFunctionIsRejected) {
  Function f = Valid();
  GetParam().damage(f);
  // The message is the same for every case and does not tell which rule refused the code. An
  // accepted chunk would give "OK" instead.
  EXPECT_EQ(CompileError(Writer().Chunk(f)), "bad code in test");
}

INSTANTIATE_TEST_SUITE_P(All, ChunkCodeChecks, ::testing::ValuesIn(CodeCases()),
                         [](const ::testing::TestParamInfo<CodeCase>& info) {
                           return std::string(info.param.name);
                         });

using ChunkCodeAccepted = CompilerTest;

// The shapes the compiler itself produces pass the checks.
TEST_F(ChunkCodeAccepted, CompilerOutputPassesTheChecks) {
  const char* sources[] = {
      "return f(g())",
      "t = {1, 2, h()} obj:m(1, g())",
      "for k, v, w, x, y in pairs(t) do continue end",
      "local a local function f() return a end while x do local b g(function() return b end) break end",
      "return a and b or c, not d, e == f, g < h, i >= j",
      "local t = {&3 &300} for i = 10, 1, -1 do t[i] = i .. \"x\" .. i end",
  };
  for (const char* s : sources) {
    ASSERT_EQ(Load(s), 0) << s;
    // Null means no objection. The check is called directly on the compiled function.
    EXPECT_EQ(luaU_verify(TopProto()), nullptr) << s;
    lua_pop(L, 1);
  }
}

TEST_F(ChunkCodeAccepted, ValidBuiltChunkLoadsAndRuns) {
  // The message is popped only when the assertion fails, as gtest evaluates streamed text just
  // then, so a good load keeps its function on the stack.
  ASSERT_EQ(Load(ValidChunk()), 0) << PopMessage();
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << PopMessage();
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_pop(L, 1);
}

TEST_F(ChunkCodeAccepted, OpenResultsReturnedAtTheSameRegister) {
  Function f;
  f.k = {Str("select")};
  // The open results start at register 0, just where RETURN begins to read, so the pair is
  // accepted. The chunk is only loaded, not run.
  f.code = {ABx(OP_GETGLOBAL, 0, 0), ABC(OP_TAILCALL, 0, 1, 0), ABC(OP_RETURN, 0, 0, 0),
            ABC(OP_RETURN, 0, 1, 0)};
  EXPECT_EQ(CompileError(Writer().Chunk(f)), "OK");
}

}  // namespace
