// Interpreter: the direct paths for table fields, array slots and calls
// between script functions must give exactly what the general paths give,
// including every case where a metamethod, a missing argument, surplus
// results or a full stack has to take over.
#include "tests/engine/lua/vm_support.h"

namespace {

using vmtest::Case;
using vmtest::VmTest;

class VmFastPath : public VmTest, public ::testing::WithParamInterface<Case> {};
TEST_P(VmFastPath, Runs) { EXPECT_EQ(Run(GetParam().code), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    ArraySlots, VmFastPath,
    ::testing::Values(
        // an empty array slot is absent: "__newindex" and "__index" still run
        Case{"local log = '' local t = {1, 2, 3} t[2] = nil\n"
             "setmetatable(t, {__newindex = function(t, k, v) log = log .. k .. '=' .. v end})\n"
             "t[2] = 5 t[1] = 7 return log, t[1], rawget(t, 2)",
             "'2=5', 7, nil"},
        Case{"local t = {10, 20} t[1] = nil\n"
             "setmetatable(t, {__index = function(t, k) return 'i' .. k end})\n"
             "return t[1], t[2], t[3]",
             "'i1', 20, 'i3'"},
        // a metamethod added after the table was used without one
        Case{"local mt = {} local t = setmetatable({1, 2}, mt)\n"
             "t[2] = nil t[2] = 4 local before = rawget(t, 2) t[2] = nil\n"
             "mt.__newindex = function(t, k, v) rawset(t, k, v * 100) end\n"
             "t[2] = 4 return before, t[2]",
             "4, 400"},
        Case{"local mt = {} local t = setmetatable({1, nil, 3}, mt)\n"
             "local a = t[2] mt.__index = function() return 'late' end\n"
             "return a, t[2], t[1]",
             "nil, 'late', 1"},
        // keys that only look like array positions
        Case{"local t = {1, 2, 3} t[1.5] = 'f' t[0] = 'z' t[-1] = 'm' t[4] = 4\n"
             "return t[1.5], t[0], t[-1], t[4], t[3.0], t[2 ^ 0]",
             "'f', 'z', 'm', 4, 3, 2"},
        Case{"local t = {} t[-0] = 'zero' return t[0], t[-0]", "'zero', 'zero'"},
        Case{"local t = {} t[2147483648] = 1 t[1e300] = 2 t[-2147483649] = 3\n"
             "return t[2147483648], t[1e300], t[-2147483649], t[2147483647]",
             "1, 2, 3, nil"},
        // string keys through the inline lookup; numbers are not strings
        Case{"local t = {x = 1, ['1'] = 'one'} t.y = 2 return t.x, t.y, t['1'], t[1], t.z",
             "1, 2, 'one', nil, nil"},
        Case{"local t = {} t[L\"k\"] = 'w' t.k = 'n' return t[L\"k\"], t.k", "'w', 'n'"},
        Case{"local t = {a = 1} t.a = nil t.a = 2 return t.a", "2"},
        Case{"local t = {} local n = 0 for i = 1, 300 do t[i] = i end\n"
             "for i = 1, 300, 2 do t[i] = nil end for i = 1, 300 do if t[i] then n = n + t[i] end end\n"
             "return n",
             "22650"}));

INSTANTIATE_TEST_SUITE_P(
    Calls, VmFastPath,
    ::testing::Values(
        // missing parameters are nil, surplus arguments are dropped
        Case{"local function f(a, b, c) return a, b, c end return f(1)", "1, nil, nil"},
        Case{"local function f(a) local x return a, x end return f(1, 2, 3)", "1, nil"},
        // result counts: one, none, several, all
        Case{"local function f() return 1, 2, 3 end local a = f() return a", "1"},
        Case{"local function f() return 1, 2, 3 end local a, b, c, d = f() return d, c", "nil, 3"},
        Case{"local function f() end local a, b = f() return a, b", "nil, nil"},
        Case{"local function f() return 1, 2, 3 end return f()", "1, 2, 3"},
        Case{"local function f(...) return arg.n end local function g() return 1, 2 end\n"
             "return f(g()), f(g(), g())",
             "2, 3"},
        Case{"local function f() return 1, 2 end local t = {f(), f()} return t[3], table.getn(t)", "2, 3"},
        // registers of a new frame start out nil, whatever an earlier call left
        Case{"local function dirty() local a, b, c, d = 1, 2, 3, 4 return a end\n"
             "local function clean() local a, b, c return a, b, c end\n"
             "dirty() return clean()",
             "nil, nil, nil"},
        // recursion deep enough to grow the stack and the call records
        Case{"local function depth(n) if n == 0 then return 0 end return 1 + depth(n - 1) end\n"
             "return depth(3000)",
             "3000"},
        Case{"local function big(n)\n"
             "  local a1, a2, a3, a4, a5, a6, a7, a8, a9, a10 = n, n, n, n, n, n, n, n, n, n\n"
             "  if n == 0 then return 0 end return a10 + big(n - 1) end\n"
             "return big(2000)",
             "2001000"},
        Case{"local function f() return f() + 1 end local ok, e = pcall(f) return ok, e",
             "false, 't:1: stack overflow'"},
        // calling through "__call", native functions and upvalues
        Case{"local o = setmetatable({}, {__call = function(self, x) return x * 2 end})\n"
             "return o(21)",
             "42"},
        Case{"local n = 0 local function inc() n = n + 1 return n end inc() inc() return inc(), n", "3, 3"},
        Case{"local function f(x) return math.floor(x) + 1 end return f(2.5)", "3"},
        // a tail call after ordinary calls keeps the results straight
        Case{"local function g(a, b) return b, a end local function f(x) return g(x, x + 1) end\n"
             "local a, b = f(1) return a, b",
             "2, 1"}));

// A coroutine that yields from inside a script-to-script call chain resumes
// in the innermost frame and unwinds through the direct returns.
TEST_F(VmTest, YieldFromNestedScriptCallsResumesThroughDirectReturns) {
  EXPECT_EQ(Run("local function inner(x) local y = coroutine.yield(x) return y * 2 end\n"
                "local function middle(x) return inner(x + 1) + 1 end\n"
                "local co = coroutine.create(function(x) local r = middle(x) return r, 'done' end)\n"
                "local _, a = coroutine.resume(co, 1)\n"
                "local _, b, c = coroutine.resume(co, 10)\n"
                "return a, b, c, coroutine.status(co)"),
            "2, 21, 'done', 'dead'");
}

}  // namespace
