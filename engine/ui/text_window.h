// TText, the label and paragraph window, and TButton, the push, toggle and
// radio button.
//
// A TText owns one laid-out text (TTextGraphic) drawn inside its rectangle;
// links in the text name buttons of the same modal window, and clicking one
// presses that button. A TButton is a layered window whose four layers hold
// its pictures (normal, pressed, hover, and for toggles the "on" hover);
// children added after Init (a "label" text) go into every layer. A press
// posts kButtonPress (and kCloseWindow for close buttons) and runs the
// button's action; buttons with a script command run it through the window
// script.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window.h"

class TLuaFunction;
class TSound;
class TTexture;
class TTextGraphic;

class TText : public TWindow {
 public:
  explicit TText(bool pass1 = false);
  ~TText() override;

  static TWindow* Creator() { return new TText(false); }
  static TWindowClassId GetCreator() { return &TText::Creator; }
  const char* ClassName() const override { return "TText"; }
  bool IsKindOf(TWindowClassId id) const override { return id == &TText::Creator || TWindow::IsKindOf(id); }
  TText* CastToText() override { return this; }

  void Init(TWindowStyle* style) override;
  void Draw() override;
  void SetScrollFraction(float fraction, int how) override;
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;
  bool OnMouseLeave() override;

  virtual void SetText(const TString& text);
  virtual TString GetText() const;

  void SetColor(const TColor& color);
  void SetAlpha(float alpha) { alpha_ = alpha; }
  float GetAlpha() const { return alpha_; }
  void SetScale(float scale) { scale_ = scale; }
  TRect MeasureText() const;
  int GetLineCount() const;
  void SetRotation(float degrees, int originX, int originY);
  int GetInset() const { return inset_; }
  // The laid-out text (none until Init found a size).
  TTextGraphic* GetTextGraphic() const { return text_; }

  // Label translation: "#word" shows "word", digits and points stay, any
  // other label is looked up in the string table.
  static TString TranslateLabel(const TString& label);

 protected:
  // The text as Init sets it (TTextEdit keeps its own copy first).
  virtual void SetInitialText(const TString& text) { SetText(text); }

 private:
  TTextGraphic* text_ = nullptr;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int inset_ = 0;
  float scrollOffset_ = 0.5f;
  TString pressedLink_;
};

enum : int { kButtonPush = 0, kButtonToggle = 1, kButtonRadio = 2 };
enum : int { kButtonNormal = 0, kButtonPressed = 1, kButtonHover = 2, kButtonClicked = 3 };
// Button flag bits (kButtonDefault and kButtonCancel come with the modal window).
enum : int { kButtonSendToParent = 1, kButtonOn = 2, kButtonClose = 4 };

class TButton : public TLayeredWindow {
 public:
  class Action {
   public:
    virtual ~Action() = default;
    virtual void Run(TButton* button) = 0;
  };
  // Runs a script function through the window script, with a
  // kCommandOnly message "LuaAction:<name>".
  class LuaAction : public Action {
   public:
    explicit LuaAction(std::unique_ptr<TLuaFunction> function);
    ~LuaAction() override;
    void Run(TButton* button) override;
    const TLuaFunction* GetFunction() const { return function_.get(); }

   private:
    std::unique_ptr<TLuaFunction> function_;
  };

  TButton();
  ~TButton() override;

  static TWindow* Creator() { return new TButton(); }
  static TWindowClassId GetCreator() { return &TButton::Creator; }
  const char* ClassName() const override { return "TButton"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TButton::Creator || TLayeredWindow::IsKindOf(id);
  }
  TButton* CastToButton() override { return this; }

  bool OnActivate() override;
  void Init(TWindowStyle* style) override;
  void PostCreate(TWindowStyle* style) override;
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;
  bool OnMouseLeave() override;
  virtual bool Click();
  virtual void OnStateChanged(int newState, int oldState);
  virtual void SetState(int state);

  int GetState() const { return state_; }
  void SetType(int type) { type_ = type & 0xF; }
  int GetType() const { return type_; }
  // Style bits: 1 group start, 2 send to parent, 4 close, 8 default,
  // 16 cancel; only added.
  void SetButtonFlags(int styleBits);
  int GetButtonFlags() const { return flags_; }
  bool IsOn() const { return (flags_ & kButtonOn) != 0; }
  void Toggle();
  void SetToggleState(bool on);
  // True when the press took the button out of the window tree.
  bool Press();
  void SetAction(Action* action);
  Action* GetAction() const { return action_.get(); }
  void SetSound(int slot, const TString& name);
  void SetMask(const std::shared_ptr<TTexture>& texture);
  bool HasMask() const { return !mask_.empty(); }
  bool IsMaskedOut(const TPoint* point);

 private:
  int type_ = kButtonPush;
  int state_ = kButtonNormal;
  int flags_ = 0;
  std::unique_ptr<Action> action_;
  std::shared_ptr<TSound> sounds_[3];
  std::vector<uint32_t> mask_;
  int maskWidth_ = 0, maskHeight_ = 0;
};

// Gives modal windows their way to buttons (hot keys, Enter, Escape).
void InstallButtonOps();
