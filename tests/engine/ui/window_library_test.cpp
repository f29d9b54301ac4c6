// The window script with its library: building dialogs from script tables,
// the library's vocabulary, modal flows run as coroutines, and names that
// reach script code only as values.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/lua/lauxlib.h"
#include "engine/ui/window_style.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/source_dir.h"

namespace {

using wlib::LibraryTest;

// Every global of a state, with numbers and strings as their text and other
// values as their type.
std::map<std::string, std::string> Globals(lua_State* L) {
  // Two states can be compared through this map, since functions and tables are recorded by type
  // name alone and not by their addresses.
  std::map<std::string, std::string> out;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // The key must be a string before lua_tostring touches it: that call turns a number key into a
    // string on the stack, which would confuse the next lua_next. The value may be converted
    // freely, as it is a copy on the stack.
    if (lua_type(L, -2) == LUA_TSTRING) {
      const int t = lua_type(L, -1);
      out[lua_tostring(L, -2)] =
          (t == LUA_TNUMBER || t == LUA_TSTRING) ? std::string(lua_tostring(L, -1)) : lua_typename(L, t);
    }
    // Pops the value and leaves the key, from which lua_next goes on. Once the table ends lua_next
    // has taken the key too, so the stack is as it was on entry.
    lua_pop(L, 1);
  }
  return out;
}

// A file that can't be opened gives an empty string and no error, so the caller has to check for
// that.
std::string ReadSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the library once from its source text and once from its built-in chunk, each in a fresh
// plain script state, and compares the globals each run added. A function changed in one form but
// not in the other passes, because functions compare just by type.
TEST(WindowLibrary, ChunkAndSourceDefineTheSameGlobals) {
  const std::string source = ReadSource(thornmere_test::SourceDir() + "/engine/ui/scripts/screen_init.lua");
  ASSERT_FALSE(source.empty());
  std::map<std::string, std::string> added[2];
  for (int fromChunk = 0; fromChunk < 2; ++fromChunk) {
    TScript plain;
    lua_State* L = plain.GetState();
    // Taken before the library runs, so that the globals a plain state already has can be left out
    // below.
    const auto before = Globals(L);
    int status;
    if (fromChunk) {
      status = lua_dobuffer(L, reinterpret_cast<const char*>(TWindowScript::LibraryChunk()),
                            TWindowScript::LibraryChunkSize(), "gScreenInit");
    } else {
      status = TWindowScript::RunLibrarySource(L, TString(source.c_str()));
    }
    ASSERT_EQ(status, 0);
    for (const auto& [name, value] : Globals(L)) {
      // Names that existed before are skipped, so a library that redefines one of them shows no
      // difference here.
      if (!before.count(name)) added[fromChunk][name] = value;
    }
  }
  EXPECT_EQ(added[0], added[1]);
  EXPECT_EQ(added[0]["kCenter"], "80000");
  EXPECT_EQ(added[0]["DoModal"], "function");
  // The chunk keeps line information: errors inside it name their lines.
  TScript plain;
  lua_State* L = plain.GetState();
  ASSERT_EQ(lua_dobuffer(L, reinterpret_cast<const char*>(TWindowScript::LibraryChunk()),
                         TWindowScript::LibraryChunkSize(), "gScreenInit"),
            0);
  // No dialog has been built in this state, so the call fails inside the library and its message
  // carries the position wanted here.
  const std::string error = script_test::RunLua(L, "DistributeX(2)");
  EXPECT_NE(error.find("scripts/screen_init.lua:"), std::string::npos) << error;
}

// The cases share one state and run in order. A global that one of them sets, such as gDialogWidth
// or gCurrentDefaultStyle, stays set for those after it.
TEST_F(LibraryTest, VocabularyAnswersInALiveState) {
  Run("PushModal('cases')");
  // Parentheses around a call keep just its first result, and select2 picks the second. The
  // spacing helpers divide by one more than the count: width 400 with three items gives steps of
  // 400 / 4 = 100, and height 90 with two gives 30, so the second item is at 60. Color scales from
  // 0..255, so 51 becomes 51 / 255 = 0.2, and a missing alpha becomes 1.
  struct Case {
    const char* expression;
    const char* expected;
  } const cases[] = {
      {"kCenter", "80000"},
      {"kMax", "160000"},
      {"kSliderPageDown", "12"},
      {"kUserMessageBase", "1000"},
      {"kPushButtonAlignment", "5"},
      {"kRadioButtonAlignment", "4"},
      {"kGameVersion", "version"},
      {"(StripKeyFromLabel('&Play'))", "Play"},
      {"select2(StripKeyFromLabel('&Play'))", "@P"},
      {"(StripKeyFromLabel('Play'))", "Play"},
      {"select2(StripKeyFromLabel('Play'))", ""},
      {"select2(StripKeyFromLabel('Play&'))", ""},
      {"select2(StripKeyFromLabel('&\\195\\169t\\195\\169'))", ""},
      {"(StripKeyFromLabel('Save && &Quit'))", "Save & &Quit"},
      {"TagHotKey('ctrl-p', 'Play', '')", "<u>P</u>lay"},
      {"TagHotKey('@a', 'Play', '')", "Pl<u>a</u>y"},
      {"TagHotKey('', 'Play', '')", "Play"},
      {"TagHotKey('z', 'Play', '')", "Play"},
      {"GetLabel('ok')", "ok_is_not_found"},
      {"GetString('#Literal')", "Literal"},
      {"Color(255, 0, 51)[3]", "0.2"},
      {"Color(255, 0, 0)[4]", "1"},
      {"FColor(0.5, 0, 0)[4]", "1"},
      {"(function() gDialogWidth = 400 local d = DistributeX(3) return d[1]..','..d[2]..','..d[3] end)()",
       "100,200,300"},
      {"(function() gDialogHeight = 90 return DistributeY(2)[2] end)()", "60"},
      {"(function() gMessageQueue = {'older', 'newer'} return WaitForMessage() end)()", "newer"},
      {"GetTag({a = 1}, 'a')", "1"},
      {"(function() gCurrentDefaultStyle = {parent = {b = 2}} return GetTag({}, 'b') end)()", "2"},
  };
  // Has to exist before the loop, as several of the expressions call it.
  Run("function select2(a, b) return b end");
  for (const Case& c : cases) {
    Run(std::string("result = ") + c.expression);
    EXPECT_EQ(Global("result"), c.expected) << c.expression;
  }
}

TEST_F(LibraryTest, GetTagStopsOnACycleMadeByAppendingAStyleTwice) {
  // SetStyle and AppendStyle return functions, and the style changes when those are called, hence
  // the extra parentheses. Appending the same table a second time makes the chain lead back to s,
  // so a lookup that finds nothing must notice the loop to end.
  Run("local s = {x = 1} SetStyle(s)() AppendStyle(s)() result = GetTag({}, 'missing') found = GetTag({}, "
      "'x')");
  EXPECT_EQ(Global("result"), "<nil>");
  EXPECT_EQ(Global("found"), "1");
  // A loop reached after a long tail of appended styles ends too.
  Run("local a = {x = 2} local b = {parent = a} a.parent = b SetStyle(b)()"
      " for i = 1, 100 do AppendStyle({})() end result = GetTag({}, 'missing') found = GetTag({}, 'x')");
  // The lookup passes a hundred empty styles, then goes round between b and a. A missing tag ends
  // as nil, while x is still found in a, one step past b.
  EXPECT_EQ(Global("result"), "<nil>");
  EXPECT_EQ(Global("found"), "2");
}

TEST_F(LibraryTest, GetTagFollowsLongAppendedChainsWhole) {
  // The tag sits behind 70 empty styles. Ending a cyclic lookup by a small fixed limit on steps
  // would pass the cycle test but lose this value.
  Run("SetStyle({base = 'label'})() for i = 1, 70 do AppendStyle({})() end result = GetTag({}, 'base')");
  EXPECT_EQ(Global("result"), "label");
}

TEST_F(LibraryTest, DisplayDialogWithAnEmptyScriptPushesNothing) {
  for (const char* arg : {"{}", "{''}", "{false}"}) {
    // Returning a function makes Run start it as a coroutine. That done is set straight away shows
    // that DisplayDialog did not wait for a window.
    Run(std::string("return function() DisplayDialog(") + arg + ") done = true end");
    EXPECT_EQ(Global("done"), "true") << arg;
    // One entry is the root screen alone.
    EXPECT_EQ(manager->GetModalStack().size(), 1u) << arg;
    // Cleared so that the next argument can't pass on the value left by this one.
    Run("done = nil");
  }
}

TEST_F(LibraryTest, DialogTablesBuildNestedWindowsPlacedInTheirParents) {
  Run("PushModal('dlg')");
  // Positions may be given relative to the parent. For inner, kCenter gives (200 - 50) / 2 = 75,
  // and kMax stands for the parent's full height, so kMax - 10 gives 100 - 10 = 90.
  Run("MakeDialog{ Window{ name = 'panel', x = 10, y = 20, w = 200, h = 100,"
      "  Window{ name = 'inner', x = kCenter, y = kMax - 10, w = 50, h = 10 },"
      "  Window{ name = 'second', w = 10, h = 10 } },"
      "  Window{ name = 'sibling', w = 5, h = 5 } }");
  TWindow* panel = Find("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetParent(), manager->GetTopModal());
  EXPECT_EQ(panel->GetRect(), TRect(10, 20, 210, 120));
  TWindow* inner = Find("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetParent(), panel);
  EXPECT_EQ(inner->GetRect(), TRect(75, 90, 125, 100));
  EXPECT_EQ(Find("second")->GetParent(), panel);
  EXPECT_EQ(Find("sibling")->GetParent(), manager->GetTopModal());
  // The dialog size globals follow the window placed last, here sibling with a width of 5, and not
  // the panel or the dialog.
  EXPECT_EQ(Global("gDialogWidth"), "5");
  // Each parent pushed while the tables were built has been popped again, which leaves the
  // dialog's own entry.
  EXPECT_EQ(script->GetParentStack().size(), 1u);
}

// A window type whose activation fails, so that creating it from a dialog table is refused. The
// counter lets a test see that the refused window is deleted and not leaked.
class RefusingWindow : public TWindow {
 public:
  static int deleted;
  ~RefusingWindow() override { ++deleted; }
  bool OnActivate() override { return false; }
  static TWindow* Creator() { return new RefusingWindow(); }
};
int RefusingWindow::deleted = 0;

TEST_F(LibraryTest, UnknownOrRefusedWindowsLeaveLaterSiblingsInTheirParent) {
  // The counter is static and outlives a test, so it starts from zero here.
  RefusingWindow::deleted = 0;
  script->AddWindowType(TString("Refused"), &RefusingWindow::Creator);
  Run("PushModal('dlg')");
  Run("MakeDialog{ Window{ name = 'panel', w = 100, h = 100,"
      "  function() local t = { name = 'ghost', typename = 'NoSuchType' } DoWindow(t) end,"
      "  Window{ name = 'afterGhost', w = 1, h = 1 },"
      "  Refused{ name = 'refused' },"
      "  Window{ name = 'afterRefused', w = 1, h = 1 } } }");
  // The window tables that built nothing named and placed the current
  // parent instead (their MakeDialog filled it).
  ASSERT_EQ(manager->GetTopModal()->GetChildren().size(), 1u);
  // Fetched by position because the panel no longer has the name its own table gave it.
  TWindow* panel = manager->GetTopModal()->GetChildren()[0];
  EXPECT_EQ(panel->GetName(), TString("refused"));
  EXPECT_EQ(Find("ghost"), nullptr);
  // The window was created and then refused, so it must be deleted exactly once. The unknown type
  // never got as far as an object.
  EXPECT_EQ(RefusingWindow::deleted, 1);
  EXPECT_EQ(Find("afterGhost")->GetParent(), panel);
  EXPECT_EQ(Find("afterRefused")->GetParent(), panel);
  EXPECT_TRUE(Contains("ERROR: Unknown window type 'NoSuchType'"));
  EXPECT_TRUE(Contains("refused child 'refused' of type 'Refused'"));
}

TEST_F(LibraryTest, RegisteringATypeAgainReplacesIt) {
  script->AddWindowType(TString("Box"), &TText::Creator);
  // The two creators make different classes, so the class name checked below tells which
  // registration the script really uses.
  script->AddWindowType(TString("Box"), &TWindow::Creator);
  EXPECT_EQ(script->FindWindowType(TString("Box")), &TWindow::Creator);
  Run("PushModal('dlg') MakeDialog{ Box{ name = 'b', w = 4, h = 4 } }");
  ASSERT_NE(Find("b"), nullptr);
  EXPECT_STREQ(Find("b")->ClassName(), "TWindow");
}

// A window that deletes itself while its own table is being built: what
// its table still makes goes nowhere (logged), its placement touches no
// other window, and the windows after it land where they belong.
TEST_F(LibraryTest, DestroyingTheWindowBeingFilledKeepsTheParentStackInStep) {
  Run("PushModal('dlg')");
  TWindow* modal = manager->GetTopModal();
  // doomed goes away in the middle of its own table, with late still to be made and its own
  // position and fit still to be applied. If its entry on the parent stack were lost or left
  // behind, sibling and next would land in the wrong parent.
  Run("MakeDialog{ Window{ name = 'outer', x = 1, y = 1, w = 200, h = 200,"
      "  Window{ name = 'doomed', x = 30, y = 40, w = 10, h = 10, fit = true,"
      "    function() DestroyWindow('doomed') end,"
      "    Window{ name = 'late', w = 1, h = 1 } },"
      "  Window{ name = 'sibling', w = 2, h = 2 } },"
      " Window{ name = 'next', w = 3, h = 3 } }");
  // Looked at before the idle tick: the stack must balance as soon as the script returns, not just
  // after the deleted window is gone.
  ASSERT_EQ(script->GetParentStack().size(), 1u);
  EXPECT_EQ(script->GetParentStack()[0], modal);
  Idle();
  EXPECT_EQ(Find("doomed"), nullptr);
  EXPECT_EQ(Find("late"), nullptr);
  EXPECT_TRUE(Contains("Window 'late' of type 'Window' not created: the window it belongs in was deleted"));
  TWindow* outer = Find("outer");
  ASSERT_NE(outer, nullptr);
  // Had doomed's placement fallen on its parent, outer would have moved to 30, 40 or been resized
  // to fit.
  EXPECT_EQ(outer->GetRect(), TRect(1, 1, 201, 201));
  ASSERT_NE(Find("sibling"), nullptr);
  EXPECT_EQ(Find("sibling")->GetParent(), outer);
  ASSERT_NE(Find("next"), nullptr);
  EXPECT_EQ(Find("next")->GetParent(), modal);
  EXPECT_EQ(modal->GetRect().left, 0);
  EXPECT_EQ(modal->GetRect().top, 0);
}

TEST_F(LibraryTest, DestroyingAModalBeneathStackedModalsPopsThemAll) {
  Run("PushModal('outer')");
  TWindow* outer = manager->GetTopModal();
  Run("PushModal('inner')");
  // Runs the script in outer although inner is on top, so the window being destroyed is not the
  // top modal.
  manager->DoLuaStringInWindow(outer, TString("DestroyWindow('outer')"));
  EXPECT_EQ(manager->GetTopModal(), root);
  // Both dialogs' entries must leave the parent stack with them. A stale one would send the next
  // MakeDialog into a deleted window, which the last lines check by building one more window in
  // the root.
  ASSERT_EQ(script->GetParentStack().size(), 1u);
  EXPECT_EQ(script->GetParentStack()[0], root);
  Idle();
  EXPECT_EQ(root->FindChild(TString("outer"), -1), nullptr);
  Run("MakeDialog{ Window{ name = 'after', w = 1, h = 1 } }");
  ASSERT_NE(root->FindChild(TString("after"), -1), nullptr);
  EXPECT_EQ(root->FindChild(TString("after"), -1)->GetParent(), root);
}

TEST_F(LibraryTest, NamesReachScriptCodeOnlyAsValues) {
  // Pasted into script text inside a [[ ]] string, this name would close the string and run the
  // assignment to gHit. An unset gHit therefore shows that the name was handed over as a value.
  const char* const evil = "x]] gHit=1 --[[";
  Run("PushModal('dlg')");
  // Set through the script object, so the test doesn't have to quote the name in its own script
  // text either.
  script->SetGlobalString("evilName", TString(evil));
  Run("MakeDialog{ Button{ name = evilName, w = 10, h = 10, command = function() heard = GetButtonName() end "
      "} }");
  TButton* button = FindButton(evil);
  ASSERT_NE(button, nullptr);
  button->Press();
  // Pressing only queues the command. No coroutine is waiting to run it here, so the test takes it
  // off the queue and calls it.
  Run("if table.getn(gCommandQueue) > 0 then table.remove(gCommandQueue)() end");
  EXPECT_EQ(Global("heard"), evil);
  EXPECT_EQ(Global("gHit"), "<nil>");
  // A type name is a value too.
  script->AddWindowType(TString("T]] gHit=2 --[['\n"), &TWindow::Creator);
  EXPECT_EQ(Global("gHit"), "<nil>");
  // The global is read through the Lua API, as this type name can't be written as an identifier in
  // a script.
  lua_pushstring(L, "T]] gHit=2 --[['\n");
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_isfunction(L, -1));
  lua_pop(L, 1);
}

TEST_F(LibraryTest, DoModalReturnsTheCloseButtonsName) {
  AddDialog("dlg.lua",
            "MakeDialog{ Window{ name = 'panel', w = 300, h = 200,"
            "  Button{ name = 'closer', x = 10, y = 10, w = 60, h = 20, close = true },"
            "  Button{ name = 'other', x = 100, y = 10, w = 60, h = 20 } } }");
  // DoModal waits inside the coroutine, so Run returns while the dialog is still open: the stack
  // then holds the root and the dialog.
  Run("return function() result = DoModal('dlg.lua') finished = true end");
  ASSERT_EQ(manager->GetModalStack().size(), 2u);
  TWindow* dialog = manager->GetTopModal();
  EXPECT_EQ(dialog->GetName(), TString("dlg.lua"));
  ClickCentre(FindButton("other"));
  Idle();
  // An ordinary button posts its press, but DoModal goes on waiting; just a button with close =
  // true ends it.
  EXPECT_EQ(Global("finished"), "<nil>");
  ClickCentre(FindButton("closer"));
  // A few ticks, because the posted close has to be handled before the waiting coroutine can go on
  // and return.
  for (int i = 0; i < 3; ++i) Idle();
  EXPECT_EQ(Global("finished"), "true");
  EXPECT_EQ(Global("result"), "closer");
  // The result passes through this global on its way out of DoModal and must be cleared, or a
  // later dialog could return this button's name.
  EXPECT_EQ(Global("gReturnValue"), "<nil>");
  EXPECT_EQ(manager->GetModalStack().size(), 1u);
}

TEST_F(LibraryTest, CloseButtonPostsCloseBeforeItsPress) {
  Run("PushModal('dlg') MakeDialog{ Button{ name = 'closer', w = 60, h = 20, close = true } }");
  // The close message names its window by id string and not by the name 'dlg'.
  const TString id = manager->GetTopModal()->GetIdString();
  FindButton("closer")->Press();
  const auto& queue = manager->GetMessageQueue();
  ASSERT_EQ(queue.size(), 2u);
  // The order matters to whoever waits for messages: the close comes first in the queue, with the
  // button's press behind it. The return value is already set at the press, before either message
  // is handled.
  EXPECT_EQ(queue[0]->GetKind(), kCloseWindow);
  EXPECT_EQ(queue[0]->GetName(), id);
  EXPECT_EQ(queue[1]->GetKind(), kButtonPress);
  EXPECT_EQ(queue[1]->GetName(), TString("closer"));
  EXPECT_EQ(Global("gReturnValue"), "closer");
}

TEST_F(LibraryTest, DoMainWindowRunsUntilItsWindowIsPopped) {
  AddDialog("main.lua",
            "MakeDialog{ Window{ name = 'panel', w = 300, h = 200,"
            "  Text{ name = 'title', w = 200, h = 30, label = 'Title' },"
            "  Button{ name = 'go', y = 50, w = 60, h = 20,"
            "    command = function() SetLabel('title', 'Pressed') end },"
            "  Button{ name = 'quit', x = 100, y = 50, w = 60, h = 20, close = true } } }");
  Run("return function() DoMainWindow('main.lua') left = true end");
  ASSERT_EQ(manager->GetModalStack().size(), 2u);
  ClickCentre(FindButton("go"));
  // One tick is enough for the waiting main window loop to run the button's command, which changes
  // the title.
  Idle();
  Run("title = GetLabel('title')");
  EXPECT_EQ(Global("title"), "Pressed");
  ClickCentre(FindButton("quit"));
  // With its window popped, DoMainWindow returns and the coroutine reaches the line that sets
  // left.
  for (int i = 0; i < 3; ++i) Idle();
  EXPECT_EQ(Global("left"), "true");
}

TEST_F(LibraryTest, WaitForMessageSeesPostedMessagesAndRunsCommands) {
  Run("PushModal('dlg') MakeDialog{ Button{ name = 'b', w = 60, h = 20,"
      " command = function() return 'from command' end } }");
  // Script text run while the coroutine waits reaches it as a command with
  // no message; only the messages are noted.
  Run("return function() seen = {} while table.getn(seen) < 2 do local m = WaitForMessage()"
      " if m then table.insert(seen, m.type .. ':' .. m.name) end end done = gYieldResult end");
  // 1000 + 1 gives the type 1001 that is expected in the first noted entry.
  Run("PostMessage(CreateNamedMessage(kUserMessageBase + 1, 'hello'))");
  Idle();
  FindButton("b")->Press();
  Idle();
  // What the button's command returned is left in gYieldResult, which the coroutine copies once it
  // has seen two messages.
  EXPECT_EQ(Global("done"), "from command");
  Run("a, b = seen[1], seen[2]");
  EXPECT_EQ(Global("a"), "1001:hello");
  // The noted text is type, colon, name. The button's message has type 8 and the name
  // 'LuaAction:b', so the second colon belongs to the name.
  EXPECT_EQ(Global("b"), "8:LuaAction:b");
}

TEST_F(LibraryTest, LabelsCommandsAndVisibilityThroughTheirNames) {
  Run("PushModal('dlg') MakeDialog{ Window{ name = 'panel', w = 300, h = 200,"
      " Text{ name = 'plain', w = 100, h = 20, label = 'one' },"
      " Button{ name = 'b', w = 60, h = 20, Text{ name = 'label', w = 60, h = 20, label = 'Go' } },"
      " Window{ name = 'box', w = 10, h = 10 } } }");
  // A button answers with the label of the text window inside it. A window that is neither text
  // nor button gives a message made from its name instead of an error.
  Run("r1 = GetLabel('plain') r2 = GetLabel('b') r3 = GetLabel('box')");
  EXPECT_EQ(Global("r1"), "one");
  EXPECT_EQ(Global("r2"), "Go");
  EXPECT_EQ(Global("r3"), "box_is_not_a_TText_window_or_TButton");
  Run("SetLabel('b', 'Went') SetLabel('plain', 'two') r1 = GetLabel('plain') r2 = GetLabel('b')");
  EXPECT_EQ(Global("r1"), "two");
  EXPECT_EQ(Global("r2"), "Went");
  // The result says whether a window of that name was found, not whether it is enabled now: hiding
  // box returns true.
  Run("e1 = EnableWindow('box', false) e2 = EnableWindow('missing', true)");
  EXPECT_EQ(Global("e1"), "true");
  EXPECT_EQ(Global("e2"), "false");
  EXPECT_FALSE(Find("box")->IsVisible());
  Run("SetPosition('box', kCenter, kMax - 10)");
  // Placed in the 300 x 200 panel: (300 - 10) / 2 = 145 across and 200 - 10 = 190 down.
  EXPECT_EQ(Find("box")->GetRect(), TRect(145, 190, 155, 200));
  Run("depth = GetWindowDepth()");
  EXPECT_EQ(Global("depth"), "2");
}

TEST_F(LibraryTest, TogglesFlipAndRadioButtonsReleaseOnlyTheirGroup) {
  // Each BeginGroup starts a new set of radio buttons, so r1 and r2 exclude each other, and so do
  // r3 and r4, though all four have the same parent.
  Run("PushModal('dlg') MakeDialog{ Window{ name = 'panel', w = 400, h = 100,"
      " Button{ name = 't', type = kToggle, w = 20, h = 20 },"
      " BeginGroup(), Button{ name = 'r1', type = kRadio, x = 40, w = 20, h = 20, on = true },"
      " Button{ name = 'r2', type = kRadio, x = 70, w = 20, h = 20 },"
      " BeginGroup(),"
      " Button{ name = 'r3', type = kRadio, x = 100, w = 20, h = 20, on = true },"
      " Button{ name = 'r4', type = kRadio, x = 130, w = 20, h = 20 } } }");
  ClickCentre(FindButton("t"));
  EXPECT_TRUE(FindButton("t")->IsOn());
  ClickCentre(FindButton("t"));
  EXPECT_FALSE(FindButton("t")->IsOn());
  ClickCentre(FindButton("r2"));
  EXPECT_TRUE(FindButton("r2")->IsOn());
  EXPECT_FALSE(FindButton("r1")->IsOn());
  EXPECT_TRUE(FindButton("r3")->IsOn());  // another group
  // Setting a radio button from a script releases the rest of its group just as a click does: r4
  // turns r3 off and leaves r2 on.
  Run("s2 = GetButtonToggleState('r2') SetButtonToggleState('r4', true) s3 = GetButtonToggleState('r3')");
  EXPECT_EQ(Global("s2"), "true");
  EXPECT_EQ(Global("s3"), "false");
  EXPECT_TRUE(FindButton("r2")->IsOn());
}

TEST_F(LibraryTest, EnterPressesTheDefaultButtonAndAHotKeySwallowsItsCharacter) {
  Run("PushModal('dlg') MakeDialog{ Button{ name = 'ok', w = 20, h = 20, default = true,"
      " command = function() okRan = true end },"
      " Button{ name = 'play', x = 30, w = 20, h = 20, command = function() playRan = true end } }"
      " RegisterHotkey('p', 'play')");
  // 13 is the carriage return character that the Enter key sends.
  Send(wtest::Event(kEventChar, 0, 0, 13));
  Run("while table.getn(gCommandQueue) > 0 do table.remove(gCommandQueue)() end");
  EXPECT_EQ(Global("okRan"), "true");
  // One key press arrives as two events, a key down and then a character. The hot key acts on the
  // first and sets the flag, so that the 'p' that follows isn't also typed into a window; that
  // character clears the flag again.
  Send(wtest::Event(kEventKeyDown, 0, 0, 'P'));
  EXPECT_TRUE(TWindow::GetSwallowNextChar());
  Send(wtest::Event(kEventChar, 0, 0, 'p'));
  EXPECT_FALSE(TWindow::GetSwallowNextChar());
  Run("while table.getn(gCommandQueue) > 0 do table.remove(gCommandQueue)() end");
  EXPECT_EQ(Global("playRan"), "true");
}

TEST_F(LibraryTest, DialogScriptErrorsGoToTheAlertAndKeepWhatWasBuilt) {
  AddDialog("broken.lua", "MakeDialog{ Window{ name = 'kept', w = 10, h = 10 } } error('broken dialog')");
  // Lua hands the text of an uncaught error to the global _ALERT, so replacing it lets the test
  // read the message.
  Run("function _ALERT(m) alerted = m end");
  Run("PushModal('dlg') ReadFile('broken.lua')");
  EXPECT_NE(Global("alerted").find("broken dialog"), std::string::npos);
  // Windows built before the error stay; nothing is rolled back.
  EXPECT_NE(Find("kept"), nullptr);
}

TEST_F(LibraryTest, MovieCallsWithoutAMovieHost) {
  // With no movie factory set, each call must still return: the start fails, the queries say false
  // and the variable comes back as the fallback passed in.
  Run("started = StartMovie('intro.swf', false, true) ready = IsMovieReady() playing = IsMoviePlaying()"
      " v = GetMovieVariable('score', 'none') set = SetMovieVariable('score', '1') StopMovie()");
  EXPECT_EQ(Global("started"), "false");
  EXPECT_EQ(Global("ready"), "false");
  EXPECT_EQ(Global("playing"), "false");
  EXPECT_EQ(Global("v"), "none");
  EXPECT_EQ(Global("set"), "false");
  script->StopMovieSafe();
  EXPECT_FALSE(script->HasMovie());
}

}  // namespace

namespace {

// A movie that plays until the test says it ended.
struct FakeMovie : TMovieHost {
  // The state is static because the script owns the movie object. The test can end the movie or
  // count its stops without a pointer to it, even after the object is gone.
  static inline bool playing = false;
  static inline int starts = 0, stops = 0;
  static inline std::string file;
  bool Start(bool, bool) override {
    ++starts;
    playing = true;
    return true;
  }
  bool IsReady() override { return true; }
  bool IsPlaying() override { return playing; }
  // Just 'score' has a value, so a test can tell an answer from the movie apart from the caller's
  // fallback.
  TString GetVariable(const TString& name, const TString& fallback) override {
    return name == TString("score") ? TString("42") : fallback;
  }
  void SetVariable(const TString&, const TString&) override {}
  void Stop() override {
    ++stops;
    playing = false;
  }
  // Keeps the requested file name for the test and passes ownership of the new movie to the
  // caller.
  static std::unique_ptr<TMovieHost> Make(const TString& name) {
    file = name.CStr();
    return std::make_unique<FakeMovie>();
  }
};

class SplashTest : public LibraryTest {
 protected:
  void TearDown() override {
    // The factory is global and outlives the fixture, so it is cleared here or later tests would
    // get fake movies.
    SetMovieHostFactory(nullptr);
    LibraryTest::TearDown();
  }
  // Lets time pass in steps, running the script's task when it is due.
  void Pass(uint32_t ms) {
    // Goes in steps of 10 ms because a task that waits again must be given time and run anew; one
    // big jump would run it once. A length that is no multiple of ten is rounded up, so 25 takes
    // three steps.
    for (uint32_t t = 0; t < ms; t += 10) {
      clock.Advance(10);
      if (script->Ready(0)) script->Run();
      Idle();
    }
  }
};

TEST_F(SplashTest, MovieSplashEndsWithTheMovieAndStopsIt) {
  FakeMovie::starts = FakeMovie::stops = 0;
  SetMovieHostFactory(&FakeMovie::Make);
  // The 5000 ms limit is far beyond the 150 ms that pass in this test, so the splash can't end by
  // running out of time, just by the movie's end.
  Run("return function() DisplaySplash('intro.swf', nil, 5000) done = true end");
  EXPECT_EQ(FakeMovie::file, "intro.swf");
  EXPECT_EQ(FakeMovie::starts, 1);
  EXPECT_EQ(manager->GetModalStack().size(), 2u);
  Run("v = GetMovieVariable('score', 'none')");
  EXPECT_EQ(Global("v"), "42");
  Pass(100);
  // The movie still plays after 100 ms, so the splash must still be waiting.
  EXPECT_EQ(Global("done"), "<nil>");
  FakeMovie::playing = false;  // the movie reached its end
  Pass(50);
  EXPECT_EQ(Global("done"), "true");
  // The movie is stopped once even though it had already ended by itself, and the script lets go
  // of it.
  EXPECT_EQ(FakeMovie::stops, 1);
  EXPECT_FALSE(script->HasMovie());
  EXPECT_EQ(manager->GetModalStack().size(), 1u);
}

TEST_F(SplashTest, WithoutMovieOrImageTheSplashPopsAtOnce) {
  Run("return function() DisplaySplash('intro.swf', nil, 5000) done = true end");
  // Checked without advancing the clock: with nothing to show, the 5000 ms must not be waited out.
  EXPECT_EQ(Global("done"), "true");
  EXPECT_EQ(manager->GetModalStack().size(), 1u);
}

}  // namespace
