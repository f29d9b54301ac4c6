// cButtonExt ("ButtonExt"): the engine button driven by a control.
//
// The button has the control's life cycle (state curves, state handlers,
// the active flag, commands by name) and stays centred on the control's
// position, updated by a 10 ms window timer. It is inactive until a
// kControlActivate names it: until then presses and releases are taken
// without any effect, and moves are ignored. Over an active button each
// move posts kButtonMouseMove (1012). The button keeps whether it is
// hovered, and the game's cursor shows the hand while it is (window_hand.h:
// the cursor is chosen in one place, not by the button); a hovered button
// that loses the mouse (or goes away, or is deactivated) posts
// kButtonHoverLost (1010).
#pragma once

#include "engine/ui/text_window.h"
#include "game/framework/ui/control.h"

class cButtonExt : public TButton, public cControl {
 public:
  cButtonExt() = default;
  ~cButtonExt() override;

  static TWindow* Creator() { return new cButtonExt(); }
  static TWindowClassId GetCreator() { return &cButtonExt::Creator; }
  const char* ClassName() const override { return "cButtonExt"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cButtonExt::Creator || TButton::IsKindOf(id);
  }

  // The button's, then the control settings and the 10 ms timer.
  void PostCreate(TWindowStyle* style) override;
  // One control tick, then the window centred on the control; always true.
  bool Update() override;
  // The window's messages and the control's: with this window's name, 1007
  // shows and 1008 hides the window, other kinds are the control's
  // commands.
  bool OnMessage(TMessage* message) override;
  bool HandleMessage(TMessage* message) override { return OnMessage(message); }

  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;
  bool OnMouseLeave() override;
  void OnStateChanged(int newState, int oldState) override;

  // The control's, then the mouse leaves: no hover look or hand is kept.
  void Deactivate() override;
  // The window's top-left to (x - width, y - height), plus the base
  // position while the running curve is relative to it.
  void SetPosition(int x, int y) override;

  bool IsHovered() const { return hovered_; }

 private:
  bool hovered_ = false;
};
