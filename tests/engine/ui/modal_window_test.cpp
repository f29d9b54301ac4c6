// Modal windows (hot keys, Enter and Escape, covering, closing), screens and
// layered windows.
#include "engine/ui/modal_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/ui/window_test_support.h"
#include "tests/support/log_capture.h"

using wtest::Event;
using wtest::Journal;
using wtest::ManagerTest;
using wtest::ModalProbe;
using wtest::Probe;

namespace {

// Exercises modal dialogs through a window manager: events sent to it reach the top dialog, which
// finds a button by hot key or by its default or cancel flag and works it through an installed
// table of operations, so no real button is needed. The probes note what they receive in a shared
// journal, which tests count, search and clear between steps. Closing and deletion take effect
// while a later event is handled, hence the idle events before those checks. Layered windows and
// class identity are tested without a manager. The hot key table pins one spelling per key: shift
// first, "control" shortened, the key in upper case.
TEST(HotkeyNames, CanonicalForms) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ctrl-x", "ctrl-X"},
      {"Control-X", "ctrl-X"},
      {"Control-Shift-s", "shift-ctrl-S"},
      {"shift-ctrl-S", "shift-ctrl-S"},
      {"alt-shift-F", "shift-alt-F"},
      {"@x", "@X"},
      {"@", "@"},
      {"q", "Q"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(TModalWindow::BuildHotkeyName(TString(c.in)).CStr()), c.out) << c.in;
  }
}

// Buttons for the hot-key tests: a window that answers CastToButton.
class FakeButton : public Probe {
 public:
  FakeButton(const char* name, int flags) : Probe(name, TRect(0, 0, 10, 10)), flags(flags) {}
  // The pointer is only a token that AsFake turns back into the FakeButton. There is no TButton
  // behind it, so nothing may call TButton members through it.
  TButton* CastToButton() override { return reinterpret_cast<TButton*>(this); }
  int flags;
  // Returned by the press operation. True stands for a button that was taken out by its own press,
  // after which the dialog must not send its default action.
  bool removesItself = false;
};

FakeButton* AsFake(TButton* b) { return reinterpret_cast<FakeButton*>(b); }

class ModalKeys : public ManagerTest, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    // The base class goes first because the dialog below is pushed on its manager.
    ManagerTest::SetUp();
    TModalButtonOps ops;
    ops.click = [](TButton* b) { AsFake(b)->Note("click"); };
    ops.press = [](TButton* b) {
      AsFake(b)->Note("press");
      return AsFake(b)->removesItself;
    };
    ops.flags = [](const TButton* b) { return reinterpret_cast<const FakeButton*>(b)->flags; };
    SetModalButtonOps(ops);
    dialog = PushDialog("dialog", TRect(10, 10, 210, 110));
    ok = new FakeButton("ok", kButtonDefault);
    cancel = new FakeButton("cancel", kButtonCancel);
    // Cancel is added before ok, so Enter reaching ok cannot come from simply taking the first
    // child added.
    dialog->AddChild(cancel, false);
    dialog->AddChild(ok, false);
    manager->SetFocus(nullptr);
  }
  void TearDown() override {
    // The operations are global and their casts hold only for FakeButton, so an empty table
    // replaces them before another test can use them.
    SetModalButtonOps(TModalButtonOps());
    ManagerTest::TearDown();
  }
  ModalProbe* dialog = nullptr;
  FakeButton* ok = nullptr;
  FakeButton* cancel = nullptr;
};

TEST_F(ModalKeys, HotKeysMatchTheirModifiersAndSwallowTheCharacter) {
  dialog->RegisterHotkey(TString("control-X"), TString("ok"));
  dialog->RegisterHotkey(TString("@c"), TString("cancel"));
  // Modifiers have to match exactly: with Shift held as well, this is no longer ctrl-X and nothing
  // is clicked.
  Send(Event(kEventKeyDown, 0, 0, 'X', kKeyFlagCtrl | kKeyFlagShift));
  EXPECT_EQ(wtest::Count("ok:click"), 0);
  Send(Event(kEventKeyDown, 0, 0, 'X', kKeyFlagCtrl));
  EXPECT_EQ(wtest::Count("ok:click"), 1);
  // The character of the same key press reaches no window.
  Journal().clear();
  // 24 is the control character that Ctrl+X types: "X" is 88, and 88 - 64 = 24.
  Send(Event(kEventUnicodeChar, 0, 0, 24));
  EXPECT_FALSE(wtest::Saw("dialog:msg2:"));
  EXPECT_TRUE(Journal().empty());
  // "@" binds with any modifiers.
  Send(Event(kEventKeyDown, 0, 0, 'C', kKeyFlagAlt));
  Send(Event(kEventKeyDown, 0, 0, 'C', 0));
  EXPECT_EQ(wtest::Count("cancel:click"), 2);
  // Removing a key.
  dialog->RegisterHotkey(TString("ctrl-x"), TString());
  EXPECT_EQ(dialog->GetHotkeyButton(TString("ctrl-X")).Length(), 0u);
}

TEST_F(ModalKeys, HotKeyToAMissingButtonLogsAndStillConsumes) {
  dialog->RegisterHotkey(TString("ctrl-q"), TString("nothere"));
  dialog->RegisterHotkey(TString(""), TString("ok"));
  Send(Event(kEventKeyDown, 0, 0, 'Q', kKeyFlagCtrl));
  EXPECT_TRUE(Contains("ERROR: Hot key button not found. Button:'nothere'"));
  EXPECT_TRUE(TWindow::GetSwallowNextChar());
  EXPECT_TRUE(Contains("ERROR: Hot key without a key name ignored"));
  // The flag is static and no character follows here to use it up. Left set, it would carry over
  // into later tests and eat their first character.
  TWindow::SetSwallowNextChar(false);
}

TEST_F(ModalKeys, EnterPressesTheShownDefaultButtonThenSendsDefaultAction) {
  // 13 is the Enter character. The press operation returns false here, so the button still exists
  // and the dialog goes on to send its own message.
  Send(Event(kEventUnicodeChar, 0, 0, 13));
  EXPECT_EQ(wtest::Count("ok:press"), 1);
  EXPECT_TRUE(wtest::Saw("dialog:msg2:"));
  // A hidden default button is ignored the same way as none.
  Journal().clear();
  ok->SetVisible(false);
  Send(Event(kEventUnicodeChar, 0, 0, 13));
  EXPECT_EQ(wtest::Count("ok:press"), 0);
  EXPECT_TRUE(wtest::Saw("dialog:msg2:"));
  // Escape with a cancel button that takes itself out: nothing more.
  Journal().clear();
  cancel->removesItself = true;
  Send(Event(kEventUnicodeChar, 0, 0, 27));
  EXPECT_EQ(wtest::Count("cancel:press"), 1);
  EXPECT_FALSE(wtest::Saw("dialog:msg2:"));
  // Other characters are not handled by the modal window: they post nothing.
  Journal().clear();
  Send(Event(kEventUnicodeChar, 0, 0, 'a'));
  EXPECT_FALSE(wtest::Saw("dialog:msg2:"));
}

TEST_F(ManagerTest, CloseMessageWithEmptyTextOnlyConsumes) {
  ModalProbe* dialog = PushDialog("dialog", TRect(0, 0, 100, 100));
  manager->PostMessage(new TMessage(kCloseWindow, TString(), dialog));
  Send(Event(kEventIdle));
  EXPECT_EQ(manager->GetTopModal(), dialog);
  EXPECT_TRUE(script.received.empty());
  // Only the text differs from the first message; with it the dialog leaves the stack and the root
  // is on top again.
  manager->PostMessage(new TMessage(kCloseWindow, TString("dialog"), dialog));
  Send(Event(kEventIdle));
  EXPECT_EQ(manager->GetTopModal(), root);
}

TEST_F(ManagerTest, ModalClosedIsPostedWithTheIdStringWhenDeleted) {
  ModalProbe* dialog = PushDialog("dialog", TRect(0, 0, 100, 100));
  // Copied before the pop, because the dialog is deleted during the idle event and cannot be asked
  // afterwards.
  const std::string id = dialog->GetIdString().CStr();
  manager->PopModal();
  Send(Event(kEventIdle));  // deletes it; the message follows in the same event
  ASSERT_FALSE(script.received.empty());
  EXPECT_EQ(script.received.back()->GetKind(), kModalClosed);
  EXPECT_EQ(std::string(script.received.back()->GetName().CStr()), id);
}

TEST_F(ManagerTest, CoveringChildHidesLowerModalsUntilRemoved) {
  ModalProbe* dialog = PushDialog("dialog", TRect(0, 0, 100, 100));
  EXPECT_FALSE(dialog->GetFlags() & kWindowCovering);
  auto* picture = new Probe("picture");
  dialog->AddChild(picture, false);
  picture->SetFlags(picture->GetFlags() | kWindowCovering);
  // The dialog itself is only 100 by 100; it counts as covering because a child as large as the
  // root does.
  picture->SetSize(800, 600);  // the root's size
  EXPECT_TRUE(dialog->GetFlags() & kWindowCovering);
  EXPECT_TRUE(dialog->IsCoveredBy(picture));
  picture->SetSize(10, 10);
  EXPECT_FALSE(dialog->GetFlags() & kWindowCovering);
  picture->SetSize(800, 600);
  // Removing a parent of the covering child drops the whole subtree.
  auto* frame = new Probe("frame");
  dialog->AddChild(frame, false);
  frame->AddChild(picture, false);
  EXPECT_FALSE(dialog->IsCoveredBy(picture));  // moving it dropped its report
  // Setting the size again, though the value is unchanged, makes the picture report once more, now
  // from inside the frame.
  picture->SetSize(800, 600);
  EXPECT_TRUE(dialog->IsCoveredBy(picture));
  // No event is sent before the checks, so the reports must be dropped by this call and not by the
  // later deletion.
  manager->DeleteWindowLater(frame);
  EXPECT_FALSE(dialog->IsCoveredBy(picture));
  EXPECT_FALSE(dialog->GetFlags() & kWindowCovering);
  // A screen stays opaque by itself.
  EXPECT_TRUE(root->GetFlags() & kWindowCovering);
}

// One row of the table: setTo is applied while layer 0 is current, so a rejected value is expected
// to leave layer 0.
struct LayerCase {
  const char* what;
  int setTo;
  int expectLayer;
  std::vector<bool> visible;  // children a, b, c
};

TEST(LayeredWindow, LayersAsTables) {
  thornmere_test::LogCapture log;
  const LayerCase cases[] = {
      {"same layer changes nothing", 0, 0, {true, true, true}},
      {"layer 1 shows its child only", 1, 1, {false, true, false}},
      {"layer 2", 2, 2, {false, false, true}},
      {"all layers shows layer 0's children", -1, -1, {true, false, false}},
      {"out of range is ignored", 3, 0, {true, true, true}},
      {"below -1 is ignored", -2, 0, {true, true, true}},
  };
  for (const auto& c : cases) {
    TLayeredWindow w(3);
    auto* a = new TWindow();
    w.AddChild(a, false);
    // A child joins the layer that is current when it is added, so switching between the adds puts
    // a, b and c in layers 0, 1 and 2.
    w.SetLayer(1);
    auto* b = new TWindow();
    w.AddChild(b, false);
    w.SetLayer(2);
    auto* c2 = new TWindow();
    w.AddChild(c2, false);
    w.SetLayer(0);
    // Showing all three by hand makes a call without effect visible: 0, 3 and -2 leave them all
    // shown, while a real switch to 1 leaves only b.
    for (TWindow* x : {a, b, c2}) x->SetVisible(true);
    w.SetLayer(c.setTo);
    EXPECT_EQ(w.GetLayer(), c.expectLayer) << c.what;
    EXPECT_EQ(a->IsVisible(), c.visible[0]) << c.what;
    EXPECT_EQ(b->IsVisible(), c.visible[1]) << c.what;
    EXPECT_EQ(c2->IsVisible(), c.visible[2]) << c.what;
  }
  EXPECT_TRUE(log.Contains("ERROR: Layer 3 of window"));
}

TEST(LayeredWindow, ChildAddedUnderAllLayersIsInEachAndLeavesThemAll) {
  TLayeredWindow w(3);
  w.SetLayer(TLayeredWindow::kAllLayers);
  auto* a = new TWindow();
  w.AddChild(a, false);
  w.AddChild(a, false);  // a second add lists it once per layer
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(w.GetLayerChildren(i).size(), 1u);
  TLayeredWindow other(1);
  other.AddChild(a, false);  // moves it: every layer of w forgets it
  for (unsigned i = 0; i < 3; ++i) EXPECT_TRUE(w.GetLayerChildren(i).empty());
  auto* b = new TWindow();
  w.AddChild(b, false);
  // Destroying a child directly must take it out of every layer list, or w would be left holding
  // dangling pointers.
  delete b;
  for (unsigned i = 0; i < 3; ++i) EXPECT_TRUE(w.GetLayerChildren(i).empty());
}

TEST(Screen, IdentityAndFlags) {
  TScreen s;
  EXPECT_STREQ(s.ClassName(), "TScreen");
  EXPECT_TRUE(s.IsKindOf(&TScreen::ClassId));
  EXPECT_TRUE(s.IsKindOf(&TModalWindow::ClassId));
  EXPECT_TRUE(s.IsKindOf(TWindow::GetCreator()));
  EXPECT_FALSE(s.IsKindOf(&TLayeredWindow::ClassId));
  EXPECT_EQ(std::string(s.GetName().CStr()), "_screen_");
  // The mask keeps the low twelve bits, so higher flags do not take part in the comparison.
  EXPECT_EQ(s.GetFlags() & 0xFFFu,
            kWindowModal | kWindowFocusOnClick | kWindowPass1 | kWindowVisible | kWindowCovering);
  // A screen cannot be made from its class id and gives null, while the plain window's creator
  // produces an object.
  EXPECT_EQ(TWindow::CreateFromId(&TScreen::ClassId), nullptr);
  std::unique_ptr<TWindow> made(TWindow::CreateFromId(TWindow::GetCreator()));
  EXPECT_NE(made, nullptr);
}

}  // namespace
