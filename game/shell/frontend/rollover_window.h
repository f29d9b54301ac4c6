// TRolloverWindow, window type "RolloverWindow": an area that draws nothing
// and, while the mouse is over it, shows another window of its modal
// window (optionally putting a text into it when that is a text window),
// hiding it again when the mouse leaves or the area goes away.
//
// Style keys: "activate" (the name of the window to show) and "text".
#pragma once

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TRolloverWindow : public TWindow {
 public:
  TRolloverWindow();
  ~TRolloverWindow() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &TRolloverWindow::Creator; }
  const char* ClassName() const override { return "TRolloverWindow"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }

  void PostCreate(TWindowStyle* style) override;
  // The point is in screen coordinates; never consumed.
  bool OnMouseMove(const TPoint* point) override;
  bool OnMouseLeave() override;

  // Shows (and fills) or hides the target; always requests a redraw.
  void SetActive(bool on);

  bool IsHovered() const { return hovered_; }
  const TString& GetActivateName() const { return activate_; }
  const TString& GetText() const { return text_; }

 private:
  TString activate_;
  TString text_;
  bool hovered_ = false;
  // The target shown last; used only after it is found again in the live
  // window tree (the area may outlive it, or be unlinked first).
  TWindow* shown_ = nullptr;
};
