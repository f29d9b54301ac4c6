// Native bindings: argument and result conversion through a recording
// object, raw bindings, the live flag of destroyed objects and the names a
// binding scope clears.
#include "engine/script/binding.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/script/state_record.h"
#include "tests/engine/script/script_support.h"
#include "tests/support/log_capture.h"

using script_test::BareState;
using script_test::Global;
using script_test::RunLua;

// These checks run at compile time: if one of these types gains a copy or move operation that is
// ruled out here, the build stops before any test runs. For TLuaFunction and TLuaTable only copy
// construction is ruled out.
static_assert(!std::is_copy_constructible_v<TLuaObjectWrapper> &&
              !std::is_move_constructible_v<TLuaObjectWrapper>);
static_assert(!std::is_copy_assignable_v<TLuaObjectWrapper> && !std::is_move_assignable_v<TLuaObjectWrapper>);
static_assert(!std::is_copy_constructible_v<TLuaFunction> && !std::is_copy_constructible_v<TLuaTable>);
static_assert(!std::is_copy_constructible_v<TLuaThread> && !std::is_move_constructible_v<TLuaThread>);
static_assert(!std::is_copy_constructible_v<TLuaStackGuard> && !std::is_move_constructible_v<TLuaStackGuard>);
static_assert(!std::is_copy_constructible_v<TLuaBindingScope> &&
              !std::is_move_constructible_v<TLuaBindingScope>);

namespace {

// The target object of the bindings, which stores each converted argument so that a test can read
// it back. The numeric fields i, f and d start at -1, so the 0 that a missing argument converts to
// can be told from a field that was never written.
struct Recorder {
  int calls = 0;
  TString s;
  int i = -1;
  float f = -1;
  bool b = false;
  double d = -1;
  unsigned u = 0;

  void Mixed(TString s_, int i_, float f_, bool b_) {
    ++calls;
    s = s_;
    i = i_;
    f = f_;
    b = b_;
  }
  void Number(double d_) {
    ++calls;
    d = d_;
  }
  void Unsigned(unsigned u_) {
    ++calls;
    u = u_;
  }
  // Being const and taking its text by const reference, this method also makes Bind accept that
  // form of signature.
  TString Echo(const TString& text) const { return text + "!"; }
  // The top bit is set, so a result pushed through a signed int would reach Lua as -2147483643
  // instead of 2147483653.
  unsigned Big() { return 0x80000005u; }
  int Count() { return 42; }
  bool Flag(bool v) { return !v; }
  // The argument count is read before anything is pushed, so Raw(1, 2, 3) pushes 3. The returned 2
  // tells Lua how many values on top of the stack are results; the arguments below them are
  // dropped.
  int Raw(lua_State* L) {
    ++calls;
    lua_pushnumber(L, lua_gettop(L));
    lua_pushliteral(L, "raw");
    return 2;
  }
  std::string tableText;
  // The wrapper is dereferenced without a check, so a binding must pass a usable object even when
  // the script gives no table. The text is copied into a std::string, so the test can read it
  // after the call has ended.
  void Table(TLuaTable* t, TString key) {
    ++calls;
    tableText = t->GetString(key.CStr(), "<default>").CStr();
  }
};

// The bindings hold the address of rec, so rec and the Lua state have to outlive the scope.
// TearDown drops the scope while both still exist, and the member order would destroy them in the
// same sequence.
class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    scope = std::make_unique<TLuaBindingScope>(state.L);
    scope->Bind("Mixed", &rec, &Recorder::Mixed);
    scope->Bind("Number", &rec, &Recorder::Number);
    scope->Bind("Unsigned", &rec, &Recorder::Unsigned);
    scope->Bind("Echo", &rec, &Recorder::Echo);
    scope->Bind("Big", &rec, &Recorder::Big);
    scope->Bind("Count", &rec, &Recorder::Count);
    scope->Bind("Flag", &rec, &Recorder::Flag);
    scope->Bind("Raw", &rec, &Recorder::Raw);
    scope->Bind("Table", &rec, &Recorder::Table);
  }
  void TearDown() override { scope.reset(); }

  BareState state;
  Recorder rec;
  std::unique_ptr<TLuaBindingScope> scope;
};

struct MixedCase {
  const char* args;
  const char* s;
  int i;
  float f;
  bool b;
};

// Integers are cut toward zero, so -7.9 gives -7, and 2147483647.9 still fits as INT_MAX while
// 2147483648 is held at that limit. For floats, 3.5e38 lies beyond FLT_MAX and is held there
// instead of becoming infinity, and 1e-300 is too small for a float and becomes 0.
TEST_F(Binding, ConvertsEveryParameterByItsTable) {
  const MixedCase cases[] = {
      {"'abc', 12, 7.9, true", "abc", 12, 7.9f, true},
      {"", "", 0, 0.0f, false},  // no arguments: every parameter takes its missing value
      {"nil, nil, nil, nil", "", 0, 0.0f, false},
      {"12, '12', '7.9', 0", "12", 12, 7.9f, true},  // 0 is true; numeric strings convert
      {"7.5, -7.9, -0.5, false", "7.5", -7, -0.5f, false},
      {"{}, {}, {}, {}", "", 0, 0.0f, true},
      {"'x', 'abc', 'abc', 'x'", "x", 0, 0.0f, true},
      {"'x', 0/0, 0/0, 0/0", "x", 0, 0.0f, true},  // NaN gives 0
      {"'x', 1/0, 1/0, 1", "x", INT_MAX, FLT_MAX, true},
      {"'x', -1/0, -1/0, 1", "x", INT_MIN, -FLT_MAX, true},
      {"'x', 1e300, 1e300, 1", "x", INT_MAX, FLT_MAX, true},
      {"'x', -1e300, -1e300, 1", "x", INT_MIN, -FLT_MAX, true},
      {"'x', 2147483647.9, 1e-300, 1", "x", INT_MAX, 0.0f, true},
      {"'x', 2147483648, 3.5e38, 1", "x", INT_MAX, FLT_MAX, true},
      {"'x', -2147483649, -3.5e38, 1", "x", INT_MIN, -FLT_MAX, true},
      {"L\"wide\", 1, 1, 1", "", 1, 1.0f, true},          // a wide string has no narrow text
      {"'a\\0b', 1, 1, 1", "a", 1, 1.0f, true},           // engine text ends at a zero byte
      {"'x', 1, 2, 3, 'extra', {}", "x", 1, 2.0f, true},  // extra arguments are ignored
  };
  for (const MixedCase& c : cases) {
    // Only the counter is cleared between rows. The other fields keep the previous row's values,
    // so every call has to overwrite all four, even when the script passes no arguments.
    rec.calls = 0;
    ASSERT_EQ(RunLua(state.L, std::string("Mixed(") + c.args + ")"), "") << c.args;
    EXPECT_EQ(rec.calls, 1) << c.args;
    EXPECT_STREQ(rec.s.CStr(), c.s) << c.args;
    EXPECT_EQ(rec.i, c.i) << c.args;
    EXPECT_EQ(rec.f, c.f) << c.args;
    EXPECT_EQ(rec.b, c.b) << c.args;
  }
}

// The NaN case follows 1e20, which left UINT_MAX in the field, so its 0 must have been written by
// the call.
TEST_F(Binding, UnsignedParametersSaturateAndResultsStayPositive) {
  const struct {
    const char* arg;
    unsigned expected;
  } cases[] = {{"-5", 0u}, {"4294967295", 4294967295u}, {"1e20", UINT_MAX}, {"0/0", 0u}, {"'17.9'", 17u}};
  for (const auto& c : cases) {
    ASSERT_EQ(RunLua(state.L, std::string("Unsigned(") + c.arg + ")"), "");
    EXPECT_EQ(rec.u, c.expected) << c.arg;
  }
  ASSERT_EQ(RunLua(state.L, "big = Big()"), "");
  EXPECT_EQ(Global(state.L, "big"), "2147483653");
}

// Each call keeps one copy of the text and then changes its parameter. With shared buffers this
// works only if a write first detaches the written copy; otherwise kept[0] would read "mixedcase!"
// afterwards.
TEST_F(Binding, TextArgumentsMetAgainShareABufferThatACalleeCannotChange) {
  struct Received {
    std::vector<TString> kept;
    std::vector<std::string> seen;
    // The callee changes its own copy: the next call's text is untouched.
    void Take(TString text) {
      seen.push_back(text.CStr());
      kept.push_back(text);
      text.MakeLower();
      text += "!";
    }
  } received;
  // Declared after received, so it is destroyed first and no binding outlives the object it points
  // to.
  TLuaBindingScope scope2(state.L);
  scope2.Bind("Take", &received, &Received::Take);
  const std::string longText(100, 'W');
  ASSERT_EQ(RunLua(state.L,
                   "for i = 1, 3 do Take('MixedCase') end\n"
                   "Take('Other') Take('MixedCase')\n"
                   "Take(string.rep('W', 100)) Take(string.rep('W', 100))\n"
                   "Take('a\\0b') Take(12)\n"),
            "");
  // The positions matter below: 0 to 2 come from the loop, 3 is the other text, 4 is the first
  // text again, 5 and 6 are the long ones.
  const std::vector<std::string> want = {"MixedCase", "MixedCase", "MixedCase", "Other", "MixedCase",
                                         longText,    longText,    "a",         "12"};
  EXPECT_EQ(received.seen, want);
  ASSERT_EQ(received.kept.size(), want.size());
  // The same constant's calls share one buffer; a long text is made anew.
  EXPECT_TRUE(received.kept[0].SharesBufferWith(received.kept[2]));
  // A different text was passed between these two calls, so sharing has to survive more than an
  // immediate repeat.
  EXPECT_TRUE(received.kept[0].SharesBufferWith(received.kept[4]));
  EXPECT_EQ(std::string(received.kept[0].CStr()), "MixedCase");
  EXPECT_FALSE(received.kept[5].SharesBufferWith(received.kept[6]));
}

// Assigning to one name more than a function returns shows where its results end, as the spare
// name becomes nil. The table constructor collects whatever Mixed returns, so a pushed non-nil
// value would raise the count above 0.
TEST_F(Binding, ResultsArePushedWithTheirCounts) {
  ASSERT_EQ(RunLua(state.L,
                   "a, a2 = Echo(12)\n"
                   "c = Count()\n"
                   "f1, f2 = Flag(0), Flag(nil)\n"
                   "local t = {Mixed('x')}\n"
                   "mixedCount = table.getn(t)\n"
                   "r1, r2, r3 = Raw(1, 2, 3)\n"),
            "");
  EXPECT_EQ(Global(state.L, "a"), "12!");
  EXPECT_EQ(Global(state.L, "a2"), "<nil>");
  EXPECT_EQ(Global(state.L, "c"), "42");
  EXPECT_EQ(Global(state.L, "f1"), "false");
  EXPECT_EQ(Global(state.L, "f2"), "true");
  EXPECT_EQ(Global(state.L, "mixedCount"), "0");
  EXPECT_EQ(Global(state.L, "r1"), "3");  // a raw binding sees the arguments itself
  EXPECT_EQ(Global(state.L, "r2"), "raw");
  EXPECT_EQ(Global(state.L, "r3"), "<nil>");
}

// The first call leaves "v" behind, so the default seen next is new. The last two calls leave the
// same text, and the final count of 3 shows that the third one really ran.
TEST_F(Binding, TableParametersWrapTheArgumentOrNil) {
  ASSERT_EQ(RunLua(state.L, "Table({k = 'v'}, 'k')"), "");
  EXPECT_EQ(rec.tableText, "v");
  ASSERT_EQ(RunLua(state.L, "Table()"), "");
  EXPECT_EQ(rec.tableText, "<default>");
  ASSERT_EQ(RunLua(state.L, "Table(5, 'k')"), "");
  EXPECT_EQ(rec.tableText, "<default>");
  EXPECT_EQ(rec.calls, 3);
}

// Numbers reach a text parameter as Debian's lua5.1 prints them.
TEST_F(Binding, NumbersBecomeTextAsTheReferenceInterpreterPrintsThem) {
  const char* const kReference = "/usr/bin/lua5.1";
  if (!std::filesystem::exists(kReference)) GTEST_SKIP() << "lua5.1 is not installed";
  const std::vector<std::string> expressions = {
      "0.1",
      "1/3",
      "100",
      "-7",
      "1e15",
      "1e16",
      "123456789012345678",
      "9007199254740992",
      "-1.5e-7",
      "1e300",
      "1e-300",
      "1/0",
      "-1/0",
      "3.14159265358979",
      "2147483648",
      "4294967296",
      "0.000001",
      "1e100",
      "255/256",
      "-9223372036854775808",
      "12345678901234",
  };
  namespace fs = std::filesystem;
  // The random suffix keeps test processes running at the same time from overwriting each other's
  // program.
  const fs::path program = fs::temp_directory_path() /
                           ("thornmere-binding-oracle-" + std::to_string(std::random_device{}()) + ".lua");
  {
    // The inner block closes the stream, which flushes the program to disk before the interpreter
    // is started on it.
    std::ofstream out(program);
    for (const std::string& e : expressions) out << "print(tostring(" << e << "))\n";
  }
  std::string reference;
  // Output is gathered in pieces, so a line longer than the buffer still arrives whole. If the
  // interpreter can't be started, the reference stays empty and the final comparison fails.
  if (FILE* p = ::popen((std::string(kReference) + " '" + program.string() + "'").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) reference += buffer;
    ::pclose(p);
  }
  fs::remove(program);
  std::string ours;
  for (const std::string& e : expressions) {
    ASSERT_EQ(RunLua(state.L, "Mixed(" + e + ")"), "") << e;
    ours += std::string(rec.s.CStr()) + "\n";
  }
  EXPECT_EQ(ours, reference);
}

TEST(BindingLifetime, KeptClosureOfADestroyedObjectRaisesAnErrorNamingIt) {
  BareState state;
  auto rec = std::make_unique<Recorder>();
  {
    // The scope ends before the object is deleted. That clears the global name, but the script's
    // own reference in kept still holds the closure, which from then on must raise an error
    // without touching the object.
    TLuaBindingScope scope(state.L);
    scope.Bind("Count", rec.get(), &Recorder::Count);
    ASSERT_EQ(RunLua(state.L, "kept = Count; before = kept()"), "");
  }
  rec.reset();  // under ASan a call through the bare pointer would be caught here
  EXPECT_EQ(Global(state.L, "Count"), "<nil>");
  EXPECT_EQ(Global(state.L, "before"), "42");
  std::string error = RunLua(state.L, "kept()");
  EXPECT_NE(error.find("Count"), std::string::npos) << error;
  EXPECT_NE(error.find("destroyed"), std::string::npos) << error;
}

TEST(BindingLifetime, UnbindingKeepsANameThatANewerObjectRebound) {
  BareState state;
  Recorder first, second;
  second.i = 7;
  // Held by pointer so that the older scope can be destroyed while the newer one is still alive,
  // the reverse of normal local order.
  auto firstScope = std::make_unique<TLuaBindingScope>(state.L);
  firstScope->Bind("Count", &first, &Recorder::Count);
  firstScope->Bind("Flag", &first, &Recorder::Flag);
  TLuaBindingScope secondScope(state.L);
  secondScope.Bind("Count", &second, &Recorder::Count);
  firstScope.reset();
  // Count now belongs to the second object and survives; Flag was the
  // first one's alone and is gone.
  EXPECT_EQ(RunLua(state.L, "c = Count()"), "");
  EXPECT_EQ(Global(state.L, "c"), "42");
  EXPECT_EQ(Global(state.L, "Flag"), "<nil>");
}

// The state goes first, so the scope has to notice the loss: its later Bind and its own destructor
// must not reach into a closed Lua state. Size stays 1 because the earlier name is still counted
// and the late one is not added.
TEST(BindingLifetime, ScopeOutlivingItsStateIsHarmless) {
  Recorder rec;
  auto state = std::make_unique<BareState>();
  TLuaBindingScope scope(state->L);
  scope.Bind("Count", &rec, &Recorder::Count);
  state.reset();
  EXPECT_EQ(scope.GetState(), nullptr);
  scope.Bind("Late", &rec, &Recorder::Count);  // ignored: there is no state
  EXPECT_EQ(scope.Size(), 1u);
}

TEST(BindingLifetime, FreeFunctionsBindWithoutAnObject) {
  BareState state;
  // Static because a member function of a local class can't use the enclosing function's automatic
  // variables.
  static int seen = 0;
  struct Free {
    static int Twice(int v) { return 2 * v; }
    static void Note(TString s) { seen = s.ToInt(); }
  };
  LuaBindFunction(state.L, "Twice", &Free::Twice);
  TLuaBindingScope scope(state.L);
  scope.Bind("Note", &Free::Note);
  // The text '21' converts to 21 and doubles to 42. Adding 1 gives the number 43, which reaches
  // Note as the text "43" and is parsed back.
  ASSERT_EQ(RunLua(state.L, "t = Twice('21'); Note(t + 1)"), "");
  EXPECT_EQ(Global(state.L, "t"), "42");
  EXPECT_EQ(seen, 43);
}

}  // namespace
