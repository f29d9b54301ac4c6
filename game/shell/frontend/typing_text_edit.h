// TCustomTextEdit: the game's single-line text entry, registered under the
// engine's own type name "TextEdit", so every entry a dialog makes is one.
//
// On top of the engine's entry it plays one of three typing clicks for
// every character accepted (chosen by its own random generator from the
// generator's fixed seed, so each entry clicks the same sequence in every
// run), can clear an initial prompt at the first click or key, and shows a
// named window of its modal window only while it holds text.
//
// Style keys besides the engine entry's: "clearinitial" (boolean, false:
// the first click or key empties the entry when true) and "enablewindow"
// (the name of the window that follows whether the entry holds text).
#pragma once

#include <cstdint>

#include "engine/core/random.h"
#include "engine/core/tstring.h"
#include "engine/files/asset_manager.h"
#include "engine/ui/text_edit.h"

class TCustomTextEdit : public TTextEdit {
 public:
  static constexpr int kSoundCount = 3;
  // Printed with the sound number 1 to 3.
  static constexpr const char* kSoundPattern = "audio/sfx/main_menu/typing%d.ogg?group=1000";

  TCustomTextEdit();
  ~TCustomTextEdit() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &TCustomTextEdit::Creator; }
  const char* ClassName() const override { return "TCustomTextEdit"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TTextEdit::IsKindOf(id); }

  void Init(TWindowStyle* style) override;
  // Takes the keyboard focus; the first click of an entry with a prompt
  // clears it (handled), later clicks go to the text window's handling.
  bool OnMouseUp(const TPoint* point) override;
  // The prompt goes before the entry handles the key, and the enable
  // window follows the text the key left.
  bool OnText(TString text) override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  bool OnEdit(int kind, int character) override;

  // The sound name of a number (1 to 3).
  static TString SoundName(int number);

  bool IsCleared() const { return cleared_; }
  const TString& GetEnableWindowName() const { return enableWindow_; }
  // The number (1 to 3) of the last typing sound chosen; 0 before any.
  int GetLastSoundNumber() const { return lastSound_; }

 private:
  void ClearOnce();
  // Shows the enable window while the entry holds text, hides it otherwise.
  void SyncEnableWindow();

  TAssetMap sounds_;
  TMersenneTwister random_;
  bool cleared_ = true;
  TString enableWindow_;
  int lastSound_ = 0;
  // Bit n: sound n was found missing (logged once).
  unsigned reportedMissing_ = 0;
};
