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
        // a named field that is present is overwritten without "__newindex";
        // an absent or removed one goes through it
        Case{"local log = '' local t = setmetatable({x = 0}, {__newindex = function(t, k, v)\n"
             "  log = log .. (k == L\"w\" and 'w' or k) .. v .. ' ' rawset(t, k, v) end})\n"
             "for i = 1, 3 do t.x = i t.y = i t[L\"w\"] = i end t.x = nil t.x = 5\n"
             "return log, t.x, t.y, t[L\"w\"]",
             "'y1 w1 x5 ', 5, 3, 3"},
        Case{"local t = {} local n = 0 for i = 1, 300 do t[i] = i end\n"
             "for i = 1, 300, 2 do t[i] = nil end for i = 1, 300 do if t[i] then n = n + t[i] end end\n"
             "return n",
             "22650"}));

INSTANTIATE_TEST_SUITE_P(
    NumberKeysOfTheHashPart, VmFastPath,
    ::testing::Values(
        // present values of keys outside the array part are read and
        // overwritten in place, "__newindex" only for absent ones
        Case{"local log = '' local t = {1, 2} t[0] = 'z' t[-3] = 'm' t[2.5] = 'f' t[40] = 'far'\n"
             "setmetatable(t, {__newindex = function(t, k, v) log = log .. k .. ' ' rawset(t, k, v) end,\n"
             "                 __index = function(t, k) return 'i' .. k end})\n"
             "for i = 1, 3 do local k = ({0, -3, 2.5})[i] t[k] = t[k] .. i end\n"
             "t[40] = nil t[40] = 'again' t[41] = 'new'\n"
             "local r = {} for _, k in ipairs({0, -3, 2.5, 40, 41, 42}) do r[table.getn(r) + 1] = t[k] end\n"
             "return log, r[1], r[2], r[3], r[4], r[5], r[6]",
             "'40 41 ', 'z1', 'm2', 'f3', 'again', 'new', 'i42'"},
        // a number key read from a register, in a loop, through every part
        Case{"local t = {10, 20, 30} t[0] = 0 t[-1] = -10 t[0.5] = 5 t[1e9] = 'big'\n"
             "local keys = {-1, 0, 0.5, 1, 2, 3, 4, 1e9, -0}\n"
             "local s = '' for i = 1, 9 do local k = keys[i] s = s .. tostring(t[k]) .. ' ' end\n"
             "return s",
             "'-10 0 5 10 20 30 nil big 0 '"},
        // the key is not a number
        Case{"local t = {} local k = {} t[k] = 1 t[true] = 2 t['1'] = 3\n"
             "for i = 1, 2 do t[k] = t[k] + 1 t[true] = t[true] + 1 end return t[k], t[true], t['1'], t[1]",
             "3, 4, 3, nil"},
        // appends that grow the array part, with holes and a hash part
        Case{"local t = {} for i = 1, 1000 do t[i] = i end t[500] = nil t[1001] = 1001\n"
             "local x = {n = 'named'} for i = 1, 70 do x[i] = i * 2 end\n"
             "local s = 0 for i = 1, 1001 do if t[i] then s = s + t[i] end end\n"
             "return s, table.getn(t), x[70], x.n, table.getn(x)",
             "501001, 499, 140, 'named', 70"}));

INSTANTIATE_TEST_SUITE_P(
    ComparisonsWithConstants, VmFastPath,
    ::testing::Values(
        // a register against a number constant: only numbers can be equal
        Case{"local r = '' for _, v in ipairs({0, '0', false, -0, 0.0, 1, 'x'}) do\n"
             "  r = r .. (v == 0 and 'y' or 'n') .. (v ~= 0 and 'y' or 'n') .. ' ' end return r",
             "'yn ny ny yn yn ny ny '"},
        Case{"local nan = 0 / 0 local r = '' for i = 1, 2 do\n"
             "  r = r .. tostring(nan == 0) .. tostring(nan ~= 0) .. tostring(nan == nan) end return r",
             "'falsetruefalsefalsetruefalse'"},
        // against a string constant: the same string, never a number
        Case{"local r = '' for _, v in ipairs({'a', 'ab', 1, L\"a\", 'a'}) do\n"
             "  r = r .. (v == 'a' and 'y' or 'n') .. (v ~= 'a' and 'y' or 'n') .. ' ' end return r",
             "'yn ny ny ny yn '"},
        Case{"local r = '' for _, v in ipairs({L\"w\", 'w', L\"ww\"}) do\n"
             "  if v == L\"w\" then r = r .. 'y' else r = r .. 'n' end end return r",
             "'ynn'"},
        // tables and userdata with "__eq" are never equal to a constant
        Case{"local mt = {__eq = function() return true end} local a = setmetatable({}, mt)\n"
             "local r = '' for i = 1, 2 do r = r .. tostring(a == 1) .. tostring(a == 'x') end return r",
             "'falsefalsefalsefalse'"}));

INSTANTIATE_TEST_SUITE_P(
    NumericLoops, VmFastPath,
    ::testing::Values(
        // step signs: zero and negative zero count down (and so end at once
        // going up), NaN ends the loop either way
        Case{"local n = 0 for i = 1, 3, 0 do n = n + 1 end\n"
             "local m = 0 for i = 3, 1, 0 do m = m + 1 if m == 5 then break end end\n"
             "local z = 0 for i = 3, 1, -0 do z = z + 1 if z == 4 then break end end\n"
             "local w = 0 for i = 1, 3, -0 do w = w + 1 end return n, m, z, w",
             "0, 5, 4, 0"},
        Case{"local nan = 0 / 0 local a, b, c = 0, 0, 0\n"
             "for i = 1, 3, nan do a = a + 1 end for i = 1, 3, -nan do b = b + 1 end\n"
             "for i = 1, nan do c = c + 1 end return a, b, c",
             "0, 0, 0"},
        Case{"local s = '' for i = 10, 1, -3 do s = s .. i .. ' ' end\n"
             "for i = 1, 2, 0.5 do s = s .. i .. ' ' end for i = -1, -2.5, -0.75 do s = s .. i .. ' ' end\n"
             "return s",
             "'10 7 4 1 1 1.5 2 -1 -1.75 -2.5 '"},
        Case{"local n = 0 for i = 1, 1 / 0, 2 ^ 1000 do n = n + 1 if n == 3 then break end end\n"
             "local m = 0 for i = 2 ^ 53 - 2, 2 ^ 53 do m = m + 1 end return n, m",
             "3, 3"},
        // the control variable is the loop's counter: changing it in the
        // body changes where the loop goes next
        Case{"local s = '' for i = 1, 10 do s = s .. i .. ' ' i = i * 2 end return s", "'1 3 7 '"},
        Case{"local s = '' for i = 1, 3 do s = s .. i i = 'x' end return s",
             "error: t:1: `for' initial value must be a number"}));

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
