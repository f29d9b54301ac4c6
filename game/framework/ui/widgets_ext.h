// Small game widgets on top of the engine's button, slider and text:
//
// - cButtonCursor ("Button_cr"): a button over which the game's cursor shows
//   the hand (it keeps whether the mouse is over it; window_hand.h).
// - cSliderExt ("SliderExt"): a slider that plays its test sound ("sound_test")
//   at the slider's value when the thumb is let go, so the player hears the
//   volume being chosen; "<name>_GetValue" gives scripts its value.
// - cTextVisual ("TextVisual"): a label with a per-window script function
//   "<name>_SetText", and a script function ("context_change") called with
//   (name, old value, new value) when one of its watched game variables
//   ("context") changes.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/ui/image_window.h"
#include "engine/ui/text_window.h"
#include "game/framework/vars/context_manager.h"

class TLuaBindingScope;
class TLuaFunction;
class TSound;

class cButtonCursor : public TButton {
 public:
  cButtonCursor() = default;
  ~cButtonCursor() override;

  static TWindow* Creator() { return new cButtonCursor(); }
  static TWindowClassId GetCreator() { return &cButtonCursor::Creator; }
  const char* ClassName() const override { return "cButtonCursor"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cButtonCursor::Creator || TButton::IsKindOf(id);
  }

  // Presses and releases are the button's, and always taken.
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  // The button's, then passed on.
  bool OnMouseMove(const TPoint* point) override;
  // The button's; it is no longer hovered.
  bool OnMouseLeave() override;
  // Entering the hover state makes it hovered: the game's cursor shows the
  // hand while it is (window_hand.h).
  void OnStateChanged(int newState, int oldState) override;

  bool IsHovered() const { return hovered_; }

 private:
  bool hovered_ = false;
};

class cSliderExt : public TSlider {
 public:
  cSliderExt() = default;
  ~cSliderExt() override;

  static TWindow* Creator() { return new cSliderExt(); }
  static TWindowClassId GetCreator() { return &cSliderExt::Creator; }
  const char* ClassName() const override { return "cSliderExt"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cSliderExt::Creator || TSlider::IsKindOf(id);
  }

  void Init(TWindowStyle* style) override;
  // Plays the test sound at the slider's value (when there is one), then
  // the slider's own release (kSliderMouseUp).
  bool OnMouseUp(const TPoint* point) override;

  const TString& GetTestSoundName() const { return soundName_; }
  const std::shared_ptr<TSound>& GetTestSound() const { return sound_; }

 private:
  float ScriptGetValue() { return GetValue(); }

  TString soundName_;
  std::shared_ptr<TSound> sound_;
  // "<name>_GetValue": the slider's value for dialog scripts.
  std::unique_ptr<TLuaBindingScope> bindings_;
};

class cTextVisual : public TText, public cContextListener {
 public:
  cTextVisual();
  ~cTextVisual() override;

  static TWindow* Creator() { return new cTextVisual(); }
  static TWindowClassId GetCreator() { return &cTextVisual::Creator; }
  const char* ClassName() const override { return "cTextVisual"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cTextVisual::Creator || TText::IsKindOf(id);
  }

  void Init(TWindowStyle* style) override;
  // Calls "context_change" (name, old, new), protected; errors go to _ALERT.
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  const std::vector<TString>& GetContextNames() const { return contexts_; }
  bool HasContextFunction() const { return onChange_ != nullptr; }

 private:
  // What "<name>_SetText" calls.
  void ScriptSetText(const TString& text) { SetText(text); }

  std::vector<TString> contexts_;
  // Shared so that a call that destroys this visual keeps the function
  // alive until the call returns.
  std::shared_ptr<TLuaFunction> onChange_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
