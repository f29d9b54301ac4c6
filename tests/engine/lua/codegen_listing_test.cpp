// Golden listings of the code generator. Each expected listing was worked
// out by hand from the compiler's rules (register allocation, RK operands,
// jump lists, constant order), not recorded from the compiler's output.
#include <string>

#include "tests/engine/lua/compiler_support.h"

namespace {

using compiler_test::CompilerTest;

struct Golden {
  // Becomes part of the test name, so it has to be unique and made of letters and digits.
  const char* name;
  const char* source;
  // Compared whole, so spacing and the newline before the closing parenthesis count. Each function
  // has a heading, its constants in index order and its numbered instructions, with a constant, an
  // upvalue name or a jump target after the semicolon. Jump offsets count from the following
  // instruction: 3 JMP 0 1 goes to 3 + 1 + 1 = 5, and 9 JMP 0 -9 goes to 9 + 1 - 9 = 1.
  const char* listing;
};

// An RK operand of 250 or more is constant number operand - 250, so 252 is constant 2; below that
// it is a register. NEWTABLE takes its array size as a floating byte with the mantissa in the low
// three bits: 16 is halved twice to 4, giving (2 << 3) | 4 = 20. Its hash size is the base-2
// logarithm plus one, so 8 gives 4, and 0 means none. CALL and RETURN hold counts plus one, with 0
// for an open list.
const Golden kGoldens[] = {
    {"BitAndTakesTheConstantAsRKOperand", "x = y & 255",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "x" "y" 255
  0 GETGLOBAL 0 1 ; y
  1 BAND 0 0 252 ; 255
  2 SETGLOBAL 0 0 ; x
  3 RETURN 0 1 0
)"},
    {"HexNumeralIsAnOrdinaryNumberConstant", "x = 0x10 | 0xff",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "x" 16 255
  0 BOR 0 251 252 ; 16 255
  1 SETGLOBAL 0 0 ; x
  2 RETURN 0 1 0
)"},
    {"BitOperatorsHaveTheirOwnOpcodes",
     "local a, b local c = a | b local d = a << b local e = a >> b local f = a ^ b",
     R"(function main: params 0, vararg 0, slots 6, upvalues 0
constants:
  0 LOADNIL 0 1 0
  1 BOR 2 0 1
  2 SHL 3 0 1
  3 SHR 4 0 1
  4 POW 5 0 1
  5 RETURN 0 1 0
)"},
    {"AdditionBindsLooserThanBitAnd", "x = 1 + 2 & 3",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "x" 1 2 3
  0 BAND 0 252 253 ; 2 3
  1 ADD 0 251 0 ; 1
  2 SETGLOBAL 0 0 ; x
  3 RETURN 0 1 0
)"},
    {"UnaryMinusEndsBeforeAShift", "local x local y = -x << 2",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: 2
  0 LOADNIL 0 0 0
  1 UNM 1 0 0
  2 SHL 1 1 250 ; 2
  3 RETURN 0 1 0
)"},
    {"PowerBindsTighterThanBitAnd", "local a, b, c local d = a & b ^ c",
     R"(function main: params 0, vararg 0, slots 4, upvalues 0
constants:
  0 LOADNIL 0 2 0
  1 POW 3 1 2
  2 BAND 3 0 3
  3 RETURN 0 1 0
)"},
    {"BitOperatorsAreLeftAssociative", "local a, b, c local d = a | b & c",
     R"(function main: params 0, vararg 0, slots 4, upvalues 0
constants:
  0 LOADNIL 0 2 0
  1 BOR 3 0 1
  2 BAND 3 3 2
  3 RETURN 0 1 0
)"},
    {"BitAndBindsTighterThanMultiplication", "local a, b, c local d = a * b & c",
     R"(function main: params 0, vararg 0, slots 4, upvalues 0
constants:
  0 LOADNIL 0 2 0
  1 BAND 3 1 2
  2 MUL 3 0 3
  3 RETURN 0 1 0
)"},
    {"NegatedNumeralBecomesANegativeConstant", "local a = -3 local b = -a",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: 3 -3
  0 LOADK 0 1 ; -3
  1 UNM 1 0 0
  2 RETURN 0 1 0
)"},
    {"GreaterThanIsLessThanWithSwappedOperands", "return a > b",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a" "b"
  0 GETGLOBAL 0 0 ; a
  1 GETGLOBAL 1 1 ; b
  2 LT 1 1 0
  3 JMP 0 1 ; to 5
  4 LOADBOOL 0 0 1
  5 LOADBOOL 0 1 0
  6 RETURN 0 2 0
  7 RETURN 0 1 0
)"},
    {"NotEqualIsEqualExpectingFalse", "return a ~= b",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a" "b"
  0 GETGLOBAL 0 0 ; a
  1 GETGLOBAL 1 1 ; b
  2 EQ 0 0 1
  3 JMP 0 1 ; to 5
  4 LOADBOOL 0 0 1
  5 LOADBOOL 0 1 0
  6 RETURN 0 2 0
  7 RETURN 0 1 0
)"},
    {"GreaterOrEqualIsLessOrEqualSwapped", "return a >= 1",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a" 1
  0 GETGLOBAL 0 0 ; a
  1 LE 1 251 0 ; 1
  2 JMP 0 1 ; to 4
  3 LOADBOOL 0 0 1
  4 LOADBOOL 0 1 0
  5 RETURN 0 2 0
  6 RETURN 0 1 0
)"},
    {"RepeatedWideLiteralSharesOneConstant", "local a = L\"hi\" local b = L\"hi\" local c = \"hi\"",
     R"(function main: params 0, vararg 0, slots 3, upvalues 0
constants: L"hi" "hi"
  0 LOADK 0 0 ; L"hi"
  1 LOADK 1 0 ; L"hi"
  2 LOADK 2 1 ; "hi"
  3 RETURN 0 1 0
)"},
    {"WideLiteralIsACallArgument", "print L\"hi\"",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "print" L"hi"
  0 GETGLOBAL 0 0 ; print
  1 LOADK 1 1 ; L"hi"
  2 CALL 0 2 1
  3 RETURN 0 1 0
)"},
    {"HashHintSetsTheNodeCount", "t = {&8}",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "t"
  0 NEWTABLE 0 0 4
  1 SETGLOBAL 0 0 ; t
  2 RETURN 0 1 0
)"},
    {"ArrayHintIsEncodedAsFloatingByte", "t = {&0 &16}",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "t"
  0 NEWTABLE 0 20 0
  1 SETGLOBAL 0 0 ; t
  2 RETURN 0 1 0
)"},
    {"ListItemsBeatASmallerArrayHint", "t = {&4 &2; 1, 2, 3}",
     R"(function main: params 0, vararg 0, slots 4, upvalues 0
constants: "t" 1 2 3
  0 NEWTABLE 0 3 3
  1 LOADK 1 1 ; 1
  2 LOADK 2 2 ; 2
  3 LOADK 3 3 ; 3
  4 SETLIST 0 2
  5 SETGLOBAL 0 0 ; t
  6 RETURN 0 1 0
)"},
    {"NamedAndBracketedItemsCountForTheHashPart", "t = {x = 1, [2] = 3, 4}",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "t" "x" 1 2 3 4
  0 NEWTABLE 0 1 2
  1 SETTABLE 0 251 252 ; "x" 1
  2 SETTABLE 0 253 254 ; 2 3
  3 LOADK 1 5 ; 4
  4 SETLIST 0 0
  5 SETGLOBAL 0 0 ; t
  6 RETURN 0 1 0
)"},
    {"OpenCallAtTheEndOfAConstructorUsesSetlisto", "t = {f()}",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "t" "f"
  0 NEWTABLE 0 1 0
  1 GETGLOBAL 1 1 ; f
  2 CALL 1 1 0
  3 SETLISTO 0 0
  4 SETGLOBAL 0 0 ; t
  5 RETURN 0 1 0
)"},
    {"ReturnOfACallIsATailCall", "return f(x)",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "f" "x"
  0 GETGLOBAL 0 0 ; f
  1 GETGLOBAL 1 1 ; x
  2 TAILCALL 0 2 0
  3 RETURN 0 0 0
  4 RETURN 0 1 0
)"},
    {"MethodCallUsesSelf", "obj:m(1)",
     R"(function main: params 0, vararg 0, slots 3, upvalues 0
constants: "obj" "m" 1
  0 GETGLOBAL 0 0 ; obj
  1 SELF 0 0 251 ; "m"
  2 LOADK 2 2 ; 1
  3 CALL 0 3 1
  4 RETURN 0 1 0
)"},
    {"ClosuresDescribeTheirUpvalues", "local a\nfunction f() local b return function() return a, b end end",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "f"
  0 LOADNIL 0 0 0
  1 CLOSURE 1 0 ; main.0
  2 MOVE 0 0 0
  3 SETGLOBAL 1 0 ; f
  4 RETURN 0 1 0
function main.0 (line 2): params 0, vararg 0, slots 2, upvalues 1
constants:
  0 LOADNIL 0 0 0
  1 CLOSURE 1 0 ; main.0.0
  2 GETUPVAL 0 0 0 ; a
  3 MOVE 0 0 0
  4 RETURN 1 2 0
  5 RETURN 0 1 0
function main.0.0 (line 2): params 0, vararg 0, slots 2, upvalues 2
constants:
  0 GETUPVAL 0 0 0 ; a
  1 GETUPVAL 1 1 0 ; b
  2 RETURN 0 3 0
  3 RETURN 0 1 0
)"},
    {"VarargFunctionGetsTheArgLocal", "function f(a, ...) return arg end",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "f"
  0 CLOSURE 0 0 ; main.0
  1 SETGLOBAL 0 0 ; f
  2 RETURN 0 1 0
function main.0 (line 1): params 1, vararg 1, slots 2, upvalues 0
constants:
  0 RETURN 1 2 0
  1 RETURN 0 1 0
)"},
    {"AssignedLocalUsedAsEarlierKeyIsCopiedFirst", "local t, i = {}, 1  t[i], i = 20, i + 1",
     R"(function main: params 0, vararg 0, slots 4, upvalues 0
constants: 1 20
  0 NEWTABLE 0 0 0
  1 LOADK 1 0 ; 1
  2 MOVE 2 1 0
  3 LOADK 3 1 ; 20
  4 ADD 1 1 250 ; 1
  5 SETTABLE 0 2 3
  6 RETURN 0 1 0
)"},
    {"AdjacentNilLoadsMerge", "local a local b",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants:
  0 LOADNIL 0 1 0
  1 RETURN 0 1 0
)"},
    {"NilLoadAtAJumpTargetIsNotMerged", "if x then local a end local b",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "x"
  0 GETGLOBAL 0 0 ; x
  1 TEST 0 0 0
  2 JMP 0 1 ; to 4
  3 LOADNIL 0 0 0
  4 LOADNIL 0 0 0
  5 RETURN 0 1 0
)"},
    {"NilLoadAtABreakTargetIsNotMerged", "repeat if y then break end local b until true local c",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "y"
  0 GETGLOBAL 0 0 ; y
  1 TEST 0 0 0
  2 JMP 0 1 ; to 4
  3 JMP 0 1 ; to 5
  4 LOADNIL 0 0 0
  5 LOADNIL 0 0 0
  6 RETURN 0 1 0
)"},
    {"NilConstantAsAnOperand", "local t t.x = nil",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "x" nil
  0 LOADNIL 0 0 0
  1 SETTABLE 0 250 251 ; "x" nil
  2 RETURN 0 1 0
)"},
    {"AndKeepsTheValueThroughATest", "local x = a and b",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a" "b"
  0 GETGLOBAL 0 0 ; a
  1 TEST 0 0 0
  2 JMP 0 1 ; to 4
  3 GETGLOBAL 0 1 ; b
  4 RETURN 0 1 0
)"},
    {"NotOfAConstantIsFolded", "local x = not nil local y = not a",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a"
  0 LOADBOOL 0 1 0
  1 GETGLOBAL 1 0 ; a
  2 NOT 1 1 0
  3 RETURN 0 1 0
)"},
    {"ConditionOnNotTestsTheOperandInstead", "if not a then f() end",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a" "f"
  0 GETGLOBAL 0 0 ; a
  1 TEST 0 0 1
  2 JMP 0 2 ; to 5
  3 GETGLOBAL 0 1 ; f
  4 CALL 0 1 1
  5 RETURN 0 1 0
)"},
    {"ConcatenationChainIsOneInstruction", "local a, b, c local s = a .. b .. c",
     R"(function main: params 0, vararg 0, slots 6, upvalues 0
constants:
  0 LOADNIL 0 2 0
  1 MOVE 3 0 0
  2 MOVE 4 1 0
  3 MOVE 5 2 0
  4 CONCAT 3 3 5
  5 RETURN 0 1 0
)"},
    {"WhileConditionMovesBehindTheBodyAndContinueRunsIt", "while a do if b then continue end f() end",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a" "b" "f"
  0 JMP 0 6 ; to 7
  1 GETGLOBAL 0 1 ; b
  2 TEST 0 0 0
  3 JMP 0 1 ; to 5
  4 JMP 0 2 ; to 7
  5 GETGLOBAL 0 2 ; f
  6 CALL 0 1 1
  7 GETGLOBAL 0 0 ; a
  8 TEST 0 0 1
  9 JMP 0 -9 ; to 1
 10 RETURN 0 1 0
)"},
    {"WhileTrueJumpsBackUnconditionally", "while true do f() end",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "f"
  0 JMP 0 2 ; to 3
  1 GETGLOBAL 0 0 ; f
  2 CALL 0 1 1
  3 JMP 0 -3 ; to 1
  4 RETURN 0 1 0
)"},
    {"ContinueInRepeatRunsTheUntilCondition", "repeat if a then continue end g() until b",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "a" "g" "b"
  0 GETGLOBAL 0 0 ; a
  1 TEST 0 0 0
  2 JMP 0 1 ; to 4
  3 JMP 0 2 ; to 6
  4 GETGLOBAL 0 1 ; g
  5 CALL 0 1 1
  6 GETGLOBAL 0 2 ; b
  7 TEST 0 0 0
  8 JMP 0 -9 ; to 0
  9 RETURN 0 1 0
)"},
    {"ContinueInGenericForRunsTheGenerator", "for k, v in pairs(t) do if v then continue end f(k) end",
     R"(function main: params 0, vararg 0, slots 7, upvalues 0
constants: "pairs" "t" "f"
  0 GETGLOBAL 0 0 ; pairs
  1 GETGLOBAL 1 1 ; t
  2 CALL 0 2 5
  3 TFORPREP 0 6 ; to 10
  4 TEST 3 3 0
  5 JMP 0 1 ; to 7
  6 JMP 0 3 ; to 10
  7 GETGLOBAL 4 2 ; f
  8 MOVE 5 2 0
  9 CALL 4 2 1
 10 TFORLOOP 0 0 1
 11 JMP 0 -8 ; to 4
 12 RETURN 0 1 0
)"},
    {"BreakLeavesANumericFor", "for i = 1, 10 do if i == 5 then break end end",
     R"(function main: params 0, vararg 0, slots 3, upvalues 0
constants: 1 10 5
  0 LOADK 0 0 ; 1
  1 LOADK 1 1 ; 10
  2 LOADK 2 0 ; 1
  3 SUB 0 0 2
  4 JMP 0 3 ; to 8
  5 EQ 0 0 252 ; 5
  6 JMP 0 1 ; to 8
  7 JMP 0 1 ; to 9
  8 FORLOOP 0 -4 ; to 5
  9 RETURN 0 1 0
)"},
    {"ContinueTwoGoesToTheOuterForLoop", "for i = 1, 2 do while x do continue 2 end end",
     R"(function main: params 0, vararg 0, slots 4, upvalues 0
constants: 1 2 "x"
  0 LOADK 0 0 ; 1
  1 LOADK 1 1 ; 2
  2 LOADK 2 0 ; 1
  3 SUB 0 0 2
  4 JMP 0 5 ; to 10
  5 JMP 0 1 ; to 7
  6 JMP 0 3 ; to 10
  7 GETGLOBAL 3 2 ; x
  8 TEST 3 3 1
  9 JMP 0 -4 ; to 6
 10 FORLOOP 0 -6 ; to 5
 11 RETURN 0 1 0
)"},
    {"BreakOutOfABlockWithACapturedLocalClosesIt", "while x do local a f = function() return a end break end",
     R"(function main: params 0, vararg 0, slots 2, upvalues 0
constants: "x" "f"
  0 JMP 0 7 ; to 8
  1 LOADNIL 0 0 0
  2 CLOSURE 1 0 ; main.0
  3 MOVE 0 0 0
  4 SETGLOBAL 1 1 ; f
  5 CLOSE 0 0 0
  6 JMP 0 4 ; to 11
  7 CLOSE 0 0 0
  8 GETGLOBAL 0 0 ; x
  9 TEST 0 0 1
 10 JMP 0 -10 ; to 1
 11 RETURN 0 1 0
function main.0 (line 1): params 0, vararg 0, slots 2, upvalues 1
constants:
  0 GETUPVAL 0 0 0 ; a
  1 RETURN 0 2 0
  2 RETURN 0 1 0
)"},
    {"ContinueOutOfABlockWithACapturedLocalClosesIt",
     "for i=1,3 do local j = i; fs[i] = function() return j end; continue end",
     R"(function main: params 0, vararg 0, slots 6, upvalues 0
constants: 1 3 "fs"
  0 LOADK 0 0 ; 1
  1 LOADK 1 1 ; 3
  2 LOADK 2 0 ; 1
  3 SUB 0 0 2
  4 JMP 0 8 ; to 13
  5 MOVE 3 0 0
  6 GETGLOBAL 4 2 ; fs
  7 CLOSURE 5 0 ; main.0
  8 MOVE 0 3 0
  9 SETTABLE 4 0 5
 10 CLOSE 3 0 0
 11 JMP 0 1 ; to 13
 12 CLOSE 3 0 0
 13 FORLOOP 0 -9 ; to 5
 14 RETURN 0 1 0
function main.0 (line 1): params 0, vararg 0, slots 2, upvalues 1
constants:
  0 GETUPVAL 0 0 0 ; j
  1 RETURN 0 2 0
  2 RETURN 0 1 0
)"},
};

class CodegenGolden : public CompilerTest, public ::testing::WithParamInterface<Golden> {};

// In t[i], i = 20, i + 1 the old i is copied to R2, because ADD overwrites R1 before SETTABLE uses
// the key. Two LOADNIL 0 0 0 in a row stay separate where a jump lands on the second, or the jump
// would skip the clearing of that local. A MOVE or GETUPVAL right after CLOSURE describes an
// upvalue instead of executing. CLOSE precedes the jump of a break or continue that leaves a block
// with a captured local, since the jump passes over the CLOSE at the block's end.
TEST_P(CodegenGolden, ListingMatches) {
  const Golden& g = GetParam();
  // Compile without flags lists nested functions as well, as the entries with main.0 show, but no
  // source lines.
  EXPECT_EQ(Compile(g.source), g.listing) << g.source;
}

INSTANTIATE_TEST_SUITE_P(Cases, CodegenGolden, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                           return std::string(info.param.name);
                         });

using CodegenEdges = CompilerTest;

// A constant index up to 261 fits an RK operand (250 + 261 = 511); the next
// one is loaded into a register first.
TEST_F(CodegenEdges, ConstantBeyondTheRKRangeIsLoadedIntoARegister) {
  // Constants are numbered by first use, so the value i gets index i: 0 here, then 1 to 261 from
  // the loop. Each assignment is one LOADK to the register of a, which makes 262 instructions, 0
  // to 261, before the code under test.
  std::string src = "local a = 0";
  for (int i = 1; i <= 261; i++) src += " a = " + std::to_string(i);
  // 261 is already in the table, at the last index an operand can hold. 262 is new and gets index
  // 262, which would need operand 512 and does not fit in nine bits.
  src += " local b = a & 261 local c = a & 262";
  std::string listing = Compile(src);
  // b is R1 and c is R2. The second BAND needs no extra register: LOADK puts 262 into R2, and the
  // result overwrites it there.
  std::string tail =
      "262 BAND 1 0 511 ; 261\n"
      "263 LOADK 2 262 ; 262\n"
      "264 BAND 2 0 2\n"
      "265 RETURN 0 1 0\n";
  ASSERT_GE(listing.size(), tail.size());
  EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
}

// 32 list items are stored per SETLIST; the 33rd goes with a second one.
TEST_F(CodegenEdges, ListItemsAreFlushedEvery32) {
  std::string src = "t = {1";
  // Adds 32 items to the first, 33 in all. Every item is the same constant 1, at index 1 behind
  // "t", so the LOADK lines differ only in their number and register.
  for (int i = 2; i <= 33; i++) src += ",1";
  src += "}";
  // 33 is not exact as a floating byte: it is halved with rounding up to 17, 9 and 5, giving (3 <<
  // 3) | 5 = 29, which stands for 5 * 8 = 40. The 33 slots are R0 for the table and R1 to R32 for
  // one batch of pending items.
  std::string expected =
      "function main: params 0, vararg 0, slots 33, upvalues 0\n"
      "constants: \"t\" 1\n"
      "  0 NEWTABLE 0 29 0\n";
  for (int r = 1; r <= 32; r++) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d LOADK %d 1 ; 1\n", r, r);
    expected += line;
  }
  // SETLIST holds the index of its last item minus one. 31 stores the 32 values in R1 to R32 at 1
  // to 32; 32 starts the next batch and stores one value at 33. The first SETLIST frees the
  // registers, so the last item is loaded into R1 again.
  expected +=
      " 33 SETLIST 0 31\n"
      " 34 LOADK 1 1 ; 1\n"
      " 35 SETLIST 0 32\n"
      " 36 SETGLOBAL 0 0 ; t\n"
      " 37 RETURN 0 1 0\n";
  EXPECT_EQ(Compile(src), expected);
}

// Checks both sides of the limit. 262143 is 2^18 - 1, the largest value of the Bx field that LOADK
// takes its constant index from.
TEST_F(CodegenEdges, TooManyDistinctConstantsOverflowTheTable) {
  // 262143 constants fit; one more overflows.
  const std::pair<int, const char*> cases[] = {{262143, "OK"}, {262144, "constant table overflow"}};
  for (const auto& [count, expected] : cases) {
    // x is a local, so its name takes no constant; as a global it would use one entry and the
    // first case would fail.
    std::string src = "local x";
    src.reserve(262150 * 10);
    // The values run from 0 to count - 1 and are all different, because a repeated one would share
    // its entry and not fill the table.
    for (int i = 0; i < count; i++) src += " x=" + std::to_string(i);
    EXPECT_EQ(CompileError(src), expected) << count;
  }
}

TEST_F(CodegenEdges, JumpOverMoreThan131071InstructionsIsTooLong) {
  std::string src = "if x then";
  // A global assignment is two instructions, LOADK and SETGLOBAL, so the body has 65536 * 2 =
  // 131072, one more than the jump can cross. The body adds only two constants, so the constant
  // limit is not reached first.
  for (int i = 0; i < 65536; i++) src += " a=1";
  src += " end";
  EXPECT_EQ(CompileError(src), "test:1: control structure too long near `<eof>'");
}

TEST_F(CodegenEdges, SourceLinesFollowTheTokens) {
  std::string listing = Compile("local a = 1\n\nlocal b = a + 2\nfunction f()\nend\n", kListLines);
  EXPECT_EQ(listing,
            "function main: params 0, vararg 0, slots 3, upvalues 0\n"
            "constants: 1 2 \"f\"\n"
            "  0 [1] LOADK 0 0 ; 1\n"
            "  1 [3] ADD 1 0 251 ; 2\n"
            "  2 [5] CLOSURE 2 0 ; main.0\n"
            "  3 [4] SETGLOBAL 2 2 ; f\n"
            "  4 [5] RETURN 0 1 0\n");
}

}  // namespace
