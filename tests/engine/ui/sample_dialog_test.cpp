// The widget sampler (assets/dialogs/widgets.lua with its pictures drawn at
// build time) run as a modal dialog, driven by scripted system messages
// through the event pump: clicks, typing, pastes, Tab, Enter and hot keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/platform/event_pump.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_edit.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/source_dir.h"

namespace {

using sys::MessageType;

// Runs a scripted dialog on a recording device and plays the user. Messages are posted to a
// scripted source, the pump turns them into platform events, the manager handles each one, and an
// idle pass follows before anything is checked. The typing, key and click helpers all go through
// that path; results are read from the windows and from a script global. Assets and the
// translation table have to be in place before the dialog opens. The clipboard text is a global
// because the clipboard source is a plain function that cannot reach the fixture.
std::string gClipboard;
TString TestClipboard() { return TString(gClipboard.data(), static_cast<int>(gClipboard.size())); }

// Windows virtual key codes. Letter keys use their upper-case ASCII value, which is why tests pass
// 'V' or 'A' directly.
constexpr int kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkLeft = 0x25, kVkRight = 0x27,
              kVkDelete = 0x2E;

class SampleDialog : public wlib::LibraryTest {
 protected:
  // The pump sleeps by advancing the test clock, so waits cost no real time.
  SampleDialog() : pump(source, clock, [this](uint32_t ms) { clock.Advance(ms); }) {}

  void SetUp() override {
    scope.UseHost(&host).UseRecordingDevice(nullptr, &device).UseAssetManager();
    LibraryTest::SetUp();
    ASSERT_NE(scope.OpenDisplay(800, 600), nullptr);
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScanAssetDirectory(TString((std::string(bin) + "/assets").c_str()), TString("."));
    std::ifstream in(thornmere_test::SourceDir() + "/assets/strings.xml", std::ios::binary);
    strings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    AddMemoryFile("strings.xml", strings.data(), static_cast<unsigned long>(strings.size()));
    ASSERT_TRUE(table.Reload("strings.xml"));
    SetStringTable(&table);
    manager->SetTranslateLabels(true);
    TTextEdit::SetClipboardSource(&TestClipboard);
    source.SetWaitCallback([this](uint32_t ms) { clock.Advance(ms); });
    pump.SetWindowManager(manager.get());
    TPlatformEvent e;
    // Taken from the pump and discarded, so that the manager does not see it.
    pump.GetEvent(&e);  // the start-up announcements
    // The assignment runs only once DoModal returns, so the global holds the name of the closing
    // button after the dialog has gone.
    Run("return function() result = DoModal('dialogs/widgets.lua') end");
    // Two entries: the root screen and the dialog.
    ASSERT_EQ(manager->GetModalStack().size(), 2u) << LogText();
  }
  void TearDown() override {
    TTextEdit::SetClipboardSource(nullptr);
    // The table is a member of this fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    SetStringTable(nullptr);
    LibraryTest::TearDown();
  }

  // Queues the messages and pumps every event into the manager.
  void Feed(std::initializer_list<sys::NativeMessage> messages) {
    for (const auto& m : messages) source.Post(m);
    // The limit of 256 rounds ends the loop even if the source never runs empty.
    for (int guard = 0; guard < 256 && source.Pending() > 0; ++guard) {
      TPlatformEvent e;
      pump.GetEvent(&e);
      manager->HandleEvent(e);
    }
    Idle();
  }
  static sys::NativeMessage Msg(MessageType type, int code = 0, uint32_t mods = 0, int x = 0, int y = 0) {
    sys::NativeMessage m;
    m.type = type;
    m.code = code;
    m.mods = mods;
    m.x = x;
    m.y = y;
    return m;
  }
  void Press(int vk, uint32_t mods = 0) {
    Feed({Msg(MessageType::kKeyDown, vk, mods), Msg(MessageType::kKeyUp, vk)});
  }
  // A key that also types a control character (Backspace, Tab, Enter), in
  // the order the system sends them.
  void PressTyping(int vk, char16_t c) {
    Feed({Msg(MessageType::kKeyDown, vk), Msg(MessageType::kChar, c), Msg(MessageType::kKeyUp, vk)});
  }
  // Types UTF-16 units the way the system sends them.
  void Type(const std::u16string& text) {
    // Each unit is fed separately, so an idle pass runs between characters.
    for (char16_t c : text) Feed({Msg(MessageType::kChar, c)});
  }
  void ClickAt(TWindow* w) {
    const TRect r = w->GetScreenRect();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    // The move comes first so that the pointer is already over the window when the button goes
    // down.
    Feed({Msg(MessageType::kMouseMove, 0, 0, x, y), Msg(MessageType::kLButtonDown, 0, 0, x, y),
          Msg(MessageType::kLButtonUp, 0, 0, x, y)});
  }
  TTextEdit* Edit(const char* name) { return static_cast<TTextEdit*>(Find(name)); }
  std::string Text(const char* name) { return Edit(name)->GetText().CStr(); }

  // Declared before the pump, which is constructed from it; members are built in declaration
  // order.
  sys::ScriptedMessageSource source;
  TEventPump pump;
  TRecordingDevice* device = nullptr;
  std::string strings;
  TStringTable table;
};

TEST_F(SampleDialog, OpensWithEveryWindowInItsPlace) {
  TWindow* panel = Find("widgets");
  ASSERT_NE(panel, nullptr);
  // 480 by 400 centred on 800 by 600: (800 - 480) / 2 = 160 and (600 - 400) / 2 = 100.
  EXPECT_EQ(panel->GetRect(), TRect(160, 100, 640, 500));
  auto* logo = static_cast<TImage*>(Find("logo"));
  ASSERT_NE(logo->GetTexture(), nullptr);
  EXPECT_EQ(logo->GetWidth(), 96);
  EXPECT_FALSE(logo->GetFlags() & kWindowCovering);
  EXPECT_STREQ(Find("title")->CastToText()->GetText().CStr(), "Widgets");
  EXPECT_STREQ(Find("status")->CastToText()->GetText().CStr(), "Nothing applied yet");
  TSlider* volume = Find("volume")->CastToSlider();
  EXPECT_EQ(volume->GetValue(), 0.25f);
  EXPECT_EQ(volume->GetThumb()->GetRect().left, 69);  // 0.25 x (300 - 24)
  TButton* apply = FindButton("apply");
  EXPECT_EQ(apply->GetWidth(), 120);
  EXPECT_EQ(apply->GetHeight(), 36);
  EXPECT_TRUE(apply->HasMask());
  EXPECT_STREQ(apply->GetLabel().CStr(), "<u>A</u>pply");
  EXPECT_TRUE(FindButton("sound")->IsOn());
  EXPECT_TRUE(FindButton("small")->IsOn());
  EXPECT_STREQ(FindButton("close")->GetLabel().CStr(), "Close");
  EXPECT_EQ(manager->GetFocus(), Find("entry"));
  EXPECT_FALSE(Contains("ERROR"));
}

TEST_F(SampleDialog, TypedInputEditsTheFieldsAndEnterApplies) {
  Type(u"h\u00e9llo");
  EXPECT_EQ(Text("entry"), "h\xC3\xA9llo");
  Type(u"\u20ac");
  PressTyping(kVkBack, 8);  // the three-byte euro sign goes at once
  EXPECT_EQ(Text("entry"), "h\xC3\xA9llo");
  // The cursor counts bytes, not characters: one for "h", two for the accented letter and three
  // for "llo" make 6.
  EXPECT_EQ(Edit("entry")->GetCursor(), 6);
  // Two steps left go from 6 to 4, just before the second "l", which Delete then removes.
  Press(kVkLeft);
  Press(kVkLeft);
  Press(kVkDelete);
  EXPECT_EQ(Text("entry"), "h\xC3\xA9lo");
  // One step right passes the "o" to the end of the text, so the "!" is appended.
  Press(kVkRight);
  Type(u"!");
  EXPECT_EQ(Text("entry"), "h\xC3\xA9lo!");
  // Tab passes the hidden field.
  Run("EnableWindow('spare', false)");
  PressTyping(kVkTab, 9);
  EXPECT_EQ(manager->GetFocus(), Find("pin"));
  Type(u"123456");
  EXPECT_EQ(Text("pin"), "1234");  // 8-bit, length 5: four characters
  EXPECT_STREQ(Edit("pin")->GetDisplayText().CStr(), "****");
  // Paste into the spare field: ten characters kept.
  Run("EnableWindow('spare', true)");
  manager->SetFocus(Find("spare"));
  gClipboard = "abcdefghijkl";
  Press('V', sys::kModCtrl);
  EXPECT_EQ(Text("spare"), "abcdefghij");
  // The focus returns to the entry before Enter, which triggers "apply" from inside a text field.
  manager->SetFocus(Find("entry"));
  PressTyping(kVkReturn, 13);
  EXPECT_STREQ(Find("status")->CastToText()->GetText().CStr(), "Applied: h\xC3\xA9lo!");
}

TEST_F(SampleDialog, HotKeySwallowsItsCharacterAndTheCloseButtonReturnsItsName) {
  Run("SetLabel('status', 'waiting')");
  // The entry has the focus when the dialog opens; moving it to the dialog keeps the "A" key from
  // being taken as typing.
  manager->SetFocus(manager->GetTopModal());
  Feed({Msg(MessageType::kKeyDown, 'A'), Msg(MessageType::kChar, 'a'), Msg(MessageType::kKeyUp, 'A')});
  // "Apply" ran with an empty entry and replaced "waiting", which proves that the hot key clicked
  // the button.
  EXPECT_STREQ(Find("status")->CastToText()->GetText().CStr(), "Nothing typed yet");
  EXPECT_EQ(Text("entry"), "");
  ClickAt(FindButton("large"));
  EXPECT_TRUE(FindButton("large")->IsOn());
  EXPECT_FALSE(FindButton("small")->IsOn());
  ClickAt(FindButton("sound"));
  EXPECT_FALSE(FindButton("sound")->IsOn());
  ClickAt(FindButton("close"));
  // The click only starts the closing; the dialog leaves the stack and the script resumes during
  // the idle passes that follow.
  for (int i = 0; i < 3; ++i) Idle();
  EXPECT_EQ(Global("result"), "close");
  EXPECT_EQ(manager->GetModalStack().size(), 1u);
}

}  // namespace
