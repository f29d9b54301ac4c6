// Native interface: calls, errors, indexing through metamethods, chunks and
// the debug interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/lua/lua.h"

namespace {

// These tests drive the Lua interpreter through its native interface and check status codes, exact
// error texts and what is left on the stack. The fixture gives each test a fresh state, and Load
// and Run turn source text into a chunk and call it. Operations that are expected to raise an
// error sit in small native functions run by lua_pcall, because an error outside a protected call
// ends the process. Most checks address stack slots by number, so the order of pushes matters
// throughout.
class ApiCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override { lua_close(L); }

  // Loads a text chunk; returns the status.
  int Load(const std::string& text, const char* name = "=test") {
    struct Src {
      const std::string* s;
      // Makes the reader hand over the text once; its null return on the next call tells lua_load
      // that the chunk has ended.
      bool done;
    } src{&text, false};
    // src can live on this frame because lua_load calls the reader only before it returns. A
    // leading "=" in the name makes messages show the rest as it stands, hence "test" in the
    // checks below.
    return lua_load(
        L,
        [](lua_State*, void* d, size_t* size) -> const char* {
          auto* s = static_cast<Src*>(d);
          if (s->done) return nullptr;
          s->done = true;
          *size = s->s->size();
          return s->s->data();
        },
        &src, name);
  }

  // Loads and runs a chunk; returns the status (message or results on the stack).
  int Run(const std::string& text, int nresults = LUA_MULTRET) {
    int status = Load(text);
    // On a load error the message is on top and there is no function to call.
    if (status != 0) return status;
    return lua_pcall(L, 0, nresults, 0);
  }

  lua_State* L = nullptr;
};

// Raises its last argument as the error value. lua_error doesn't return, so nothing follows it.
int RaiseTop(lua_State* L) { return lua_error(L); }

TEST_F(ApiCalls, PcallReturnsTheErrorValueUnchanged) {
  lua_pushcfunction(L, RaiseTop);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_insert(L, 1);  // keep a reference to the error table
  // The stack is now table, function, table. The call consumes the upper two and leaves the error
  // value in their place.
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), LUA_ERRRUN);
  ASSERT_EQ(lua_gettop(L), 2);
  // Raw equality of tables is identity, so this shows that the very same table came back and not a
  // copy or a string.
  EXPECT_TRUE(lua_rawequal(L, 1, 2));
}

// Gets the error value at index 1, slips the prefix beneath it and joins the two: "boom" becomes
// "handled: boom".
int Handler(lua_State* L) {
  lua_pushstring(L, "handled: ");
  lua_insert(L, 1);
  lua_concat(L, 2);
  return 1;
}

TEST_F(ApiCalls, ErrorHandlerReplacesTheMessage) {
  lua_pushcfunction(L, Handler);
  lua_pushcfunction(L, RaiseTop);
  lua_pushstring(L, "boom");
  // The last argument is the stack index of the handler, which was pushed first. The call doesn't
  // remove it, so two values remain: the handler and the message.
  ASSERT_EQ(lua_pcall(L, 1, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "handled: boom");
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(ApiCalls, HandlerThatIsNotAFunctionGivesErrorInErrorHandling) {
  lua_pushnumber(L, 1);
  lua_pushcfunction(L, RaiseTop);
  lua_pushstring(L, "boom");
  // Index 1 holds a number, so calling the handler fails in turn. That gives its own status, and
  // the original "boom" is lost.
  ASSERT_EQ(lua_pcall(L, 1, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
}

// Returns normally, and the process is still expected to exit with code 1. The text on stderr
// proves that the handler ran first.
int Panic(lua_State*) {
  std::fputs("panic handler ran\n", stderr);
  return 0;
}

TEST(ApiPanic, ErrorOutsideProtectedCallRunsPanicAndExits) {
  // The block runs in a child process, so the exit doesn't take the test program with it.
  EXPECT_EXIT(
      {
        lua_State* L = lua_open();
        lua_atpanic(L, Panic);
        lua_pushstring(L, "unprotected");
        lua_error(L);
      },
      ::testing::ExitedWithCode(1), "panic handler ran");
}

int IndexHandler(lua_State* L) {
  // __index(t, key) -> "got " .. key
  lua_pushstring(L, "got ");
  // Index 1 is the table and index 2 the key, the order in which __index functions get their
  // arguments.
  lua_pushvalue(L, 2);
  lua_concat(L, 2);
  return 1;
}

TEST_F(ApiCalls, GettableCallsIndexFunction) {
  lua_newtable(L);  // 1: t
  lua_newtable(L);  // 2: mt
  lua_pushstring(L, "__index");
  lua_pushcfunction(L, IndexHandler);
  lua_rawset(L, 2);
  lua_setmetatable(L, 1);
  lua_pushstring(L, "k");
  lua_gettable(L, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "got k");
  lua_pop(L, 1);
  // A raw get does not.
  lua_pushstring(L, "k");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
}

// Builds a chain t0 -> t1 -> ... -> t_len through `event` tables (each
// table's metatable has event = next table); the last table holds
// field "x" = 1 for indexing. Leaves t0 at the top.
void BuildChain(lua_State* L, int len, const char* event) {
  lua_newtable(L);  // the last table
  lua_pushstring(L, "x");
  lua_pushnumber(L, 1);
  lua_rawset(L, -3);
  for (int i = 0; i < len; i++) {
    lua_newtable(L);  // previous table
    lua_newtable(L);  // its metatable
    lua_pushstring(L, event);
    // The stack is next table, new table, metatable, event name, so -4 is the next table in the
    // chain.
    lua_pushvalue(L, -4);
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
    // Drops the next table, which the metatable now keeps alive. Only one table stays on the stack
    // however long the chain gets.
    lua_remove(L, -2);
  }
}

// The lookup runs inside a native function so that lua_pcall can catch the loop error.
int GetX(lua_State* L) {
  lua_pushstring(L, "x");
  lua_gettable(L, 1);
  return 1;
}

int SetY(lua_State* L) {
  lua_pushstring(L, "y");
  lua_pushnumber(L, 2);
  lua_settable(L, 1);
  return 0;
}

TEST_F(ApiCalls, IndexChainsStopAfterOneHundredSteps) {
  struct Case {
    int len;
    int status;
  } cases[] = {{100, 0}, {101, LUA_ERRRUN}};
  for (const Case& c : cases) {
    lua_settop(L, 0);
    lua_pushcfunction(L, GetX);
    BuildChain(L, c.len, "__index");
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), c.status) << c.len;
    if (c.status == 0) {
      EXPECT_EQ(lua_tonumber(L, -1), 1);
    } else {
      EXPECT_STREQ(lua_tostring(L, -1), "loop in gettable");
    }
  }
}

TEST_F(ApiCalls, NewindexChainsStopAfter101Passes) {
  struct Case {
    int len;
    int status;
  } cases[] = {{100, 0}, {101, LUA_ERRRUN}};
  for (const Case& c : cases) {
    lua_settop(L, 0);
    lua_pushcfunction(L, SetY);
    BuildChain(L, c.len, "__newindex");
    // "y" exists in no table, so the assignment has to follow the whole chain to the last one.
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), c.status) << c.len;
    if (c.status != 0) {
      EXPECT_STREQ(lua_tostring(L, -1), "loop in settable");
    }
  }
}

int IndexNil(lua_State* L) {
  lua_pushnil(L);
  lua_pushstring(L, "k");
  // Index -2 is the nil, directly below the key.
  lua_gettable(L, -2);
  return 1;
}

TEST_F(ApiCalls, IndexingNilRaisesTypeError) {
  lua_pushcfunction(L, IndexNil);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "attempt to index a nil value");
}

TEST_F(ApiCalls, IndexingOtherValuesSearchesTheirTypeTable) {
  // Each basic type has a table that serves lookups on its values. The number table lands at index
  // 1, so the 7 pushed later is at index 2.
  lua_pushtypetable(L, LUA_TNUMBER);
  lua_pushstring(L, "answer");
  lua_pushnumber(L, 42);
  lua_rawset(L, 1);
  lua_pushnumber(L, 7);
  lua_pushstring(L, "answer");
  lua_gettable(L, 2);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_pushboolean(L, 1);
  lua_pushstring(L, "answer");
  lua_gettable(L, -2);
  EXPECT_TRUE(lua_isnil(L, -1));  // booleans have their own (empty) table
}

// When the metatable has no __index field, the key is looked up in the metatable itself, so
// methods can be stored there directly.
TEST_F(ApiCalls, UserdataWithoutIndexFieldIsIndexedInItsMetatable) {
  lua_newuserdata(L, 4);  // 1
  lua_newtable(L);        // 2: metatable without __index
  lua_pushstring(L, "method");
  lua_pushnumber(L, 5);
  lua_rawset(L, 2);
  lua_setmetatable(L, 1);
  lua_pushstring(L, "method");
  lua_gettable(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
}

int SetOnUserdata(lua_State* L) {
  lua_newuserdata(L, 4);
  lua_pushstring(L, "k");
  lua_pushnumber(L, 1);
  // The userdata is at -3, below the key and the value. It has no metatable, so nothing can take
  // the assignment.
  lua_settable(L, -3);
  return 0;
}

TEST_F(ApiCalls, AssigningIntoUserdataWithoutNewindexFails) {
  lua_pushcfunction(L, SetOnUserdata);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "attempt to index a userdata value");
}

// The value goes into the table shared by all strings, not into this one string, and a raw read of
// that table finds it.
TEST_F(ApiCalls, AssigningIntoAStringStoresInTheStringTypeTable) {
  lua_pushstring(L, "s");
  lua_pushstring(L, "foo");
  lua_pushnumber(L, 1);
  lua_settable(L, 1);
  lua_pushtypetable(L, LUA_TSTRING);
  lua_pushstring(L, "foo");
  lua_rawget(L, -2);
  EXPECT_EQ(lua_tonumber(L, -1), 1);
}

TEST_F(ApiCalls, NextVisitsEveryPair) {
  lua_newtable(L);
  for (int i = 1; i <= 5; i++) {
    lua_pushnumber(L, i * 10);
    lua_rawseti(L, 1, i);
  }
  lua_pushstring(L, "k");
  lua_pushstring(L, "v");
  lua_rawset(L, 1);
  double sum = 0;
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    // Checks the type instead of converting, so the string "v" adds nothing to the sum.
    if (lua_type(L, -1) == LUA_TNUMBER) sum += lua_tonumber(L, -1);
    count++;
    // Removes the value but keeps the key, which the next lua_next call needs to find its place.
    lua_pop(L, 1);
  }
  EXPECT_EQ(count, 6);
  // 10 + 20 + 30 + 40 + 50 = 150; the sixth pair, "k", is counted but not summed.
  EXPECT_EQ(sum, 150);
  // The last lua_next removes the key and pushes nothing, so only the table remains.
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(ApiCalls, RawAccessOnNonTablesIsHarmless) {
  lua_pushnumber(L, 1);
  lua_pushstring(L, "k");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushstring(L, "v");
  // The raw write still removes its key (the nil from the read) and its value, so the stack stays
  // balanced even though nothing is stored.
  lua_rawset(L, 1);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_rawgeti(L, 1, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushnumber(L, 2);
  lua_rawseti(L, 1, 1);
  EXPECT_EQ(lua_gettop(L), 2);
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, 1), 0);
  EXPECT_EQ(lua_gettop(L), 2);
}

// ---- chunks --------------------------------------------------------------------------

TEST_F(ApiCalls, LoadWithoutNameUsesQuestionMark) {
  std::string text = "x = = 1";
  struct Src {
    const std::string* s;
    bool done;
  } src{&text, false};
  // Calls lua_load directly because Load can't be used here: it would turn a null name into one of
  // its own only by changing its callers.
  int status = lua_load(
      L,
      [](lua_State*, void* d, size_t* size) -> const char* {
        auto* s = static_cast<Src*>(d);
        if (s->done) return nullptr;
        s->done = true;
        *size = s->s->size();
        return s->s->data();
      },
      &src, nullptr);
  ASSERT_EQ(status, LUA_ERRSYNTAX);
  // rfind with position 0 tests for a prefix, so the wording after the line number is left open.
  EXPECT_EQ(std::string(lua_tostring(L, -1)).rfind("[string \"?\"]:1:", 0), 0u) << lua_tostring(L, -1);
}

TEST_F(ApiCalls, LoadedChunkRunsAndReturnsValues) {
  ASSERT_EQ(Run("return 1 + 2, 'x'"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(lua_tonumber(L, 1), 3);
  EXPECT_STREQ(lua_tostring(L, 2), "x");
}

// A writer for lua_dump that appends each piece to the string behind ud. Returning 0 means
// success.
int CollectBytes(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

TEST_F(ApiCalls, DumpWritesOnlyScriptFunctionsWithoutUpvalues) {
  std::string out;
  lua_pushcfunction(L, RaiseTop);
  // lua_dump returns 0 when it refuses a function and 1 when it has written one.
  EXPECT_EQ(lua_dump(L, CollectBytes, &out), 0);
  EXPECT_TRUE(out.empty());
  lua_pop(L, 1);

  ASSERT_EQ(Run("local u = 1; return function() return u end"), 0);
  EXPECT_EQ(lua_dump(L, CollectBytes, &out), 0);
  lua_pop(L, 1);

  ASSERT_EQ(Load("return 6 ^ 3"), 0);
  ASSERT_EQ(lua_dump(L, CollectBytes, &out), 1);
  ASSERT_GE(out.size(), 5u);
  // Precompiled chunks open with ESC, "Lua" and the version byte, 0x50 for 5.0.
  EXPECT_EQ(out.substr(0, 5), std::string("\x1bLua\x50", 5));
  lua_pop(L, 1);

  // The dumped chunk loads back (binary) and runs.
  std::string copy = out;
  ASSERT_EQ(Load(copy, "=dumped"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  // In this interpreter ^ is a bitwise exclusive or and not a power: 110 xor 011 is 101, which is
  // 5.
  EXPECT_EQ(lua_tonumber(L, -1), 5);
}

// ---- debug interface -------------------------------------------------------------------

int Where(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 1, &ar)) return 0;
  lua_getinfo(L, "Sl", &ar);
  lua_pushfstring(L, "%s:%d:%s", ar.short_src, ar.currentline, ar.what);
  lua_Debug self;
  lua_getstack(L, 0, &self);
  lua_getinfo(L, "Sn", &self);
  // name may be null when no name is found for the call, so a "?" stands in for it.
  lua_pushfstring(L, "%s %s %s", self.what, self.namewhat, self.name != nullptr ? self.name : "?");
  return 2;
}

TEST_F(ApiCalls, GetinfoDescribesCallerAndSelf) {
  lua_register(L, "where", Where);
  ASSERT_EQ(Run("local a\n\nlocal s, t = where()\nreturn s, t"), 0) << lua_tostring(L, -1);
  EXPECT_STREQ(lua_tostring(L, 1), "test:3:main");
  EXPECT_STREQ(lua_tostring(L, 2), "C global where");
}

TEST_F(ApiCalls, GetstackBeyondTheStackFails) {
  lua_Debug ar;
  // No function is running here, so even level 0 doesn't exist.
  EXPECT_EQ(lua_getstack(L, 0, &ar), 0);
  EXPECT_EQ(lua_getstack(L, 5, &ar), 0);
}

TEST_F(ApiCalls, GetinfoOnAFunctionValue) {
  ASSERT_EQ(Run("return function() end"), 0);
  lua_Debug ar;
  // ">" takes the function from the top of the stack instead of an activation record, so ar needs
  // no lua_getstack first.
  ASSERT_EQ(lua_getinfo(L, ">S", &ar), 1);
  EXPECT_EQ(lua_gettop(L), 0);  // the function was popped
  EXPECT_STREQ(ar.what, "Lua");
  EXPECT_EQ(ar.linedefined, 1);
  EXPECT_STREQ(ar.short_src, "test");
}

}  // namespace
