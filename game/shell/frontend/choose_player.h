// TChoosePlayer ("ChoosePlayerWindow"): the window of the player choice
// dialog. Its buttons and texts come from the dialog's script; the window
// hands the script the players when it is built, answers which of the (at
// most ten) player buttons "button0" .. "button9" is checked and that
// player's name, sets a "shadow_label" text, and redraws every 20 ms.
//
// It binds the script globals "SetPlayerChoices", "GetCurrentSelectedUser",
// "GetSelectedPlayerName" and "SetShadowLabel" (child name, text), which
// reach the dialog made last; they go when it goes. The script defines
// UpdatePlayerChoices(current, count, names).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TLuaBindingScope;

// The most player buttons a dialog has.
inline constexpr int kPlayerButtons = 10;

// The script text that hands the players to the dialog's script:
// "UpdatePlayerChoices( current, count, { 'name', ... } )" with each name a
// string literal that gives back exactly its bytes and runs nothing else.
TString PlayerChoicesCall(int current, int count, const std::vector<TString>& names);

class TChoosePlayer : public TWindow {
 public:
  TChoosePlayer();
  ~TChoosePlayer() override;

  static TWindow* Creator() { return new TChoosePlayer(); }
  static TWindowClassId GetCreator() { return &TChoosePlayer::Creator; }
  const char* ClassName() const override { return "TChoosePlayer"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TChoosePlayer::Creator || id == &TWindow::Creator;
  }

  // The window's own set-up, then the players to the script and the
  // redraw timer.
  void PostCreate(TWindowStyle* style) override;
  // Asks for a redraw; true.
  bool Update() override;

  // Runs UpdatePlayerChoices with the current player, the number of
  // players and the first ten names.
  void SetPlayerChoices();
  // The first checked button "button0" .. "button9"; 0 when none is.
  int GetCurrentSelectedUser();
  // That player's name; empty when the player does not exist.
  TString GetSelectedPlayerName();
  // The text of the "shadow_label" below the named child; nothing when
  // either is missing or the label is not a text window.
  void SetShadowLabel(const TString& child, const TString& text);

 private:
  std::unique_ptr<TLuaBindingScope> bindings_;
};
