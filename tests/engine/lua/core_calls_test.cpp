// Calls, protected calls and errors, stack growth and its limits,
// coroutines, and loading of 16-bit chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/lua/metamethods.h"
#include "tests/engine/lua/core_support.h"

namespace {

using core_test::StateTest;

// The new thread starts with a copy of the function as the sole value on its stack, where the
// first resume finds the body to run. The move pops that copy from L again, so the thread is left
// on top as the single result.
int CoCreate(lua_State* L) {
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  return 1;
}

// coresume(co, ...) -> true, results... | false, message
int CoResume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  // Whatever follows the coroutine is an argument: coresume(co, 3, 4) has a top of 3, so nargs is
  // 2.
  int nargs = lua_gettop(L) - 1;
  // When a coroutine resumes itself, the arguments already sit on the right stack and nothing has
  // to move.
  if (co != L) lua_xmove(L, co, nargs);
  int status = lua_resume(co, nargs);
  if (co == L) {  // resuming ourselves fails; the message is on our own stack
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  // After a yield or a normal end, the coroutine's stack holds just the values it passed out, so
  // all of them move. After an error just the message or error value on top is taken. A yield of 7
  // and 12 gives n = 2 and three results, counting the leading true.
  int n = status == 0 ? lua_gettop(co) : 1;
  lua_pushboolean(L, status == 0);
  lua_xmove(co, L, n);
  return n + 1;
}

// lua_yield has to be the return expression of the native function, because its result tells the
// runtime to suspend the coroutine. All the arguments become the values that the resumer receives.
int CoYield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

// Raises the last argument as it stands. No source position is put in front, so a script's
// error('x') arrives as exactly that value.
int Raise(lua_State* L) { return lua_error(L); }

// callthrough(f, ...): calls f from native code (a C-call boundary).
int CallThrough(lua_State* L) {
  // The call is unprotected, so an error in f passes straight through. The function and its
  // arguments are replaced by the results, which makes the new top the result count. A yield
  // inside f would have to cross this native frame, which the runtime refuses.
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

class CallsTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    lua_register(L, "cocreate", CoCreate);
    lua_register(L, "coresume", CoResume);
    lua_register(L, "coyield", CoYield);
    lua_register(L, "callthrough", CallThrough);
    lua_register(L, "error", Raise);
  }
};

// ---- errors ---------------------------------------------------------------------------------

TEST_F(CallsTest, AnErrorCarriesAnyValueToTheProtectedCall) {
  lua_newtable(L);  // stays at index 1
  lua_pushstring(L, "payload");
  // The native function below gets a stack frame of its own and cannot reach index 1, so the table
  // travels through a global.
  lua_pushvalue(L, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  lua_pushcfunction(L, [](lua_State* LL) -> int {
    lua_pushstring(LL, "payload");
    lua_gettable(LL, LUA_GLOBALSINDEX);
    return lua_error(LL);
  });
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  // For tables raw equality compares identity, so this holds just when the very same table came
  // through.
  EXPECT_TRUE(lua_rawequal(L, -1, 1));
  lua_settop(L, 0);
}

TEST_F(CallsTest, ErrorHandlersRewriteMessagesAndFailingHandlersGiveStatus5) {
  struct Case {
    const char* handler;
    int status;
    const char* message;
  };
  // The first handler's return value replaces the message. The second raises an error of its own
  // and the third is not callable, so both end in the error-handling status with the fixed text.
  const std::vector<Case> cases = {
      {"return function(m) return 'handled: ' .. m end", LUA_ERRRUN, "handled: boom"},
      {"return function(m) error('again') end", LUA_ERRERR, "error in error handling"},
      {"return 42", LUA_ERRERR, "error in error handling"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(c.handler, 1), 0) << TopString();
    // The index is taken while the handler is on top and stays valid when the failing function is
    // pushed above it. lua_pcall leaves the handler in place under the message, hence the full
    // reset at the end of each round.
    int handler = lua_gettop(L);
    lua_pushcfunction(L, [](lua_State* LL) -> int {
      lua_pushstring(LL, "boom");
      return lua_error(LL);
    });
    EXPECT_EQ(lua_pcall(L, 0, 0, handler), c.status) << c.handler;
    EXPECT_EQ(TopString(), c.message) << c.handler;
    lua_settop(L, 0);
  }
}

TEST_F(CallsTest, NestedNativeCallsStopAtTwoHundred) {
  // The counters are static because a lambda that captures cannot convert to a lua_CFunction. They
  // outlive a run, so they are reset before use.
  static int depth;
  static int deepest;
  depth = deepest = 0;
  lua_pushcfunction(L, [](lua_State* LL) -> int {
    depth++;
    if (depth > deepest) deepest = depth;
    lua_pushstring(LL, "recurse");
    lua_gettable(LL, LUA_GLOBALSINDEX);
    // The call that meets the limit raises an error, which skips the decrement in each frame it
    // unwinds. That is why the peak is kept in its own counter.
    lua_call(LL, 0, 0);
    depth--;
    return 0;
  });
  lua_pushstring(L, "recurse");
  lua_pushvalue(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_NE(TopString().find("C stack overflow"), std::string::npos) << TopString();
  EXPECT_GE(deepest, 190);
  EXPECT_LT(deepest, 200);
  // The unwound frames never returned normally, so the protected call has to restore the count.
  // Leftover levels would reduce the depth available to later calls.
  EXPECT_EQ(L->nCcalls, 0);
  lua_settop(L, 0);
}

TEST_F(CallsTest, DeepScriptRecursionRaisesStackOverflowAndRecovers) {
  // The addition keeps f(n + 1) from being a tail call. A plain return f(n + 1) would reuse its
  // frame and loop forever instead of overflowing.
  EXPECT_EQ(Run("local function f(n) return 1 + f(n + 1) end return f(1)", 1), LUA_ERRRUN);
  EXPECT_NE(TopString().find("stack overflow"), std::string::npos) << TopString();
  EXPECT_LE(L->size_ci, LUA_MAXCALLS);
  lua_settop(L, 0);
  // 4000 nested calls are still fine.
  ASSERT_EQ(Run("local function f(n) if n == 0 then return 0 end return 1 + f(n - 1) end return f(4000)", 1),
            0)
      << TopString();
  // Each level adds 1 on the way back from f(0), so the result equals the number of nested calls
  // and shows that the state still works after the overflow.
  EXPECT_EQ(lua_tonumber(L, -1), 4000);
  lua_settop(L, 0);
}

TEST_F(CallsTest, AbsurdStackRequestsBecomeScriptErrors) {
  long long before = alloc_.outstanding;
  for (int n : {1 << 28, 1 << 30, LUA_MAXSTACK}) {
    int status = Protected([n](lua_State* LL) { luaD_checkstack(LL, n); });
    EXPECT_EQ(status, LUA_ERRRUN) << n;
    EXPECT_NE(TopString().find("stack overflow"), std::string::npos) << TopString();
    lua_settop(L, 0);
  }
  // The smallest request is 1 << 28 slots. Even at one byte a slot that is 256 times the growth
  // allowed here.
  EXPECT_LT(alloc_.outstanding - before, 1 << 20) << "no giant stack was allocated";
}

TEST_F(CallsTest, NativeFunctionsMayPushThousandsOfValues) {
  lua_pushcfunction(L, [](lua_State* LL) -> int {
    // No lua_checkstack call comes first, so the pushes themselves have to make room. The value on
    // top afterwards, 4999, shows that order survived the growth.
    for (int i = 0; i < 5000; i++) lua_pushnumber(LL, i);
    return 5000;
  });
  ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 5000);
  EXPECT_EQ(lua_tonumber(L, -1), 4999);
  lua_settop(L, 0);
}

TEST(CallsPanic, AnErrorOutsideAnyProtectedCallRunsThePanicFunctionAndExits) {
  // The threadsafe style runs the test binary again for the child process instead of carrying on
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        lua_State* L = lua_open();
        lua_atpanic(L, [](lua_State* LL) -> int {
          std::fprintf(stderr, "panic: %s\n", lua_tostring(LL, -1));
          // Returning from the panic function does not resume the failed code: the process still
          // ends, with the status 1 expected below.
          return 0;
        });
        lua_pushstring(L, "unprotected");
        lua_error(L);
      },
      ::testing::ExitedWithCode(1), "panic: unprotected");
}

// ---- calls ---------------------------------------------------------------------------------------

TEST_F(CallsTest, ParametersAreAdjustedAndVarargsGatheredIntoArg) {
  // In v(1, 2, 3, 4) the parameter a takes 1 and arg gathers 2, 3, 4, so arg.n is 3 and arg[3] is
  // 4. A missing argument reads as nil and a surplus one is dropped.
  ASSERT_EQ(Run(R"(
    local function v(a, ...) return arg.n, arg[1], arg[3], a end
    local function fixed(a, b) local c return a, b, c end
    local n, first, third, a = v(1, 2, 3, 4)
    local x, y, z = fixed(1)
    local p, q, r = fixed(1, 2, 3)
    local none = v()
    return n, first, third, a, x, y, z, p, q, r, none
  )",
                11),
            0)
      << TopString();
  EXPECT_EQ(lua_tonumber(L, 1), 3);
  EXPECT_EQ(lua_tonumber(L, 2), 2);
  EXPECT_EQ(lua_tonumber(L, 3), 4);
  EXPECT_EQ(lua_tonumber(L, 4), 1);
  EXPECT_EQ(lua_tonumber(L, 5), 1);
  EXPECT_TRUE(lua_isnil(L, 6));
  EXPECT_TRUE(lua_isnil(L, 7));
  EXPECT_EQ(lua_tonumber(L, 9), 2);
  EXPECT_TRUE(lua_isnil(L, 10)) << "a surplus argument must not show through an unset local";
  // A call without arguments still gets an arg table, so its first result is a count of 0, not
  // nil.
  EXPECT_EQ(lua_tonumber(L, 11), 0);
  lua_settop(L, 0);
}

TEST_F(CallsTest, CallingATableUsesItsCallMetamethod) {
  Table* t = luaH_new(L, 0, 0);
  // The table goes straight into the top slot and is anchored there, before later allocations can
  // start a collection.
  sethvalue(L->top, t);
  incr_top(L);
  Table* mt = luaH_new(L, 0, 0);
  // The metatable is on no stack, so this link is what keeps it reachable while Run compiles and
  // allocates.
  t->metatable = mt;
  ASSERT_EQ(Run("return function(self, x) return x * 2 end", 1), 0);
  setobj(luaH_setstr(L, mt, G(L)->tmname[TM_CALL]), L->top - 1);
  lua_pop(L, 1);
  // The stack now holds the table and 21. The call puts the table in front as self, so the handler
  // gets x = 21 and returns 42.
  lua_pushnumber(L, 21);
  ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << TopString();
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_settop(L, 0);
  // A number has no __call: its per-type table is not a function.
  lua_pushnumber(L, 5);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_NE(TopString().find("attempt to call"), std::string::npos) << TopString();
  lua_settop(L, 0);
}

// ---- coroutines -------------------------------------------------------------------------------------

TEST_F(CallsTest, CoroutinesPassValuesBothWaysAndEndDead) {
  // Values alternate direction. The first resume binds a = 3 and b = 4, and the yield hands back 7
  // and 12. The second resume's "x" and "y" become the results of that yield and come back joined.
  // The third makes e = 99 and ends the body, so the fourth finds a dead coroutine.
  ASSERT_EQ(Run(R"(
    local co = cocreate(function(a, b)
      local c, d = coyield(a + b, a * b)
      local e = coyield(c .. d)
      return e, "done"
    end)
    local r = {}
    local ok1, s, p = coresume(co, 3, 4)
    local ok2, cat = coresume(co, "x", "y")
    local ok3, e, done = coresume(co, 99)
    local ok4, msg = coresume(co)
    return ok1, s, p, ok2, cat, ok3, e, done, ok4, msg
  )",
                10),
            0)
      << TopString();
  EXPECT_TRUE(lua_toboolean(L, 1));
  EXPECT_EQ(lua_tonumber(L, 2), 7);
  EXPECT_EQ(lua_tonumber(L, 3), 12);
  EXPECT_TRUE(lua_toboolean(L, 4));
  EXPECT_STREQ(lua_tostring(L, 5), "xy");
  EXPECT_TRUE(lua_toboolean(L, 6));
  EXPECT_EQ(lua_tonumber(L, 7), 99);
  EXPECT_STREQ(lua_tostring(L, 8), "done");
  EXPECT_FALSE(lua_toboolean(L, 9));
  EXPECT_STREQ(lua_tostring(L, 10), "cannot resume dead coroutine");
  lua_settop(L, 0);
}

TEST_F(CallsTest, CoroutineMisusesReportTheirMessages) {
  struct Case {
    const char* script;
    const char* message;
  };
  // The first script declares co before assigning it, so that the closure captures the local and
  // not a global of that name. The last one yields outside any coroutine.
  const std::vector<Case> cases = {
      {"local co co = cocreate(function() return coresume(co) end) local ok, ok2, m = coresume(co) return m",
       "cannot resume non-suspended coroutine"},
      {"local co = cocreate(function() callthrough(function() coyield(1) end) end) local ok, m = "
       "coresume(co) return m",
       "attempt to yield across metamethod/C-call boundary"},
      {"local co = cocreate(coyield) local ok, m = coresume(co, 1) return m", "cannot yield a C function"},
      {"local co = cocreate(function() error('inside') end) local ok, m = coresume(co) return m", "inside"},
      {"coyield(1)", "attempt to yield across metamethod/C-call boundary"},
  };
  for (const auto& c : cases) {
    // The status is printed but not compared, since the last script fails as a whole while the
    // others return the message as a value. In both cases the text is on top of the stack.
    int status = Run(c.script, 1);
    EXPECT_NE(TopString().find(c.message), std::string::npos)
        << c.script << " gave status " << status << ": " << TopString();
    lua_settop(L, 0);
  }
}

// isyielded(co) from script: whether co is parked where a resume goes on.
int IsYielded(lua_State* L) {
  lua_pushboolean(L, lua_isyielded(lua_tothread(L, 1)));
  return 1;
}

TEST_F(CallsTest, OnlyACoroutineParkedInAYieldCountsAsYielded) {
  lua_register(L, "isyielded", IsYielded);
  // A coroutine before its start, parked, parked again, ended, and dead.
  ASSERT_EQ(Run(R"(
    local co = cocreate(function() coyield() coyield() end)
    local fresh = isyielded(co)
    coresume(co)
    local parked = isyielded(co)
    coresume(co)
    local again = isyielded(co)
    coresume(co) coresume(co)
    local ended = isyielded(co)
    local bad = cocreate(function() error('x') end)
    coresume(bad)
    return fresh, parked, again, ended, isyielded(bad)
  )",
                5),
            0)
      << TopString();
  EXPECT_FALSE(lua_toboolean(L, 1));
  EXPECT_TRUE(lua_toboolean(L, 2));
  EXPECT_TRUE(lua_toboolean(L, 3));
  // The third resume ran the body to its end. The fourth failed on the dead coroutine, but
  // coresume reports that as false plus a message, so the script carried on.
  EXPECT_FALSE(lua_toboolean(L, 4));
  EXPECT_FALSE(lua_toboolean(L, 5));
  lua_settop(L, 0);
  // A call made from native code on the parked coroutine: while it runs the
  // coroutine is not parked, and a resume from inside it fails as before.
  lua_State* co = lua_newthread(L);
  // The chunk runs on L, yet the function can be fetched from co because threads share their
  // globals. It leaves no results, so the new thread stays anchored on L's stack.
  ASSERT_EQ(Run("parkedfn = function() coyield() end", 0), 0) << TopString();
  lua_pushstring(co, "parkedfn");
  lua_rawget(co, LUA_GLOBALSINDEX);
  // Status 0 covers both a yield and a normal end, so the check after it is needed to tell them
  // apart.
  ASSERT_EQ(lua_resume(co, 0), 0);
  ASSERT_TRUE(lua_isyielded(co));
  lua_pushcfunction(co, [](lua_State* self) {
    lua_pushboolean(self, lua_isyielded(self));
    return 1;
  });
  ASSERT_EQ(lua_pcall(co, 0, 1, 0), 0);
  EXPECT_FALSE(lua_toboolean(co, -1));
  lua_pop(co, 1);
  // Once the native call has returned, the coroutine counts as parked in its yield again.
  EXPECT_TRUE(lua_isyielded(co));
  lua_settop(L, 0);
}

TEST_F(CallsTest, EndlesslyNestedCoroutinesHitTheNativeLimitInsteadOfCrashing) {
  // The innermost coresume returns false and the message. Each outer level sees a successful
  // resume whose result is that message and returns it in turn, so it reaches the top unchanged.
  ASSERT_EQ(Run(R"(
    local depth = 0
    local function nest()
      depth = depth + 1
      local ok, m = coresume(cocreate(nest))
      return m
    end
    local m = nest()
    return depth, m
  )",
                2),
            0)
      << TopString();
  EXPECT_LT(lua_tonumber(L, 1), 200);
  EXPECT_GT(lua_tonumber(L, 1), 50);
  EXPECT_NE(TopString().find("C stack overflow"), std::string::npos) << TopString();
  // This count lives in the state shared by all the threads, so nesting through fresh coroutines
  // cannot escape the limit. It must be back at zero after the unwinding.
  EXPECT_EQ(G(L)->ccalls, 0);
  lua_settop(L, 0);
}

TEST_F(CallsTest, AFailedCoroutineIsDeadWithItsErrorAtTheBase) {
  ASSERT_EQ(Run(R"(
    local co = cocreate(function() local x = {} coyield(1) error({code = 7}) end)
    coresume(co)
    local ok, err = coresume(co)
    local again, msg = coresume(co)
    return ok, err.code, again, msg
  )",
                4),
            0)
      << TopString();
  EXPECT_FALSE(lua_toboolean(L, 1));
  // The error value is a table raised after one yield and resume. Reading its field in the
  // resuming script shows that it crossed between the stacks intact.
  EXPECT_EQ(lua_tonumber(L, 2), 7);
  EXPECT_FALSE(lua_toboolean(L, 3));
  EXPECT_STREQ(lua_tostring(L, 4), "cannot resume dead coroutine");
  lua_settop(L, 0);
}

// ---- loading ---------------------------------------------------------------------------------------

struct BlockReader {
  std::string bytes;
  std::size_t block;
  std::size_t pos = 0;
  // Hands out pointers into bytes, so the reader must outlive the load and its text must not
  // change meanwhile. The last block may be short: 5 bytes with a block of 2 come as 2, 2 and 1. A
  // null return marks the end.
  static const char* Read(lua_State*, void* data, std::size_t* size) {
    auto* r = static_cast<BlockReader*>(data);
    if (r->pos >= r->bytes.size()) return nullptr;
    *size = std::min(r->block, r->bytes.size() - r->pos);
    const char* p = r->bytes.data() + r->pos;
    r->pos += *size;
    return p;
  }
};

// Puts a zero high byte after each input byte, low byte first, which suits ASCII text: 'r' becomes
// 72 00.
std::string Utf16le(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST_F(CallsTest, SixteenBitSourceIsRecognisedByItsSignatureWhateverTheBlockSize) {
  const std::string bom = "\xFF\xFE";
  const std::string text = "return 6 * 7";
  // The wide chunk is 2 + 24 = 26 bytes. A block of 1 splits the signature itself, 3 and 5 split
  // later units, and 4096 delivers everything at once.
  for (std::size_t block : {1u, 2u, 3u, 5u, 4096u}) {
    BlockReader wide{bom + Utf16le(text), block};
    ASSERT_EQ(lua_load(L, BlockReader::Read, &wide, "=wide"), 0) << TopString() << " block " << block;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << TopString();
    EXPECT_EQ(lua_tonumber(L, -1), 42) << "block " << block;
    lua_settop(L, 0);
    // The same sizes with plain text show that the signature check gives back the bytes it looked
    // at.
    BlockReader narrow{text, block};
    ASSERT_EQ(lua_load(L, BlockReader::Read, &narrow, "=narrow"), 0) << TopString();
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << TopString();
    EXPECT_EQ(lua_tonumber(L, -1), 42);
    lua_settop(L, 0);
  }
  // The 16-bit bytes without the signature are read as 8-bit text.
  BlockReader unsigned_wide{Utf16le(text), 4096};
  EXPECT_EQ(lua_load(L, BlockReader::Read, &unsigned_wide, "=plain"), LUA_ERRSYNTAX);
  lua_settop(L, 0);
}

TEST_F(CallsTest, ALoneSignatureByteIsNotSixteenBitText) {
  for (std::size_t block : {1u, 4096u}) {
    // A single byte cannot fill a 16-bit unit. It has to be left in the stream as 8-bit text,
    // where it starts no valid chunk.
    BlockReader r{"\xFF", block};
    EXPECT_EQ(lua_load(L, BlockReader::Read, &r, "=lone"), LUA_ERRSYNTAX);
    lua_settop(L, 0);
  }
}

TEST(ChunkStream, LookaheadJoinsAUnitSplitAcrossBlocks) {
  // Five bytes at one per block, so each pair looked at spans two reader calls.
  BlockReader r{"\x34\x12\x78\x56z", 1};
  ZIO z;
  // A null state will do here, since the reader ignores its state parameter.
  luaZ_init(nullptr, &z, BlockReader::Read, &r, "=t");
  EXPECT_EQ(luaZ_lookahead16(&z), 0x1234);
  EXPECT_EQ(luaZ_lookahead16(&z), 0x1234) << "looking ahead consumes nothing";
  EXPECT_EQ(zgetc(&z), 0x34);
  // Lookahead starts at the current byte, not at an even offset: 12 and then 78, low byte first,
  // give 0x7812.
  EXPECT_EQ(luaZ_lookahead16(&z), 0x7812);
  EXPECT_EQ(zgetc(&z), 0x12);
  char two[2];
  // luaZ_read returns the number of bytes it could not deliver, so 0 means that both arrived.
  EXPECT_EQ(luaZ_read(&z, two, 2), 0u);
  EXPECT_EQ(two[0], '\x78');
  EXPECT_EQ(two[1], '\x56');
  // One byte is left, which is half a unit. Lookahead reports the end but must not swallow that
  // byte, as the next read shows.
  EXPECT_EQ(luaZ_lookahead16(&z), EOZ);
  EXPECT_EQ(zgetc(&z), 'z');
  EXPECT_EQ(zgetc(&z), EOZ);
}

}  // namespace
