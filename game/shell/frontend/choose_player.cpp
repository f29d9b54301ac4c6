/*
 * Shows the stored players in pages of ten and turns the checked button back into a player index.
 * The methods share first_, the index behind "button0": PostCreate sets it from the current
 * player, ShowPlayerPage moves it, SetPlayerChoices corrects it and sends that page's names to the
 * script, and GetCurrentSelectedUser adds the button's number to it. It is kept a multiple of ten,
 * so a page starts at 0, 10, 20 and so on.
 */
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

// Each name is followed by a comma, the last one too, which a Lua table allows; no names give
// "{}". For current 12, count 13 and first 10 the call ends in ", 10 )"; for the first page that
// argument is left out.
TString PlayerChoicesCall(int current, int count, const std::vector<TString>& names, int first) {
  TString table = "{";
  for (const TString& name : names) table += ScriptStringLiteral(name) + ",";
  table += "}";
  if (first != 0)
    return TString::Format("UpdatePlayerChoices( %d, %d, %s, %d )", current, count, table, first);
  return TString::Format("UpdatePlayerChoices( %d, %d, %s )", current, count, table);
}

TChoosePlayer::TChoosePlayer() {
  if (TWindowScript* script = WindowScript()) {
    bindings_ = std::make_unique<TLuaBindingScope>(script->GetState());
    bindings_->Bind("SetPlayerChoices", this, &TChoosePlayer::SetPlayerChoices);
    bindings_->Bind("GetCurrentSelectedUser", this, &TChoosePlayer::GetCurrentSelectedUser);
    bindings_->Bind("GetSelectedPlayerName", this, &TChoosePlayer::GetSelectedPlayerName);
    bindings_->Bind("SetShadowLabel", this, &TChoosePlayer::SetShadowLabel);
    bindings_->Bind("ShowPlayerPage", this, &TChoosePlayer::ShowPlayerPage);
  }
}

TChoosePlayer::~TChoosePlayer() { bindings_.reset(); }

void TChoosePlayer::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  // The page of the current player first.
  if (cProfileManager* profiles = cProfileManager::GetInstance()) {
    const int current = profiles->GetCurrentUser();
    // Integer division drops the remainder: player 23 gives 23 / 10 * 10 = 20. A current index of
    // 0 or below gives the first page.
    first_ = current > 0 ? current / kPlayerButtons * kPlayerButtons : 0;
  }
  SetPlayerChoices();
  SetTimer(kRedrawMs, true, true, false);
}

// Run by the timer from PostCreate; returning true keeps that timer going.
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
  // Asked for on each call, since the number may have changed since first_ was set. The last page
  // is worked out from count - 1 so that a full page is not followed by an empty one: with 20
  // players left and first_ at 20, it becomes 19 / 10 * 10 = 10.
  const int count = profiles->GetNumUsers();
  // A page past the players (some were removed) goes back to the last one.
  if (first_ >= count) first_ = count > 0 ? (count - 1) / kPlayerButtons * kPlayerButtons : 0;
  if (first_ < 0) first_ = 0;
  if (count > kPlayerButtons)
    LogPrintf("TChoosePlayer: %d players are stored; players %d to %d have the buttons", count, first_ + 1,
              std::min(count, first_ + kPlayerButtons));
  std::vector<TString> names;
  for (int user = first_; user < std::min(count, first_ + kPlayerButtons); ++user)
    names.push_back(profiles->GetUserName(user));
  script->DoLuaString(PlayerChoicesCall(profiles->GetCurrentUser(), count, names, first_));
}

void TChoosePlayer::ShowPlayerPage(int step) {
  cProfileManager* profiles = cProfileManager::GetInstance();
  const int count = profiles ? profiles->GetNumUsers() : 0;
  const int last = count > 0 ? (count - 1) / kPlayerButtons * kPlayerButtons : 0;
  // Worked out in 64 bits because step comes from the script, and a large one times ten would
  // overflow an int before the clamp. With 23 players, five pages on from 10 wants 60 and is held
  // to 20.
  const long long wanted = static_cast<long long>(first_) + static_cast<long long>(step) * kPlayerButtons;
  first_ = static_cast<int>(std::clamp<long long>(wanted, 0, last));
  SetPlayerChoices();
}

int TChoosePlayer::GetCurrentSelectedUser() {
  // A missing child, or one that is no button, is passed over. With no players stored the result
  // is still first_, so it need not name an existing player.
  for (int i = 0; i < kPlayerButtons; ++i) {
    TWindow* child = FindChild(TString::Format("button%d", i), -1);
    TButton* button = child ? child->CastToButton() : nullptr;
    if (button && button->IsOn()) return first_ + i;
  }
  return first_;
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
