// TTextEdit: the single-line text entry window. It keeps its own edit
// string and cursor (a byte index) and shows them through its text: the
// cursor is the "<cursor>" code of the text layout, blinking with an 800 ms
// period while the field has the keyboard focus. Characters arrive 8-bit or
// UTF-8; Backspace, Delete, Left and Right edit; Control+V and Insert paste;
// Tab walks the ring of text edits of the same modal window. Subclasses
// change the rules through OnEdit and CheckChar.
//
// The edit string stays well formed: in UTF-8 mode every move and deletion
// works on whole characters and stops at the text's ends, even when the text
// set from outside ends in a cut sequence; pasted text loses malformed
// sequences and is cut on character boundaries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/tstring.h"
#include "engine/ui/text_window.h"

// Kinds of edits asked of OnEdit and CheckChar.
enum : int {
  kEditInsert = 0,
  kEditMove = 1,
  kEditEnter = 2,
  kEditTab = 3,
  kEditPaste = 4,
  kEditRefused = 5,
};

// Characters in a text, counting by lead byte (240 and up: 4 bytes, 224:
// 3, below 192: 1, else 2).
int Utf8Length(const TString& text);
// The byte length of the character that ends at position (the last one
// that starts before it); 0 at position 0.
int Utf8LastCharLength(int position, const TString& text);
// True when no byte is 0 or 192 and above.
bool IsAsciiText(const TString& text);

class TTextEdit : public TText {
 public:
  // Where pastes come from: the platform's clipboard unless a source is
  // installed (tests; null goes back to the platform).
  using TClipboardSource = TString (*)();
  static void SetClipboardSource(TClipboardSource source);

  using TFocusRing = std::vector<TTextEdit*>;
  static constexpr int kBlinkPeriod = 800;

  TTextEdit();
  ~TTextEdit() override;

  static TWindow* Creator() { return new TTextEdit(); }
  static TWindowClassId GetCreator() { return &TTextEdit::Creator; }
  const char* ClassName() const override { return "TTextEdit"; }
  bool IsKindOf(TWindowClassId id) const override { return id == &TTextEdit::Creator || TText::IsKindOf(id); }

  bool OnActivate() override;
  void Init(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;
  bool OnChar(uint8_t character) override;
  bool OnText(TString text) override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  void SetText(const TString& text) override;
  TString GetText() const override { return text_; }
  virtual bool OnEdit(int kind, int character);
  virtual bool CheckChar(int kind, uint32_t codePoint);

  void SetPassword(bool on);
  void SetIgnore(const TString& characters) { ignore_ = characters; }
  void SetUtf8(bool on) { utf8_ = on; }
  void SetEditable(bool on) { editable_ = on; }
  void SetMaxLength(int length) { maxLength_ = length; }
  int GetMaxLength() const { return maxLength_; }
  int GetCursor() const { return static_cast<int>(cursor_); }
  // The text shown (with the cursor code while it blinks on).
  TString GetDisplayText() const { return TText::GetText(); }
  void Refresh();
  void EnsureFocusRing();
  const std::shared_ptr<TFocusRing>& GetFocusRing() const { return ring_; }
  TClock& GetBlinkClock() { return blink_; }

 protected:
  void SetInitialText(const TString& text) override { SetText(text); }

 private:
  void PostChanged();
  // Length of the character at byte position (never past the end).
  int CharLengthAt(int position) const;
  int LastCharLengthAt(int position) const;
  bool GlyphAvailable(uint32_t codePoint);
  void Paste();

  int maxLength_ = 10;
  std::shared_ptr<TFocusRing> ring_;
  TString text_;
  uint32_t cursor_ = 0;
  bool editable_ = true;
  bool utf8_ = false;
  bool password_ = false;
  bool blinkOn_ = false;
  // What the last refresh showed (see Refresh).
  struct Shown {
    bool valid = false;
    int look = 0;
    int cursor = 0;
    bool password = false;
    bool editable = true;
    TString text;
    TString display;
  };
  Shown shown_;
  TString ignore_;
  TClock blink_;
};
