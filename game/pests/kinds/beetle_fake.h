// The decoy: a pair of eyes that peeks out of the ground at a decoy place,
// with an appear curve and an appear effect, and goes when the curve ends.
// It cannot be clicked (it never registers with the game-object manager),
// walks nowhere, eats nothing, ignores the pest magnet and the bug-killing
// potion. It comes on its own (type 4 of gardens 4 and 5) or as the
// companion of a pest hiding behind it, which places it, updates it and
// shows its own hit points on the eyes' health bar.
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "game/framework/data/game_math.h"
#include "game/pests/base/beetle_base.h"

class cAnimatedSpriteExt;
class cBezierDrawParams;
class cSpriteExt;
class TFxSprite;

class cBeetleFake : public cBeetleBase {
 public:
  static cGameClassId TypeId();

  cBeetleFake(int type, cBugManager* bugManager);
  ~cBeetleFake() override;

  const char* GetClassName() const override { return "cBeetleFake"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
  // The layer the eyes are drawn at: the press rank of the pest hiding
  // behind them.
  int PressRank(int) const override { return LayerBelow(GetPosition().y, kEyesDepth); }

  void OnAction(const TString& name, int event) override {
    (void)name;
    (void)event;
  }
  // Only Think (the appear curve), also for a companion driven by its pest.
  void Update(float seconds) override { Think(seconds); }
  void Stop() override {}
  void Killed() override {}
  void MoveTo(TVec2 target) override { (void)target; }
  void ChooseTarget(bool fromStart) override { (void)fromStart; }
  void Think(float seconds) override;

  // Places the eyes, the effect and the bar at the point (and their depth).
  void PlaceSprites(const TPoint& point);
  // The bar shows the hit points (of the pest hiding behind the eyes).
  void SetHitPoints(int hitPoints);

  const std::shared_ptr<cAnimatedSpriteExt>& GetEyes() const { return eyesSprite_; }
  const std::shared_ptr<TFxSprite>& GetAppearEffect() const { return appearEffect_; }
  const std::shared_ptr<cSpriteExt>& GetHealthBarBack() const { return healthBarBackSprite_; }
  const std::shared_ptr<cSpriteExt>& GetHealthBar() const { return healthBarSprite_; }

 protected:
  void EnterState(int n) override;
  bool KeepsResumeState() const override { return false; }

 private:
  static constexpr int kEyesDepth = 20;  // the eyes' layer above their ground point
  void StartAppearing();

  std::shared_ptr<cAnimatedSpriteExt> eyesSprite_;
  std::unique_ptr<cBezierDrawParams> appearCurve_;
  std::shared_ptr<TFxSprite> appearEffect_;
  std::shared_ptr<cSpriteExt> healthBarBackSprite_;
};
