// The text edit: typing, cursor moves and deletions (whole characters, never
// past the text's ends), pastes, the focus ring, length limits and the
// messages a waiting script sees.
#include "engine/ui/text_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/ui/window_library_support.h"

namespace {

std::string gClipboard;
TString TestClipboard() { return TString(gClipboard.data(), static_cast<int>(gClipboard.size())); }

constexpr int kLeft = 0x82, kRight = 0x83, kDelete = 0xFF, kInsert = 0x84;

class TextEditTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    TTextEdit::SetClipboardSource(&TestClipboard);
    gClipboard.clear();
  }
  void TearDown() override {
    TTextEdit::SetClipboardSource(nullptr);
    LibraryTest::TearDown();
  }
  // A dialog with the fields given as script constructors.
  void Open(const std::string& fields) { Run("PushModal('form') MakeDialog{ " + fields + " }"); }
  TTextEdit* Edit(const char* name) { return static_cast<TTextEdit*>(Find(name)); }
  void Focus(const char* name) { manager->SetFocus(Find(name)); }
  void Type(const std::string& bytes) {
    for (unsigned char c : bytes) Send(wtest::Event(kEventChar, 0, 0, c));
  }
  void TypeUnicode(std::initializer_list<int> codePoints) {
    for (int c : codePoints) Send(wtest::Event(kEventUnicodeChar, 0, 0, c));
  }
  void Key(int code, int flags = 0) { Send(wtest::Event(kEventKeyDown, 0, 0, code, flags)); }
  std::string Text(const char* name) { return Edit(name)->GetText().CStr(); }
};

TEST_F(TextEditTest, EightBitFieldTakesOneLessThanItsLength) {
  Open("TextEdit{ name = 'e', w = 200, h = 20, length = 10 }");
  Focus("e");
  Type("abcdefghijk");
  EXPECT_EQ(Text("e"), "abcdefghi");
  EXPECT_EQ(Edit("e")->GetCursor(), 9);
  // A paste keeps up to the length itself.
  gClipboard = "0123456789AB";
  Key('V', kKeyFlagCtrl);
  EXPECT_EQ(Text("e"), "0123456789");
}

TEST_F(TextEditTest, Utf8FieldCountsCharactersAndEditsWholeOnes) {
  Open("TextEdit{ name = 'e', w = 200, h = 20, length = 10, utf8 = true }");
  Focus("e");
  TypeUnicode({'a', 0xE9, 0x20AC, 'b'});  // a, e acute (2 bytes), euro sign (3 bytes), b
  EXPECT_EQ(Text("e"),
            "a\xC3\xA9\xE2\x82\xAC"
            "b");
  struct Step {
    int key;  // a key code, or a character when below 32
    const char* text;
    int cursor;
  } const steps[] = {
      {kLeft,
       "a\xC3\xA9\xE2\x82\xAC"
       "b",
       6},  // before b
      {8,
       "a\xC3\xA9"
       "b",
       3},  // Backspace takes the 3-byte euro sign
      {kLeft,
       "a\xC3\xA9"
       "b",
       1},                 // before the 2-byte e acute
      {kDelete, "ab", 1},  // Delete takes both of its bytes
      {kLeft, "ab", 0},
      {kLeft, "ab", 0},  // stays at the start
      {8, "ab", 0},      // nothing before the cursor
      {kRight, "ab", 1},
      {kRight, "ab", 2},
      {kRight, "ab", 2},  // stays at the end
      {kDelete, "ab", 2},
  };
  for (const Step& s : steps) {
    if (s.key < 32)
      Type(std::string(1, static_cast<char>(s.key)));
    else
      Key(s.key);
    EXPECT_EQ(Text("e"), s.text) << "after key " << s.key;
    EXPECT_EQ(Edit("e")->GetCursor(), s.cursor) << "after key " << s.key;
  }
  // Ten characters of any length fit, the eleventh does not.
  Edit("e")->SetText(TString());
  for (int i = 0; i < 11; ++i) TypeUnicode({0x20AC});
  EXPECT_EQ(Utf8Length(Edit("e")->GetText()), 10);
}

TEST_F(TextEditTest, MalformedTextNeverMovesOrDeletesPastItsEnds) {
  Open("TextEdit{ name = 'e', w = 200, h = 20, utf8 = true, length = 20 }");
  Focus("e");
  // A lead byte that promises three bytes at the very end.
  Edit("e")->SetText(TString("ab\xE2"));
  EXPECT_EQ(Edit("e")->GetCursor(), 3);
  Key(kLeft);
  EXPECT_EQ(Edit("e")->GetCursor(), 2);
  Key(kRight);
  EXPECT_EQ(Edit("e")->GetCursor(), 3);
  Key(kLeft);
  Key(kDelete);
  EXPECT_EQ(Text("e"), "ab");
  Edit("e")->SetText(TString("\xF0\x9F"));
  Type("\b");
  EXPECT_EQ(Edit("e")->GetCursor(), 0);
  EXPECT_EQ(Text("e"), "");
  // A lone byte typed into a UTF-8 field is no character.
  Type("\xC3");
  EXPECT_EQ(Text("e"), "");
}

TEST_F(TextEditTest, PastesLoseWhatTheFieldCannotHold) {
  Open(
      "TextEdit{ name = 'u', w = 200, h = 20, utf8 = true, length = 4, ignore = '-' },"
      "TextEdit{ name = 'b', y = 30, w = 200, h = 20, length = 20 }");
  struct Case {
    const char* field;
    const char* clipboard;
    const char* expected;
  } const cases[] = {
      {"u",
       "a\xC3\xA9\xE2\x82\xAC"
       "bc",
       "a\xC3\xA9\xE2\x82\xAC"
       "b"},                            // cut after 4 characters
      {"u", "x\xC3y\xE2\x82z", "xyz"},  // broken sequences dropped
      {"u", "a-b\tc", "ab"},            // cut to 4 characters, then ignored and control bytes removed
      {"u", "\xF0\x9F\x98", ""},        // nothing left
      {"b", "caf\xA9", "caf\xA9"},      // bytes 128 to 191 pass in 8-bit text
      {"b", "caf\xE9", "caf\xA9"},      // a byte of 192 or more is refused: the field keeps its text
  };
  for (const Case& c : cases) {
    Focus(c.field);
    gClipboard = c.clipboard;
    Key(c.field[0] == 'u' ? 'V' : kInsert, c.field[0] == 'u' ? kKeyFlagCtrl : 0);
    EXPECT_EQ(Text(c.field), c.expected) << c.clipboard;
  }
}

TEST_F(TextEditTest, TabSkipsHiddenFieldsAndWraps) {
  Open(
      "TextEdit{ name = 'one', w = 100, h = 20 },"
      "TextEdit{ name = 'two', y = 30, w = 100, h = 20 },"
      "TextEdit{ name = 'three', y = 60, w = 100, h = 20 }");
  Run("EnableWindow('two', false)");
  Focus("one");
  Type("\t");
  EXPECT_EQ(manager->GetFocus(), Find("three"));
  Type("\t");
  EXPECT_EQ(manager->GetFocus(), Find("one"));
  EXPECT_EQ(Edit("one")->GetFocusRing(), Edit("two")->GetFocusRing());
  EXPECT_EQ(Edit("one")->GetFocusRing()->size(), 3u);
}

TEST_F(TextEditTest, EnterPressesTheDefaultButtonAndShortcutsReachHotKeys) {
  Open(
      "TextEdit{ name = 'e', w = 100, h = 20 },"
      "Button{ name = 'ok', y = 30, w = 20, h = 20, default = true, command = function() okRan = true end },"
      "Button{ name = 'play', y = 60, w = 20, h = 20, command = function() playRan = true end }");
  Run("RegisterHotkey('ctrl-p', 'play')");
  Focus("e");
  Type("\r");
  Key('P', kKeyFlagCtrl);
  EXPECT_TRUE(TWindow::GetSwallowNextChar());
  Type("\x10");  // the character of Ctrl+P is swallowed
  Key('Q');      // a plain letter is the field's
  Type("q");
  Run("while table.getn(gCommandQueue) > 0 do table.remove(gCommandQueue)() end");
  EXPECT_EQ(Global("okRan"), "true");
  EXPECT_EQ(Global("playRan"), "true");
  EXPECT_EQ(Text("e"), "q");
}

TEST_F(TextEditTest, WaitingScriptSeesEveryChange) {
  Open("TextEdit{ name = 'e', w = 100, h = 20, ignore = '#' }");
  Focus("e");
  Run("return function() changes = '' while true do local m = WaitForMessage()"
      " if m and m.type == kTextEditChanged then changes = changes .. m.name .. ';' end end end");
  Type("ab#");
  Type("\b");
  Idle();
  EXPECT_EQ(Global("changes"), "e;e;e;e;");
  EXPECT_EQ(Text("e"), "a");
}

TEST_F(TextEditTest, DisplayShowsStarsBlinkingCursorAndTypedMarkupAsText) {
  Open(
      "TextEdit{ name = 'p', w = 200, h = 20, password = true, label = 'se<b>' },"
      "TextEdit{ name = 'm', y = 30, w = 200, h = 20, label = 'a<b>\\\\' }");
  EXPECT_EQ(Text("p"), "se<b>");
  EXPECT_STREQ(Edit("p")->GetDisplayText().CStr(), "*****");
  EXPECT_STREQ(Edit("m")->GetDisplayText().CStr(), "a\\<b>\\\\");
  Focus("m");
  TClock& blink = Edit("m")->GetBlinkClock();
  blink.SetTime(100);
  Edit("m")->Refresh();
  EXPECT_STREQ(Edit("m")->GetDisplayText().CStr(), "a\\<b>\\\\");
  blink.SetTime(500);
  Edit("m")->Refresh();
  EXPECT_STREQ(Edit("m")->GetDisplayText().CStr(), "a\\<b>\\\\<cursor>");
}

TEST_F(TextEditTest, CharactersTheFontsCannotDrawAreRefused) {
  Open("TextEdit{ name = 'e', w = 200, h = 20, utf8 = true }");
  Focus("e");
  TypeUnicode({0x4E00, 'x'});
  EXPECT_EQ(Text("e"), "x");
}

}  // namespace
