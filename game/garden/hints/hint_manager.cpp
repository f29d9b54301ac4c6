#include "game/garden/hints/hint_manager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/files/xml.h"
#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/garden/hints/overlay.h"

namespace {

cHintManager* gInstance = nullptr;
bool gExitHookRegistered = false;

void ExitHook() { cHintManager::Destroy(); }

cHintManager* Install(cHintManager* manager) {
  gInstance = manager;
  if (!gExitHookRegistered) {
    gExitHookRegistered = true;
    std::atexit(ExitHook);
  }
  return gInstance;
}

// The reader keeps comments (and declarations) as childless elements named
// after their opening ("!--", "?xml"): they are no tutorials and no hints.
bool IsMarkup(const TString& name) { return name.CStr()[0] == '!' || name.CStr()[0] == '?'; }

}  // namespace

lua_State* WindowManagerState() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

cHintManager* cHintManager::Create() {
  if (gInstance) return gInstance;
  TXmlNode document;
  document.ParseFile(TString(kFileName));
  return Install(new cHintManager(document, WindowManagerState()));
}

cHintManager* cHintManager::CreateFrom(const TXmlNode& document, lua_State* L) {
  if (gInstance) return gInstance;
  return Install(new cHintManager(document, L));
}

cHintManager* cHintManager::GetInstance() { return gInstance ? gInstance : Create(); }

cHintManager* cHintManager::FindInstance() { return gInstance; }

void cHintManager::Destroy() {
  cHintManager* doomed = gInstance;
  gInstance = nullptr;
  delete doomed;
}

cHintManager::cHintManager(const TXmlNode& document, lua_State* L) {
  Read(document);
  if (L) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("HM_ForceHint", this, &cHintManager::HM_ForceHint);
    bindings_->Bind("HM_ShowArrow", this, &cHintManager::HM_ShowArrow);
  }
}

cHintManager::~cHintManager() {
  // Scripts lose the functions first, then the hints go (each leaves the
  // store's listener lists on its way out).
  bindings_.reset();
  if (overlay_) overlay_->ForgetHints();
  hints_.clear();
}

void cHintManager::Read(const TXmlNode& document) {
  const TXmlNode* root = document.FindChild("hints");
  const TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  if (!tutorials) {
    LogPrintf("hints: %s has no \"%s\" element; there are no hints", kFileName, root ? "tutorials" : "hints");
    return;
  }
  auto* tutorialWalker = const_cast<TXmlNode*>(tutorials);
  tutorialWalker->ResetChildIterator();
  TString tutorialName;
  TXmlNode* tutorial = nullptr;
  while (tutorialWalker->NextChild(tutorialName, tutorial)) {
    if (IsMarkup(tutorialName)) continue;
    const TString skipCommand = tutorial->GetAttribute("cmd_on_skip_tutorial");
    tutorial->ResetChildIterator();
    TString hintName;
    TXmlNode* hint = nullptr;
    while (tutorial->NextChild(hintName, hint)) {
      if (IsMarkup(hintName)) continue;
      const char* missing = !hint->FindChild("activation")          ? "activation"
                            : !hint->FindChild("deactivation")      ? "deactivation"
                            : !hint->FindChild("scripted_responce") ? "scripted_responce"
                                                                    : nullptr;
      if (missing) {
        LogPrintf("hints: the hint \"%s\" has no \"%s\" element; it is skipped", hintName, missing);
        continue;
      }
      hints_.push_back(std::make_unique<cHintWrapper>(this, *hint, skipCommand));
    }
  }
}

void cHintManager::ShowHint(cHintWrapper* hint) {
  if (overlay_) overlay_->ShowHint(hint);
}

void cHintManager::ClearHint() {
  if (overlay_) overlay_->ClearHint();
}

cHintWrapper* cHintManager::FindHint(const TString& name) const {
  for (const auto& hint : hints_)
    if (hint->GetName() == name) return hint.get();
  return nullptr;
}

void cHintManager::HM_ForceHint(TString name, int x, int y) {
  cHintWrapper* hint = FindHint(name);
  if (!hint) return;
  hint->SetPosition(x, y);
  ShowHint(hint);
  hint->Activate();
}

void cHintManager::GardenHintPlace(int targetX, int& x, int& y) {
  // The band between the quest scrolls (to x 190) and the storage gauge
  // (from x 710): the panel's left edge from 190, its right edge to 700.
  constexpr int kLeft = 190 + kPanelWidth / 2;
  constexpr int kRight = 700 - kPanelWidth / 2;
  x = std::clamp(targetX, kLeft, kRight);
  y = kPanelHeight / 2;
}

void cHintManager::ForceGardenHint(const TString& name, int targetX) {
  int x = 0, y = 0;
  GardenHintPlace(targetX, x, y);
  HM_ForceHint(name, x, y);
}

void cHintManager::HM_ShowArrow(TString name, int x, int y, float angle) {
  if (overlay_) overlay_->ShowArrow(name, x, y, angle);
}

void cHintManager::SetAsideForDay() {
  cHintWrapper* showing = overlay_ ? overlay_->GetCurrentHint() : nullptr;
  asideForDay_ = showing ? showing->GetName() : TString();
  ClearHint();
}

void cHintManager::ResumeAfterDay() {
  const TString name = asideForDay_;
  asideForDay_ = TString();
  cHintWrapper* hint = name.IsEmpty() ? nullptr : FindHint(name);
  if (!hint || hint->GetState() != cHintWrapper::kShown ||
      !cHintWrapper::CheckConditions(hint->GetActivation()))
    return;
  ShowHint(hint);
  for (const cHintArrow& arrow : hint->GetArrows())
    HM_ShowArrow(arrow.name, arrow.x, arrow.y, arrow.rotation);
}

void cHintManager::EndOfDay() { ClearHint(); }

void cHintManager::CloseIfShowing(const TString& name) {
  cHintWrapper* showing = overlay_ ? overlay_->GetCurrentHint() : nullptr;
  if (showing && showing->GetName() == name) ClearHint();
}

void cHintManager::AttachHints() {
  asideForDay_ = TString();
  ClearHint();
  for (const auto& hint : hints_) hint->Attach();
}

void cHintManager::DetachHints() {
  ClearHint();
  for (const auto& hint : hints_) hint->Detach();
}
