#include "game/shell/frontend/choose_player.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/script/binding.h"
#include "engine/script/script_literal.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/profiles/profile_manager.h"

namespace {

constexpr int kRedrawMs = 20;

TWindowScript* WindowScript() {
  TWindowManager* windows = TWindowManager::GetInstance();
  return windows ? windows->GetScript() : nullptr;
}

}  // namespace

TString PlayerChoicesCall(int current, int count, const std::vector<TString>& names) {
  TString table = "{";
  for (const TString& name : names) table += ScriptStringLiteral(name) + ",";
  table += "}";
  return TString::Format("UpdatePlayerChoices( %d, %d, %s )", current, count, table);
}

TChoosePlayer::TChoosePlayer() {
  if (TWindowScript* script = WindowScript()) {
    bindings_ = std::make_unique<TLuaBindingScope>(script->GetState());
    bindings_->Bind("SetPlayerChoices", this, &TChoosePlayer::SetPlayerChoices);
    bindings_->Bind("GetCurrentSelectedUser", this, &TChoosePlayer::GetCurrentSelectedUser);
    bindings_->Bind("GetSelectedPlayerName", this, &TChoosePlayer::GetSelectedPlayerName);
    bindings_->Bind("SetShadowLabel", this, &TChoosePlayer::SetShadowLabel);
  }
}

TChoosePlayer::~TChoosePlayer() { bindings_.reset(); }

void TChoosePlayer::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  SetPlayerChoices();
  SetTimer(kRedrawMs, true, true, false);
}

bool TChoosePlayer::Update() {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  return true;
}

void TChoosePlayer::SetPlayerChoices() {
  cProfileManager* profiles = cProfileManager::GetInstance();
  TWindowScript* script = WindowScript();
  if (!profiles || !script) {
    LogPrintf("TChoosePlayer: no %s; the players are not shown", profiles ? "window script" : "profiles");
    return;
  }
  const int count = profiles->GetNumUsers();
  if (count > kPlayerButtons)
    LogPrintf("TChoosePlayer: %d players are stored; only the first %d have a button", count, kPlayerButtons);
  std::vector<TString> names;
  for (int user = 0; user < std::min(count, kPlayerButtons); ++user)
    names.push_back(profiles->GetUserName(user));
  script->DoLuaString(PlayerChoicesCall(profiles->GetCurrentUser(), count, names));
}

int TChoosePlayer::GetCurrentSelectedUser() {
  for (int i = 0; i < kPlayerButtons; ++i) {
    TWindow* child = FindChild(TString::Format("button%d", i), -1);
    TButton* button = child ? child->CastToButton() : nullptr;
    if (button && button->IsOn()) return i;
  }
  return 0;
}

TString TChoosePlayer::GetSelectedPlayerName() {
  cProfileManager* profiles = cProfileManager::GetInstance();
  return profiles ? profiles->GetUserName(GetCurrentSelectedUser()) : TString();
}

void TChoosePlayer::SetShadowLabel(const TString& child, const TString& text) {
  TWindow* holder = FindChild(child, -1);
  TWindow* label = holder ? holder->FindChild(TString("shadow_label"), -1) : nullptr;
  if (TText* shadow = label ? label->CastToText() : nullptr) shadow->SetText(text);
}
