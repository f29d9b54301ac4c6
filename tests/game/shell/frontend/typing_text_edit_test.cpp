// The game's text entry: the prompt cleared by the first click or key, the
// enable window following the text that each key leaves (Delete emptying
// the entry hides it; Backspace at the start of one character keeps it),
// the maximum length, and the typing sounds: numbers 1 to 3 in the order
// the generator's fixed seed gives, the same for every entry.
#include "game/shell/frontend/typing_text_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/platform_event.h"
#include "game/shell/frontend/frontend_windows.h"
#include "tests/game/framework/framework_window_support.h"

namespace {

class TypingEdit : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    RegisterFrontEndWindows(manager.get());
  }
  TCustomTextEdit* OpenEntry(bool clearInitial, const char* enable = "ok", int length = 20) {
    const std::string code = std::string("MakeDialog{ TextEdit{ name = 'entry', w = 200, h = 24, length = ") +
                             std::to_string(length) +
                             ", label = 'Your name', clearinitial = " + (clearInitial ? "true" : "false") +
                             ", enablewindow = '" + enable +
                             "' }, Window{ name = 'box', Button{ name = 'ok', w = 40, h = 20 } } }";
    Run("PushModal('case')");
    EXPECT_EQ(Lua(code), "");
    entry = FindAs<TCustomTextEdit>("entry");
    ok = Find("ok");
    if (ok) ok->SetVisible(false);
    return entry;
  }
  std::string Text() { return entry->GetText().CStr(); }
  // One key as the event pump delivers it: a character or a key press.
  void Key(const std::string& key) {
    if (key == "<bs>")
      entry->OnText(TString("\b"));
    else if (key == "<del>")
      entry->OnKeyDown(static_cast<uint8_t>(kKeyDelete), 0);
    else if (key == "<left>")
      entry->OnKeyDown(static_cast<uint8_t>(kKeyLeft), 0);
    else if (key == "<home>")
      for (int i = 0; i < 20; ++i) entry->OnKeyDown(static_cast<uint8_t>(kKeyLeft), 0);
    else
      entry->OnText(TString(key.c_str()));
  }

  TCustomTextEdit* entry = nullptr;
  TWindow* ok = nullptr;
};

TEST_F(TypingEdit, IsTheRegisteredTextEdit) {
  ASSERT_NE(OpenEntry(false), nullptr);
  EXPECT_STREQ(entry->ClassName(), "TCustomTextEdit");
  for (TWindowClassId id :
       {TCustomTextEdit::GetCreator(), TTextEdit::GetCreator(), TText::GetCreator(), TWindow::GetCreator()})
    EXPECT_TRUE(entry->IsKindOf(id));
  EXPECT_EQ(script->FindWindowType(TString("TextEdit")), TCustomTextEdit::GetCreator());
}

TEST_F(TypingEdit, ThePromptGoesAtTheFirstKeyOrClick) {
  struct Case {
    bool clearInitial;
    const char* first;  // "click" or a key
    std::string after;
    bool shown;
  } cases[] = {
      {true, "A", "A", true},      // the first character replaces the prompt
      {true, "click", "", false},  // the first click empties it
      {true, "<bs>", "", false},   // a Backspace on the prompt: emptied, nothing deleted
      {true, "<del>", "", false},
      {false, "A", "Your nameA", true},  // without clearinitial the prompt stays
      {false, "<bs>", "Your nam", true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(OpenEntry(c.clearInitial), nullptr);
    EXPECT_EQ(entry->IsCleared(), !c.clearInitial);
    if (std::string(c.first) == "click") {
      const TPoint inside(3, 3);
      EXPECT_TRUE(entry->OnMouseUp(&inside));
      EXPECT_EQ(manager->GetFocus(), entry) << "a click takes the focus";
    } else {
      Key(c.first);
    }
    EXPECT_EQ(Text(), c.after) << c.first << " clearinitial=" << c.clearInitial;
    EXPECT_EQ(ok->IsVisible(), c.shown) << c.first << " clearinitial=" << c.clearInitial;
    EXPECT_TRUE(entry->IsCleared());
    Run("PopModal()");
  }
}

TEST_F(TypingEdit, LaterClicksGoToTheTextWindow) {
  ASSERT_NE(OpenEntry(true), nullptr);
  const TPoint inside(3, 3);
  entry->OnMouseUp(&inside);
  Key("a");
  EXPECT_FALSE(entry->OnMouseUp(&inside)) << "a click on plain text is not handled";
  EXPECT_EQ(Text(), "a");
}

TEST_F(TypingEdit, TheEnableWindowFollowsTheTextEachKeyLeaves) {
  struct Step {
    const char* key;
    const char* text;
    bool shown;
  } steps[] = {
      {"a", "a", true},     {"b", "ab", true},     {"<bs>", "a", true},  // two to one: still shown
      {"<bs>", "", false},  {"<bs>", "", false},  // one to none hides; none stays hidden
      {"x", "x", true},     {"<home>", "x", true}, {"<bs>", "x", true},  // Backspace at the start of "x"
      {"<del>", "", false},                                              // Delete empties it
      {"y", "y", true},     {"z", "yz", true},     {"<left>", "yz", true}, {"<del>", "y", true},
  };
  ASSERT_NE(OpenEntry(true), nullptr);
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(Text(), s.text) << s.key;
    EXPECT_EQ(ok->IsVisible(), s.shown) << "after " << s.key << " -> '" << s.text << "'";
  }
}

TEST_F(TypingEdit, AtTheMaximumLengthNoSoundAndNoChange) {
  ASSERT_NE(OpenEntry(true, "ok", 3), nullptr);
  for (const char* k : {"a", "b", "c", "d", "e"}) Key(k);
  const std::string full = Text();
  ASSERT_GE(full.size(), 2u);
  ASSERT_LT(full.size(), 5u);
  const int sound = entry->GetLastSoundNumber();
  ok->SetVisible(false);  // a refused key leaves the enable window as it is
  Key("z");
  EXPECT_EQ(Text(), full);
  EXPECT_FALSE(entry->OnEdit(kEditInsert, 'z'));
  EXPECT_EQ(entry->GetLastSoundNumber(), sound);
  EXPECT_FALSE(ok->IsVisible());
}

TEST_F(TypingEdit, MissingOrUnknownEnableWindowsChangeNothing) {
  for (const char* enable : {"", "nowhere"}) {
    ASSERT_NE(OpenEntry(true, enable), nullptr);
    Key("q");
    EXPECT_EQ(Text(), "q");
    EXPECT_FALSE(ok->IsVisible()) << enable;
    Run("PopModal()");
  }
}

TEST_F(TypingEdit, TypingSoundsFollowTheFixedSeedInEveryEntry) {
  // Python's random module seeded with the generator's fixed key
  // (random.seed(0x5746fcb5e6489797_3e2019a7d4c4cf4b)): 1 + int(random() * 3).
  const std::vector<int> expected = {3, 2, 1, 2, 2, 2, 3, 2, 1, 2, 2, 2};
  for (int run = 0; run < 2; ++run) {
    ASSERT_NE(OpenEntry(false, "", 40), nullptr);
    std::vector<int> numbers;
    for (size_t i = 0; i < expected.size(); ++i) {
      Key("k");
      numbers.push_back(entry->GetLastSoundNumber());
    }
    EXPECT_EQ(numbers, expected) << "entry " << run;
    Run("PopModal()");
  }
  // No sound files here: each missing one is logged once, the keys still typed.
  size_t count = 0;
  const std::string log = LogText();
  for (size_t at = log.find("typing sound"); at != std::string::npos; at = log.find("typing sound", at + 1))
    ++count;
  EXPECT_EQ(count, 6u) << log;  // three sounds in each of the two entries
}

}  // namespace
