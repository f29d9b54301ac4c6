// The spider of the fifth garden: it hangs on a thread from just above the
// top edge of the screen, straight over its bed, and lowers itself onto the
// bed, stopping now and then for a short stand during which whacks do
// nothing; it eats the plant and climbs back up its thread when the plant
// is gone, leaving at the top edge without a bounty. A whack only slows it
// down (it regains speed at a constant rate). The pest magnet tears it off
// its thread: it runs to the magnet and freezes there with one hit point.
//
// Its stops wait for the body's one-shot "ToStand" and "ToMove" to end, its
// thaw for the ice's "SpiderFreeze"; a missing function ends at once (the
// animation logs it), so a stop never lasts for ever.
//
// It moves on the base's path fields (one straight leg at a time: down onto
// its bed, back up to its thread's anchor, or to the magnet), but not along
// the path graph, and its walk entry never looks for another bed.
//
// Once it has climbed out it is gone for good: the frame that takes it out
// goes no further. Without a bed (none in the garden) it leaves at its first
// update.
#pragma once

#include <array>
#include <memory>

#include "engine/core/rect.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/kinds/pest_body.h"

class cAnimatedSpriteExt;
class cSpriteExt;
class TFxSprite;

class cSpiderBeetle : public cBeetleBase {
 public:
  static constexpr int kToStand = 2;
  static constexpr int kStand = 3;
  static constexpr int kToMove = 4;
  // Where the thread hangs from: this far above the top edge.
  static constexpr float kThreadTop = -30.0f;
  // A spider without a bed that climbs to this height has left (unless
  // the magnet draws it).
  static constexpr float kExitHeight = -20.0f;

  static cGameClassId TypeId();

  cSpiderBeetle(int type, cBugManager* bugManager);
  ~cSpiderBeetle() override;

  const char* GetClassName() const override { return "cSpiderBeetle"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }

  void OnAction(const TString& name, int event) override;
  void Stop() override;
  void MoveTo(TVec2 target) override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  // Puts the spider's sprites at the point (the thread keeps its anchor).
  void PlaceSprites(const TPoint& p);

  TVec2 GetThreadAnchor() const { return threadAnchor_; }
  float GetWalkTimer() const { return walkTimer_; }
  float GetPauseTimer() const { return pauseTimer_; }
  float GetMoveSpeed() const { return moveSpeed_; }
  float GetCurrentSpeed() const { return currentSpeed_; }
  float GetEatSpeed() const { return eatSpeed_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetBody() const { return body_->Body(); }
  const std::shared_ptr<cAnimatedSpriteExt>& GetHighlight() const { return body_->Highlight(); }
  const std::shared_ptr<cAnimatedSpriteExt>& GetIce() const { return body_->Ice(); }
  const std::shared_ptr<cSpriteExt>& GetThread() const { return stringSprite_; }
  const std::shared_ptr<cSpriteExt>& GetShadow() const { return body_->Shadow(); }
  const std::shared_ptr<cSpriteExt>& GetHealthBarBack() const { return body_->HealthBarBack(); }
  const std::shared_ptr<cSpriteExt>& GetHealthBar() const { return body_->HealthBar(); }
  const std::shared_ptr<TFxSprite>& GetAppearEffect() const { return body_->AppearEffect(); }
  // The name of the body's current animation and the function it plays.
  const TString& GetAnimation() const { return body_->Animation(); }
  const TString& GetAnimationFunction() const { return body_->AnimationFunction(); }

 protected:
  void EnterState(int n) override;
  void UpdateSprites(float healthBarAlpha) override;
  // The kind's quest counter, right after the common kill total.
  void CountKill() override;

 private:
  // The body's animation of the table for the direction (mirrored for 5-7)
  // playing the function.
  void StartAnimation(const std::array<TString, 8>& table, const char* function);
  void StartAnimation(const TString& name, int flipDirection, const char* function);
  // The spider's step while it moves.
  void Walk(float seconds);

  std::unique_ptr<cPestBody> body_;
  std::shared_ptr<cSpriteExt> stringSprite_;

  TVec2 moveSpeedRange_;
  TVec2 eatSpeedRange_;
  TVec2 pauseRange_;
  TVec2 walkTimeRange_;
  float moveSpeed_ = 0.0f;
  float currentSpeed_ = 99999.0f;
  float magnetSpeed_ = 0.0f;
  float eatSpeed_ = 0.0f;
  float speedAfterHit_ = 0.0f;
  float speedRecovery_ = 0.0f;
  float pauseTimer_ = 0.0f;
  float walkTimer_ = 0.0f;
  // Drawing offset of the body (stays zero for the spider).
  TVec2 appearOffset_;
  TVec2 threadAnchor_;
  std::array<TPoint, 8> shadowOffsets_{};
  std::array<TString, 8> walkAnims_;
  std::array<TString, 8> toStandAnims_;
  std::array<TString, 8> standAnims_;
  TString eatAnim_;
};
