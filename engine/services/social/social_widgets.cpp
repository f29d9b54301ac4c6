/*
 * Drives the effect, stretched-picture and text-entry windows that dialog scripts build by the
 * type names registered at the end. Init and PostCreate read the style; after that a timer, draws
 * and input events do the work. The effect window takes its time steps from its modal parent's
 * clock and asks for a redraw at each firing. In the entry, input first clears a pending hint,
 * then goes to the base entry, and then the named window is shown or hidden by the text length.
 */
#include "engine/services/social/social_widgets.h"

#include <cstdio>

#include "engine/core/drawspec.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/services/social/social_fx.h"
#include "engine/sound/sound.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace CWFacebook {

namespace {

// The key codes (as the event pump delivers them) whose handling in the
// entry asks OnEdit or changes the text.
constexpr uint8_t kKeyLeft = 0x82;
constexpr uint8_t kKeyRight = 0x83;
constexpr uint8_t kKeyInsert = 0x84;
constexpr uint8_t kKeyDelete = 0xFF;
constexpr uint8_t kKeyV = 'V';
constexpr int kBackspace = 8;

void RequestRedraw() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

// The constructor and OnEdit both build names here, so the lookup key matches the one the sound
// was added under: 3 gives "facebook/common/sfx_typing_03.ogg?group=1000".
TString TypingSoundName(int number) {
  char name[96];
  std::snprintf(name, sizeof name, TTextEditFB::kTypingSoundPattern, number);
  return TString(name);
}

}  // namespace

// ---- effect window ------------------------------------------------------------------

TFXWindow::TFXWindow() = default;

TFXWindow::~TFXWindow() = default;

void TFXWindow::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  const TString fx = style ? style->GetString("fx", TString()) : TString();
  effect_ = TFxSprite::Create(0, fx, true);
  // Only a style that names an effect is logged; a window without "fx" stays empty silently.
  if (!fx.IsEmpty() && effect_->GetFileName().IsEmpty())
    LogPrintf("social: effect window %s shows nothing: %s does not load", GetName(), fx);
  const float x = style ? static_cast<float>(style->GetNumber("posx", 0.0)) : 0.0f;
  const float y = style ? static_cast<float>(style->GetNumber("posy", 0.0)) : 0.0f;
  effect_->SetParticleOffset(TVec3(x, y, 0.0f));
  // The style's bits are added to the flags the effect already has; it cannot clear one.
  if (style) effect_->GetDrawSpec().flags |= style->GetInt("spriteflags", 0);
  SetTimer(kTimerMs, true, true, false);
}

bool TFXWindow::Update() {
  TModalWindow* modal = GetModalParent();
  if (modal && effect_) {
    // A lastTime_ of 0 means there is no base yet. Firings at 1000, 1020 and 1045 advance the
    // effect by nothing, 20 and 25.
    const uint32_t now = modal->GetClock().GetTime();
    // A clock set back (a modal window's clock restarted) has no time
    // since the last firing: it only becomes the new base.
    if (lastTime_ != 0 && now >= lastTime_) effect_->Update(static_cast<int>(now - lastTime_));
    lastTime_ = now;
  }
  RequestRedraw();
  return true;
}

void TFXWindow::Draw() {
  if (!effect_ || !TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  effect_->Draw(TDrawSpec(), -1);
}

// ---- stretched picture --------------------------------------------------------------

TImageFB::~TImageFB() = default;

void TImageFB::Init(TWindowStyle* style) {
  TImage::Init(style);
  // Drops whatever size the base Init left, so that ReadPlacement starts from zero and only the
  // style decides.
  SetSize(0, 0);
  ReadPlacement(style);
}

void TImageFB::PostCreate(TWindowStyle* style) {
  // Goes straight to TWindow and passes over TImage's own step; the size is then reset and read
  // again as in Init.
  TWindow::PostCreate(style);
  SetSize(0, 0);
  ReadPlacement(style);
}

void TImageFB::Draw() {
  const std::shared_ptr<TTexture>& texture = GetTexture();
  if (!texture || !TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  TDrawSpec spec(TVec2(0, 0), GetAlpha(), 1.0f, TDrawSpec::kAnchorOffset);
  const int tw = texture->GetWidth();
  const int th = texture->GetHeight();
  // Guards the divisions below. Width and height scale separately, so proportions are not kept: a
  // 128x64 texture in a 256x256 window is scaled by 2 and 4.
  if (tw <= 0 || th <= 0) return;
  spec.transform.Scale(static_cast<float>(GetWidth()) / static_cast<float>(tw),
                       static_cast<float>(GetHeight()) / static_cast<float>(th));
  texture->Draw(spec);
}

// ---- text entry ---------------------------------------------------------------------

TTextEditFB::TTextEditFB() {
  for (int n = 1; n <= 4; ++n) sounds_.AddAsset(TypingSoundName(n), nullptr, true);
}

TTextEditFB::~TTextEditFB() = default;

void TTextEditFB::Init(TWindowStyle* style) {
  if (style) {
    // Stored inverted: "clearinitial" true leaves cleared_ false, meaning a hint is still waiting
    // to be emptied. Without a style the default true stays and no text is ever cleared.
    cleared_ = !style->GetBool("clearinitial", false);
    enableWindow_ = style->GetString("enablewindow", TString());
  }
  TTextEdit::Init(style);
}

void TTextEditFB::PostCreate(TWindowStyle* style) {
  TTextEdit::PostCreate(style);
  if (TModalWindow* modal = GetModalParent()) modal->SetFocus(this);
}

void TTextEditFB::ClearOnce() {
  if (cleared_) return;
  // Set before SetText, so a call that came back here from SetText would find nothing left to do.
  cleared_ = true;
  SetText(TString());
}

bool TTextEditFB::OnMouseUp(const TPoint* point) {
  if (!cleared_) {
    // The first click is used up by clearing the hint and does not reach the base entry; later
    // clicks do.
    ClearOnce();
    SyncEnableWindow();
    return true;
  }
  return TTextEdit::OnMouseUp(point);
}

// The hint text goes before the entry handles the key: the entry reads its
// text and cursor before it asks OnEdit, so emptying it inside the hook
// would leave it working on the old text.
bool TTextEditFB::OnText(TString text) {
  if (text.IsEmpty()) return TTextEdit::OnText(text);
  // Control characters other than Backspace, Tab and Enter never reach the
  // hook, so they leave the hint alone.
  const auto first = static_cast<unsigned char>(text.CStr()[0]);
  // The unsigned cast keeps UTF-8 lead bytes above 127, so an accented first letter clears the
  // hint too.
  if (first >= 32 || first == kBackspace || first == 9 || first == 13) ClearOnce();
  const bool handled = TTextEdit::OnText(text);
  // OnEdit only forecasts the new length; this settles the window's visibility from the text as it
  // really ended up.
  SyncEnableWindow();
  return handled;
}

bool TTextEditFB::OnKeyDown(uint8_t key, int modifiers) {
  const bool edits = key == kKeyLeft || key == kKeyRight || key == kKeyDelete || key == kKeyInsert ||
                     (key == kKeyV && (modifiers & kKeyFlagCtrl));
  if (edits) ClearOnce();
  const bool handled = TTextEdit::OnKeyDown(key, modifiers);
  if (edits) SyncEnableWindow();
  return handled;
}

bool TTextEditFB::OnEdit(int kind, int character) {
  ClearOnce();
  if (kind == kEditInsert) {
    if (!TTextEdit::OnEdit(kind, character)) return false;
    // Maps a draw to 1 to 4: 0.30 gives 1 + 1 = 2 and 0.99 gives 3 + 1 = 4. The limit below covers
    // a draw of exactly 1.0, which would give 5.
    int n = static_cast<int>(random_.NextDouble() * 4.0) + 1;
    if (n > 4) n = 4;
    lastSound_ = n;
    const TString name = TypingSoundName(n);
    if (sounds_.HasAsset(name)) {
      if (auto sound = sounds_.GetSound<TSound>(name)) sound->Play(false);
    } else {
      const unsigned bit = 1u << n;
      if (!(reportedMissing_ & bit)) LogPrintf("social: typing sound %s is missing; not played", name);
      reportedMissing_ |= bit;
    }
    // The hook runs before the character is in the text, so it is counted ahead: an empty entry
    // gives 0 + 1 and the window appears.
    UpdateEnableWindow(+1);
    return true;
  }
  if (!TTextEdit::OnEdit(kind, character)) return false;
  // Backspace arrives as a kEditMove with character 8. Other accepted edits are left to the sync
  // that follows in the key handler.
  if (kind == kEditMove && character == kBackspace) UpdateEnableWindow(-1);
  return true;
}

void TTextEditFB::UpdateEnableWindow(int change) {
  if (enableWindow_.IsEmpty()) return;
  TModalWindow* modal = GetModalParent();
  // Looked up by name at each change, so no pointer to a window that may be gone is kept.
  TWindow* target = modal ? modal->FindChild(enableWindow_, -1) : nullptr;
  if (!target) return;
  // Characters, not bytes; a deletion from an empty entry leaves none.
  const int length = Utf8Length(GetText()) + change;
  const uint32_t flags = target->GetFlags();
  // Changes the visible bit alone and keeps the target's other flags.
  target->SetFlags(length > 0 ? (flags | kWindowVisible) : (flags & ~uint32_t{kWindowVisible}));
  RequestRedraw();
}

// ---- registration -------------------------------------------------------------------

void RegisterEffectWindowTypes(TWindowScript* script) {
  if (!script) return;
  script->AddWindowType("FBFXWindow", TFXWindow::GetCreator());
  script->AddWindowType("FBBitmap", TImageFB::GetCreator());
  script->AddWindowType("FBTextEdit", TTextEditFB::GetCreator());
}

}  // namespace CWFacebook
