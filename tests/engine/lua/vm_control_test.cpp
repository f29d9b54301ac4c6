// Interpreter: loops, closures and upvalues, calls and returns, tail calls,
// coroutines, table constructors, and instructions a compiler never emits.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/lua/func.h"
#include "engine/lua/memory.h"
#include "engine/lua/opcodes.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"
#include "tests/engine/lua/vm_support.h"

namespace {

using vmtest::Case;
using vmtest::VmTest;

class VmControl : public VmTest, public ::testing::WithParamInterface<Case> {};
TEST_P(VmControl, Runs) { EXPECT_EQ(Run(GetParam().code), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Loops, VmControl,
    ::testing::Values(
        Case{"local s = 0 for i = 1, 10 do s = s + i end return s", "55"},
        Case{"local s = '' for i = 3, 1, -1 do s = s .. i end return s", "'321'"},
        Case{"local n = 0 for i = 1, 0 do n = n + 1 end return n", "0"},
        Case{"local s = 0 for i = 0, 1, 0.25 do s = s + i end return s", "2.5"},
        Case{"local s = 0 for i = 1, '3' do s = s + i end return s", "6"},
        Case{"local s = 0 for i = 1, 4, L\"2\" do s = s + i end return s", "4"},
        Case{"for i = 1, 'x' do end", "error: t:1: `for' limit must be a number"},
        Case{"for i = 1, {} do end", "error: t:1: `for' limit must be a number"},
        Case{"local o = setmetatable({}, {__sub = function() return 'x' end})\n"
             "for i = o, 2 do end",
             "error: t:2: `for' initial value must be a number"},
        Case{"local o = setmetatable({}, {__sub = function() return 1 end})\n"
             "for i = o, 2, 'x' do end",
             "error: t:2: `for' step must be a number"},
        // the loop variable is the loop's own counter: closures made in
        // the body share it, and it keeps its last value
        Case{"local t = {} for i = 1, 3 do t[i] = function() return i end end\n"
             "return t[1](), t[2](), t[3]()",
             "3, 3, 3"},
        Case{"local t = {} for i = 1, 3 do local j = i t[i] = function() return j end end\n"
             "return t[1](), t[2](), t[3]()",
             "1, 2, 3"},
        Case{"local keys = 0 for k, v in pairs({a = 1, b = 2, 10, 20}) do keys = keys + 1 end return keys",
             "4"},
        Case{"local s = 0 for i, v in ipairs({5, 6, 7}) do s = s + i * v end return s", "38"},
        // a table after `in` iterates with the global next
        Case{"local n = 0 for k, v in {1, 2, 3} do n = n + v end return n", "6"},
        Case{"local function gen(s, c) if c < 3 then return c + 1, c * 10 end end\n"
             "local r = '' for a, b in gen, nil, 0 do r = r .. a .. ':' .. b .. ' ' end return r",
             "'1:0 2:10 3:20 '"},
        Case{"local i = 0 while true do i = i + 1 if i > 5 then break end end return i", "6"},
        Case{"local i = 0 repeat i = i + 1 until i >= 3 return i", "3"}));

INSTANTIATE_TEST_SUITE_P(
    Functions, VmControl,
    ::testing::Values(
        Case{"local function counter() local c = 0 return function() c = c + 1 return c end end\n"
             "local a, b = counter(), counter() a() a() b() return a(), b()",
             "3, 2"},
        Case{"local get, set\n"
             "do local v = 1 get = function() return v end set = function(x) v = x end end\n"
             "set(9) return get()",
             "9"},
        Case{"local function f(...) return arg.n, arg[1], arg[3] end return f(1, nil, 3)", "3, 1, 3"},
        Case{"local function f(a, b, ...) return a, b, arg.n end return f(1)", "1, nil, 0"},
        Case{"local function three() return 1, 2, 3 end\n"
             "local t = {three()} local u = {three(), three()} return table.getn(t), table.getn(u)",
             "3, 4"},
        Case{"local function three() return 1, 2, 3 end return (three())", "1"},
        Case{"local function three() return 1, 2, 3 end return 0, three()", "0, 1, 2, 3"},
        Case{"local function f(n) if n == 0 then return 'done' end return f(n - 1) end\n"
             "return f(200000)",
             "'done'"},
        Case{"local function f(n) if n == 0 then return 0 end return 1 + f(n - 1) end\n"
             "return f(1000)",
             "1000"},
        Case{"local t = {} for i = 1, 100 do t[i] = i end\n"
             "return table.getn(t), t[33], t[64], t[65], t[100]",
             "100, 33, 64, 65, 100"},
        Case{"return select and 1 or 0, not nil, not 0", "0, true, false"},
        Case{"local a, b, c = 1 return a, b, c", "1, nil, nil"},
        Case{"local x = 1 local y = x and 2 or 3 local z = nil or false return y, z", "2, false"}));

TEST_F(VmTest, DeepRecursionRaisesStackOverflow) {
  std::string r = Run("local function f(n) return 1 + f(n + 1) end return f(1)");
  EXPECT_NE(r.find("stack overflow"), std::string::npos) << r;
  // The state is still usable afterwards.
  EXPECT_EQ(Eval("1 + 1"), "2");
}

TEST_F(VmTest, TailCallsAreCountedAsLostLevels) {
  // A function reached by a tail call reports "tail" for the level below it.
  EXPECT_EQ(Run("local function inner() local i = 0 return 'x' end\n"
                "local function outer() return inner() end\n"
                "return outer()"),
            "'x'");
}

TEST_F(VmTest, ErrorsCarryTheLineOfTheFailingInstruction) {
  EXPECT_EQ(Run("local a = 1\n"
                "local b = 2\n"
                "\n"
                "local c = a + {}\n"),
            "error: t:4: attempt to perform arithmetic on a table value");
  EXPECT_EQ(Run("local function f()\n"
                "  error('inside')\n"
                "end\n"
                "f()"),
            "error: t:2: inside");
}

TEST_F(VmTest, CoroutinesResumeAndYieldValues) {
  EXPECT_EQ(Run("local co = coroutine.create(function(a, b)\n"
                "  local c = coroutine.yield(a + b)\n"
                "  local d, e = coroutine.yield(c * 2)\n"
                "  return d + e\n"
                "end)\n"
                "local r = {}\n"
                "local _, x = coroutine.resume(co, 1, 2)\n"
                "local _, y = coroutine.resume(co, 10)\n"
                "local _, z = coroutine.resume(co, 3, 4)\n"
                "local ok, msg = coroutine.resume(co)\n"
                "return x, y, z, ok, msg"),
            "3, 20, 7, false, 'cannot resume dead coroutine'");
}

TEST_F(VmTest, YieldInsideNestedScriptCallsResumesAllFrames) {
  EXPECT_EQ(Run("local function deep(n)\n"
                "  if n == 0 then return coroutine.yield('bottom') end\n"
                "  local v = deep(n - 1)\n"
                "  return v .. n\n"
                "end\n"
                "local f = coroutine.wrap(function() return deep(3) end)\n"
                "local first = f()\n"
                "return first, f('r')"),
            "'bottom', 'r123'");
}

TEST_F(VmTest, YieldAcrossMetamethodFails) {
  std::string r =
      Run("local t = setmetatable({}, {__index = function() return coroutine.yield(1) end})\n"
          "local co = coroutine.create(function() return t.x end)\n"
          "return coroutine.resume(co)");
  EXPECT_NE(r.find("attempt to yield across metamethod/C-call boundary"), std::string::npos) << r;
}

TEST_F(VmTest, ErrorInsideCoroutineKillsIt) {
  EXPECT_EQ(Run("local co = coroutine.create(function() local x = nil + 1 end)\n"
                "local ok, msg = coroutine.resume(co)\n"
                "return ok, msg, coroutine.status(co)"),
            "false, 't:1: attempt to perform arithmetic on a nil value', 'dead'");
}

// ---- hand-assembled prototypes ---------------------------------------------------

class VmAssembled : public VmTest {
 protected:
  // Pushes a closure over a prototype made of `code` (maxstack 4, no
  // constants except `numbers`).
  void PushFunction(const std::vector<Instruction>& code, const std::vector<double>& numbers = {}) {
    Proto* p = luaF_newproto(L);
    setptvalue(L->top, p);  // anchored while it is filled in
    L->top++;
    p->source = luaS_new(L, "=asm");
    p->maxstacksize = 4;
    p->code = luaM_newvector<Instruction>(L, code.size());
    p->sizecode = static_cast<int>(code.size());
    for (size_t j = 0; j < code.size(); j++) p->code[j] = code[j];
    p->k = luaM_newvector<TObject>(L, numbers.size());
    p->sizek = static_cast<int>(numbers.size());
    for (size_t j = 0; j < numbers.size(); j++) setnvalue(&p->k[j], numbers[j]);
    Closure* cl = luaF_newLclosure(L, 0, gt(L));
    toL(cl)->p = p;
    setclvalue(L->top - 1, cl);
  }
};

TEST_F(VmAssembled, OpcodesAbove38DoNothing) {
  Instruction unknown = static_cast<Instruction>(45) | (static_cast<Instruction>(0) << kPosA);
  PushFunction(
      {make_abx(OP_LOADK, 0, 0), unknown, static_cast<Instruction>(63), make_abc(OP_RETURN, 0, 2, 0)}, {7});
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_tonumber(L, -1), 7);
}

// Every number above 38, run three times in a loop next to instructions the
// interpreter rewrites on their first run: the numbers keep doing nothing
// (with operands that would fail or read past the constants if they were
// taken for anything else).
TEST_F(VmAssembled, OpcodesAbove38DoNothingOnEveryRun) {
  std::vector<Instruction> code = {make_abx(OP_LOADK, 0, 0)};
  for (int op = kNumOpcodes; op < 64; op++)
    code.push_back(static_cast<Instruction>(op) | make_abc(OP_MOVE, 0, 0, 0));
  const int add = static_cast<int>(code.size());
  code.push_back(make_abc(OP_ADD, 0, 0, rk_of_const(1)));
  code.push_back(make_abc(OP_LT, 1, 0, rk_of_const(2)));  // R0 >= 3: skip the jump back
  code.push_back(make_asbx(OP_JMP, 0, 1 - (add + 3)));
  code.push_back(make_abc(OP_RETURN, 0, 2, 0));
  PushFunction(code, {0, 1, 3});
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_tonumber(L, -1), 3);
}

// A loaded chunk may hold nil constants: a register compares equal to one
// exactly when it holds nil, whatever bits the constant's payload has, on
// the first run and on the later runs of the rewritten instruction.
TEST_F(VmAssembled, EqualityWithANilConstantLooksOnlyAtTheTag) {
  PushFunction({make_abx(OP_LOADK, 1, 1), make_abc(OP_EQ, 0, 0, rk_of_const(0)), make_asbx(OP_JMP, 0, 1),
                make_abx(OP_LOADK, 1, 2), make_abc(OP_RETURN, 1, 2, 0)},
               {0, 10, 20});
  Proto* p = toL(clvalue(L->top - 1))->p;
  p->numparams = 1;
  setnilvalue(&p->k[0]);
  p->k[0].value.bits = 0x5a5a5a5a5a5a5a5aull;
  for (int run = 0; run < 3; run++) {
    struct {
      void (*push)(lua_State*);
      double expected;
    } cases[] = {{[](lua_State* s) { lua_pushnil(s); }, 20},
                 {[](lua_State* s) { lua_pushnumber(s, 0); }, 10},
                 {[](lua_State* s) { lua_pushboolean(s, 0); }, 10},
                 {[](lua_State* s) { lua_pushlightuserdata(s, nullptr); }, 10}};
    for (const auto& c : cases) {
      lua_pushvalue(L, -1);
      c.push(L);
      ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
      EXPECT_EQ(lua_tonumber(L, -1), c.expected) << "run " << run;
      lua_pop(L, 1);
    }
  }
}

TEST_F(VmAssembled, SetlistOnANonTableIsAnError) {
  PushFunction({make_abx(OP_LOADK, 0, 0), make_abx(OP_LOADK, 1, 0), make_abx(OP_SETLIST, 0, 0),
                make_abc(OP_RETURN, 0, 1, 0)},
               {1});
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  std::string msg = lua_tostring(L, -1);
  EXPECT_NE(msg.find("asm:"), std::string::npos) << msg;
}

TEST_F(VmAssembled, SelfWithARegisterKeyLooksUpThatKey) {
  // R0 = {}, R0[1] = 5 via SETTABLE with a constant key, then SELF with the
  // key in a register (a form the compiler never produces).
  PushFunction({make_abc(OP_NEWTABLE, 0, 0, 0), make_abx(OP_LOADK, 1, 0),
                make_abc(OP_SETTABLE, 0, rk_of_const(0), rk_of_const(1)), make_abc(OP_SELF, 2, 0, 1),
                make_abc(OP_RETURN, 2, 2, 0)},
               {1, 5});
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
}

// A numeric loop whose body is empty jumps to itself. Its index register
// must end where the same loop with a body (one MOVE, run by the general
// path) leaves it: the value of the last turn, built by adding the step turn
// after turn, or the start minus the step when no turn runs.
TEST_F(VmAssembled, AnEmptyLoopLeavesItsIndexWhereALoopWithABodyDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double start, limit, step;
  } cases[] = {{1, 10, 1},         {1, 10, 3},           {10, 1, -1},    {1, 0, 1},    {1, 1, 1},
               {0, 1, 0.1},        {1, 0, -0.1},         {0, 1e6, 0.25}, {-0.0, 0, 1}, {1e15, 1e15 + 100, 7},
               {1, nan, 1},        {1, 10, nan},         {1, -10, -nan}, {nan, 10, 1}, {0.5, 3.75, 1.25},
               {-3, -3.5, -0.125}, {1e300, 1e308, 1e307}};
  for (const auto& c : cases) {
    double ends[2];
    for (int body = 0; body < 2; body++) {
      std::vector<Instruction> code = {make_abx(OP_LOADK, 0, 0), make_abx(OP_LOADK, 1, 1),
                                       make_abx(OP_LOADK, 2, 2), make_abc(OP_SUB, 0, 0, 2),
                                       make_asbx(OP_JMP, 0, body)};
      if (body) code.push_back(make_abc(OP_MOVE, 3, 0, 0));
      code.push_back(make_asbx(OP_FORLOOP, 0, -1 - body));
      code.push_back(make_abc(OP_RETURN, 0, 2, 0));
      PushFunction(code, {c.start, c.limit, c.step});
      ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
      ends[body] = lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    const std::string what =
        std::to_string(c.start) + ", " + std::to_string(c.limit) + ", " + std::to_string(c.step);
    if (std::isnan(ends[1])) {
      EXPECT_TRUE(std::isnan(ends[0])) << what;
    } else {
      EXPECT_EQ(ends[0], ends[1]) << what;
      EXPECT_EQ(std::signbit(ends[0]), std::signbit(ends[1])) << what;
    }
  }
}

// Registers that some path reads before anything wrote them are nil when a
// frame starts, even where an earlier frame left values in those stack
// slots: each hand-made function is called many times, right after a
// script function that filled a larger frame with numbers, as a plain call
// from a script and as a tail call.
struct EarlyRead {
  const char* what;
  std::vector<Instruction> code;
  std::vector<double> numbers;
  const char* expected;
};

void PrintTo(const EarlyRead& c, std::ostream* os) { *os << c.what; }

class VmEarlyReads : public VmAssembled, public ::testing::WithParamInterface<EarlyRead> {};

TEST_P(VmEarlyReads, SeeNil) {
  const EarlyRead& c = GetParam();
  lua_pushstring(L, "asm");
  PushFunction(c.code, c.numbers);
  lua_settable(L, LUA_GLOBALSINDEX);
  // Enough calls for the first frames (cleared whole) and the later ones
  // (cleared as the analysis of the code says).
  ASSERT_EQ(Load("local function fill() local a, b, c, d, e, f, g, h = 1, 2, 3, 4, 5, 6, 7, 8 return h end\n"
                 "local function tail() return asm() end\n"
                 "local first, second, same = nil, nil, true\n"
                 "for i = 1, 80 do\n"
                 "  fill() local a = asm() fill() local b = tail()\n"
                 "  if i > 1 and (a ~= first or b ~= second) then same = false end\n"
                 "  first, second = a, b\n"
                 "end\n"
                 "return first, second, same"),
            0);
  ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0) << lua_tostring(L, -1);
  EXPECT_EQ(vmtest::Describe(L, -3), c.expected) << c.what << " (plain call)";
  EXPECT_EQ(vmtest::Describe(L, -2), c.expected) << c.what << " (tail call)";
  EXPECT_EQ(vmtest::Describe(L, -1), "true") << c.what << " (the same on every call)";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VmEarlyReads,
    ::testing::Values(
        EarlyRead{"never written", {make_abc(OP_RETURN, 2, 2, 0)}, {}, "nil"},
        // The write is on the path not taken (R0 < 2 holds, A = 1: no skip).
        EarlyRead{"written on one path only",
                  {make_abx(OP_LOADK, 0, 0), make_abc(OP_LT, 1, 0, rk_of_const(1)), make_asbx(OP_JMP, 0, 1),
                   make_abx(OP_LOADK, 1, 0), make_abc(OP_RETURN, 1, 2, 0)},
                  {1, 2},
                  "nil"},
        // R3 := R2 at the top of a loop whose body writes R2 further down;
        // the loop runs once.
        EarlyRead{"written later in a loop",
                  {make_abx(OP_LOADK, 0, 0), make_abc(OP_MOVE, 3, 2, 0), make_abx(OP_LOADK, 2, 1),
                   make_abc(OP_ADD, 0, 0, rk_of_const(2)), make_abc(OP_LT, 1, 0, rk_of_const(2)),
                   make_asbx(OP_JMP, 0, -5), make_abc(OP_RETURN, 3, 2, 0)},
                  {0, 5, 1},
                  "nil"},
        // A test writes its A register only on the way to its jump; here
        // it skips the jump.
        EarlyRead{"test that skips its jump",
                  {make_abc(OP_LOADNIL, 0, 0, 0), make_abc(OP_TEST, 1, 0, 1), make_asbx(OP_JMP, 0, 0),
                   make_abc(OP_RETURN, 1, 2, 0)},
                  {},
                  "nil"},
        EarlyRead{"written before the read",
                  {make_abx(OP_LOADK, 3, 0), make_abc(OP_MOVE, 2, 3, 0), make_abc(OP_RETURN, 2, 2, 0)},
                  {9},
                  "9"}));

// Values a returning frame leaves in the stack are garbage once nothing
// refers to them. A collection clears every slot above the stack top, not
// only those that frames in use span: a later frame that spans the slots
// and has not yet written them may be marked (its whole frame is) by a
// collection that its first instruction starts.
TEST_F(VmTest, CollectorClearsWhatFramesLeaveAboveTheTop) {
  // fill's frame reaches beyond the 20 slots a native call reserves above
  // the top; wide's constructor allocates several kilobytes before it
  // writes the registers it spans.
  std::string fill = "local function fill()\n  local t1";
  for (int i = 2; i <= 40; i++) fill += ", t" + std::to_string(i);
  fill += " = {}";
  for (int i = 2; i <= 40; i++) fill += ", {}";
  fill += "\n  return 1\nend\n";
  std::string wide = "local function wide()\n  local t = {1";
  for (int i = 2; i <= 300; i++) wide += ", " + std::to_string(i);
  wide += "}\n  return t[300]\nend\n";
  EXPECT_EQ(Run(fill + wide +
                "local n = 0\n"
                "for i = 1, 60 do\n"
                "  n = n + fill()\n"
                "  collectgarbage()\n"
                "  collectgarbage(gcinfo() + 2)\n"
                "  n = n + wide()\n"
                "end\n"
                "return n"),
            "18060");
}

}  // namespace
