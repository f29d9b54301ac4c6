/*
 * A text entry that drops its initial prompt on first use, plays a random typing sound for each
 * inserted character and shows another window of its dialog only while it holds text. Clicks,
 * typed text and editing keys each call ClearOnce before the base class acts, so the input lands
 * in an empty entry. They then call SyncEnableWindow if something changed. The flag cleared_ links
 * these paths and never goes back once the prompt is gone.
 */
#include "game/shell/frontend/typing_text_edit.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/platform/platform_event.h"
#include "engine/sound/sound.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

namespace {

constexpr int kBackspace = 8;

// Keys whose handling in the entry edits or moves through the text.
bool IsEditingKey(uint8_t key, int modifiers) {
  // Key constants are compared as signed bytes: a key of 200 becomes -56 here.
  const auto code = static_cast<int8_t>(key);
  return code == kKeyLeft || code == kKeyRight || code == kKeyDelete || code == kKeyInsert ||
         (key == 'V' && (modifiers & kKeyFlagCtrl));
}

}  // namespace

TCustomTextEdit::TCustomTextEdit() {
  // Numbered from 1, the same range OnEdit draws from.
  for (int n = 1; n <= kSoundCount; ++n) sounds_.AddAsset(SoundName(n), nullptr, true);
}

TCustomTextEdit::~TCustomTextEdit() { sounds_.Clear(); }

TWindow* TCustomTextEdit::Creator() { return new TCustomTextEdit(); }

TString TCustomTextEdit::SoundName(int number) {
  char name[96];
  std::snprintf(name, sizeof name, kSoundPattern, number);
  return TString(name);
}

void TCustomTextEdit::Init(TWindowStyle* style) {
  if (style) {
    // Without "clearinitial" the initial text counts as already cleared, so it is kept as ordinary
    // text.
    cleared_ = !style->GetBool("clearinitial", false);
    enableWindow_ = style->GetString("enablewindow", TString());
  }
  TTextEdit::Init(style);
}

void TCustomTextEdit::ClearOnce() {
  if (cleared_) return;
  // Raised before the text changes, so a nested call returns at once.
  cleared_ = true;
  SetText(TString());
}

bool TCustomTextEdit::OnMouseUp(const TPoint* point) {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->SetFocus(this);
  if (!cleared_) {
    // The click that removes the prompt is consumed; later clicks go on to TText.
    ClearOnce();
    SyncEnableWindow();
    return true;
  }
  return TText::OnMouseUp(point);
}

bool TCustomTextEdit::OnText(TString text) {
  if (text.IsEmpty()) return TTextEdit::OnText(text);
  // Control characters other than Backspace, Tab and Enter never reach
  // OnEdit, so they leave the prompt alone.
  const auto first = static_cast<unsigned char>(text.CStr()[0]);
  const TString before = GetText();
  // Both values are taken before ClearOnce. The flag catches what the text alone would miss:
  // typing "A" over the prompt "A" leaves equal text.
  const bool cleared = cleared_;
  if (first >= 32 || first == kBackspace || first == 9 || first == 13) ClearOnce();
  const bool handled = TTextEdit::OnText(text);
  // A refused key (the entry full) leaves the enable window as it is.
  if (cleared != cleared_ || !(GetText() == before)) SyncEnableWindow();
  return handled;
}

bool TCustomTextEdit::OnKeyDown(uint8_t key, int modifiers) {
  if (!IsEditingKey(key, modifiers)) return TTextEdit::OnKeyDown(key, modifiers);
  const TString before = GetText();
  const bool cleared = cleared_;
  ClearOnce();
  const bool handled = TTextEdit::OnKeyDown(key, modifiers);
  if (cleared != cleared_ || !(GetText() == before)) SyncEnableWindow();
  return handled;
}

bool TCustomTextEdit::OnEdit(int kind, int character) {
  // Does nothing if a handler above has already cleared; otherwise the edit would be added to the
  // prompt.
  ClearOnce();
  if (!TTextEdit::OnEdit(kind, character)) return false;
  if (kind != kEditInsert) return true;
  int n = 1 + static_cast<int>(random_.NextDouble() * kSoundCount);
  // A draw of 0 gives 1; a draw rounding up to 1.0 would give kSoundCount + 1, one past the last
  // sound.
  if (n > kSoundCount) n = kSoundCount;
  lastSound_ = n;
  const TString name = SoundName(n);
  if (sounds_.HasAsset(name)) {
    if (auto sound = sounds_.GetSound<TSound>(name)) sound->Play(false);
  } else if (!(reportedMissing_ & (1u << n))) {
    // One bit per sound number, so each missing sound is logged once per entry; numbers must stay
    // below 32.
    reportedMissing_ |= 1u << n;
    LogPrintf("TextEdit %s: typing sound %s is missing; not played", GetName(), name);
  }
  return true;
}

void TCustomTextEdit::SyncEnableWindow() {
  if (enableWindow_.IsEmpty()) return;
  TModalWindow* modal = GetModalParent();
  TWindow* target = modal ? modal->FindChild(enableWindow_, -1) : nullptr;
  if (!target) return;
  const uint32_t flags = target->GetFlags();
  // A single space counts as text.
  const bool holdsText = !GetText().IsEmpty();
  target->SetFlags(holdsText ? (flags | kWindowVisible) : (flags & ~uint32_t{kWindowVisible}));
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}
