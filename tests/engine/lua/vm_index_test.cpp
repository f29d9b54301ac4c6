// Interpreter: indexing and assignment through metamethods and per-type
// tables, calls of non-functions, and the names in type errors.
#include "tests/engine/lua/vm_support.h"

namespace {

using vmtest::Case;
using vmtest::VmTest;

// Parameterised on a code and expected pair. The inherited SetUp opens a new state for a case and
// TearDown closes it, which the cases rely on: several write into per-type tables or the string
// library, and such writes would otherwise show up in later cases.
class VmIndex : public VmTest, public ::testing::WithParamInterface<Case> {};
// One string comparison covers both outcomes, because Run returns either the described results
// joined with ", " or "error: " and the message. Chunks are loaded under the name "=t", so "t:3:"
// in an expectation means the third line of the case's text.
TEST_P(VmIndex, Runs) { EXPECT_EQ(Run(GetParam().code), GetParam().expected); }

// Writes go through one value and are read back through another of the same type, which proves the
// table belongs to the type: n.x = 7 is set on 5 and read from 6, and f.tag is set on a script
// function and read from the native print. In t.a.b, reading t.a quietly gives nil and only the
// second index fails, so the message names field `a' and not `t'.
INSTANTIATE_TEST_SUITE_P(
    PerTypeTables, VmIndex,
    ::testing::Values(
        // strings index the string library
        Case{"return ('abc'):upper(), ('x'):len()", "'ABC', 1"},
        Case{"local s = 'hey' return s:upper()", "'HEY'"},
        // other values search their (normally empty) per-type table
        Case{"return (5).x, (true).y, (L\"w\").z, print.p", "nil, nil, nil, nil"},
        Case{"local n = 5 n.x = 7 return (6).x, rawget(getmetatable(1), 'x')", "7, 7"},
        Case{"local s = 'a' s.foo = 1 return string.foo, ('b').foo", "1, 1"},
        Case{"local w = L\"a\" w.k = 'v' return (L\"zz\").k", "'v'"},
        Case{"local f = function() end f.tag = 3 return print.tag", "3"},
        // nil has no per-type table
        Case{"local t return t.x", "error: t:1: attempt to index local `t' (a nil value)"},
        Case{"return undefined.x", "error: t:1: attempt to index global `undefined' (a nil value)"},
        Case{"local t = {} return t.a.b", "error: t:1: attempt to index field `a' (a nil value)"},
        Case{"local t = {} t.a.b = 1", "error: t:1: attempt to index field `a' (a nil value)"},
        Case{"undefined.x = 1", "error: t:1: attempt to index global `undefined' (a nil value)"}));

// Where a handler may store elsewhere or compute a value, rawget shows what the table itself
// holds. A nil key is an error only when assigned; reading it gives nil.
INSTANTIATE_TEST_SUITE_P(
    Metamethods, VmIndex,
    ::testing::Values(
        Case{"local t = setmetatable({}, {__index = function(t, k) return k .. '!' end})\n"
             "return t.a, t[1], rawget(t, 'a')",
             "'a!', '1!', nil"},
        Case{"local base = {x = 1} local t = setmetatable({}, {__index = base})\n"
             "return t.x, t.y",
             "1, nil"},
        Case{"local log = {} local t = setmetatable({}, {__newindex = function(t, k, v) log[k] = v end})\n"
             "t.a = 5 return rawget(t, 'a'), log.a",
             "nil, 5"},
        Case{"local store = {} local t = setmetatable({}, {__newindex = store})\n"
             "t.a = 5 return rawget(t, 'a'), store.a",
             "nil, 5"},
        // present keys never reach __newindex
        Case{"local t = setmetatable({a = 1}, {__newindex = function() error('no') end})\n"
             "t.a = 2 return t.a",
             "2"},
        // a metamethod set after first use is seen (the absent-event cache
        // is cleared by the assignment)
        Case{"local mt = {} local t = setmetatable({}, mt)\n"
             "local before = t.x\n"
             "mt.__index = function() return 'late' end\n"
             "return before, t.x",
             "nil, 'late'"},
        Case{"local t = {} setmetatable(t, {__index = t}) return t.missing", "error: t:1: loop in gettable"},
        // a table that is its own __newindex keeps finding the event: the
        // slot created for the key stays nil
        Case{"local t = {} setmetatable(t, {__newindex = t}) t.x = 1", "error: t:1: loop in settable"},
        Case{"local a, b = {}, {}\n"
             "setmetatable(a, {__newindex = b}) setmetatable(b, {__newindex = a})\n"
             "a.x = 1",
             "error: t:3: loop in settable"},
        Case{"local t = {} t[nil] = 1", "error: t:1: table index is nil"},
        Case{"local t = {} t[0/0] = 1", "error: t:1: table index is NaN"},
        Case{"local t = {} return t[nil]", "nil"}));

// The message tells which step failed. With a nil receiver, t:m() stops at fetching the method, so
// it reports an index error on `t'; with an empty table the fetch gives nil and the call itself
// fails, naming method `m'.
INSTANTIATE_TEST_SUITE_P(
    Calls, VmIndex,
    ::testing::Values(Case{"undefined()", "error: t:1: attempt to call global `undefined' (a nil value)"},
                      Case{"local t = {} t.f()", "error: t:1: attempt to call field `f' (a nil value)"},
                      Case{"local t = {} t:m()", "error: t:1: attempt to call method `m' (a nil value)"},
                      Case{"local t t:m()", "error: t:1: attempt to index local `t' (a nil value)"},
                      Case{"local o = {} o.inner:m()",
                           "error: t:1: attempt to index field `inner' (a nil value)"},
                      Case{"local n = 5 n()", "error: t:1: attempt to call local `n' (a number value)"},
                      Case{"local t = setmetatable({}, {__call = function(self, a, b) return a + b end})\n"
                           "return t(2, 3)",
                           "5"},
                      // the per-type table stands in as the "__call" metamethod and is not
                      // a function, even when the table itself is callable
                      Case{"setmetatable(getmetatable(1), {__call = function() return 'called' end})\n"
                           "return (1)()",
                           "error: t:2: attempt to call a number value"}));

// The second result reads the field from outside the method: 41 + 1 is stored in obj itself, so
// both values are 42.
TEST_F(VmTest, SelfCallPassesTheReceiver) {
  EXPECT_EQ(Run("local obj = {v = 41}\n"
                "function obj:inc(d) self.v = self.v + d return self.v end\n"
                "return obj:inc(1), obj.v"),
            "42, 42");
}

TEST_F(VmTest, GlobalsFollowTheFunctionEnvironment) {
  // Reading: env is empty, so the global's name arrives at "__index" as the key k.
  EXPECT_EQ(Run("local env = setmetatable({}, {__index = function(t, k) return 'env:' .. k end})\n"
                "local f = function() return missing end\n"
                "setfenv(f, env)\n"
                "return f()"),
            "'env:missing'");
  // Writing: the assignment lands in env, while the chunk, whose own environment is unchanged,
  // still sees nil.
  EXPECT_EQ(Run("local env = {}\n"
                "local f = function() newglobal = 1 end\n"
                "setfenv(f, env) f()\n"
                "return env.newglobal, newglobal"),
            "1, nil");
}

TEST_F(VmTest, GlobalsTableMetamethods) {
  // The handler returns the key, so from here on an undefined global in this state yields its own
  // name instead of nil.
  EXPECT_EQ(Run("setmetatable(_G, {__index = function(t, k) return k end})\n"
                "return some_name"),
            "'some_name'");
}

}  // namespace
