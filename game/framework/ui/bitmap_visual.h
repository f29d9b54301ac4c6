// Picture windows of the game's screens.
//
// cBitmapVisual ("BitmapVisual"): a still picture drawn through a sprite,
// configured from the style table and an INI section (visual_settings.h),
// either drawn by the window itself or handed to a named sprite holder of
// the garden world. With "eat_mouse" it is also a game object that takes
// the mouse events of its action tags over its hit polygon (and does
// nothing with them). Curves animate its position, alpha, scale and
// rotation. Script globals under the window's name N while it lives:
// N_StartCurveInfinite(file, prefix, seconds), N_StartCurveCallBack(file,
// prefix, statement), N_SetTexture(name), N_SetVisible(flag) and
// N_SetPosition(x, y); only the visual whose functions they hold clears them.
//
// Placement, with P the position, S the size, T the texture size and C the
// centre (S / 2 and T / 2 exact halves, truncation toward zero):
// - drawn by the window: the window's corner is P + T/2 - C - S/2, the
//   sprite sits at S/2 - T/2 + C inside it with C as its image anchor, so
//   the texture point C lands on P; the game object is at (P + T/2 - C)
//   truncated, in screen coordinates;
// - in a holder: the sprite at P + T/2 - C in the holder's coordinates, the
//   window's corner there (converted to its parent's coordinates), the
//   game object at P.
// A holder name without a world or without such a holder places and draws
// the visual as without one (logged). A picture that does not load gives
// the texture size (0, 0) and draws nothing.
//
// cAnimatedBitmapVisual ("AnimatedBitmapVisual"): an animated texture whose
// script function ("anim_func") is started again whenever it is not
// playing, so the animation loops; it runs on the visual's timer's clock.
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/ui/window.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/ui/visual_settings.h"

class TAnimatedTexture;
class TLuaBindingScope;
class TTexture;
class cAnimatedSpriteExt;
class cSpriteExt;
class cSpriteHolder;

class cBitmapVisual : public TWindow, public cGameObject, public cDrawParamsListener {
 public:
  cBitmapVisual();
  ~cBitmapVisual() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cBitmapVisual::Creator; }
  static cGameClassId TypeId();

  // --- window ---
  const char* ClassName() const override { return "cBitmapVisual"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }
  void Init(TWindowStyle* style) override;
  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;

  // --- game object ---
  const char* GetClassName() const override { return "cBitmapVisual"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  void OnAction(const TString& actionName, int event) override {
    (void)actionName;
    (void)event;
  }

  void StartCurveInfinite(const TString& file, const TString& prefix, float startTime);
  void StartCurveCallBack(const TString& file, const TString& prefix, const TString& statement);
  // Shows another texture, centred on the sprite's position; size, centre,
  // polygon and placement stay as set up.
  void _SetTexture(const TString& name);
  void SetSpriteVisible(bool visible);
  // Moves the window so that its centre is at (x, y).
  void MoveCentreTo(int x, int y);
  // Shows or hides the window.
  void SetVisible(bool visible);

  // --- inspection ---
  bool IsShownFlag() const { return shown_; }
  bool CatchesMouse() const { return catchesMouse_; }
  const std::shared_ptr<cSpriteExt>& GetSprite() const { return sprite_; }
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }
  const TVec2& GetWindowCorner() const { return corner_; }
  const TVec2& GetSpritePosition() const { return spritePosition_; }
  const TVec2& GetCentre() const { return centre_; }
  TPoint GetSize() const { return TPoint(width_, height_); }
  TPoint GetTextureSize() const { return TPoint(textureWidth_, textureHeight_); }
  const TPoint& GetObjectPosition() const { return objectPosition_; }
  const TString& GetHolderName() const { return holderName_; }
  const TString& GetCurveStatement() const { return curveStatement_; }

 private:
  void Place(const TPoint& position);
  void CopyLookToSprite();
  void BindScriptFunctions();

  cAliveToken token_;
  TString curveStatement_;
  TString holderName_;
  TVec2 corner_;
  TVec2 spritePosition_;
  TVec2 centre_;
  int width_ = 0, height_ = 0;
  int textureWidth_ = 0, textureHeight_ = 0;
  TPoint objectPosition_;
  TPoint parentOrigin_;
  std::shared_ptr<TTexture> texture_;
  cVisualTimer timer_;
  std::shared_ptr<cSpriteExt> sprite_;
  cHitPolygon polygon_;
  bool catchesMouse_ = false;
  bool shown_ = true;
  std::weak_ptr<cSpriteHolder> holder_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};

// The window as a picture, or null when it is none (or null).
inline cBitmapVisual* ToBitmapVisual(TWindow* window) {
  return window && window->IsKindOf(cBitmapVisual::GetCreator()) ? static_cast<cBitmapVisual*>(window)
                                                                 : nullptr;
}

class cAnimatedBitmapVisual : public TWindow, public cDrawParamsListener {
 public:
  cAnimatedBitmapVisual();
  ~cAnimatedBitmapVisual() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cAnimatedBitmapVisual::Creator; }

  const char* ClassName() const override { return "cAnimatedBitmapVisual"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }
  void Init(TWindowStyle* style) override;
  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;
  // Takes a text and a number and does nothing (a hook kept for callers).
  virtual void OnAnimationEvent(const TString& text, int value) {
    (void)text;
    (void)value;
  }

  const std::shared_ptr<cAnimatedSpriteExt>& GetSprite() const { return sprite_; }
  const TString& GetAnimationFunction() const { return function_; }

 private:
  std::shared_ptr<TAnimatedTexture> texture_;
  cVisualTimer timer_;
  std::shared_ptr<cAnimatedSpriteExt> sprite_;
  TString function_;
  // A missing function is reported once until a play finds it again.
  bool missingLogged_ = false;
};
