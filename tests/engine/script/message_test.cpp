// Script messages: the checked userdata, its read-only fields, its hidden
// metatable and its single finaliser.
#include "engine/script/message.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/script/binding.h"
#include "tests/engine/script/script_support.h"

using script_test::BareState;
using script_test::Global;
using script_test::RunLua;

namespace {

// Shared by the tests of this process, so SetUp sets it back to 0; without that, the exact counts
// below would depend on which tests ran before.
int gDeleted = 0;

// The virtual destructor is the only place that counts, so gDeleted grows by one for each message
// really destroyed, whoever destroys it.
struct CountedMessage : TMessage {
  CountedMessage(int kind, const char* name) : TMessage(kind, name, nullptr) {}
  ~CountedMessage() override { ++gDeleted; }
};

// Returns a bare pointer that no test deletes: once bound, ownership passes to the script value,
// and its finaliser runs the destructor that gDeleted counts.
TMessage* Make(int kind, TString name) { return new CountedMessage(kind, name.CStr()); }

// -1 means Take has not run since the last reset and -2 means it ran with null, so a call that
// never reached the binding can't pass for a refused argument.
int gSeenKind = -1;
void Take(TMessage* m) { gSeenKind = m ? m->GetKind() : -2; }

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    gDeleted = 0;
    LuaBindFunction(state.L, "Make", &Make);
    LuaBindFunction(state.L, "Take", &Take);
  }
  BareState state;
};

TEST_F(Messages, FieldsReadKindAndNameAndNothingElse) {
  // An unknown name and a numeric index both read as nil rather than raising an error, which is
  // why this one chunk can hold all the reads and still return "".
  ASSERT_EQ(RunLua(state.L, "m = Make(1000, 'hello') t, n, o = m.type, m.name, m.other; k = m[1]"), "");
  EXPECT_EQ(Global(state.L, "t"), "1000");
  EXPECT_EQ(Global(state.L, "n"), "hello");
  EXPECT_EQ(Global(state.L, "o"), "<nil>");
  EXPECT_EQ(Global(state.L, "k"), "<nil>");
  std::string error = RunLua(state.L, "m.name = 'changed'");
  EXPECT_NE(error, "");
  ASSERT_EQ(RunLua(state.L, "n2 = m.name"), "");
  EXPECT_EQ(Global(state.L, "n2"), "hello");
}

TEST_F(Messages, OnlyRealMessagesAreTakenAsMessages) {
  // Each wrong argument must arrive as null and leave the script running: RunLua returns "" while
  // Take stores -2. newproxy(true) matters most here, being a full userdata with a metatable of
  // its own, so the check can't stop at the value's type.
  const char* const cases[] = {"Take(nil)",
                               "Take()",
                               "Take(5)",
                               "Take({type = 3})",
                               "Take(newproxy(true))",
                               "Take(coroutine.create(function() end))"};
  for (const char* c : cases) {
    gSeenKind = -1;
    ASSERT_EQ(RunLua(state.L, c), "") << c;
    EXPECT_EQ(gSeenKind, -2) << c;
  }
  lua_pushliteral(state.L, "light");
  // A light userdata is a bare pointer, here to an int. Read as a TMessage it would give a kind
  // from unrelated memory, so it has to be turned down like the others.
  lua_pushlightuserdata(state.L, &gSeenKind);
  lua_rawset(state.L, LUA_GLOBALSINDEX);
  ASSERT_EQ(RunLua(state.L, "Take(light)"), "");
  EXPECT_EQ(gSeenKind, -2);
  ASSERT_EQ(RunLua(state.L, "Take(Make(7, 'x'))"), "");
  EXPECT_EQ(gSeenKind, 7);
}

TEST_F(Messages, MetatableIsHiddenAndTheMessageIsDeletedOnce) {
  ASSERT_EQ(RunLua(state.L, "m = Make(1, 'x') mt = getmetatable(m)"), "");
  EXPECT_EQ(Global(state.L, "mt"), "false");
  // getmetatable gives false, so indexing it raises an error before any finaliser could be reached
  // by hand; setmetatable fails too. The count of 0 proves that neither attempt destroyed the
  // message.
  EXPECT_NE(RunLua(state.L, "getmetatable(m).__gc(m)"), "");
  EXPECT_NE(RunLua(state.L, "setmetatable(m, {})"), "");
  EXPECT_EQ(gDeleted, 0);
  ASSERT_EQ(RunLua(state.L, "m = nil collectgarbage()"), "");
  EXPECT_EQ(gDeleted, 1);
}

TEST_F(Messages, UnreferencedMessagesAreFreedAtClose) {
  ASSERT_EQ(RunLua(state.L, "a = Make(1, 'a') b = Make(2, 'b')"), "");
  state.Close();
  EXPECT_EQ(gDeleted, 2);
}

TEST_F(Messages, WrapperCopiesAPostedMessageAndKeepsItsScriptObject) {
  ASSERT_EQ(RunLua(state.L, "m = Make(1001, 'posted')"), "");
  lua_pushliteral(state.L, "m");
  lua_rawget(state.L, LUA_GLOBALSINDEX);
  // The constructor takes the value on top of the stack and pops it, hence the height of 0
  // straight after.
  auto* wrapper = new TLuaMessageWrapper(state.L);
  EXPECT_EQ(lua_gettop(state.L), 0);
  EXPECT_TRUE(wrapper->IsScriptMessage());
  EXPECT_EQ(wrapper->GetKind(), 1001);
  EXPECT_STREQ(wrapper->GetName().CStr(), "posted");
  EXPECT_TRUE(wrapper->IsKindOf(&TMessage::ClassId));
  ASSERT_EQ(RunLua(state.L, "m = nil collectgarbage()"), "");
  EXPECT_EQ(gDeleted, 0);                  // the wrapper keeps the script's message alive
  PushMessageForScript(state.L, wrapper);  // hands the script object back, deletes the wrapper
  ASSERT_TRUE(lua_isuserdata(state.L, -1));
  EXPECT_EQ(GetLuaMessage(state.L, -1)->GetKind(), 1001);
  // Drops the stack's reference, the last one once the wrapper is gone; otherwise the collection
  // below would find the message still in use and gDeleted would stay 0.
  lua_settop(state.L, 0);
  ASSERT_EQ(RunLua(state.L, "collectgarbage()"), "");
  EXPECT_EQ(gDeleted, 1);
  lua_pushnumber(state.L, 3);
  // A value that is no message still makes a usable wrapper, with kind 0 and IsScriptMessage
  // false.
  TLuaMessageWrapper notAMessage(state.L);
  EXPECT_FALSE(notAMessage.IsScriptMessage());
  EXPECT_EQ(notAMessage.GetKind(), 0);
}

}  // namespace
