// cButtonSell ("BtnSell"): a picture button holding two smaller picture
// buttons, one that sells a single item and one that sells every item of
// a kind.
//
// Only the outer button is a game object of the object manager: after it is
// built it takes its two inner buttons, the children named like it followed
// by "_sell_1" and "_sell_all", off the manager and hands them the pointer
// itself. Its hit test follows the pointer from one inner button to the
// other (leave to the one left, enter to the one reached) without the outer
// button ever being left, and its press and release go to the inner button
// under the pointer. While the game variable "hint_good_job" is 1 the
// sell-all button is never pointed at: the pointer over it counts as over
// the outer button. A locked or disabled outer button takes no pointer.
//
// An inner button that is missing (or not a picture button) is logged once
// when the button is built and left out.
#pragma once

#include <memory>

#include "game/framework/ui/button_visual.h"

class cButtonSell : public cButtonVisual {
 public:
  cButtonSell() = default;
  ~cButtonSell() override = default;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cButtonSell::Creator; }
  static cGameClassId TypeId();

  // --- window ---
  const char* ClassName() const override { return "cButtonSell"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == GetCreator() || cButtonVisual::IsKindOf(id);
  }
  void PostCreate(TWindowStyle* style) override;

  // --- game object ---
  const char* GetClassName() const override { return "cButtonSell"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cButtonVisual::IsKindOf(id); }
  bool HitTest(const TPoint& worldPoint) const override;
  void OnAction(const TString& actionName, int event) override;

  // --- inspection ---
  cButtonVisual* GetSellOne() const { return Live(sellOne_); }
  cButtonVisual* GetSellAll() const { return Live(sellAll_); }
  // The inner button under the pointer, or null.
  cButtonVisual* GetHovered() const { return Live(hovered_); }

 private:
  // An inner button while it lives: the window tree may delete the children
  // before their parent.
  struct Inner {
    cButtonVisual* button = nullptr;
    std::shared_ptr<const bool> alive;
  };
  static cButtonVisual* Live(const Inner& inner) { return IsAlive(inner.alive) ? inner.button : nullptr; }
  Inner FindInner(const char* suffix);
  // Leave to the other inner button, enter to this one (when new).
  void HoverSwitch(const Inner& to) const;
  // The hovered inner button gets the leave event and is forgotten.
  void ForgetHovered(const TString& actionName) const;
  static bool InnerHit(const Inner& inner, const TPoint& worldPoint);

  Inner sellOne_;
  Inner sellAll_;
  // Follows the pointer inside the const hit test.
  mutable Inner hovered_;
};
