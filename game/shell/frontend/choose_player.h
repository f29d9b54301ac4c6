// TChoosePlayer ("ChoosePlayerWindow"): the window of the player choice
// dialog. Its buttons and texts come from the dialog's script; the window
// hands the script the players when it is built, answers which of the (at
// most ten) player buttons "button0" .. "button9" is checked and that
// player's name, sets a "shadow_label" text, and redraws every 20 ms.
//
// More than ten stored players (a preferences file from elsewhere, or one
// written by hand) are shown ten at a time: the buttons stand for the
// players of the page shown, which starts at the current player's page, and
// "ShowPlayerPage" (step) turns it; the checked button then names a player
// of that page, so Play and Remove reach every player.
//
// It binds the script globals "SetPlayerChoices", "GetCurrentSelectedUser",
// "GetSelectedPlayerName", "SetShadowLabel" (child name, text) and
// "ShowPlayerPage", which reach the dialog made last; they go when it goes.
// The script defines UpdatePlayerChoices(current, count, names, first),
// first being the index of the player of "button0" (given only when it is
// not 0).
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
TString PlayerChoicesCall(int current, int count, const std::vector<TString>& names, int first = 0);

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
  // players and the names of the page shown (the first ten unless another
  // page is shown).
  void SetPlayerChoices();
  // Shows the page step pages on (back when negative), within the players.
  void ShowPlayerPage(int step);
  // The player of the first checked button "button0" .. "button9" on the
  // page shown; its first player when none is checked.
  int GetCurrentSelectedUser();
  // The index of the player of "button0".
  int GetFirstShown() const { return first_; }
  // That player's name; empty when the player does not exist.
  TString GetSelectedPlayerName();
  // The text of the "shadow_label" below the named child; nothing when
  // either is missing or the label is not a text window.
  void SetShadowLabel(const TString& child, const TString& text);

 private:
  std::unique_ptr<TLuaBindingScope> bindings_;
  int first_ = 0;
};
