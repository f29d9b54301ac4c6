#include "game/garden/hints/overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/core/drawspec.h"
#include "engine/core/log.h"
#include "engine/core/timesource.h"
#include "engine/files/xml.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_cover.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"

namespace {

constexpr int kOverlayWidth = 1024;
constexpr int kOverlayHeight = 768;
constexpr float kPi = 3.14159265358979f;
constexpr int kAllLevels = -1;
// The overlay's own windows that a hint shows or hides, named once (a hint
// shown asks for several) and kept for the process's life.
const TString& kHintPart = *new TString("hint");
const TString& kTextPart = *new TString("text");
const TString& kSkipPart = *new TString("skip_tutorial");
const TString& kSkipTextPart = *new TString("txt_skip_tutorial");
const TString& kSkipFramePart = *new TString("skip_frame");

std::size_t ModalDepth() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetModalStack().size() : 0;
}

}  // namespace

TWindow* cWndOverlay::Creator() { return new cWndOverlay(); }

cWndOverlay::cWndOverlay() {
  SetSize(kOverlayWidth, kOverlayHeight);
  BindGlobals(WindowManagerState());
  TXmlNode document;
  document.ParseFile(TString(cHintManager::kFileName));
  ReadArrows(document);
}

cWndOverlay::cWndOverlay(const TXmlNode& document, lua_State* L) {
  SetSize(kOverlayWidth, kOverlayHeight);
  BindGlobals(L);
  ReadArrows(document);
}

cWndOverlay::~cWndOverlay() {
  bindings_.reset();
  if (cHintManager* manager = cHintManager::FindInstance(); manager && manager->GetOverlay() == this)
    manager->SetOverlay(nullptr);
  arrows_.clear();
}

void cWndOverlay::BindGlobals(lua_State* L) {
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  bindings_->Bind("HM_HintOkPress", this, &cWndOverlay::HM_HintOkPress);
  bindings_->Bind("HM_HintSkipPress", this, &cWndOverlay::HM_HintSkipPress);
  bindings_->Bind("HM_HideHint", this, &cWndOverlay::HM_HideHint);
  bindings_->Bind("HM_RestoreHint", this, &cWndOverlay::HM_RestoreHint);
  bindings_->Bind("HM_SetMouseProcessing", this, &cWndOverlay::HM_SetMouseProcessing);
}

void cWndOverlay::ReadArrows(const TXmlNode& document) {
  const TXmlNode* root = document.FindChild("hints");
  const TXmlNode* arrows = root ? root->FindChild("arrows") : nullptr;
  if (!arrows) {
    LogPrintf("hints: %s has no \"arrows\" element; there are no hint arrows", cHintManager::kFileName);
    return;
  }
  auto* walker = const_cast<TXmlNode*>(arrows);
  walker->ResetChildIterator();
  TString name;
  TXmlNode* child = nullptr;
  while (walker->NextChild(name, child)) {
    if (arrows_.count(name)) continue;  // the first declaration stands
    auto sprite = cAnimatedSpriteExt::Create(1);
    sprite->SetAnimatedTexture(child->GetAttribute("tex_name"));
    sprite->Play(child->GetAttribute("anim"));
    arrows_.emplace(name, std::move(sprite));
  }
}

TWindow* cWndOverlay::Part(const TString& name) {
  TWindow* part = FindChild(name, -1);
  if (!part && warned_.insert(name).second)
    LogPrintf("hints: the overlay has no window \"%s\" (scripts/hint.lua)", name);
  return part;
}

void cWndOverlay::SetPartVisible(const TString& name, bool visible) {
  if (TWindow* part = Part(name))
    part->SetFlags(visible ? (part->GetFlags() | kWindowVisible) : (part->GetFlags() & ~kWindowVisible));
}

void cWndOverlay::HideArrows() {
  for (auto& [name, arrow] : arrows_) {
    arrow->SetVisible(false);
    arrow->Pause(true, kAllLevels);
  }
}

bool cWndOverlay::CoveredNow() const {
  if (!current_) return false;
  if (modalDepth_ != kDepthUnknown && ModalDepth() > modalDepth_) return true;
  TWindowManager* wm = TWindowManager::GetInstance();
  // A garden's panel covers only while the garden is the screen on top (a
  // hint of the laboratory stands over the laboratory, whatever the garden
  // beneath it shows).
  return garden::CoveringPanel(wm ? wm->GetTopModal() : nullptr) != nullptr;
}

void cWndOverlay::ApplyCover() {
  covered_ = CoveredNow();
  if (panelWanted_) SetPartVisible(kHintPart, !covered_);
}

void cWndOverlay::NoteShownHint() {
  // What the frames show: a hint's panel shown and not covered. Hints that
  // come and go inside one call (the tutorial's skip closes them in turn)
  // are never drawn and never logged.
  const TString shown = current_ && panelWanted_ && !covered_ ? current_->GetName() : TString();
  if (shown == seenHint_) return;
  if (!seenHint_.IsEmpty()) LogPrintf("hints: \"%s\" gone", seenHint_);
  if (!shown.IsEmpty()) LogPrintf("hints: \"%s\" shown", shown);
  seenHint_ = shown;
  seenSince_ = GetPlatformTime();
  if (shown.IsEmpty())
    guardedHint_ = TString();
  else if (shown != guardedHint_)
    NoteCardInSight();
}

void cWndOverlay::NoteCardInSight() {
  // A card that came by itself takes no press of a hand already on its way
  // as it comes into sight (its OK is not pressed unread); beside it the
  // screen goes on. Shown over a covered screen, it comes when the cover
  // goes.
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* panel =
      cameByItself_ && current_ && panelWanted_ && !covered_ && windows ? Part(kHintPart) : nullptr;
  if (!panel) return;
  const TRect area = panel->GetScreenRect();
  windows->CameByItself(TString::Format("the card \"%s\"", current_->GetName()), &area);
  guardedHint_ = current_->GetName();
}

std::size_t cWndOverlay::DialogDepth() { return ModalDepth(); }

std::size_t cWndOverlay::CardDepth() const {
  return modalDepth_ == kDepthUnknown ? ModalDepth() : modalDepth_;
}

int64_t cWndOverlay::SightMs() const {
  if (!current_ || seenHint_.IsEmpty() || seenHint_ != current_->GetName() || !panelWanted_ || covered_)
    return -1;
  return static_cast<int64_t>(static_cast<uint32_t>(GetPlatformTime() - seenSince_));
}

void cWndOverlay::FollowClosedDialog() {
  if (!current_ || modalDepth_ == kDepthUnknown || ModalDepth() >= modalDepth_) return;
  modalDepth_ = ModalDepth();
  if (!cHintWrapper::CheckConditions(current_->GetActivation())) CloseAndShowNext();
}

void cWndOverlay::Draw() {
  // The cards' turns ran on the game's update (the hint manager's): this
  // frame shows what they left up. Without a manager of this overlay the
  // frame follows a closed dialog itself.
  if (cHintManager* manager = cHintManager::FindInstance(); !manager || manager->GetOverlay() != this)
    FollowClosedDialog();
  if (CoveredNow() != covered_) ApplyCover();
  TWindow::Draw();
  NoteShownHint();
}

void cWndOverlay::ShowHint(cHintWrapper* hint) {
  // The arrows are the card's own: a new card starts without the last one's,
  // and belongs to the screen on top as it is shown (a screen pushes its
  // dialog before it builds what asks for its cards), whenever the next
  // frame comes: a card shown on the laboratory just before its close was
  // handled is the laboratory's, and goes with it unless it still stands.
  // The card up shown again keeps its screen.
  const bool comes = hint && (hint != current_ || !panelWanted_);
  if (hint != current_) {
    ClearArrows();
    modalDepth_ = hint ? ModalDepth() : kDepthUnknown;
  }
  current_ = hint;
  if (!hint) return;
  panelWanted_ = true;
  if (TWindow* panel = Part(kHintPart)) {
    // The whole panel lies on the screen, also for a hint placed near an
    // edge (beside a flower at the garden's border, say).
    const int w = panel->GetWidth(), h = panel->GetHeight();
    const int x = std::clamp(hint->GetX() - w / 2, 0, std::max(0, GetWidth() - w));
    const int y = std::clamp(hint->GetY() - h / 2, 0, std::max(0, GetHeight() - h));
    panel->SetPosition(x, y);
  }
  if (comes) {
    TWindowManager* windows = TWindowManager::GetInstance();
    cameByItself_ = !windows || !windows->InPlayerInput();
  }
  ApplyCover();
  if (comes) NoteCardInSight();
  if (TWindow* textWindow = Part(kTextPart)) {
    if (TText* text = textWindow->CastToText())
      text->SetText(hint->GetText());
    else if (warned_.insert(TString("text is not a text window")).second)
      LogWrite("hints: the overlay's window \"text\" is not a text window (scripts/hint.lua)");
  }
  SetPartVisible(kSkipPart, hint->HasSkip());
  SetPartVisible(kSkipTextPart, hint->HasSkip());
  SetPartVisible(kSkipFramePart, hint->HasClose());
}

void cWndOverlay::ClearHint() {
  panelWanted_ = false;
  covered_ = false;
  SetPartVisible(kHintPart, false);
  HideArrows();
  shown_.clear();
  current_ = nullptr;
}

void cWndOverlay::MoveArrow(const TString& name, int x, int y) {
  auto it = arrows_.find(name);
  if (it != arrows_.end()) it->second->SetPositionPoint(TPoint(x, y));
}

void cWndOverlay::ClearArrows() {
  HideArrows();
  shown_.clear();
}

void cWndOverlay::ShowArrow(const TString& name, int x, int y, float angle) {
  auto it = arrows_.find(name);
  if (it == arrows_.end()) {
    if (warned_.insert(TString("arrow ") + name).second)
      LogPrintf("hints: no arrow \"%s\" is declared in %s; not shown", name, cHintManager::kFileName);
    return;
  }
  cAnimatedSpriteExt& arrow = *it->second;
  arrow.SetPositionPoint(TPoint(x, y));
  arrow.SetRotation(angle * kPi / 180.0f);
  arrow.SetVisible(true);
  arrow.Pause(false, kAllLevels);
  shown_.push_back(name);
}

void cWndOverlay::HM_HintOkPress() {
  if (!current_) return;
  cHintManager* manager = cHintManager::FindInstance();
  if (manager && manager->GetOverlay() != this) manager = nullptr;
  // The player's answer: what it closes goes at once.
  if (manager) manager->Answering(true);
  cHintWrapper* answered = current_;
  RunGameScript(answered->GetCloseCommand());
  // The card answered tests its own conditions again (its close command may
  // have changed a variable quietly, or one it does not listen to).
  if (current_ == answered) answered->Retest();
  if (manager) {
    manager->Answering(false);
    manager->ShowNext();
  }
}

void cWndOverlay::HM_HintSkipPress() {
  if (!current_) return;
  RunGameScript(current_->GetSkipCommand());
  CloseAndShowNext();
}

void cWndOverlay::CloseAndShowNext() {
  cHintManager* manager = cHintManager::FindInstance();
  if (manager && manager->GetOverlay() == this) {
    manager->ClearHint();
    manager->ShowNext();
  } else {
    ClearHint();
  }
}

void cWndOverlay::HM_HideHint() {
  if (cCursorManager* cursor = cCursorManager::FindInstance(); cursor && cursor->GetAuraSprite())
    cursor->GetAuraSprite()->SetVisible(false);
  if (!current_) return;
  panelWanted_ = false;
  SetPartVisible(kHintPart, false);
  HideArrows();
}

void cWndOverlay::HM_RestoreHint() {
  if (cCursorManager* cursor = cCursorManager::FindInstance(); cursor && cursor->GetAuraSprite())
    cursor->GetAuraSprite()->SetVisible(cursor->GetMightTimeLeft() > 0.0f);
  if (!current_) return;
  current_->Activate();
  if (!current_) return;  // the activation command cleared the overlay
  panelWanted_ = true;
  ApplyCover();
  // Copied: the list is the overlay's, and a command the activation ran may
  // have cleared it.
  const std::vector<TString> shown = shown_;
  for (const TString& name : shown) {
    auto it = arrows_.find(name);
    if (it == arrows_.end()) continue;
    it->second->SetVisible(true);
    it->second->Pause(false, kAllLevels);
  }
}

// The garden's objects hear the mouse through the overlay while it is asked
// to pass it on; the windows below hear it in every case.
bool cWndOverlay::OnMouseDown(const TPoint* point) {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (mouseProcessing_ && objects && point) objects->OnMouseDown(*point);
  return false;
}

bool cWndOverlay::OnMouseUp(const TPoint* point) {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (mouseProcessing_ && objects && point) objects->OnMouseUp(*point);
  return false;
}

bool cWndOverlay::OnMouseMove(const TPoint* point) {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (mouseProcessing_ && objects && point) objects->OnMouseMove(*point);
  return false;
}

void cWndOverlay::PostDraw() {
  if (TRenderer::GetExistingInstance()) {
    TBegin2dGuard guard;
    if (guard.Began()) {
      const TDrawSpec neutral;
      if (!covered_)
        for (auto& [name, arrow] : arrows_) arrow->Draw(neutral, kAllLevels);
    }
  }
  // The tips beside the pointer (raised windows) stand over the arrows.
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->DrawRaised();
  // The cursor comes last of everything drawn in a frame.
  if (cCursorManager* cursor = cCursorManager::FindInstance()) cursor->Draw();
}
