// Three window types of the social screens:
// - TFXWindow ("FBFXWindow"): plays a script-defined effect (TFxSprite),
//   advanced every 20 ms of its modal window's clock, so that a paused
//   modal window pauses the effect.
// - TImageFB ("FBBitmap"): a picture stretched to the window, whose size
//   always comes from the style, never from the picture.
// - TTextEditFB ("FBTextEdit"): a text entry that may clear its initial
//   hint text at the first click or key, plays one of four typing sounds
//   per character, and shows a named window of its modal window while it
//   holds text.
#pragma once

#include <memory>

#include "engine/core/random.h"
#include "engine/core/tstring.h"
#include "engine/files/asset_manager.h"
#include "engine/ui/image_window.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/window.h"

class TWindowScript;

namespace CWFacebook {

class TFxSprite;

class TFXWindow : public TWindow {
 public:
  static constexpr int kTimerMs = 20;

  TFXWindow();
  ~TFXWindow() override;

  static TWindow* Creator() { return new TFXWindow(); }
  static TWindowClassId GetCreator() { return &TFXWindow::Creator; }
  const char* ClassName() const override { return "TFXWindow"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TFXWindow::Creator || TWindow::IsKindOf(id);
  }

  // Makes the effect from "fx" (offering CreateFx), places its particles at
  // ("posx", "posy"), adds "spriteflags" to its draw flags and arms the
  // 20 ms timer.
  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
  // The first firing takes the modal clock's time; later ones advance the
  // effect by the time since the last.
  bool Update() override;

  const std::shared_ptr<TFxSprite>& GetEffect() const { return effect_; }
  uint32_t GetLastTime() const { return lastTime_; }

 private:
  std::shared_ptr<TFxSprite> effect_;
  uint32_t lastTime_ = 0;
};

class TImageFB : public TImage {
 public:
  TImageFB() : TImage(true) {}
  ~TImageFB() override;

  static TWindow* Creator() { return new TImageFB(); }
  static TWindowClassId GetCreator() { return &TImageFB::Creator; }
  const char* ClassName() const override { return "TImageFB"; }
  bool IsKindOf(TWindowClassId id) const override { return id == &TImageFB::Creator || TImage::IsKindOf(id); }

  void Init(TWindowStyle* style) override;
  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
};

class TTextEditFB : public TTextEdit {
 public:
  // Printed with the sound number 1 to 4.
  static constexpr const char* kTypingSoundPattern = "facebook/common/sfx_typing_%02d.ogg?group=1000";

  TTextEditFB();
  ~TTextEditFB() override;

  static TWindow* Creator() { return new TTextEditFB(); }
  static TWindowClassId GetCreator() { return &TTextEditFB::Creator; }
  const char* ClassName() const override { return "TTextEditFB"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TTextEditFB::Creator || TTextEdit::IsKindOf(id);
  }

  void Init(TWindowStyle* style) override;
  void PostCreate(TWindowStyle* style) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnText(TString text) override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  bool OnEdit(int kind, int character) override;

  // Shows the enable window when the text will hold length + change
  // characters, more than none; hides it otherwise.
  void UpdateEnableWindow(int change);

  bool IsCleared() const { return cleared_; }
  const TString& GetEnableWindowName() const { return enableWindow_; }
  // The number (1 to 4) of the last typing sound chosen, 0 before any.
  int GetLastSoundNumber() const { return lastSound_; }
  TMersenneTwister& GetRandom() { return random_; }

 private:
  // The first key or click of an entry with "clearinitial" empties it.
  void ClearOnce();
  // After an edit: the enable window follows the text as it now is.
  void SyncEnableWindow() { UpdateEnableWindow(0); }

  TAssetMap sounds_;
  TMersenneTwister random_;
  bool cleared_ = true;
  TString enableWindow_;
  int lastSound_ = 0;
  // Sounds found missing (bit n for sound n), each logged once.
  unsigned reportedMissing_ = 0;
};

// Registers "FBFXWindow", "FBBitmap" and "FBTextEdit" with the script.
void RegisterEffectWindowTypes(TWindowScript* script);

}  // namespace CWFacebook
