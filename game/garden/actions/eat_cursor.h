// cActEatCursor: the player's cursor eaten by a pest. For a number of
// seconds no mouse entry point of the game-object manager acts (neither
// hovering nor clicks reach an object, and a press cannot cancel the tool
// in hand), the drawn cursor stays hidden, and a poison animation with a
// countdown stands where the cursor was. A pest with an aura makes one with
// its duration and starts it through the manager; it is persistent from the
// start, so the current tool or click mode stays, and it ends by itself.
//
// The poison is "cursor/cursor_poison_<g>" (g: the game variable
// "curr_garden") playing "DoAnim" on the game timer's clock, in the world's
// layer "interface_post_draw"; the countdown is the text sprite of section
// "timer" of "cursor/cursor_poison.ini", a child of it, showing the label
// "cursor_poison_text_<g>" with the whole seconds left, rounded up.
//
// While it lives it binds the script global "RestoreEatenCursorState",
// which puts the eaten state back in force after something else lifted it.
// Without a cursor manager the poison stands at (0, 0) and the cursor is
// left alone; without a world it is not shown. A duration that is not a
// finite number ends at the first update (logged).
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "game/garden/actions/action.h"

class TLuaBindingScope;
class cAnimatedSpriteExt;
class cTextSpriteExt;

class cActEatCursor : public aAction {
 public:
  static constexpr int kPoisonLayer = 1000;
  static constexpr const char* kLayerName = "interface_post_draw";
  static constexpr const char* kTimerIni = "cursor/cursor_poison.ini";

  explicit cActEatCursor(float duration);
  ~cActEatCursor() override;

  bool OnObjectEvent(cGameObject*, int) override { return true; }
  // Counts down and shows the seconds left; at 0 or less the mouse and the
  // cursor come back and the action ends (false).
  bool Update(float dt) override;
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return TString("EatCursor"); }

  // Mouse input off and the cursor not allowed, again.
  void RestoreEatenCursorState();

  float GetRemaining() const { return remaining_; }
  const TString& GetText() const { return text_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetPoisonSprite() const { return poison_; }
  const std::shared_ptr<cTextSpriteExt>& GetTimerSprite() const { return timer_; }

  // The whole seconds shown for a remaining time: rounded up, held at int's
  // range, 0 for NaN.
  static int CountdownSeconds(float remaining);

 private:
  TString text_;
  float remaining_;
  std::shared_ptr<cAnimatedSpriteExt> poison_;
  std::shared_ptr<cTextSpriteExt> timer_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
