/*
 * Turns typed text, keys and pastes into edits of a string, and shows the result through the base
 * text control as escaped markup. Typed characters pass the ignore set, the length limit and the
 * OnEdit hook before text_ and cursor_ change, and Refresh then rebuilds what is displayed. The
 * cursor is a byte offset that moves by whole characters, while the limit counts characters in a
 * UTF-8 field and bytes otherwise when typing. Fields under one modal window share a focus ring,
 * which Tab walks.
 */
#include "engine/ui/text_edit.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/script/message.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

namespace {

int Len(const TString& s) { return static_cast<int>(s.Length()); }

// Shared by all fields. While it is set, Paste reads from it instead of the platform's clipboard.
TTextEdit::TClipboardSource gClipboardSource = nullptr;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kLeftKey = 0x82;
constexpr uint8_t kRightKey = 0x83;
constexpr uint8_t kInsertKey = 0x84;
constexpr uint8_t kDeleteKey = 0xFF;
constexpr uint8_t kKeyV = 0x56;

// The length of the well-formed UTF-8 sequence at s[0..n), or 0 when the
// bytes there are not one (a stray continuation byte, a cut or broken
// sequence, an over-long form or a value past U+10FFFF).
int WellFormedLength(const unsigned char* s, int n) {
  if (n <= 0) return 0;
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  int len;
  uint32_t cp;
  // C0 and C1 are left out because they could only begin over-long forms. For C3 A9 the lead gives
  // 3, and the loop below makes (3 << 6) | 0x29 = 233, which is U+00E9.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  return len;
}

// The text without its malformed UTF-8 bytes.
TString KeepWellFormed(const TString& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.CStr());
  const int n = Len(text);
  TString out;
  for (int i = 0; i < n;) {
    const int len = WellFormedLength(s + i, n - i);
    if (len == 0) {
      // Only one byte is dropped before trying again, so a good character right after a broken
      // lead survives: of C3 41 the 41 is kept.
      ++i;
      continue;
    }
    out.Append(text.CStr() + i, len);
    i += len;
  }
  return out;
}

bool ContainsChar(const TString& set, const char* ch, int len) {
  if (len <= 0) return false;
  return set.Find(TString(ch, len)) >= 0;
}

}  // namespace

// Goes by lead bytes alone. A stray continuation byte counts as one character, and so does a
// sequence cut off at the end.
int Utf8Length(const TString& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.CStr());
  int count = 0;
  for (int i = 0; i < Len(text); ++count) {
    const unsigned char c = s[i];
    i += c >= 240 ? 4 : c >= 224 ? 3 : c < 192 ? 1 : 2;
  }
  return count;
}

// Walks from the start of the text, because the characters differ in length. For "aé" and position
// 3 the last start is 1, so the result is 2. A position inside a character gives just the bytes of
// it that lie before the position.
int Utf8LastCharLength(int position, const TString& text) {
  position = std::clamp(position, 0, Len(text));
  int start = 0;
  for (int i = 0; i < position;) {
    start = i;
    i += std::max(1, Utf8CharLength(text.CStr() + i));
  }
  return position - start;
}

bool IsAsciiText(const TString& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.CStr());
  for (int i = 0; i < Len(text); ++i) {
    if (s[i] == 0 || s[i] >= 192) return false;
  }
  return true;
}

void TTextEdit::SetClipboardSource(TClipboardSource source) { gClipboardSource = source; }

TTextEdit::TTextEdit() : TText(false) {
  SetInternalFlags(kWindowFocusOnClick);
  blink_.Start();
}

TTextEdit::~TTextEdit() {
  // The other fields hold the same ring, so a field that stayed in it would leave them a dangling
  // pointer for the next Tab.
  if (ring_) std::erase(*ring_, this);
  ring_.reset();
}

bool TTextEdit::OnActivate() {
  EnsureFocusRing();
  return true;
}

// Called from several places because a field may not have a modal parent yet. Until one is found
// each call returns early and the next tries again; once the ring exists the call costs nothing,
// and the timer is set just that one time.
void TTextEdit::EnsureFocusRing() {
  if (ring_) return;
  TModalWindow* modal = GetModalParent();
  if (!modal) return;
  SetTimer(200, true, true, false);
  // The first field of another ring in the modal window, depth first (a
  // loop: a tree may be any number of levels deep).
  std::shared_ptr<TFocusRing> found;
  // Each entry is a window and the index of its next child to visit, which does the work of a
  // recursive call's frame.
  std::vector<std::pair<TWindow*, size_t>> pending{{modal, 0}};
  while (!pending.empty() && !found) {
    auto& [w, i] = pending.back();
    if (i >= w->GetChildren().size()) {
      pending.pop_back();
      continue;
    }
    // The index is advanced and the child copied out before emplace_back below, which may move the
    // vector's storage and leave w and i dangling.
    TWindow* c = w->GetChildren()[i++];
    if (c != this && c->IsKindOf(&TTextEdit::Creator)) {
      const auto& ring = static_cast<TTextEdit*>(c)->GetFocusRing();
      if (ring && std::find(ring->begin(), ring->end(), this) == ring->end()) {
        found = ring;
        break;
      }
    }
    pending.emplace_back(c, 0);
  }
  if (found) {
    ring_ = found;
    // Joining at the end makes the Tab order the order in which the fields joined, not their place
    // on the screen.
    ring_->push_back(this);
  } else {
    ring_ = std::make_shared<TFocusRing>(1, this);
  }
}

void TTextEdit::Init(TWindowStyle* style) {
  EnsureFocusRing();
  const bool password = style->GetBool("password", false);
  const double length = style->GetNumber("length", 10);
  const TString ignore = style->GetString("ignore", TString());
  SetUtf8(style->GetBool("utf8", false));
  TWindowManager* wm = TWindowManager::GetInstance();
  // Label translation is off only while the base class initialises; the setting found here is put
  // back right after.
  const bool translate = wm ? wm->SetTranslateLabels(false) : false;
  if (password) SetPassword(true);
  TText::Init(style);
  if (wm) wm->SetTranslateLabels(translate);
  // What is being typed is shown as it stands, its cursor with it.
  if (TTextGraphic* text = GetTextGraphic()) text->SetEllipsis(false);
  maxLength_ = LuaNumberToInt(length);
  SetIgnore(ignore);
}

void TTextEdit::Draw() {
  EnsureFocusRing();
  TText::Draw();
}

bool TTextEdit::Update() {
  Refresh();
  return true;
}

// Takes the text as it is, without the ignore set or the length limit, and puts the cursor at the
// end. Paste does its filtering before it calls this.
void TTextEdit::SetText(const TString& text) {
  text_ = text;
  cursor_ = static_cast<uint32_t>(Len(text_));
  Refresh();
}

void TTextEdit::SetPassword(bool on) {
  password_ = on;
  Refresh();
}

void TTextEdit::Refresh() {
  TWindowManager* wm = TWindowManager::GetInstance();
  // What the field shows: the text alone (0), or, while it has the focus,
  // the text alone (1) or with the cursor mark (2) by the blink's phase.
  int look = 0;
  if (wm && wm->GetFocus() == this) {
    const uint32_t t = blink_.GetTime() % kBlinkPeriod;
    look = t <= kBlinkPeriod / 2 ? 1 : 2;
    // A repaint is asked for only when the blink phase flips, not on every timer tick.
    if (blinkOn_ != (look == 2)) {
      blinkOn_ = look == 2;
      wm->Invalidate();
    }
  }
  const int cursor = std::min(static_cast<int>(cursor_), Len(text_));
  // The timer refreshes a field that nothing changed: its text is escaped
  // and laid out again only when what it shows would change (a long text
  // costs in proportion to its length).
  if (shown_.valid && shown_.look == look && shown_.cursor == cursor && shown_.password == password_ &&
      shown_.editable == editable_ && shown_.text == text_ && TText::GetText() == shown_.display)
    return;
  TString shown;
  if (password_) {
    // One asterisk per byte, not per character, so the byte cursor fits the mask as well: "é"
    // shows two.
    shown = TString(std::string(static_cast<size_t>(Len(text_)), '*').c_str());
  } else {
    shown = text_;
  }
  TString display;
  if (look == 2) {
    // The parts on either side of the cursor are escaped separately, so the cursor mark is the one
    // piece of live markup and anything typed that looks like a tag is shown literally.
    display = EscapeTextMarkup(shown.CStr(), cursor);
    if (editable_) display += TString("<cursor>");
    display += EscapeTextMarkup(shown.CStr() + cursor, Len(shown) - cursor);
  } else {
    display = EscapeTextMarkup(shown.CStr(), Len(shown));
  }
  // The base version is named on purpose: the field's own SetText would store the markup in text_
  // and call Refresh again.
  TText::SetText(display);
  shown_.valid = true;
  shown_.look = look;
  shown_.cursor = cursor;
  shown_.password = password_;
  shown_.editable = editable_;
  shown_.text = text_;
  // Read back from the base rather than copied from display, so the early return above compares
  // like with like, and a base text changed elsewhere leads to a rebuild.
  shown_.display = TText::GetText();
}

// The hook that allows or refuses an edit. By default moves and pastes pass, while Tab and Enter
// get false, which lets Tab move the focus and leaves Enter to the caller.
bool TTextEdit::OnEdit(int kind, int character) {
  switch (kind) {
    case kEditInsert:
      if (utf8_) return true;
      // With a limit of 10, a ninth byte goes in (8 + 1 < 10) and a tenth is refused. UTF-8 fields
      // are measured in CheckChar instead, where ten characters fit.
      if (Len(text_) + 1 < maxLength_) return true;
      OnEdit(kEditRefused, character);
      return false;
    case kEditMove:
    case kEditPaste: return true;
    default: return false;
  }
}

bool TTextEdit::GlyphAvailable(uint32_t codePoint) {
  TFontCache* cache = GetFontCache();
  // Without a font cache nothing can be checked, so every character passes. Otherwise the field's
  // own face is tried first and then the default font file.
  if (!cache) return true;
  TTextGraphic* text = GetTextGraphic();
  TMiniVecFont* font = cache->GetFont(text ? text->GetFontFace() : TString(TFontCache::kDefaultFace));
  if (font && font->FindGlyph(codePoint) >= 0) return true;
  TMiniVecFont* fallback = cache->GetFont(TString(TFontCache::kDefaultFile));
  return fallback && fallback->FindGlyph(codePoint) >= 0;
}

bool TTextEdit::CheckChar(int kind, uint32_t codePoint) {
  // OnEdit is told real codes only below 128; any other character is reported as a space, 32.
  const int reported = codePoint < 128 ? static_cast<int>(codePoint) : 32;
  if (kind == kEditInsert) {
    if ((utf8_ && Utf8Length(text_) >= maxLength_) || !GlyphAvailable(codePoint)) {
      OnEdit(kEditRefused, reported);
      return false;
    }
  }
  return OnEdit(kind, reported);
}

int TTextEdit::CharLengthAt(int position) const {
  const int rest = Len(text_) - position;
  if (rest <= 0) return 0;
  // The clamp keeps a sequence cut off at the end from carrying the cursor past the text, and
  // makes sure that a step is at least one byte.
  return std::clamp(Utf8CharLength(text_.CStr() + position), 1, rest);
}

int TTextEdit::LastCharLengthAt(int position) const { return Utf8LastCharLength(position, text_); }

void TTextEdit::PostChanged() {
  if (TWindowManager* wm = TWindowManager::GetInstance())
    wm->PostMessage(new TMessage(kTextEditChanged, GetName(), nullptr));
}

// Passes a single byte on. From 128 up it is no whole sequence, so a UTF-8 field refuses it, while
// a password field can take it as it is.
bool TTextEdit::OnChar(uint8_t character) {
  const char c = static_cast<char>(character);
  return OnText(TString(&c, 1));
}

// Handles the first character of the text and ignores the rest. True means that the input was used
// up here, false that the caller may offer it elsewhere.
bool TTextEdit::OnText(TString text) {
  if (!editable_ || Len(text) == 0) return false;
  const auto first = static_cast<unsigned char>(text.CStr()[0]);
  const int cursor = std::min(static_cast<int>(cursor_), Len(text_));
  if (first == kBackspace) {
    if (cursor == 0) {
      CheckChar(kEditRefused, first);
      return false;
    }
    if (!OnEdit(kEditMove, kBackspace)) return false;
    // Removes a whole character: in "aéb" with the cursor at 3 the length is 2, which leaves "ab"
    // and the cursor at 1.
    const int len = LastCharLengthAt(cursor);
    text_ = TString(text_.CStr(), cursor - len) + TString(text_.CStr() + cursor, Len(text_) - cursor);
    cursor_ = static_cast<uint32_t>(cursor - len);
    Refresh();
    PostChanged();
    return true;
  }
  if (first == kTab) {
    // When the hook accepts the Tab, the focus stays where it is.
    if (CheckChar(kEditTab, first)) {
      PostChanged();
      return true;
    }
    if (ring_) {
      const auto it = std::find(ring_->begin(), ring_->end(), this);
      const size_t n = ring_->size();
      const size_t at = it == ring_->end() ? 0 : static_cast<size_t>(it - ring_->begin());
      TTextEdit* next = this;
      // Starts after this field and wraps round, passing over hidden ones: from the last of three,
      // (2 + 1) % 3 leads to the first. When no other field is shown, next remains this field.
      for (size_t k = 1; k < n; ++k) {
        TTextEdit* candidate = (*ring_)[(at + k) % n];
        if (candidate != this && candidate->IsShown()) {
          next = candidate;
          break;
        }
      }
      if (TWindowManager* wm = TWindowManager::GetInstance()) wm->SetFocus(next);
      // Once the focus moved the Tab is spent: passed on, it would reach the
      // windows beneath the point, another field among them, and move the
      // focus again.
      if (next != this) return true;
    }
    return false;
  }
  if (first == kEnter) {
    if (!CheckChar(kEditEnter, first)) return false;
    PostChanged();
    return true;
  }
  if (first < 32) return false;
  if (first >= 128 && !password_ && !utf8_) return false;
  // One character: a whole UTF-8 sequence where one is expected, else a byte.
  int length = 1;
  if (first >= 128 && (utf8_ || Len(text) > 1)) {
    length = WellFormedLength(reinterpret_cast<const unsigned char*>(text.CStr()), Len(text));
    if (length == 0) {
      if (utf8_) return false;
      // A password field without UTF-8 falls back to taking the first byte alone when the sequence
      // is malformed.
      length = 1;
    }
  }
  // An ignored character counts as handled and still posts the change message, though the text
  // stays the same.
  if (ContainsChar(ignore_, text.CStr(), length)) {
    PostChanged();
    return true;
  }
  const uint32_t codePoint = length > 1 ? Utf8DecodeChar(text.CStr()) : first;
  // 8-bit lengths count bytes: a sequence (a password field takes whole
  // UTF-8 characters) must fit with all of its bytes.
  if (!utf8_ && length > 1 && Len(text_) + length >= maxLength_) {
    // With a limit of 10, a two-byte character still fits after 7 bytes (9 < 10) but not after 8.
    OnEdit(kEditRefused, 32);
    return false;
  }
  if (!CheckChar(kEditInsert, codePoint)) return false;
  text_ = TString(text_.CStr(), cursor) + TString(text.CStr(), length) +
          TString(text_.CStr() + cursor, Len(text_) - cursor);
  cursor_ = static_cast<uint32_t>(cursor + length);
  Refresh();
  PostChanged();
  return true;
}

bool TTextEdit::OnKeyDown(uint8_t key, int modifiers) {
  EnsureFocusRing();
  const int cursor = std::min(static_cast<int>(cursor_), Len(text_));
  if (key == kLeftKey) {
    // Both arrow keys are claimed even at the ends of the text, where the hook just hears of the
    // refusal.
    if (cursor == 0) {
      OnEdit(kEditRefused, key);
    } else if (OnEdit(kEditMove, key)) {
      cursor_ = static_cast<uint32_t>(cursor - LastCharLengthAt(cursor));
      Refresh();
    }
    return true;
  }
  if (key == kRightKey) {
    if (cursor >= Len(text_)) {
      OnEdit(kEditRefused, key);
    } else if (OnEdit(kEditMove, key)) {
      cursor_ = static_cast<uint32_t>(cursor + CharLengthAt(cursor));
      Refresh();
    }
    return true;
  }
  if (key == kDeleteKey) {
    if (cursor < Len(text_)) {
      const int len = CharLengthAt(cursor);
      // The removed bytes lie after the cursor, so the cursor keeps its value.
      text_ = TString(text_.CStr(), cursor) + TString(text_.CStr() + cursor + len, Len(text_) - cursor - len);
      Refresh();
    } else {
      OnEdit(kEditRefused, key);
    }
    return true;
  }
  // The comparison is signed: codes from 0x80 up become negative and pass, which the Insert key
  // (0x84, or -124) needs to reach the test below. Codes 0x5B to 0x7F are turned away here.
  if (static_cast<int8_t>(key) > 'Z') return false;
  if ((key == kKeyV && (modifiers & kKeyFlagCtrl)) || key == kInsertKey) {
    Paste();
    return true;
  }
  // Claims plain keys and leaves those with Ctrl, Alt or the extended flag to the caller.
  return (modifiers & (kKeyFlagCtrl | kKeyFlagAlt | kKeyFlagExtended)) == 0;
}

// Replaces the whole text instead of inserting at the cursor. An empty clipboard or a refusal
// leaves the field alone, but a paste whose characters are all filtered out empties it.
void TTextEdit::Paste() {
  if (!CheckChar(kEditPaste, 0)) return;
  TPlatform* platform = TPlatform::GetInstance();
  TString pasted = gClipboardSource ? gClipboardSource()
                   : platform       ? platform->StringFromClipboard()
                                    : TString();
  if (pasted.IsEmpty()) return;
  if (!utf8_ && !IsAsciiText(pasted)) {
    OnEdit(kEditRefused, 0);
    return;
  }
  if (utf8_) pasted = KeepWellFormed(pasted);
  // Cut to the maximum length in characters, on a character boundary.
  TString kept;
  int chars = 0;
  // Skipped characters count towards the limit too, since the loop's step also runs after
  // continue: with a limit of 3 and "-" ignored, "a-bc" gives "ab".
  for (int i = 0; i < Len(pasted) && chars < maxLength_; ++chars) {
    const int len = utf8_ ? std::clamp(Utf8CharLength(pasted.CStr() + i), 1, Len(pasted) - i) : 1;
    const char* ch = pasted.CStr() + i;
    i += len;
    if (ContainsChar(ignore_, ch, len)) continue;
    if (len == 1 && static_cast<unsigned char>(*ch) < 32) continue;
    kept.Append(ch, len);
  }
  SetText(TString());
  if (!kept.IsEmpty()) {
    // The hook hears of one insertion for the whole paste, and its answer is not used. The text
    // was emptied first, so the length is measured from zero.
    CheckChar(kEditInsert, 32);
    SetText(kept);
  }
}
