// cButtonVisual: the game's picture button, window type "ButtonVisual".
//
// It is a window, a game object and a game-variable listener at once. Its
// five textures show its states (normal, over, pushed, disabled, locked);
// the garden's object manager hit-tests it against its polygon and gives it
// enter, leave, press and release events (OnAction); it plays a click and a
// hover sound, shows the hand while hovered (unless disabled), runs the
// style's script handlers and animates its position, alpha, scale and
// rotation by curves. Its settings come from the style table and an INI
// section (visual_settings.h).
//
// Script globals under the window's name N while it lives: N_IsLocked,
// N_IsClickable, N_SetLocked(flag), N_SetClickable(flag),
// N_StartCurveInfinite(file, prefix, seconds) and
// N_StartCurveCallBack(file, prefix, statement). A second visual of the same
// name takes the globals over; only the visual whose functions they hold
// clears them when it goes.
//
// With "holder" the sprite is handed to the world's sprite holder of that
// name and the world draws it; when there is no world or no such holder the
// button places and draws itself as without a holder (logged).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/ui/window.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/ui/visual_settings.h"
#include "game/framework/vars/context_manager.h"

class TLuaBindingScope;
class TLuaFunction;
class TTexture;
class cSpriteExt;
class cSpriteHolder;

class cButtonVisual : public TWindow,
                      public cContextListener,
                      public cGameObject,
                      public cDrawParamsListener {
 public:
  enum State { kNormal = 0, kOver = 1, kPushed = 2, kDisabled = 3, kLocked = 4 };
  // The object manager's action events.
  enum Event { kActionStarted = 1, kMouseUp = 2, kMouseDown = 3, kEnter = 4, kLeave = 5 };

  cButtonVisual();
  ~cButtonVisual() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cButtonVisual::Creator; }
  static cGameClassId TypeId();

  // --- window ---
  const char* ClassName() const override { return "cButtonVisual"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }
  void Init(TWindowStyle* style) override;
  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
  bool Update() override;

  // --- game object ---
  const char* GetClassName() const override { return "cButtonVisual"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  void OnAction(const TString& actionName, int event) override;
  // A hidden button (its window or one of its parents hidden) is not under
  // the pointer: the object manager neither hovers nor presses it. Nor is
  // a button outside the top modal window: a screen opened over it (the
  // laboratory over the garden) hides it from clicks.
  bool HitTest(const TPoint& worldPoint) const override;
  // Whether the button's screen is the dialog on top (or no dialog is).
  bool InTopModal() const;

  // --- game-variable listener ---
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  bool IsLocked() const { return state_ == kLocked; }
  bool IsClickable() const { return state_ != kDisabled && state_ != kLocked; }
  void SetLocked(bool locked);
  void SetClickable(bool clickable);
  // Replace a stored texture; the normal one shows at once in the normal
  // state, the other two at the next state change.
  void SetNormalTexture(const TString& name);
  void SetOverTexture(const TString& name);
  void SetPushTexture(const TString& name);
  void StartCurveCallBack(const TString& file, const TString& prefix, const TString& statement);
  void StartCurveInfinite(const TString& file, const TString& prefix, float startTime);
  // Hands the on-click function to the window script when that waits in a
  // yield (it runs inside the waiting coroutine); otherwise nothing.
  void RunOnClick();

  // --- inspection ---
  int GetState() const { return state_; }
  // Whether a press runs something (the style's "on_click").
  bool HasClickHandler() const { return onClick_ != nullptr; }
  const std::shared_ptr<cSpriteExt>& GetSprite() const { return sprite_; }
  const std::shared_ptr<TTexture>& GetStateTexture(int state) const { return textures_[state]; }
  // The picture a state shows: its own, or the normal one for a state
  // without a picture of its own (a button never vanishes under the
  // pointer or when it is switched off).
  const std::shared_ptr<TTexture>& GetShownTexture(int state) const;
  const TVec2& GetWindowCorner() const { return corner_; }
  const TVec2& GetSpritePosition() const { return spritePosition_; }
  const TPoint& GetReferencePoint() const { return position_; }
  TPoint GetSize() const { return TPoint(width_, height_); }
  TPoint GetTextureSize() const { return TPoint(textureWidth_, textureHeight_); }
  const TString& GetHolderName() const { return holderName_; }
  const TString& GetCurveStatement() const { return curveStatement_; }
  const std::vector<TString>& GetContextNames() const { return contextNames_; }

 private:
  void Show(int state);
  void Place();
  void PlaceInHolder(const std::shared_ptr<cSpriteHolder>& holder);
  void CopyLookToSprite();
  void BindScriptFunctions();
  void PlayIfSet(const TString& sound);

  cAliveToken token_;
  cVisualTimer timer_;
  std::shared_ptr<const TLuaFunction> onEnter_, onExit_, onClick_, onCreate_;
  TString curveStatement_;
  TString holderName_;
  std::shared_ptr<TTexture> textures_[5];
  TVec2 corner_;
  TVec2 spritePosition_;
  TVec2 centre_;
  int width_ = 0, height_ = 0;
  int textureWidth_ = 0, textureHeight_ = 0;
  TPoint position_;
  TPoint parentOrigin_;
  bool hasCentre_ = false;
  std::vector<TString> contextNames_;
  std::shared_ptr<const TLuaFunction> onContextChange_;
  TString clickSound_, overSound_;
  std::shared_ptr<cSpriteExt> sprite_;
  int state_ = kNormal;
  cHitPolygon polygon_;
  bool firstUpdatePending_ = false;
  // The holder the sprite joined (left again at destruction).
  std::weak_ptr<cSpriteHolder> holder_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};

// The window as a picture button, or null when it is none (or null).
inline cButtonVisual* ToButtonVisual(TWindow* window) {
  return window && window->IsKindOf(cButtonVisual::GetCreator()) ? static_cast<cButtonVisual*>(window)
                                                                 : nullptr;
}
